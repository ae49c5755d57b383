// The launcher `skavo` and its remote control `skavo ctl`.
#pragma once
#include "pc/disk_images.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

namespace launcher {

int boot_main(int argc, char** argv); // skavo [options] [start command]

// skavo's options as its command line gives them; --help, --version and a
// wrong use end the process here (status 0 or 2) with their words.
struct BootOptions {
    std::string machine;
    pc::DriveMap drives;
    pc::DiskImages images; // the drives on disk images
    bool is_headless = false;
    bool is_fullscreen = false;
    bool is_manual_clock = false;
    int scale = 0;
    std::string start_command;
};
BootOptions read_boot_options(int argc, char** argv);

// The drives this launcher keeps itself (C: and A: under the data directory)
// are one PC's at a time: two desktops on one C: would write the same
// snapshots and tables at once. Each is locked (flock on "c.lock" beside
// "c") for the launcher's life; the kernel frees the lock however the
// launcher ends, so one left by a launcher killed outright blocks nobody.
class DriveLocks {
  public:
    DriveLocks() = default;
    DriveLocks(const DriveLocks&) = delete;
    DriveLocks& operator=(const DriveLocks&) = delete;
    ~DriveLocks();

    // False, with a message naming the PC that has it, when a drive is taken.
    // A lock that cannot be made at all (a read-only data directory, a file
    // system without locks) is said and does not stop the PC: the lock only
    // guards, and the drives worked without it before. A lock file that is
    // a link, or no plain file, refuses the drive: what it names is no lock.
    bool take(char letter, const std::string& drive_dir, const std::string& machine_path);
    const std::vector<int>& fds() const { return fds_; }

  private:
    std::vector<int> fds_;
};
int ctl_main(int argc, char** argv); // skavo ctl --machine FILE VERB ...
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
