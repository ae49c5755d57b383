// The .deb that make package builds: its control fields, and its files
// unpacked into a root of their own, where the packaged skavo boots the
// desktop from its own programs and is switched off. tools/check-package
// installs it on a fresh Debian 12 instead, which needs Debian's mirror.
#include "pc/png.hpp"
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string build_dir() {
    return fs::path(SKAVO_BIN_DIR).parent_path().string();
}

// One package for the suite, made into a directory of its own.
class DebianPackage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "skavo-deb-XXXXXX").string();
        dir_ = new fs::path(mkdtemp(pattern.data()));
        log_ = new std::string;
        if (!has_program("cpack") || !has_program("dpkg-deb")) return;
        int status = 0;
        *log_ = output_of("cd " + dir_->string() + " && cpack -G DEB -B " + dir_->string() +
                              " --config " + build_dir() + "/CPackConfig.cmake 2>&1",
                          &status);
        for (const auto& e : fs::directory_iterator(*dir_))
            if (e.path().extension() == ".deb") deb_ = new fs::path(e.path());
        if (status != 0 || !deb_) return;
        root_ = new fs::path(*dir_ / "root");
        output_of("dpkg-deb -x " + deb_->string() + " " + root_->string(), &status);
        if (status != 0) root_ = nullptr;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
        delete deb_;
        delete root_;
        delete log_;
    }
    void SetUp() override {
        if (!has_program("cpack") || !has_program("dpkg-deb")) GTEST_SKIP() << "no cpack or dpkg";
        ASSERT_TRUE(deb_ && root_) << *log_;
    }
    static std::string field(const std::string& name) {
        return output_of("dpkg-deb -f " + deb_->string() + " " + name);
    }

    static fs::path* dir_;
    static fs::path* deb_;
    static fs::path* root_;
    static std::string* log_;
};
fs::path* DebianPackage::dir_ = nullptr;
fs::path* DebianPackage::deb_ = nullptr;
fs::path* DebianPackage::root_ = nullptr;
std::string* DebianPackage::log_ = nullptr;

TEST_F(DebianPackage, ControlFieldsNameWhatSkavoNeeds) {
    EXPECT_EQ(field("Package"), "skavo");
    EXPECT_EQ(field("Version"), SKAVO_VERSION);
    EXPECT_EQ(field("Architecture"), output_of("dpkg --print-architecture"));
    const std::string depends = field("Depends");
    for (const char* needed : {"libsdl2-2.0-0", "libpng16-16", "console-setup-linux", "libc6",
                               "libxcb-xtest0", "libxcb-damage0"})
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
    const std::string recommends = field("Recommends");
    for (const char* wanted : {"dosbox", "bubblewrap", "xvfb"})
        EXPECT_NE(recommends.find(wanted), std::string::npos) << wanted << " in " << recommends;
    EXPECT_EQ(depends.find("dosbox"), std::string::npos);
}

TEST_F(DebianPackage, InstallsUnderUsrAsMakeInstallDoes) {
    const fs::path usr = *root_ / "usr";
    for (const char* file :
         {"bin/skavo", "lib/skavo/command", "lib/skavo/deskmain", "lib/skavo/skavo-inspect",
          "share/skavo/sample/c/AUTOEXEC.BAT", "lib/libskavo.a", "include/skavo/services.hpp",
          "include/skavo/services/services.hpp", "lib/cmake/Skavo/SkavoConfig.cmake",
          "lib/pkgconfig/skavo.pc", "share/man/man1/skavo.1.gz",
          "share/bash-completion/completions/skavo"})
        EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    for (const auto& e : fs::directory_iterator(*root_))
        EXPECT_EQ(e.path().filename(), "usr") << "outside /usr: " << e.path();
    EXPECT_FALSE(fs::exists(usr / "local"));
    EXPECT_FALSE(fs::exists(usr / "lib/skavo/test-launcher"));

    // The files that name the prefix name /usr, not where the package was staged.
    const std::string entry = read(usr / "share/applications/skavo.desktop");
    EXPECT_NE(entry.find("\nExec=/usr/bin/skavo\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=skavo\n"), std::string::npos) << entry;
    EXPECT_NE(read(usr / "lib/pkgconfig/skavo.pc").find("prefix=/usr\n"), std::string::npos);

    // The menu icon at each size of the theme, each a picture of that size.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size);
        const fs::path icon = usr / ("share/icons/hicolor/" + n + "x" + n + "/apps/skavo.png");
        const pc::PngPicture picture = pc::read_png(icon.string());
        ASSERT_TRUE(picture.error.empty()) << picture.error;
        EXPECT_EQ(picture.width, size);
        EXPECT_EQ(picture.height, size);
    }
}

// The packaged skavo finds its programs and sample beside itself: booted from
// the unpacked root, the desktop comes up, and ctl off ends it cleanly.
TEST_F(DebianPackage, UnpackedSkavoBootsTheDesktopAndSwitchesOff) {
    const std::string skavo = (*root_ / "usr/bin/skavo").string();
    const std::string machine = (*dir_ / "machine").string();
    const std::string env = "env XDG_DATA_HOME=" + (*dir_ / "data").string() + " ";
    const std::string log = (*dir_ / "boot.log").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir("/") != 0) _exit(127);
        unsetenv("SKAVO_SAMPLE_DIR");
        setenv("XDG_DATA_HOME", (*dir_ / "data").c_str(), 1);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(skavo.c_str(), "skavo", "--headless", "--manual-clock", "--machine", machine.c_str(),
              nullptr);
        _exit(127);
    }
    int status = 0;
    const std::string ctl = env + skavo + " ctl --machine " + machine + " ";
    std::string out;
    for (int i = 0; i < 100 && !fs::exists(machine); ++i) usleep(50'000);
    out = output_of(ctl + "wait --idle --timeout 30 2>&1", &status);
    EXPECT_EQ(status, 0) << out << read(log);
    // The task bar's Start button: the desktop came up from the packaged programs.
    EXPECT_EQ(output_of(ctl + "pixel 10 465 2>&1"), "7") << read(log);
    out = output_of(ctl + "off 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    int raw = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && (ended = waitpid(pid, &raw, WNOHANG)) == 0; ++i) usleep(50'000);
    if (ended == 0) kill(pid, SIGKILL), waitpid(pid, &raw, 0);
    ASSERT_EQ(ended, pid) << "the launcher is still running\n" << read(log);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read(log);
    EXPECT_FALSE(fs::exists(machine));
    EXPECT_NE(read(fs::path(*dir_) / "data/skavo/c/vodoro.txt"), "");
}

} // namespace
