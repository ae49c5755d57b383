// skavo ctl: the remote control of a running PC, for scripts and tests. Each
// verb attaches to the machine file, does one thing and exits; a failure says
// why and exits non-zero.
#include "launcher/launcher.hpp"
#include "pc/charset.hpp"
#include "pc/cp437.hpp"
#include "pc/engine_display.hpp"
#include "pc/engine_screen.hpp"
#include "pc/frame.hpp"
#include "pc/machine.hpp"
#include "pc/png.hpp"
#include "services/dos_engine.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace launcher {

namespace {

constexpr int64_t kClickHold_ns = 1'000'000'000; // longest wait for a press to be seen
constexpr int64_t kKeyRoom_ns = 5'000'000'000;   // longest wait for room in the key buffer
constexpr int kPollsToSeePress = 3; // a program reading keys and mouse in turn has read the mouse
constexpr int64_t kStandstill_ns = 2'000'000; // no poll for this long: the programs are at rest

const char* const kHelp =
    "usage: skavo ctl [--machine FILE] VERB ...   (FILE defaults to $SKAVO_MACHINE)\n"
    "  move X Y                  pointer to (X, Y)\n"
    "  down left|right           press a button; up left|right releases it\n"
    "  click X Y [left|right]    move, press until a program has seen it, release\n"
    "  type TEXT...              characters into the keyboard buffer, each once the one before\n"
    "                            is taken (UTF-8; a newline is Enter); while a DOS program\n"
    "                            runs, typed on its US keyboard (so are key, move, click)\n"
    "  key NAME...               Enter Backspace Esc Tab Up Down Left Right Home End PgUp PgDn\n"
    "                            Ins Del F1..F12 Ctrl+C Break (Ctrl+Break: the keys waiting\n"
    "                            are dropped)\n"
    "  tick N                    advance the manual clock by N ticks\n"
    "  wait [--polls N] [--idle] [--timeout S]\n"
    "                            until the programs have polled N more times (default 1), or\n"
    "                            with --idle until they have gone idle after all input\n"
    "  shot FILE.png [--pointer] the screen as a PNG file (a DOS program's while it runs)\n"
    "  pixel X Y                 prints the colour index (#RRGGBB of a DOS program's screen)\n"
    "  text                      prints the text grid, 30 lines\n"
    "  pointer                   prints x y buttons shown|hidden\n"
    "  off                       switches the PC off\n";

struct Failure {
    int status;
    std::string message;
};

[[noreturn]] void fail(const std::string& message, int status = 1) {
    throw Failure{status, message};
}

long number(std::string_view text, long low, long high, const char* what) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        fail(std::string(what) + " must be a number " + std::to_string(low) + ".." +
                 std::to_string(high) + ", not '" + std::string(text) + "'",
             2);
    return value;
}

double seconds(std::string_view text) {
    char* end = nullptr;
    const std::string s(text);
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !(v > 0) || v > 86400) fail("--timeout wants seconds, not " + s, 2);
    return v;
}

void want(const std::vector<std::string>& args, size_t low, size_t high, const char* form) {
    if (args.size() < low || args.size() > high) fail(std::string("usage: skavo ctl ") + form, 2);
}

uint16_t button_bit(std::string_view name) {
    if (name == "left") return 1;
    if (name == "right") return 2;
    fail("button must be left or right, not '" + std::string(name) + "'", 2);
}

void sleep_briefly() {
    usleep(200);
}

