#include "services/program_adding.hpp"

#include "drawing_state.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/host_files.hpp"
#include "pc/whole_files.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A DOS program and the files beside it are copied up to these bounds: a
// program of the PC is at most a few hundred KB.
constexpr size_t kMaxCopiedFile = 64 * 1024 * 1024;
constexpr size_t kMaxCopiedTotal = 256 * 1024 * 1024;
constexpr int kMaxCopiedEntries = 4096;
constexpr int kMaxCopiedDepth = 8;

std::string words(pc::DosError error) {
    return std::string(error_message(services::error_code_of(error)));
}

std::string extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : pc::upper_text(name.substr(dot));
}

std::string file_name_of(const std::string& host) {
    return fs::path(host).filename().string();
}

// Strokes of the initials on a grid 4 wide and 6 high, y downwards: each
// string a run of points "xy" drawn as one line, runs apart by a blank.
const char* strokes_of(char c) {
    switch (c) {
    case 'A': return "0602204246 0343";
    case 'B': return "06003041423303 33444536 0636";
    case 'C': return "40100105 1646";
    case 'D': return "00063645413000";
    case 'E': return "40000646 0333";
    case 'F': return "400006 0333";
    case 'G': return "413010010516364543 4323";
    case 'H': return "0006 4046 0343";
    case 'I': return "1030 2026 1636";
    case 'J': return "4045361605";
    case 'K': return "0006 4004 1346";
    case 'L': return "000646";
    case 'M': return "0600234046";
    case 'N': return "06004640";
    case 'O': return "103041453616050110";
    case 'P': return "06003041423303";
    case 'Q': return "103041453616050110 2446";
    case 'R': return "06003041423303 2346";
    case 'S': return "413010010213334445361605";
    case 'T': return "0040 2026";
    case 'U': return "000516364540";
    case 'V': return "002640";
    case 'W': return "0016233640";
    case 'X': return "0046 4006";
    case 'Y': return "002340 2326";
    case 'Z': return "00400646";
    case '0': return "103041453616050110 4105";
    case '1': return "112026 1636";
    case '2': return "011030414206 0646";
    case '3': return "0040223243453616 05";
    case '4': return "363004 0444";
    case '5': return "40000333444536 06";
    case '6': return "30100105163645443303";
    case '7': return "004016";
    case '8': return "1030414233130405163645443313 130201 0110";
    case '9': return "43130201103041453616";
    default: return "";
    }
}

char initial_of(std::string_view name) {
    for (const char c : name) {
        const char u = pc::upper(c);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return u;
    }
    return 0;
}

std::string signed_number(int n) {
    return (n < 0 ? "-" : "+") + std::to_string(n < 0 ? -n : n);
}

// The initial's strokes from the pen at the grid's (0, 0), back there at the end.
std::string letter_moves(char c) {
    std::string moves;
    int at_x = 0, at_y = 0;
    const std::string_view all = strokes_of(c);
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = std::min(all.find(' ', start), all.size());
        for (size_t k = start; k + 1 < end; k += 2) {
            const int x = all[k] - '0', y = all[k + 1] - '0';
            moves +=
                (k == start ? "BM" : "M") + signed_number(x - at_x) + "," + signed_number(y - at_y);
            at_x = x;
            at_y = y;
        }
        start = end + 1;
    }
    if (at_x != 0 || at_y != 0) moves += "BM" + signed_number(-at_x) + "," + signed_number(-at_y);
    return moves;
}

struct Undo {
    std::vector<std::string> paths; // made by this add, removed again on a failure
    bool is_kept = false;
    ~Undo() {
        if (is_kept) return;
        std::error_code ec;
        for (auto p = paths.rbegin(); p != paths.rend(); ++p) fs::remove_all(*p, ec);
    }
};

std::string host_failure(const std::string& what, int error) {
    return what + " - " + words(pc::dos_error_from_errno(error));
}

