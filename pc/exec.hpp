// Starting host programs for the PC: what counts as a program image, and
// spawning or exec'ing one with an argument vector. No shell ever sees a line.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace pc {

// What a host file is to the PC: the one judgement the interpreter, the
// desktop's "Symbol anlegen", skavo add and skavo check all go by.
enum class ImageKind {
    missing,     // no such file
    not_a_file,  // a directory, a device, a FIFO
    not_program, // a file, but nothing the PC runs (a text, no x bit on a host program)
    elf,
    script, // "#!": the kernel starts its interpreter
    dos,    // "MZ" or "ZM", or named .COM or .EXE: DOS loads a program by its header
    batch,  // named .BAT, whatever it holds: the interpreter reads it line by line
};
ImageKind program_image_kind(const std::string& host);
// What the kernel itself starts.
inline bool is_program_image(ImageKind k) {
    return k == ImageKind::elf || k == ImageKind::script;
}

struct SpawnOptions {
    bool is_own_group = false; // a new process group led by the child
    int output_fd = -1;        // where its standard output and error go; -1: ours
    // A /proc of its own that shows the PID namespace it runs in (the PC's), for
    // a program that looks itself up there; where it cannot be had, the host's.
    bool has_own_proc = false;
};

// Starts host with argv (argv[0] included) and this process's environment, in
// the current directory, with default signal handling. The child is killed
// when this process (the calling thread) ends, however it ends, so no program
// of a PC outlives the one that started it.
struct Spawned {
    pid_t pid = -1;
    int error = 0; // the errno value when it did not start, also when the exec failed
};
Spawned spawn_program(const std::string& host, const std::vector<std::string>& argv,
                      const SpawnOptions& options = {});

// For a child between fork and exec, async-signal-safe both: a /proc of the
// PID namespace it runs in (in a mount namespace of its own, where that can be
// had), and the default handling of every signal, none blocked.
void mount_own_proc();
void reset_signals_for_exec();

// Replaces this process; returns only on failure, with the errno value.
int exec_program(const std::string& host, const std::vector<std::string>& argv);

// Waits for the child, through interruptions: its exit status, or 128 + the
// signal that ended it.
int wait_program(pid_t pid);
// The same, with the signal that ended it in signal, 0 when it exited.
int wait_program(pid_t pid, int& signal);

} // namespace pc
