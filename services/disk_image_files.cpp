#include "services/disk_image_files.hpp"

#include "pc/clock.hpp"
#include "pc/cp437.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/host_files.hpp"
#include "services/dos_engine.hpp"
#include "services/program_unpacking.hpp"
#include "services/runtime.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace services {

namespace {

constexpr const char* kPartPrefix = "part-";
constexpr size_t kMaxListing = 4 << 20; // of mdir's words; a floppy's are a few KB
constexpr int kUnusedDays = 30;

int64_t now_ms() {
    return pc::monotonic_ns() / 1'000'000;
}

std::string key_of(const struct stat& st) {
    char key[128];
    std::snprintf(key, sizeof key, "%llx-%llx-%llx-%llx.%lx", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino, (unsigned long long)st.st_size,
                  (unsigned long long)st.st_mtim.tv_sec, (unsigned long)st.st_mtim.tv_nsec);
    return key;
}

bool make_private_dirs(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

struct ToolRun {
    bool is_done = false; // it ended by itself within its time, with status 0
    std::string output;   // standard output and error
};

// One of mtools (from /usr/bin, as Debian installs them, not from a PATH
// the PC's user set), in a clean environment: no configuration file of the
// user's names other drives, and names come as UTF-8. Ended when it takes
// too long or says too much.
ToolRun run_tool(const std::vector<std::string>& args) {
    int fds[2];
    ToolRun run;
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const pc::HostFd from(fds[0]);
    std::vector<std::string> argv{
        "env", "-i", "LC_ALL=C.UTF-8", "MTOOLSRC=/dev/null", "MTOOLS_SKIP_CHECK=1", "TZ=UTC"};
    argv.push_back("/usr/bin/" + args[0]);
    argv.insert(argv.end(), args.begin() + 1, args.end());
    pc::SpawnOptions options;
    options.output_fd = fds[1];
    const pc::Spawned started = pc::spawn_program("/usr/bin/env", argv, options);
    close(fds[1]);
    if (started.pid < 0) return run;
    fcntl(from.get(), F_SETFL, O_NONBLOCK);
    const int64_t deadline = now_ms() + kImageTool_ms;
    bool is_ended = false;
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0 || run.output.size() > kMaxListing) {
            is_ended = true;
            break;
        }
        pollfd p{from.get(), POLLIN, 0};
        if (poll(&p, 1, int(std::min<int64_t>(left, 1000))) <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(from.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got > 0) run.output.append(buffer, size_t(got));
    }
    if (is_ended) kill(started.pid, SIGKILL);
    const int status = pc::wait_program(started.pid);
    run.is_done = !is_ended && status == 0;
    return run;
}

std::string tool_words(const ToolRun& run) {
    std::string first = run.output.substr(0, run.output.find('\n'));
    if (first.size() > 120) first.resize(120);
    return "kein lesbares Diskettenabbild" + (first.empty() ? "" : " (" + first + ")");
}

// The total of the file sizes a recursive mdir lists: its last count of
// files and bytes, the total of all directories when it lists more than one.
bool listed_bytes(const std::string& listing, uint64_t& bytes) {
    std::istringstream in(listing);
    bool is_found = false;
    for (std::string line; std::getline(in, line);) {
        const size_t files = line.find(" file");
        const size_t word = line.rfind(" bytes");
        if (files == std::string::npos || word == std::string::npos || word < files ||
            line.find("free") != std::string::npos)
            continue;
        std::string digits;
        for (size_t i = files; i < word; ++i)
            if (line[i] >= '0' && line[i] <= '9') digits += line[i];
        if (digits.empty() || digits.size() > 15) return false;
        bytes = std::strtoull(digits.c_str(), nullptr, 10);
        is_found = true;
    }
    return is_found;
}

// What was made, walked once more without following anything: only files and
// directories, within the bounds, each name as an archive's would be checked.
std::string check_made(const std::string& dir) {
    uint64_t bytes = 0;
    int entries = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        const bool is_file = fs::is_regular_file(st);
        if (!is_file && !fs::is_directory(st))
            return pc::utf8_to_cp437(it->path().filename().string()) +
                   " - keine Datei und kein Verzeichnis";
        const std::string name = fs::relative(it->path(), dir, ec).string();
        const uint64_t size = is_file ? it->file_size(ec) : 0;
        if (std::string fault = entry_refusal(name, size, kMaxImageBytes, bytes, entries);
            !fault.empty())
            return fault;
    }
    return ec ? "nicht lesbar" : "";
}

