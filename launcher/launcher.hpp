// The launcher `skavo` and its remote control `skavo ctl`.
#pragma once
#include <map>
#include <string>

namespace launcher {

int boot_main(int argc, char** argv); // skavo [options] [start command]
int ctl_main(int argc, char** argv);  // skavo ctl --machine FILE VERB ...
// skavo ctl's command line checked as ctl_main checks it, with no PC: 0 when
// it could run it, else ctl's exit status, with its message.
int check_ctl_arguments(int argc, char** argv, std::string& message);

// Host directory of each drive letter, as SKAVO_DRIVES writes it.
using DriveMap = std::map<char, std::string>;
std::string drives_setting(const DriveMap& drives); // "A=/x/a;C=/x/c"

// Makes the drive's directory and copies what it does not have yet from the
// sample tree, if there is one; never replaces a file. False, with a message,
// when that fails.
bool seed_drive(const std::string& sample, const std::string& drive);

// Links the built programs into the drives where the manifest names them
// ("Z:\COMMAND.COM = command"), refreshing earlier links; a real file of the
// user's is left alone.
void link_programs(const std::string& manifest, const std::string& bin_dir, const DriveMap& drives);

} // namespace launcher