// One regular file copied whole to a name that is not there yet.
std::string copy_file(const std::string& from, const std::string& to, size_t& total) {
    pc::WholeFile file = pc::read_small_host_file(from, kMaxCopiedFile);
    if (file.how == pc::WholeRead::not_a_file) return from + " - keine gewoehnliche Datei";
    if (file.how == pc::WholeRead::too_large) return from + " - zu gross (hoechstens 64 MB)";
    if (file.how != pc::WholeRead::read) return from + " - " + words(file.error);
    total += file.bytes.size();
    if (total > kMaxCopiedTotal) return from + " - zusammen zu gross (hoechstens 256 MB)";
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return host_failure(to, errno);
    pc::DosError error = pc::write_host(fd, file.bytes.data(), file.bytes.size());
    if (error == pc::DosError::none && fsync(fd) != 0) error = pc::dos_error_from_errno(errno);
    const pc::DosError closed = pc::close_host(fd);
    if (error == pc::DosError::none) error = closed;
    if (error != pc::DosError::none) return to + " - " + words(error);
    return {};
}

// The files beside a DOS program, directories too, never following a link
// (it may lead anywhere) and skipping what is no file or directory.
std::string copy_directory(const std::string& from, const std::string& to, int depth, int& entries,
                           size_t& total, const std::string& skip) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(from, ec)) {
        if (++entries > kMaxCopiedEntries)
            return from + " - mehr als " + std::to_string(kMaxCopiedEntries) + " Dateien";
        const std::string name = e.path().filename().string();
        const std::string target = to + "/" + name;
        if (e.path().string() == skip || !pc::find_entry(to, name).empty()) continue;
        const fs::file_status st = e.symlink_status(ec);
        if (fs::is_regular_file(st)) {
            if (std::string failure = copy_file(e.path().string(), target, total); !failure.empty())
                return failure;
        } else if (fs::is_directory(st) && depth < kMaxCopiedDepth) {
            if (mkdir(target.c_str(), 0755) != 0) return host_failure(target, errno);
            if (std::string failure =
                    copy_directory(e.path().string(), target, depth + 1, entries, total, skip);
                !failure.empty())
                return failure;
        }
    }
    if (ec) return host_failure(from, ec.value());
    return {};
}

bool is_on_drive_as_command(const std::string& host, std::string& dos) {
    const std::optional<std::string> on_drive = pc::dos_path_of(host);
    if (!on_drive) return false;
    const std::string& d = *on_drive;
    if (d.size() > kMaxCommandLength || to_lower(right_part(d, 3)) != "exe") return false;
    for (const char c : d)
        if (uint8_t(c) <= 32 || uint8_t(c) == 0x7F) return false;
    dos = d;
    return true;
}

std::string picture_fault(std::string_view picture) {
    if (picture.empty() || picture.size() > 64 ||
        picture.find_first_of("\\/:*?<>|\" ") != std::string_view::npos || picture == "." ||
        picture == "..")
        return "Ungueltiger Bildname: \"" + std::string(picture) +
               "\" (ein Name ohne Pfad, ohne Leer- und Sonderzeichen)";
    for (const char c : picture)
        if (uint8_t(c) < 33 || uint8_t(c) > 126)
            return "Ungueltiger Bildname: ein Zeichen mit Code " + std::to_string(uint8_t(c));
    return {};
}

// A picture name for a new picture that is not there yet: the program's own.
std::string free_picture_name(const std::string& icons_host, const std::string& base) {
    std::string stem;
    for (const char c : pc::lower_text(base))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') stem += c;
    if (stem.empty()) stem = "programm";
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? stem : stem + std::to_string(n);
        if (pc::find_entry(icons_host, name).empty()) return name;
    }
    return {};
}

} // namespace

