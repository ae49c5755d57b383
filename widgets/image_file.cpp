// Wallpaper and icons: every line of the file is one macro string, run from
// where the previous one left the pen.
#include "widgets/image_file.hpp"

#include "services/services.hpp"

#include <string>

void draw_image_file(std::string_view path, int16_t x, int16_t y) {
    int line_number = 0;
    draw_image_file(path, x, y, line_number);
}

void draw_image_file(std::string_view path, int16_t x, int16_t y, int& line_number) {
    line_number = 0;
    open_file(path, FileMode::input, 1);
    set_pen(x, y);
    // The line is read before the end is tested: a file with no line stops in read_line.
    do {
        ++line_number;
        const std::string line = read_line(1);
        draw_commands(line);
    } while (!end_of_file(1));
    close_file(1);
}
