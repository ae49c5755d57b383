// Putting a program on the desktop: what "Symbol anlegen", skavo add and a
// file dropped onto the window all do. The program is put on the drive where
// the desktop can run it (a name ending in .EXE, the last three letters the
// launcher looks at), a picture of its own is made when none is named, and
// the icon's three table lines are appended as one change. Texts are code
// page 437; each call returns "" or the line that says what failed.
#pragma once
#include "services/icon_tables.hpp"

#include <string>
#include <string_view>
#include <vector>

// The 8.3 name (code page 437, upper case) for a host name, with the
// extension given, that names no entry of host_dir yet in any spelling, nor a
// directory of the name without extension: "my game.sh" -> "MYGAME.EXE",
// then "MYGAME~1.EXE". "" when all of ~1 to ~99 are taken.
std::string free_dos_name(std::string_view host_name, const std::string& host_dir,
                          std::string_view extension = ".EXE");

// A starting picture in the macro language: a framed square in a colour of
// its own with the initial (the first letter or digit of name) in white. It
// sets the scale and rotation it needs and leaves them as the desktop starts.
std::vector<std::string> new_picture_lines(std::string_view name);
// system\icons\NAME of the installation gets that picture; an existing file
// is not replaced. picture is the file's name (a plain name, no path).
std::string write_new_picture(std::string_view install_dir, std::string_view picture,
                              std::string_view initial_of);

struct ProgramToAdd {
    std::string install_dir; // "C:\SKAVO\"
    std::string host_file;   // the program, where it lies on the host
    std::string name;        // the icon's name
    std::string picture;     // a picture in system\icons\, or "" for a new one
    bool with_dir = false;   // a DOS program's directory comes along
};
struct AddedIcon {
    int number = 0;
    std::string command; // the icon's line in icon.sys
    std::string picture;
    bool is_picture_new = false;
    enum class Placed { in_place, linked, copied } placed = Placed::in_place;
};

// The whole of it. A program that already lies on a drive under a name
// ending in exe (and without blanks, which would split the command) stays
// where it is; any other becomes INSTALL\PROGS\NAME.EXE: a host program or
// script linked, a DOS program copied (with --with-dir into a directory NAME
// of its own in INSTALL\PROGS, with its directory's files). Nothing is placed or written when the
// desktop could not take the icon, and what was placed goes again when the
// tables cannot be written.
std::string add_program(const ProgramToAdd& program, AddedIcon& added);

// The host file a DOS path of the PC names; "" when it names none.
std::string host_file_of(std::string_view dos_path);

// What "Symbol anlegen" lists of a directory of the PC: its subdirectories
// and the files a user may start (.EXE, .COM, .BAT), directories first, each
// group in name order; at most kMaxListed. Names in code page 437.
inline constexpr size_t kMaxListed = 2000;
struct ListedEntry {
    std::string name;
    bool is_directory = false;
};
std::string list_program_directory(std::string_view dos_dir, std::vector<ListedEntry>& entries);
// The pictures of system\icons\ a desktop can draw (small regular files), in name order.
std::vector<std::string> installed_pictures(std::string_view install_dir);
// The letters of the PC's drives, in order.
std::vector<char> drive_letters();

// The scale and rotation that the macro language carries from one picture to
// the next: a preview drawn "as on the desktop" starts from what the pictures
// before the new icon leave.
struct MacroCarry {
    int scale = 4;
    int angle_degrees = 0;
};
MacroCarry macro_carry();
void set_macro_carry(MacroCarry carry);
