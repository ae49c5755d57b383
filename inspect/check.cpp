// skavo check: an installation read as the desktop reads it, in the order it
// does, with every image file drawn off-screen. Where the desktop would stop,
// the check says so in the desktop's words and goes on; where it would
// silently do something else than the files seem to say, it says that too.
#include "inspect/inspect.hpp"
#include "inspect/offscreen.hpp"
#include "inspect/reading.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/dos_path.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/install_tree.hpp"
#include "services/disk_image_files.hpp"
#include "services/installation.hpp"
#include "services/pixels.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"
#include "widgets/image_file.hpp"
#include "widgets/number.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace inspect {

namespace {

constexpr int kIconSize = 32; // the place of an icon's picture

const char* const kAtStartUp = "the desktop stops at start-up";
const char* const kAtFirstWait = "the desktop stops at its first wait for the mouse";
const char* const kAtMenu = "the desktop stops when the start menu opens";
const char* const kNotFound = "Befehl oder Dateiname nicht gefunden"; // the interpreter's words

std::string utf8(std::string_view cp437) {
    return pc::cp437_to_utf8(cp437);
}

std::string in_quotes(std::string_view cp437) {
    return "\"" + utf8(cp437) + "\"";
}

// "C:\..." : a path that does not depend on the current directory.
bool names_drive_and_root(std::string_view path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && path[2] == '\\';
}

struct Finding {
    bool is_error;
    std::string file; // DOS path, code page 437
    int line;         // 0: the file as a whole
    std::string text; // UTF-8
};

enum class Presence { missing, not_program, program };

// The first part of a DOS path that is a device's name, or "".
std::string device_part(std::string_view path) {
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('\\', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && !part.ends_with(':') && pc::is_reserved_name(part))
            return std::string(part);
        at = end + 1;
    }
    return {};
}

// A configuration file as the desktop holds it: lines[1..], and whether it
// could be read at all.
struct Table {
    std::vector<std::string> lines{""};
    bool is_read = false;
    int count() const { return int(lines.size()) - 1; }
    std::string line(int i) const { return i >= 1 && i <= count() ? lines[size_t(i)] : ""; }
};

class InstallationCheck {
  public:
    InstallationCheck(std::string drives_setting, std::map<std::string, std::string> manifest,
                      std::string scratch)
        : drives_(std::move(drives_setting)), manifest_(std::move(manifest)),
          scratch_(std::move(scratch)) {
        pc::set_drives(drives_);
    }

    void run();
    const std::vector<Finding>& findings() const { return findings_; }

  private:
    void error(const std::string& file, int line, const services::StopReason& stop,
               const std::string& what, const std::string& when) {
        std::string text = stop_words(stop);
        if (!what.empty()) text += ": " + what;
        text += " (" + when + ")";
        findings_.push_back({true, file, line, text});
    }
    void note(const std::string& file, int line, const std::string& text) {
        findings_.push_back({false, file, line, text});
    }
    // An error that is no stop of the desktop's.
    void problem(const std::string& file, int line, const std::string& text) {
        findings_.push_back({true, file, line, text});
    }

    bool is_refused(const std::string& path, const std::string& what = "");
    void check_text(const std::string& path, const Table& table);

    bool read_install_dir();
    Table read_table(const std::string& relative, int room, const char* when);
    void draw_image(const std::string& list, int list_line, const std::string& name,
                    const std::string& what, int16_t x, int16_t y, bool is_icon);
    void check_sound();
    void check_saver();
    void check_start_menu();
    void check_launch(const std::string& command, const std::string& file, int line,
                      const std::string& who);
    Presence presence(const std::string& dos) const;
    int16_t number_of(const std::string& text);

    OffscreenPc pc_;
    std::string drives_;
    std::map<std::string, std::string> manifest_; // upper-case DOS path -> built program
    std::string scratch_;                         // stands in for C: while a number is converted
    std::string install_dir_;
    std::vector<Finding> findings_;
};

