#include "services/dos_listing.hpp"

#include "pc/disk_images.hpp"

namespace services {

std::string path_words(pc::DosError error, std::string_view text) {
    if (text.size() >= 2 && text[1] == ':' && !pc::drive_root(text[0]))
        return pc::disk_image(text[0]) ? pc::engine_only_words(text[0]) : "Ungueltiges Laufwerk";
    switch (error) {
    case pc::DosError::bad_name: return "Ungueltiger Dateiname";
    case pc::DosError::file_not_found: return "Datei nicht gefunden";
    case pc::DosError::access_denied: return "Zugriff verweigert";
    case pc::DosError::disk_full: return "Diskette/Festplatte voll";
    default: return "Pfad nicht gefunden";
    }
}

std::string locate_listing(std::string_view text, bool is_directory_whole, PathListing& out) {
    out = PathListing{};
    pc::DosPath path = pc::parse_dos_path(text.empty() ? "." : text);
    if (path.error != pc::DosError::none) return path_words(path.error, text);
    // Where a directory is not taken whole, the last name is only a pattern:
    // looked up, a wildcard would read the directory's names for nothing.
    if (!is_directory_whole && !path.components.empty()) {
        pc::DosPath dir = path;
        dir.components.pop_back();
        const pc::HostPath parent = pc::resolve(dir);
        if (parent.error == pc::DosError::none && parent.exists && parent.is_directory) {
            out.pattern = path.components.back();
            out.host_dir = parent.host;
            out.dos_dir = std::move(dir);
            return "";
        }
    }
    const pc::HostPath host = pc::resolve(path);
    if (host.error != pc::DosError::none) return path_words(host.error, text);
    if (host.exists && host.is_directory && is_directory_whole) {
        out.host_dir = host.host;
        out.dos_dir = path;
        out.is_directory = true;
        return "";
    }
    if (path.components.empty()) return "Datei nicht gefunden";
    out.pattern = path.components.back();
    path.components.pop_back();
    const pc::HostPath parent = pc::resolve(path);
    if (parent.error != pc::DosError::none || !parent.exists || !parent.is_directory)
        return "Pfad nicht gefunden";
    out.host_dir = parent.host;
    out.dos_dir = path;
    return "";
}

} // namespace services
