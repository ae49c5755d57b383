#include "pc/drives.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/name_index.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace pc {

namespace {

struct DriveTable {
    bool is_loaded = false;
    std::array<std::string, 26> roots; // empty: no drive
    DriveLetters letters;              // those with a root
    std::array<bool, 26> is_read_only{};
    bool has_current = false;
    DosPath current;
    // The directory each other drive keeps, as DOS keeps one per drive.
    std::array<std::vector<std::string>, 26> kept;
    // Where the roots really lie, found at the first check after a load: the
    // launcher's roots do not move under a running PC.
    bool has_real_roots = false;
    std::array<std::string, 26> real_roots;
    std::array<int, 26> root_fds;             // O_PATH, -1 where none
    std::vector<std::string> read_only_roots; // as written and where they lie
    // Directories below a root that openat2 found reached without a link.
    struct LinkFree {
        std::string path;
        dev_t dev = 0;
        ino_t ino = 0;
        int fd = -1;            // O_PATH
        int64_t checked_ns = 0; // monotonic
    };
    mutable std::array<LinkFree, 8> link_free;
    mutable size_t next_link_free = 0;
    DriveTable() { root_fds.fill(-1); }
};

DriveTable& table() {
    static DriveTable t;
    return t;
}

// Drive roots and the host paths looked up among them are compared in this form.
std::string absolute_path(std::string_view path) {
    // Most paths come from the drives already in this form.
    const auto is_plain = [](std::string_view p) {
        if (p.empty() || p[0] != '/') return false;
        for (size_t at = 0; at < p.size(); at = p.find('/', at + 1)) {
            const std::string_view name = p.substr(at + 1, p.find('/', at + 1) - at - 1);
            if ((name.empty() && at + 1 < p.size()) || name == "." || name == "..") return false;
            if (p.find('/', at + 1) == std::string_view::npos) break;
        }
        return true;
    };
    if (is_plain(path)) {
        while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        return std::string(path);
    }
    std::filesystem::path p{std::string(path)};
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

void load(std::string_view mapping, std::string_view read_only) {
    DriveTable& t = table();
    for (int& fd : t.root_fds) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    for (DriveTable::LinkFree& kept : t.link_free) {
        if (kept.fd >= 0) close(kept.fd);
        kept = {};
    }
    t.has_real_roots = false;
    t.real_roots = {};
    t.read_only_roots.clear();
    t.roots = {};
    t.is_read_only = {};
    for (const char letter : read_only)
        if (is_drive_letter(letter)) t.is_read_only[upper(letter) - 'A'] = true;
    t.has_current = false;
    t.kept = {};
    t.is_loaded = true;
    while (!mapping.empty()) {
        const size_t end = mapping.find(';');
        const std::string_view entry = mapping.substr(0, end);
        mapping = end == std::string_view::npos ? std::string_view{} : mapping.substr(end + 1);
        if (entry.size() < 3 || !is_drive_letter(entry[0]) || entry[1] != '=') continue;
        t.roots[upper(entry[0]) - 'A'] = absolute_path(entry.substr(2));
    }
    t.letters.reset();
    for (size_t d = 0; d < t.roots.size(); ++d) t.letters[d] = !t.roots[d].empty();
}

DriveTable& loaded() {
    DriveTable& t = table();
    if (!t.is_loaded) {
        const char* env = std::getenv("SKAVO_DRIVES");
        const char* read_only = std::getenv("SKAVO_READ_ONLY_DRIVES");
        load(env ? env : "", read_only ? read_only : "");
    }
    return t;
}

// The remainder of host below root, split into names; nullopt when host is
// not inside root.
std::optional<std::vector<std::string>> below(const std::string& root, const std::string& host) {
    if (root.empty()) return std::nullopt;
    std::string_view rest = host;
    if (root != "/") {
        if (rest.substr(0, root.size()) != root) return std::nullopt;
        rest.remove_prefix(root.size());
        if (!rest.empty() && rest[0] != '/') return std::nullopt;
    }
    std::vector<std::string> names;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (!name.empty()) names.push_back(dos_name_of(name));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return names;
}

// The drive and components of a host path: the longest root holding it,
// compared both as written and with the root's links resolved.
std::optional<DosPath> map_host(const std::string& host) {
    const DriveTable& t = loaded();
    std::optional<DosPath> best;
    size_t best_length = 0;
    for (int d = 0; d < 26; ++d) {
        if (t.roots[d].empty()) continue;
        std::string candidates[2] = {t.roots[d], {}};
        std::error_code ec;
        const auto canonical = std::filesystem::canonical(t.roots[d], ec);
        if (!ec) candidates[1] = canonical.string();
        for (const std::string& root : candidates) {
            if (root.empty() || (best && root.size() <= best_length)) continue;
            if (auto names = below(root, host)) {
                best = DosPath{char('A' + d), std::move(*names)};
                best_length = root.size();
            }
        }
    }
    return best;
}

DosPath& current() {
    DriveTable& t = loaded();
    if (t.has_current) return t.current;
    t.current = DosPath{'C', {}};
    // PWD keeps the links the directory was reached through; trust it only
    // when it names the same directory as the real one.
    std::string host;
    struct stat here {
    }, pwd{};
    const char* env = std::getenv("PWD");
    if (env && env[0] == '/' && stat(".", &here) == 0 && stat(env, &pwd) == 0 &&
        here.st_dev == pwd.st_dev && here.st_ino == pwd.st_ino)
        host = std::filesystem::path(env).lexically_normal().string();
    std::optional<DosPath> mapped = host.empty() ? std::nullopt : map_host(host);
    if (!mapped) {
        std::error_code ec;
        mapped = map_host(std::filesystem::current_path(ec).string());
    }
    if (mapped) t.current = std::move(*mapped);
    t.has_current = true;
    return t.current;
}

} // namespace

DosError dos_error_from_errno(int error_number) {
    switch (error_number) {
    case 0: return DosError::none;
    case ENOENT: return DosError::file_not_found;
    case ENOTDIR:
    case ELOOP: return DosError::path_not_found;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosError::disk_full;
    case ENAMETOOLONG:
    case EILSEQ: return DosError::bad_name;
    default: return DosError::access_denied;
    }
}

void set_drives(std::string_view mapping, std::string_view read_only) {
    load(mapping, read_only);
}

std::string drives_setting(const DriveMap& drives) {
    std::string s;
    for (const auto& [letter, dir] : drives) {
        if (!s.empty()) s += ';';
        s += letter;
        s += '=';
        s += dir;
    }
    return s;
}

DriveOption read_drive_option(std::string_view value) {
    DriveOption option;
    if (value.size() < 3 || !is_drive_letter(value[0]) || value[1] != '=') {
        option.fault = DriveOption::Fault::not_letter_and_dir;
        return option;
    }
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::canonical(value.substr(2), ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        option.fault = DriveOption::Fault::not_directory;
        return option;
    }
    option.dir = dir.string();
    if (option.dir.find(';') != std::string::npos) {
        option.fault = DriveOption::Fault::separator_in_path;
        option.dir.clear();
        return option;
    }
    option.letter = upper(value[0]);
    return option;
}

bool is_read_only_drive(char letter) {
    return is_drive_letter(letter) && loaded().is_read_only[upper(letter) - 'A'];
}

namespace {

DriveTable& with_real_roots() {
    DriveTable& t = loaded();
    if (t.has_real_roots) return t;
    for (int d = 0; d < 26; ++d) {
        if (t.roots[d].empty()) continue;
        char real[PATH_MAX];
        if (realpath(t.roots[d].c_str(), real)) t.real_roots[d] = real;
        t.root_fds[d] = open(t.roots[d].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (!t.is_read_only[d]) continue;
        if (!t.real_roots[d].empty()) t.read_only_roots.push_back(t.real_roots[d]);
        t.read_only_roots.push_back(t.roots[d]);
    }
    t.has_real_roots = true;
    return t;
}

bool is_inside(const std::string& entry, const std::string& root) {
    if (root == "/") return entry.starts_with('/');
    return entry.starts_with(root) && (entry.size() == root.size() || entry[root.size()] == '/');
}

// Whether a directory below a drive's root is reached without a link: one
// openat2 that refuses every link, where the kernel has it. false when a link
// is on the way or the kernel cannot tell.
bool has_openat2 = true;

// The answer stands while the path, its last name not followed, leads to that
// very directory: a directory swapped for a link, or moved away with a link
// left in its place, is another inode there. And for a second at most, as a
// directory on the way may have been moved meanwhile.
constexpr int64_t kLinkFreeKeptNs = 1'000'000'000;

int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// dir_stat, when given, is dir's lstat just taken.
bool is_link_free_below(const DriveTable& t, int root_fd, const std::string& dir,
                        const std::string& rest, const struct stat* dir_stat) {
    if (!has_openat2 || root_fd < 0) return false;
    struct stat now {};
    if (dir_stat)
        now = *dir_stat;
    else if (lstat(dir.c_str(), &now) != 0)
        return false;
    const int64_t at = monotonic_ns();
    for (const DriveTable::LinkFree& kept : t.link_free)
        if (kept.fd >= 0 && kept.dev == now.st_dev && kept.ino == now.st_ino &&
            at - kept.checked_ns < kLinkFreeKeptNs && kept.path == dir)
            return true;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root_fd, rest.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS || errno == EPERM) has_openat2 = false; // old kernel, or a filter
        // Missing below a root replaced since its descriptor was opened, too:
        // realpath tells.
        return false;
    }
    struct stat opened {};
    if (fstat(int(fd), &opened) != 0 || opened.st_dev != now.st_dev ||
        opened.st_ino != now.st_ino) {
        close(int(fd)); // the path changed meanwhile: the answer, but not kept
        return true;
    }
    DriveTable::LinkFree& slot = t.link_free[t.next_link_free];
    t.next_link_free = (t.next_link_free + 1) % t.link_free.size();
    if (slot.fd >= 0) close(slot.fd);
    // Held open, so that no other directory takes its inode while kept.
    slot = {dir, opened.st_dev, opened.st_ino, int(fd), at};
    return true;
}

// Where the kernel has no openat2: the answer of realpath per directory, kept
// while the directory that path names is the same inode, unchanged since (a
// link swapped in on the way names another one; a directory moved elsewhere
// has a new change time).
struct RealDirectory {
    std::string path, real;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{};
};
std::array<RealDirectory, 8> real_directories;
size_t next_real_directory = 0;

std::optional<std::string> cached_realpath(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return std::nullopt;
    for (const RealDirectory& r : real_directories)
        if (r.path == dir && r.dev == st.st_dev && r.ino == st.st_ino &&
            r.ctime.tv_sec == st.st_ctim.tv_sec && r.ctime.tv_nsec == st.st_ctim.tv_nsec)
            return r.real;
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return std::nullopt;
    struct stat again {};
    if (stat(real, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)
        return std::string(real); // changed meanwhile: the answer, but not kept
    RealDirectory& slot = real_directories[next_real_directory];
    next_real_directory = (next_real_directory + 1) % real_directories.size();
    slot = RealDirectory{dir, real, st.st_dev, st.st_ino, st.st_ctim};
    return slot.real;
}

// The directory dir where it really lies; nullopt when there is none.
// dir_stat, when given, is dir's lstat just taken.
std::optional<std::string> real_directory(const DriveTable& t, const std::string& dir,
                                          const struct stat* dir_stat = nullptr) {
    int best = -1;
    const std::string* root = nullptr; // the spelling of the root dir starts with
    for (int d = 0; d < 26; ++d) {
        if (t.real_roots[d].empty()) continue;
        for (const std::string* spelling : {&t.roots[d], &t.real_roots[d]})
            if (is_inside(dir, *spelling) && (!root || spelling->size() > root->size())) {
                best = d;
                root = spelling;
            }
    }
    if (root) {
        if (dir.size() == root->size()) return t.real_roots[best];
        const std::string rest = dir.substr(*root == "/" ? 1 : root->size() + 1);
        if (is_link_free_below(t, t.root_fds[best], dir, rest, dir_stat))
            return (t.real_roots[best] == "/" ? "" : t.real_roots[best]) + "/" + rest;
    }
    return cached_realpath(dir);
}

} // namespace

void use_openat2_for_link_checks(bool is_used) {
    has_openat2 = is_used;
}

namespace {

bool is_in_read_only_root(const DriveTable& t, const std::string& real) {
    return std::any_of(t.read_only_roots.begin(), t.read_only_roots.end(),
                       [&](const std::string& root) { return is_inside(real, root); });
}

// Whether the entry name of the directory that really is real_dir lies on a
// read-only drive: there, or where its links lead.
bool is_read_only_from(const DriveTable& t, const std::string& real_dir, const std::string& name) {
    constexpr int kMaxLinks = 40; // the kernel's own limit
    std::string entry = (real_dir == "/" ? "" : real_dir) + "/" + name;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (is_in_read_only_root(t, entry)) return true;
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        char target[PATH_MAX];
        const ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
        if (n <= 0) return false;
        const std::string to(target, size_t(n));
        const std::string here = entry.substr(0, std::max<size_t>(entry.rfind('/'), 1));
        const std::string path = absolute_path(to.starts_with('/') ? to : here + "/" + to);
        const size_t slash = path.rfind('/');
        // nothing is made where no directory is
        const std::optional<std::string> next =
            real_directory(t, slash == 0 ? "/" : path.substr(0, slash));
        if (!next) return false;
        entry = (*next == "/" ? "" : *next) + path.substr(slash);
    }
    return false;
}

} // namespace

