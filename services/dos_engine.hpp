// The emulator engine's life: one engine (dosbox in a bubblewrap sandbox) per
// PC, started by the first real DOS program and kept for the next ones. It
// lives on after the interpreter that started it, among the PC's processes,
// and is found again through its home (pc::engine_home). A lock lets one
// program run at a time; between programs the engine is stopped (SIGSTOP), so
// it takes no CPU. Its hand-over program (skavorun.com) reads each request
// from the engine's own drive, a 1 MB file system of the sandbox's own.
#pragma once
#include "pc/disk_images.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace services {

// A drive the engine mounts from disk images (a CD's images are changed
// with its keys), each given to its sandbox read-only.
struct EngineImage {
    pc::DiskKind kind = pc::DiskKind::cdrom;
    std::vector<std::string> files; // host files: an .iso, a .cue, a .bin or a floppy's image
};

// How the engine is made: the same settings find the same engine again.
struct EngineSetup {
    std::string engine, sandbox;        // dosbox and bwrap
    std::vector<char> letters;          // the PC's drives but Z: and those on images
    std::map<char, EngineImage> images; // the drives on disk images
    bool is_own = false;                // an engine of the program's own, ended after it
    char own_letter = 0;                // the engine's own drive
    std::string settings;               // a program's own engine settings, as config lines
    std::string programs_dir;           // the built programs, skavorun.com among them
};

struct EngineFile {
    std::string host; // a host file
    std::string name; // its name on the engine's own drive
};

struct EngineRun {
    std::string request;               // what the hand-over reads, whole
    std::vector<EngineFile> files_in;  // copied onto the engine's drive before
    std::vector<EngineFile> files_out; // appended to the host file after
};

// The files a cue sheet names for its tracks, found beside it (their host
// paths), or the first one missing or named with a directory; none for an
// image of another kind.
struct CueTracks {
    std::vector<EngineFile> files; // the host file, and its name as the sheet gives it
    std::string missing;           // as the cue sheet names it
};
CueTracks cue_tracks(const std::string& image);

enum class EngineEnd {
    done,        // the result is there
    not_started, // no engine, or it never took the request: said on stderr
    broken,      // ended from outside, by its own keys, or by a break it did not answer
};
struct EngineAnswer {
    EngineEnd end = EngineEnd::not_started;
    bool is_after_break = false; // broken: by a break it did not answer
    std::string result;          // what the hand-over wrote
};

// Hands one program to this PC's engine, started or started afresh as need
// be (a dead, hung or different one is replaced without a word), and waits
// for its result. With setup.is_own the program gets an engine of its own,
// started for it and ended after it, in the same home and on the same
// display as the kept one, which is stopped and set aside meanwhile and
// stays for the next program. A break request (engine_break_requests) the program has not
// answered within kBreakGrace_ms ends it with its engine.
inline constexpr int kBreakGrace_ms = 2000;
inline constexpr size_t kEngineDriveBytes = 1 << 20;
EngineAnswer run_in_engine(const EngineSetup& setup, const EngineRun& run);

// The engine started as for a program but on its own, running these DOS
// command lines (none: the floor of what a DOS program costs), and ended.
// Its exit status, or -1.
int run_bare_engine(const EngineSetup& setup, const std::vector<std::string>& commands);

// This PC's engine ended, and its home removed.
void end_engine();

// The CPU time the engine of the home (pc::engine_home) running now, a
// program's own, else the PC's, has had, in nanoseconds; -1 when none runs.
// It reads its keys and mouse while it runs: what it has had since an event
// was sent tells that it took it.
int64_t engine_cpu_ns(const std::string& home);

} // namespace services