void InstallationCheck::run() {
    if (!read_install_dir()) return;
    const Table system = read_table("system\\system.sys", kSystemRoom, kAtStartUp);
    const Table icons = read_table("system\\icon.sys", kMaxIcons, kAtStartUp);
    const int icon_count = icons.count();
    const std::string system_sys = install_dir_ + "system\\system.sys";
    if (system.is_read) draw_image(system_sys, 1, system.line(1), "the wallpaper", 1, 1, false);
    const Table names = read_table("system\\icon.dat", kMaxIcons, kAtStartUp);

    if (system.is_read && icons.is_read) {
        for (int i = 1; i <= icon_count; ++i) {
            const IconPosition at = icon_position(i);
            draw_image(system_sys, i + 1, system.line(i + 1),
                       "the image of icon " + std::to_string(i), at.x, at.y, true);
        }
        if (system.count() > icon_count + 1)
            problem(system_sys, icon_count + 2,
                    "lines " + std::to_string(icon_count + 2) + " to " +
                        std::to_string(system.count()) + " name images of no icon: icon.sys has " +
                        std::to_string(icon_count) + " lines");
    }
    if (icons.is_read && names.is_read) {
        const std::string icon_dat = install_dir_ + "system\\icon.dat";
        if (names.count() < icon_count)
            problem(icon_dat, names.count() + 1,
                    (names.count() + 1 == icon_count
                         ? "icon " + std::to_string(icon_count) + " has"
                         : "icons " + std::to_string(names.count() + 1) + " to " +
                               std::to_string(icon_count) + " have") +
                        " no name: the name box shows nothing");
        else if (names.count() > icon_count)
            problem(icon_dat, icon_count + 1,
                    "lines " + std::to_string(icon_count + 1) + " to " +
                        std::to_string(names.count()) + " name no icon: icon.sys has " +
                        std::to_string(icon_count) + " lines");
    }
    check_sound();
    check_saver();
    for (int i = 1; i <= icon_count; ++i)
        check_launch(icons.line(i), install_dir_ + "system\\icon.sys", i,
                     "icon " + std::to_string(i));
    check_start_menu();
}

bool InstallationCheck::read_install_dir() {
    const std::string bootstrap = kBootstrapFile;
    if (is_refused(bootstrap)) return false;
    const auto stop = pc_.run([&] { install_dir_ = ::read_install_dir(); });
    if (stop) {
        // Only a file that opened can end before its first line.
        const bool is_open = stop->code == ErrorCode::input_past_end;
        error(bootstrap, is_open ? 1 : 0, *stop, is_open ? "the file holds no line" : "",
              kAtStartUp);
        return false;
    }
    if (!install_dir_.empty() && install_dir_.back() != '\\')
        note(bootstrap, 1,
             in_quotes(install_dir_) + " does not end in a backslash: every file name is put "
                                       "right after it, without a separator");
    if (install_dir_.size() >= 2 && install_dir_[1] == ':' && !pc::drive_root(install_dir_[0]))
        note(bootstrap, 1,
             "drive " + install_dir_.substr(0, 2) + " is not on this PC (give it with --drive " +
                 pc::upper(install_dir_[0]) + "=DIR)");
    if (!names_drive_and_root(install_dir_)) {
        note(bootstrap, 1,
             in_quotes(install_dir_) + " names no drive and root: the files are looked for from "
                                       "the directory the desktop starts in (checked from C:\\)");
    }
    return true;
}

// As the desktop reads a configuration file: one line is read before the
// end is looked for, so an empty file stops; at most room lines are kept.
Table InstallationCheck::read_table(const std::string& relative, int room, const char* when) {
    const std::string path = install_dir_ + relative;
    Table table;
    if (is_refused(path)) return table;
    bool is_open = false, is_cut = false;
    const auto stop = pc_.run([&] {
        open_file(path, FileMode::input, 1);
        is_open = true;
        do {
            if (table.count() == room) {
                is_cut = true;
                break;
            }
            table.lines.push_back(read_line(1));
        } while (!end_of_file(1));
        close_file(1);
    });
    if (stop) {
        const bool is_empty = stop->code == ErrorCode::input_past_end && table.count() == 0;
        error(path, is_open ? table.count() + 1 : 0, *stop,
              is_empty ? "the file holds no line" : "", when);
        return table;
    }
    if (is_cut)
        note(path, room + 1,
             "the desktop reads " + std::to_string(room) + " lines of this file; line " +
                 std::to_string(room + 1) + " and the rest are cut");
    table.is_read = true;
    check_text(path, table);
    return table;
}

// A file the desktop would read that may never end, or one too large to be a
// table or a picture, is an error and not read. False when it may be read.
bool InstallationCheck::is_refused(const std::string& path, const std::string& what) {
    const pc::HostPath host = pc::resolve(path);
    if (host.error != pc::DosError::none || !host.exists || host.is_directory) return false;
    const std::string why = unreadable_reason(host.host);
    if (why.empty()) return false;
    problem(path, 0, why + (what.empty() ? "" : ", " + what));
    return true;
}

