// The drives a new user boots into: filled from sample/ with whatever they
// lack, and the built programs linked in at every start so that a rebuild is
// picked up.
#include "launcher/launcher.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/install_tree.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace launcher {

namespace {

// The host entry for one DOS name in dir, made a directory when asked and missing.
std::string entry_in(const std::string& dir, const std::string& dos_name, bool is_directory) {
    const std::string host_name = pc::host_name_of(dos_name);
    std::string found = pc::find_entry(dir, host_name);
    // A last component that is missing comes back as a path with nothing created there, so the
    // caller can put its link at that name.
    if (found.empty()) {
        found = host_name;
        // EEXIST counts as success because something else may have made the directory since the
        // lookup. On any other failure errno is left for link_one to report.
        if (is_directory && mkdir((dir + "/" + found).c_str(), 0755) != 0 && errno != EEXIST)
            return "";
    }
    return dir + "/" + found;
}

// Walks the DOS path one component at a time, making missing directories on the way, and puts a
// symlink to target at the last one. For C:\UTIL\ED.EXE, UTIL is found or made under the directory
// of drive C, then ED.EXE becomes the link.
void link_one(const std::string& dos, const std::string& target, const pc::DriveMap& drives) {
    if (dos.size() < 4 || dos[1] != ':' || dos[2] != '\\') {
        std::fprintf(stderr, "skavo: programs.txt: not a DOS path: %s\n", dos.c_str());
        return;
    }
    const auto drive = drives.find(pc::upper(dos[0]));
    if (drive == drives.end()) return;
    std::string dir = drive->second;
    std::string_view rest = std::string_view(dos).substr(3);
    for (;;) {
        const size_t slash = rest.find('\\');
        const bool is_last = slash == std::string_view::npos;
        const std::string name(rest.substr(0, slash));
        // A doubled or trailing backslash gives an empty name, and a dot name would step out of
        // the walk, so either ends it without a link.
        if (name.empty() || name == "." || name == "..") return;
        const std::string host = entry_in(dir, name, !is_last);
        if (host.empty()) {
            std::fprintf(stderr, "skavo: cannot make the directory for %s: %s\n", dos.c_str(),
                         std::strerror(errno));
            return;
        }
        if (!is_last) {
            dir = host;
            rest.remove_prefix(slash + 1);
            continue;
        }
        struct stat st {};
        // lstat looks at the link itself; stat would report a link with a vanished target as
        // missing, and symlink would then fail on the occupied name.
        if (lstat(host.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) return; // the user's own file
            std::error_code ec;
            if (fs::read_symlink(host, ec) == target) return; // nothing to write
            // symlink never replaces an existing name, so a link to another target has to go
            // first.
            if (unlink(host.c_str()) != 0) {
                std::fprintf(stderr, "skavo: cannot link %s: cannot remove the old link: %s\n",
                             dos.c_str(), std::strerror(errno));
                return;
            }
        }
        if (symlink(target.c_str(), host.c_str()) != 0)
            std::fprintf(stderr, "skavo: cannot link %s: %s\n", dos.c_str(), std::strerror(errno));
        return;
    }
}

} // namespace

// Adds only what the drive lacks, so it can run again over a drive in use. A missing sample
// directory is no error: the drive just stays as it is.
bool seed_drive(const std::string& sample, const std::string& drive) {
    std::error_code ec;
    fs::create_directories(drive, ec);
    if (ec) {
        std::fprintf(stderr, "skavo: cannot make the drive directory %s: %s\n", drive.c_str(),
                     ec.message().c_str());
        return false;
    }
    if (!fs::is_directory(sample, ec)) return true;
    for (auto it = fs::recursive_directory_iterator(sample, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path to = fs::path(drive) / fs::relative(it->path(), sample, ec);
        // symlink_status does not follow links, so even a dangling link in the drive counts as
        // present and is kept.
        if (it->is_directory(ec))
            fs::create_directories(to, ec);
        else if (!fs::exists(fs::symlink_status(to, ec)))
            fs::copy_file(it->path(), to, fs::copy_options::skip_existing, ec);
        // Leaves before the loop's increment, which would overwrite ec and lose the copy error.
        if (ec) break;
    }
    if (ec) {
        std::fprintf(stderr, "skavo: cannot copy the sample installation into %s: %s\n",
                     drive.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

void link_programs(const std::string& manifest, const std::string& bin_dir,
                   const pc::DriveMap& drives) {
    const pc::ProgramLinks read = pc::read_program_links(manifest, bin_dir);
    // Each link stands alone: one that fails is reported or skipped, and the rest are still made.
    for (const pc::ProgramLink& link : read.links) link_one(link.dos, link.target, drives);
    for (const std::string& line : read.malformed)
        std::fprintf(stderr, "skavo: programs.txt: no '=' in: %s\n", line.c_str());
}

} // namespace launcher
