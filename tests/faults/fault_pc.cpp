/*
 * Helpers that set up a Scenario's C: drive and read its state back for comparison. Files are read
 * straight from the host directories behind the drives, while the screen goes through the remote
 * control and a temporary PNG.
 */
#include "tests/faults/fault_pc.hpp"

#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

void install_desktop(const Scenario& pc, const std::string& icon_program,
                     const std::string& saver_program) {
    fs::copy(fs::path(SKAVO_SOURCE_DIR) / "tests/data/desktop/basic", pc.host_path('C'),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    pc.link_program('C', "PROGS/RECORD.EXE", Scenario::test_program(icon_program));
    pc.link_program('C', "SKAVO/bilds/saver/saver.exe", Scenario::test_program(saver_program));
}

std::vector<uint32_t> screen_of(const Scenario& pc) {
    // The picture goes to A: and is removed once decoded, so listings of C: taken with files_of
    // stay unaffected.
    const std::string shot = pc.host_path('A', "screen.png");
    if (pc.ctl({"shot", shot}).status != 0) return {};
    pc::PngPicture picture = pc::read_png(shot);
    fs::remove(shot);
    return std::move(picture.argb);
}

std::map<std::string, std::string> files_of(const Scenario& pc, char drive) {
    std::map<std::string, std::string> files;
    const fs::path root = pc.host_path(drive);
    // is_regular_file follows links, so the is_symlink check is what keeps linked files out.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            files[fs::relative(e.path(), root).string()] = slurp(e.path());
    return files;
}

pid_t pid_in(const Scenario& pc, const std::string& relative, double timeout_s,
             const std::string& line_end) {
    pid_t pid = 0;
    within(timeout_s, [&] {
        const std::string text = pc.read_file('C', relative);
        // The line end is tested before parsing: a half-written "12" of "1234" would otherwise
        // pass as a pid, and stol throws on empty text.
        return text.find(line_end) != std::string::npos && (pid = pid_t(std::stol(text))) > 0;
    });
    return pid;
}
