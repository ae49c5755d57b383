// The desktop's screen-saver settings: one of the savers listed in
// system\bilds.dat and the idle time, written to system\bilds.sys in the form
// the desktop reads at every pass (the seconds on line 1, the name on line 2).
#include "apps/sample_app.hpp"
#include "services/errors.hpp"
#include "services/installation.hpp"
#include "services/installation_files.hpp"
#include "widgets/widgets.hpp"

#include <string>
#include <vector>

namespace {

// Loads the saver list and current settings into the shared variables below, draws the dialog
// once, then polls keyboard and mouse until a handler ends the loop. Handlers change those
// variables and redraw just the part they touched. Enter and OK both go through confirm(), which
// checks the choice and the time before saving; a refusal puts words on the message line and keeps
// the dialog open. Drawing in the loop happens with the pointer hidden: app_mouse_call(2) hides
// it, app_mouse_call(1) shows it again.
constexpr int16_t left = 140, top = 60;
constexpr int16_t list_x = 150, list_y = 104, list_w = 250, row_pitch = 22;
constexpr int rows = 8;
constexpr int16_t page_x = 420; // the two paging frames beside the list
constexpr int16_t time_x = 340, time_y = 288, time_w = 80;
constexpr int16_t ok_x = 200, cancel_x = 380, button_y = 350;
// Enough for 32767, the longest wait confirm() accepts; 99999 still fits the field and is refused
// there.
constexpr size_t digits_room = 5;
constexpr int most_savers = 500;
constexpr int16_t message_room = 345; // the message line's width in pixels
constexpr const char* no_savers = "Noch kein Schoner installiert";

std::string install_dir;
std::vector<std::string> savers;
// Runs parallel to savers: the same index means the same saver in both.
std::vector<bool> is_missing; // no program where the desktop's timer starts it
// May point at a missing saver when the stored settings name one; a click never selects such a
// saver.
int chosen = -1;              // index into savers, or -1
// Index of the saver in the top row, a multiple of rows.
int first_row = 0;
std::string seconds_text;

// Where the desktop's timer starts the saver.
std::string saver_program(const std::string& name) {
    return install_dir + "bilds\\" + name + "\\" + name + ".exe";
}

void read_settings() {
    install_dir = read_install_dir();

    // Each installation appends its name, so a name may come more than once.
    // Before the first installation there is no list at all.
    const std::string list = install_dir + "system\\bilds.dat";
    if (is_file(list)) {
        open_file(list, FileMode::input, 1);
        while (!end_of_file(1) && int(savers.size()) < most_savers) {
            const std::string name = read_line(1);
            if (name.empty()) continue;
            bool is_known = false;
            for (const std::string& s : savers)
                is_known = is_known || to_upper(s) == to_upper(name);
            if (!is_known) savers.push_back(name);
        }
        close_file(1);
    }
    for (const std::string& name : savers) is_missing.push_back(!is_file(saver_program(name)));

    open_file(install_dir + "system\\bilds.sys", FileMode::input, 1);
    std::string interval, current;
    if (!end_of_file(1)) interval = read_line(1);
    if (!end_of_file(1)) current = read_line(1);
    close_file(1);
    for (const char c : interval)
        if (c >= '0' && c <= '9' && seconds_text.size() < digits_room) seconds_text += c;
    for (size_t i = 0; i < savers.size(); ++i)
        if (to_upper(savers[i]) == to_upper(current)) chosen = int(i);
    if (chosen >= rows) first_row = chosen / rows * rows;
}

int16_t row_y(int row) {
    return int16_t(list_y + row_pitch * row);
}

// Rows past the end of the list still get their empty field, so a short last page covers the names
// of the page before.
void draw_list() {
    for (int row = 0; row < rows; ++row) {
        const int i = first_row + row;
        draw_field(list_x, row_y(row), list_w);
        if (i >= int(savers.size())) continue;
        const bool is_chosen = i == chosen;
        if (is_chosen) fill_box(list_x, row_y(row), list_x + list_w, row_y(row) + 17, 1);
        if (is_missing[size_t(i)])
            draw_text_at(list_x + 4, row_y(row) + 1, is_chosen ? 7 : 8,
                         savers[size_t(i)] + " (fehlt)");
        else
            draw_text_at(list_x + 4, row_y(row) + 1, is_chosen ? 15 : 0, savers[size_t(i)]);
    }
    if (savers.empty()) draw_text_at(list_x + 4, row_y(0) + 1, 8, "(keiner installiert)");
}

void draw_page_frame(int16_t y, std::string_view caption, bool is_pressed) {
    fill_box(page_x + 1, y + 1, page_x + 74, y + 14, 7);
    if (is_pressed)
        draw_small_frame_pressed(page_x, y);
    else
        draw_small_frame_raised(page_x, y);
    draw_text_at(page_x + 12, y, 0, caption);
}

bool has_pages() {
    return int(savers.size()) > rows;
}

void draw_time() {
    draw_field(time_x, time_y, time_w);
    draw_text_at(time_x + 4, time_y + 1, 0, seconds_text);
}

// The box wipes the previous message, so an empty text just clears the line. Text starts at 150
// and may be 345 wide, ending at 495, inside the box's right edge at 498.
void show_message(std::string_view text) {
    fill_box(left + 2, 316, left + 358, 332, 7);
    draw_text_at(list_x, 316, 4, text);
}

void show_missing(const std::string& name) {
    const std::string path = "Fehlt: bilds\\" + name + "\\" + name + ".exe";
    show_message(text_advance(path) <= message_room ? path : "Das Programm des Schoners fehlt.");
}

void draw_button(int16_t x, std::string_view caption, bool is_pressed) {
    if (is_pressed)
        draw_button_pressed(x, button_y);
    else
        draw_button_raised(x, button_y);
    draw_text_at(int16_t(x + 26 - text_advance(caption) / 2), button_y + 2, 0, caption);
}

// The button is let go with the pointer shown.
void wait_for_release() {
    // Callers arrive with the pointer hidden and get it back hidden, ready to draw the raised
    // button.
    app_mouse_call(1);
    wait_for_buttons_up();
    app_mouse_call(2);
}

void draw_dialog() {
    fill_box(0, 0, 639, 479, 3);
    draw_window(left, top, 360, 330);
    draw_text_at(left + 3, top + 2, 15, "Bildschirmschoner waehlen");
    draw_text_at(list_x, 84, 0, "Schoner:");
    draw_list();
    if (has_pages()) {
        draw_page_frame(row_y(0), "vorige", false);
        draw_page_frame(row_y(rows - 1), "weitere", false);
    }
    draw_text_at(list_x, time_y + 1, 0, "Wartezeit (Sekunden):");
    draw_time();
    draw_button(ok_x, "OK", false);
    draw_button(cancel_x, "Abbruch", false);
    draw_text_at(left, top + 340, 15, "Ziffern tippen, Enter: OK, Esc: Abbruch");
}

// Written in full beside the settings and renamed over them: the desktop reads
// the old settings or the new ones, never half a file, and a failure (a full
// disk, a read-only directory) leaves the old ones, no other file, and words.
bool save_settings(std::string& failure) {
    // Needs chosen to be a valid index, which confirm() has checked before it calls here.
    failure = replace_file(install_dir + "system\\bilds.sys",
                           joined_lines({seconds_text, savers[size_t(chosen)]}));
    return failure.empty();
}

// True when the settings were written and the program may end.
bool confirm() {
    // The text holds at most five digits and nothing else, so the conversion cannot fail or
    // overflow; an empty field counts as 0 and fails the range check.
    const int32_t seconds = seconds_text.empty() ? 0 : std::stoi(seconds_text);
    if (savers.empty()) {
        show_message(no_savers);
        return false;
    }
    if (chosen >= 0 && is_missing[size_t(chosen)]) {
        show_missing(savers[size_t(chosen)]);
        return false;
    }
    if (chosen < 0) {
        show_message("Bitte einen Schoner waehlen.");
        return false;
    }
    if (seconds < 1 || seconds > 32767) {
        show_message("Wartezeit: 1 bis 32767 Sekunden.");
        return false;
    }
    // Drops leading zeros that came from the file: "00060" is saved as "60".
    seconds_text = std::to_string(seconds);
    std::string failure;
    if (!save_settings(failure)) {
        show_message("Nicht gespeichert: " + failure);
        return false;
    }
    return true;
}

void type_key(const std::string& key) {
    if (key == "\b") {
        if (!seconds_text.empty()) seconds_text.pop_back();
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
        if (seconds_text.size() >= digits_room) return;
        // A lone zero is replaced by the next digit, so 0 then 5 gives "5".
        if (seconds_text == "0") seconds_text.clear();
        seconds_text += key;
    } else {
        return;
    }
    draw_time();
    show_message("");
}

// A pushed button: pressed while held, raised at the release wherever it is.
void push(int16_t x, std::string_view caption) {
    draw_button(x, caption, true);
    wait_for_release();
    draw_button(x, caption, false);
}

void turn_page(int16_t y, std::string_view caption, int by) {
    draw_page_frame(y, caption, true);
    wait_for_release();
    draw_page_frame(y, caption, false);
    // A step outside the list leaves the page as it is: with 20 savers, 16 + 8 = 24 is refused, as
    // is 0 - 8. The choice stays put even when its row is no longer shown.
    const int moved = first_row + by;
    if (moved >= 0 && moved < int(savers.size())) first_row = moved;
    draw_list();
}

// True when the program ends.
bool handle_click() {
    // Each path waits for the button to come up before returning; otherwise the main loop would
    // take one held click for several.
    for (int row = 0; row < rows; ++row) {
        const int i = first_row + row;
        if (i < int(savers.size()) &&
            is_pointer_in(list_x - 1, row_y(row) - 1, list_x + list_w + 1, row_y(row) + 18)) {
            // A missing saver is explained and the earlier choice kept.
            if (is_missing[size_t(i)]) {
                show_missing(savers[size_t(i)]);
            } else {
                chosen = i;
                draw_list();
                show_message("");
            }
            wait_for_release();
            return false;
        }
    }
    if (has_pages() && is_pointer_in(page_x, row_y(0), page_x + 75, row_y(0) + 15)) {
        turn_page(row_y(0), "vorige", -rows);
        return false;
    }
    if (has_pages() && is_pointer_in(page_x, row_y(rows - 1), page_x + 75, row_y(rows - 1) + 15)) {
        turn_page(row_y(rows - 1), "weitere", rows);
        return false;
    }
    if (is_pointer_in(ok_x - 1, button_y - 1, ok_x + 51, button_y + 21)) {
        push(ok_x, "OK");
        return confirm();
    }
    if (is_pointer_in(cancel_x - 1, button_y - 1, cancel_x + 51, button_y + 21)) {
        push(cancel_x, "Abbruch");
        return true;
    }
    wait_for_release();
    return false;
}

} // namespace

int main() {
    start_app();
    capture_font();
    read_settings();
    draw_dialog();
    // Comes after draw_dialog(), which would paint over the message.
    if (savers.empty()) show_message(no_savers);
    app_mouse_call(1);
    // A button still held from before the start would otherwise count as a click in the dialog.
    wait_for_buttons_up();

    for (bool is_done = false; !is_done;) {
        const std::string key = read_key();
        // Esc and the right button leave without saving.
        if (is_escape(key)) break;
        if (key == "\r") {
            app_mouse_call(2);
            is_done = confirm();
            app_mouse_call(1);
            // Enter is used up here and must not reach type_key().
            continue;
        }
        if (!key.empty()) {
            app_mouse_call(2);
            type_key(key);
            app_mouse_call(1);
        }
        read_app_mouse();
        if (app_mouse.right_down != 0) break;
        if (app_mouse.left_down == 0) continue;
        app_mouse_call(2);
        is_done = handle_click();
        app_mouse_call(1);
    }
    app_mouse_call(2);
    wait_for_buttons_up();
}
