// What went wrong, shown where the user looks: the screen a failed run left,
// a line of the desktop's own, the error stop's message.
#include "desktop_state.hpp"
#include "pc/cp437.hpp"
#include "services/errors.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <optional>
#include <string>

std::string picture_path;
int picture_line = 0;

namespace {

void wait_for_key_or_click() {
    print_line("Weiter: Taste oder Klick");
    show_pointer();
    // A button held since before the message, or a key typed before it, is
    // no answer to it.
    latch_buttons();
    read_mouse();
    key_typed = 0;
    while (key_typed == 0 && !(mouse.left_down != 0 && left_latch == 0) &&
           !(mouse.right_down != 0 && right_latch == 0))
        read_mouse();
    // The click is let go here, so that nothing below it (the Start button
    // reacts to any press) takes it.
    if (key_typed == 0)
        while (mouse.left_down != 0 || mouse.right_down != 0) read_mouse();
    hide_pointer();
}

} // namespace

int run_for_user(const std::string& command, bool is_icon) {
    // run_command takes no longer line, and stops the desktop for one. Cutting
    // it would run another command, so a longer one is not run at all.
    if (command.size() > kMaxCommandLength) {
        std::fprintf(stderr, "%s: Befehl mit %zu Zeichen, hoechstens %zu: nicht ausgefuehrt\n",
                     program_name, command.size(), kMaxCommandLength);
        show_notice("Befehl zu lang: " + std::to_string(command.size()) + " Zeichen, hoechstens " +
                    std::to_string(kMaxCommandLength) + ". Nicht ausgefuehrt.");
        return 1;
    }
    set_text_cursor(1, 1); // its messages begin at the top, as on a cleared screen
    int status = 0;
    {
        // A DOS program of an icon finds its data files in its own directory.
        const std::optional<InProgramDirectory> beside_its_files =
            is_icon ? std::make_optional<InProgramDirectory>(command) : std::nullopt;
        status = run_command(command);
    }
    if (status != 0) wait_for_key_or_click();
    reload_desktop_if_changed();
    return status;
}

void show_notice(std::string_view line) {
    show_notice(std::vector<std::string>{std::string(line)});
}

void show_notice(const std::vector<std::string>& lines) {
    hide_pointer();
    set_text_cursor(1, 1);
    for (const std::string& line : lines) print_line(line);
    wait_for_key_or_click();
}

// The desktop ends after it; the prompt that started it follows below.
void show_error_stop() {
    const services::StopReason& stop = services::last_stop_reason();
    const std::string message(error_message(stop.code));
    std::string where;
    if (!picture_path.empty()) {
        where = "Bild " + picture_path;
        if (picture_line > 0) where += ", Zeile " + std::to_string(picture_line);
    }
    // The terminal gets what the error stop writes there, and the picture.
    if (stop.detail.empty())
        std::fprintf(stderr, "%s\n", pc::cp437_to_utf8(message).c_str());
    else
        std::fprintf(stderr, "%s: %s\n", pc::cp437_to_utf8(message).c_str(),
                     pc::cp437_to_utf8(stop.detail).c_str());
    if (!where.empty()) std::fprintf(stderr, "%s\n", pc::cp437_to_utf8(where).c_str());
    // Before the first mouse call there is no routine to hide the pointer with.
    if (!mouse_stub.empty()) hide_pointer();
    clear_screen();
    print_line(message);
    if (!where.empty()) print_line(where);
}