bool is_on_read_only_drive(const std::string& host) {
    const DriveTable& t = with_real_roots();
    if (t.read_only_roots.empty()) return false;
    const std::string path = absolute_path(host);
    const size_t slash = path.rfind('/');
    const std::optional<std::string> real_dir =
        real_directory(t, slash == 0 ? "/" : path.substr(0, slash));
    return real_dir && is_read_only_from(t, *real_dir, path.substr(slash + 1));
}

bool is_directory_on_read_only_drive(const std::string& dir) {
    const DriveTable& t = with_real_roots();
    if (t.read_only_roots.empty()) return false;
    const std::optional<std::string> real_dir = real_directory(t, absolute_path(dir));
    return real_dir && is_in_read_only_root(t, *real_dir);
}

bool has_read_only_drives() {
    return !with_real_roots().read_only_roots.empty();
}

std::optional<std::string> real_place_of(int fd, const std::string& dir) {
    const DriveTable& t = with_real_roots();
    struct stat held {};
    if (fstat(fd, &held) != 0) return std::nullopt;
    const auto is_held = [&](const struct stat& st) {
        return st.st_dev == held.st_dev && st.st_ino == held.st_ino;
    };
    const std::string path = absolute_path(dir);
    struct stat now {};
    const bool is_plain = lstat(path.c_str(), &now) == 0 && S_ISDIR(now.st_mode) && is_held(now);
    const std::optional<std::string> real = real_directory(t, path, is_plain ? &now : nullptr);
    struct stat there {};
    if (real && stat(real->c_str(), &there) == 0 && is_held(there)) return real;
    // The path led elsewhere meanwhile: where the kernel has the descriptor.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(proc.c_str(), target, sizeof target - 1);
    if (n <= 0 || target[0] != '/') return std::nullopt;
    const std::string kernel(target, size_t(n));
    if (stat(kernel.c_str(), &there) != 0 || !is_held(there)) return std::nullopt;
    return kernel;
}

