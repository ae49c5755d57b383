#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "tests/support/headless.hpp"

#include "pc/name_index.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

class Drives : public HeadlessPc {
  protected:
    // C: and the read-only A: empty, their link checks made one way or the other.
    void fresh_drives(bool is_openat2_used) const {
        pc::use_openat2_for_link_checks(is_openat2_used);
        pc::set_drives("C=" + host_path('C', "") + ";A=" + host_path('A', ""), "A");
        std::filesystem::remove_all(host_path('C', ""));
        std::filesystem::remove_all(host_path('A', ""));
    }
};

TEST_F(Drives, ResolvesWithoutCaseAndPrefersExactSpelling) {
    write_host_file('C', "Skavo/System/icon.sys", "x");
    const pc::HostPath p = pc::resolve("c:\\SKAVO\\system\\ICON.SYS");
    ASSERT_EQ(p.error, pc::DosError::none);
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.host, host_path('C', "Skavo/System/icon.sys"));

    write_host_file('C', "both/TEST.GR1", "upper");
    write_host_file('C', "both/test.gr1", "lower");
    EXPECT_EQ(pc::resolve("C:\\BOTH\\test.gr1").host, host_path('C', "both/test.gr1"));
    EXPECT_EQ(pc::resolve("C:\\BOTH\\TEST.GR1").host, host_path('C', "both/TEST.GR1"));
    // No exact spelling: the first in byte order, whatever the directory order.
    EXPECT_EQ(pc::resolve("C:\\BOTH\\Test.Gr1").host, host_path('C', "both/TEST.GR1"));
}

TEST_F(Drives, ASpellingFoundBeforeFollowsChangesOfItsDirectory) {
    namespace fs = std::filesystem;
    write_host_file('C', "snap/test.GR1", "x");
    EXPECT_EQ(pc::resolve("C:\\SNAP\\test.gr1").host, host_path('C', "snap/test.GR1"));
    EXPECT_EQ(pc::resolve("C:\\SNAP\\test.gr1").host, host_path('C', "snap/test.GR1"));
    fs::rename(host_path('C', "snap/test.GR1"), host_path('C', "snap/TEST.Gr1"));
    EXPECT_EQ(pc::resolve("C:\\SNAP\\test.gr1").host, host_path('C', "snap/TEST.Gr1"));
    write_host_file('C', "snap/test.gr1", "exact"); // the exact spelling now wins
    EXPECT_EQ(pc::resolve("C:\\SNAP\\test.gr1").host, host_path('C', "snap/test.gr1"));
    fs::remove(host_path('C', "snap/test.gr1"));
    fs::remove(host_path('C', "snap/TEST.Gr1"));
    const pc::HostPath gone = pc::resolve("C:\\SNAP\\test.gr1");
    EXPECT_FALSE(gone.exists);
}

// The host renames a file in case only, over and over (the file is there in
// every moment): each lookup finds it, by either spelling, in a directory
// with the index's change notices and in one without.
TEST_F(Drives, ANameRenamedInCaseOnlyMeanwhileIsFound) {
    namespace fs = std::filesystem;
    for (const bool has_notices : {true, false}) {
        pc::use_change_notices(has_notices);
        const std::string lower = host_path('C', "race/q.txt"),
                          upper = host_path('C', "race/Q.TXT");
        write_host_file('C', "race/q.txt", "x");
        std::atomic<bool> is_done{false};
        std::thread renamer([&] {
            for (bool is_lower = true; !is_done.load(); is_lower = !is_lower) {
                std::rename(is_lower ? lower.c_str() : upper.c_str(),
                            is_lower ? upper.c_str() : lower.c_str());
                usleep(50);
            }
        });
        int missed = 0;
        constexpr int kLookups = 4000;
        for (int i = 0; i < kLookups; ++i) {
            const pc::HostPath p = pc::resolve(i % 2 ? "C:\\RACE\\Q.txt" : "C:\\RACE\\q.TXT");
            missed += !p.exists;
        }
        is_done = true;
        renamer.join();
        EXPECT_EQ(missed, 0) << "of " << kLookups << (has_notices ? " with" : " without")
                             << " notices";
        fs::remove_all(host_path('C', "race"));
    }
    pc::use_change_notices(true);
}

TEST_F(Drives, AMissingLastComponentKeepsItsSpelling) {
    make_host_directory('C', "dir");
    const pc::HostPath p = pc::resolve("C:\\DIR\\New.Txt");
    ASSERT_EQ(p.error, pc::DosError::none);
    EXPECT_FALSE(p.exists);
    EXPECT_EQ(p.host, host_path('C', "dir/New.Txt"));
}

