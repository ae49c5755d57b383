#include "tests/support/x_server.hpp"

#include <chrono>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

bool has_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    const int raw = pclose(p);
    // A command ended by a signal has no exit status and gives -1; for a pipeline, the status is
    // that of its last command.
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Display numbers spread by process: servers of parallel tests that pick the
// same free number race for its socket file and can unlink each other's.
bool XServer::start() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Numbers lie between 100 and 899. Process 1000 tries 100 + 7000 % 800 = 700 first, then
        // 100 + 7131 % 800 = 831.
        const int number = 100 + (int(getpid()) * 7 + attempt * 131) % 800;
        if (start_on(number)) return true;
    }
    return false;
}

bool XServer::start_as_display() {
    if (!start()) return false;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

std::string window_named(const std::string& pattern, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const std::string window =
            output_of("xdotool search --name '" + pattern + "' 2>/dev/null | head -n 1");
        if (!window.empty() || std::chrono::steady_clock::now() > deadline) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool XServer::start_on(int number) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // -noreset: by default the server starts over when its last client leaves,
    // dropping a client that connects meanwhile (a window opening while the
    // test's xdotool disconnects), whose next write then ends the test on SIGPIPE.
    std::vector<std::string> args = {"Xvfb",       ":" + std::to_string(number),
                                     "-displayfd", std::to_string(fds[1]),
                                     "-noreset",   "-screen",
                                     "0",          "1024x768x24",
                                     "-nolisten",  "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        pid_ = 0;
        return false;
    }
    // The server writes its number once it accepts clients; EOF means it gave up.
    std::string reported;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') reported += c;
    close(fds[0]);
    if (reported != std::to_string(number)) {
        stop();
        return false;
    }
    display_ = ":" + reported;
    return true;
}

void XServer::stop() {
    // The test keeps kill from being called with 0, which would signal the whole process group.
    // Waiting afterwards leaves no zombie, and clearing the pid makes a second call harmless.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
}
