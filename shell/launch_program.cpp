#include "services/services.hpp"
#include "shell/desktop_state.hpp"

PassEnd launch_program() {
    if (pending_program.empty()) pending_program = icon_commands[selected_icon];
    const std::string ending = to_lower(right_part(pending_program, 3));

    if (ending == "exe") {
        hide_pointer();
        run_command(pending_program);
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
