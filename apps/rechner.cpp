// A pocket calculator worked with the mouse (or the keys 0-9 . , + - * / = Enter C).
#include "apps/sample_app.hpp"
#include "widgets/widgets.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A four-function calculator that works strictly from left to right. Mouse clicks and typed
// characters both end in press, which changes the one Calculator and redraws the display. A number
// is kept as text in entry while it is typed; apply_pending turns it into a double and joins it to
// stored by the operator chosen before. So 2 + 3 * 4 = gives 5 at the * and 20 at the =.
constexpr int16_t left = 200, top = 90;
constexpr int16_t key_w = 50, key_h = 40, gap = 10;
// Four keys a row; a blank is a place without a key.
constexpr std::string_view keys = "   C789/456*123-0.=+";
constexpr int key_count = int(keys.size());

struct Calculator {
    double stored = 0;
    char operation = 0;
    std::string entry = "0";
    bool is_fresh = true; // the next digit starts a new number
    bool has_error = false;
};

Calculator calc;

int16_t key_x(int k) {
    return static_cast<int16_t>(left + 20 + (k % 4) * (key_w + gap));
}
int16_t key_y(int k) {
    return static_cast<int16_t>(top + 80 + (k / 4) * (key_h + gap));
}

void draw_key(int k, bool is_pressed) {
    const int16_t x = key_x(k), y = key_y(k);
    fill_box(x, y, x + key_w, y + key_h, 7);
    const int16_t light = is_pressed ? 8 : 15, dark = is_pressed ? 15 : 8;
    draw_line(x, y, x + key_w, y, light);
    draw_line(x, y, x, y + key_h, light);
    draw_line(x + key_w, y, x + key_w, y + key_h, dark);
    draw_line(x, y + key_h, x + key_w, y + key_h, dark);
    const int shift = is_pressed ? 1 : 0;
    draw_text_at(x + key_w / 2 - 4 + shift, y + key_h / 2 - 8 + shift, 0,
                 std::string(1, keys[size_t(k)]));
}

void show_entry() {
    fill_box(left + 20, top + 30, left + 250, top + 60, 15);
    const std::string text = calc.has_error ? std::string("Fehler") : calc.entry;
    draw_text_at(left + 244 - 8 * static_cast<int>(text.size()), top + 37, 0, text);
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The default case serves the first number and the one after =, when no operator waits: entry
// simply becomes stored. The result goes back into entry with ten significant digits, while stored
// keeps its full precision for the next operator.
void apply_pending() {
    // Not std::stod: it throws on a result below the smallest normal double.
    const double value = std::strtod(calc.entry.c_str(), nullptr);
    switch (calc.operation) {
    case '+': calc.stored += value; break;
    case '-': calc.stored -= value; break;
    case '*': calc.stored *= value; break;
    case '/':
        if (value == 0)
            calc.has_error = true;
        else
            calc.stored /= value;
        break;
    default: calc.stored = value;
    }
    // The first test catches infinity and NaN. An error stays until C, since press turns other
    // keys away.
    if (!std::isfinite(calc.stored) || std::fabs(calc.stored) >= 1e12) calc.has_error = true;
    calc.entry = number_text(calc.stored);
}

void press(char key) {
    if (key == 'C') {
        calc = Calculator{};
    } else if (calc.has_error) {
        return;
    } else if (key >= '0' && key <= '9') {
        if (calc.is_fresh) calc.entry.clear();
        // A second 0 after a lone 0 is dropped, and another digit replaces that 0, so 0 0 7 shows
        // 7. Digits and the point stop at twelve characters.
        if (calc.entry.size() < 12 && !(calc.entry == "0" && key == '0')) {
            if (calc.entry == "0") calc.entry.clear();
            calc.entry += key;
        }
        calc.is_fresh = false;
    } else if (key == '.') {
        if (calc.is_fresh) calc.entry.assign(1, '0');
        if (calc.entry.find('.') == std::string::npos && calc.entry.size() < 12) calc.entry += '.';
        calc.is_fresh = false;
    } else {
        // An operator straight after another only replaces it, as no new number was typed. With =
        // the shown entry is used even then: 5 + = gives 10.
        if (!calc.is_fresh || key == '=') apply_pending();
        calc.operation = key == '=' ? 0 : key;
        calc.is_fresh = true;
    }
    show_entry();
}

// The edges do not count, and a blank in keys is skipped, so a click there gives -1 like one
// between the keys.
int key_at(int16_t x, int16_t y) {
    for (int k = 0; k < key_count; ++k)
        if (keys[size_t(k)] != ' ' && key_x(k) < x && x < key_x(k) + key_w && key_y(k) < y &&
            y < key_y(k) + key_h)
            return k;
    return -1;
}

} // namespace

int main() {
    start_app();
    capture_font();
    fill_box(0, 0, 639, 479, 3);
    draw_window(left, top, 270, 350);
    draw_text_at(left + 2, top + 2, 15, "Rechner");
    for (int k = 0; k < key_count; ++k)
        if (keys[size_t(k)] != ' ') draw_key(k, false);
    show_entry();
    draw_text_at(left, top + 360, 15, "Rechte Taste oder Esc: zurueck");
    app_mouse_call(1);
    wait_for_buttons_up();

    for (;;) {
        const std::string typed = read_key();
        if (is_escape(typed)) break;
        if (typed.size() == 1) {
            const char c = typed[0] == '\r'  ? '='
                           : typed[0] == 'c' ? 'C'
                           : typed[0] == ',' ? '.' // the German keyboard's decimal point
                                             : typed[0];
            // The blank stands in keys as a place holder, so find would accept a typed space.
            if (c != ' ' && keys.find(c) != std::string_view::npos) {
                app_mouse_call(2);
                press(c);
                app_mouse_call(1);
            }
        }
        read_app_mouse();
        if (app_mouse.right_down != 0) break;
        if (app_mouse.left_down == 0) continue;
        const int k = key_at(app_mouse.x, app_mouse.y);
        if (k < 0) {
            wait_for_buttons_up();
            continue;
        }
        // The pointer is hidden only while drawing and is visible during the wait. The key acts
        // after the release, wherever the pointer is by then.
        app_mouse_call(2);
        draw_key(k, true);
        app_mouse_call(1);
        wait_for_buttons_up();
        app_mouse_call(2);
        draw_key(k, false);
        press(keys[size_t(k)]);
        app_mouse_call(1);
    }
    app_mouse_call(2);
    wait_for_buttons_up();
}
