// A PC booted by the real launcher, headless, on drives of its own, driven by
// the real remote control, for scenario tests:
//
//     Scenario pc;
//     pc.write_file('C', "README.TXT", "hallo\r\n");
//     pc.link_program('C', "DRAW.EXE", Scenario::test_program("prog_draw"));
//     ASSERT_TRUE(pc.boot());                 // the prompt is up
//     pc.type_line("DRAW");                   // typed, Enter, and all of it taken
//     EXPECT_EQ(pc.pixel(150, 120), 14);
//     EXPECT_TRUE(pc.shows("C:\\>"));
//
// The clock is manual unless the options say otherwise; the destructor
// switches the PC off and removes the drives and the machine file.
#pragma once
#include "tests/support/drive_files.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class Scenario : public DriveFiles {
  public:
    struct Options {
        bool is_manual_clock = true;
        bool is_headless = true;                // false: the window, on whatever DISPLAY says
        std::vector<std::string> launcher_args; // more options before the start command
        // C: and A: as the launcher keeps them for a user who names none, seeded
        // from the sample (XDG_DATA_HOME is the scenario's own), instead of --drive.
        bool uses_default_drives = false;
    };
    Scenario() : Scenario(Options{}) {}
    explicit Scenario(Options options);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // The drives' files (DriveFiles) are there before or after the boot. A
    // link to a host program (say test_program("prog_draw")), as the launcher
    // links the built programs.
    void link_program(char drive, std::string_view relative, const std::string& program) const;

    static std::string test_program(std::string_view name);  // build/test-programs/NAME
    static std::string built_program(std::string_view name); // build/bin/NAME

    // Starts skavo [--headless] [--manual-clock] --machine M --drive C=… --drive A=…
    // [start command] and waits until the programs sit idle (the prompt is up or
    // the start command waits for input). False, with the launcher's output in
    // the failure, when it does not come up.
    bool boot(std::string_view start_command = "");
    bool is_running(); // the launcher has not ended
    // Switches the PC off and waits for the launcher: its exit status.
    int shutdown();
    // The launcher's status once it has ended by itself (EXIT, a crash); -1 on timeout.
    int wait_for_exit(double timeout_s = 10);
    const std::string& machine_path() const { return machine_; }
    pid_t launcher_pid() const { return launcher_; } // -1 once it has ended
    std::string launcher_output() const;             // its stdout and stderr so far

    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };
    // A host program run to its end, beside the PC rather than on it (say
    // skavo check); its output is kept in the scenario's directory.
    Result run(const std::vector<std::string>& argv) const;
    // skavo ctl --machine M ARGS...
    Result ctl(const std::vector<std::string>& args) const;
    Result ctl(std::initializer_list<std::string_view> args) const;

    // What most tests do with it; a failing ctl is a test failure.
    void type(std::string_view text) const;      // ctl type
    void key(std::string_view name) const;       // ctl key
    void type_line(std::string_view line) const; // type, Enter, wait --idle
    void wait_idle() const;                      // ctl wait --idle
    void click(int x, int y, std::string_view button = "left") const;
    int pixel(int x, int y) const;
    std::vector<std::string> text() const;        // the 30 rows of ctl text (UTF-8)
    bool shows(std::string_view row) const;       // some row is exactly this
    bool shows_part(std::string_view part) const; // some row contains it
    std::string screen() const;                   // ctl text as one string, for messages
    // Polls ctl text until some row contains part; false on timeout.
    bool wait_for_text(std::string_view part, double timeout_s = 10) const;

  private:
    Options options_;
    std::string root_; // holds the drives, the machine file and the launcher's log
    std::string machine_;
    std::string log_;
    pid_t launcher_ = -1;
    int exit_status_ = -1;
};
