// bannershow: the banner again and again at random places, in random colours
// and styles, until the mouse is moved or a button is down. Keys do not end it.
#include "font/font.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"

#include <cmath>
#include <string_view>

namespace {

constexpr std::string_view banner = "Schueler - Messe 2001 / Wolkenreisen";
// Ten banners a second: the picture builds up over half a minute, and the
// loop sleeps nearly all the time instead of taking a whole core.
constexpr double kBannerPause_s = 0.1;

MouseRegisters mouse;
int16_t start_x = 0;
int16_t start_y = 0;

void call_mouse(int16_t function_number, int16_t build = 0) {
    int16_t function = function_number;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, build);
}

int16_t random_below(int16_t n) {
    return static_cast<int16_t>(std::floor(random_fraction() * n) + 1);
}

void start() {
    open_screen();
    clear_screen();
    capture_font();
    text_pen.x = 0;
    text_pen.y = 0;
    text_pen.style = 0;
    clear_screen(); // the last captured character
    call_mouse(1, 1);
    call_mouse(3);
    start_x = mouse.x;
    start_y = mouse.y;
    call_mouse(2);
    seed_random(clock_seconds());
}

// One banner; true when the mouse read before it was touched.
bool draw_banner() {
    text_pen.style = random_below(4);
    const int16_t x = random_below(640);
    const int16_t y = random_below(480);
    text_pen.colour = random_below(12);
    call_mouse(3);
    text_pen.x = x;
    text_pen.y = y;
    draw_text(banner);
    return mouse.x != start_x || mouse.y != start_y || mouse.left_down != 0 ||
           mouse.right_down != 0;
}

} // namespace

int main() {
    start();
    while (!draw_banner()) pause_for(kBannerPause_s);
    call_mouse(1);
    end_program();
}
