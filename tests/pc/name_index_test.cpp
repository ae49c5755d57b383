// The index of names behind lookups without case never answers from before a
// change: whatever the host does between two lookups is seen by the second.
#include "pc/drives.hpp"
#include "pc/name_index.hpp"
#include "tests/support/headless.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct HostChange {
    const char* what;
    std::vector<const char*> before; // entries of C:\DIR (a trailing / makes a directory)
    const char* asked;               // the DOS name looked up
    const char* found_before;        // host name found, "" for none
    std::function<void(const fs::path& dir)> change;
    const char* found_after;
};

void touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

const HostChange kChanges[] = {
    {"made", {}, "NEW.TXT", "", [](const fs::path& d) { touch(d / "new.txt"); }, "new.txt"},
    {"made in the exact spelling beside another",
     {"ABC.TXT"},
     "abc.txt",
     "ABC.TXT",
     [](const fs::path& d) { touch(d / "abc.txt"); },
     "abc.txt"},
    {"made in a spelling first in byte order",
     {"abc.TXT"},
     "Abc.txt",
     "abc.TXT",
     [](const fs::path& d) { touch(d / "ABC.txt"); },
     "ABC.txt"},
    {"made as a directory",
     {},
     "SUB",
     "",
     [](const fs::path& d) { fs::create_directory(d / "Sub"); },
     "Sub"},
    {"renamed to the name",
     {"old.dat"},
     "NEW.DAT",
     "",
     [](const fs::path& d) { fs::rename(d / "old.dat", d / "new.Dat"); },
     "new.Dat"},
    {"renamed away from the name",
     {"old.dat"},
     "OLD.DAT",
     "old.dat",
     [](const fs::path& d) { fs::rename(d / "old.dat", d / "new.dat"); },
     ""},
    {"renamed in case only",
     {"readme.txt"},
     "Readme.Txt",
     "readme.txt",
     [](const fs::path& d) { fs::rename(d / "readme.txt", d / "README.TXT"); },
     "README.TXT"},
    {"moved in from another directory",
     {},
     "MOVED.TXT",
     "",
     [](const fs::path& d) {
         fs::rename(d.parent_path() / "elsewhere/moved.txt", d / "Moved.txt");
     },
     "Moved.txt"},
    {"removed",
     {"gone.txt"},
     "GONE.TXT",
     "gone.txt",
     [](const fs::path& d) { fs::remove(d / "gone.txt"); },
     ""},
    {"removed, the next spelling in byte order stays",
     {"AAA.TXT", "aaa.TXT"},
     "Aaa.txt",
     "AAA.TXT",
     [](const fs::path& d) { fs::remove(d / "AAA.TXT"); },
     "aaa.TXT"},
    {"a long name's alias, the long name gone and another made",
     {"Langer Name A.txt"},
     "LANGER~1.TXT",
     "Langer Name A.txt",
     [](const fs::path& d) {
         fs::remove(d / "Langer Name A.txt");
         touch(d / "Langer Name B.txt");
     },
     "Langer Name B.txt"},
    {"a long name's alias, the long name gone",
     {"Langer Name A.txt"},
     "langer~1.txt",
     "Langer Name A.txt",
     [](const fs::path& d) { fs::rename(d / "Langer Name A.txt", d / "KURZ.TXT"); },
     ""},
    {"the whole directory made anew",
     {"z.txt"},
     "Z.TXT",
     "z.txt",
     [](const fs::path& d) {
         fs::remove_all(d);
         fs::create_directory(d);
         touch(d / "Z.txt");
     },
     "Z.txt"},
};

enum class Notices { used, none };
enum class Changer { this_process, another_process };

class NameIndex : public HeadlessPc {
  protected:
    ~NameIndex() override { pc::use_change_notices(true); }

    fs::path dir() const { return host_path('C', "DIR"); }

    // The host name C:\DIR\asked resolves to, "" when it names nothing; the
    // write resolves to the same entry, so it never makes a second spelling.
    std::string found(const char* asked) {
        const std::string text = std::string("C:\\DIR\\") + asked;
        const pc::HostPath read = pc::resolve(text);
        const pc::HostPath written = pc::resolve_for_writing(text, pc::NewEntry::file);
        EXPECT_EQ(read.error, pc::DosError::none) << text;
        EXPECT_EQ(written.host, read.host) << text;
        EXPECT_EQ(written.exists, read.exists) << text;
        return read.exists ? fs::path(read.host).filename().string() : "";
    }

    void check(const HostChange& c, Notices notices, Changer changer, bool is_same_tick) {
        SCOPED_TRACE(std::string(c.what) + (notices == Notices::used ? ", notices" : ", none") +
                     (changer == Changer::another_process ? ", another process" : "") +
                     (is_same_tick ? ", same tick" : ""));
        pc::use_change_notices(notices == Notices::used);
        fs::remove_all(dir());
        fs::remove_all(host_path('C', "elsewhere"));
        fs::create_directories(dir());
        for (int i = 0; i < 50; ++i) touch(dir() / ("F" + std::to_string(i) + ".DAT"));
        for (const char* name : c.before) {
            const std::string n = name;
            if (n.ends_with('/'))
                fs::create_directory(dir() / n.substr(0, n.size() - 1));
            else
                touch(dir() / n);
        }
        make_host_directory('C', "elsewhere");
        touch(host_path('C', "elsewhere/moved.txt"));
        // Without notices an index is kept only for a directory that stood still a while.
        if (notices == Notices::none) std::this_thread::sleep_for(std::chrono::milliseconds(60));

        EXPECT_EQ(found(c.asked), c.found_before);
        EXPECT_EQ(found(c.asked), c.found_before); // now from the index
        if (notices == Notices::used && std::string(c.found_before) != c.asked) {
            EXPECT_TRUE(pc::is_watched_by_index(dir().string()));
        }
        struct stat was {};
        stat(dir().c_str(), &was);
        if (changer == Changer::this_process) {
            c.change(dir());
        } else {
            const pid_t child = fork();
            if (child == 0) {
                c.change(dir());
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        if (is_same_tick) {
            // As a file system with coarse times shows a change within one tick.
            const timespec times[2] = {was.st_atim, was.st_mtim};
            utimensat(AT_FDCWD, dir().c_str(), times, 0);
        }
        EXPECT_EQ(found(c.asked), c.found_after);
    }
};

TEST_F(NameIndex, AChangeOnTheHostIsSeenAtTheNextLookup) {
    for (const HostChange& c : kChanges)
        for (const Notices notices : {Notices::used, Notices::none})
            for (const Changer changer : {Changer::this_process, Changer::another_process})
                for (const bool is_same_tick : {false, true})
                    check(c, notices, changer, is_same_tick);
}

// More changes than the kernel keeps notices of: the ones lost cannot be
// told, so nothing known from before may stand.
TEST_F(NameIndex, NoticesLostToAFullQueueLeaveNoIndexStanding) {
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 100000) GTEST_SKIP() << "queue of " << queued << " notices";
    make_host_directory('C', "DIR");
    EXPECT_EQ(found("LATE.TXT"), "");
    ASSERT_TRUE(pc::is_watched_by_index(dir().string()));
    for (int i = 0; i <= queued; ++i) touch(dir() / ("F" + std::to_string(i)));
    touch(dir() / "late.txt");
    EXPECT_EQ(found("LATE.TXT"), "late.txt");
    EXPECT_EQ(found("F0"), "F0");
}

} // namespace
