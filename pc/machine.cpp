#include "pc/machine.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace pc {

namespace {

// Every program of a PC maps the block, each compiled on its own, and the
// window and ctl read it while programs write: each atomic must be a lock-free
// plain word, which works across processes, and each field must lie where the
// layout version says. Each version's figures are pinned here and never
// change; a change of the layout fails the build until it comes with a new
// kLayoutVersion and a table of its own.
template <class T> struct PlainField : std::true_type {};
template <class T>
struct PlainField<std::atomic<T>> : std::bool_constant<std::atomic<T>::is_always_lock_free &&
                                                       sizeof(std::atomic<T>) == sizeof(T) &&
                                                       alignof(std::atomic<T>) == alignof(T)> {};
static_assert(std::is_standard_layout_v<MachineBlock>, "the machine block is standard layout");
static_assert(std::numeric_limits<double>::is_iec559, "the clock's double is IEEE 754");

struct FieldPin {
    size_t offset;
    size_t size;
};
template <uint32_t Version> struct PinnedLayout;
template <> struct PinnedLayout<2> {
    static constexpr FieldPin magic{0, 4}, layout_version{4, 4}, block_size{8, 4},
        is_powered{12, 4}, launcher_pid{16, 4}, launcher_start_time{24, 8};
    static constexpr FieldPin video_planes{32, 153600}, video_map_mask{153632, 1},
        video_read_map{153633, 1}, video_seq_index{153634, 1}, video_gc_index{153635, 1},
        video_cursor_row{153636, 1}, video_cursor_column{153637, 1};
    static constexpr FieldPin mouse_x{153638, 2}, mouse_y{153640, 2}, mouse_buttons{153642, 2},
        mouse_is_shown{153644, 1};
    static constexpr FieldPin keyboard_lock{153648, 4}, keyboard_head{153652, 4},
        keyboard_tail{153656, 4}, keyboard_entries{153660, 32};
    static constexpr FieldPin clock_is_manual{153696, 4}, clock_manual_ticks{153704, 8},
        clock_boot_monotonic_ns{153712, 8}, clock_boot_seconds_of_day{153720, 8};
    static constexpr FieldPin counters_input_generation{153728, 4}, counters_poll_count{153736, 8},
        counters_video_generation{153744, 4}, counters_video_watched{153748, 4},
        counters_idle_polls{153752, 8};
    static constexpr size_t size = 153760;
};
// Version 2 with the window's place on the host's screen at the end.
template <> struct PinnedLayout<3> : PinnedLayout<2> {
    static constexpr FieldPin host_window_x{153760, 4}, host_window_y{153764, 4},
        host_window_scale{153768, 4}, host_window_is_fullscreen{153772, 4},
        host_window_is_engine_shown{153776, 4};
    static constexpr size_t size = 153784;
};
// Version 3 only appends: version 2's block is its beginning, unchanged.
static_assert(PinnedLayout<3>::host_window_x.offset == PinnedLayout<2>::size);
// Version 3 with the count of programs started in what was its padding at
// the end, and the link to the engine's running program after it.
template <> struct PinnedLayout<4> : PinnedLayout<3> {
    static constexpr FieldPin programs_started{153780, 4};
    static constexpr FieldPin engine_link_runner_pid{153784, 4},
        engine_link_runner_start_time{153792, 8}, engine_link_break_requests{153800, 4},
        engine_link_changes{153804, 4};
    static constexpr size_t size = 153808;
};
static_assert(PinnedLayout<4>::programs_started.offset ==
              PinnedLayout<3>::host_window_is_engine_shown.offset + 4);
static_assert(PinnedLayout<4>::engine_link_runner_pid.offset == PinnedLayout<3>::size);
using Pinned = PinnedLayout<kLayoutVersion>;
// A macro for the field's name in the message.
#define SKAVO_PIN(field, pin)                                                                      \
    static_assert(offsetof(MachineBlock, field) == Pinned::pin.offset &&                           \
                      sizeof(std::declval<MachineBlock&>().field) == Pinned::pin.size,             \
                  "machine block field " #field                                                    \
                  " changed: a new layout needs a new kLayoutVersion")
SKAVO_PIN(magic, magic);
SKAVO_PIN(layout_version, layout_version);
SKAVO_PIN(block_size, block_size);
SKAVO_PIN(is_powered, is_powered);
SKAVO_PIN(launcher.pid, launcher_pid);
SKAVO_PIN(launcher.start_time, launcher_start_time);
SKAVO_PIN(video.planes, video_planes);
SKAVO_PIN(video.map_mask, video_map_mask);
SKAVO_PIN(video.read_map, video_read_map);
SKAVO_PIN(video.seq_index, video_seq_index);
SKAVO_PIN(video.gc_index, video_gc_index);
SKAVO_PIN(video.cursor_row, video_cursor_row);
SKAVO_PIN(video.cursor_column, video_cursor_column);
SKAVO_PIN(mouse.x, mouse_x);
SKAVO_PIN(mouse.y, mouse_y);
SKAVO_PIN(mouse.buttons, mouse_buttons);
SKAVO_PIN(mouse.is_shown, mouse_is_shown);
SKAVO_PIN(keyboard.lock, keyboard_lock);
SKAVO_PIN(keyboard.head, keyboard_head);
SKAVO_PIN(keyboard.tail, keyboard_tail);
SKAVO_PIN(keyboard.entries, keyboard_entries);
SKAVO_PIN(clock.is_manual, clock_is_manual);
SKAVO_PIN(clock.manual_ticks, clock_manual_ticks);
SKAVO_PIN(clock.boot_monotonic_ns, clock_boot_monotonic_ns);
SKAVO_PIN(clock.boot_seconds_of_day, clock_boot_seconds_of_day);
SKAVO_PIN(counters.input_generation, counters_input_generation);
SKAVO_PIN(counters.poll_count, counters_poll_count);
SKAVO_PIN(counters.video_generation, counters_video_generation);
SKAVO_PIN(counters.video_watched, counters_video_watched);
SKAVO_PIN(counters.idle_polls, counters_idle_polls);
SKAVO_PIN(host_window.x, host_window_x);
SKAVO_PIN(host_window.y, host_window_y);
SKAVO_PIN(host_window.scale, host_window_scale);
SKAVO_PIN(host_window.is_fullscreen, host_window_is_fullscreen);
SKAVO_PIN(host_window.is_engine_shown, host_window_is_engine_shown);
SKAVO_PIN(programs_started, programs_started);
SKAVO_PIN(engine_link.runner_pid, engine_link_runner_pid);
SKAVO_PIN(engine_link.runner_start_time, engine_link_runner_start_time);
SKAVO_PIN(engine_link.break_requests, engine_link_break_requests);
SKAVO_PIN(engine_link.changes, engine_link_changes);
#undef SKAVO_PIN
static_assert(sizeof(MachineBlock) == Pinned::size,
              "the machine block changed size: a new layout needs a new kLayoutVersion");

std::string os_error(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

MachineBlock* map_fd(int fd) {
    void* p = mmap(nullptr, sizeof(MachineBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<MachineBlock*>(p);
}

// /proc/PID/stat (or /proc/self/stat) whole; empty when it is not there.
std::string stat_text(const char* path) {
    FILE* f = std::fopen(path, "re");
    if (!f) return {};
    char text[1024];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::string(text, n);
}

// The fields from the third (the state letter) on. The name in field 2 may
// hold blanks and parentheses: the fields after it follow the last ')'.
std::string fields_after_name(const std::string& text) {
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ' ') return {};
    return text.substr(close + 2);
}

// Field 22 of the stat fields; 0 when the process is not there or has ended
// (a zombie that nobody reaped).
uint64_t start_time_in(const std::string& fields) {
    if (fields.empty() || fields[0] == 'Z' || fields[0] == 'X') return 0;
    const char* p = fields.c_str();
    for (int field = 3; field < 22 && p; ++field) p = std::strchr(p + 1, ' ');
    return p ? std::strtoull(p + 1, nullptr, 10) : 0;
}

// Whoever can write the block drives the PC and every program on it: only a
// file of this user's, closed to everyone else, is taken.
void check_private(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) throw MachineError("not a Skavo machine file: " + path);
    if (st.st_uid != geteuid())
        throw MachineError("machine file " + path + " belongs to another user (uid " +
                           std::to_string(st.st_uid) + "): not attached");
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        throw MachineError("machine file " + path + " has mode " + mode +
                           ", open to other users: not attached (it must be 0600)");
    }
}

} // namespace