// Until the programs have polled n more times since seen; false on timeout.
// A program at rest sleeps in its poll until input comes: a nudge whenever the
// count stands still wakes it, and it polls on without anything having changed.
bool wait_polls(pc::MachineBlock& b, uint64_t seen, uint64_t n, int64_t timeout_ns) {
    const int64_t deadline = pc::monotonic_ns() + timeout_ns;
    uint64_t last = b.counters.poll_count.load(std::memory_order_acquire);
    int64_t moved_at = pc::monotonic_ns();
    while (b.counters.poll_count.load(std::memory_order_acquire) - seen < n) {
        if (!b.is_powered.load(std::memory_order_acquire)) fail("the PC is switched off");
        const int64_t now = pc::monotonic_ns();
        if (now > deadline) return false;
        if (const uint64_t polls = b.counters.poll_count.load(); polls != last) {
            last = polls;
            moved_at = now;
        } else if (now - moved_at > kStandstill_ns) {
            pc::notify_input(b);
            moved_at = now;
        }
        sleep_briefly();
    }
    return true;
}

bool wait_idle(pc::MachineBlock& b, int64_t timeout_ns) {
    const pc::IdleWait end = pc::wait_until_idle(b, timeout_ns);
    if (end == pc::IdleWait::ended) fail("the PC is switched off");
    return end == pc::IdleWait::idle;
}

void set_buttons(pc::MachineBlock& b, uint16_t bit, bool is_down) {
    const uint16_t now = b.mouse.buttons.load();
    pc::set_buttons(b.mouse, is_down ? uint16_t(now | bit) : uint16_t(now & ~bit));
    pc::notify_input(b);
}

void push(pc::MachineBlock& b, pc::Key key) {
    const int64_t deadline = pc::monotonic_ns() + kKeyRoom_ns;
    while (!pc::push_key(b.keyboard, key)) {
        if (pc::monotonic_ns() > deadline)
            fail("the keyboard buffer stays full: no program reads it");
        usleep(1000);
    }
    pc::notify_input(b);
}

// Until the keyboard buffer is empty and the programs have polled past the
// poll that took the last key: the first poll after it counts the taking
// itself, the second may find the buffer empty but still be looking, and a
// third begins only after a poll that found no key has returned.
constexpr uint64_t kPollsAfterTaken = 3;
void wait_keys_taken(pc::MachineBlock& b) {
    const int64_t deadline = pc::monotonic_ns() + kKeyRoom_ns;
    while (b.keyboard.head.load(std::memory_order_acquire) !=
           b.keyboard.tail.load(std::memory_order_acquire)) {
        if (!b.is_powered.load(std::memory_order_acquire)) fail("the PC is switched off");
        if (pc::monotonic_ns() > deadline)
            fail("the keys typed before are not taken: no program reads the keyboard");
        sleep_briefly();
    }
    // Taken for a DOS program: its engine reads them in its own time.
    if (pc::engine_shown(b)) return;
    // The nudge wakes a program that has gone to rest since it took the key.
    const uint64_t seen = b.counters.poll_count.load(std::memory_order_acquire);
    pc::notify_input(b);
    if (!wait_polls(b, seen, kPollsAfterTaken, kKeyRoom_ns))
        fail("the program took a key and polled no more");
}

struct NamedKey {
    const char* name;
    pc::Key key;
};
constexpr NamedKey kKeys[] = {
    {"Enter", {13, 0x1C}}, {"Backspace", {8, 0x0E}}, {"Esc", {27, 0x01}},   {"Tab", {9, 0x0F}},
    {"F1", {0, 0x3B}},     {"F2", {0, 0x3C}},        {"F3", {0, 0x3D}},     {"F4", {0, 0x3E}},
    {"F5", {0, 0x3F}},     {"F6", {0, 0x40}},        {"F7", {0, 0x41}},     {"F8", {0, 0x42}},
    {"F9", {0, 0x43}},     {"F10", {0, 0x44}},       {"F11", {0, 0x85}},    {"F12", {0, 0x86}},
    {"Home", {0, 0x47}},   {"Up", {0, 0x48}},        {"PgUp", {0, 0x49}},   {"Left", {0, 0x4B}},
    {"Right", {0, 0x4D}},  {"End", {0, 0x4F}},       {"Down", {0, 0x50}},   {"PgDn", {0, 0x51}},
    {"Ins", {0, 0x52}},    {"Del", {0, 0x53}},       {"Ctrl+C", {3, 0x2E}}, {"Break", {0, 0}},
};

