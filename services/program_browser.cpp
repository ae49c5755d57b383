#include "services/program_browser.hpp"

#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "services/initials_picture.hpp"
#include "services/installation_files.hpp"
#include "services/runtime.hpp"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : pc::upper_text(name.substr(dot));
}

} // namespace

bool is_archive_name(std::string_view name) {
    const std::string e = extension_of(name);
    return e == ".ZIP" || e == ".7Z" || e == ".LZH" || e == ".LHA";
}

std::string host_file_of(std::string_view dos_path) {
    const pc::HostPath host = pc::resolve(dos_path);
    return host.error == pc::DosError::none && host.exists ? host.host : "";
}

std::string list_program_directory(std::string_view dos_dir, std::vector<ListedEntry>& entries) {
    entries.clear();
    const pc::HostPath dir = pc::resolve(dos_dir);
    if (dir.error != pc::DosError::none) return services::error_words(dir.error);
    if (!dir.exists || !dir.is_directory)
        return services::error_words(pc::DosError::path_not_found);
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
            if (extension == ".EXE" || extension == ".COM" || extension == ".BAT" ||
                is_archive_name(name))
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
    return ec ? services::error_words(pc::dos_error_from_errno(ec.value())) : "";
}

std::vector<std::string> installed_pictures(std::string_view install_dir) {
    std::vector<std::string> pictures;
    const std::string icons_dos = std::string(install_dir) + "system\\icons";
    const pc::HostPath dir = pc::resolve(icons_dos);
    if (dir.error != pc::DosError::none || !dir.is_directory) return pictures;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.host, ec)) {
        const std::string name = pc::dos_name_of(e.path().filename().string());
        if (name.empty() || name[0] == '.' || !picture_name_fault(name).empty()) continue;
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
