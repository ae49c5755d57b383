#include "fuzz/support.hpp"

#include "pc/drives.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace fuzz {

namespace {
std::string make_root() {
    std::string pattern = (fs::temp_directory_path() / "skavo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("skavo-fuzz: no temporary directory");
        std::abort();
    }
    return pattern;
}

std::string* root_to_remove = nullptr;
void remove_root() {
    std::error_code ec;
    if (root_to_remove) fs::remove_all(*root_to_remove, ec);
}
} // namespace

Pc& Pc::get() {
    static Pc* pc = new Pc; // lives to exit: the services hold its block
    return *pc;
}

Pc::Pc() : machine_(pc::Machine::in_memory(true)), root_(make_root()) {
    place_drives(root_);
    pc::set_drives("C=" + root_ + "/c;A=" + root_ + "/a");
    setenv("SKAVO_PATH", "C:\\", 1);
    root_to_remove = &root_;
    std::atexit(remove_root);
}

void Pc::empty_drive(char drive) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host_path(drive, ""), ec))
        fs::remove_all(entry.path(), ec);
}

void throw_program_exit(int status) {
    throw ProgramExit{status};
}

void begin_program() {
    Pc& pc = Pc::get();
    pc::power_on(pc.block(), true);
    // Every target starts in the root of C:, whatever the input before did.
    if (chdir(pc.host_path('C', "").c_str()) != 0) std::abort();
    open_screen();
}

std::vector<std::string> environment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    return variables;
}

void set_environment(const std::vector<std::string>& variables) {
    clearenv();
    for (const std::string& v : variables) {
        const size_t equals = v.find('=');
        if (equals != std::string::npos)
            setenv(v.substr(0, equals).c_str(), v.c_str() + equals + 1, 1);
    }
}

} // namespace fuzz
