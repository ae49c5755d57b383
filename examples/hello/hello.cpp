// Hallo: a program for Skavo's PC built outside Skavo's tree, against the
// installed library. A window with a greeting in the captured font; a left
// click in the white field draws a dot there, a key typed is shown below it;
// Esc, or a click on "Ende", ends the program and the desktop comes back.
#include <skavo/font.hpp>
#include <skavo/services.hpp>
#include <skavo/widgets.hpp>

#include <string>

namespace {

MouseRegisters mouse; // the program's one mouse state

void mouse_driver(int16_t function, int16_t build = 0) {
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, build);
}

// Hides the pointer while it lives: all drawing over the screen is bracketed so.
struct PointerHidden {
    PointerHidden() { mouse_driver(2); }
    ~PointerHidden() { mouse_driver(1); }
};

// Strictly inside, as the desktop tests its areas.
bool is_inside(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return left < mouse.x && mouse.x < right && top < mouse.y && mouse.y < bottom;
}

void write_at(int16_t x, int16_t y, int16_t colour, std::string_view text) {
    text_pen.colour = colour;
    draw_text_at(x, y, text);
}

constexpr int16_t field_left = 140, field_top = 150, field_right = 500, field_bottom = 260;
constexpr int16_t end_x = 440, end_y = 300; // the "Ende" button, 50 x 20

void draw_screen() {
    fill_box(0, 0, 639, 479, 3);
    draw_window(120, 100, 400, 240);
    write_at(124, 100, 15, "Hallo");
    write_at(140, 125, 0, "Klick ins Feld malt, eine Taste zeigt sich.");
    fill_box(field_left, field_top, field_right, field_bottom, 15);
    draw_line(field_left - 1, field_top - 1, field_right + 1, field_top - 1, 8);
    draw_line(field_left - 1, field_top - 1, field_left - 1, field_bottom + 1, 8);
    draw_button_raised(end_x, end_y);
    write_at(end_x + 9, end_y + 2, 0, "Ende");
}

void show_key(const std::string& key) {
    PointerHidden hidden;
    fill_box(140, 272, 420, 290, 7);
    // An extended key is "\0" followed by its scan code.
    const std::string what =
        key[0] == '\0' ? "Sondertaste " + std::to_string(uint8_t(key[1])) : "Taste " + key;
    write_at(140, 272, 4, what);
}

// The "Ende" button: pressed while the left button is down; true when it is
// let go over the button.
bool press_end_button() {
    {
        PointerHidden hidden;
        draw_button_pressed(end_x, end_y);
        write_at(end_x + 9, end_y + 2, 0, "Ende");
    }
    do mouse_driver(3);
    while (mouse.buttons != 0);
    if (is_inside(end_x - 1, end_y - 1, end_x + 51, end_y + 21)) return true;
    PointerHidden hidden;
    draw_button_raised(end_x, end_y);
    write_at(end_x + 9, end_y + 2, 0, "Ende");
    return false;
}

} // namespace

int main() {
    while (!read_key().empty()) {
    } // keys typed at the desktop were not meant for us
    open_screen();
    capture_font();
    mouse_driver(1, 1); // builds the driver's routine once, and shows the pointer
    {
        PointerHidden hidden;
        draw_screen();
    }
    for (;;) {
        const std::string key = read_key();
        if (key == "\x1b") break;
        if (!key.empty()) show_key(key);
        mouse_driver(3);
        if (mouse.buttons != 1) continue;
        if (is_inside(end_x - 1, end_y - 1, end_x + 51, end_y + 21)) {
            if (press_end_button()) break;
        } else if (is_inside(field_left + 2, field_top + 2, field_right - 2, field_bottom - 2)) {
            PointerHidden hidden;
            fill_box(mouse.x - 2, mouse.y - 2, mouse.x + 2, mouse.y + 2, 4);
        }
    }
    mouse_driver(2);
    // Returning ends the program; the desktop draws itself again.
    return 0;
}
