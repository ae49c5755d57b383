#include "pc/name_index.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace pc {

namespace {

// A few large directories at a time: each index holds every name of its
// directory, and each watch is one of the user's limited inotify watches.
constexpr size_t kMaxIndexes = 16;
constexpr uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// Without notices, how long a directory must have stood unchanged before it was
// read: longer than one tick of the kernel's coarse clock and the file system's
// granularity together. Whole seconds (no nanoseconds) mean a coarse file system.
constexpr int64_t kFineMarginNs = 50'000'000;
constexpr int64_t kCoarseMarginNs = 3'000'000'000;

std::string folded(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return key;
}

} // namespace

void NameSpellings::add(std::string_view name) {
    std::vector<std::string>& names = spellings_[folded(name)];
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) names.emplace(at, name);
}

void NameSpellings::remove(std::string_view name) {
    const auto found = spellings_.find(folded(name));
    if (found == spellings_.end()) return;
    std::vector<std::string>& names = found->second;
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name) names.erase(at);
    if (names.empty()) spellings_.erase(found);
}

void NameSpellings::add_unsorted(std::string_view name) {
    spellings_[folded(name)].emplace_back(name);
}

void NameSpellings::sort() {
    for (auto& [key, names] : spellings_) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
}

std::string NameSpellings::spelling_of(std::string_view name) const {
    const auto found = spellings_.find(folded(name));
    if (found == spellings_.end()) return std::string();
    const std::vector<std::string>& names = found->second;
    const bool has_exact = std::binary_search(names.begin(), names.end(), name);
    return has_exact ? std::string(name) : names.front();
}

bool NameSpellings::has(std::string_view name) const {
    return spellings_.count(folded(name)) > 0;
}

namespace {

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_times(const struct stat& a, const struct stat& b) {
    return same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

bool is_long_before(const timespec& t, const timespec& now) {
    const int64_t margin = t.tv_nsec == 0 ? kCoarseMarginNs : kFineMarginNs;
    const int64_t age = (int64_t(now.tv_sec) - int64_t(t.tv_sec)) * 1'000'000'000 +
                        (int64_t(now.tv_nsec) - int64_t(t.tv_nsec));
    return age > margin;
}

struct Index {
    dev_t dev = 0;
    ino_t ino = 0;
    struct stat seen {};      // the directory's times, with every notice applied up to them
    int watch = -1;           // -1: no notices, trusted by the times alone
    bool is_settled = false;  // unchanged for a margin before it was read
    bool is_kept = true;      // false: on a file system that other hosts change
    bool has_notices = false; // notices applied since seen was taken
    uint64_t generation = 0;  // new at the reading and at every notice
    uint32_t moving = 0;      // the cookie of a rename away told without its other half
    uint64_t used = 0;
    NameSpellings spellings;
};

struct State {
    std::mutex mutex;
    int notices = -1; // the inotify descriptor
    bool is_forked = false;
    bool is_refused = false;
    std::list<Index> indexes;
    uint64_t clock = 0;
    uint64_t generations = 0;
};

State& state();

State& new_state() {
    auto* s = new State; // lookups may come from other objects' destructors at exit
    // A forked child shares the queue of notices with its parent: reading it
    // would take the parent's notices away. It starts afresh with its own.
    pthread_atfork([] { state().mutex.lock(); }, [] { state().mutex.unlock(); },
                   [] {
                       state().is_forked = true;
                       state().mutex.unlock();
                   });
    return *s;
}

State& state() {
    static State& s = new_state();
    return s;
}

void forget_all(State& s) {
    if (s.notices >= 0) close(s.notices);
    s.notices = -1;
    s.indexes.clear();
}

Index* find_index(State& s, dev_t dev, ino_t ino) {
    for (Index& index : s.indexes)
        if (index.dev == dev && index.ino == ino) return &index;
    return nullptr;
}

// An index found out of date goes with its watch: a directory looked at once
// and never again leaves none behind.
void drop(State& s, const Index* index) {
    if (index->watch >= 0 && s.notices >= 0) inotify_rm_watch(s.notices, index->watch);
    s.indexes.remove_if([&](const Index& i) { return &i == index; });
}

// Every notice that waits, applied to its index. A lost notice (the queue ran
// over) or a failed read leaves no index trustworthy.
void take_notices(State& s) {
    if (s.is_forked) {
        s.is_forked = false;
        forget_all(s);
    }
    if (s.notices < 0) return;
    constexpr size_t kLargestNotice = sizeof(inotify_event) + NAME_MAX + 1;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(s.notices, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            forget_all(s);
            return;
        }
        // A rename's halves come one after the other; one left open before
        // this reading is no rename under way any more.
        for (Index& index : s.indexes) index.moving = 0;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                forget_all(s);
                return;
            }
            const auto index = std::find_if(s.indexes.begin(), s.indexes.end(),
                                            [&](const Index& i) { return i.watch == e->wd; });
            if (index == s.indexes.end()) continue;
            if (e->mask & IN_IGNORED) { // the directory is gone, or its watch
                s.indexes.erase(index);
                continue;
            }
            if (e->len == 0) continue;
            const std::string_view name(e->name); // padded with NULs
            if (e->mask & (IN_CREATE | IN_MOVED_TO)) index->spellings.add(name);
            if (e->mask & (IN_DELETE | IN_MOVED_FROM)) index->spellings.remove(name);
            if (e->mask & IN_MOVED_FROM) index->moving = e->cookie;
            if (e->mask & IN_MOVED_TO)
                for (Index& i : s.indexes)
                    if (i.moving == e->cookie) i.moving = 0;
            index->has_notices = true;
            index->generation = ++s.generations;
        }
        // Room left over: the queue was empty when read, and what came after
        // the lookup began is no change it has to see.
        if (size_t(got) + kLargestNotice <= sizeof buffer) return;
    }
}

