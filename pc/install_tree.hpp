// Where skavo's programs, its sample installation and a user's drives lie. In
// a build tree every program, skavo among them, is in build/bin and the sample
// in the source tree. Installed, skavo is PREFIX/bin/skavo, the programs it
// starts (skavo-inspect among them) are in PREFIX/lib/skavo and the sample is
// PREFIX/share/skavo/sample.
#pragma once
#include "pc/disk_images.hpp"
#include "pc/drives.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace pc {

std::string executable_directory(); // this program's; "." when it cannot be told
std::string program_directory();    // the programs skavo starts
std::string sample_directory();     // $SKAVO_SAMPLE_DIR when set
std::string data_directory();       // $XDG_DATA_HOME/skavo or ~/.local/share/skavo

// The drives the launcher keeps itself where no --drive names them: each a
// directory of the data directory named by its letter in lower case, seeded
// from the sample's directory of that name.
inline constexpr char kOwnDrives[] = {'C', 'A'};
std::string own_drive_directory(char letter);    // data_directory() + "/c" for C:
std::string sample_drive_directory(char letter); // sample_directory() + "/c" for C:
// Each own drive that drives does not name and that is made already put
// into drives (its directory without links); the letters of those not made yet.
std::vector<char> add_own_drives(DriveMap& drives);

// One "--drive L=DIR" of a host command line into drives: "" or what is
// wrong with it, for the program to say after its name.
std::string take_drive_option(std::string_view value, DriveMap& drives);
// The same, where DIR may also be a disk image ("D=GAME.ISO"): the letter is
// then the image's, and no directory's.
std::string take_drive_option(std::string_view value, DriveMap& drives, DiskImages& images);

// The sample's programs.txt: the DOS paths where the launcher links the
// built programs, one a line ("Z:\COMMAND.COM = command"; '#' begins a
// comment line). Only programs built in program_dir count: one not built (yet)
// is simply not there.
struct ProgramLink {
    std::string dos;    // as written
    std::string target; // the program's host path
};
struct ProgramLinks {
    std::vector<ProgramLink> links{};
    std::vector<std::string> malformed{}; // the lines without '='
};
ProgramLinks read_program_links(const std::string& manifest, const std::string& program_dir);

} // namespace pc
