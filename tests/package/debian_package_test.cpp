// The two .debs that make package builds, skavo and libskavo-dev: their
// control fields, their files unpacked into a root each, where the packaged
// skavo boots the desktop from its own programs and is switched off, and what
// Debian's checkers say of them. tools/check-package installs them on a fresh
// Debian 12 instead, which needs Debian's mirror.
#include "pc/png.hpp"
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

std::string build_dir() {
    return fs::path(SKAVO_BIN_DIR).parent_path().string();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::vector<std::string> packages = {"skavo", "libskavo-dev"};

// The packages for the suite, made into a directory of their own and each
// unpacked into root/NAME.
class DebianPackage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "skavo-deb-XXXXXX").string();
        dir_ = new fs::path(mkdtemp(pattern.data()));
        log_ = new std::string;
        debs_ = new std::map<std::string, fs::path>;
        if (!has_program("cpack") || !has_program("dpkg-deb")) return;
        int status = 0;
        *log_ = output_of("cd " + dir_->string() + " && cpack -G DEB -B " + dir_->string() +
                              " --config " + build_dir() + "/CPackConfig.cmake 2>&1",
                          &status);
        if (status != 0) return;
        for (const auto& e : fs::directory_iterator(*dir_)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".deb") continue;
            (*debs_)[name.substr(0, name.find('_'))] = e.path();
        }
        for (const std::string& package : packages) {
            if (!debs_->count(package)) return;
            fs::create_directories(root(package));
            output_of("dpkg-deb -x " + debs_->at(package).string() + " " + root(package).string(),
                      &status);
            if (status != 0) return;
        }
        is_made_ = debs_->size() == packages.size();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
        delete debs_;
        delete log_;
    }
    void SetUp() override {
        if (!has_program("cpack") || !has_program("dpkg-deb")) GTEST_SKIP() << "no cpack or dpkg";
        ASSERT_TRUE(is_made_) << *log_;
    }
    static fs::path root(const std::string& package) { return *dir_ / "root" / package; }
    static std::string field(const std::string& package, const std::string& name) {
        return output_of("dpkg-deb -f " + debs_->at(package).string() + " " + name);
    }
    static std::string debs() {
        std::string all;
        for (const auto& [name, deb] : *debs_) all += " " + deb.string();
        return all;
    }

    static fs::path* dir_;
    static std::map<std::string, fs::path>* debs_;
    static std::string* log_;
    static bool is_made_;
};
fs::path* DebianPackage::dir_ = nullptr;
std::map<std::string, fs::path>* DebianPackage::debs_ = nullptr;
std::string* DebianPackage::log_ = nullptr;
bool DebianPackage::is_made_ = false;

TEST_F(DebianPackage, ControlFieldsNameWhatEachPackageNeeds) {
    for (const std::string& package : packages) {
        EXPECT_EQ(field(package, "Package"), package);
        EXPECT_EQ(field(package, "Source"), "skavo");
        EXPECT_EQ(field(package, "Version").rfind(std::string(SKAVO_VERSION) + "-", 0), 0u)
            << field(package, "Version");
        EXPECT_EQ(field(package, "Architecture"), output_of("dpkg --print-architecture"));
    }
    const std::string depends = field("skavo", "Depends");
    for (const char* needed : {"libsdl2-2.0-0", "libpng16-16", "console-setup-linux", "libc6",
                               "libxcb-xtest0", "libxcb-damage0"})
        EXPECT_TRUE(contains(depends, needed)) << needed << " in " << depends;
    EXPECT_FALSE(contains(depends, "-dev")) << depends;
    const std::string recommends = field("skavo", "Recommends");
    for (const char* wanted : {"dosbox", "bubblewrap", "xvfb", "mtools"})
        EXPECT_TRUE(contains(recommends, wanted)) << wanted << " in " << recommends;
    EXPECT_FALSE(contains(depends, "dosbox"));

    // The library needs libpng's and zlib's headers and archives, not the desktop.
    const std::string dev_depends = field("libskavo-dev", "Depends");
    for (const char* needed : {"libpng-dev", "zlib1g-dev"})
        EXPECT_TRUE(contains(dev_depends, needed)) << needed << " in " << dev_depends;
    EXPECT_FALSE(std::regex_search(dev_depends, std::regex("(^|[ ,])skavo\\b"))) << dev_depends;
    EXPECT_EQ(field("libskavo-dev", "Section"), "libdevel");
}

