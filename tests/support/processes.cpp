/*
 * Finds the processes of a PC by looking through /proc for an exact SKAVO_MACHINE entry.
 */
#include "tests/support/processes.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::vector<pid_t> processes_of(const std::string& machine) {
    const std::string entry = "SKAVO_MACHINE=" + machine;
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Process directories have all-digit names; skipping the others also leaves stol only
        // numbers to parse.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream environment(e.path() / "environ", std::ios::binary);
        // Entries end in a NUL, not a newline.
        for (std::string var; std::getline(environment, var, '\0');)
            if (var == entry) found.push_back(pid_t(std::stol(name)));
    }
    return found;
}