bool is_read_only_entry(const std::string& real_dir, const std::string& name, bool may_be_link) {
    const DriveTable& t = with_real_roots();
    if (may_be_link) return is_read_only_from(t, real_dir, name);
    return is_in_read_only_root(t, (real_dir == "/" ? "" : real_dir) + "/" + name);
}

std::optional<std::string> drive_root(char letter) {
    if (!is_drive_letter(letter)) return std::nullopt;
    const std::string& root = loaded().roots[upper(letter) - 'A'];
    if (root.empty()) return std::nullopt;
    return root;
}

namespace {
// The directory a path's drive keeps, which a relative path starts from.
DosPath here_for(std::string_view text) {
    const DosPath& now = current();
    if (text.size() < 2 || text[1] != ':' || !is_drive_letter(text[0])) return now;
    const char drive = upper(text[0]);
    if (drive == now.drive) return now;
    return DosPath{drive, table().kept[size_t(drive - 'A')]};
}
} // namespace

DosPath parse_dos_path(std::string_view text) {
    return read_dos_path(text, here_for(text), loaded().letters);
}

std::string host_name_of(std::string_view dos_name) {
    return cp437_to_utf8(dos_name);
}
std::string dos_name_of(std::string_view host_name) {
    return utf8_to_cp437(host_name);
}