bool is_current(Index& index, const struct stat& now) {
    if (!index.is_kept) return false;
    if (index.watch < 0) return index.is_settled && same_times(index.seen, now);
    // The notices tell every change made on this host; times that moved without
    // one tell a change the notices cannot see (another host's, on a network).
    if (index.has_notices) {
        index.seen = now;
        index.has_notices = false;
        return true;
    }
    return same_times(index.seen, now);
}

// A file system that other hosts (or a user-space server) change behind the
// kernel's back: neither notices nor times, which the client caches, tell of
// those changes in time. Its directories are read at every lookup.
bool is_changed_elsewhere(int fd) {
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<uint32_t>(fs.f_type)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, virtiofs, ...)
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x7461636F: // OCFS2
    case 0x01161970: // GFS2
    case 0x0BD00BD0: // Lustre
        return true;
    default: return false;
    }
}

bool open_notices(State& s) {
    if (s.notices >= 0) return true;
    if (s.is_refused) return false;
    s.notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return s.notices >= 0;
}

bool is_watch_in_use(const State& s, int watch) {
    return std::any_of(s.indexes.begin(), s.indexes.end(),
                       [&](const Index& i) { return i.watch == watch; });
}

// A watch on the directory fd has open: through /proc so that it is that very
// directory, else by its path when that still leads there. -1 when there is none.
int watch_directory(State& s, int fd, const std::string& dir, const struct stat& opened) {
    if (!open_notices(s)) return -1;
    const std::string by_fd = "/proc/self/fd/" + std::to_string(fd);
    int watch = inotify_add_watch(s.notices, by_fd.c_str(), kWatchedChanges);
    if (watch >= 0 || errno != ENOENT) return watch;
    watch = inotify_add_watch(s.notices, dir.c_str(), kWatchedChanges);
    struct stat now {};
    if (watch >= 0 && (stat(dir.c_str(), &now) != 0 || now.st_dev != opened.st_dev ||
                       now.st_ino != opened.st_ino)) {
        if (!is_watch_in_use(s, watch)) inotify_rm_watch(s.notices, watch);
        return -1;
    }
    return watch;
}

// Makes room for one more index: the one used longest ago goes, with its watch.
void make_room(State& s) {
    if (s.indexes.size() < kMaxIndexes) return;
    const auto oldest =
        std::min_element(s.indexes.begin(), s.indexes.end(),
                         [](const Index& a, const Index& b) { return a.used < b.used; });
    if (oldest->watch >= 0 && s.notices >= 0) inotify_rm_watch(s.notices, oldest->watch);
    s.indexes.erase(oldest);
}