std::string free_dos_name(std::string_view host_name, const std::string& host_dir,
                          std::string_view extension) {
    std::string stem(
        host_name.substr(0, host_name.rfind('.') == 0 ? host_name.size() : host_name.rfind('.')));
    std::string base;
    for (const char c : pc::upper_text(stem))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') base += c;
    if (base.empty()) base = "PROGRAMM";
    const auto is_taken = [&](const std::string& name) {
        return !pc::find_entry(host_dir, pc::host_name_of(name + std::string(extension))).empty() ||
               !pc::find_entry(host_dir, pc::host_name_of(name)).empty();
    };
    if (const std::string whole = base.substr(0, 8); !is_taken(whole))
        return whole + std::string(extension);
    for (int n = 1; n <= 99; ++n) {
        const std::string tail = "~" + std::to_string(n);
        const std::string name = base.substr(0, 8 - tail.size()) + tail;
        if (!is_taken(name)) return name + std::string(extension);
    }
    return {};
}

std::vector<std::string> new_picture_lines(std::string_view name) {
    // Colours a white initial shows on; the name picks one, so pictures differ.
    static constexpr std::array<int, 9> kBackgrounds{1, 2, 3, 4, 5, 6, 8, 9, 13};
    unsigned hash = 0;
    for (const char c : name) hash = hash * 31 + uint8_t(c);
    const int colour = kBackgrounds[hash % kBackgrounds.size()];
    std::vector<std::string> lines;
    lines.push_back("TA0S4");                               // whatever the pictures before left
    lines.push_back("C0R31D31L31U31BM+1,+1C15R29BM-29,+0"); // the frame, a light top edge
    for (int block = 0; block < 4; ++block) {
        std::string rows = "C" + std::to_string(colour);
        for (int r = 0; r < 7; ++r) rows += "BM+0,+1R29BM-29,+0";
        lines.push_back(rows);
    }
    lines.push_back("BM+0,+1C7R29BM-29,+0"); // the shaded bottom edge, at row 30
    const char initial = initial_of(name);
    if (initial != 0) {
        const std::string moves = letter_moves(initial);
        // From (1, 30) to the initial's top left at (11, 10); twice, a pixel apart, for weight.
        lines.push_back("BM+10,-20C15S8" + moves + "S4BM+1,+0S8" + moves + "S4");
    }
    return lines;
}

std::string write_new_picture(std::string_view install_dir, std::string_view picture,
                              std::string_view initial) {
    if (std::string fault = picture_fault(picture); !fault.empty()) return fault;
    const std::string dos = std::string(install_dir) + "system\\icons\\" + std::string(picture);
    const pc::HostPath at = pc::resolve_for_writing(dos, pc::NewEntry::file);
    if (at.error != pc::DosError::none) return dos + " - " + words(at.error);
    if (at.exists) return dos + " - gibt es schon; nicht ueberschrieben";
    if (std::string failure = replace_file(dos, joined_lines(new_picture_lines(initial)));
        !failure.empty())
        return dos + " - " + failure;
    return {};
}