// A FAT image through mtools: its names and sizes listed and checked first,
// so that a bomb of files sharing their clusters is never written.
std::string unpack_floppy(const std::string& image, const std::string& dir) {
    if (access("/usr/bin/mdir", X_OK) != 0 || access("/usr/bin/mcopy", X_OK) != 0)
        return "Disketten liest Skavo mit mtools: apt-get install mtools";
    const ToolRun names = run_tool({"mdir", "-/", "-b", "-i", image, "::"});
    if (!names.is_done) return tool_words(names);
    uint64_t bytes = 0;
    int entries = 0;
    std::istringstream lines(names.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("::/")) continue;
        if (std::string fault = entry_refusal(line.substr(3), 0, kMaxImageBytes, bytes, entries);
            !fault.empty())
            return fault;
    }
    const ToolRun listing = run_tool({"mdir", "-/", "-a", "-i", image, "::"});
    if (!listing.is_done || !listed_bytes(listing.output, bytes)) return tool_words(listing);
    if (bytes > kMaxImageBytes)
        return "ausgepackt mehr als " + std::to_string(kMaxImageBytes >> 20) + " MB";
    if (entries > 0) {
        const ToolRun copy =
            run_tool({"mcopy", "-s", "-n", "-m", "-Q", "-i", image, "::*", dir + "/"});
        if (!copy.is_done) return tool_words(copy);
    }
    return check_made(dir);
}

std::string unpack_image(const pc::DiskImage& image, const std::string& dir) {
    if (image.kind == pc::DiskKind::floppy) return unpack_floppy(image.file, dir);
    UnpackedArchive out;
    std::string fault = unpack_entries(image.file, dir, true, kMaxImageBytes, out);
    if (fault.starts_with("kein lesbares Archiv"))
        fault = "kein lesbares CD-Abbild" + fault.substr(20);
    return fault;
}

// Leftovers of an unpacking that was ended (none of them is in use while
// the cache's lock is held), and the files of images no PC has used for a
// month and none holds now (a PC holds its images' files, by a shared lock
// on their directory, for as long as it runs): an image changed or gone
// leaves its old files behind.
void remove_parts(const std::string& cache) {
    std::error_code ec;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * kUnusedDays);
    for (const auto& e : fs::directory_iterator(cache, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(kPartPrefix)) {
            fs::remove_all(e.path(), ec);
            continue;
        }
        if (name == "lock" || e.is_symlink(ec) || !(e.last_write_time(ec) < old) || ec) continue;
        const pc::HostFd fd(
            open(e.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Held while removed: a PC taking it meanwhile finds it gone.
        if (fd.get() >= 0 && flock(fd.get(), LOCK_EX | LOCK_NB) == 0) fs::remove_all(e.path(), ec);
    }
}

// A cache taken for use: kept for the month after its last use, and held by
// this process while it lives; false when it is gone (removed meanwhile).
bool take_for_use(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The lock is on what was opened: it must be what the name still names.
    struct stat named {};
    if (flock(fd, LOCK_SH) != 0 || fstat(fd, &st) != 0 || lstat(dir.c_str(), &named) != 0 ||
        st.st_ino != named.st_ino || st.st_dev != named.st_dev) {
        close(fd);
        return false;
    }
    futimens(fd, nullptr);
    return true; // fd stays open, and the lock held, until the process ends
}

} // namespace

std::string image_cache_directory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/skavo/images";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/skavo/images";
}

ImageFiles image_files(const pc::DiskImage& image) {
    ImageFiles files;
    // A cue sheet is the engine's; what it needs beside it is checked here,
    // before a program finds its CD missing.
    if (image.is_engine_only) {
        if (const CueTracks tracks = cue_tracks(image.file); !tracks.missing.empty())
            files.fault = "Spur des CD-Abbilds fehlt: " + pc::utf8_to_cp437(tracks.missing);
        return files;
    }
    struct stat st {};
    if (stat(image.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        files.fault = "keine Datei";
        return files;
    }
    const std::string cache = image_cache_directory();
    if (!make_private_dirs(cache)) {
        files.fault = pc::utf8_to_cp437(cache) + " ist kein eigenes Verzeichnis";
        return files;
    }
    const std::string dir = cache + "/" + key_of(st);
    if (take_for_use(dir)) {
        files.dir = dir;
        return files;
    }
    // One unpacking at a time: another PC may be unpacking the same image.
    const pc::HostFd lock(open((cache + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    while (lock.get() >= 0 && flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (take_for_use(dir)) {
        files.dir = dir;
        return files;
    }
    if (lock.get() >= 0) remove_parts(cache);
    std::string part = cache + "/" + kPartPrefix + "XXXXXX";
    if (!mkdtemp(part.data())) {
        files.fault = services::error_words(pc::dos_error_from_errno(errno));
        return files;
    }
    chmod(part.c_str(), 0755);
    files.fault = unpack_image(image, part);
    if (files.fault.empty() && rename(part.c_str(), dir.c_str()) != 0)
        files.fault = services::error_words(pc::dos_error_from_errno(errno));
    if (files.fault.empty()) take_for_use(dir); // none removes it while the lock is held
    std::error_code ec;
    if (!files.fault.empty()) {
        fs::remove_all(part, ec);
        return files;
    }
    files.dir = dir;
    return files;
}

std::string add_image_drives(const pc::DiskImages& images, pc::DriveMap& drives,
                             std::string& read_only) {
    for (const auto& [letter, image] : images) {
        const ImageFiles files = image_files(image);
        if (!files.fault.empty())
            return "--drive " + std::string(1, letter) + "=" + pc::utf8_to_cp437(image.file) +
                   ": " + files.fault;
        if (files.dir.empty()) continue;
        drives[letter] = files.dir;
        read_only += letter;
    }
    return {};
}

} // namespace services