std::string process_fields(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    return fields_after_name(stat_text(path));
}

// Pids as /proc gives them, not getpid(): a program of a PC in a PID
// namespace of its own has another number there, and /proc is the host's
// for every program, inside or out, so a launcher is named and found there
// alike.
ProcessId this_process() {
    const std::string text = stat_text("/proc/self/stat");
    return {int32_t(std::atoi(text.c_str())), start_time_in(fields_after_name(text))};
}

bool is_running(const ProcessId& process) {
    if (process.pid <= 0) return false;
    const uint64_t start = start_time_in(process_fields(process.pid));
    return start != 0 && start == process.start_time;
}

void program_started(MachineBlock& b) {
    forget_presses(b.mouse);
    b.programs_started.fetch_add(1, std::memory_order_acq_rel);
}

bool is_engine_program_running(const MachineBlock& b) {
    const ProcessId runner{b.engine_link.runner_pid.load(), b.engine_link.runner_start_time.load()};
    return is_running(runner);
}

void request_engine_break(MachineBlock& b) {
    b.engine_link.break_requests.fetch_add(1);
    notify_input(b);
}

void power_on(MachineBlock& b, bool is_manual_clock) {
    std::memset(static_cast<void*>(&b), 0, sizeof b);
    b.layout_version = kLayoutVersion;
    b.block_size = sizeof(MachineBlock);
    b.launcher = this_process();
    reset(b.video);
    reset(b.mouse);
    b.mouse.x = kScreenWidth / 2;
    b.mouse.y = kScreenHeight / 2;
    reset(b.keyboard);
    reset(b.clock, is_manual_clock);
    b.is_powered = 1;
    // The mark last: a process that attaches meanwhile finds no machine yet.
    std::atomic_thread_fence(std::memory_order_release);
    b.magic = kMachineMagic;
}

