// Disk images as drives: a floppy image at A: or B:, a CD image at D: to Y:.
// The engine mounts the image itself; the PC's own side sees the image's
// files as a read-only drive (where the launcher could unpack them) or, for a
// CD image it cannot read (.cue/.bin), not at all. The table the launcher
// hands its programs is SKAVO_DRIVE_IMAGES, "A=/x/disk.img;D=/x/game.iso".
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

enum class DiskKind { floppy, cdrom };

struct DiskImage {
    DiskKind kind = DiskKind::floppy;
    std::string file;            // the host file, absolute and without links
    bool is_engine_only = false; // a .cue/.bin the PC's side cannot read
};
using DiskImages = std::map<char, DiskImage>;

// What a file's name makes it (.img, .ima: a floppy; .iso: a CD; .cue, .bin:
// a CD for the engine only); nothing for any other name.
std::optional<DiskImage> disk_image_of(std::string_view name);
// Whether a drive of that kind may have the letter: DOS looks for floppies
// at A: and B: and for CD-ROMs after the hard disk C:.
bool is_disk_letter(DiskKind kind, char letter);
// A host file as the image of a drive: its kind, its path made absolute
// without links, and checked to be a regular file.
enum class DiskFault {
    none,
    not_image_name,
    missing,
    not_regular_file,
    wrong_letter,
    separator_in_path
};
DiskFault read_disk_image(const std::string& host, char letter, DiskImage& out);

std::string disk_images_setting(const DiskImages& images);
// From SKAVO_DRIVE_IMAGES; malformed entries are ignored.
DiskImages disk_images();
std::optional<DiskImage> disk_image(char letter);
// What the PC's side says of a drive that only the engine reads.
std::string engine_only_words(char letter);

} // namespace pc