namespace {

// The spelling of host_name in dir (see spelling_in). A name with a "~" and
// no entry of that spelling may be the alias of a long name: then the entry
// whose alias it is. Aliases count in the directory's order, so only a reading
// of the directory tells them.
// The long names of a directory by their aliases, while its entries stay as
// they were when it was read.
struct AliasTable {
    uint64_t generation = 0;
    std::unordered_map<std::string, std::string> long_name_of; // alias in capitals: host name
};
std::array<AliasTable, 4> alias_tables;
size_t next_alias_table = 0;

std::optional<std::string> lookup_in(const std::string& dir, std::string_view host_name,
                                     const struct stat* dir_stat = nullptr) {
    std::optional<std::string> found = spelling_in(dir, host_name, dir_stat);
    if (!found || !found->empty() || host_name.find('~') == std::string_view::npos) return found;
    std::string wanted = dos_name_of(host_name);
    for (char& c : wanted) c = upper(c);
    const std::optional<uint64_t> generation = names_generation(dir);
    AliasTable* table = nullptr;
    for (AliasTable& t : alias_tables)
        if (generation && t.generation == *generation) table = &t;
    AliasTable read;
    if (!table) {
        DIR* d = opendir(dir.c_str());
        if (!d) return std::nullopt;
        std::vector<std::string> names;
        while (const dirent* e = readdir(d)) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        closedir(d);
        const std::vector<std::string> aliases = short_names(names);
        for (size_t i = 0; i < names.size(); ++i)
            if (is_long_name(dos_name_of(names[i])))
                read.long_name_of.emplace(aliases[i], std::move(names[i]));
        table = &read;
        if (generation) {
            read.generation = *generation;
            table = &(alias_tables[next_alias_table] = std::move(read));
            next_alias_table = (next_alias_table + 1) % alias_tables.size();
        }
    }
    const auto long_name = table->long_name_of.find(wanted);
    return long_name == table->long_name_of.end() ? std::string() : long_name->second;
}

// How often a name is looked up in a directory the host changes under it. A
// directory read while an entry is renamed may show it in neither spelling,
// and the spelling read may be gone by its stat; tries cost only when lost.
constexpr int kLookups = 16;

// One name of a directory: its spelling on the host, and whether it is there.
struct Component {
    std::string name; // as on the host; the name as written when missing
    bool exists = false;
};
// The directories where the last name looked up was not there as written (a
// file written "TEST.GR1" read as "test.gr1", or the new names of a COPY):
// their index is asked first, which spares the stat that would miss.
std::array<std::string, 4> respelled_directories;
size_t next_respelled = 0;

void mark_respelled(const std::string& dir, bool is_respelled) {
    const auto found = std::find(respelled_directories.begin(), respelled_directories.end(), dir);
    if (is_respelled && found == respelled_directories.end()) {
        respelled_directories[next_respelled] = dir;
        next_respelled = (next_respelled + 1) % respelled_directories.size();
    } else if (!is_respelled && found != respelled_directories.end()) {
        found->clear();
    }
}

// The entry of name (as find_entry) by the index of the directory dir_stat
// describes, when it can tell: an alias is told only by a reading of the directory.
std::optional<std::string> indexed_entry(const std::string& name, const struct stat& dir_stat) {
    std::optional<std::string> known = known_spelling(name, dir_stat);
    if (known && known->empty() && name.find('~') != std::string::npos) return std::nullopt;
    return known;
}

// The answer of the index dir has, when it has one: nullopt to look as usual.
std::optional<Component> known_component(const std::string& dir, const std::string& name,
                                         const struct stat* dir_stat, struct stat& st) {
    struct stat own {};
    if (!dir_stat) {
        if (stat(dir.c_str(), &own) != 0 || !S_ISDIR(own.st_mode)) return std::nullopt;
        dir_stat = &own;
    }
    const std::optional<std::string> known = indexed_entry(name, *dir_stat);
    if (!known) return std::nullopt;
    if (known->empty()) return Component{name, false};
    if (stat(((dir == "/" ? dir : dir + "/") + *known).c_str(), &st) != 0) return std::nullopt;
    if (*known == name) mark_respelled(dir, false);
    return Component{*known, true};
}

// One name of dir: the entry that is there in any spelling, its stat in st.
// A spelling the directory named that is gone at its stat is the host
// renaming meanwhile (in case only, say): the name is looked up again and
// every spelling seen so far tried, so a file that is there in every moment
// is found. exact tries the name as written first. nullopt when dir cannot
// be read.
std::optional<Component> find_component(const std::string& dir, const std::string& name,
                                        const struct stat* dir_stat, bool exact, struct stat& st) {
    const std::string prefix = dir == "/" ? dir : dir + "/";
    if (exact && std::find(respelled_directories.begin(), respelled_directories.end(), dir) !=
                     respelled_directories.end()) {
        if (std::optional<Component> known = known_component(dir, name, dir_stat, st)) return known;
    }
    if (exact) {
        const bool is_there = stat((prefix + name).c_str(), &st) == 0;
        mark_respelled(dir, !is_there);
        if (is_there) return Component{name, true};
    }
    std::vector<std::string> seen; // the name as written, and the spellings shown
    const auto note = [&](const std::string& spelling) {
        if (std::find(seen.begin(), seen.end(), spelling) == seen.end()) seen.push_back(spelling);
    };
    const auto there = [&]() -> const std::string* {
        for (const std::string& spelling : seen)
            if (stat((prefix + spelling).c_str(), &st) == 0) return &spelling;
        return nullptr;
    };
    for (int attempt = 0;; ++attempt) {
        const std::optional<std::string> found =
            lookup_in(dir, name, attempt == 0 ? dir_stat : nullptr);
        if (!found) return std::nullopt;
        if (found->empty()) {
            // Missing, unless an earlier try showed it: then caught mid-rename.
            if (seen.empty() || attempt + 1 == kLookups) return Component{name, false};
            if (const std::string* spelling = there()) return Component{*spelling, true};
        } else if (stat((prefix + *found).c_str(), &st) == 0) {
            return Component{*found, true};
        } else if (struct stat link{}; lstat((prefix + *found).c_str(), &link) == 0) {
            if (S_ISLNK(link.st_mode)) return Component{*found, false}; // leading nowhere
            st = link; // back in this spelling since
            return Component{*found, true};
        } else {
            note(name);
            note(*found);
            if (const std::string* spelling = there()) return Component{*spelling, true};
            if (attempt + 1 == kLookups) return Component{*found, false};
        }
        // A busy renamer in step with these tries: the next one a moment later.
        if (attempt >= 2) usleep(useconds_t(20 * attempt));
    }
}

} // namespace

