#include "tests/support/headless.hpp"

#include "pc/drives.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
std::string make_temp_root() {
    std::string pattern = (fs::temp_directory_path() / "skavo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a test directory");
    return pattern;
}
} // namespace

HeadlessPc::HeadlessPc() : machine_(pc::Machine::in_memory(true)), root_(make_temp_root()) {
    old_cwd_ = fs::current_path().string();
    if (const char* pwd = std::getenv("PWD")) {
        had_pwd_ = true;
        old_pwd_ = pwd;
    }
    fs::create_directory(root_ + "/c");
    fs::create_directory(root_ + "/a");
    pc::set_drives("C=" + root_ + "/c;A=" + root_ + "/a");
}

void HeadlessPc::throw_program_exit(int status) {
    throw ProgramExit{status};
}

HeadlessPc::~HeadlessPc() {
    std::error_code ec;
    fs::current_path(old_cwd_, ec);
    if (had_pwd_)
        setenv("PWD", old_pwd_.c_str(), 1);
    else
        unsetenv("PWD");
    pc::set_drives("");
    fs::remove_all(root_, ec);
}

std::string HeadlessPc::host_path(char drive, std::string_view relative) const {
    std::string p = root_ + "/" + char(drive == 'A' || drive == 'a' ? 'a' : 'c');
    if (!relative.empty()) p += "/" + std::string(relative);
    return p;
}

void HeadlessPc::press(uint8_t character, uint8_t scan_code) {
    ASSERT_TRUE(pc::push_key(block().keyboard, {character, scan_code}));
    pc::notify_input(block());
}

void HeadlessPc::write_host_file(char drive, std::string_view relative,
                                 std::string_view bytes) const {
    const fs::path p = host_path(drive, relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string HeadlessPc::read_host_file(char drive, std::string_view relative) const {
    std::ifstream in(host_path(drive, relative), std::ios::binary);
    if (!in) throw std::runtime_error("no host file " + host_path(drive, relative));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HeadlessPc::host_file_exists(char drive, std::string_view relative) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(host_path(drive, relative), ec));
}

void HeadlessPc::make_host_directory(char drive, std::string_view relative) const {
    fs::create_directories(host_path(drive, relative));
}