Machine Machine::create(const std::string& path, bool is_manual_clock) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw MachineError(os_error("cannot create machine file", path));
    if (ftruncate(fd, sizeof(MachineBlock)) != 0) {
        const std::string msg = os_error("cannot size machine file", path);
        close(fd);
        unlink(path.c_str());
        throw MachineError(msg);
    }
    MachineBlock* b = map_fd(fd);
    close(fd);
    if (!b) {
        unlink(path.c_str());
        throw MachineError(os_error("cannot map machine file", path));
    }
    power_on(*b, is_manual_clock);
    return Machine(b, path);
}

Machine Machine::attach(const std::string& path) {
    // Looked at before opening too: another user's file may not open at all,
    // and that is the reason to give.
    struct stat named {};
    if (stat(path.c_str(), &named) == 0) check_private(path, named);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw MachineError(os_error("cannot open machine file", path));
    struct stat st {};
    try {
        if (fstat(fd, &st) != 0) throw MachineError(os_error("cannot look at machine file", path));
        check_private(path, st);
    } catch (const MachineError&) {
        close(fd);
        throw;
    }
    if (st.st_size < off_t(3 * sizeof(uint32_t))) {
        close(fd);
        throw MachineError("not a Skavo machine file: " + path);
    }
    uint32_t head[3] = {};
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || head[0] != kMachineMagic) {
        close(fd);
        throw MachineError("not a Skavo machine file: " + path);
    }
    const std::string restart = ": restart the PC with the programs of one build";
    if (head[1] != kLayoutVersion) {
        close(fd);
        throw MachineError("machine file " + path + " has layout version " +
                           std::to_string(head[1]) + ", this program expects " +
                           std::to_string(kLayoutVersion) + restart);
    }
    if (head[2] != sizeof(MachineBlock) || st.st_size != off_t(sizeof(MachineBlock))) {
        close(fd);
        const uint64_t size = head[2] != sizeof(MachineBlock) ? head[2] : uint64_t(st.st_size);
        throw MachineError("machine file " + path + " holds a block of " + std::to_string(size) +
                           " bytes, this program expects " + std::to_string(sizeof(MachineBlock)) +
                           restart);
    }
    MachineBlock* b = map_fd(fd);
    close(fd);
    if (!b) throw MachineError(os_error("cannot map machine file", path));
    return Machine(b, path);
}

