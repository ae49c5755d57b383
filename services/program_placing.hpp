// Where a program is put so that the desktop can run it from an icon: the
// launcher runs a command whose last three letters are exe.
#pragma once
#include "pc/exec.hpp"

#include <string>
#include <string_view>
#include <vector>

// The 8.3 name (code page 437, upper case) for a host name, with the
// extension given, that names no entry of host_dir yet in any spelling, nor a
// directory of the name without extension, and is no device's name:
// "my game.sh" -> "MYGAME.EXE", then "MYGAME~1.EXE"; "con.com" -> "CON~1.EXE".
// "" when all of ~1 to ~99 are taken.
std::string free_dos_name(std::string_view host_name, const std::string& host_dir,
                          std::string_view extension = ".EXE");

enum class Placement { in_place, linked, copied };
struct PlacedProgram {
    std::string command; // the program's DOS path, the icon's command
    Placement how = Placement::in_place;
};

// A program that already lies on a drive under a name ending in exe (and
// without blanks, which would split the command) stays where it is; any
// other becomes INSTALL\PROGS\NAME.EXE: a host program or script (kind)
// linked, a DOS program copied (with_dir: into a directory NAME of its own
// in INSTALL\PROGS, with its directory's files). "" or the line that says
// what failed. Every host path it makes goes into made, on a failure too,
// for the caller to remove should the icon not be added.
std::string place_program(const std::string& install_dir, const std::string& host_file,
                          pc::ImageKind kind, bool with_dir, PlacedProgram& placed,
                          std::vector<std::string>& made);
