// "Symbol anlegen": a program of the PC's drives onto the desktop. The user
// picks the program in a file list (drives, directories, .EXE, .COM, .BAT),
// types the icon's name in the line editor and picks its picture from a row
// of previews drawn as the desktop will draw them; Ok adds the icon through
// the same routine as skavo add, ESC leaves everything as it was. An archive
// chosen is unpacked under C:\SPIELE\ on Ok; when it holds not just one
// program, the list shows its directory to pick one from.
#include "apps/sample_app.hpp"
#include "services/initials_picture.hpp"
#include "services/installation.hpp"
#include "services/program_adding.hpp"
#include "services/program_browser.hpp"
#include "services/program_unpacking.hpp"
#include "widgets/image_file.hpp"
#include "widgets/line_editor.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int16_t win_x = 20, win_y = 16, win_w = 600, win_h = 446;
constexpr int16_t list_x = 30, list_y = 60, list_w = 280, row_pitch = 22;
constexpr int rows = 14;
constexpr int16_t page_y = 372; // the list's paging frames, below it
constexpr int16_t back_x = 30, forward_x = 234;
constexpr int16_t name_x = 330, name_y = 60, name_w = 180;
constexpr int16_t preview_x = 330, preview_y = 112, preview_pitch = 56, preview_box = 44;
constexpr int previews = 5;
constexpr int16_t picture_page_y = 186, picture_back_x = 330, picture_forward_x = 534;
constexpr int16_t message_x = 330, message_y = 290, message_w = 280;
constexpr int16_t ok_x = 400, esc_x = 520, button_y = 420;
constexpr int16_t name_keys = int16_t(kMaxIconNameLength);

// For the kinds other than file, dos ends in a backslash, so that take can make it the new here
// unchanged. For a file it is the full path, which is also what chosen is compared with.
struct Entry {
    enum class Kind { parent, directory, drive, file } kind;
    std::string label;
    std::string dos; // the directory to go to, or the file
};

std::string install_dir;
IconTables tables;
std::string here = "C:\\"; // the directory listed, ending in a backslash
std::vector<Entry> entries;
int cursor = 0, first_row = 0;
std::string chosen; // DOS path of the chosen program
std::string name;
std::vector<std::string> pictures; // "" first: a new picture of its own
int picture = 0, first_picture = 0;
UnpackedArchive unpacked; // unpacked for a program to be picked from it; removed unless one is
ScreenBlock place_behind; // the desktop where the new icon will stand
MacroCarry carry;         // what the pictures before it leave

// The longest end of text that fits into width pixels.
std::string end_fitted(std::string text, int width) {
    while (!text.empty() && text_advance(text) > width) text.erase(0, 1);
    return text;
}

// Cuts at the end, where end_fitted cuts at the start: a label is known by its beginning, a path
// by its last part. If not even one character fits, the result is empty.
std::string fitted(std::string text, int width) {
    while (!text.empty() && text_advance(text) > width) text.pop_back();
    return text;
}

void read_directory() {
    entries.clear();
    std::vector<ListedEntry> listed;
    const std::string failure = list_program_directory(here, listed);
    if (here.size() > 3) {
        const std::string up = here.substr(0, here.rfind('\\', here.size() - 2) + 1);
        entries.push_back({Entry::Kind::parent, "..", up});
    }
    for (const ListedEntry& e : listed)
        entries.push_back({e.is_directory ? Entry::Kind::directory : Entry::Kind::file,
                           e.is_directory ? e.name + "\\" : e.name,
                           here + e.name + (e.is_directory ? "\\" : "")});
    for (const char letter : drive_letters())
        entries.push_back(
            {Entry::Kind::drive, std::string("[") + letter + ":]", std::string(1, letter) + ":\\"});
    (void)failure; // an unreadable directory lists as empty; its drives still lead away
    // The old positions belong to the list just thrown away and could lie beyond the end of the
    // new one.
    cursor = 0;
    first_row = 0;
}

int16_t row_y(int row) {
    return int16_t(list_y + row_pitch * row);
}

