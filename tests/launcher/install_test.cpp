// The per-user drives of a launcher started without --drive.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Boots skavo with its data and sample directories inside a fresh temporary directory, then checks
// which files and links turn up on the per-user drives. The fixture writes a small sample tree and
// a program list; each of its tests may change the sample or the drives, boots with EXIT as the
// start command and looks at the result on the host. The last test needs no per-user drives: it
// uses a Scenario and ends a running launcher with SIGTERM.
void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as "", so a missing file shows up as a failed comparison and
// not as an exception.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserDrives : public ::testing::Test {
  protected:
    UserDrives() {
        std::string pattern = (fs::temp_directory_path() / "skavo-install-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
        root_ = mkdtemp(pattern.data());
        write(sample() / "c/README.TXT", "neu\r\n");
        write(sample() / "c/SKAVO/SYSTEM/SYSTEM.SYS", "7\r\n");
        write(sample() / "a/DISK.TXT", "A\r\n");
        // The entries cover the cases of the link test: a plain link, one in a subdirectory, a
        // name where the user has a real file, and a program that does not exist.
        write(sample() / "programs.txt", "# built programs\n"
                                         "Z:\\COMMAND.COM = command\n"
                                         "C:\\COMMAND.COM = command\n"
                                         "C:\\SKAVO\\BIN\\CMD2.EXE = command\n"
                                         "C:\\SKAVO\\MEIN.EXE = command\n"
                                         "C:\\FEHLT.EXE = nicht-gebaut\n");
    }
    ~UserDrives() override {
        std::error_code ec;
        // The overload with an error code does not throw, which a destructor must not do.
        fs::remove_all(root_, ec);
    }
    fs::path sample() const { return root_ / "sample"; }
    // The directory name is the letter as given, so tests pass 'c' and 'a' in lower case.
    fs::path drive(char letter) const { return root_ / "data/skavo" / std::string(1, letter); }

    // skavo with the per-user drives, running EXIT as its start command.
    std::string boot_command() const {
        return "XDG_DATA_HOME=" + (root_ / "data").string() +
               " SKAVO_SAMPLE_DIR=" + sample().string() + " " + Scenario::built_program("skavo") +
               " --headless --machine " + (root_ / "machine").string() + " EXIT";
    }
    int boot_and_exit() const {
        const int raw = std::system((boot_command() + " 2>&1").c_str());
        // -1 lies outside the range of exit statuses, so a shell ended by a signal matches no
        // expected value.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string boot_output() const {
        const fs::path out = root_ / "out.txt";
        // The status is dropped because the caller judges the boot by its messages alone.
        std::system((boot_command() + " >" + out.string() + " 2>&1").c_str());
        return read(out);
    }

    fs::path root_;
};

TEST_F(UserDrives, AreSeededOnceAndKeepTheUsersChanges) {
    ASSERT_EQ(boot_and_exit(), 0);
    EXPECT_EQ(read(drive('c') / "README.TXT"), "neu\r\n");
    EXPECT_EQ(read(drive('c') / "SKAVO/SYSTEM/SYSTEM.SYS"), "7\r\n");
    EXPECT_EQ(read(drive('a') / "DISK.TXT"), "A\r\n");
    EXPECT_FALSE(fs::exists(root_ / "machine"));

    write(drive('c') / "README.TXT", "meins\r\n");
    fs::remove(drive('a') / "DISK.TXT");
    ASSERT_EQ(boot_and_exit(), 0);
    EXPECT_EQ(read(drive('c') / "README.TXT"), "meins\r\n");
    EXPECT_EQ(read(drive('a') / "DISK.TXT"), "A\r\n"); // missing again: copied again
}

TEST_F(UserDrives, LinkTheBuiltProgramsAndLeaveRealFilesAlone) {
    write(drive('c') / "SKAVO/MEIN.EXE", "mein eigenes\n");
    fs::create_directories(drive('c') / "SKAVO/BIN");
    // The target does not exist, so this stands for a link left over from an older place of the
    // program; the boot has to point it to the current one.
    fs::create_symlink("/alt/und/weg", drive('c') / "SKAVO/BIN/CMD2.EXE");
    ASSERT_EQ(boot_and_exit(), 0);
    const fs::path command = fs::path(Scenario::built_program("command"));
    EXPECT_EQ(fs::read_symlink(drive('c') / "COMMAND.COM"), command);
    EXPECT_EQ(fs::read_symlink(drive('c') / "SKAVO/BIN/CMD2.EXE"), command);
    EXPECT_EQ(read(drive('c') / "SKAVO/MEIN.EXE"), "mein eigenes\n");
    // symlink_status looks at the link itself. Plain exists() would follow a dangling link and
    // report nothing there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive('c') / "FEHLT.EXE")));
}

TEST_F(UserDrives, ALinkThatIsRightIsNotWrittenAgain) {
    ASSERT_EQ(boot_and_exit(), 0);
    struct stat first {};
    // lstat gives the inode of the link. stat would give that of the program, which stays the same
    // even if the link were made anew.
    ASSERT_EQ(lstat((drive('c') / "COMMAND.COM").c_str(), &first), 0);
    ASSERT_EQ(boot_and_exit(), 0);
    struct stat second {};
    ASSERT_EQ(lstat((drive('c') / "COMMAND.COM").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
}

// A drive the launcher may not change: the message names the real cause.
TEST_F(UserDrives, AReadOnlyDriveSaysWhyALinkIsNotMade) {
    ASSERT_EQ(boot_and_exit(), 0); // seeded: nothing more to copy
    fs::remove(drive('c') / "COMMAND.COM");
    fs::create_symlink("/alt/und/weg", drive('c') / "COMMAND.COM");
    // Removing a name needs write permission on the directory that holds it, so the old link can
    // now be neither removed nor replaced.
    fs::permissions(drive('c'), fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write whatever the mode bits say, and then the failure under test cannot occur.
    if (access(drive('c').c_str(), W_OK) == 0) {
        fs::permissions(drive('c'), fs::perms::owner_all);
        GTEST_SKIP() << "a right to write into read-only directories";
    }
    const std::string output = boot_output();
    // Restored before the checks, since the destructor has to delete what is in this directory.
    fs::permissions(drive('c'), fs::perms::owner_all);
    EXPECT_NE(output.find("cannot link C:\\COMMAND.COM: cannot remove the old link: Permission "
                          "denied"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("File exists"), std::string::npos) << output;
}

TEST_F(UserDrives, AreMadeEmptyWithoutASampleTree) {
    // Only the drive trees go; programs.txt stays, so C: still gets its links.
    fs::remove_all(sample() / "c");
    fs::remove_all(sample() / "a");
    ASSERT_EQ(boot_and_exit(), 0);
    EXPECT_TRUE(fs::is_symlink(drive('c') / "COMMAND.COM"));
    EXPECT_TRUE(fs::is_directory(drive('a')));
}

TEST(LauncherSignals, TerminationEndsThePcAndItsPrograms) {
    Scenario pc;
    pc.write_file('C', "SCHLAF.COM", "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(pc.host_path('C', "SCHLAF.COM"), fs::perms::owner_all);
    ASSERT_TRUE(pc.boot());
    pc.type("SCHLAF");
    pc.key("Enter");
    // kill() takes 0 as the caller's own process group and -1 as every process it may signal, so
    // the pid must be positive before it is used.
    ASSERT_GT(pc.launcher_pid(), 0);
    EXPECT_EQ(kill(pc.launcher_pid(), SIGTERM), 0);
    EXPECT_EQ(pc.wait_for_exit(), 0);
    EXPECT_FALSE(fs::exists(pc.machine_path()));
}

} // namespace