TEST_F(Drives, SeparatorsDotsAndTheRoot) {
    write_host_file('C', "a/b/f.txt", "x");
    const std::string f = host_path('C', "a/b/f.txt");
    struct Case {
        const char* dos;
        std::string host;
    };
    const Case cases[] = {
        {"C:/a/b/f.txt", f},
        {"C:\\A\\.\\B\\F.TXT", f},
        {"C:\\A\\X\\..\\B\\F.TXT", f},
        {"C:\\..\\..\\A\\B\\F.TXT", f}, // ".." stops at the root
        {"C:\\A\\B\\..\\..\\..\\..", host_path('C', "")},
        {"\\A\\B\\F.TXT", f}, // current drive
        {"A\\B\\F.TXT", f},   // relative to C:\ here
        {"C:A\\B\\F.TXT", f},
        {"C:\\A\\B\\", host_path('C', "a/b")}, // a trailing separator
    };
    for (const Case& c : cases) {
        const pc::HostPath p = pc::resolve(c.dos);
        EXPECT_EQ(p.error, pc::DosError::none) << c.dos;
        EXPECT_EQ(p.host, c.host) << c.dos;
    }
}

TEST_F(Drives, Errors) {
    write_host_file('C', "file", "x");
    struct Case {
        std::string dos;
        pc::DosError error;
        pc::DosError parsed; // what the text alone tells
    };
    const Case cases[] = {
        {"", pc::DosError::bad_name, pc::DosError::bad_name},
        {std::string("C:\\a\0b", 6), pc::DosError::bad_name, pc::DosError::bad_name},
        {"C:\\A\\\\B", pc::DosError::bad_name, pc::DosError::bad_name},
        {"1:\\X", pc::DosError::bad_name, pc::DosError::bad_name},
        {"Q:\\X", pc::DosError::path_not_found, pc::DosError::path_not_found}, // no such drive
        {"C:\\NODIR\\X", pc::DosError::path_not_found, pc::DosError::none},
        {"C:\\FILE\\X", pc::DosError::path_not_found, pc::DosError::none}, // a file is no directory
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::resolve(c.dos).error, c.error) << c.dos;
        const pc::DosPath parsed = pc::parse_dos_path(c.dos);
        EXPECT_EQ(parsed.error, c.parsed) << c.dos;
        EXPECT_EQ(pc::resolve(parsed).error, c.error) << c.dos; // a parse error goes on
    }
    std::filesystem::remove(host_path('A', ""));
    EXPECT_EQ(pc::resolve("A:\\X").error, pc::DosError::path_not_found); // its directory is gone
}

TEST_F(Drives, NothingReachesOutsideItsDrive) {
    write_host_file('A', "secret", "x");
    // c/ and a/ are siblings on the host: ".." from C: must not reach a/.
    for (const char* dos : {"C:\\..\\a\\secret", "C:..\\a\\secret", "\\..\\..\\a\\secret"}) {
        const pc::HostPath p = pc::resolve(dos);
        EXPECT_EQ(p.error, pc::DosError::path_not_found) << dos; // C:\a is not there
        EXPECT_FALSE(p.exists) << dos;
    }
    make_host_directory('C', "a");
    EXPECT_EQ(pc::resolve("C:\\..\\a\\secret").host, host_path('C', "a/secret"));
}

TEST_F(Drives, LinksInsideADriveAreFollowed) {
    write_host_file('A', "prog/run", "x");
    std::filesystem::create_directory_symlink(host_path('A', "prog"), host_path('C', "linked"));
    const pc::HostPath p = pc::resolve("C:\\LINKED\\RUN");
    EXPECT_TRUE(p.exists);
    EXPECT_EQ(p.host, host_path('C', "linked/run"));
}

TEST_F(Drives, AReadOnlyDriveIsReadOnlyThroughLinks) {
    namespace fs = std::filesystem;
    pc::set_drives("C=" + host_path('C', "") + ";A=" + host_path('A', ""), "A");
    write_host_file('A', "P.EXE", "programm");
    fs::create_directory_symlink(host_path('A', ""), host_path('C', "zz"));
    fs::create_symlink(host_path('A', "P.EXE"), host_path('C', "zl"));
    fs::create_symlink("zl", host_path('C', "zl2")); // a relative link to the link
    fs::create_symlink(host_path('A', "NEU.EXE"), host_path('C', "dangling"));
    for (const char* dos :
         {"C:\\ZZ\\X.TXT", "C:\\ZZ\\P.EXE", "C:\\ZL", "C:\\ZL2", "C:\\DANGLING", "A:\\X.TXT"}) {
        EXPECT_EQ(pc::resolve_for_writing(dos, pc::NewEntry::file).error,
                  pc::DosError::access_denied)
            << dos;
        const std::string host = pc::resolve(dos).host;
        const pc::HostOpened opened = pc::open_host_file(host, pc::HostOpen::append);
        EXPECT_LT(opened.fd, 0) << dos;
        EXPECT_EQ(opened.error, pc::DosError::access_denied) << dos;
        EXPECT_EQ(pc::remove_host_file(host), pc::DosError::access_denied) << dos;
    }
    EXPECT_EQ(read_host_file('A', "P.EXE"), "programm");
    EXPECT_FALSE(host_file_exists('A', "NEU.EXE"));
    EXPECT_EQ(pc::resolve_for_writing("C:\\X.TXT", pc::NewEntry::file).error, pc::DosError::none);
}