// No line the desktop's dialogs make holds a control character.
void InstallationCheck::check_text(const std::string& path, const Table& table) {
    for (int i = 1; i <= table.count(); ++i)
        for (const char c : table.line(i))
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) {
                problem(path, i,
                        "the control character " + shown(std::string(1, c)) + " (code " +
                            std::to_string(uint8_t(c)) +
                            ") is no text: the desktop shows it as a stray glyph or passes it "
                            "on in a command, and no dialog makes one");
                break;
            }
}

// One image through draw_image_file, from the pen and the scale and rotation
// the earlier files left, as on the desktop. A file that cannot be opened is
// reported where its name stands; a refused line in the file itself.
void InstallationCheck::draw_image(const std::string& list, int list_line, const std::string& name,
                                   const std::string& what, int16_t x, int16_t y, bool is_icon) {
    const std::string directory = is_icon ? "system\\icons\\" : "bitmaps\\";
    const std::string path = install_dir_ + directory + name;
    if (pc::is_reserved_name(name)) {
        problem(list, list_line,
                in_quotes(name) + ", " + what +
                    ", is the name of a DOS device: a DOS program that opens it gets the "
                    "device, not the picture");
        return;
    }
    if (is_refused(path, what)) return;
    const std::vector<uint8_t> before = services::screen_colours();
    int line_number = 0;
    const auto stop = pc_.run([&] { draw_image_file(path, x, y, line_number); });
    if (stop && line_number == 0) {
        const std::string missing =
            name.empty()
                ? "line " + std::to_string(list_line) +
                      " is missing or empty, so the path names the directory " + in_quotes(path)
                : in_quotes(path);
        error(list, list_line, *stop, missing + ", " + what, kAtStartUp);
        return;
    }
    if (stop) {
        const std::string why = stop->code == ErrorCode::illegal_function_call ? stop_detail(*stop)
                                : stop->code == ErrorCode::input_past_end ? "the file holds no line"
                                                                          : "";
        error(path, line_number, *stop, why + (why.empty() ? "" : ", ") + what, kAtStartUp);
        return;
    }
    if (!is_icon) return;
    // Pixels changed outside the icon's place: over its neighbours, or a fill that ran out.
    const std::vector<uint8_t> after = services::screen_colours();
    long outside = 0;
    for (int py = 0; py < kScreenHeight; ++py)
        for (int px = 0; px < kScreenWidth; ++px) {
            const bool is_inside = px >= x && px < x + kIconSize && py >= y && py < y + kIconSize;
            const size_t i = size_t(py) * kScreenWidth + size_t(px);
            if (!is_inside && before[i] != after[i]) ++outside;
        }
    if (outside > 0)
        note(path, 0,
             what + " changes " + std::to_string(outside) + " pixels outside its " +
                 std::to_string(kIconSize) + " x " + std::to_string(kIconSize) + " place at (" +
                 std::to_string(x) + ", " + std::to_string(y) +
                 "): it draws over its neighbours, or a fill runs out of its border");
}

void InstallationCheck::check_sound() {
    const std::string path = install_dir_ + "system\\sound.dat";
    if (is_refused(path)) return;
    bool is_open = false;
    std::string sound;
    const auto stop = pc_.run([&] {
        open_file(path, FileMode::input, 1);
        is_open = true;
        sound = read_line(1);
        close_file(1);
    });
    if (stop) {
        error(path, is_open ? 1 : 0, *stop, is_open ? "the file holds no line" : "", kAtStartUp);
        return;
    }
    if (to_lower(sound) == "no") return;
    if (to_lower(pc::trim(sound)) == "no")
        note(path, 1, in_quotes(sound) + " is not NO: the blanks count, and the player is started");
    const std::string player = install_dir_ + "play.exe";
    const std::string command = player + " " + sound;
    if (command.size() > kMaxCommandLength) {
        error(path, 1, {ErrorCode::illegal_function_call, ""},
              "the player's command line has " + std::to_string(command.size()) +
                  " characters, at most " + std::to_string(kMaxCommandLength),
              kAtStartUp);
        return;
    }
    if (presence(player) != Presence::program)
        note(path, 1,
             "the sound player " + in_quotes(player) +
                 " is not installed: the interpreter says \"" + kNotFound +
                 "\" and the desktop goes on");
}