std::string add_program(const ProgramToAdd& program, AddedIcon& added) {
    added = {};
    const std::string& install_dir = program.install_dir;
    if (std::string fault = new_icon_name_fault(program.name); !fault.empty()) return fault;
    IconTables old;
    if (std::string failure = read_icon_tables(install_dir, old); !failure.empty()) return failure;
    if (old.count() >= kMaxIcons)
        return "Kein Platz: der Desktop zeigt hoechstens " + std::to_string(kMaxIcons) + " Icons.";

    const std::string shown_file = pc::dos_name_of(program.host_file);
    const pc::ImageKind kind = pc::program_image_kind(program.host_file);
    switch (kind) {
    case pc::ImageKind::missing: return "Nicht gefunden: " + shown_file;
    case pc::ImageKind::not_a_file: return "Kein Programm: " + shown_file + " ist keine Datei";
    case pc::ImageKind::batch:
        return "Kein Programm: " + shown_file +
               " ist eine Stapeldatei; der Desktop startet von einem Icon nur Programme "
               "(Namen auf .EXE). Sie laeuft ueber \"Ausfueren\".";
    case pc::ImageKind::not_program:
        return "Kein Programm: " + shown_file +
               " (kein Linux-Programm mit x-Recht, kein Skript mit #!, kein DOS-Programm)";
    default: break;
    }
    if (program.with_dir && kind != pc::ImageKind::dos)
        return "Nur ein DOS-Programm bringt sein Verzeichnis mit (--with-dir)";

    const std::string icons_dos = install_dir + "system\\icons";
    const pc::HostPath icons = pc::resolve(icons_dos);
    if (icons.error != pc::DosError::none || !icons.is_directory)
        return "Nicht gefunden: " + icons_dos + "\\";
    std::string picture = program.picture;
    if (!picture.empty()) {
        if (std::string fault = picture_fault(picture); !fault.empty()) return fault;
        if (!is_small_file(icons_dos + "\\" + picture, kMaxTableBytes))
            return "Kein Bild " + icons_dos + "\\" + picture;
    }

    Undo undo;
    std::string command;
    if (is_on_drive_as_command(program.host_file, command)) {
        added.placed = AddedIcon::Placed::in_place;
    } else {
        const std::string progs_dos = install_dir + "PROGS";
        const pc::HostPath progs = pc::resolve_for_writing(progs_dos, pc::NewEntry::directory);
        if (progs.error != pc::DosError::none) return progs_dos + "\\ - " + words(progs.error);
        if (!progs.exists) {
            if (mkdir(progs.host.c_str(), 0755) != 0) return host_failure(progs_dos, errno);
            undo.paths.push_back(progs.host);
        } else if (!progs.is_directory) {
            return progs_dos + " - " + words(pc::DosError::access_denied);
        }
        const std::string dos_name = free_dos_name(file_name_of(program.host_file), progs.host);
        if (dos_name.empty()) return "Kein freier DOS-Name in " + progs_dos + "\\";
        const std::string host_name = pc::host_name_of(dos_name);
        if (pc::is_program_image(kind)) {
            std::error_code ec;
            const fs::path target = fs::canonical(program.host_file, ec);
            if (ec) return host_failure(shown_file, ec.value());
            const std::string link = progs.host + "/" + host_name;
            if (symlink(target.c_str(), link.c_str()) != 0)
                return host_failure(progs_dos + "\\" + dos_name, errno);
            undo.paths.push_back(link);
            command = progs_dos + "\\" + dos_name;
            added.placed = AddedIcon::Placed::linked;
        } else if (!program.with_dir) {
            size_t total = 0;
            const std::string copy = progs.host + "/" + host_name;
            undo.paths.push_back(copy);
            if (std::string failure = copy_file(program.host_file, copy, total); !failure.empty())
                return "Nicht kopiert: " + pc::dos_name_of(failure);
            command = progs_dos + "\\" + dos_name;
            added.placed = AddedIcon::Placed::copied;
        } else {
            // Its own directory, named as the program, holds it and what lay beside it.
            const std::string dir_name = dos_name.substr(0, dos_name.size() - 4);
            const std::string dir = progs.host + "/" + pc::host_name_of(dir_name);
            if (mkdir(dir.c_str(), 0755) != 0)
                return host_failure(progs_dos + "\\" + dir_name, errno);
            undo.paths.push_back(dir);
            size_t total = 0;
            int entries = 0;
            if (std::string failure = copy_file(program.host_file, dir + "/" + host_name, total);
                !failure.empty())
                return "Nicht kopiert: " + pc::dos_name_of(failure);
            const std::string beside = fs::path(program.host_file).parent_path().string();
            if (std::string failure = copy_directory(beside.empty() ? "." : beside, dir, 1, entries,
                                                     total, program.host_file);
                !failure.empty())
                return "Nicht kopiert: " + pc::dos_name_of(failure);
            command = progs_dos + "\\" + dir_name + "\\" + dos_name;
            added.placed = AddedIcon::Placed::copied;
        }
    }

    if (picture.empty()) {
        const std::string base = command.substr(command.rfind('\\') + 1);
        picture = free_picture_name(icons.host, base.substr(0, base.rfind('.')));
        if (picture.empty()) return "Kein freier Bildname in " + icons_dos + "\\";
        if (std::string failure = write_new_picture(install_dir, picture, program.name);
            !failure.empty())
            return failure;
        undo.paths.push_back(icons.host + "/" + pc::host_name_of(picture));
        added.is_picture_new = true;
    }

    IconTables changed = old;
    if (std::string refused = append_icon(changed, command, program.name, picture);
        !refused.empty())
        return refused;
    const std::string failure = write_icon_tables(old, changed);
    // Partly written is decided: the rest follows at the next start, so it all stays.
    if (!failure.empty() && failure.rfind("Nichts geaendert", 0) == 0) return failure;
    undo.is_kept = true;
    added.number = changed.count();
    added.command = command;
    added.picture = picture;
    return failure;
}