void draw_page_frame(int16_t x, int16_t y, std::string_view caption, bool is_pressed) {
    fill_box(int16_t(x + 1), int16_t(y + 1), int16_t(x + 74), int16_t(y + 14), 7);
    if (is_pressed)
        draw_small_frame_pressed(x, y);
    else
        draw_small_frame_raised(x, y);
    draw_text_at(int16_t(x + 38 - text_advance(caption) / 2), y, 0, caption);
}

void draw_list() {
    fill_box(list_x - 1, 38, 322, 54, 7);
    draw_text_at(list_x, 38, 0, "Programm:");
    draw_text_at(list_x + 78, 38, 1, end_fitted(here, list_w - 80));
    for (int row = 0; row < rows; ++row) {
        const int i = first_row + row;
        // Rows past the last entry get their empty field too; otherwise labels of a longer list
        // would stay on the screen.
        draw_field(list_x, row_y(row), list_w);
        if (i >= int(entries.size())) continue;
        const Entry& e = entries[size_t(i)];
        const bool is_cursor = i == cursor;
        if (is_cursor) fill_box(list_x, row_y(row), list_x + list_w, int16_t(row_y(row) + 17), 1);
        const bool is_chosen = e.kind == Entry::Kind::file && e.dos == chosen;
        const int16_t colour = is_cursor ? 15 : e.kind == Entry::Kind::file ? 0 : 1;
        draw_text_at(list_x + 4, int16_t(row_y(row) + 1), colour,
                     fitted((is_chosen ? "* " : "") + e.label, list_w - 8));
    }
    fill_box(list_x - 1, page_y - 1, 322, page_y + 17, 7);
    if (int(entries.size()) > rows) {
        draw_page_frame(back_x, page_y, "vorige", false);
        draw_page_frame(forward_x, page_y, "weitere", false);
        // Rounded up: 30 entries give (30 + 13) / 14 = 3 pages. first_row stays a multiple of
        // rows, so first_row 14 is shown as 2/3.
        const int pages = (int(entries.size()) + rows - 1) / rows;
        const std::string at = std::to_string(first_row / rows + 1) + "/" + std::to_string(pages);
        draw_text_at(int16_t(170 - text_advance(at) / 2), page_y, 0, at);
    }
}

void draw_name() {
    draw_field(name_x, name_y, name_w);
    draw_text_at(name_x + 2, name_y + 3, 0, name);
}

// A picture at (x, y) as the desktop draws it there: from the pen at its
// corner, with the scale and rotation the icons before it leave.
void draw_preview(int index, int16_t x, int16_t y) {
    // Background and carry are set again for each preview, as drawing the one before may have
    // changed the scale or rotation. Without this a picture would look different depending on its
    // place in the row.
    put_block(x, y, place_behind);
    set_macro_carry(carry);
    if (pictures[size_t(index)].empty()) {
        set_pen(x, y);
        for (const std::string& line : new_picture_lines(name)) draw_commands(line);
    } else {
        const std::string path = install_dir + "system\\icons\\" + pictures[size_t(index)];
        if (is_small_file(path, kMaxTableBytes)) draw_image_file(path, x, y);
    }
}

void draw_pictures() {
    fill_box(preview_x - 2, 90, 612, 204, 7);
    draw_text_at(preview_x, 90, 0, "Bild:");
    const std::string shown =
        pictures[size_t(picture)].empty() ? "neu, eigenes Bild" : pictures[size_t(picture)];
    draw_text_at(preview_x + 44, 90, 1, fitted(shown, 230));
    for (int k = 0; k < previews; ++k) {
        const int i = first_picture + k;
        // The last page may have fewer than five pictures; the fill at the top has already wiped
        // the places left over.
        if (i >= int(pictures.size())) break;
        const int16_t x = int16_t(preview_x + preview_pitch * k), y = preview_y;
        const int16_t edge = i == picture ? 1 : 8;
        fill_box(x, y, int16_t(x + preview_box), int16_t(y + preview_box), edge);
        fill_box(int16_t(x + 2), int16_t(y + 2), int16_t(x + preview_box - 2),
                 int16_t(y + preview_box - 2), 7);
        // The block behind an icon is 32 pixels wide and high; 6 pixels in from the corner it
        // stands in the middle of the 44-pixel box, clear of the coloured edge.
        draw_preview(i, int16_t(x + 6), int16_t(y + 6));
    }
    if (int(pictures.size()) > previews) {
        draw_page_frame(picture_back_x, picture_page_y, "<<", false);
        draw_page_frame(picture_forward_x, picture_page_y, ">>", false);
    }
}

