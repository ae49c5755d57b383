// One program of the system run as a process on a virtual PC of the test's
// own, on fresh drives C: and A:, with the manual clock. The test plays the
// mouse, the keys and the clock through the machine block and reads the
// screen from it:
//
//     ProgramPc pc;
//     pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
//     pc.start(ProgramPc::built_program("showsetup"));
//     pc.move(300, 140);
//     pc.press(1);
//
// Unlike Scenario no launcher or interpreter runs: the program is the PC's only one.
#pragma once
#include "pc/machine.hpp"
#include "tests/support/drive_files.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class ProgramPc : public DriveFiles {
  public:
    ProgramPc();
    ~ProgramPc();
    ProgramPc(const ProgramPc&) = delete;
    ProgramPc& operator=(const ProgramPc&) = delete;

    static std::string built_program(std::string_view name); // build/bin/NAME

    struct StartOptions {
        // The largest file the program may write (RLIMIT_FSIZE), beyond which a
        // write fails as on a full disk; 0 for no limit.
        uint64_t file_size_limit = 0;
        std::string current_directory = {}; // relative to the root of C:, where it runs
        std::string name = {};              // its argv[0]; empty: the program's path
    };
    // Runs the program and waits until it first sleeps in a poll or a pause;
    // false (with a test failure) when it does not.
    bool start(const std::string& program, StartOptions options);
    bool start(const std::string& program) { return start(program, StartOptions{}); }
    bool is_running();
    std::optional<int> wait_exit(double timeout_s = 10); // the exit status, 128 + signal

    // Input, each followed by a wait until the program has gone idle again
    // (or ended).
    void move(int x, int y);
    void press(unsigned buttons); // bit 0 left, bit 1 right; 0 releases all
    void key(uint8_t character, uint8_t scan_code = 0);
    void keys(std::string_view characters); // one key each, pushed at once
    void tick(uint64_t ticks);
    // Until the program has gone to sleep in a poll or a pause after everything
    // before the call; false if it ended.
    bool wait_idle();
    // Mouse reads and key polls so far, and a wait until n more than seen;
    // false if the program ended first.
    uint64_t polls() { return block().counters.poll_count.load(); }
    bool wait_polls(uint64_t seen, uint64_t n);

    pc::MachineBlock& block() { return machine_.block(); }
    const std::string& machine_path() const { return machine_.path(); }
    int pixel(int x, int y) { return pc::pixel(block().video, x, y); }
    std::vector<uint8_t> screen(); // one colour index per pixel
    bool is_pointer_shown() { return block().mouse.is_shown.load() != 0; }
    std::string text_row(int row); // pc::text_row: trailing blanks cut, '?' where no glyph
    std::string error_output() const;

  private:
    // Until the program has gone idle, as wait_idle; what failed, for the message.
    bool wait_until_idle(std::string_view what_failed);
    std::string root_;
    pc::Machine machine_;
    pid_t child_ = -1;
    int status_ = 0;
};
