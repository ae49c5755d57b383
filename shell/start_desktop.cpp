#include "desktop_state.hpp"
#include "font/font.hpp"
#include "services/icon_tables.hpp"
#include "services/services.hpp"
#include "widgets/image_file.hpp"
#include "widgets/widgets.hpp"

#include <cstdio>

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

void reload_desktop() {
    HiddenPointer hidden;
    clear_screen();
    draw_desktop();
}

void reload_desktop_if_changed() {
    const IconTablesLock lock(install_dir);
    std::array<std::string, kSystemRoom + 1> system;
    std::array<std::string, kMaxIcons + 1> commands;
    std::array<std::string, kMaxIcons + 1> names;
    read_table(install_dir + "system\\system.sys", system);
    read_table(install_dir + "system\\icon.sys", commands);
    read_table(install_dir + "system\\icon.dat", names);
    if (system != system_lines || commands != icon_commands || names != icon_names)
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

    main_loop();
}
