// The icon tool behind the desktop's icon menu: "001 N" removes an icon,
// "002 N NAME" renames one. The desktop passes only its icon count, not the
// icon that was clicked, so the tool shows the icons and the user picks one.
#include "apps/sample_app.hpp"
#include "pc/cp437.hpp"
#include "services/icon_tables.hpp"
#include "services/installation.hpp"
#include "widgets/image_file.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int columns = 4;
constexpr int rows = 5;
constexpr int per_page = columns * rows;
constexpr int16_t cell_width = 156;
constexpr int16_t cell_height = 70;
constexpr int16_t grid_x = 8;
constexpr int16_t grid_y = 46;
constexpr int16_t message_row = 26; // of the text grid, below the icons
constexpr int16_t bottom_y = 448;   // the number field and the buttons
constexpr int16_t cancel_x = 566;
constexpr int16_t back_x = 300;
constexpr int16_t forward_x = 370;

enum class Job { remove, rename };

// What the rename dialog makes: its field takes 9 characters.
constexpr size_t longest_name = 9;

struct Installation {
    std::string install_dir;
    IconTables tables;
    int count = 0; // the icons the desktop shows
};

Job job = Job::remove;
std::string new_name;
Installation inst;
int page = 0;
std::string typed_number;

int page_count() {
    return (inst.count + per_page - 1) / per_page;
}

std::string icon_name(int i) {
    return inst.tables.name(i);
}

// The longest start of text that fits into width pixels.
std::string fitted(std::string text, int width) {
    while (!text.empty() && text_advance(text) > width) text.pop_back();
    return text;
}

// A name too wide for one row goes on two, broken at the last blank that
// fits, else where the row is full: the desktop's name box shows it whole.
std::vector<std::string> name_rows(const std::string& name, int width) {
    if (text_advance(name) <= width) return {name};
    std::string first = fitted(name, width);
    size_t rest = first.size();
    if (const size_t blank = first.rfind(' ');
        blank != std::string::npos && blank > 0 && name[first.size()] != ' ') {
        first.resize(blank);
        rest = blank + 1;
    }
    const size_t skip = name.find_first_not_of(' ', rest);
    return {first, fitted(skip == std::string::npos ? "" : name.substr(skip), width)};
}

void draw_centred(int16_t centre_x, int16_t y, int16_t colour, std::string_view text) {
    draw_text_at(int16_t(centre_x - text_advance(text) / 2), y, colour, text);
}

struct Cell {
    int16_t x, y;
};

Cell cell_of(int i) {
    const int slot = (i - 1) % per_page;
    return {int16_t(grid_x + cell_width * (slot % columns)),
            int16_t(grid_y + cell_height * (slot / columns))};
}

// Pictures are drawn as the desktop draws them, so the scale and turn that the
// wallpaper and the icons before leave carry over: those are drawn first and
// covered by the window.
void draw_image_line(size_t line, const std::string& dir, int16_t x, int16_t y) {
    const std::vector<std::string>& images = inst.tables.images.lines;
    if (line >= images.size() || images[line].empty()) return;
    const std::string path = inst.install_dir + dir + images[line];
    if (!is_small_file(path, kMaxTableBytes)) return;
    draw_image_file(path, x, y);
}

void draw_picture(int i, int16_t x, int16_t y) {
    draw_image_line(size_t(i), "system\\icons\\", x, y); // line i + 1 of system.sys
}

// The window's push button: one width for every caption, the longest ("Abbruch") fits.
constexpr int16_t button_width = 60;

void draw_button(int16_t x, std::string_view caption, bool is_pressed) {
    const int16_t y = bottom_y, right = int16_t(x + button_width + 1);
    const int16_t light = is_pressed ? 0 : 15, dark = is_pressed ? 15 : 0;
    fill_box(x, y, int16_t(right - 1), int16_t(y + 20), 7);
    draw_line(int16_t(x - 1), int16_t(y - 1), int16_t(x - 1), int16_t(y + 20), light);
    draw_line(int16_t(x - 1), int16_t(y - 1), right, int16_t(y - 1), light);
    draw_line(right, int16_t(y - 1), right, int16_t(y + 21), dark);
    draw_line(right, int16_t(y + 21), int16_t(x - 1), int16_t(y + 21), dark);
    draw_centred(int16_t(x + button_width / 2), int16_t(y + 3), 0, caption);
}

void draw_number_field() {
    draw_field(80, bottom_y + 1, 40);
    draw_text_at(83, int16_t(bottom_y + 2), 0, typed_number);
}

