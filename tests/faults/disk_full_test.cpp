// The disk full in the middle of writing: the desktop's snapshot set at its
// start, the settings program's bilds.sys. Every file written before stays
// whole, every other file as it was, and the failure is said in words.
#include "tests/faults/fault_pc.hpp"
#include "tests/support/program_pc.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(DiskFull, InTheSnapshotSetStopsTheDesktopAndKeepsTheFilesBefore) {
    Scenario pc;
    install_desktop(pc);
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    const std::map<std::string, std::string> first_start = files_of(pc, 'C');
    ASSERT_EQ(first_start.at("SKAVO/test.GR3").size(), 38407u);
    ASSERT_EQ(pc.shutdown(), 0);

    // The third plane finds the disk full.
    fs::remove(pc.host_path('C', "SKAVO/test.GR3"));
    fs::create_symlink("/dev/full", pc.host_path('C', "SKAVO/test.GR3"));
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    EXPECT_TRUE(pc.shows_part("Diskette/Festplatte voll")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("C:\\>")) << pc.screen();
    std::map<std::string, std::string> expected = first_start;
    expected.erase("SKAVO/test.GR3");
    EXPECT_EQ(files_of(pc, 'C'), expected);
    EXPECT_EQ(pc.shutdown(), 0);
}

// The PC's first interpreter: of the PC's processes, the one running the
// interpreter whose parent does not (the launcher, or the PC's own init).
pid_t interpreter_of(const Scenario& pc) {
    const std::vector<pid_t> all = processes_of(pc.machine_path());
    const auto runs_interpreter = [&](pid_t pid) {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
               fs::path(Scenario::built_program("command"));
    };
    for (const pid_t pid : all) {
        int parent = 0;
        std::sscanf(pc::process_fields(pid).c_str(), "%*c %d", &parent);
        if (runs_interpreter(pid) && !runs_interpreter(parent)) return pid;
    }
    return 0;
}

// A file size limit (ulimit -f) is the full disk that a user may set: the
// programs the interpreter starts get it too.
TEST(DiskFull, AFileSizeLimitIsAFullDiskWithItsMessage) {
    Scenario pc;
    install_desktop(pc);
    ASSERT_TRUE(pc.boot());
    const pid_t interpreter = interpreter_of(pc);
    ASSERT_GT(interpreter, 0);
    const rlimit room{20000, 20000}; // less than one plane
    ASSERT_EQ(prlimit(interpreter, RLIMIT_FSIZE, &room, nullptr), 0);
    std::map<std::string, std::string> before = files_of(pc, 'C');
    pc.type_line("DESKMAIN");
    EXPECT_TRUE(pc.shows_part("Diskette/Festplatte voll")) << pc.screen();
    std::map<std::string, std::string> after = files_of(pc, 'C');
    after.erase("SKAVO/test.GR1"); // the file it was writing
    EXPECT_EQ(after, before);
    EXPECT_EQ(pc.shutdown(), 0);
}

// A small tmpfs of its own as drive C:, mounted in a mount namespace of this
// test process (and the programs it starts), so nothing outside sees it and
// it goes when the process ends. Only where mounting is allowed.
class SmallDisk {
  public:
    bool mount_on(const std::string& dir) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("skavo-test", dir.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return false;
        dir_ = dir;
        return true;
    }
    // Filled up to the last free bytes (whole pages).
    void fill_leaving(const std::string& filler, size_t free_bytes) const {
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(65536, 'f');
        off_t size = 0;
        for (ssize_t n; (n = write(fd, chunk.data(), chunk.size())) > 0;) size += n;
        ASSERT_GT(size, off_t(free_bytes));
        ASSERT_EQ(ftruncate(fd, size - off_t(free_bytes)), 0);
        close(fd);
    }
    ~SmallDisk() {
        if (!dir_.empty()) umount2(dir_.c_str(), MNT_DETACH);
    }

  private:
    std::string dir_;
};

TEST(DiskFull, OnASmallDiskTheSetStopsWherePlaneTwoFindsNoRoom) {
    Scenario pc;
    SmallDisk disk;
    if (!disk.mount_on(pc.host_path('C'))) GTEST_SKIP() << "no tmpfs may be mounted here";
    install_desktop(pc);
    const std::string filler = pc.host_path('C', "VOLL.DAT");
    disk.fill_leaving(filler, 15 * 4096); // plane one's 10 pages and a part of plane two
    const std::map<std::string, std::string> before = files_of(pc, 'C');

    ASSERT_TRUE(pc.boot("DESKMAIN"));
    EXPECT_TRUE(pc.shows_part("Diskette/Festplatte voll")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("C:\\>")) << pc.screen();
    std::map<std::string, std::string> after = files_of(pc, 'C');
    const std::string plane_one = after["SKAVO/test.GR1"];
    EXPECT_EQ(plane_one.size(), 38407u);
    for (const char* made : {"SKAVO/test.GR1", "SKAVO/test.GR2", "temp.dat"}) after.erase(made);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after, before);

    // With room again the desktop starts, and plane one is what it was.
    fs::remove(filler);
    pc.type_line("DESKMAIN");
    EXPECT_EQ(pc.read_file('C', "SKAVO/test.GR1"), plane_one);
    EXPECT_EQ(pc.read_file('C', "SKAVO/test.GR4").size(), 38407u) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
}