// The index of dir, read now. The watch comes before the reading, so that a
// change while it reads is both maybe seen and sure to be told: each notice
// says whether one name is there, and applied in order they end right.
Index* build(State& s, const std::string& dir) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat before {};
    if (fd < 0) return nullptr;
    if (fstat(fd, &before) != 0) {
        close(fd);
        return nullptr;
    }
    if (const Index* old = find_index(s, before.st_dev, before.st_ino)) drop(s, old);
    make_room(s);
    const bool is_kept = !is_changed_elsewhere(fd);
    const int watch = is_kept ? watch_directory(s, fd, dir, before) : -1;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        if (watch >= 0 && !is_watch_in_use(s, watch)) inotify_rm_watch(s.notices, watch);
        return nullptr;
    }
    Index index;
    index.dev = before.st_dev;
    index.ino = before.st_ino;
    index.watch = watch;
    index.is_kept = is_kept;
    errno = 0;
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") index.spellings.add_unsorted(name);
    }
    const bool is_read = errno == 0;
    const bool has_times = fstat(dirfd(d), &index.seen) == 0;
    closedir(d);
    if (!is_read || !has_times) {
        if (watch >= 0 && !is_watch_in_use(s, watch)) inotify_rm_watch(s.notices, watch);
        return nullptr;
    }
    index.spellings.sort();
    index.is_settled = same_times(before, index.seen) && is_long_before(index.seen.st_mtim, now) &&
                       is_long_before(index.seen.st_ctim, now);
    index.generation = ++s.generations;
    s.indexes.push_front(std::move(index));
    return &s.indexes.front();
}

// The index of dir as it is now, read when there is none or it is out of
// date; nullptr when dir is no directory that can be read.
Index* current_index(State& s, const std::string& dir, const struct stat* dir_stat) {
    // Notices first, then the times: the times then hold every change told so
    // far. Times taken a moment before can only make the index be read again.
    take_notices(s);
    struct stat now {};
    if (dir_stat)
        now = *dir_stat;
    else if (stat(dir.c_str(), &now) != 0)
        return nullptr;
    if (!S_ISDIR(now.st_mode)) return nullptr;
    Index* index = find_index(s, now.st_dev, now.st_ino);
    if (index && !is_current(*index, now)) {
        drop(s, index);
        index = nullptr;
    }
    if (!index) index = build(s, dir);
    if (index) index->used = ++s.clock;
    return index;
}

} // namespace

namespace {} // namespace

std::optional<std::string> spelling_in(const std::string& dir, std::string_view host_name,
                                       const struct stat* dir_stat) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    Index* index = current_index(s, dir, dir_stat);
    if (!index) return std::nullopt;
    // The name a rename took it to may not be told yet: the directory says.
    if (!index->spellings.has(host_name) && index->moving != 0) {
        drop(s, index);
        if (!(index = build(s, dir))) return std::nullopt;
        index->used = ++s.clock;
    }
    return index->spellings.spelling_of(host_name);
}

std::optional<std::string> known_spelling(std::string_view host_name, const struct stat& dir_stat) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    take_notices(s);
    Index* index = find_index(s, dir_stat.st_dev, dir_stat.st_ino);
    if (!index || !is_current(*index, dir_stat)) return std::nullopt;
    index->used = ++s.clock;
    if (index->spellings.has(host_name)) return index->spellings.spelling_of(host_name);
    if (index->moving != 0) return std::nullopt; // the other half of a rename may come
    return std::string();
}

std::optional<uint64_t> names_generation(const std::string& dir) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    const Index* index = current_index(s, dir, nullptr);
    // One that cannot stand is read again at the next lookup: nothing is kept.
    if (!index || !index->is_kept || (index->watch < 0 && !index->is_settled)) return std::nullopt;
    return index->generation;
}

bool is_watched_by_index(const std::string& dir) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    take_notices(s);
    struct stat now {};
    if (stat(dir.c_str(), &now) != 0) return false;
    const Index* index = find_index(s, now.st_dev, now.st_ino);
    return index && index->watch >= 0;
}

void use_change_notices(bool is_used) {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    forget_all(s);
    s.is_refused = !is_used;
}

} // namespace pc