// Lines of the text grid across the window, a long one over two rows.
void say(int16_t row, std::string_view text) {
    set_text_cursor(row, 1);
    std::string line = " " + std::string(text);
    line.resize((line.size() + 79) / 80 * 80, ' ');
    print_text(line);
}

std::string instruction() {
    if (job == Job::remove) return "Welches Icon entfernen? Anklicken oder Nummer und Enter.";
    return "Welches Icon soll \"" + new_name + "\" heissen? Anklicken oder Nummer und Enter.";
}

void draw_page() {
    app_mouse_call(2);
    const int first = page * per_page + 1;
    draw_image_line(0, "bitmaps\\", 1, 1);
    for (int i = 1; i < first; ++i) draw_picture(i, icon_position(i).x, icon_position(i).y);
    draw_window(1, 1, 637, 477);
    text_pen.style = 0;
    draw_text_at(3, 3, 15, job == Job::remove ? "ICON-Entfernen" : "ICON-Umbenennen");
    draw_text_at(10, 24, 0, instruction());
    const int last = std::min(inst.count, first + per_page - 1);
    for (int i = first; i <= last; ++i) {
        const Cell c = cell_of(i);
        const int16_t centre = int16_t(c.x + cell_width / 2);
        draw_picture(i, int16_t(centre - 16), int16_t(c.y + 2));
        const std::string number = std::to_string(i);
        draw_text_at(int16_t(centre - 22 - text_advance(number)), int16_t(c.y + 10), 1, number);
        int16_t y = int16_t(c.y + 36);
        for (const std::string& row : name_rows(icon_name(i), cell_width - 4)) {
            draw_centred(centre, y, 0, row);
            y = int16_t(y + 16);
        }
    }
    draw_text_at(10, int16_t(bottom_y + 2), 0, "Nummer:");
    draw_number_field();
    if (page_count() > 1) {
        draw_button(back_x, "<<", false);
        draw_button(forward_x, ">>", false);
        draw_text_at(444, int16_t(bottom_y + 2), 0,
                     "Seite " + std::to_string(page + 1) + "/" + std::to_string(page_count()));
    }
    draw_button(cancel_x, "Abbruch", false);
    app_mouse_call(1);
}

bool is_on_button(int16_t x) {
    return is_pointer_in(int16_t(x - 1), int16_t(bottom_y - 1), int16_t(x + button_width + 2),
                         int16_t(bottom_y + 22));
}

// Pressed while held, fires when the button comes up, wherever the pointer is.
void press_button(int16_t x, std::string_view caption) {
    app_mouse_call(2);
    draw_button(x, caption, true);
    app_mouse_call(1);
    wait_for_buttons_up();
    app_mouse_call(2);
    draw_button(x, caption, false);
    app_mouse_call(1);
}

int icon_under_pointer() {
    const int first = page * per_page + 1;
    const int last = std::min(inst.count, first + per_page - 1);
    for (int i = first; i <= last; ++i) {
        const Cell c = cell_of(i);
        if (is_pointer_in(c.x, c.y, int16_t(c.x + cell_width), int16_t(c.y + cell_height)))
            return i;
    }
    return 0;
}

void turn_page(int by) {
    const int to = std::clamp(page + by, 0, page_count() - 1);
    if (to == page) return;
    page = to;
    draw_page();
}

// The icon the user picks, or 0 for Esc and "Abbruch".
int pick_icon() {
    draw_page();
    wait_for_buttons_up(); // the click that chose the menu entry may still be held
    for (;;) {
        const std::string key = read_key();
        if (is_escape(key)) return 0;
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '9' && typed_number.size() < 2) {
            typed_number += key;
            app_mouse_call(2);
            draw_number_field();
            app_mouse_call(1);
        } else if (key == "\b" && !typed_number.empty()) {
            typed_number.pop_back();
            app_mouse_call(2);
            draw_number_field();
            app_mouse_call(1);
        } else if (key == "\r" && !typed_number.empty()) {
            const int i = int(number_from_text(typed_number));
            if (i >= 1 && i <= inst.count) return i;
            say(message_row, "Kein Icon mit der Nummer " + typed_number + " (1 bis " +
                                 std::to_string(inst.count) + ").");
            typed_number.clear();
            app_mouse_call(2);
            draw_number_field();
            app_mouse_call(1);
        } else if (key == std::string("\0I", 2)) {
            turn_page(-1);
        } else if (key == std::string("\0Q", 2)) {
            turn_page(1);
        }

        const bool was_down = app_mouse.left_down != 0;
        read_app_mouse();
        if (app_mouse.left_down == 0) continue;
        if (is_on_button(cancel_x)) {
            press_button(cancel_x, "Abbruch");
            return 0;
        }
        if (page_count() > 1 && is_on_button(back_x)) {
            press_button(back_x, "<<");
            turn_page(-1);
            continue;
        }
        if (page_count() > 1 && is_on_button(forward_x)) {
            press_button(forward_x, ">>");
            turn_page(1);
            continue;
        }
        // An icon is a click: pressed on it and let go on it. A button held
        // while the pointer slides across the icons picks none of them.
        if (const int i = icon_under_pointer(); i != 0 && !was_down) {
            wait_for_buttons_up();
            if (icon_under_pointer() == i) return i;
        }
    }
}