void InstallationCheck::check_saver() {
    const std::string path = install_dir_ + "system\\bilds.sys";
    if (is_refused(path)) return;
    int lines_read = 0;
    bool is_open = false;
    std::string interval, name;
    const auto stop = pc_.run([&] {
        open_file(path, FileMode::input, 1);
        is_open = true;
        interval = read_line(1);
        lines_read = 1;
        name = read_line(1);
        lines_read = 2;
        close_file(1);
    });
    if (stop) {
        const char* what = lines_read == 0   ? "the file holds no line"
                           : lines_read == 1 ? "the file holds one line, and the saver's name "
                                               "is the second"
                                             : "";
        error(path, is_open ? lines_read + 1 : 0, *stop, is_open ? what : "", kAtFirstWait);
        return;
    }
    const int16_t seconds = number_of(interval);
    if (seconds <= 0)
        error(path, 1, {ErrorCode::illegal_function_call, ""},
              in_quotes(interval) + " comes out as " + std::to_string(seconds) +
                  " seconds, and the timer takes 1 to 32767",
              kAtFirstWait);
    const std::string saver = install_dir_ + "bilds\\" + name + "\\" + name + ".exe";
    if (saver.size() > kMaxCommandLength) {
        error(path, 2, {ErrorCode::illegal_function_call, ""},
              "the saver's path has " + std::to_string(saver.size()) + " characters, at most " +
                  std::to_string(kMaxCommandLength),
              "the desktop stops when the saver is due");
        return;
    }
    const Presence found = presence(saver);
    if (found == Presence::missing)
        note(path, 2,
             "the saver " + in_quotes(name) + " is not installed: " + in_quotes(saver) +
                 " is not there; when it is due the interpreter says \"" + kNotFound +
                 "\" and the desktop comes back");
    else if (found == Presence::not_program)
        note(path, 2,
             in_quotes(saver) + " is no program: when it is due the interpreter says \"Kein "
                                "ausfuehrbares Programm\" and the desktop comes back");
}

// The start menu as the desktop builds it when it opens: the entry count
// through the number conversion, held to 19, the labels after it, and the
// command lines numbered from 2 after a "[PROG]" line.
void InstallationCheck::check_start_menu() {
    const std::string path = install_dir_ + "system\\start.sys";
    const Table start = read_table("system\\start.sys", kStartRoom, kAtMenu);
    if (!start.is_read) return;
    const int asked = number_of(start.line(1));
    const int shown = std::clamp<int>(asked, 0, kMaxStartEntries);
    if (asked > kMaxStartEntries)
        note(path, 1,
             "the entry count " + std::to_string(asked) + " is past " +
                 std::to_string(kMaxStartEntries) + ": the menu shows " +
                 std::to_string(kMaxStartEntries) + " entries");
    else if (shown == 0)
        note(path, 1,
             in_quotes(start.line(1)) + " comes out as " + std::to_string(asked) +
                 ": the menu shows no entry (its bottom place still shuts down)");

    std::map<int, int> program_line; // entry -> line of its command
    int first_marker = 0;
    for (int line = 1, k = 0; line <= start.count(); ++line) {
        if (k > 0) k = k + 1;
        if (k > 1) program_line[k] = line;
        if (pc::upper_text(start.line(line)) == "[PROG]") {
            k = 1;
            if (!first_marker) first_marker = line;
        }
    }
    if (shown == 0) return;
    if (!first_marker) {
        note(path, 1,
             "no [PROG] line: entries 2 to " + std::to_string(shown) +
                 " have no command, and a click runs the icon clicked last");
    } else if (first_marker < shown + 2) {
        note(path, first_marker,
             "[PROG] stands where the label of entry " + std::to_string(first_marker - 1) +
                 " belongs: the entry count is " + std::to_string(asked) +
                 ", so [PROG] and the lines after it are shown as labels");
    } else if (first_marker > shown + 2) {
        note(path, shown + 2,
             "lines " + std::to_string(shown + 2) + " to " + std::to_string(first_marker - 1) +
                 " are labels of no entry: the menu shows " + std::to_string(shown));
    }
    std::vector<int> without_command;
    for (int m = 2; m <= shown; ++m) {
        const auto at = program_line.find(m);
        if (at != program_line.end())
            check_launch(start.line(at->second), path, at->second,
                         "start-menu entry " + std::to_string(m) + " (" +
                             in_quotes(start.line(m + 1)) + ")");
        else
            without_command.push_back(m);
    }
    if (first_marker && !without_command.empty()) {
        const std::string entries =
            without_command.size() == 1
                ? "entry " + std::to_string(without_command.front()) + " has"
                : "entries " + std::to_string(without_command.front()) + " to " +
                      std::to_string(without_command.back()) + " have";
        note(path, start.count(),
             "the file ends here: " + entries +
                 " no command line, and a click runs the icon clicked last");
    }
}

