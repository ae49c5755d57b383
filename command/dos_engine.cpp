#include "command/dos_engine.hpp"

#include "command/interpreter.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/engine_display.hpp"
#include "pc/exec.hpp"
#include "pc/machine.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace command {

namespace {

// Where the drives and the private directory appear inside the sandbox: fixed
// names, so that no host path ever reaches the engine's own command lines.
constexpr const char* kRunInside = "/skavo/run";
// What skavorun.com reads of its request: the environment and the rest.
constexpr size_t kRequestRoom = 39000;
std::string drive_inside(char letter) {
    return std::string("/skavo/drive/") + char(letter | 0x20);
}

// A name DOS itself can hold: eight characters, a dot and three at most.
bool is_short_name(std::string_view name) {
    static constexpr std::string_view kAllowed = "!#$%&'()-@^_`{}~";
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::string_view part : {base, ext})
        for (const char ch : part) {
            const auto c = static_cast<unsigned char>(ch);
            if (!(std::isalnum(c) || c >= 128 || kAllowed.find(ch) != std::string_view::npos))
                return false;
        }
    return true;
}

bool is_short_path(const pc::DosPath& path) {
    for (const std::string& c : path.components)
        if (!is_short_name(c)) return false;
    return true;
}

std::optional<std::string> find_on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path && *path ? path : "/usr/bin:/bin";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The directory of this interpreter, which holds skavorun.com beside it.
std::string own_directory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The environment as SET shows it, in code page 437.
std::string environment_block() {
    std::string block;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        const std::string name = pc::upper_text(text.substr(0, equals));
        if (name == "PATH" || name.starts_with("SKAVO_") || name.starts_with("LD_")) continue;
        block += pc::utf8_to_cp437(text) + '\0';
    }
    const char* path = std::getenv(kSearchPathSetting);
    if (path) block += "PATH=" + pc::utf8_to_cp437(path) + '\0';
    return block + '\0';
}

// Engine settings a program's own file may set: nothing that names a host
// file, mounts a drive or runs a command.
bool is_engine_setting(std::string_view section, std::string_view key) {
    struct Allowed {
        std::string_view section;
        std::array<std::string_view, 10> keys;
    };
    static constexpr Allowed kAllowed[] = {
        {"dosbox", {"machine", "memsize"}},
        {"render", {"frameskip", "aspect", "scaler"}},
        {"cpu", {"core", "cputype", "cycles", "cycleup", "cycledown"}},
        {"mixer", {"nosound", "rate", "blocksize", "prebuffer"}},
        {"sblaster",
         {"sbtype", "sbbase", "irq", "dma", "hdma", "sbmixer", "oplmode", "oplemu", "oplrate"}},
        {"gus", {"gus", "gusrate", "gusbase", "gusirq", "gusdma"}},
        {"speaker", {"pcspeaker", "pcrate", "tandy", "tandyrate", "disney"}},
        {"joystick", {"joysticktype", "timed", "autofire", "swap34", "buttonwrap"}},
        {"dos", {"xms", "ems", "umb", "keyboardlayout"}},
    };
    for (const Allowed& a : kAllowed) {
        if (a.section != section) continue;
        for (std::string_view k : a.keys)
            if (!k.empty() && k == key) return true;
    }
    return false;
}

std::string lower_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The settings file beside the program, cut down to engine settings, by section.
std::vector<std::pair<std::string, std::string>> program_settings(const std::string& host) {
    std::vector<std::pair<std::string, std::string>> settings; // section, "key=value"
    const fs::path program(host);
    const fs::path dir = program.parent_path();
    const std::string wanted =
        pc::upper_text(program.stem().string()) + std::string(kSettingsExtension);
    std::error_code ec;
    std::string file;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (pc::upper_text(e.path().filename().string()) == wanted && e.is_regular_file(ec))
            file = e.path().string();
    // A settings file is a few lines; anything larger is no settings file.
    if (file.empty() || fs::file_size(file, ec) > 64 * 1024 || ec) return settings;
    std::ifstream in(file);
    std::string line, section;
    for (int count = 0; count < 1000 && std::getline(in, line); ++count) {
        if (line.size() > 200) continue;
        const std::string text = pc::trim(line);
        if (text.empty() || text[0] == '#') continue;
        if (text.front() == '[' && text.back() == ']') {
            section = lower_text(pc::trim(text.substr(1, text.size() - 2)));
            continue;
        }
        const size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = lower_text(pc::trim(text.substr(0, equals)));
        const std::string value = pc::trim(text.substr(equals + 1));
        bool is_plain = !value.empty();
        for (const char c : value)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' ||
                  c == '.'))
                is_plain = false;
        if (is_plain && is_engine_setting(section, key))
            settings.emplace_back(section, key + "=" + value);
    }
    return settings;
}

