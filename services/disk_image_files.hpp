// A disk image's files for the PC's own side: unpacked once into a cache of
// this user's (an ISO 9660 CD image through libarchive, a FAT floppy image
// through mtools), the same rules against hostile entries and bombs as an
// archive's, and then a read-only drive of the PC. A cache is keyed by the
// image file's device, inode, size and time, so a changed image is unpacked
// afresh; it is made under another name and renamed into place when whole,
// so a half-made one is never used. The files of an image no PC has used
// for a month go when another image is unpacked.
#pragma once
#include "pc/disk_images.hpp"
#include "pc/drives.hpp"

#include <cstdint>
#include <string>

namespace services {

// A CD holds at most about 870 MB; an image's files may have that much.
inline constexpr uint64_t kMaxImageBytes = 900ull << 20;
// For mtools to list or copy a floppy, on a loaded machine too.
inline constexpr int kImageTool_ms = 60000;

// $XDG_CACHE_HOME/skavo/images, else ~/.cache/skavo/images.
std::string image_cache_directory();

struct ImageFiles {
    std::string dir;   // the directory of its files, when they could be had
    std::string fault; // else why not, in German
};
// The image's files, unpacked now or found from before. An engine-only image
// (.cue/.bin) has none and no fault.
ImageFiles image_files(const pc::DiskImage& image);
// Each image's files made a drive among drives, its letter added to
// read_only: "" or, for the first that cannot be read, "--drive D=FILE: "
// and why (code page 437).
std::string add_image_drives(const pc::DiskImages& images, pc::DriveMap& drives,
                             std::string& read_only);

} // namespace services