void draw_chosen() {
    fill_box(message_x - 2, 226, 612, 262, 7);
    draw_text_at(message_x, 226, 0, "Datei:");
    draw_text_at(message_x + 50, 226, 1,
                 chosen.empty() ? "(keine gewaehlt)" : end_fitted(chosen, message_w - 52));
}

// Words broken into rows of the message area, in red, or blue for good news.
void show_message(std::string_view text, int16_t colour = 4) {
    // The area holds seven rows of 16 pixels, and it is wiped even for an empty text, which is how
    // callers remove an old message.
    fill_box(message_x - 2, message_y, 612, message_y + 16 * 7, 7);
    std::string row;
    int16_t y = message_y;
    size_t start = 0;
    while (start <= text.size() && y < message_y + 16 * 7) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string word(text.substr(start, end - start));
        const std::string longer = row.empty() ? word : row + " " + word;
        // A row is drawn only when the next word no longer fits. A single word wider than the area
        // is not broken, as an empty row takes whatever comes; text beyond the seventh row is
        // dropped.
        if (!row.empty() && text_advance(longer) > message_w) {
            draw_text_at(message_x, y, colour, row);
            y = int16_t(y + 16);
            row = word;
        } else {
            row = longer;
        }
        start = end + 1;
    }
    if (!row.empty() && y < message_y + 16 * 7) draw_text_at(message_x, y, colour, row);
}

void draw_button(int16_t x, std::string_view caption, bool is_pressed) {
    if (is_pressed)
        draw_button_pressed(x, button_y);
    else
        draw_button_raised(x, button_y);
    draw_text_at(int16_t(x + 26 - text_advance(caption) / 2), button_y + 3, 0, caption);
}

// The desktop as it stands, for what lies behind the new icon and for the
// scale and rotation its pictures leave; the window then covers it.
void draw_desktop_behind() {
    const std::vector<std::string>& images = tables.images.lines;
    const auto draw_listed = [&](size_t line, const std::string& dir, int16_t x, int16_t y) {
        if (line >= images.size() || images[line].empty()) return;
        const std::string path = install_dir + dir + images[line];
        if (is_small_file(path, kMaxTableBytes)) draw_image_file(path, x, y);
    };
    draw_listed(0, "bitmaps\\", 1, 1);
    const int count = std::min(tables.count(), kMaxIcons);
    for (int i = 1; i <= count; ++i)
        draw_listed(size_t(i), "system\\icons\\", icon_position(i).x, icon_position(i).y);
    carry = macro_carry();
    const int next = std::min(count + 1, kMaxIcons);
    const IconPosition at = icon_position(next);
    place_behind = grab_block(at.x, at.y, int16_t(at.x + 31), int16_t(at.y + 31));
}

void draw_dialog() {
    draw_window(win_x, win_y, win_w, win_h);
    text_pen.style = 0;
    draw_text_at(win_x + 2, win_y + 2, 15, "Symbol anlegen");
    draw_list();
    draw_text_at(name_x, 38, 0, "Name (anklicken und tippen):");
    draw_name();
    draw_pictures();
    draw_chosen();
    draw_text_at(list_x, 396, 0, "Pfeile, Bild auf/ab, Enter: Programm;");
    draw_text_at(list_x, 412, 0, "links/rechts: Bild; Enter: Ok; Esc: Abbruch");
    draw_button(ok_x, "Ok", false);
    draw_button(esc_x, "ESC", false);
}

