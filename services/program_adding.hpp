// Putting a program on the desktop: what "Symbol anlegen", skavo add and a
// file dropped onto the window all do. The program is put on the drive where
// the desktop can run it (a name ending in .EXE, the last three letters the
// launcher looks at), a picture of its own is made when none is named, and
// the icon's three table lines are appended as one change. Texts are code
// page 437; each call returns "" or the line that says what failed.
#pragma once
#include "services/icon_tables.hpp"
#include "services/program_placing.hpp"

#include <string>
#include <string_view>
#include <vector>

struct ProgramToAdd {
    std::string install_dir; // "C:\SKAVO\"
    std::string host_file;   // the program, where it lies on the host
    std::string name;        // the icon's name
    std::string picture;     // a picture in system\icons\, or "" for a new one
    bool with_dir = false;   // a DOS program's directory comes along
    bool is_again = false;   // added even when an icon runs it already
    // A DOS program stays in its directory, beside its data files (one
    // unpacked from an archive); with_dir is then of no use.
    bool stays_with_files = false;
};
struct AddedIcon {
    int number = 0;
    std::string command; // the icon's line in icon.sys
    std::string picture;
    bool is_picture_new = false;
    Placement placed = Placement::in_place;
    int already = 0; // refused: the icon (from 1) that runs the program already
    std::string already_name;
};

// The icon (from 1) whose command runs host_file: it names the file, or a
// link to it, or, for a DOS program (kind dos: it is copied), a file of the
// same bytes. 0 when none.
int icon_running(const IconTables& tables, const std::string& host_file, pc::ImageKind kind);

// The whole of it: the program placed (services/program_placing), a new
// picture made when none is named, the icon appended. Nothing is placed or
// written when the desktop could not take the icon, and what was placed goes
// again when the tables cannot be written. A program an icon runs already
// is refused (added.already says which icon) unless is_again. The tables are held
// (IconTablesLock) throughout, so adds at once land one after the other.
std::string add_program(const ProgramToAdd& program, AddedIcon& added);
