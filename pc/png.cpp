#include "pc/png.hpp"

#include "pc/machine.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

// A new hidden file beside path, named so that no other writer takes it and
// nobody looking for the picture's name finds it; mode 0666 less the umask,
// as the picture itself would be made.
File temporary_beside(const std::string& path, std::string& temp) {
    static unsigned attempt = 0;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(dir.size());
    for (int tries = 0; tries < 100; ++tries) {
        temp =
            dir + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt++);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (std::FILE* f = fdopen(fd, "wb")) return File(f);
            close(fd);
            unlink(temp.c_str());
            break;
        }
        if (errno != EEXIST) break;
    }
    return nullptr;
}

// Why it failed, or nothing.
std::optional<std::string> write_png_file(std::FILE* out, const std::string& path,
                                          const uint32_t* argb, int width, int height) {
    std::string message;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "out of memory";
    }
    std::vector<png_byte> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return path + ": " + message;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = argb + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = png_byte(src[x] >> 16);
            row[3 * x + 1] = png_byte(src[x] >> 8);
            row[3 * x + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(out) != 0 || std::ferror(out)) return path + ": " + std::strerror(errno);
    return {};
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

} // namespace

std::optional<std::string> refuse_picture_destination(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt; // a new file
        if (errno == ELOOP) return path + " is a link, and only a file is replaced by a picture";
        return path + " cannot be looked at (" + std::strerror(errno) +
               "), so it is not replaced by a picture";
    }
    struct stat st {};
    std::optional<std::string> why;
    uint32_t magic = 0;
    if (fstat(fd, &st) != 0) {
        why = path + " cannot be looked at (" + std::strerror(errno) + ")";
    } else if (!S_ISREG(st.st_mode)) {
        why = path + " is " + kind_of(st.st_mode) + ", not a file: no picture is written there";
    } else if (pread(fd, &magic, sizeof magic, 0) == ssize_t(sizeof magic) &&
               magic == kMachineMagic) {
        why = path + " is the machine file of a PC: no picture is written there";
    }
    close(fd);
    return why;
}

// Written under a temporary name and renamed into place: a failed write
// leaves no half picture, and an old file of that name stays whole until the
// new one is complete. The rename would replace whatever has the name, so
// the name is looked at first, and again just before.
std::optional<std::string> write_png(const std::string& path, const uint32_t* argb, int width,
                                     int height) {
    if (width <= 0 || height <= 0) return "empty picture";
    if (auto why = refuse_picture_destination(path)) return why;
    std::string temp;
    File file = temporary_beside(path, temp);
    if (!file) return path + ": " + std::strerror(errno);
    std::optional<std::string> error = write_png_file(file.get(), path, argb, width, height);
    if (std::fclose(file.release()) != 0 && !error) error = path + ": " + std::strerror(errno);
    if (!error) error = refuse_picture_destination(path);
    if (!error && std::rename(temp.c_str(), path.c_str()) != 0)
        error = path + ": " + std::strerror(errno);
    if (error) unlink(temp.c_str());
    return error;
}

namespace {

// Why it failed, or an empty text; picture's pixels live outside the frame
// that libpng jumps back to.
std::string read_png_file(std::FILE* in, const std::string& path, PngPicture& picture) {
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": " + message;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + ": interlaced PNG files are not read";
    }
    // Every form becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    picture.width = int(png_get_image_width(png, info));
    picture.height = int(png_get_image_height(png, info));
    const size_t width = size_t(picture.width);
    row.resize(png_get_rowbytes(png, info));
    std::vector<uint32_t>& argb = picture.argb;
    argb.assign(width * size_t(picture.height), 0);
    for (size_t y = 0; y < size_t(picture.height); ++y) {
        png_read_row(png, row.data(), nullptr);
        for (size_t x = 0; x < width; ++x)
            argb[y * width + x] = 0xFF000000u | uint32_t(row[4 * x]) << 16 |
                                  uint32_t(row[4 * x + 1]) << 8 | row[4 * x + 2];
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

} // namespace

PngPicture read_png(const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) return {path + ": " + std::strerror(errno)};
    PngPicture picture;
    if (std::string error = read_png_file(file.get(), path, picture); !error.empty())
        return {std::move(error)}; // nothing of a picture read part way
    return picture;
}

namespace {

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

// XDG_PICTURES_DIR="$HOME/Bilder" as xdg-user-dirs writes it: a quoted
// absolute path or one after $HOME/. "" when the file has no such line.
std::string pictures_in_user_dirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dir = config && *config == '/' ? config : home + "/.config";
    std::ifstream in(dir + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        if (!line.starts_with(key) || !line.ends_with('"') || line.size() <= key.size()) continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.starts_with("$HOME/")) value = home + value.substr(5);
        if (value.starts_with('/')) return value;
    }
    return {};
}

} // namespace

std::string screenshot_directory() {
    const std::string home = home_directory();
    std::string pictures;
    if (const char* set = std::getenv("XDG_PICTURES_DIR"); set && *set == '/') pictures = set;
    if (pictures.empty()) pictures = pictures_in_user_dirs(home);
    if (pictures.empty()) pictures = home + "/Pictures";
    if (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
    return pictures + "/Skavo";
}

} // namespace pc