TEST_F(DebianPackage, EachPackageHoldsItsPartUnderUsr) {
    const std::map<std::string, std::vector<std::string>> files = {
        {"skavo",
         {"bin/skavo", "lib/skavo/command", "lib/skavo/deskmain", "lib/skavo/skavo-inspect",
          "share/skavo/sample/c/AUTOEXEC.BAT", "share/man/man1/skavo.1.gz",
          "share/bash-completion/completions/skavo", "share/applications/skavo.desktop",
          "share/metainfo/org.skavo.skavo.metainfo.xml"}},
        {"libskavo-dev",
         {"lib/libskavo.a", "include/skavo/services.hpp", "include/skavo/services/services.hpp",
          "lib/cmake/Skavo/SkavoConfig.cmake",
          "lib/" + output_of("dpkg-architecture -qDEB_HOST_MULTIARCH") + "/pkgconfig/skavo.pc",
          "share/doc/libskavo-dev/programs.md",
          "share/doc/libskavo-dev/examples/hello/CMakeLists.txt",
          "share/doc/libskavo-dev/examples/hello/hello.cpp"}},
    };
    std::map<fs::path, std::string> owner;
    for (const auto& [package, wanted] : files) {
        const fs::path usr = root(package) / "usr";
        for (const std::string& file : wanted)
            EXPECT_TRUE(fs::is_regular_file(usr / file)) << package << ": " << file;
        for (const auto& e : fs::directory_iterator(root(package)))
            EXPECT_EQ(e.path().filename(), "usr") << "outside /usr: " << e.path();
        EXPECT_FALSE(fs::exists(usr / "local"));
        // No file in both: dpkg would refuse the second package.
        for (const auto& e : fs::recursive_directory_iterator(root(package))) {
            if (e.is_directory()) continue;
            const fs::path rel = fs::relative(e.path(), root(package));
            const auto [at, is_new] = owner.emplace(rel, package);
            EXPECT_TRUE(is_new) << rel << " in " << at->second << " and " << package;
        }
    }
    EXPECT_FALSE(fs::exists(root("skavo") / "usr/lib/skavo/test-launcher"));
    EXPECT_FALSE(fs::exists(root("skavo") / "usr/include"));
    EXPECT_FALSE(fs::exists(root("libskavo-dev") / "usr/bin"));

    // The files that name the prefix name /usr, not where the package was staged.
    const fs::path usr = root("skavo") / "usr";
    const std::string entry = read(usr / "share/applications/skavo.desktop");
    EXPECT_TRUE(contains(entry, "\nExec=/usr/bin/skavo\n")) << entry;
    EXPECT_TRUE(contains(entry, "\nIcon=skavo\n")) << entry;
    const std::string pc =
        output_of("cat " + (root("libskavo-dev") / "usr/lib").string() + "/*/pkgconfig/skavo.pc");
    EXPECT_TRUE(contains(pc, "prefix=/usr\n")) << pc;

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

// Debug sections are neither in the programs nor in the archive, whose
// symbols a link still needs.
TEST_F(DebianPackage, ProgramsAndArchiveAreStripped) {
    if (!has_program("readelf")) GTEST_SKIP() << "no readelf";
    std::vector<fs::path> elves;
    for (const auto& e : fs::recursive_directory_iterator(root("skavo") / "usr")) {
        if (!e.is_regular_file()) continue;
        if (read(e.path()).rfind("\x7f"
                                 "ELF",
                                 0) == 0)
            elves.push_back(e.path());
    }
    ASSERT_NE(std::find(elves.begin(), elves.end(), root("skavo") / "usr/bin/skavo"), elves.end());
    const fs::path archive = root("libskavo-dev") / "usr/lib/libskavo.a";
    elves.push_back(archive);
    for (const fs::path& elf : elves) {
        const std::string sections = output_of("readelf -S -W " + elf.string() + " 2>&1");
        EXPECT_TRUE(contains(sections, ".text")) << elf;
        EXPECT_FALSE(contains(sections, ".debug_")) << elf;
    }
    EXPECT_TRUE(contains(output_of("nm " + archive.string() + " 2>&1"), " T ")) << archive;
}

// Each package's copyright file in Debian's machine-readable form, with the
// project's licence as LICENSE holds it, and its changelog naming the version.
TEST_F(DebianPackage, DocumentationHoldsCopyrightAndChangelog) {
    // LICENSE's permission text, each paragraph on one line.
    auto paragraphs = [](const std::string& text) {
        std::string flat;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            line = std::regex_replace(line, std::regex("^ +| +$"), "");
            if (line.empty() || line == ".")
                flat += "\n";
            else
                flat += (flat.empty() || flat.back() == '\n' ? "" : " ") + line;
        }
        return flat;
    };
    const std::string license = read(fs::path(SKAVO_SOURCE_DIR) / "LICENSE");
    const std::string permission = paragraphs(license.substr(license.find("Permission")));
    ASSERT_FALSE(permission.empty());
    for (const std::string& package : packages) {
        const fs::path doc = root(package) / "usr/share/doc" / package;
        const std::string copyright = read(doc / "copyright");
        EXPECT_EQ(
            copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
            << package;
        EXPECT_TRUE(contains(copyright, "\nFiles: *\n")) << package;
        const size_t text = copyright.find("\nLicense: MIT\n Permission");
        ASSERT_NE(text, std::string::npos) << package;
        EXPECT_TRUE(contains(paragraphs(copyright.substr(text + 14)), permission)) << package;
        // The console font the display reads, and its terms.
        EXPECT_TRUE(contains(copyright, "Uni2-VGA16")) << package;
        EXPECT_TRUE(contains(copyright, "Dmitry Bolkhovityanov")) << package;

        int status = 0;
        const std::string changelog =
            output_of("gzip -dc " + (doc / "changelog.Debian.gz").string(), &status);
        EXPECT_EQ(status, 0) << package;
        EXPECT_EQ(changelog.rfind("skavo (" + field(package, "Version") + ") ", 0), 0u)
            << changelog;
        EXPECT_TRUE(std::regex_search(changelog, std::regex("\n -- [^<]+<[^>]+>  \\w{3}, ")))
            << changelog;
    }
}

// lintian, Debian's package checker, finds no error or warning but those the
// README's package section explains, one line each; an explanation lintian
// no longer has a reason for goes too.
TEST_F(DebianPackage, LintianFindsNothingTheReadmeDoesNotExplain) {
    if (!has_program("lintian")) GTEST_SKIP() << "no lintian (tools/ensure-deps test installs it)";
#ifdef __SANITIZE_ADDRESS__
    // Unoptimised and instrumented, these are not the packages Skavo ships,
    // and lintian takes minutes over their programs.
    GTEST_SKIP() << "a sanitizer build: make test runs lintian on the packages";
#endif
    std::set<std::string> explained;
    const std::string readme = read(fs::path(SKAVO_SOURCE_DIR) / "README.md");
    const std::regex line("\n- lintian `([a-z0-9.+-]+)`");
    for (std::sregex_iterator at(readme.begin(), readme.end(), line), end; at != end; ++at)
        explained.insert((*at)[1]);
    int status = 0;
    const std::string report = output_of("lintian --fail-on none" + debs() + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    std::set<std::string> found;
    const std::regex tag("(^|\n)([EW]): [a-z0-9-]+: ([a-z0-9.+-]+)");
    for (std::sregex_iterator at(report.begin(), report.end(), tag), end; at != end; ++at) {
        found.insert((*at)[3]);
        EXPECT_TRUE(explained.count((*at)[3])) << (*at)[0] << "\n" << report;
    }
    for (const std::string& t : explained) EXPECT_TRUE(found.count(t)) << t << " is no more";
}

// The menu entry and the description for software centres, as their own
// validators read them, and the AppStream file against the tree it names.
TEST_F(DebianPackage, MenuEntryAndAppStreamFilePassTheirValidators) {
    const fs::path usr = root("skavo") / "usr";
    int status = -1;
    if (has_program("desktop-file-validate")) {
        const std::string out =
            output_of("desktop-file-validate " +
                          (usr / "share/applications/skavo.desktop").string() + " 2>&1",
                      &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "");
    }
    const fs::path metainfo = usr / "share/metainfo/org.skavo.skavo.metainfo.xml";
    const std::string xml = read(metainfo);
    EXPECT_TRUE(contains(xml, "<id>org.skavo.skavo</id>")) << xml;
    EXPECT_TRUE(contains(xml, "<launchable type=\"desktop-id\">skavo.desktop</launchable>"));
    EXPECT_TRUE(contains(xml, "<release version=\"" + std::string(SKAVO_VERSION) + "\""));
    if (!has_program("appstreamcli") || !has_program("desktop-file-validate"))
        GTEST_SKIP() << "no appstreamcli or desktop-file-validate (tools/ensure-deps test)";
    std::string out =
        output_of("appstreamcli validate --no-net " + metainfo.string() + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    out = output_of("appstreamcli validate-tree --no-net " + root("skavo").string() + " 2>&1",
                    &status);
    EXPECT_EQ(status, 0) << out;
}

// The packaged skavo finds its programs and sample beside itself: booted from
// the unpacked root, the desktop comes up, and ctl off ends it cleanly.
TEST_F(DebianPackage, UnpackedSkavoBootsTheDesktopAndSwitchesOff) {
    const std::string skavo = (root("skavo") / "usr/bin/skavo").string();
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