// An interrupted change of an earlier run is finished before the tables are read.
std::string read_installation() {
    inst.install_dir = read_install_dir();
    if (std::string failure = read_icon_tables(inst.install_dir, inst.tables); !failure.empty())
        return failure;
    // The desktop reads no more icons than its grid has places.
    inst.count = std::min(inst.tables.count(), kMaxIcons);
    if (inst.count == 0) return "Keine Icons in " + inst.tables.commands.dos_path;
    return {};
}

// The icon's lines change in all three tables as one.
std::string change_icon(int i) {
    IconTables changed = inst.tables;
    std::string refused =
        job == Job::remove ? remove_icon(changed, i) : rename_icon(changed, i, new_name);
    if (!refused.empty()) return refused;
    return write_icon_tables(inst.tables, changed);
}

// "" for a name the rename dialog could have made, else why it is refused.
std::string name_fault(const std::string& name) {
    if (name.empty()) return "Kein neuer Name: ein Icon-Name hat 1 bis 9 Zeichen.";
    if (name.size() > longest_name)
        return "Der neue Name hat " + std::to_string(name.size()) +
               " Zeichen: ein Icon-Name hat 1 bis 9 Zeichen.";
    return icon_name_fault(name);
}

// The line stays until the user has read it.
int finish(std::string_view line, int status, std::string_view note = "") {
    app_mouse_call(2);
    say(message_row, line);
    // The cursor stands at the start of the row after the line.
    std::string next = " " + std::string(note) + "Weiter: Taste oder Klick";
    next.resize(80, ' ');
    print_text(next);
    app_mouse_call(1);
    wait_for_key_or_click();
    app_mouse_call(2);
    return status;
}

bool is_count(const std::string& text) {
    return !text.empty() && text.size() <= 2 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           number_from_text(text) >= 1 && number_from_text(text) <= kMaxIcons;
}

} // namespace

int main(int argc, char** argv) {
    start_app();
    capture_font();
    const std::string what = argc > 1 ? argv[1] : "";
    if ((what != "001" && what != "002") || argc < 3)
        return finish("Aufruf: ICON.EXE 001 N (entfernen) oder ICON.EXE 002 N NAME (umbenennen)",
                      2);
    job = what == "001" ? Job::remove : Job::rename;
    // The desktop's icon count; the files may have changed since it started.
    if (!is_count(argv[2]))
        return finish("Ungueltige Icon-Anzahl: " + pc::utf8_to_cp437(argv[2]) + " (1 bis " +
                          std::to_string(kMaxIcons) + ")",
                      2);
    // The interpreter splits at blanks: the name's words come back as arguments.
    for (int a = 3; a < argc; ++a) {
        if (a > 3) new_name += ' ';
        new_name += pc::utf8_to_cp437(argv[a]);
    }
    if (job == Job::rename)
        if (const std::string fault = name_fault(new_name); !fault.empty()) return finish(fault, 2);
    if (std::string failure = read_installation(); !failure.empty()) return finish(failure, 1);

    const int i = pick_icon();
    if (i == 0) {
        app_mouse_call(2);
        return 0;
    }
    const std::string old_name = icon_name(i);
    const std::string failure = change_icon(i);
    if (!failure.empty()) return finish(failure, 1);
    // The desktop reads its tables again once the tool has ended.
    const std::string icon = "Icon " + std::to_string(i) + " (" + old_name + ")";
    if (job == Job::remove) return finish(icon + " ist entfernt.", 0);
    return finish(icon + " heisst jetzt \"" + new_name + "\".", 0);
}
