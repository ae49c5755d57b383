// One virtual PC: the device state that all programs on it share, in one file
// mapped by each of them (its path is in SKAVO_MACHINE).
#pragma once
#include "pc/clock.hpp"
#include "pc/keyboard.hpp"
#include "pc/mouse.hpp"
#include "pc/video.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace pc {

inline constexpr uint32_t kMachineMagic = 0x4F56414B; // "KAVO"
// What MachineBlock looks like in memory; its figures are pinned in machine.cpp.
inline constexpr uint32_t kLayoutVersion = 4;

// A process named so that a later one given the same pid is not taken for it.
struct ProcessId {
    int32_t pid;
    uint64_t start_time; // clock ticks after the host's boot, as /proc/PID/stat says
};
ProcessId this_process();
bool is_running(const ProcessId& process); // alive, and the very process named
// The fields of /proc/PID/stat from the third (the state letter) on; empty
// when the process is not there.
std::string process_fields(pid_t pid);

struct Counters {
    // Bumped by every mouse or key change and every manual clock tick; the
    // futex word that idle polls sleep on.
    std::atomic<uint32_t> input_generation;
    std::atomic<uint64_t> poll_count;       // every mouse read and key poll
    std::atomic<uint32_t> video_generation; // bumped by each drawing operation
    // Set by a window asleep on video_generation; the next drawing wakes it.
    // (It fills what was padding before idle_polls: the layout stays.)
    std::atomic<uint32_t> video_watched;
    std::atomic<uint64_t> idle_polls; // polls that found nothing new, counted as they go to sleep
};

// Where the window shows the PC on the host's screen (all 0 with no window),
// and whether a real DOS program's picture is shown in place of the PC's.
struct HostWindow {
    std::atomic<int32_t> x; // the picture's top left, in host screen pixels
    std::atomic<int32_t> y;
    std::atomic<int32_t> scale; // host pixels per PC pixel
    std::atomic<uint32_t> is_fullscreen;
    std::atomic<uint32_t> is_engine_shown; // a DOS program's engine shows: its picture and input
};

// The real DOS program under way, if any: what the window and ctl go by. The
// runner is the interpreter that handed the program to the engine and waits
// for it; whether a program runs follows that very process, so a runner
// killed outright leaves no program taken for running.
struct EngineLink {
    std::atomic<int32_t> runner_pid; // host pid of the process whose DOS program runs; 0: none
    std::atomic<uint64_t> runner_start_time;
    std::atomic<uint32_t> break_requests; // Ctrl+Break / Ctrl+C presses sent to the engine
    std::atomic<uint32_t> changes;        // bumped when a program starts or ends
};

struct MachineBlock {
    uint32_t magic;
    uint32_t layout_version;
    uint32_t block_size;
    std::atomic<uint32_t> is_powered; // cleared when the PC is switched off
    ProcessId launcher;               // the process that powered the PC on
    Video video;
    Mouse mouse;
    Keyboard keyboard;
    Clock clock;
    Counters counters;
    HostWindow host_window;
    // Bumped as each program on the PC starts: the window tells by it that a
    // press started one (a double click's second press is no click in it).
    std::atomic<uint32_t> programs_started;
    EngineLink engine_link;
};

// Where a PC keeps its engine's files: beside its machine file.
inline std::string engine_home(const std::string& machine_path) {
    return machine_path + ".engine";
}
bool is_engine_program_running(const MachineBlock& b);
void request_engine_break(MachineBlock& b);

struct MachineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A mapping of one machine block; move-only, unmaps on destruction.
class Machine {
  public:
    // A new block in a file created mode 0600 (replacing none: the file must not exist).
    static Machine create(const std::string& path, bool is_manual_clock);
    // The block of a running PC; checks magic, size and layout version.
    static Machine attach(const std::string& path);
    // A PC of this process only, for tests.
    static Machine in_memory(bool is_manual_clock = true);

    Machine(Machine&& other) noexcept;
    Machine& operator=(Machine&& other) noexcept;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    MachineBlock& block() const { return *block_; }
    const std::string& path() const { return path_; }

  private:
    Machine(MachineBlock* block, std::string path) : block_(block), path_(std::move(path)) {}
    MachineBlock* block_ = nullptr;
    std::string path_;
};

// Every device reset; this process becomes the PC's launcher.
void power_on(MachineBlock& b, bool is_manual_clock);

// A program starts on the PC: presses made before it are not its own.
void program_started(MachineBlock& b);

// Input side: call after changing mouse or keyboard state.
void notify_input(MachineBlock& b);
// Sleep until the input generation differs from seen or timeout_ns passes.
void wait_for_input(MachineBlock& b, uint32_t seen, int64_t timeout_ns);
// Video side: call once per drawing operation. Only the first drawing after a
// window went to sleep pays for waking it.
void wake_video_watcher(MachineBlock& b);
inline void notify_video(MachineBlock& b) {
    b.counters.video_generation.fetch_add(1, std::memory_order_seq_cst);
    if (b.counters.video_watched.load(std::memory_order_seq_cst)) wake_video_watcher(b);
}
// The window's side: sleep until the video generation differs from seen or
// timeout_ns passes (a negative timeout: no limit).
void wait_for_video(MachineBlock& b, uint32_t seen, int64_t timeout_ns);

// How a wait for the programs to go idle ended.
enum class IdleWait { idle, ended, timed_out };
// Until the programs of the PC have gone to rest in a poll twice after the
// call: the first rest may have been decided before the last input, the second
// was decided after it, with the input taken. Each new rest is nudged, so a
// program resting in a long sleep polls on and comes to rest again. Ends early
// when the PC is switched off or has_ended says the caller's programs ended.
IdleWait wait_until_idle(MachineBlock& b, int64_t timeout_ns,
                         const std::function<bool()>& has_ended = {});

} // namespace pc
