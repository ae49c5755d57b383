#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/services.hpp"
#include "widgets/number.hpp"
#include "widgets/widgets.hpp"

#include <cstdio>

namespace {

std::array<std::string, kStartRoom + 1> start_lines;
std::array<std::string, kStartRoom + 1> start_programs; // from slot 2
int16_t entry_count = 0;

constexpr int16_t entry_y(int m) {
    return static_cast<int16_t>(435 - 23 * (m - 1));
}

bool is_entry_hit(int m) {
    return 3 < pass_start.x && pass_start.x < 124 && entry_y(m) - 1 < pass_start.y &&
           pass_start.y < entry_y(m) + 22 && pass_start.left_down != 0 && left_latch == 0;
}

// After a "[PROG]" line the lines are numbered from 2; a second "[PROG]" is
// itself stored and starts the numbering again.
void read_start_programs(const std::string& path) {
    open_file(path, FileMode::input, 1);
    int k = 0;
    for (int lines = 0; lines < kStartRoom && !end_of_file(1); ++lines) {
        const std::string line = read_line(1);
        if (k > 0) k = k + 1;
        if (k > 1) start_programs[k] = line;
        if (to_upper(line) == "[PROG]") k = 1;
    }
    close_file(1);
}

void limit_entry_count() {
    const int16_t asked = entry_count;
    if (entry_count > kMaxStartEntries) entry_count = kMaxStartEntries;
    if (entry_count < 0) entry_count = 0;
    if (entry_count != asked)
        std::fprintf(stderr, "%s: %d Eintraege im Startmenue; gezeigt werden %d\n", program_name,
                     asked, entry_count);
}

} // namespace

PassEnd run_start_menu() {
    // The press that opened the menu, held on, chooses no entry: sliding up
    // from "Start" would cross entry 1.
    left_latch = 1;
    text_pen.style = 0;
    const std::string path = install_dir + "system\\start.sys";
    start_lines.fill({});
    start_programs.fill({});
    read_table(path, start_lines);
    text_to_number(start_lines[1], entry_count);
    limit_entry_count();
    read_start_programs(path);

    for (int m = 1; m <= entry_count; ++m) draw_panel(3, entry_y(m), 120);
    text_pen.colour = 0;
    for (int m = 1; m <= entry_count; ++m) {
        text_pen.x = 5;
        text_pen.y = static_cast<int16_t>(entry_y(m) + 2);
        draw_text(start_lines[m + 1]);
    }

    for (;;) {
        read_mouse();
        pass_start = mouse;
        // Entry 1 shuts down whatever entry_count says.
        if (is_entry_hit(1)) shut_down();
        for (int m = 2; m <= entry_count; ++m) {
            if (!is_entry_hit(m)) continue;
            pending_program = start_programs[m];
            if (launch_program() == PassEnd::new_pass) return PassEnd::new_pass;
        }
        // The Esc key closes it as the right button does.
        if (pass_start.right_down != 0 || escape_typed == 1) {
            if (escape_typed == 1) latch_buttons();
            HiddenPointer hidden;
            restore_screen();
            return PassEnd::new_pass;
        }
    }
}