bool is_long_name(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find(' ') != std::string_view::npos)
        return true;
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos) return name.size() > 8;
    return dot > 8 || name.size() - dot - 1 > 3;
}

std::vector<std::string> short_names(const std::vector<std::string>& host_names) {
    std::vector<std::string> shown(host_names.size());
    std::unordered_set<std::string> taken; // the names that are DOS names already
    for (size_t i = 0; i < host_names.size(); ++i) {
        std::string name = dos_name_of(host_names[i]);
        for (char& c : name) c = upper(c);
        if (!is_long_name(name)) taken.insert(name);
        shown[i] = std::move(name);
    }
    const auto is_taken = [&](const std::string& alias) { return taken.count(alias) > 0; };
    // First six letters: aliases so far. Looked up by hash, so that a directory
    // of thousands of long names is shown at a constant cost per name.
    std::unordered_map<std::string, int> counts;
    for (std::string& name : shown) {
        if (!is_long_name(name)) continue;
        const size_t start = name.find_first_not_of('.');
        const std::string_view rest =
            start == std::string::npos ? std::string_view() : std::string_view(name).substr(start);
        const size_t first_dot = rest.find('.'), last_dot = rest.rfind('.');
        std::string base, extension;
        for (const char c : rest.substr(0, first_dot))
            if (c != ' ') base += c;
        if (last_dot != std::string_view::npos)
            for (const char c : rest.substr(last_dot + 1))
                if (c != ' ' && extension.size() < 3) extension += c;
        if (base.empty()) base = "_";
        int& count = counts[base.substr(0, 6)];
        std::string alias;
        do {
            const std::string number = "~" + std::to_string(++count);
            alias = base.substr(0, 8 - std::min<size_t>(number.size(), 8)) + number;
            if (!extension.empty()) alias += "." + extension;
        } while (is_taken(alias));
        name = alias;
    }
    return shown;
}

