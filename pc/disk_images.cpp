#include "pc/disk_images.hpp"

#include "pc/dos_names.hpp"
#include "pc/dos_path.hpp"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace pc {

namespace {

std::string extension_of(std::string_view name) {
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : upper_text(name.substr(dot));
}

} // namespace

std::optional<DiskImage> disk_image_of(std::string_view name) {
    const std::string e = extension_of(name);
    DiskImage image;
    if (e == ".IMG" || e == ".IMA") return image;
    image.kind = DiskKind::cdrom;
    if (e == ".ISO") return image;
    image.is_engine_only = true;
    if (e == ".CUE" || e == ".BIN") return image;
    return std::nullopt;
}

bool is_disk_letter(DiskKind kind, char letter) {
    letter = upper(letter);
    return kind == DiskKind::floppy ? letter == 'A' || letter == 'B'
                                    : letter >= 'D' && letter <= 'Y';
}

DiskFault read_disk_image(const std::string& host, char letter, DiskImage& out) {
    const std::optional<DiskImage> kind = disk_image_of(host);
    if (!kind) return DiskFault::not_image_name;
    std::error_code ec;
    const std::string file = std::filesystem::canonical(host, ec).string();
    struct stat st {};
    if (ec == std::errc::no_such_file_or_directory) return DiskFault::missing;
    // A device or a FIFO would give the engine, and the unpacking, no end.
    if (ec || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return DiskFault::not_regular_file;
    if (!is_disk_letter(kind->kind, letter)) return DiskFault::wrong_letter;
    if (file.find(';') != std::string::npos) return DiskFault::separator_in_path;
    out = *kind;
    out.file = file;
    return DiskFault::none;
}

std::string disk_images_setting(const DiskImages& images) {
    std::string setting;
    for (const auto& [letter, image] : images) {
        if (!setting.empty()) setting += ';';
        setting += std::string(1, letter) + "=" + image.file;
    }
    return setting;
}

DiskImages disk_images() {
    DiskImages images;
    const char* setting = std::getenv("SKAVO_DRIVE_IMAGES");
    std::string_view rest = setting ? setting : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
        if (entry.size() < 3 || !is_drive_letter(entry[0]) || entry[1] != '=' || entry[2] != '/')
            continue;
        std::optional<DiskImage> image = disk_image_of(entry.substr(2));
        const char letter = upper(entry[0]);
        if (!image || !is_disk_letter(image->kind, letter)) continue;
        image->file = std::string(entry.substr(2));
        images[letter] = *image;
    }
    return images;
}

std::optional<DiskImage> disk_image(char letter) {
    const DiskImages images = disk_images();
    const auto found = images.find(upper(letter));
    if (found == images.end()) return std::nullopt;
    return found->second;
}

std::string engine_only_words(char letter) {
    return std::string("Laufwerk ") + upper(letter) + ": ist ein CD-Abbild nur fuer DOS-Programme";
}

} // namespace pc