// deskalt writes its second set in the current directory after every run.
TEST(DiskFull, InTheSecondSetAfterARunStopsDeskaltAndKeepsTheFilesBefore) {
    Scenario pc;
    install_desktop(pc);
    pc.make_directory('C', "WORK");
    ASSERT_TRUE(pc.boot());
    pc.type_line("CD WORK");
    pc.type_line("DESKALT");
    ASSERT_EQ(pc.read_file('C', "WORK/test.GR2").size(), 38407u) << pc.screen();
    fs::remove(pc.host_path('C', "WORK/test.GR2"));
    fs::create_symlink("/dev/full", pc.host_path('C', "WORK/test.GR2"));
    const std::map<std::string, std::string> before = files_of(pc, 'C');

    pc.click(kIcon1X, kIcon1Y);
    pc.wait_idle();
    EXPECT_TRUE(pc.shows_part("Diskette/Festplatte voll")) << pc.screen();
    EXPECT_TRUE(pc.shows_part("C:\\WORK>")) << pc.screen();
    std::map<std::string, std::string> after = files_of(pc, 'C');
    EXPECT_EQ(after["RECORD.TXT"], "ran\r\n");
    after.erase("RECORD.TXT");
    EXPECT_EQ(after, before);
    // The plane written before the full one is whole: it is the main set's.
    EXPECT_EQ(after["WORK/test.GR1"], after["SKAVO/test.GR1"]);
    EXPECT_EQ(pc.shutdown(), 0);
}

constexpr const char* kSettings = "60\r\nsterne\r\n";

// The settings program on its own, as the desktop's icon starts it, meeting a
// full disk or a directory it may not write.
struct SettingsFailure {
    const char* name;
    uint64_t file_size_limit; // 0: none, the directory is read-only instead
};

void PrintTo(const SettingsFailure& f, std::ostream* out) {
    *out << f.name;
}

class SettingsNotWritten : public ::testing::TestWithParam<SettingsFailure> {
  protected:
    void SetUp() override {
        pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
        pc.write_file('C', "SKAVO/system/bilds.dat", "sterne\r\nFUNKEN\r\n");
        pc.write_file('C', "SKAVO/system/bilds.sys", kSettings);
        pc::set_position(pc.block().mouse, 600, 20);
    }
    void TearDown() override { fs::permissions(system_dir(), fs::perms::owner_all); }
    std::string system_dir() const { return pc.host_path('C', "SKAVO/system"); }
    // FUNKEN chosen, 45 typed, OK.
    void choose_and_confirm() {
        pc.move(300, 104 + 22 + 8);
        pc.press(1);
        pc.press(0);
        pc.keys("\b\b45\r");
    }
    int message_pixels() {
        int red = 0;
        for (int y = 316; y <= 332; ++y)
            for (int x = 150; x < 490; ++x) red += pc.pixel(x, y) == 4;
        return red;
    }
    ProgramPc pc;
};

TEST_P(SettingsNotWritten, LeavesTheOldSettingsAndSaysSo) {
    const SettingsFailure& f = GetParam();
    if (f.file_size_limit == 0) {
        fs::permissions(system_dir(), fs::perms::owner_read | fs::perms::owner_exec);
        if (access(system_dir().c_str(), W_OK) == 0)
            GTEST_SKIP() << "a right to write into read-only directories";
    }
    ASSERT_TRUE(
        pc.start(ProgramPc::built_program("einstellen"), {.file_size_limit = f.file_size_limit}));
    choose_and_confirm();
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/bilds.sys"), kSettings);
    EXPECT_TRUE(pc.is_running()) << pc.error_output();
    EXPECT_GT(message_pixels(), 0) << "no word of what failed";
    std::vector<std::string> left = pc.entries('C', "SKAVO/system");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bilds.dat", "bilds.sys"})) << "a half file was left";
    pc.key(27); // Esc: left without a change
    EXPECT_EQ(pc.wait_exit(), 0);
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/bilds.sys"), kSettings);
}

INSTANTIATE_TEST_SUITE_P(, SettingsNotWritten,
                         ::testing::Values(
                             // Room for less than the new settings' 12 bytes.
                             SettingsFailure{"DiskFull", 6},
                             SettingsFailure{"ReadOnlyDirectory", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