std::string find_entry(const std::string& dir, std::string_view host_name) {
    const std::string exact = dir + "/" + std::string(host_name);
    struct stat st {};
    if (lstat(exact.c_str(), &st) == 0) return std::string(host_name);
    return lookup_in(dir, host_name).value_or(std::string());
}

RenameCheck check_rename(const std::string& dir, const std::string& from, const std::string& to) {
    RenameCheck check;
    // Its last name not followed: a directory that is a link is looked at the usual way.
    struct stat dir_stat {};
    const bool is_plain = lstat(dir.c_str(), &dir_stat) == 0 && S_ISDIR(dir_stat.st_mode);
    const std::optional<std::string> known = is_plain ? indexed_entry(to, dir_stat) : std::nullopt;
    check.existing = known.has_value() ? *known : find_entry(dir, to);
    const DriveTable& t = with_real_roots();
    if (t.read_only_roots.empty()) return check;
    const std::optional<std::string> real_dir =
        real_directory(t, absolute_path(dir), is_plain ? &dir_stat : nullptr);
    // A name not there as written is no link: only the directory decides.
    check.is_read_only =
        real_dir && (is_read_only_from(t, *real_dir, from) ||
                     (check.existing == to ? is_read_only_from(t, *real_dir, to)
                                           : is_in_read_only_root(t, *real_dir + "/" + to)));
    return check;
}

