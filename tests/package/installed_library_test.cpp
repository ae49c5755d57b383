// The library as others get it: make install into a prefix of its own, the
// headers compiled on their own, and the example program built outside the
// tree with CMake and with pkg-config, then run on a PC with its screen
// compared to a kept picture. After a deliberate change of the example, write
// the picture anew with
//   SKAVO_UPDATE_REFERENCE=1 build/bin/test-package --gtest_filter='InstalledLibrary.*'
#include "pc/png.hpp"
#include "tests/support/scenario.hpp"
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path reference = fs::path(SKAVO_SOURCE_DIR) / "tests/data/package/hello.png";

std::string build_dir() {
    return fs::path(SKAVO_BIN_DIR).parent_path().string();
}

// One install for the suite: each test reads it, none changes it.
class InstalledLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "skavo-library-XXXXXX").string();
        root_ = new fs::path(mkdtemp(pattern.data()));
        int status = 0;
        install_log_ = new std::string(
            output_of("cmake --install " + build_dir() + " --prefix " + prefix().string() + " 2>&1",
                      &status));
        is_installed_ = status == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*root_, ec);
        delete root_;
        delete install_log_;
    }
    void SetUp() override { ASSERT_TRUE(is_installed_) << *install_log_; }

    static fs::path prefix() { return *root_ / "usr"; }
    static std::string pkg_config(const std::string& args) {
        return "PKG_CONFIG_PATH=" + (prefix() / "lib/pkgconfig").string() + " pkg-config " + args;
    }

    static fs::path* root_;
    static std::string* install_log_;
    static bool is_installed_;
};
fs::path* InstalledLibrary::root_ = nullptr;
std::string* InstalledLibrary::install_log_ = nullptr;
bool InstalledLibrary::is_installed_ = false;

TEST_F(InstalledLibrary, EachHeaderCompilesOnItsOwnWithThePackagesFlags) {
    const fs::path include = prefix() / "include/skavo";
    for (const char* umbrella : {"services.hpp", "font.hpp", "widgets.hpp"})
        EXPECT_TRUE(fs::exists(include / umbrella)) << umbrella;
    // Every installed header, in a file of its own: one that needs a header
    // not installed, or warns, fails here.
    const fs::path dir = *root_ / "headers";
    fs::create_directories(dir);
    std::string sources;
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(include)) {
        if (e.path().extension() != ".hpp") continue;
        const fs::path source = dir / ("h" + std::to_string(n++) + ".cpp");
        std::ofstream(source) << "#include <skavo/" << fs::relative(e.path(), include).string()
                              << ">\n";
        sources += " " + source.string();
    }
    int status = 0;
    const std::string out = output_of("c++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror $(" +
                                          pkg_config("--cflags skavo") + ")" + sources + " 2>&1",
                                      &status);
    EXPECT_EQ(status, 0) << out;
    // Only what a program includes, none of the PC's insides.
    EXPECT_FALSE(fs::exists(include / "pc"));
    EXPECT_FALSE(fs::exists(include / "services/runtime.hpp"));
    EXPECT_FALSE(fs::exists(include / "widgets/fresh_program.hpp"));
}

TEST_F(InstalledLibrary, PackageFilesNameThePrefixAndTheVersion) {
    int status = 0;
    EXPECT_EQ(output_of(pkg_config("--modversion skavo"), &status), SKAVO_VERSION);
    EXPECT_EQ(output_of(pkg_config("--variable=prefix skavo")), prefix().string());
    // A version the package is not refuses, so a program can ask for what it needs.
    const fs::path project = *root_ / "too-new";
    fs::create_directories(project);
    std::ofstream(project / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.16)\nproject(x LANGUAGES CXX)\n"
           "find_package(Skavo 99 REQUIRED)\n";
    output_of("cmake -S " + project.string() + " -B " + (project / "build").string() +
                  " -DCMAKE_PREFIX_PATH=" + prefix().string() + " 2>&1",
              &status);
    EXPECT_NE(status, 0);
}

// The example's first screen after a click into its field and a key.
std::vector<uint32_t> play_hello(const std::string& program, std::string& failure) {
    Scenario pc;
    pc.link_program('C', "HELLO.EXE", program);
    if (!pc.boot("HELLO")) {
        failure = "no boot: " + pc.launcher_output();
        return {};
    }
    pc.click(200, 200);
    pc.wait_idle();
    pc.type("x");
    pc.wait_idle();
    const std::string shot = pc.host_path('A', "hello.png");
    const pc::PngPicture picture =
        pc.ctl({"shot", shot}).status == 0 ? pc::read_png(shot) : pc::PngPicture{"not taken"};
    if (!picture.error.empty()) {
        failure = "no screenshot";
        return {};
    }
    const std::vector<uint32_t>& argb = picture.argb;
    // "Ende" ends it, and the interpreter it came from is back.
    pc.click(460, 310);
    if (!pc.wait_for_text("C:\\>")) failure = "not ended by Ende: " + pc.screen();
    if (std::getenv("SKAVO_UPDATE_REFERENCE")) {
        fs::create_directories(reference.parent_path());
        fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    }
    return argb;
}

TEST_F(InstalledLibrary, ExampleBuiltOutsideTheTreeRunsOnThePc) {
    // A copy away from the tree: it finds everything through the prefix alone.
    const fs::path source = *root_ / "hello";
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "examples/hello", source, fs::copy_options::recursive);
    int status = 0;
    std::string out =
        output_of("cmake -S " + source.string() + " -B " + (source / "build").string() +
                      " -G Ninja -DCMAKE_PREFIX_PATH=" + prefix().string() +
                      " '-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror' 2>&1 && cmake "
                      "--build " +
                      (source / "build").string() + " 2>&1",
                  &status);
    ASSERT_EQ(status, 0) << out;
    const fs::path plain = source / "hello-pkg-config";
    out = output_of("c++ -Wall -Wextra -Werror -o " + plain.string() + " " +
                        (source / "hello.cpp").string() + " $(" +
                        pkg_config("--cflags --libs skavo") + ") 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << out;

    for (const fs::path& program : {source / "build/hello", plain}) {
        std::string failure;
        const std::vector<uint32_t> seen = play_hello(program.string(), failure);
        EXPECT_EQ(failure, "") << program;
        const pc::PngPicture kept = pc::read_png(reference.string());
        ASSERT_TRUE(kept.error.empty()) << kept.error;
        const std::vector<uint32_t>& expected = kept.argb;
        ASSERT_EQ(seen.size(), expected.size()) << program;
        size_t differing = 0;
        for (size_t i = 0; i < seen.size(); ++i)
            differing += (seen[i] & 0xFFFFFF) != (expected[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0u) << program;
    }
}

} // namespace

namespace {

// The guide's program is the example that is built and run above.
TEST(ProgramsGuide, ShowsTheExampleAsItIs) {
    const auto read_file = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string guide = read_file(fs::path(SKAVO_SOURCE_DIR) / "docs/programs.md");
    const std::string program = read_file(fs::path(SKAVO_SOURCE_DIR) / "examples/hello/hello.cpp");
    const std::string cmake =
        read_file(fs::path(SKAVO_SOURCE_DIR) / "examples/hello/CMakeLists.txt");
    ASSERT_FALSE(program.empty());
    EXPECT_NE(guide.find("```cpp\n" + program + "```\n"), std::string::npos);
    // The CMake file from its project() line on.
    EXPECT_NE(guide.find(cmake.substr(cmake.find("cmake_minimum_required"))), std::string::npos);
}

} // namespace