std::string host_file_of(std::string_view dos_path) {
    const pc::HostPath host = pc::resolve(dos_path);
    return host.error == pc::DosError::none && host.exists ? host.host : "";
}

std::string list_program_directory(std::string_view dos_dir, std::vector<ListedEntry>& entries) {
    entries.clear();
    const pc::HostPath dir = pc::resolve(dos_dir);
    if (dir.error != pc::DosError::none) return words(dir.error);
    if (!dir.exists || !dir.is_directory) return words(pc::DosError::path_not_found);
    std::vector<ListedEntry> dirs, files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.host, ec)) {
        const std::string host_name = e.path().filename().string();
        if (host_name.empty() || host_name[0] == '.') continue;
        const fs::file_status st = e.status(ec); // a link counts as what it leads to
        const std::string name = pc::dos_name_of(host_name);
        if (fs::is_directory(st)) {
            dirs.push_back({name, true});
        } else if (fs::is_regular_file(st)) {
            const std::string extension = extension_of(name);
            if (extension == ".EXE" || extension == ".COM" || extension == ".BAT")
                files.push_back({name, false});
        }
        if (dirs.size() + files.size() >= kMaxListed) break;
    }
    const auto by_name = [](const ListedEntry& a, const ListedEntry& b) {
        return pc::upper_text(a.name) < pc::upper_text(b.name);
    };
    std::sort(dirs.begin(), dirs.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    entries = std::move(dirs);
    entries.insert(entries.end(), files.begin(), files.end());
    return ec ? words(pc::dos_error_from_errno(ec.value())) : "";
}

std::vector<std::string> installed_pictures(std::string_view install_dir) {
    std::vector<std::string> pictures;
    const std::string icons_dos = std::string(install_dir) + "system\\icons";
    const pc::HostPath dir = pc::resolve(icons_dos);
    if (dir.error != pc::DosError::none || !dir.is_directory) return pictures;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.host, ec)) {
        const std::string name = pc::dos_name_of(e.path().filename().string());
        if (name.empty() || name[0] == '.' || !picture_fault(name).empty()) continue;
        if (is_small_file(icons_dos + "\\" + name, kMaxTableBytes)) pictures.push_back(name);
        if (pictures.size() >= kMaxListed) break;
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

std::vector<char> drive_letters() {
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (pc::drive_root(letter)) letters.push_back(letter);
    return letters;
}

MacroCarry macro_carry() {
    const services::DrawingState& state = services::drawing_state();
    return {state.scale, state.angle_degrees};
}

void set_macro_carry(MacroCarry carry) {
    services::DrawingState& state = services::drawing_state();
    state.scale = carry.scale;
    state.angle_degrees = carry.angle_degrees;
}