bool write_file(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out.flush());
}

// A private directory for one run in the PC's scratch room, which the
// launcher removes with whatever a killed interpreter left there.
std::optional<std::string> make_run_directory() {
    const char* scratch = std::getenv("SKAVO_SCRATCH");
    std::string pattern = std::string(scratch && *scratch ? scratch : "/tmp") + "/engine-XXXXXX";
    if (!mkdtemp(pattern.data())) return std::nullopt;
    return pattern;
}

class RunDirectory {
  public:
    explicit RunDirectory(std::string path) : path_(std::move(path)) {}
    ~RunDirectory() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

int refuse(const std::string& line) {
    print_line(line);
    return -1;
}

// One start of the sandboxed engine in dir: the PC's drives at their letters,
// dir at its own; it runs skavorun when the request is there, else it only
// starts and ends. Its exit status; the DOS side's result is in dir.
struct EngineRun {
    std::string engine, sandbox;
    std::vector<char> letters; // the PC's drives but Z:
    char own_letter = 0;       // dir's
    std::string settings;      // a program's own, as config lines
    bool has_request = false;
    std::vector<std::pair<std::string, std::string>> files; // host file, name in dir
};

// The engine draws on an X server of the PC's own, which the PC's window and
// remote control show and type into; what it draws before the program (its
// welcome, the mounts) is cleared before the program starts, and the PC
// shows the engine's picture only from then on: the engine says so with a
// file in dir.
constexpr const char* kShownMark = "SHOWN";
struct EngineDisplayStart {
    std::string home;
    pc::EngineDisplay display;
};
std::optional<EngineDisplayStart> engine_display_start(const std::string& dir) {
    const char* machine = std::getenv("SKAVO_MACHINE");
    EngineDisplayStart start;
    start.home = pc::engine_home(machine && *machine ? machine : dir + "/pc");
    if (!pc::make_engine_home(start.home)) return std::nullopt;
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    start.display =
        pc::engine_display_args(start.home, !audio || std::string_view(audio) != "dummy");
    return start;
}

// Until the engine has cleared its screen for the program, or has ended:
// false when it ended.
bool wait_until_shown(pid_t pid, const std::string& dir, int& status) {
    const std::string mark = dir + "/" + kShownMark;
    for (;;) {
        int raw = 0;
        const pid_t ended = waitpid(pid, &raw, WNOHANG);
        if (ended == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return false;
        }
        if (ended < 0 && errno != EINTR) {
            status = -1;
            return false;
        }
        if (access(mark.c_str(), F_OK) == 0) return true;
        usleep(2000);
    }
}

int start_engine(const EngineRun& run, const std::string& dir) {
    pc::MachineBlock& block = services::machine();
    const std::optional<EngineDisplayStart> shown = engine_display_start(dir);
    if (!shown) return -1;
    std::ostringstream conf;
    conf << shown->display.settings << "[dosbox]\ncaptures=" << kRunInside << "/capture\n"
         << run.settings << "[autoexec]\n@echo off\n";
    for (const char letter : run.letters)
        conf << "mount " << letter << " " << drive_inside(letter) << "\n";
    conf << "mount " << run.own_letter << " " << kRunInside << "\n"
         << "config -securemode\n";
    if (run.has_request)
        conf << "cls\necho.>" << run.own_letter << ":\\" << kShownMark << "\n"
             << run.own_letter << ":\nskavorun\n";
    conf << "exit\n";
    if (!write_file(dir + "/dosbox.conf", conf.str())) return -1;

    std::vector<std::string> argv{run.sandbox,     "--unshare-all", "--die-with-parent",
                                  "--new-session", "--clearenv",    "--ro-bind",
                                  "/usr",          "/usr"};
    std::error_code ec;
    for (const char* link : {"lib", "lib64", "bin", "sbin"})
        if (fs::is_symlink(std::string("/") + link, ec))
            argv.insert(argv.end(),
                        {"--symlink", std::string("usr/") + link, std::string("/") + link});
    argv.insert(argv.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    // Links into the built programs (the sample's) resolve inside as outside.
    const std::string programs = own_directory();
    argv.insert(argv.end(), {"--ro-bind", programs, programs});
    for (const char letter : run.letters)
        argv.insert(argv.end(), {pc::is_read_only_drive(letter) ? "--ro-bind" : "--bind",
                                 *pc::drive_root(letter), drive_inside(letter)});
    // The engine keeps the machine's name, so that it counts among the PC's processes.
    if (const char* machine = std::getenv("SKAVO_MACHINE"))
        argv.insert(argv.end(), {"--setenv", "SKAVO_MACHINE", machine});
    argv.insert(argv.end(),
                {"--bind", dir, kRunInside, "--chdir", kRunInside, "--setenv", "HOME", kRunInside});
    for (const auto& [host, name] : run.files)
        argv.insert(argv.end(), {"--bind", host, std::string(kRunInside) + "/" + name});
    argv.insert(argv.end(), shown->display.sandbox_args.begin(), shown->display.sandbox_args.end());
    argv.insert(argv.end(), shown->display.command.begin(), shown->display.command.end());
    argv.insert(argv.end(), {run.engine, "-conf", std::string(kRunInside) + "/dosbox.conf"});

    std::fflush(nullptr);
    // What the engine prints is kept in dir, for the case it cannot start.
    const int quiet =
        open((dir + "/engine.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pc::SpawnOptions options;
    options.output_fd = quiet;
    options.has_own_proc = true; // the sandbox finds itself in /proc
    const pid_t pid = pc::spawn_program(run.sandbox, argv, options).pid;
    if (quiet >= 0) close(quiet);
    int status = -1;
    if (pid >= 0 && wait_until_shown(pid, dir, status)) {
        // The PC's window and remote control show the engine's picture and
        // send it their keys and mouse.
        block.host_window.is_engine_shown = 1;
        pc::notify_video(block);
        pc::notify_input(block);
        status = pc::wait_program(pid);
    }
    // The PC's window takes mouse and keys again and shows its picture anew.
    block.host_window.is_engine_shown = 0;
    pc::notify_input(block);
    pc::notify_video(block);
    return status;
}

// The engine and the sandbox found, the drives' letters and a free one taken:
// false, with the reason on the screen, when something is missing.
bool prepare(EngineRun& run) {
    const std::optional<std::string> engine = find_on_path("dosbox");
    const std::optional<std::string> sandbox = find_on_path("bwrap");
    const bool has_screen = find_on_path("Xvfb").has_value(); // the engine's X server
    if (!engine || !sandbox || !has_screen) {
        std::string missing;
        for (const auto& [is_there, package] : {std::pair{engine.has_value(), "dosbox"},
                                                {sandbox.has_value(), "bubblewrap"},
                                                {has_screen, "xvfb"}})
            if (!is_there) missing += (missing.empty() ? "" : " ") + std::string(package);
        refuse("DOS-Programme brauchen " + missing + ": apt-get install " + missing);
        return false;
    }
    run.engine = *engine;
    run.sandbox = *sandbox;
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        if (pc::drive_root(letter)) run.letters.push_back(letter);
    for (char letter = 'Y'; letter >= 'D' && !run.own_letter; --letter)
        if (!pc::drive_root(letter)) run.own_letter = letter;
    if (!run.own_letter) {
        refuse("Kein Laufwerksbuchstabe frei fuer DOS-Programme");
        return false;
    }
    return true;
}

} // namespace

bool is_dos_reachable(std::string_view dos_path) {
    const pc::DosPath path = pc::parse_dos_path(dos_path);
    return path.error == pc::DosError::none && path.drive != 'Z' && is_short_path(path);
}

int run_dos_program(const DosRun& run) {
    const std::string cannot_start = "DOS-Programm kann nicht gestartet werden: " + run.dos;
    const pc::DosPath program = pc::parse_dos_path(run.dos);
    if (program.error != pc::DosError::none) return refuse("Ungueltiger Dateiname: " + run.dos);
    const pc::DosPath here = pc::parse_dos_path(pc::current_directory());
    if (program.drive == 'Z' || !is_short_path(program))
        return refuse("DOS kann diesen Namen nicht erreichen: " + run.dos);
    if (here.drive == 'Z' || !is_short_path(here))
        return refuse("DOS kann dieses Verzeichnis nicht erreichen: " + pc::current_directory());
    if (run.tail.size() > 126) return refuse("Befehlszeile zu lang");
    EngineRun engine;
    if (!prepare(engine)) return -1;

    const std::optional<std::string> made = make_run_directory();
    if (!made) return refuse(cannot_start);
    const RunDirectory dir(*made);
    const std::string stub = own_directory() + "/skavorun.com";
    std::error_code ec;
    fs::copy_file(stub, dir.path() + "/SKAVORUN.COM", ec);
    if (ec) {
        std::fprintf(stderr, "command: %s: %s\n", stub.c_str(), ec.message().c_str());
        return refuse(cannot_start);
    }
    std::string request = environment_block();
    request += pc::dos_text(program) + '\0';
    request += char(run.tail.size()) + run.tail + '\r';
    request += pc::dos_text(here) + '\0';
    request += std::string(1, engine.own_letter) + ":\\RESULT" + '\0';
    // Files outside the drives appear in the private directory, made there
    // beforehand for the sandbox to bind them onto.
    std::string input = run.input, output = run.output;
    bool is_appending = run.is_appending;
    for (const auto& [host, name, dos] :
         {std::tuple{run.input_host, "STDIN", &input}, {run.output_host, "STDOUT", &output}}) {
        if (host.empty() || !dos->empty()) continue;
        if (!write_file(dir.path() + "/" + name, "")) return refuse(cannot_start);
        engine.files.emplace_back(host, name);
        *dos = std::string(1, engine.own_letter) + ":\\" + name;
        if (dos == &output) is_appending = true;
    }
    request += input + '\0';
    request += output + '\0';
    request += char(is_appending ? 1 : 0);
    if (request.size() > kRequestRoom) return refuse("Nicht genug Speicher fuer die Umgebung");
    if (!write_file(dir.path() + "/REQ", request)) return refuse(cannot_start);
    engine.has_request = true;
    std::string section;
    for (const auto& [s, setting] : program_settings(pc::resolve(program).host)) {
        if (s != section) engine.settings += "[" + s + "]\n";
        section = s;
        engine.settings += setting + "\n";
    }

    const int status = start_engine(engine, dir.path());
    if (status < 0) return refuse(cannot_start);
    std::ifstream result(dir.path() + "/RESULT", std::ios::binary);
    unsigned char code[2] = {};
    if (!result.read(reinterpret_cast<char*>(code), 2)) {
        std::fprintf(stderr, "command: the engine ended (%d) without running %s\n", status,
                     run.dos.c_str());
        std::ifstream log(dir.path() + "/engine.log");
        std::string line;
        for (int n = 0; n < 20 && std::getline(log, line); ++n)
            std::fprintf(stderr, "command: %s\n", line.c_str());
        return refuse(cannot_start);
    }
    if (code[1] == 0xFF) {
        // EXEC's own error: 2 no file, 3 no path, 5 refused, 8 no memory, 11 bad format.
        if (code[0] == 2 || code[0] == 3) return refuse("Datei nicht gefunden: " + run.dos);
        if (code[0] == 8) return refuse("Nicht genug Speicher: " + run.dos);
        return refuse(cannot_start);
    }
    return code[0];
}

int run_bare_engine() {
    EngineRun engine;
    if (!prepare(engine)) return -1;
    const std::optional<std::string> made = make_run_directory();
    if (!made) return -1;
    const RunDirectory dir(*made);
    return start_engine(engine, dir.path());
}

} // namespace command
