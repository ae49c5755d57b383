#include "desktop_state.hpp"
#include "services/services.hpp"

namespace {

// deskalt: whatever the name ends in, the interpreter runs it or says why not.
// deskmain compiles it without calling it.
[[maybe_unused]] PassEnd run_through_interpreter() {
    hide_pointer();
    run_for_user(pending_program, true);
    pending_program.clear();
    restore_screen();
    save_screen_here();
    show_pointer();
    latch_buttons();
    return PassEnd::new_pass;
}

} // namespace

PassEnd launch_program() {
    if (pending_program.empty()) pending_program = icon_commands[selected_icon];
    if constexpr (is_deskalt) return run_through_interpreter();
    const std::string ending = to_lower(right_part(pending_program, 3));

    if (ending == "exe") {
        hide_pointer();
        run_for_user(pending_program, true);
        pending_program.clear();
        restore_screen();
        show_pointer();
        latch_buttons();
        return PassEnd::new_pass;
    }
    if (ending == "bas") {
        hide_pointer();
        // The named file takes the shell's place; one that is no program
        // image is refused there with its message, and the shell has ended.
        replace_program(pending_program);
    }
    pending_program.clear();
    return PassEnd::continue_pass;
}