// What a click does with a command: the launcher looks only at its last
// three letters.
void InstallationCheck::check_launch(const std::string& command, const std::string& file, int line,
                                     const std::string& who) {
    const std::string when = "the desktop stops when " + who + " is chosen";
    if (command.empty()) {
        note(file, line, who + " has no command: a click does nothing");
        return;
    }
    const std::string ending = to_lower(right_part(command, 3));
    if (ending == "exe") {
        if (command.size() > kMaxCommandLength) {
            note(file, line,
                 who + ": the command line has " + std::to_string(command.size()) +
                     " characters, at most " + std::to_string(kMaxCommandLength) +
                     ": the desktop does not run it and says \"Befehl zu lang\"");
            return;
        }
        // A name without drive and root is found along the interpreter's own path.
        const std::string program = command.substr(0, command.find_first_of(" \t"));
        if (const std::string device = device_part(program); !device.empty()) {
            problem(file, line,
                    who + ": " + in_quotes(device) +
                        " is the name of a DOS device: the PC takes it for the device, not "
                        "for a file, and may wait on it for ever");
            return;
        }
        if (!names_drive_and_root(program)) return;
        Presence found = presence(program);
        if (!pc::has_extension(program))
            for (const char* extension : {".COM", ".EXE", ".BAT"})
                if (found == Presence::missing) found = presence(program + extension);
        if (found == Presence::missing)
            note(file, line,
                 who + ": " + in_quotes(program) + " is not there; the interpreter says \"" +
                     kNotFound + "\"");
        else if (found == Presence::not_program)
            note(file, line,
                 who + ": " + in_quotes(program) +
                     " is no program; the interpreter says \"Kein ausfuehrbares Programm\"");
        return;
    }
    if (ending == "bas") {
        // The desktop hands over to the file and ends; one it cannot start stops it.
        std::string name = command;
        if (!pc::has_extension(name)) name += ".EXE";
        if (presence(name) == Presence::program) return;
        const pc::HostPath host = pc::resolve(name);
        const ErrorCode code = host.error != pc::DosError::none
                                   ? services::error_code_of(host.error)
                               : !host.exists      ? ErrorCode::file_not_found
                               : host.is_directory ? ErrorCode::path_access_error
                                                   : ErrorCode::illegal_function_call;
        error(file, line, {code, ""},
              code == ErrorCode::illegal_function_call
                  ? in_quotes(name) + " is no program image to hand over to"
                  : in_quotes(name) + " cannot be started",
              when);
        return;
    }
    note(file, line,
         who + ": the launcher ignores " + in_quotes(command) +
             ": it runs a command only when its last three letters are exe (or hands over "
             "one ending in bas)");
}

// A host program or a real DOS program: the interpreter runs both.
Presence presence_of(pc::ImageKind kind) {
    return pc::is_program_image(kind) || kind == pc::ImageKind::dos ? Presence::program
                                                                    : Presence::not_program;
}