// One stat per component when the name is spelled as on the host; a look into
// the directory's index of names only when it is not, and first in a directory
// where the last name looked for was not. Paths are resolved on every file
// operation, so the system calls count.
HostPath resolve(const DosPath& path) {
    HostPath result;
    if (path.error != DosError::none) {
        result.error = path.error;
        return result;
    }
    const auto root = drive_root(path.drive);
    if (!root) {
        result.error = DosError::path_not_found;
        return result;
    }
    result.host = *root;
    result.exists = true;
    result.is_directory = true;
    struct stat st {};
    if (path.components.empty() && (stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        result.error = DosError::path_not_found; // the drive's directory is gone
        return result;
    }
    struct stat dir_stat {}; // of the directory the component is in, once known
    bool has_dir_stat = false;
    for (size_t i = 0; i < path.components.size(); ++i) {
        const std::string name = host_name_of(path.components[i]);
        const bool is_last = i + 1 == path.components.size();
        const std::string dir = result.host;
        if (result.host != "/") result.host += '/';
        const std::optional<Component> found =
            find_component(dir, name, has_dir_stat ? &dir_stat : nullptr, true, st);
        if (!found) {
            HostPath failed; // a directory on the way (or the drive's) is gone
            failed.error = DosError::path_not_found;
            return failed;
        }
        result.host += found->name;
        const bool exists = found->exists;
        const bool is_directory = exists && S_ISDIR(st.st_mode);
        if (!is_last && !is_directory) {
            HostPath failed;
            failed.error = DosError::path_not_found;
            return failed;
        }
        dir_stat = st;
        has_dir_stat = true;
        result.exists = exists;
        result.is_directory = is_directory;
    }
    if (result.host.size() >= PATH_MAX) result.error = DosError::bad_name;
    return result;
}

HostPath resolve(std::string_view text) {
    return resolve(parse_dos_path(text));
}

bool is_makeable_name(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '*' || c == '?' || c == ':' || c == '"' || uint8_t(c) < 32;
    });
}

