// The sample's own screen saver: a field of stars flying outwards, until the
// mouse is moved or a button or key is pressed.
#include "apps/sample_app.hpp"

#include <array>

namespace {

struct Star {
    double x, y;   // from the centre
    double dx, dy; // per frame
};

constexpr int star_count = 120;

void place(Star& star) {
    star.x = (random_fraction() - 0.5) * 40;
    star.y = (random_fraction() - 0.5) * 40;
    // Never quite still, or a star at the centre would stay there.
    star.dx = star.x / 12 + (star.x < 0 ? -0.1 : 0.1);
    star.dy = star.y / 12 + (star.y < 0 ? -0.1 : 0.1);
}

int16_t screen_x(const Star& s) {
    return static_cast<int16_t>(320 + s.x);
}
int16_t screen_y(const Star& s) {
    return static_cast<int16_t>(240 + s.y);
}

} // namespace

int main() {
    start_app();
    seed_random(clock_seconds());
    read_app_mouse();
    const MouseRegisters rest = app_mouse;

    std::array<Star, star_count> stars;
    for (Star& s : stars) place(s);
    for (;;) {
        for (Star& s : stars) {
            draw_line(screen_x(s), screen_y(s), screen_x(s), screen_y(s), 0);
            s.x += s.dx;
            s.y += s.dy;
            s.dx *= 1.05;
            s.dy *= 1.05;
            if (s.x < -320 || s.x >= 320 || s.y < -240 || s.y >= 240) place(s);
            const double distance = s.x * s.x + s.y * s.y;
            const int16_t colour = distance < 6000 ? 8 : distance < 30000 ? 7 : 15;
            draw_line(screen_x(s), screen_y(s), screen_x(s), screen_y(s), colour);
        }
        if (!read_key().empty()) break;
        read_app_mouse();
        if (app_mouse.x != rest.x || app_mouse.y != rest.y || app_mouse.buttons != 0) break;
    }
    wait_for_buttons_up();
}
