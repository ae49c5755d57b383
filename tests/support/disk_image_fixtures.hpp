// Disk images made for a test with the tools a user makes them with: an ISO
// 9660 CD image by xorriso, a FAT floppy image by mtools.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Each file's path ('/' between directories) and bytes.
using ImageContents = std::vector<std::pair<std::string, std::string>>;

// A directory of a test's own for its images, with the images' cache in it
// (XDG_CACHE_HOME while it lives), removed at its end.
class ImageDirectory {
  public:
    ImageDirectory();
    ~ImageDirectory();
    ImageDirectory(const ImageDirectory&) = delete;
    ImageDirectory& operator=(const ImageDirectory&) = delete;
    const std::string& path() const { return dir_; }

  private:
    std::string dir_;
};

bool has_host_program(const std::string& name); // on PATH
// False when the tool is missing or failed: the test skips then.
bool make_cd_image(const std::string& path, const ImageContents& files);
bool make_floppy_image(const std::string& path, const ImageContents& files);
