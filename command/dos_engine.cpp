#include "command/dos_engine.hpp"

#include "command/interpreter.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "services/dos_engine.hpp"
#include "services/engine_link.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace command {

namespace {

// What skavorun.com holds of a request's environment and of its strings.
constexpr size_t kEnvironmentRoom = 39000;
constexpr size_t kStringsRoom = 600;
constexpr int kDosRows = 25;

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
            // The engine sees a host name's UTF-8 bytes, not code page 437.
            if (c >= 128 || !(std::isalnum(c) || kAllowed.find(ch) != std::string_view::npos))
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

// A DOS program's environment, in code page 437: COMSPEC, PATH, PROMPT and
// what SET made on the PC, never the host's own variables.
std::string environment_block() {
    std::string block;
    std::vector<std::string> names{"COMSPEC", "PATH", "PROMPT"};
    for (std::string& name : set_names())
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    for (const std::string& name : names) {
        const char* value = std::getenv(name == "PATH" ? kSearchPathSetting : name.c_str());
        if (value) block += name + "=" + pc::utf8_to_cp437(value) + '\0';
    }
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

int refuse(const std::string& line) {
    print_line(line);
    return -1;
}

// An "imgmount D GAME.ISO -t iso" line of a settings file's [autoexec]: the
// images a program needs, its names DOS paths.
struct ImageLine {
    char letter = 0;
    std::vector<std::string> names;
    std::string type; // "iso", "cdrom" or "floppy"
};

struct ProgramSettings {
    std::vector<std::pair<std::string, std::string>> settings; // section, "key=value"
    std::vector<ImageLine> images;
    std::string fault; // an imgmount line that is none
    std::string file;  // the file's DOS name
};

// The words of a line, a double-quoted one with its blanks.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const bool is_quoted = text[i] == '"';
        const size_t end = is_quoted ? text.find('"', i + 1) : text.find_first_of(" \t", i);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        words.emplace_back(text.substr(i + (is_quoted ? 1 : 0), stop - i - (is_quoted ? 1 : 0)));
        i = stop + (is_quoted ? 1 : 0);
    }
    return words;
}

// Only "imgmount LETTER NAME [NAME...] -t iso|cdrom|floppy"; false for any
// other imgmount line.
bool read_image_line(const std::string& text, ImageLine& line) {
    const std::vector<std::string> words = words_of(text);
    if (words.size() < 5 || words[words.size() - 2] != "-t") return false;
    std::string letter = words[1];
    if (letter.size() == 2 && letter[1] == ':') letter.pop_back();
    line.type = lower_text(words.back());
    if (letter.size() != 1 || !pc::is_drive_letter(letter[0]) ||
        (line.type != "iso" && line.type != "cdrom" && line.type != "floppy"))
        return false;
    line.letter = pc::upper(letter[0]);
    line.names.assign(words.begin() + 2, words.end() - 2);
    for (const std::string& name : line.names)
        if (name.empty() || name[0] == '-') return false;
    return line.type != "floppy" || line.names.size() == 1;
}

