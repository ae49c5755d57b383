#include "tests/support/disk_image_fixtures.hpp"

#include "pc/exec.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool run_quietly(const std::vector<std::string>& argv) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pc::SpawnOptions options;
    options.output_fd = quiet;
    const std::string program = "/usr/bin/" + argv[0];
    const pc::Spawned started = pc::spawn_program(program, argv, options);
    close(quiet);
    return started.pid > 0 && pc::wait_program(started.pid) == 0;
}

// The files in a fresh directory beside path: what the tool takes in.
std::string lay_out(const std::string& path, const ImageContents& files) {
    const std::string dir = path + ".files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : files) {
        const fs::path at = fs::path(dir) / name;
        fs::create_directories(at.parent_path());
        std::ofstream(at, std::ios::binary) << bytes;
    }
    return dir;
}

} // namespace

ImageDirectory::ImageDirectory() {
    std::string pattern = fs::temp_directory_path() / "skavo-images-XXXXXX";
    dir_ = mkdtemp(pattern.data());
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
}

ImageDirectory::~ImageDirectory() {
    unsetenv("XDG_CACHE_HOME");
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool has_host_program(const std::string& name) {
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

bool make_cd_image(const std::string& path, const ImageContents& files) {
    if (!has_host_program("xorriso")) return false;
    const std::string dir = lay_out(path, files);
    const bool is_made =
        run_quietly({"xorriso", "-as", "mkisofs", "-quiet", "-V", "SKAVO", "-o", path, dir});
    fs::remove_all(dir);
    return is_made;
}

bool make_floppy_image(const std::string& path, const ImageContents& files) {
    if (!has_host_program("mformat") || !has_host_program("mcopy")) return false;
    const std::string dir = lay_out(path, files);
    fs::remove(path);
    bool is_made = run_quietly({"mformat", "-C", "-f", "1440", "-v", "SKAVO", "-i", path, "::"});
    std::vector<std::string> copy{"mcopy", "-s", "-i", path};
    for (const auto& e : fs::directory_iterator(dir)) copy.push_back(e.path().string());
    copy.emplace_back("::/");
    if (is_made && copy.size() > 5) is_made = run_quietly(copy);
    fs::remove_all(dir);
    return is_made;
}
