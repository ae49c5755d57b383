// Polls the mouse through the driver as the desktop's idle wait does and, at
// each press of the left button, prints the host's monotonic time in
// nanoseconds. Runs until the PC is switched off.
#include "pc/machine.hpp"
#include "services/mouse.hpp"
#include "services/runtime.hpp"

#include <cstdio>
#include <ctime>

int main() {
    int16_t function = 0, buttons = 0, x = 0, y = 0, left = 0, right = 0;
    mouse_call(function, buttons, x, y, left, right, 1);
    bool was_down = false;
    while (services::machine().is_powered.load()) {
        function = 3;
        mouse_call(function, buttons, x, y, left, right, 0);
        const bool is_down = buttons & 1;
        if (is_down && !was_down) {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("%lld\n", (long long)ts.tv_sec * 1'000'000'000LL + ts.tv_nsec);
            std::fflush(stdout);
        }
        was_down = is_down;
    }
    return 0;
}