// Whether a DOS path holds a program once the launcher has started: a program
// it links in counts, as it replaces its own links at every start.
Presence InstallationCheck::presence(const std::string& dos) const {
    const pc::DosPath path = pc::parse_dos_path(dos);
    if (path.error != pc::DosError::none) return Presence::missing;
    const pc::HostPath host = pc::resolve(path);
    struct stat st {};
    const bool is_link = host.exists && lstat(host.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (const auto linked = manifest_.find(pc::upper_text(pc::dos_text(path)));
        linked != manifest_.end() && (!host.exists || is_link))
        return presence_of(pc::program_image_kind(linked->second));
    if (host.error != pc::DosError::none || !host.exists || host.is_directory)
        return Presence::missing;
    return presence_of(pc::program_image_kind(host.host));
}

// The desktop's number conversion, on a scratch C: so that its C:\temp.dat
// is not written into the installation.
int16_t InstallationCheck::number_of(const std::string& text) {
    int16_t n = 0;
    pc::set_drives("C=" + scratch_);
    pc_.run([&] { text_to_number(text, n); });
    pc::set_drives(drives_);
    return n;
}

// The launcher's list of the programs it links into the drives at its start
// ("Z:\COMMAND.COM = command"), for those that are built. It links nothing
// into a drive named with --drive: there only what lies on it counts.
std::map<std::string, std::string> read_manifest(const std::string& path,
                                                 const pc::DriveMap& named) {
    std::map<std::string, std::string> manifest;
    // Malformed lines are left out: the launcher links nothing there either.
    for (const pc::ProgramLink& link :
         pc::read_program_links(path, pc::program_directory()).links) {
        const pc::DosPath parsed = pc::parse_dos_path(pc::utf8_to_cp437(link.dos));
        if (parsed.error != pc::DosError::none || named.count(parsed.drive)) continue;
        manifest[pc::upper_text(pc::dos_text(parsed))] = link.target;
    }
    return manifest;
}

void check_usage(FILE* out) {
    std::fputs("usage: skavo check [--drive L=DIR|IMAGE]...\n"
               "  reads the installation on the drives as the desktop would and lists every\n"
               "  problem with its file and line; exit status 0 only when there is none.\n"
               "  C: and A: not given are the launcher's own drives.\n",
               out);
}

} // namespace

int check_main(int argc, char** argv) {
    pc::DriveMap drives;
    pc::DiskImages images;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            check_usage(stdout);
            return 0;
        }
        std::string value;
        if (arg.starts_with("--drive=")) {
            value = arg.substr(8);
        } else if (arg == "--drive" && i + 1 < argc) {
            value = argv[++i];
        } else {
            std::fprintf(stderr, "skavo check: unknown argument %s\n", shown(arg).c_str());
            check_usage(stderr);
            return 2;
        }
        if (const std::string fault = pc::take_drive_option(value, drives, images);
            !fault.empty()) {
            std::fprintf(stderr, "skavo check: %s\n", shown(fault).c_str());
            return 2;
        }
    }
    // An image's files are read as the PC's side reads them, from the cache.
    std::string read_only;
    if (const std::string fault = services::add_image_drives(images, drives, read_only);
        !fault.empty()) {
        std::fprintf(stderr, "skavo check: %s\n", pc::cp437_to_utf8(fault).c_str());
        return 1;
    }
    const pc::DriveMap named = drives;
    const std::string sample = pc::sample_directory();
    // The launcher fills a drive it has not made yet from the sample.
    for (const char letter : pc::add_own_drives(drives)) {
        const std::string seed = pc::sample_drive_directory(letter);
        std::fprintf(stderr, "skavo check: %c: (%s) is not made yet; checking the sample %s\n",
                     letter, shown(pc::own_drive_directory(letter)).c_str(), shown(seed).c_str());
        std::error_code ec;
        if (fs::is_directory(seed)) drives[letter] = fs::canonical(seed, ec).string();
    }
    const std::string setting = pc::drives_setting(drives);

    std::string scratch = (fs::temp_directory_path() / "skavo-check-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        std::fprintf(stderr, "skavo check: cannot make a scratch directory: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // The desktop starts in the root of C:, as the PC boots there.
    if (drives.count('C') && chdir(drives['C'].c_str()) == 0) setenv("PWD", drives['C'].c_str(), 1);

    pc::set_drives(setting); // DOS paths of the manifest are read on the same drives
    std::vector<Finding> findings;
    {
        InstallationCheck check(setting, read_manifest(sample + "/programs.txt", named), scratch);
        check.run();
        findings = check.findings();
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);

    int errors = 0;
    for (const Finding& f : findings) {
        const std::string where = utf8(f.file) + (f.line > 0 ? ":" + std::to_string(f.line) : "");
        std::printf("%s: %s: %s\n", shown(where).c_str(), f.is_error ? "error" : "note",
                    shown(f.text).c_str());
        errors += f.is_error;
    }
    if (findings.empty())
        std::printf("no problems found\n");
    else
        std::printf("%d error%s, %d note%s\n", errors, errors == 1 ? "" : "s",
                    int(findings.size()) - errors, findings.size() - errors == 1 ? "" : "s");
    return findings.empty() ? 0 : 1;
}

} // namespace inspect
