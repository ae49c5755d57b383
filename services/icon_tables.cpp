#include "services/icon_tables.hpp"

#include "pc/drives.hpp"
#include "pc/whole_files.hpp"
#include "services/runtime.hpp"

#include <vector>

namespace {

std::string system_dir(std::string_view install_dir) {
    return std::string(install_dir) + "system";
}

std::string host_dir_of(const std::string& host_path) {
    return host_path.substr(0, host_path.rfind('/'));
}

std::string host_name_in_dir(const std::string& host_path) {
    return host_path.substr(host_path.rfind('/') + 1);
}

} // namespace

IconTablesLock::IconTablesLock(std::string_view install_dir) {
    const std::string dos = system_dir(install_dir);
    const pc::HostPath dir = pc::resolve(dos);
    if (dir.error != pc::DosError::none || !dir.exists || !dir.is_directory) return;
    lock_ = std::make_unique<pc::DirectoryLock>(dir.host);
    if (lock_->is_held()) return;
    failure_ = lock_->error() == pc::DosError::access_denied
                   ? "Die Icons werden gerade von einem anderen Programm geaendert: " + dos +
                         "\\ bleibt gesperrt"
                   : dos + "\\ - " + services::error_words(lock_->error());
}

IconTablesLock::~IconTablesLock() = default;

std::string IconTables::name(int i) const {
    return i >= 1 && i <= int(names.lines.size()) ? names.lines[size_t(i - 1)] : "";
}

std::string finish_icon_change(std::string_view install_dir) {
    const IconTablesLock lock(install_dir);
    if (!lock.failure().empty()) return lock.failure();
    const std::string dos = system_dir(install_dir);
    const pc::HostPath dir = pc::resolve(dos);
    // Without the directory there is nothing to finish; reading the tables says the rest.
    if (dir.error != pc::DosError::none || !dir.exists || !dir.is_directory) return {};
    const pc::FileChangeRecovery recovery = pc::finish_file_change(dir.host);
    if (recovery.error == pc::DosError::none) return {};
    return "Unterbrochene Aenderung nicht beendet: " + dos + "\\ - " +
           services::error_words(recovery.error);
}

std::string read_icon_tables(std::string_view install_dir, IconTables& tables) {
    const IconTablesLock lock(install_dir);
    if (!lock.failure().empty()) return lock.failure();
    if (std::string failure = finish_icon_change(install_dir); !failure.empty()) return failure;
    const std::string dir = system_dir(install_dir) + "\\";
    for (auto [name, file] :
         {std::pair{"icon.sys", &tables.commands}, std::pair{"icon.dat", &tables.names},
          std::pair{"system.sys", &tables.images}})
        if (std::string failure = read_line_file(dir + name, *file); !failure.empty())
            return failure;
    return {};
}

std::string icon_name_fault(std::string_view name) {
    for (const char c : name) {
        const auto code = uint8_t(c);
        if (code < 0x20 || code == 0x7F)
            return "Der Name enthaelt ein Steuerzeichen (Code " + std::to_string(code) +
                   "): der Desktop zeigt es nicht.";
    }
    return {};
}

std::string new_icon_name_fault(std::string_view name) {
    if (name.empty()) return "Kein Name: ein Icon-Name hat 1 bis 20 Zeichen.";
    if (std::string fault = icon_name_fault(name); !fault.empty()) return fault;
    if (name.size() > kMaxIconNameLength)
        return "Der Name hat " + std::to_string(name.size()) +
               " Zeichen: der Desktop zeigt hoechstens 20 ganz.";
    for (const char c : name)
        if (uint8_t(c) > 126)
            return "Der Name enthaelt ein Zeichen, das die Schrift des Desktops nicht hat (Code " +
                   std::to_string(uint8_t(c)) + "); Umlaute bitte als ae, oe, ue, ss.";
    return {};
}

