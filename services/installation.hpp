// What every program of the desktop knows of its installation: where it lies,
// how many lines the desktop keeps of each table, and where it draws icon i.
#pragma once
#include <cstdint>
#include <string>

// Its first line names the installation directory.
inline constexpr const char* kBootstrapFile = "C:\\vodoro.txt";

// install_dir, read as the desktop reads it at its start: kBootstrapFile on
// channel 1, one line, then all files closed. Every data path is install_dir
// followed by a relative one, so it ends in a backslash. A missing file, or one
// without a line, ends in the error stop.
std::string read_install_dir();

// The room of the tables, in lines: system.sys holds the wallpaper and a
// picture per icon; icon.sys and icon.dat a line per icon, as many as the grid
// has places; start.sys the start menu, whose entries are at most as many as
// fit above the task bar.
inline constexpr int kSystemRoom = 100;
inline constexpr int kMaxIcons = 96;
inline constexpr int kStartRoom = 39;
inline constexpr int16_t kMaxStartEntries = 19;

// Icon i (from 1) is drawn with its pen here; twelve icons fill a row of the grid.
struct IconPosition {
    int16_t x;
    int16_t y;
};
constexpr IconPosition icon_position(int i) {
    return {static_cast<int16_t>(10 + 50 * ((i - 1) % 12)),
            static_cast<int16_t>(10 + 50 * ((i - 1) / 12))};
}