// The name a program is called by at first: "HALLO.EXE" -> "Hallo".
std::string name_of_file(const std::string& dos) {
    // Without a backslash rfind gives npos, and npos + 1 is 0, so the whole text is kept.
    std::string base = dos.substr(dos.rfind('\\') + 1);
    base = base.substr(0, base.rfind('.'));
    std::string out;
    for (size_t k = 0; k < base.size() && out.size() < kMaxIconNameLength; ++k) {
        const char c = base[k];
        // Only printable ASCII goes into the name; an umlaut in the file name is left out. The
        // first character kept stays as it is and later capitals become small, so A1B.COM gives
        // A1b.
        if (uint8_t(c) < 32 || uint8_t(c) > 126) continue;
        out += out.empty() ? c : (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return out;
}

// Moves by whole pages, not by rows: from first_row 0, cursor 14 gives 14 / 14 * 14 = 14, and back
// on cursor 13 it gives 0. The page number in draw_list relies on these multiples.
void scroll_to_cursor() {
    if (cursor < first_row) first_row = cursor / rows * rows;
    if (cursor >= first_row + rows) first_row = cursor / rows * rows;
}

void edit_name() {
    draw_field(name_x, name_y, name_w);
    text_pen.x = name_x + 2;
    text_pen.y = name_y + 3;
    text_pen.colour = 0;
    const EditEnd end = edit_line({name_x, name_y, name_w}, name_keys, EditMode::bounded);
    app_mouse_call(2);
    if (end == EditEnd::taken) {
        name = edit_text;
    } else {
        draw_name(); // Esc: the name stays as it was
    }
    if (pictures[size_t(picture)].empty()) draw_pictures(); // the new picture has the initial
    show_message(new_icon_name_fault(name));
}

// An entry taken: a directory or drive is opened, a file chosen.
void take(int i, bool is_by_key) {
    const Entry e = entries[size_t(i)];
    if (e.kind != Entry::Kind::file) {
        here = e.dos;
        read_directory();
        draw_list();
        show_message("");
        return;
    }
    chosen = e.dos;
    name = name_of_file(e.dos);
    draw_list();
    draw_name();
    draw_chosen();
    if (pictures[size_t(picture)].empty()) draw_pictures();
    show_message(is_archive_name(e.label) ? "Ein Archiv: Ok packt es nach C:\\SPIELE\\ aus."
                 : e.label.size() > 4 && to_upper(e.label.substr(e.label.size() - 4)) == ".BAT"
                     ? "Eine .BAT-Datei startet der Desktop nicht von einem Icon."
                     : "");
    if (is_by_key) {
        app_mouse_call(1);
        edit_name();
    }
}

void move_cursor(int to) {
    // With no entries the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    if (entries.empty()) return;
    cursor = std::clamp(to, 0, int(entries.size()) - 1);
    scroll_to_cursor();
    draw_list();
}

void choose_picture(int to) {
    // pictures holds at least the empty first element that main puts in, so the bounds are in
    // order. The row moves only as far as needed: from first_picture 0, picture 5 gives 5 - 5 + 1
    // = 1 and becomes the last of the five shown.
    picture = std::clamp(to, 0, int(pictures.size()) - 1);
    if (picture < first_picture) first_picture = picture;
    if (picture >= first_picture + previews) first_picture = picture - previews + 1;
    draw_pictures();
}

// The button is let go with the pointer shown.
void wait_for_release() {
    // Called with the pointer hidden and returns with it hidden, so a handler can go on drawing at
    // once.
    app_mouse_call(1);
    wait_for_buttons_up();
    app_mouse_call(2);
}

void press_frame(int16_t x, int16_t y, std::string_view caption) {
    draw_page_frame(x, y, caption, true);
    wait_for_release();
    draw_page_frame(x, y, caption, false);
}

enum class Outcome { going_on, added, cancelled };

Outcome confirm() {
    if (chosen.empty()) {
        show_message("Bitte zuerst ein Programm waehlen.");
        return Outcome::going_on;
    }
    const std::string host = host_file_of(chosen);
    if (host.empty()) {
        show_message("Nicht gefunden: " + chosen);
        return Outcome::going_on;
    }
    // A program an icon runs already is added only when asked for twice.
    static std::string asked_again_for;
    ProgramToAdd program;
    program.install_dir = install_dir;
    program.host_file = host;
    program.name = name;
    program.picture = pictures[size_t(picture)];
    program.is_again = asked_again_for == host;
    AddedIcon added;
    const bool is_archive = is_archive_name(chosen);
    if (is_archive) remove_unpacked(unpacked); // another archive: the last one's pick is off
    // A program picked from the unpacked archive stays beside its files.
    const bool is_unpacked =
        !unpacked.host_dir.empty() && chosen.rfind(unpacked.dos_dir + "\\", 0) == 0;
    const std::string failure = is_archive    ? add_archive(program, "", true, added, unpacked)
                                : is_unpacked ? add_unpacked_program(program, unpacked, added)
                                              : add_program(program, added);
    if (added.number == 0 && !unpacked.host_dir.empty() && is_archive) {
        // Not one program at its top: its directory to pick from.
        here = unpacked.top + "\\";
        chosen.clear();
        read_directory();
        draw_list();
        draw_chosen();
        show_message("Ausgepackt nach " + unpacked.dos_dir + ". " + failure +
                     ". Bitte sein Programm waehlen.");
        return Outcome::going_on;
    }
    if (added.number == 0) {
        asked_again_for = added.already != 0 ? host : "";
        show_message(added.already != 0
                         ? failure + ". Nochmals \"Ok\": es kommt ein zweites Mal auf den Desktop."
                         : failure);
        return Outcome::going_on;
    }
    asked_again_for.clear();
    // The unpacked archive stays when its program went on the desktop.
    if (!is_archive && chosen.rfind(unpacked.dos_dir + "\\", 0) != 0) remove_unpacked(unpacked);
    unpacked = {};
    show_message("Icon " + std::to_string(added.number) + " (" + name + ") ist angelegt: " +
                     added.command + ". Der Desktop zeigt es, sobald er wieder erscheint. " +
                     failure + " Weiter: Taste oder Klick",
                 1);
    wait_for_release();
    app_mouse_call(1);
    wait_for_key_or_click();
    app_mouse_call(2);
    return Outcome::added;
}

Outcome handle_key(const std::string& key) {
    if (is_escape(key)) return Outcome::cancelled;
    if (key == "\r") {
        // Enter has two meanings. On an entry not yet chosen it takes it; with the cursor still on
        // the chosen program it confirms. After taking a file and ending its name with Enter, the
        // next Enter therefore adds the icon.
        if (!chosen.empty() && !entries.empty() && entries[size_t(cursor)].dos == chosen)
            return confirm();
        if (!entries.empty()) take(cursor, true);
        return Outcome::going_on;
    }
    // Extended keys come as two characters, the first of them zero. Other characters do nothing
    // here.
    if (key.size() != 2 || key[0] != 0) return Outcome::going_on;
    switch (key[1]) {
    case 'H': move_cursor(cursor - 1); break;
    case 'P': move_cursor(cursor + 1); break;
    case 'I': move_cursor(cursor - rows); break;
    // Goes 14 entries on; move_cursor stops at the last one, so the step may be shorter.
    case 'Q': move_cursor(cursor + rows); break;
    case 'G': move_cursor(0); break;
    case 'O': move_cursor(int(entries.size()) - 1); break;
    case 'K': choose_picture(picture - 1); break;
    case 'M': choose_picture(picture + 1); break;
    default: break;
    }
    return Outcome::going_on;
}

Outcome handle_click() {
    for (int row = 0; row < rows; ++row) {
        const int i = first_row + row;
        // The borders do not count, so a row reacts on 18 of its 22 pixels. A click in the space
        // between two rows finds no entry and goes on to the tests below.
        if (i < int(entries.size()) &&
            is_pointer_in(list_x - 1, int16_t(row_y(row) - 1), list_x + list_w + 1,
                          int16_t(row_y(row) + 18))) {
            // Set without a redraw, since take draws the list again in both of its branches.
            cursor = i;
            wait_for_release();
            take(i, false);
            return Outcome::going_on;
        }
    }
    if (int(entries.size()) > rows) {
        if (is_pointer_in(back_x, page_y, back_x + 75, page_y + 15)) {
            press_frame(back_x, page_y, "vorige");
            first_row = std::max(0, first_row - rows);
            cursor = first_row;
            draw_list();
            return Outcome::going_on;
        }
        if (is_pointer_in(forward_x, page_y, forward_x + 75, page_y + 15)) {
            press_frame(forward_x, page_y, "weitere");
            // On the last page first_row stays, and the cursor still goes to the top of that page.
            if (first_row + rows < int(entries.size())) first_row += rows;
            cursor = first_row;
            draw_list();
            return Outcome::going_on;
        }
    }
    if (is_pointer_in(name_x - 1, name_y - 1, name_x + name_w + 1, name_y + 18)) {
        wait_for_release();
        // edit_name expects the pointer shown, while wait_for_release has just hidden it.
        app_mouse_call(1);
        edit_name();
        return Outcome::going_on;
    }
    for (int k = 0; k < previews; ++k) {
        const int i = first_picture + k;
        const int16_t x = int16_t(preview_x + preview_pitch * k);
        if (i < int(pictures.size()) &&
            is_pointer_in(int16_t(x - 1), preview_y - 1, int16_t(x + preview_box + 1),
                          preview_y + preview_box + 1)) {
            wait_for_release();
            choose_picture(i);
            return Outcome::going_on;
        }
    }
    if (int(pictures.size()) > previews) {
        if (is_pointer_in(picture_back_x, picture_page_y, picture_back_x + 75,
                          picture_page_y + 15)) {
            press_frame(picture_back_x, picture_page_y, "<<");
            // choose_picture can leave first_picture at a value that is no multiple of five, such
            // as 1, so going back may pass below zero. Paging moves only the row; the picture
            // chosen stays chosen even when it is out of sight.
            first_picture = std::max(0, first_picture - previews);
            draw_pictures();
            return Outcome::going_on;
        }
        if (is_pointer_in(picture_forward_x, picture_page_y, picture_forward_x + 75,
                          picture_page_y + 15)) {
            press_frame(picture_forward_x, picture_page_y, ">>");
            if (first_picture + previews < int(pictures.size())) first_picture += previews;
            draw_pictures();
            return Outcome::going_on;
        }
    }
    // A push button fires on the release, wherever the pointer then is.
    if (is_pointer_in(ok_x - 1, button_y - 1, ok_x + 51, button_y + 22)) {
        draw_button(ok_x, "Ok", true);
        wait_for_release();
        draw_button(ok_x, "Ok", false);
        return confirm();
    }
    if (is_pointer_in(esc_x - 1, button_y - 1, esc_x + 51, button_y + 22)) {
        draw_button(esc_x, "ESC", true);
        wait_for_release();
        draw_button(esc_x, "ESC", false);
        return Outcome::cancelled;
    }
    // A click on nothing is waited out too, or the held button would be handled again at each
    // poll.
    wait_for_release();
    return Outcome::going_on;
}

} // namespace

int main() {
    start_app();
    capture_font();
    install_dir = read_install_dir();
    const std::string failure = read_icon_tables(install_dir, tables);
    pictures.push_back("");
    for (const std::string& p : installed_pictures(install_dir)) pictures.push_back(p);
    if (install_dir.size() >= 3 && install_dir[1] == ':') here = install_dir.substr(0, 3);
    read_directory();

    draw_desktop_behind();
    draw_dialog();
    if (!failure.empty())
        show_message(failure);
    else if (tables.count() >= kMaxIcons)
        show_message("Kein Platz: der Desktop zeigt hoechstens " + std::to_string(kMaxIcons) +
                     " Icons.");
    app_mouse_call(1);
    wait_for_buttons_up(); // the click that started us may still be held

    for (Outcome outcome = Outcome::going_on; outcome == Outcome::going_on;) {
        const std::string key = read_key();
        if (!key.empty()) {
            app_mouse_call(2);
            outcome = handle_key(key);
            app_mouse_call(1);
            continue;
        }
        read_app_mouse();
        if (app_mouse.left_down == 0) continue;
        app_mouse_call(2);
        outcome = handle_click();
        app_mouse_call(1);
    }
    app_mouse_call(2);
    remove_unpacked(unpacked); // left without an icon from it
    wait_for_buttons_up();
}
