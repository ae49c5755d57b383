#include "services/program_adding.hpp"

#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/whole_files.hpp"
#include "services/initials_picture.hpp"
#include "services/installation_files.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct Undo {
    std::vector<std::string> paths; // made by this add, removed again on a failure
    bool is_kept = false;
    ~Undo() {
        if (is_kept) return;
        std::error_code ec;
        for (auto p = paths.rbegin(); p != paths.rend(); ++p) fs::remove_all(*p, ec);
    }
};

// Both regular files of the same bytes; a file larger than a program of the
// PC is no copy of one.
bool is_same_bytes(const std::string& a, const std::string& b) {
    constexpr size_t kLargest = 64 * 1024 * 1024;
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    const pc::WholeFile one = pc::read_small_host_file(a, kLargest);
    const pc::WholeFile other = pc::read_small_host_file(b, kLargest);
    return one.how == pc::WholeRead::read && other.how == pc::WholeRead::read &&
           one.bytes == other.bytes;
}

} // namespace

int icon_running(const IconTables& tables, const std::string& host_file, pc::ImageKind kind) {
    std::error_code ec;
    const fs::path program = fs::canonical(host_file, ec);
    if (ec) return 0;
    for (int i = 1; i <= tables.count(); ++i) {
        const std::string& command = tables.commands.lines[size_t(i - 1)];
        const pc::HostPath at = pc::resolve(command.substr(0, command.find(' ')));
        if (at.error != pc::DosError::none || !at.exists || at.is_directory) continue;
        const fs::path there = fs::canonical(at.host, ec);
        if (!ec && (there == program || (kind == pc::ImageKind::dos &&
                                         is_same_bytes(there.string(), program.string()))))
            return i;
    }
    return 0;
}

std::string add_program(const ProgramToAdd& program, AddedIcon& added) {
    added = {};
    const std::string& install_dir = program.install_dir;
    if (std::string fault = new_icon_name_fault(program.name); !fault.empty()) return fault;
    // From the read to the write no other add picks the same names or appends to the same tables.
    const IconTablesLock lock(install_dir);
    if (!lock.failure().empty()) return lock.failure();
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
    if (!program.is_again) {
        added.already = icon_running(old, program.host_file, kind);
        added.already_name = old.name(added.already);
        if (added.already != 0)
            return "Schon auf dem Desktop: Icon " + std::to_string(added.already) + " (" +
                   added.already_name + ")";
    }

    const std::string icons_dos = install_dir + "system\\icons";
    const pc::HostPath icons = pc::resolve(icons_dos);
    if (icons.error != pc::DosError::none || !icons.is_directory)
        return "Nicht gefunden: " + icons_dos + "\\";
    std::string picture = program.picture;
    if (!picture.empty()) {
        if (std::string fault = picture_name_fault(picture); !fault.empty()) return fault;
        if (!is_small_file(icons_dos + "\\" + picture, kMaxTableBytes))
            return "Kein Bild " + icons_dos + "\\" + picture;
    }

    Undo undo;
    PlacedProgram placed;
    if (std::string failure = program.stays_with_files && kind == pc::ImageKind::dos
                                  ? place_beside_its_files(program.host_file, placed, undo.paths)
                                  : place_program(install_dir, program.host_file, kind,
                                                  program.with_dir, placed, undo.paths);
        !failure.empty())
        return failure;
    const std::string& command = placed.command;
    added.placed = placed.how;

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
