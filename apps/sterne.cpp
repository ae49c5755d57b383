// The sample's own screen saver: a flight through a field of stars, until the
// mouse is moved or a button or key is pressed.
#include "apps/sample_app.hpp"

#include <array>

namespace {

// A star in space: x and y across the view, z its distance (0 is the eye).
struct Star {
    double x, y, z;
    int16_t shown_x, shown_y; // where it was drawn, or -1
};

constexpr int star_count = 160;
constexpr double speed = 0.04; // of the depth, per clock tick

void place(Star& s, double z) {
    s.x = (random_fraction() - 0.5) * 2;
    s.y = (random_fraction() - 0.5) * 2;
    s.z = z;
    s.shown_x = -1;
}

void move_star(Star& s) {
    if (s.shown_x >= 0) draw_line(s.shown_x, s.shown_y, s.shown_x, s.shown_y, 0);
    s.z -= speed;
    if (s.z <= speed) place(s, 1);
    const double sx = 320 + 320 * s.x / s.z;
    const double sy = 240 + 240 * s.y / s.z;
    if (sx < 0 || sx >= 640 || sy < 0 || sy >= 480) {
        place(s, 1);
        return;
    }
    s.shown_x = static_cast<int16_t>(sx);
    s.shown_y = static_cast<int16_t>(sy);
    // Near stars are bright.
    const int16_t colour = s.z > 0.7 ? 8 : s.z > 0.4 ? 7 : 15;
    draw_line(s.shown_x, s.shown_y, s.shown_x, s.shown_y, colour);
}

} // namespace

int main() {
    start_app();
    seed_random(clock_seconds());
    // Started from an icon, the click that started it is let go first.
    wait_for_buttons_up();
    const MouseRegisters rest = app_mouse;

    std::array<Star, star_count> stars;
    for (Star& s : stars) place(s, speed + random_fraction() * (1 - speed));
    // One step per clock tick, however fast the PC polls.
    for (double shown = -1;;) {
        if (const double now = clock_seconds(); now != shown) {
            shown = now;
            for (Star& s : stars) move_star(s);
        }
        if (!read_key().empty()) break;
        read_app_mouse();
        if (app_mouse.x != rest.x || app_mouse.y != rest.y || app_mouse.buttons != 0) break;
    }
    wait_for_buttons_up();
}
