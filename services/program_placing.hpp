// Where a program is put so that the desktop can run it from an icon: the
// launcher runs a command whose last three letters are exe.
#pragma once
#include "pc/exec.hpp"

#include <optional>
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

// The DOS path of a host entry on a drive with every long name by the alias
// DOS shows for it ("C:\SPIELE\ABENTEUE\GRAFIK~1\EINLAN~1.DAT"): a path the
// engine reaches, without blanks. nullopt when it lies on no drive.
std::optional<std::string> alias_path_of(const std::string& host);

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

// A DOS program that lies in a directory with its data files (an unpacked
// archive's) stays there, so that the icon runs it beside them: its alias
// path is the command when it ends in exe; any other (a .COM) gets a copy
// beside it, NAME.EXE, since the desktop runs only commands ending in exe.
// The host file the icon runs then: host_file itself, or the copy it would
// get; "" when no name is free for the copy.
std::string beside_its_files_as(const std::string& host_file);
std::string place_beside_its_files(const std::string& host_file, PlacedProgram& placed,
                                   std::vector<std::string>& made);