HostPath resolve_for_writing(std::string_view text, NewEntry kind) {
    HostPath result;
    const DosPath path = parse_dos_path(text);
    if (path.error != DosError::none) {
        result.error = path.error;
        return result;
    }
    const bool is_directory_named = text.back() == '\\' || text.back() == '/';
    if ((kind == NewEntry::file && is_directory_named) ||
        !std::all_of(path.components.begin(), path.components.end(), is_makeable_name)) {
        result.error = DosError::bad_name;
        return result;
    }
    result = resolve(path);
    if (result.error != DosError::none || path.components.empty()) return result;
    if (is_read_only_drive(path.drive) || is_on_read_only_drive(result.host)) {
        result.error = DosError::access_denied;
        return result;
    }
    struct stat st {};
    if (result.exists && lstat(result.host.c_str(), &st) == 0) return result;
    // Missing, or a spelling that went since: the directory says which spelling it holds now.
    const size_t slash = result.host.rfind('/');
    const std::string dir = slash == 0 ? "/" : result.host.substr(0, slash);
    const std::string name = host_name_of(path.components.back());
    const Component found =
        find_component(dir, name, nullptr, false, st).value_or(Component{name, false});
    result.host = (dir == "/" ? dir : dir + "/") + found.name;
    result.exists = found.exists;
    result.is_directory = result.exists && S_ISDIR(st.st_mode);
    return result;
}

std::string current_directory() {
    return dos_text(current());
}
char current_drive() {
    return current().drive;
}

namespace {
// The directory a path names, with the components as found on the host, so
// that the prompt shows real names.
DosError find_directory(std::string_view text, DosPath& path, std::string& host) {
    path = parse_dos_path(text);
    const HostPath target = resolve(path);
    if (target.error != DosError::none) return target.error;
    if (!target.exists || !target.is_directory) return DosError::path_not_found;
    host = target.host;
    if (const auto mapped = map_host(target.host); mapped && mapped->drive == path.drive)
        path = *mapped;
    return DosError::none;
}
} // namespace

DosError change_directory(std::string_view text) {
    DosPath path;
    std::string host;
    DosError error = find_directory(text, path, host);
    // A drive whose kept directory went starts at its root again.
    if (error != DosError::none && text.size() == 2 && text[1] == ':')
        error = find_directory(std::string(text) + "\\", path, host);
    if (error != DosError::none) return error;
    if (chdir(host.c_str()) != 0) return dos_error_from_errno(errno);
    // Programs started from here see the directory by the way it was reached.
    setenv("PWD", host.c_str(), 1);
    DosPath& now = current();
    if (now.drive != path.drive) table().kept[size_t(now.drive - 'A')] = now.components;
    now = path;
    return DosError::none;
}

DosError set_drive_directory(std::string_view text) {
    const DosPath parsed = parse_dos_path(text);
    if (parsed.error != DosError::none) return parsed.error;
    if (parsed.drive == current().drive) return change_directory(text);
    DosPath path;
    std::string host;
    if (const DosError error = find_directory(text, path, host); error != DosError::none)
        return error;
    table().kept[size_t(path.drive - 'A')] = path.components;
    return DosError::none;
}

std::string drive_directory(char drive) {
    return dos_text(here_for(std::string{drive, ':'}));
}

std::optional<std::string> dos_path_of(std::string_view host_path) {
    const auto mapped = map_host(absolute_path(host_path));
    if (!mapped) return std::nullopt;
    return dos_text(*mapped);
}

} // namespace pc
