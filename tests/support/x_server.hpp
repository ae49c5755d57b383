// An X server of the test's own (Xvfb) for the tests of the real window, and
// the host tools they drive it with.
#pragma once
#include <string>
#include <sys/types.h>

bool has_program(const std::string& name); // on the PATH

// Output of a command line of our own making (no outside text in it), trailing
// blanks and newlines cut; status, when given, gets its exit status.
std::string output_of(const std::string& command, int* status = nullptr);

// The first window whose name matches the pattern (xdotool search --name),
// looked for until the time is up; "" when there is none.
std::string window_named(const std::string& pattern, double seconds = 10);

class XServer {
  public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool start(); // false when no server came up
    // Started, and the display of this process and the programs it starts
    // (DISPLAY, SDL's x11 driver).
    bool start_as_display();
    const std::string& display() const { return display_; }

  private:
    bool start_on(int number);
    void stop();

    pid_t pid_ = 0;
    std::string display_;
};
