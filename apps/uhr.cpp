// A clock face with three hands, set from the PC's clock once a second.
#include "apps/sample_app.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int16_t centre_x = 320;
constexpr int16_t centre_y = 230;
constexpr int16_t face_colour = 15;

// end_x and end_y keep the tip of the line last drawn, so that erase_hand can go over the same
// line. Lengths must stay below 160, where the hour marks begin, or erasing would cut into the
// marks.
struct Hand {
    double length;
    int16_t colour;
    int16_t end_x = centre_x;
    int16_t end_y = centre_y;
};

// Turns count clockwise from twelve o'clock, and y is subtracted because it grows downwards on the
// screen: 0.25 turns at radius 180 give (500, 230).
void point_at(double turns, double radius, int16_t& x, int16_t& y) {
    const double angle = 2 * std::numbers::pi * turns;
    x = static_cast<int16_t>(std::lround(centre_x + radius * std::sin(angle)));
    y = static_cast<int16_t>(std::lround(centre_y - radius * std::cos(angle)));
}

void erase_hand(const Hand& hand) {
    draw_line(centre_x, centre_y, hand.end_x, hand.end_y, face_colour);
}

void draw_hand(Hand& hand, double turns) {
    point_at(turns, hand.length, hand.end_x, hand.end_y);
    draw_line(centre_x, centre_y, hand.end_x, hand.end_y, hand.colour);
}

void draw_face() {
    fill_box(0, 0, 639, 479, 1);
    // A 36-gon as the rim, filled white, with a mark for every hour.
    int16_t x = 0, y = 0;
    point_at(0, 180, x, y);
    for (int i = 1; i <= 36; ++i) {
        int16_t nx = 0, ny = 0;
        point_at(i / 36.0, 180, nx, ny);
        draw_line(x, y, nx, ny, 0);
        x = nx;
        y = ny;
    }
    // The fill spreads from the centre up to the rim's colour 0, so the 36-gon must be closed
    // before it starts.
    set_pen(centre_x, centre_y);
    draw_commands("P15,0");
    for (int h = 0; h < 12; ++h) {
        int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        point_at(h / 12.0, 160, x1, y1);
        point_at(h / 12.0, 175, x2, y2);
        draw_line(x1, y1, x2, y2, 0);
    }
}

} // namespace

int main() {
    start_app();
    capture_font();
    draw_face();
    draw_text_at(232, 440, 15, "Taste oder Klick: zurueck");

    Hand hours{90, 0}, minutes{140, 0}, seconds{150, 4};
    int shown = -1;
    wait_for_buttons_up();
    for (;;) {
        const int now = static_cast<int>(clock_seconds());
        if (now != shown) {
            shown = now;
            // All three old hands go before a new one is drawn; erasing in between would cut
            // through a fresh hand where they meet, above all at the centre.
            for (const Hand* hand : {&hours, &minutes, &seconds}) erase_hand(*hand);
            // 43200 seconds are twelve hours: at 15:00:00 now is 54000, the remainder 10800, and
            // the hand stands at 0.25 turns, on the three.
            draw_hand(hours, (now % 43200) / 43200.0);
            draw_hand(minutes, (now % 3600) / 3600.0);
            draw_hand(seconds, (now % 60) / 60.0);
            char digital[16]; // hh:mm:ss, with room to spare
            std::snprintf(digital, sizeof digital, "%02d:%02d:%02d", now / 3600 % 24, now / 60 % 60,
                          now % 60);
            fill_box(280, 420, 360, 436, 1);
            draw_text_at(288, 420, 15, digital);
        }
        if (!read_key().empty()) break;
        read_app_mouse();
        if (app_mouse.buttons != 0) {
            wait_for_buttons_up();
            break;
        }
    }
}