pc::Key named_key(std::string_view name) {
    for (const NamedKey& k : kKeys)
        if (name.size() == std::strlen(k.name) &&
            strncasecmp(name.data(), k.name, name.size()) == 0)
            return k.key;
    fail("unknown key '" + std::string(name) + "' (see skavo ctl --help)", 2);
}

std::string text_grid(const pc::Video& v) {
    std::string out;
    for (int row = 1; row <= pc::kTextRows; ++row)
        out += pc::text_row(v, row, pc::RowText::utf8) + '\n';
    return out;
}

// A verb with its arguments checked, so that a wrong one is refused before any
// PC is looked at, and what run_verb does needs no further checks.
struct Request {
    std::string verb;
    int16_t x = 0, y = 0;
    uint16_t button = 1;
    std::vector<pc::Key> keys; // type, key
    long ticks = 0;
    uint64_t polls = 1;
    double timeout_s = 10;
    bool is_idle = false;
    std::string file;
    bool has_pointer = false;
};

Request parse_verb(const std::string& verb, const std::vector<std::string>& args) {
    Request r;
    r.verb = verb;
    if (verb == "move") {
        want(args, 2, 2, "move X Y");
        r.x = int16_t(number(args[0], 0, pc::kScreenWidth - 1, "x"));
        r.y = int16_t(number(args[1], 0, pc::kScreenHeight - 1, "y"));
    } else if (verb == "down" || verb == "up") {
        want(args, 1, 1, "down|up left|right");
        r.button = button_bit(args[0]);
    } else if (verb == "click") {
        want(args, 2, 3, "click X Y [left|right]");
        r.button = button_bit(args.size() == 3 ? args[2] : "left");
        r.x = int16_t(number(args[0], 0, pc::kScreenWidth - 1, "x"));
        r.y = int16_t(number(args[1], 0, pc::kScreenHeight - 1, "y"));
    } else if (verb == "type") {
        want(args, 1, SIZE_MAX, "type TEXT...");
        std::string text;
        for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
        for (const char c : pc::utf8_to_cp437(text))
            r.keys.push_back(c == '\n' ? pc::Key{13, 0x1C} : pc::Key{uint8_t(c), 0});
    } else if (verb == "key") {
        want(args, 1, SIZE_MAX, "key NAME...");
        for (const std::string& a : args) r.keys.push_back(named_key(a));
    } else if (verb == "tick") {
        want(args, 1, 1, "tick N");
        r.ticks = number(args[0], 0, 1'000'000'000, "N");
    } else if (verb == "wait") {
        for (size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--idle") {
                r.is_idle = true;
            } else if ((args[i] == "--polls" || args[i] == "--timeout") && i + 1 < args.size()) {
                if (args[i] == "--polls")
                    r.polls = uint64_t(number(args[i + 1], 1, 1'000'000'000, "--polls"));
                else
                    r.timeout_s = seconds(args[i + 1]);
                ++i;
            } else {
                fail("usage: skavo ctl wait [--polls N] [--idle] [--timeout S]", 2);
            }
        }
    } else if (verb == "shot") {
        want(args, 1, 2, "shot FILE.png [--pointer]");
        if (args.size() == 2 && args[1] != "--pointer")
            fail("usage: skavo ctl shot FILE.png [--pointer]", 2);
        r.file = args[0];
        r.has_pointer = args.size() == 2;
    } else if (verb == "pixel") {
        want(args, 2, 2, "pixel X Y");
        r.x = int16_t(number(args[0], 0, pc::kScreenWidth - 1, "x"));
        r.y = int16_t(number(args[1], 0, pc::kScreenHeight - 1, "y"));
    } else if (verb == "text" || verb == "pointer" || verb == "off") {
        want(args, 0, 0, verb.c_str());
    } else {
        fail("unknown verb '" + verb + "' (see skavo ctl --help)", 2);
    }
    return r;
}

void move(pc::MachineBlock& b, int16_t x, int16_t y) {
    b.mouse.x.store(x);
    b.mouse.y.store(y);
    pc::notify_input(b);
}

// While a DOS program runs, its engine takes the keys and the mouse and shows
// the screen. Keys typed before it shows wait in the PC's keyboard buffer,
// from where the launcher hands them to the engine.
constexpr auto kEngineClickHold = std::chrono::milliseconds(60);

// A click's button held at the engine for kEngineClickHold, and longer until
// the engine has run a few milliseconds since the press (it reads its events
// as it runs; on a loaded machine it may not run for a while), 1 s at most: a
// press and its release read together are a press no program polling the
// buttons sees.
void hold_engine_click(const std::string& home) {
    constexpr int64_t kRunAfterPress_ns = 5'000'000, kLongest_ns = 1'000'000'000;
    const int64_t start = pc::monotonic_ns(), ran_before = services::engine_cpu_ns(home);
    std::this_thread::sleep_for(kEngineClickHold);
    while (ran_before >= 0 && pc::monotonic_ns() - start < kLongest_ns) {
        const int64_t ran = services::engine_cpu_ns(home);
        if (ran < 0 || ran - ran_before >= kRunAfterPress_ns) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The engine while it shows; nullptr once it does not (an engine ending with
// its program may no longer answer meanwhile).
std::unique_ptr<pc::EngineScreen> engine_of(const pc::MachineBlock& b, const std::string& home) {
    const int64_t deadline = pc::monotonic_ns() + kKeyRoom_ns;
    while (pc::engine_shown(b)) {
        if (auto engine = pc::EngineScreen::connect(home, false)) return engine;
        if (pc::monotonic_ns() > deadline) fail("the DOS program's screen does not answer");
        usleep(5000);
    }
    return nullptr;
}

// The keys typed into the engine, after the keys typed before, which the
// launcher is handing over; how many it took before it ended.
size_t engine_keys(pc::MachineBlock& b, pc::EngineScreen& engine,
                   const std::vector<pc::Key>& keys) {
    const int64_t deadline = pc::monotonic_ns() + kKeyRoom_ns;
    while (b.keyboard.head.load() != b.keyboard.tail.load() && pc::monotonic_ns() < deadline)
        sleep_briefly();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (pc::is_break_key(keys[i])) pc::note_engine_break(b);
        // The program ended on this key (its press), or it had ended.
        if (!engine.type(keys[i])) return i + 1;
    }
    return keys.size();
}

// The pointer, and the buttons as they are now, at the engine.
void engine_mouse(pc::MachineBlock& b, pc::EngineScreen& engine, uint16_t was, uint16_t now) {
    engine.move_pointer(b.mouse.x.load(), b.mouse.y.load());
    for (const auto& [bit, button] : {std::pair{1, 1}, {2, 3}})
        if ((was ^ now) & bit) engine.button(button, (now & bit) != 0);
    engine.flush(); // an engine gone with its program takes nothing more
}

int run_verb(pc::MachineBlock& b, const Request& r, const std::string& home) {
    const std::string& verb = r.verb;
    const bool is_engine_verb = verb == "move" || verb == "down" || verb == "up" ||
                                verb == "click" || verb == "type" || verb == "key";
    if (const auto engine = is_engine_verb ? engine_of(b, home) : nullptr) {
        const uint16_t was = b.mouse.buttons.load();
        if (verb == "type" || verb == "key") {
            const size_t taken = engine_keys(b, *engine, r.keys);
            if (taken == r.keys.size()) return 0;
            // The rest is typed at the PC once the program has ended, as DOS
            // leaves keys typed ahead to the prompt.
            const int64_t deadline = pc::monotonic_ns() + kKeyRoom_ns;
            while (pc::engine_shown(b) && pc::monotonic_ns() < deadline) sleep_briefly();
            Request rest = r;
            rest.keys.assign(r.keys.begin() + std::ptrdiff_t(taken), r.keys.end());
            return run_verb(b, rest, home);
        }
        if (verb == "move" || verb == "click") move(b, r.x, r.y);
        if (verb == "down" || verb == "up" || verb == "click")
            set_buttons(b, r.button, verb != "up");
        engine_mouse(b, *engine, was, b.mouse.buttons.load());
        if (verb == "click") {
            hold_engine_click(home);
            set_buttons(b, r.button, false);
            engine_mouse(b, *engine, b.mouse.buttons.load() | r.button, b.mouse.buttons.load());
        }
        return 0;
    }
    if (verb == "move") {
        move(b, r.x, r.y);
    } else if (verb == "down" || verb == "up") {
        set_buttons(b, r.button, verb == "down");
    } else if (verb == "click") {
        move(b, r.x, r.y);
        const uint64_t seen = b.counters.poll_count.load(std::memory_order_acquire);
        set_buttons(b, r.button, true);
        // A press too short for any poll would be no click at all.
        wait_polls(b, seen, kPollsToSeePress, kClickHold_ns);
        set_buttons(b, r.button, false);
    } else if (verb == "type") {
        // As a person types: each key only once the program has taken the one
        // before and looked again, so a doubled letter arrives doubled.
        // Keys still waiting from an earlier call count as the one before.
        bool is_first = b.keyboard.head.load() == b.keyboard.tail.load();
        for (const pc::Key k : r.keys) {
            if (!is_first) wait_keys_taken(b);
            is_first = false;
            push(b, k);
        }
    } else if (verb == "key") {
        for (const pc::Key k : r.keys) {
            if (k.character != 0 || k.scan_code != 0) { // Break is Ctrl+Break
                push(b, k);
                continue;
            }
            pc::push_break(b.keyboard);
            pc::notify_input(b);
        }
    } else if (verb == "tick") {
        if (!b.clock.is_manual.load()) fail("the clock is not manual (start skavo --manual-clock)");
        b.clock.manual_ticks.fetch_add(uint64_t(r.ticks));
        pc::notify_input(b);
    } else if (verb == "wait") {
        const int64_t timeout_ns = int64_t(r.timeout_s * 1e9);
        const uint64_t seen = b.counters.poll_count.load(std::memory_order_acquire);
        const bool is_done =
            r.is_idle ? wait_idle(b, timeout_ns) : wait_polls(b, seen, r.polls, timeout_ns);
        if (!is_done) {
            char given[32];
            std::snprintf(given, sizeof given, "%g", r.timeout_s);
            fail(std::string("timed out after ") + given + " s: " +
                 (r.is_idle ? "the programs did not go idle" : "the programs did not poll"));
        }
    } else if (verb == "shot") {
        std::vector<uint32_t> frame(size_t(pc::kScreenWidth) * pc::kScreenHeight);
        // A DOS program's screen is its engine's picture; its pointer is its own.
        if (!pc::engine_shown(b) || !pc::read_engine_picture(home, frame.data())) {
            pc::compose_frame(b.video, frame.data());
            if (r.has_pointer && b.mouse.is_shown.load())
                pc::draw_pointer(frame.data(), b.mouse.x.load(), b.mouse.y.load());
        }
        if (const auto error =
                pc::write_png(r.file, frame.data(), pc::kScreenWidth, pc::kScreenHeight))
            fail("cannot write " + r.file + ": " + *error);
    } else if (verb == "pixel") {
        // A DOS program's screen has colours, not the PC's indexes.
        std::vector<uint32_t> frame(size_t(pc::kScreenWidth) * pc::kScreenHeight);
        if (pc::engine_shown(b) && pc::read_engine_picture(home, frame.data()))
            std::printf("#%06X\n",
                        unsigned(frame[size_t(r.y) * pc::kScreenWidth + size_t(r.x)] & 0xFFFFFF));
        else
            std::printf("%d\n", pc::pixel(b.video, r.x, r.y));
    } else if (verb == "text") {
        // Without the display's character set no cell reads as anything.
        if (const pc::LoadedCharset& set = pc::display_charset(); !set.error.empty())
            fail(set.error, 70);
        std::fputs(text_grid(b.video).c_str(), stdout);
    } else if (verb == "pointer") {
        std::printf("%d %d %d %s\n", int(b.mouse.x.load()), int(b.mouse.y.load()),
                    int(b.mouse.buttons.load()), b.mouse.is_shown.load() ? "shown" : "hidden");
    } else if (verb == "off") {
        b.is_powered.store(0, std::memory_order_release);
        pc::notify_input(b);
    }
    return 0;
}

// The block of a PC whose launcher still runs: a machine file left by a
// launcher that was killed has nobody to act on what a verb does.
pc::Machine attach_running(const std::string& path) {
    pc::Machine machine = pc::Machine::attach(path);
    const pc::ProcessId launcher = machine.block().launcher;
    if (!pc::is_running(launcher))
        throw pc::MachineError("the launcher of the PC in " + path + " (pid " +
                               std::to_string(launcher.pid) +
                               ") is gone: the file is left over; a new skavo on it replaces it");
    return machine;
}

// wait also waits for a PC that is still booting: a script may start skavo and
// wait at once, even on a machine file that a new launcher is about to replace.
pc::Machine attach(const std::string& path, const Request& r) {
    if (r.verb != "wait") return attach_running(path);
    const int64_t deadline = pc::monotonic_ns() + int64_t(r.timeout_s * 1e9);
    for (;;) {
        try {
            return attach_running(path);
        } catch (const pc::MachineError&) {
            if (pc::monotonic_ns() > deadline) throw;
        }
        usleep(5000);
    }
}

// The options before the verb; the verb's index, argc when there is none.
int parse_options(int argc, char** argv, std::string& machine_path, bool& is_help) {
    if (const char* env = std::getenv("SKAVO_MACHINE")) machine_path = env;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            is_help = true;
            return i;
        }
        if (arg == "--machine" && i + 1 < argc) {
            machine_path = argv[++i];
        } else if (arg.starts_with("--machine=")) {
            machine_path = std::string(arg.substr(10));
        } else {
            break;
        }
    }
    return i;
}

constexpr const char* kWhichPc =
    "skavo ctl: which PC? give --machine FILE (or set SKAVO_MACHINE)\n";

} // namespace

int check_ctl_arguments(int argc, char** argv, std::string& message) {
    std::string machine_path;
    bool is_help = false;
    const int i = parse_options(argc, argv, machine_path, is_help);
    if (is_help) return 0;
    if (i >= argc || machine_path.empty()) {
        message = i >= argc ? kHelp : kWhichPc;
        return 2;
    }
    try {
        parse_verb(argv[i], std::vector<std::string>(argv + i + 1, argv + argc));
    } catch (const Failure& f) {
        message = f.message;
        return f.status;
    }
    return 0;
}

int ctl_main(int argc, char** argv) {
    std::string machine_path;
    bool is_help = false;
    const int i = parse_options(argc, argv, machine_path, is_help);
    if (is_help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (i >= argc) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    if (machine_path.empty()) {
        std::fputs(kWhichPc, stderr);
        return 2;
    }
    const std::string verb = argv[i];
    try {
        const Request request =
            parse_verb(verb, std::vector<std::string>(argv + i + 1, argv + argc));
        pc::Machine machine = attach(machine_path, request);
        const int status = run_verb(machine.block(), request, pc::engine_home(machine.path()));
        std::fflush(stdout);
        return status;
    } catch (const pc::MachineError& e) {
        std::fprintf(stderr, "skavo ctl: %s\n", e.what());
        return 1;
    } catch (const Failure& f) {
        std::fprintf(stderr, "skavo ctl %s: %s\n", verb.c_str(), f.message.c_str());
        return f.status;
    }
}

} // namespace launcher