// The answers the checks keep (per directory without openat2) must not outlive
// the links they saw: each case is asked twice, and a directory checked
// before is swapped for a link into the read-only drive.
TEST_F(Drives, LinksIntoAReadOnlyDriveStayRefusedAfterEarlierChecks) {
    namespace fs = std::filesystem;
    for (const bool is_openat2_used : {true, false}) {
        SCOPED_TRACE(is_openat2_used ? "openat2" : "realpath kept per directory");
        fresh_drives(is_openat2_used);
        make_host_directory('C', "");
        write_host_file('A', "sub/P.EXE", "programm");
        fs::create_directory_symlink(host_path('A', "sub"), host_path('C', "abs"));
        // C: and A: are siblings on the host.
        fs::create_directory_symlink("../a/sub", host_path('C', "rel"));
        fs::create_symlink(host_path('A', "sub/P.EXE"), host_path('C', "chain2"));
        fs::create_symlink("chain2", host_path('C', "chain1"));
        make_host_directory('C', "deep/sub");
        make_host_directory('C', "swap/sub");
        write_host_file('C', "swap/sub/P.EXE", "eigenes");
        const auto is_refused = [](const std::string& dos) {
            const pc::HostPath p = pc::resolve_for_writing(dos, pc::NewEntry::file);
            const pc::HostOpened opened =
                pc::open_host_file(pc::resolve(dos).host, pc::HostOpen::append);
            if (opened.fd >= 0) close(opened.fd);
            return p.error == pc::DosError::access_denied && opened.fd < 0;
        };
        for (int round = 0; round < 2; ++round)
            for (const char* dos :
                 {"C:\\ABS\\P.EXE", "C:\\ABS\\NEU.TXT", "C:\\REL\\P.EXE", "C:\\REL\\NEU.TXT",
                  "C:\\CHAIN1", "C:\\CHAIN2", "A:\\NEU.TXT", "A:\\SUB\\P.EXE"})
                EXPECT_TRUE(is_refused(dos)) << dos << " round " << round;
        for (int round = 0; round < 2; ++round) {
            EXPECT_FALSE(is_refused("C:\\SWAP\\SUB\\P.EXE"));
            EXPECT_FALSE(is_refused("C:\\DEEP\\SUB\\NEU.TXT"));
        }
        // Checked and found writable; then the directory, and one on the way, become links.
        fs::remove_all(host_path('C', "swap/sub"));
        fs::create_directory_symlink(host_path('A', "sub"), host_path('C', "swap/sub"));
        EXPECT_TRUE(is_refused("C:\\SWAP\\SUB\\P.EXE"));
        fs::rename(host_path('C', "deep"), host_path('C', "deep.old"));
        fs::create_directory_symlink(host_path('A', ""), host_path('C', "deep"));
        EXPECT_TRUE(is_refused("C:\\DEEP\\SUB\\NEU.TXT"));
        EXPECT_EQ(read_host_file('A', "sub/P.EXE"), "programm");
        EXPECT_FALSE(host_file_exists('A', "sub/NEU.TXT"));
        EXPECT_FALSE(host_file_exists('A', "NEU.TXT"));
    }
    pc::use_openat2_for_link_checks(true);
}