// The settings file beside the program, cut down to engine settings, by
// section, and the images its [autoexec] mounts; the rest of that is not read.
ProgramSettings program_settings(const std::string& host) {
    ProgramSettings read;
    auto& settings = read.settings;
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
    if (file.empty() || fs::file_size(file, ec) > 64 * 1024 || ec) return read;
    read.file = pc::dos_name_of(fs::path(file).filename().string());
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
        if (section == "autoexec") {
            if (lower_text(text.substr(0, 9)) != "imgmount ") continue;
            ImageLine line;
            if (!read_image_line(text, line)) {
                read.fault = pc::utf8_to_cp437(text);
                return read;
            }
            read.images.push_back(line);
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
    return read;
}

// An image a settings file names, as DOS names it: relative to the program's
// directory, or absolute on the PC's drives. Its host file, or "" with the
// refusal on the screen.
std::string image_file(const std::string& name, const pc::DosPath& program_dir,
                       const ImageLine& line) {
    std::string dos = name;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    if (dos.size() >= 2 && dos[1] == ':') {
    } else if (!dos.empty() && dos[0] == '\\') {
        dos = std::string(1, program_dir.drive) + ":" + dos;
    } else {
        dos = pc::dos_text(program_dir) + (program_dir.components.empty() ? "" : "\\") + dos;
    }
    const pc::HostPath at = pc::resolve(dos);
    if (at.error != pc::DosError::none || !at.exists) {
        refuse("Abbild nicht gefunden: " + name);
        return "";
    }
    // The file it really is: a link may lead out of the drives, or to a
    // device or a FIFO, which would give the engine no end.
    std::error_code ec;
    const std::string real = fs::canonical(at.host, ec).string();
    struct stat st {};
    if (ec || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse("Kein Abbild, keine Datei: " + name);
        return "";
    }
    if (!pc::dos_path_of(real)) {
        refuse("Abbild ausserhalb der Laufwerke: " + name);
        return "";
    }
    const std::optional<pc::DiskImage> kind = pc::disk_image_of(at.host);
    const pc::DiskKind wanted = line.type == "floppy" ? pc::DiskKind::floppy : pc::DiskKind::cdrom;
    if (!kind || kind->kind != wanted) {
        refuse("Kein Abbild fuer -t " + line.type + ": " + name);
        return "";
    }
    if (!pc::is_disk_letter(wanted, line.letter)) {
        refuse(std::string(wanted == pc::DiskKind::floppy ? "Diskettenabbild nur an A: oder B:: "
                                                          : "CD-Abbild nur an D: bis Y:: ") +
               name);
        return "";
    }
    if (const services::CueTracks tracks = services::cue_tracks(real); !tracks.missing.empty()) {
        refuse("Spur des CD-Abbilds fehlt: " + pc::utf8_to_cp437(tracks.missing));
        return "";
    }
    return real;
}

// The images a program's settings file names, for an engine of its own:
// false once a refusal is said.
bool take_program_images(const ProgramSettings& read, const pc::DosPath& program,
                         services::EngineSetup& setup) {
    if (!read.fault.empty()) {
        refuse("Ungueltige Zeile in " + read.file + ": " + read.fault);
        return false;
    }
    pc::DosPath dir = program;
    if (!dir.components.empty()) dir.components.pop_back();
    for (const ImageLine& line : read.images) {
        services::EngineImage image;
        image.kind = line.type == "floppy" ? pc::DiskKind::floppy : pc::DiskKind::cdrom;
        for (const std::string& name : line.names) {
            const std::string file = image_file(name, dir, line);
            if (file.empty()) return false;
            image.files.push_back(file);
        }
        setup.images[line.letter] = image;
        setup.letters.erase(std::remove(setup.letters.begin(), setup.letters.end(), line.letter),
                            setup.letters.end());
        setup.is_own = true;
    }
    return true;
}

// The engine's own drive at a letter no drive has.
bool take_own_letter(services::EngineSetup& setup) {
    setup.own_letter = 0;
    for (char letter = 'Y'; letter >= 'D' && !setup.own_letter; --letter)
        if (!pc::drive_root(letter) && !setup.images.count(letter)) setup.own_letter = letter;
    if (setup.own_letter) return true;
    refuse("Kein Laufwerksbuchstabe frei fuer DOS-Programme");
    return false;
}

// The engine and the sandbox found, the drives' letters and a free one taken:
// false, with the reason on the screen, when something is missing.
bool prepare(services::EngineSetup& setup) {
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
    setup.engine = *engine;
    setup.sandbox = *sandbox;
    setup.programs_dir = own_directory();
    // A drive on an image is mounted from the image, not from its files.
    for (const auto& [letter, image] : pc::disk_images())
        setup.images[letter] = services::EngineImage{image.kind, {image.file}};
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        if (pc::drive_root(letter) && !setup.images.count(letter)) setup.letters.push_back(letter);
    return take_own_letter(setup);
}

// Whether a DOS path names the very directory this process is in: not so
// for one outside every drive, which the drives take for the root of C:.
bool is_where_we_are(const std::string& dos) {
    const pc::HostPath there = pc::resolve(pc::parse_dos_path(dos));
    struct stat here {
    }, st{};
    return there.error == pc::DosError::none && stat(".", &here) == 0 &&
           stat(there.host.c_str(), &st) == 0 && here.st_dev == st.st_dev &&
           here.st_ino == st.st_ino;
}

void put_word(std::string& s, unsigned value) {
    s += char(value & 0xFF);
    s += char((value >> 8) & 0xFF);
}

// The host's date and time, as the hand-over sets DOS's clock before the program.
std::string clock_bytes() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::string s;
    put_word(s, unsigned(local.tm_year + 1900));
    for (const int v : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        std::min(local.tm_sec, 59), int(now.tv_nsec / 10'000'000)})
        s += char(v);
    return s;
}

// The 25 rows of the PC's text grid that DOS gets: those ending at the cursor's row.
int dos_screen_top(const services::TextScreen& grid) {
    return std::max(1, grid.cursor_row - kDosRows + 1);
}

// The program's last text screen on the PC's, at the rows it came from.
void show_result_screen(std::string_view result, int top) {
    if (result.size() < 8 + 4000) return;
    services::TextScreen screen;
    screen.rows = kDosRows;
    screen.cells.assign(result.begin() + 8, result.begin() + 8 + 4000);
    screen.cursor_column = std::min(uint8_t(result[4]), uint8_t(79)) + 1;
    screen.cursor_row = top + std::min(uint8_t(result[5]), uint8_t(kDosRows - 1));
    services::show_text_screen(screen, top);
}

} // namespace

