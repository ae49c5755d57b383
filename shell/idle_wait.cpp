#include "desktop_state.hpp"
#include "services/services.hpp"
#include "widgets/number.hpp"

namespace {

// A tap on "Start" (pressed and let go between two readings) ends the wait
// with the button down, but the next pass begins with it up, and the Start
// button looks only at the top of a pass. The press is kept for that pass.
bool is_start_tapped = false;
MouseRegisters start_tap;

} // namespace

void idle_wait() {
    read_mouse();
    pass_start = mouse;
    const bool is_tap = is_start_tapped && pass_start.left_down == 0 && button_held == 0;
    if (is_tap) pass_start = start_tap;

    open_file(install_dir + "system\\bilds.sys", FileMode::input, 1);
    const std::string interval = read_line(1);
    saver_settings.saver_name = read_line(1);
    close_file(1);
    text_to_number(interval, saver_settings.idle_seconds);

    // Arming restarts the countdown: every pass waits the full interval anew.
    timer_on();
    set_timer_event(saver_settings.idle_seconds, run_screen_saver);
    // The tap's button was down since the last pass: the wait is over.
    if (!is_tap) {
        do read_mouse();
        while (mouse.x == pass_start.x && mouse.y == pass_start.y && mouse.left_down == 0 &&
               mouse.right_down == 0);
    }
    timer_off();
    is_start_tapped = !is_tap && pass_start.left_down == 0 && mouse.left_down != 0 &&
                      start_button.area.holds(mouse);
    start_tap = mouse;
}

// The timer's handler: it runs between two mouse reads of the wait above.
void run_screen_saver() {
    const std::string& name = saver_settings.saver_name;
    run_command(install_dir + "bilds\\" + name + "\\" + name + ".exe");
    HiddenPointer hidden;
    restore_screen();
    latch_buttons(); // the click that ended the saver launches nothing
}