// A copy or a rename into a directory just checked, after which the
// directory is swapped for a link into the read-only drive, or moved there
// with a link left in its place: the next one is refused, as the first one
// would have been.
TEST_F(Drives, ADirectoryReplacedBetweenTwoWritesIsNoticed) {
    namespace fs = std::filesystem;
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* read_only_dir; // where the directory now really is
    };
    const Change changes[] = {
        {"swapped for a link",
         [&] {
             fs::rename(host_path('C', "dst"), host_path('C', "old"));
             fs::create_directory_symlink(host_path('A', "sub"), host_path('C', "dst"));
         },
         "sub"},
        {"moved into the read-only drive, a link left in its place",
         [&] {
             fs::rename(host_path('C', "dst"), host_path('A', "dst"));
             fs::create_directory_symlink(host_path('A', "dst"), host_path('C', "dst"));
         },
         "dst"},
    };
    for (const bool is_openat2_used : {true, false})
        for (const Change& change : changes)
            for (const bool is_copy : {true, false}) {
                SCOPED_TRACE(std::string(change.what) + (is_copy ? ", copy" : ", rename") +
                             (is_openat2_used ? ", openat2" : ", realpath"));
                fresh_drives(is_openat2_used);
                make_host_directory('A', "sub");
                write_host_file('C', "QUELLE.TXT", "neu");
                write_host_file('C', "dst/R1.TXT", "1");
                write_host_file('C', "dst/R2.TXT", "2");
                const std::string dst = host_path('C', "dst");
                const auto write = [&](const std::string& from, const std::string& to) {
                    if (is_copy)
                        return pc::copy_host_file(host_path('C', "QUELLE.TXT"), dst + "/" + to);
                    const pc::RenameCheck check = pc::check_rename(dst, from, to);
                    if (check.is_read_only) return pc::DosError::access_denied;
                    return ::rename((dst + "/" + from).c_str(), (dst + "/" + to).c_str()) == 0
                               ? pc::DosError::none
                               : pc::DosError::access_denied;
                };
                ASSERT_EQ(write("R1.TXT", "N1.TXT"), pc::DosError::none);
                change.make();
                EXPECT_EQ(write("R2.TXT", "N2.TXT"), pc::DosError::access_denied);
                const std::string now = std::string(change.read_only_dir) + "/";
                EXPECT_FALSE(host_file_exists('A', now + "N2.TXT"));
                if (std::string(change.read_only_dir) == "dst") {
                    EXPECT_EQ(read_host_file('A', now + "R2.TXT"), "2");
                }
            }
    pc::use_openat2_for_link_checks(true);
}

