// showsetup: one dialog over the desktop picture that installs a screen saver
// where the desktop's timer starts it: the name into system\bilds.dat, a
// directory bilds\NAME, and the program NAME.exe copied into it.
#include "font/font.hpp"
#include "services/errors.hpp"
#include "services/installation.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
#include "widgets/snapshot.hpp"
#include "widgets/widgets.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

std::string install_dir;
std::string name;
std::string source;
int16_t start_pressed = 0;
int16_t ende_pressed = 0;
MouseRegisters mouse;

// An entry wider than its field is shown by its last characters only.
constexpr size_t tail_view_length = 26;
constexpr int notice_row = 2; // row 1 holds the position readout
constexpr size_t notice_length = 79;

void call_mouse(int16_t function_number, int16_t build = 0) {
    int16_t function = function_number;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, build);
}

void end_silently() {
    end_program();
}

void draw_dialog() {
    draw_window(150, 100, 270, 120);
    text_pen.colour = 15;
    draw_text_at(153, 102, "Bildschirmschoner installieren");
    draw_field(200, 130, 210);
    text_pen.colour = 0;
    draw_text_at(153, 132, "Name:");
    draw_field(200, 160, 210);
    draw_text_at(153, 162, "Von:");
    draw_button_raised(170, 190);
    draw_text_at(180, 192, "Start");
    draw_button_raised(350, 190);
    draw_text_at(362, 192, "Ende");
}

void start_up() {
    open_screen();
    set_error_handler(end_silently);
    capture_font();
    text_pen.x = 0;
    text_pen.y = 0;
    text_pen.style = 0;
    text_pen.cell_width = 8;
    text_pen.cell_height = 16;
    install_dir = read_install_dir();
    call_mouse(1, 1);
    call_mouse(2);
    restore_screen(install_dir + "test");
    draw_dialog();
    call_mouse(1);
}

// The rightmost column draw_text would paint for text on one line from x.
int text_right_edge(int x, std::string_view text) {
    int right = x - 1;
    int16_t slot = selected_glyph_slot();
    for (const char byte : text) {
        const auto ch = static_cast<unsigned char>(byte);
        const int advance = text_advance(ch, slot);
        const int width = ch == 32 || ch == 13 ? 0 : glyph_table[slot][0][0];
        if (width > 0) right = x + width - 1;
        x += advance;
    }
    return right;
}

// The entry from the start position. One that would pass the field's right
// edge is shown, in a field cleared first, by its last 26 characters, which
// the field holds at the captured glyphs' widths of at most 7.
void show_entry(const std::string& entry, int16_t fx, int16_t fy, int16_t fw, int16_t sx,
                int16_t sy, bool is_cleared) {
    if (text_right_edge(sx, entry) <= fx + fw) {
        draw_text_at(sx, sy, entry);
        return;
    }
    if (!is_cleared) draw_field(fx, fy, fw);
    draw_text_at(sx, sy, right_part(entry, tail_view_length));
}

std::string read_field_entry(int16_t fx, int16_t fy, int16_t fw, int16_t sx, int16_t sy) {
    std::string entry;
    std::string last;
    for (;;) {
        const std::string k = read_key();
        // A key equal to the one just taken waits for a poll that found none.
        if (k == last) continue;
        if (k == "\r") return entry;
        if (k == "\b") {
            if (!entry.empty()) entry.pop_back();
            draw_field(fx, fy, fw);
            show_entry(entry, fx, fy, fw, sx, sy, true);
            continue;
        }
        last = k;
        entry += k;
        show_entry(entry, fx, fy, fw, sx, sy, false);
    }
}

// One line in the text grid over the picture: what was not done, to what, and
// why. A long subject (a deep path) gives up its front, never the reason; the
// line covers whatever a longer one before it left.
size_t shown_notice_length = 0;

void show_notice(const std::string& what, const std::string& subject, const std::string& why) {
    const std::string tail = " - " + why;
    std::string shown = subject;
    const size_t room = notice_length - std::min(notice_length, what.size() + tail.size());
    if (shown.size() > room) shown = "..." + right_part(shown, room > 3 ? room - 3 : 0);
    std::string notice = left_part(what + shown + tail, notice_length);
    const size_t length = notice.size();
    if (notice.size() < shown_notice_length) notice.resize(shown_notice_length, ' ');
    shown_notice_length = length;
    set_text_cursor(notice_row, 1);
    print_line(notice);
}