Machine Machine::in_memory(bool is_manual_clock) {
    void* p = mmap(nullptr, sizeof(MachineBlock), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw MachineError("cannot map an in-memory machine");
    auto* b = static_cast<MachineBlock*>(p);
    power_on(*b, is_manual_clock);
    return Machine(b, "");
}

Machine::Machine(Machine&& other) noexcept : block_(other.block_), path_(std::move(other.path_)) {
    other.block_ = nullptr;
}

Machine& Machine::operator=(Machine&& other) noexcept {
    if (this != &other) {
        if (block_) munmap(block_, sizeof(MachineBlock));
        block_ = other.block_;
        path_ = std::move(other.path_);
        other.block_ = nullptr;
    }
    return *this;
}

Machine::~Machine() {
    if (block_) munmap(block_, sizeof(MachineBlock));
}

void notify_input(MachineBlock& b) {
    b.counters.input_generation.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&b.counters.input_generation), FUTEX_WAKE,
            INT_MAX, nullptr, nullptr, 0);
}

void wait_for_input(MachineBlock& b, uint32_t seen, int64_t timeout_ns) {
    if (timeout_ns <= 0) return;
    timespec ts{time_t(timeout_ns / 1'000'000'000), long(timeout_ns % 1'000'000'000)};
    // Shared futex: the waker is another process.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&b.counters.input_generation), FUTEX_WAIT, seen,
            &ts, nullptr, 0);
}

void wake_video_watcher(MachineBlock& b) {
    if (!b.counters.video_watched.exchange(0, std::memory_order_seq_cst)) return;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&b.counters.video_generation), FUTEX_WAKE,
            INT_MAX, nullptr, nullptr, 0);
}

void wait_for_video(MachineBlock& b, uint32_t seen, int64_t timeout_ns) {
    // The flag first, then the look: a drawing between the two sees the flag.
    b.counters.video_watched.store(1, std::memory_order_seq_cst);
    if (b.counters.video_generation.load(std::memory_order_seq_cst) != seen) return;
    timespec ts{time_t(timeout_ns / 1'000'000'000), long(timeout_ns % 1'000'000'000)};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&b.counters.video_generation), FUTEX_WAIT, seen,
            timeout_ns < 0 ? nullptr : &ts, nullptr, 0);
}

IdleWait wait_until_idle(MachineBlock& b, int64_t timeout_ns,
                         const std::function<bool()>& has_ended) {
    const uint64_t seen = b.counters.idle_polls.load(std::memory_order_acquire);
    notify_input(b);
    uint64_t nudged_at = seen;
    const int64_t deadline = monotonic_ns() + timeout_ns;
    for (;;) {
        const uint64_t idle = b.counters.idle_polls.load(std::memory_order_acquire);
        if (idle - seen >= 2) return IdleWait::idle;
        if (!b.is_powered.load(std::memory_order_acquire) || (has_ended && has_ended()))
            return IdleWait::ended;
        if (monotonic_ns() > deadline) return IdleWait::timed_out;
        if (idle != nudged_at) {
            nudged_at = idle;
            notify_input(b);
        }
        usleep(200);
    }
}

} // namespace pc