TEST_F(Drives, CurrentDirectoryFollowsTheHost) {
    make_host_directory('C', "Skavo/Sub");
    make_host_directory('A', "disk");
    EXPECT_EQ(pc::current_directory(), "C:\\"); // the test runs outside every drive
    EXPECT_EQ(pc::change_directory("c:\\skavo"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "C:\\Skavo");
    EXPECT_EQ(std::filesystem::current_path(), host_path('C', "Skavo"));
    EXPECT_EQ(pc::change_directory("SUB"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "C:\\Skavo\\Sub");
    EXPECT_EQ(pc::change_directory(".."), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "C:\\Skavo");
    // Relative paths start here now; other drives start at their root.
    write_host_file('C', "Skavo/f.txt", "x");
    EXPECT_TRUE(pc::resolve("F.TXT").exists);
    EXPECT_TRUE(pc::resolve("C:F.TXT").exists);
    EXPECT_EQ(pc::resolve("A:DISK").host, host_path('A', "disk"));

    EXPECT_EQ(pc::change_directory("A:"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "A:\\");
    EXPECT_EQ(pc::current_drive(), 'A');
    EXPECT_EQ(pc::change_directory("C:\\NONE"), pc::DosError::path_not_found);
    EXPECT_EQ(pc::current_directory(), "A:\\");
    // Each drive keeps its own: C: stays in Skavo while A: is current.
    EXPECT_EQ(pc::drive_directory('C'), "C:\\Skavo");
    EXPECT_TRUE(pc::resolve("C:F.TXT").exists);
    EXPECT_EQ(pc::set_drive_directory("C:SUB"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "A:\\");
    EXPECT_EQ(pc::drive_directory('C'), "C:\\Skavo\\Sub");
    EXPECT_EQ(pc::set_drive_directory("C:\\NONE"), pc::DosError::path_not_found);
    EXPECT_EQ(pc::set_drive_directory("DISK"), pc::DosError::none); // the current drive
    EXPECT_EQ(pc::current_directory(), "A:\\disk");
    EXPECT_EQ(pc::change_directory("C:"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "C:\\Skavo\\Sub");
    EXPECT_EQ(pc::drive_directory('A'), "A:\\disk");
    // A kept directory that went leaves its drive's root.
    std::filesystem::remove(host_path('A', "disk"));
    EXPECT_EQ(pc::change_directory("A:"), pc::DosError::none);
    EXPECT_EQ(pc::current_directory(), "A:\\");
}

TEST_F(Drives, TheCurrentDirectoryIsReadFromTheHostAtStart) {
    make_host_directory('C', "Skavo");
    ASSERT_EQ(chdir(host_path('C', "Skavo").c_str()), 0);
    unsetenv("PWD");
    pc::set_drives("C=" + host_path('C', "") + ";A=" + host_path('A', ""));
    EXPECT_EQ(pc::current_directory(), "C:\\Skavo");
}

TEST_F(Drives, HostPathsMapBack) {
    EXPECT_EQ(pc::dos_path_of(host_path('C', "x/y")), "C:\\x\\y");
    EXPECT_EQ(pc::dos_path_of(host_path('A', "")), "A:\\");
    EXPECT_EQ(pc::dos_path_of(host_path('C', "x/../y/")), "C:\\y");
    EXPECT_EQ(pc::dos_path_of("/"), std::nullopt);
    // A drive inside another: the longer root wins.
    pc::set_drives("C=" + host_path('C', "") + ";D=" + host_path('C', "inner"));
    EXPECT_EQ(pc::dos_path_of(host_path('C', "inner/z")), "D:\\z");
    EXPECT_EQ(pc::dos_path_of(host_path('C', "innerx")), "C:\\innerx");
}

TEST_F(Drives, ErrnoMapping) {
    EXPECT_EQ(pc::dos_error_from_errno(ENOENT), pc::DosError::file_not_found);
    EXPECT_EQ(pc::dos_error_from_errno(ENOTDIR), pc::DosError::path_not_found);
    for (int e : {EACCES, EPERM, EEXIST, EISDIR, EROFS})
        EXPECT_EQ(pc::dos_error_from_errno(e), pc::DosError::access_denied) << e;
    for (int e : {ENOSPC, EDQUOT, EFBIG})
        EXPECT_EQ(pc::dos_error_from_errno(e), pc::DosError::disk_full) << e;
}

TEST_F(Drives, Wildcards) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "anything.txt", true},
        {"*.TXT", "a.txt", true},
        {"*.TXT", "a.txt.bak", false},
        {"*.*", "README", true},
        {"*.*", "a.b", true},
        {"TEST.GR?", "test.gr1", true},
        {"TEST.GR?", "test.gr", false},
        {"TEST.GR?", "test.gr12", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYbZ", false},
        {"?", "", false},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::matches_wildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

} // namespace

// A --drive value is taken only as a directory the setting names again.
TEST_F(Drives, DriveOptions) {
    namespace fs = std::filesystem;
    using Fault = pc::DriveOption::Fault;
    write_host_file('C', "file", "x");
    write_host_file('C', "deep/x;y/file", "x");
    const std::string c = fs::canonical(host_path('C', "")).string();
    fs::create_directory_symlink(c + "/deep", c + "/link");
    fs::create_directory_symlink(c + "/deep/x;y", c + "/semi");
    struct Case {
        std::string value;
        Fault fault;
        char letter;
        std::string dir;
    };
    const Case cases[] = {
        {"c=" + c, Fault::none, 'C', c},
        {"Q=" + c + "/deep/../deep/", Fault::none, 'Q', c + "/deep"},
        {"a=" + c + "/link", Fault::none, 'A', c + "/deep"}, // the link's directory
        {"", Fault::not_letter_and_dir, 0, ""},
        {"C", Fault::not_letter_and_dir, 0, ""},
        {"C=", Fault::not_letter_and_dir, 0, ""},
        {"C:" + c, Fault::not_letter_and_dir, 0, ""},
        {"1=" + c, Fault::not_letter_and_dir, 0, ""},
        {"\xe4=" + c, Fault::not_letter_and_dir, 0, ""},
        {"CC=" + c, Fault::not_letter_and_dir, 0, ""},
        {"C=" + c + "/nothing", Fault::not_directory, 0, ""},
        {"C=" + c + "/file", Fault::not_directory, 0, ""},
        {"C=" + c + "/deep/x;y", Fault::separator_in_path, 0, ""},
        {"C=" + c + "/semi", Fault::separator_in_path, 0, ""},
    };
    for (const Case& k : cases) {
        const pc::DriveOption d = pc::read_drive_option(k.value);
        EXPECT_EQ(d.fault, k.fault) << k.value;
        EXPECT_EQ(d.letter, k.letter) << k.value;
        EXPECT_EQ(d.dir, k.dir) << k.value;
        if (d.fault != Fault::none) continue;
        pc::set_drives(pc::drives_setting({{'B', c + "/link"}, {d.letter, d.dir}, {'Z', c}}));
        EXPECT_EQ(pc::drive_root(d.letter), d.dir) << k.value;
        EXPECT_EQ(pc::drive_root('Z'), c) << k.value;
    }
}
