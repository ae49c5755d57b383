// An installed tree works on its own: skavo finds its programs and the sample
// beside itself and boots from outside the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
}

int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string build_dir() {
    return fs::path(SKAVO_BIN_DIR).parent_path().string();
}

class Installed : public ::testing::Test {
  protected:
    Installed() {
        std::string pattern = (fs::temp_directory_path() / "skavo-prefix-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~Installed() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path prefix() const { return root_ / "usr"; }
    int install() const {
        return run("cmake --install " + build_dir() + " --prefix " + prefix().string() + " >" +
                   (root_ / "install.log").string() + " 2>&1");
    }
    fs::path root_;
};

TEST_F(Installed, BootsOnItsOwnProgramsAndSample) {
    ASSERT_EQ(install(), 0) << read(root_ / "install.log");
    EXPECT_TRUE(fs::exists(prefix() / "bin/skavo"));
    EXPECT_TRUE(fs::exists(prefix() / "lib/skavo/command"));
    EXPECT_TRUE(fs::exists(prefix() / "lib/skavo/deskmain"));
    EXPECT_FALSE(fs::exists(prefix() / "lib/skavo/test-launcher"));
    EXPECT_TRUE(fs::exists(prefix() / "share/skavo/sample/c/AUTOEXEC.BAT"));
    EXPECT_NE(read(prefix() / "share/applications/skavo.desktop")
                  .find("Exec=" + (prefix() / "bin/skavo").string() + "\n"),
              std::string::npos);

    // A program and a batch file only the installed tree has: when they run,
    // skavo took both from beside itself.
    const fs::path marker = prefix() / "lib/skavo/marke";
    write(marker, "#!/bin/sh\necho installiert > MARKE.OUT\n");
    fs::permissions(marker, fs::perms::owner_all);
    write(prefix() / "share/skavo/sample/programs.txt", "Z:\\MARKE.COM = marke\n");
    write(prefix() / "share/skavo/sample/c/PRUEF.BAT", "MARKE\r\nEXIT\r\n");
    const std::string boot =
        "cd / && env -u SKAVO_SAMPLE_DIR XDG_DATA_HOME=" + (root_ / "data").string() +
        " timeout 30 " + (prefix() / "bin/skavo").string() + " --headless --machine " +
        (root_ / "machine").string() + " PRUEF >" + (root_ / "boot.log").string() + " 2>&1";
    EXPECT_EQ(run(boot), 0) << read(root_ / "boot.log");
    EXPECT_EQ(read(root_ / "data/skavo/c/MARKE.OUT"), "installiert\n") << read(root_ / "boot.log");
}

// skavo check is a program of its own among those skavo starts; installed, it
// reads the installed sample where no drive is made yet.
TEST_F(Installed, ChecksTheInstalledSample) {
    ASSERT_EQ(install(), 0) << read(root_ / "install.log");
    const std::string check =
        "cd / && env -u SKAVO_SAMPLE_DIR XDG_DATA_HOME=" + (root_ / "data").string() +
        " timeout 30 " + (prefix() / "bin/skavo").string() + " check >" +
        (root_ / "check.log").string() + " 2>&1";
    EXPECT_EQ(run(check), 0) << read(root_ / "check.log");
    EXPECT_NE(read(root_ / "check.log").find((prefix() / "share/skavo/sample/c").string()),
              std::string::npos)
        << read(root_ / "check.log");
}

// What make run builds before the first desktop: every program the PC runs,
// the launcher and skavo check, and nothing of the tests or benchmarks.
TEST(MakeRun, BuildsOnlyWhatThePcRuns) {
    const std::string build = build_dir();
    if (!fs::exists(fs::path(build) / "build.ninja")) GTEST_SKIP() << "not a Ninja build";
    if (run("command -v make >/dev/null") != 0) GTEST_SKIP() << "no make";
    const fs::path dir = fs::temp_directory_path() / ("skavo-make-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string plan = (dir / "plan").string(), query = (dir / "query").string();
    ASSERT_EQ(run("make -n -C " SKAVO_SOURCE_DIR " run BUILD=" + build + " >" + plan + " 2>&1"), 0)
        << read(plan);
    std::string built; // the one line of make run that builds
    std::istringstream lines(read(plan));
    for (std::string line; std::getline(lines, line);)
        if (line.find("cmake --build") != std::string::npos) built += line;
    EXPECT_NE(built.find("--target skavo-programs"), std::string::npos) << read(plan);

    // Every command the target needs: each program is linked (or assembled)
    // into build/bin, and nothing of the tests' frameworks is compiled.
    ASSERT_EQ(run("ninja -C " + build + " -t commands skavo-programs >" + query + " 2>&1"), 0)
        << read(query);
    const std::string commands = read(query);
    std::vector<std::string> wanted = {"skavo", "skavo-inspect"};
    std::istringstream manifest(read(fs::path(SKAVO_SOURCE_DIR) / "sample/programs.txt"));
    for (std::string line; std::getline(manifest, line);)
        if (line.find('=') != std::string::npos && line[0] != '#')
            wanted.push_back(line.substr(line.find_last_of(" =") + 1));
    for (const std::string& program : wanted)
        EXPECT_TRUE(commands.find("-o bin/" + program + " ") != std::string::npos ||
                    commands.find("-o " + build + "/bin/" + program + " ") != std::string::npos)
            << program;
    for (const char* unwanted : {"gtest", "benchmark", "/tests/", "bin/test-", "skavo-bench"})
        EXPECT_EQ(commands.find(unwanted), std::string::npos) << unwanted;
    fs::remove_all(dir);
}

} // namespace
