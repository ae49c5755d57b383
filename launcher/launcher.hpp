// The launcher `skavo` and its remote control `skavo ctl`.
#pragma once
#include "pc/drives.hpp"
#include "pc/exec.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

namespace launcher {

int boot_main(int argc, char** argv); // skavo [options] [start command]
int ctl_main(int argc, char** argv);  // skavo ctl --machine FILE VERB ...
// skavo ctl's command line checked as ctl_main checks it, with no PC: 0 when
// it could run it, else ctl's exit status, with its message.
int check_ctl_arguments(int argc, char** argv, std::string& message);

// How the PC's processes were started: in a PID namespace of their own, or,
// where the system allows none, as children of the launcher alone.
struct Isolation {
    bool is_isolated = false;
    std::string why_not; // when not: what was refused, and why
};

// Starts the command interpreter host with argv as the leader of a new
// process group, in a PID namespace of its own where the system allows it
// (else as pc::spawn_program does). The leader's wait status is the
// interpreter's; SIGTERM to the group ends every process of the PC within
// grace_ms, SIGKILL ends them at once. The fds are not passed into the PC.
// The leader's pid, or the errno value of why it did not start.
pc::Spawned start_interpreter(const std::string& host, const std::vector<std::string>& argv,
                              const std::vector<int>& not_for_the_pc, int grace_ms,
                              Isolation& isolation);

// Makes the drive's directory and copies what it does not have yet from the
// sample tree, if there is one; never replaces a file. False, with a message,
// when that fails.
bool seed_drive(const std::string& sample, const std::string& drive);

// Links the built programs into the drives where the manifest names them
// ("Z:\COMMAND.COM = command"), refreshing earlier links; a real file of the
// user's is left alone.
void link_programs(const std::string& manifest, const std::string& bin_dir,
                   const pc::DriveMap& drives);

} // namespace launcher