void clear_notice() {
    if (shown_notice_length == 0) return;
    set_text_cursor(notice_row, 1);
    print_line(std::string(shown_notice_length, ' '));
    shown_notice_length = 0;
}

// Why the desktop's timer could not start a saver of this name, or "" when it
// can. The name becomes a directory and a file below bilds\ ("..\DESKMAIN"
// would put the copy over another program) and a command line, which the
// interpreter splits at blanks and reads < > | in as redirections.
std::string name_fault(const std::string& text) {
    if (text.empty()) return "kein Name";
    if (text.find_first_of("\\/:") != std::string::npos || text == "." || text == "..")
        return "ein Pfad, kein Name";
    if (text.find(' ') != std::string::npos) return "ein Leerzeichen im Namen";
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "ein Steuerzeichen im Namen";
    if (text.find_first_of("<>|") != std::string::npos) return "< > oder | im Namen";
    return {};
}

void install_saver() {
    start_pressed = 0;
    call_mouse(2);
    draw_button_raised(170, 190);
    draw_text_at(180, 192, "Start");
    if (const std::string fault = name_fault(name); !fault.empty()) {
        show_notice("Nicht installiert: ", name, fault);
        call_mouse(1);
        return;
    }
    // The list is opened first, so that a missing system\ ends it with nothing
    // made, but the name goes in only once the program is in place.
    open_file(install_dir + "system\\bilds.dat", FileMode::append, 1);
    const std::string directory = install_dir + "bilds\\" + name;
    make_directory(directory);
    // The copy lands under a temporary name and is renamed into place only
    // when complete: the timer never finds half a program.
    const std::string from = source + name + ".exe";
    ErrorCode cause{};
    if (!copy_file(from, directory + "\\" + name + ".exe", cause)) {
        close_file(1);
        remove_empty_directory(directory);
        show_notice("Nicht kopiert: ", from, std::string(error_message(cause)));
        call_mouse(1);
        return;
    }
    write_line(1, name);
    close_file(1);
    clear_notice();
    call_mouse(1);
}

bool is_inside(int16_t x1, int16_t x2, int16_t y1, int16_t y2) {
    return x1 <= mouse.x && mouse.x <= x2 && y1 <= mouse.y && mouse.y <= y2;
}

void main_loop_pass() {
    call_mouse(3);
    set_text_cursor(1, 1);
    print_number(mouse.x, false);
    print_number(mouse.y, true);
    if (is_inside(200, 408, 160, 177) && mouse.left_down != 0) {
        draw_field(200, 160, 210);
        source = read_field_entry(200, 160, 210, 202, 162);
    }
    if (is_inside(200, 410, 130, 147) && mouse.left_down != 0) {
        draw_field(200, 130, 210);
        name = read_field_entry(200, 130, 210, 202, 132);
    }
    if (is_inside(170, 220, 190, 210) && mouse.left_down != 0 && start_pressed == 0 &&
        ende_pressed == 0) {
        start_pressed = 1;
        call_mouse(2);
        draw_button_pressed(170, 190);
        draw_text_at(180, 192, "Start");
        call_mouse(1);
    }
    if (is_inside(350, 400, 190, 211) && mouse.left_down != 0 && start_pressed == 0 &&
        ende_pressed == 0) {
        ende_pressed = 1;
        call_mouse(2);
        draw_button_pressed(350, 190);
        draw_text_at(362, 192, "Ende");
        call_mouse(1);
    }
    if (mouse.left_down == 0 && ende_pressed == 1) {
        ende_pressed = 0;
        draw_button_raised(350, 190);
        draw_text_at(362, 192, "Ende");
        end_program();
    }
    if (mouse.left_down == 0 && start_pressed == 1) install_saver();
}

} // namespace

int main() {
    start_up();
    for (;;) main_loop_pass();
}