std::string remove_icon(IconTables& tables, int i) {
    if (i < 1 || i > tables.count()) return "Kein Icon " + std::to_string(i) + ".";
    if (tables.count() == 1) return "Das letzte Icon bleibt: ohne Icon startet der Desktop nicht.";
    auto take = [](LineFile& f, size_t line) {
        if (line < f.lines.size()) f.lines.erase(f.lines.begin() + long(line));
    };
    take(tables.commands, size_t(i - 1));
    take(tables.names, size_t(i - 1)); // a short icon.dat without the line stays as it is
    take(tables.images, size_t(i));
    return {};
}

std::string rename_icon(IconTables& tables, int i, std::string_view name) {
    if (i < 1 || i > tables.count()) return "Kein Icon " + std::to_string(i) + ".";
    if (std::string fault = icon_name_fault(name); !fault.empty()) return fault;
    std::vector<std::string>& names = tables.names.lines;
    if (int(names.size()) < i) names.resize(size_t(i));
    names[size_t(i - 1)] = std::string(name);
    return {};
}

std::string append_icon(IconTables& tables, std::string_view command, std::string_view name,
                        std::string_view picture) {
    if (tables.count() >= kMaxIcons)
        return "Kein Platz: der Desktop zeigt hoechstens " + std::to_string(kMaxIcons) + " Icons.";
    if (std::string fault = new_icon_name_fault(name); !fault.empty()) return fault;
    const size_t n = size_t(tables.count());
    // The new icon's lines follow the last icon's, whatever else the tables hold.
    tables.commands.lines.emplace_back(command);
    if (tables.names.lines.size() < n) tables.names.lines.resize(n);
    tables.names.lines.insert(tables.names.lines.begin() + long(n), std::string(name));
    if (tables.images.lines.size() < n + 1) tables.images.lines.resize(n + 1);
    tables.images.lines.insert(tables.images.lines.begin() + long(n + 1), std::string(picture));
    return {};
}

std::string write_icon_tables(const IconTables& old, const IconTables& changed) {
    std::vector<pc::FileChange> files;
    std::vector<const LineFile*> sources;
    const std::string dir = host_dir_of(changed.commands.host_path);
    for (auto [before, after] :
         {std::pair{&old.commands, &changed.commands}, std::pair{&old.names, &changed.names},
          std::pair{&old.images, &changed.images}}) {
        if (before->lines == after->lines) continue;
        // The three lie side by side; a change spans one directory.
        if (host_dir_of(after->host_path) != dir)
            return "Nichts geaendert: " + after->dos_path + " - " +
                   services::error_words(pc::DosError::access_denied);
        files.push_back({host_name_in_dir(after->host_path), joined_lines(after->lines)});
        sources.push_back(after);
    }
    if (files.empty()) return {};
    const pc::DirectoryLock lock(dir);
    if (!lock.is_held())
        return "Nichts geaendert: " + changed.commands.dos_path + " - " +
               services::error_words(lock.error());
    // What was read is still there: else this would undo another program's change.
    for (const LineFile* before : {&old.commands, &old.names, &old.images}) {
        LineFile now;
        if (std::string failure = read_line_file(before->dos_path, now); !failure.empty())
            return "Nichts geaendert: " + failure;
        if (now.lines != before->lines)
            return "Nichts geaendert: " + before->dos_path +
                   " wurde inzwischen von einem anderen Programm geaendert";
    }
    const pc::FileChangeResult result = pc::change_files(dir, files);
    if (result.error == pc::DosError::none) return {};
    const std::string& any = changed.commands.dos_path;
    std::string where = any.substr(0, any.rfind('\\') + 1); // the journal lies in the directory
    for (size_t k = 0; k < files.size(); ++k)
        if (files[k].name == result.failed_name) where = sources[k]->dos_path;
    if (!result.is_made)
        return "Nichts geaendert: " + where + " - " + services::error_words(result.error);
    return "Nur teilweise gespeichert: " + where + " - " + services::error_words(result.error) +
           "; der Rest folgt beim naechsten Start";
}
