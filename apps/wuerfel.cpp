// Two dice: each click throws them, Esc or the right button ends the game.
#include "apps/sample_app.hpp"

#include <string>

namespace {

constexpr int16_t die_size = 120;

void draw_pip(int16_t x, int16_t y) {
    fill_box(x - 8, y - 8, x + 8, y + 8, 0);
}

// The shadow, shifted by 6 both ways, comes first so that the die covers most of it. The pips add
// up: 5 is odd, at least 2 and at least 4, so it gets the centre and both diagonals, 1 + 2 + 2.
void draw_die(int16_t left, int16_t top, int value) {
    fill_box(left + 6, top + 6, left + die_size + 6, top + die_size + 6, 8);
    fill_box(left, top, left + die_size, top + die_size, 15);
    const int16_t l = left + 30, c = left + 60, r = left + 90;
    const int16_t t = top + 30, m = top + 60, b = top + 90;
    if (value % 2 == 1) draw_pip(c, m);
    if (value >= 2) draw_pip(l, t), draw_pip(r, b);
    if (value >= 4) draw_pip(r, t), draw_pip(l, b);
    if (value == 6) draw_pip(l, m), draw_pip(r, m);
}

// The fraction must stay below 1: 0.99 gives 5.94, cut to 5, and so a six.
int throw_die() {
    return 1 + static_cast<int>(random_fraction() * 6);
}

// Centred at 8 pixels a character: the 8 letters of "Wuerfeln" start at 320 - 32 = 288. The row is
// cleared first, so a shorter text leaves nothing of a longer one.
void say(int16_t y, std::string_view text) {
    fill_box(0, y, 639, y + 16, 2);
    draw_text_at(320 - 4 * static_cast<int>(text.size()), y, 15, text);
}

void throw_dice(int number) {
    const int a = throw_die(), b = throw_die();
    draw_die(160, 150, a);
    draw_die(360, 150, b);
    say(320, "Wurf " + std::to_string(number) + ": " + std::to_string(a + b) + " Augen");
}

} // namespace

int main() {
    start_app();
    capture_font();
    seed_random(clock_seconds());
    fill_box(0, 0, 639, 479, 2);
    say(40, "Wuerfeln");
    say(420, "Linke Taste: werfen   Rechte Taste oder Esc: zurueck");
    int throws = 0;
    throw_dice(++throws);
    app_mouse_call(1);
    wait_for_buttons_up();
    for (;;) {
        read_app_mouse();
        if (is_escape(read_key()) || app_mouse.right_down != 0) break;
        if (app_mouse.left_down == 0) continue;
        app_mouse_call(2);
        throw_dice(++throws);
        app_mouse_call(1);
        // Without this wait a held button would throw again on every pass.
        wait_for_buttons_up();
    }
    app_mouse_call(2);
    wait_for_buttons_up();
}