bool is_dos_reachable(std::string_view dos_path) {
    const pc::DosPath path = pc::parse_dos_path(dos_path);
    return path.error == pc::DosError::none && path.drive != 'Z' && is_short_path(path) &&
           pc::dos_text(path).size() <= kLongestDosPath;
}

int run_dos_program(const DosRun& run) {
    const std::string cannot_start = "DOS-Programm kann nicht gestartet werden: " + run.dos;
    const pc::DosPath program = pc::parse_dos_path(run.dos);
    if (program.error != pc::DosError::none) return refuse("Ungueltiger Dateiname: " + run.dos);
    const std::string here = pc::current_directory();
    if (!is_dos_reachable(run.dos))
        return refuse("DOS kann diesen Namen nicht erreichen: " + run.dos);
    if (!is_dos_reachable(here) || !is_where_we_are(here))
        return refuse("DOS kann dieses Verzeichnis nicht erreichen: " + here);
    if (run.tail.size() > 126) return refuse("Befehlszeile zu lang");
    services::EngineSetup setup;
    if (!prepare(setup)) return -1;
    const ProgramSettings read = program_settings(pc::resolve(program).host);
    if (!take_program_images(read, program, setup) || !take_own_letter(setup)) return -1;
    std::string section;
    for (const auto& [s, setting] : read.settings) {
        if (s != section) setup.settings += "[" + s + "]\n";
        section = s;
        setup.settings += setting + "\n";
    }

    // Files outside the drives go onto the engine's own drive and back.
    services::EngineRun engine;
    std::string input = run.input, output = run.output;
    bool is_appending = run.is_appending;
    const std::string own = std::string(1, setup.own_letter) + ":\\";
    if (!run.input_host.empty() && input.empty()) {
        engine.files_in.push_back({run.input_host, "STDIN"});
        input = own + "STDIN";
    }
    if (!run.output_host.empty() && output.empty()) {
        engine.files_out.push_back({run.output_host, "STDOUT"});
        output = own + "STDOUT";
        is_appending = false;
    }
    const std::string environment = environment_block();
    if (environment.size() > kEnvironmentRoom)
        return refuse("Nicht genug Speicher fuer die Umgebung");
    std::string strings = pc::dos_text(program) + '\0';
    strings += char(run.tail.size()) + run.tail + '\r';
    strings += here + '\0' + input + '\0' + output + '\0';
    if (strings.size() > kStringsRoom) return refuse(cannot_start);

    const services::TextScreen grid = services::read_text_screen(1, services::text_rows());
    const int top = dos_screen_top(grid);
    std::string& request = engine.request;
    put_word(request, unsigned(environment.size()));
    put_word(request, unsigned(strings.size()));
    request += clock_bytes();
    request += char(grid.cursor_column - 1);
    request += char(grid.cursor_row - top);
    request += char(is_appending ? 1 : 0);
    request += '\0';
    request += environment + strings;
    request.append(reinterpret_cast<const char*>(grid.cells.data()) +
                       size_t(top - 1) * services::TextScreen::kColumns * 2,
                   size_t(kDosRows) * services::TextScreen::kColumns * 2);

    const services::EngineAnswer answer = services::run_in_engine(setup, engine);
    if (answer.end == services::EngineEnd::broken) {
        refuse("DOS-Programm abgebrochen: " + run.dos);
        // Ended at a break, it ends its batch as any program a break ends.
        return answer.is_after_break ? kBreakStatus : -1;
    }
    const std::string& result = answer.result;
    if (answer.end != services::EngineEnd::done || result.size() < 8) return refuse(cannot_start);
    const uint8_t status = uint8_t(result[0]), code = uint8_t(result[1]);
    switch (status) {
    case 0: show_result_screen(result, top); return code;
    case 1:
        // EXEC's own error: 2 no file, 3 no path, 8 no memory, 11 bad format.
        if (code == 2 || code == 3) return refuse("Datei nicht gefunden: " + run.dos);
        if (code == 8) return refuse("Nicht genug Speicher: " + run.dos);
        return refuse(cannot_start);
    case 2: return refuse("DOS kann dieses Verzeichnis nicht erreichen: " + here);
    default: return refuse("Nicht genug Speicher: " + run.dos);
    }
}

int run_bare_engine(const std::vector<std::string>& commands) {
    services::EngineSetup setup;
    if (!prepare(setup)) return -1;
    return services::run_bare_engine(setup, commands);
}

void end_engine() {
    services::end_engine();
}
} // namespace command
