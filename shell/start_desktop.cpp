#include "desktop_state.hpp"
#include "font/font.hpp"
#include "pc/cp437.hpp"
#include "services/errors.hpp"
#include "services/icon_tables.hpp"
#include "services/services.hpp"
#include "widgets/image_file.hpp"
#include "widgets/widgets.hpp"

#include <cstdio>
#include <optional>
#include <vector>

void draw_start_button(bool is_pressed) {
    const Control& b = start_button;
    if (is_pressed)
        draw_button_pressed(b.x, b.y);
    else
        draw_button_raised(b.x, b.y);
    text_pen.colour = 0;
    text_pen.style = TextPen::underline | TextPen::italic;
    draw_text_at(b.text_x, b.text_y, b.caption);
}

void draw_run_button(bool is_pressed) {
    const Control& b = run_button;
    if (is_pressed)
        draw_small_frame_pressed(b.x, b.y);
    else
        draw_small_frame_raised(b.x, b.y);
    text_pen.colour = 0;
    text_pen.style = 0;
    draw_text_at(b.text_x, b.text_y, b.caption);
}

namespace {

void draw_picture(const std::string& path, int16_t x, int16_t y) {
    picture_path = path;
    draw_image_file(path, x, y, picture_line);
    picture_path.clear();
}

// The tables, wallpaper, icons and task bar, and the snapshot of them.
void draw_desktop() {
    // No other program changes the tables while they are read; a change that
    // a killed icon tool left half done is finished or undone first, so the
    // tables read belong together.
    const IconTablesLock lock(install_dir);
    const std::string failure =
        lock.failure().empty() ? finish_icon_change(install_dir) : lock.failure();
    if (!failure.empty()) std::fprintf(stderr, "%s: %s\n", program_name, failure.c_str());
    system_lines.fill({});
    icon_commands.fill({});
    icon_names.fill({});
    read_table(install_dir + "system\\system.sys", system_lines);
    icon_count = read_table(install_dir + "system\\icon.sys", icon_commands);
    // Scale and rotation as a fresh program has them, whatever the last icon left.
    draw_commands("S4A0");
    draw_picture(install_dir + "bitmaps\\" + system_lines[1], 1, 1);
    read_table(install_dir + "system\\icon.dat", icon_names);
    for (int i = 1; i <= icon_count; ++i) {
        const IconPosition at = icon_position(i);
        draw_picture(install_dir + "system\\icons\\" + system_lines[i + 1], at.x, at.y);
    }

    draw_start_button(false);
    draw_panel(56, 458, 570);
    draw_run_button(false);

    save_screen();
    if constexpr (is_deskalt) save_screen_here();
}

} // namespace

namespace {

// A re-read that failed: the desktop keeps the tables and the picture it has
// and says why, as the error stop would have, until a key or a click.
void say_desktop_kept(const services::StopReason& stop) {
    std::string why(error_message(stop.code));
    if (!stop.detail.empty()) why += ": " + stop.detail;
    std::vector<std::string> lines{why};
    if (!picture_path.empty())
        lines.push_back("Bild " + picture_path +
                        (picture_line > 0 ? ", Zeile " + std::to_string(picture_line) : ""));
    picture_path.clear();
    lines.emplace_back("Der Desktop bleibt, wie er war.");
    for (const std::string& line : lines)
        std::fprintf(stderr, "%s: %s\n", program_name, pc::cp437_to_utf8(line).c_str());
    restore_screen();
    show_notice(lines);
    restore_screen();
    show_pointer();
}

} // namespace

void reload_desktop() {
    const auto system = system_lines;
    const auto commands = icon_commands;
    const auto names = icon_names;
    const int16_t count = icon_count;
    std::optional<services::StopReason> stop;
    {
        HiddenPointer hidden;
        stop = services::catch_stop([] {
            clear_screen();
            draw_desktop();
        });
    }
    if (!stop) return;
    system_lines = system;
    icon_commands = commands;
    icon_names = names;
    icon_count = count;
    say_desktop_kept(*stop);
}

void reload_desktop_if_changed() {
    bool is_changed = false;
    const std::optional<services::StopReason> stop = services::catch_stop([&] {
        const IconTablesLock lock(install_dir);
        std::array<std::string, kSystemRoom + 1> system;
        std::array<std::string, kMaxIcons + 1> commands;
        std::array<std::string, kMaxIcons + 1> names;
        read_table(install_dir + "system\\system.sys", system);
        read_table(install_dir + "system\\icon.sys", commands);
        read_table(install_dir + "system\\icon.dat", names);
        is_changed = system != system_lines || commands != icon_commands || names != icon_names;
    });
    if (stop)
        say_desktop_kept(*stop);
    else if (is_changed)
        reload_desktop();
}

void start_desktop() {
    set_error_handler(show_error_stop);
    open_screen();
    capture_font();
    text_pen.x = 0;
    text_pen.y = 0;
    text_pen.style = 0;
    text_pen.cell_width = 8;
    text_pen.cell_height = 16;
    clear_screen();

    install_dir = read_install_dir();

    draw_desktop();

    open_file(install_dir + "system\\sound.dat", FileMode::input, 1);
    const std::string sound = read_line(1);
    close_file(1);
    if (to_lower(sound) != "no") run_command(install_dir + "play.exe" + " " + sound);

    // The first mouse call of the run assembles the driver routine.
    int16_t function = 1;
    mouse_call(function, mouse.buttons, mouse.x, mouse.y, mouse.left_down, mouse.right_down, 1);

    // A table longer than its room is said where the user looks, once.
    if (!cut_tables.empty()) {
        show_notice(cut_tables);
        restore_screen();
        show_pointer();
    }

    main_loop();
}
