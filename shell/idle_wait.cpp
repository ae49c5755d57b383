#include "desktop_state.hpp"
#include "services/services.hpp"
#include "widgets/number.hpp"

void idle_wait() {
    read_mouse();
    pass_start = mouse;
    // A kept tap's button was down since the last pass: the wait is over.
    const bool is_tap = tap_kept == 1 && pass_start.left_down == 0 && pass_start.right_down == 0 &&
                        button_held == 0;
    tap_kept = 0;
    if (is_tap) pass_start = mouse = kept_tap;

    open_file(install_dir + "system\\bilds.sys", FileMode::input, 1);
    const std::string interval = read_line(1);
    saver_settings.saver_name = read_line(1);
    close_file(1);
    text_to_number(interval, saver_settings.idle_seconds);

    // Arming restarts the countdown: every pass waits the full interval anew.
    timer_on();
    set_timer_event(saver_settings.idle_seconds, run_screen_saver);
    if (!is_tap) {
        do read_mouse();
        while (mouse.x == pass_start.x && mouse.y == pass_start.y && mouse.left_down == 0 &&
               mouse.right_down == 0);
    }
    timer_off();
    // A press on "Start" that ended the wait: the Start button looks at the
    // top of the next pass.
    if (!is_tap && pass_start.left_down == 0 && mouse.left_down != 0 &&
        start_button.area.holds(mouse))
        keep_tap();
}

// The timer's handler: it runs between two mouse reads of the wait above.
void run_screen_saver() {
    const std::string& name = saver_settings.saver_name;
    run_command(install_dir + "bilds\\" + name + "\\" + name + ".exe");
    HiddenPointer hidden;
    restore_screen();
    latch_buttons(); // the click that ended the saver launches nothing
}
