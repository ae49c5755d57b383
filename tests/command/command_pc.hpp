// A headless PC in a machine file, so that the real interpreter and fixture
// programs started as processes share it with the test: C:\COMMAND.COM is the
// built interpreter, the services of the test process work on the same PC.
#pragma once
#include "tests/support/headless.hpp"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class CommandPc : public HeadlessPc {
  protected:
    CommandPc();
    ~CommandPc() override;

    pc::MachineBlock& shared() { return machine_.block(); }
    int pixel(int x, int y) { return pc::pixel(shared().video, x, y); }
    static std::string test_program(std::string_view name); // a fixture of tests/programs
    // A link at drive:relative to a host program, as the launcher installs them.
    void link(char drive, std::string_view relative, const std::string& program) const;

    // "command /C line" from the root of C: (or where cd says); its exit status.
    int run(std::string_view line, std::string_view cd = "");
    // The interpreter with these arguments, left running.
    void start(const std::vector<std::string>& args = {});
    int finish(); // waits for the started interpreter: its exit status
    // As finish, but -1 once timeout_ns passed, with the interpreter killed.
    int finish_within(int64_t timeout_ns);
    // The started interpreter's resident memory in KiB.
    long resident_kib() const;

    void type(std::string_view text);  // "\r" is Enter
    void press_key(uint8_t scan_code); // an extended key: F1, an arrow
    void wait_idle();                  // the programs have taken all input and sleep

    std::vector<std::string> screen(); // the 30 rows, trailing blanks trimmed
    bool shows(std::string_view line); // some row is exactly this
    std::string screen_text();         // for failure messages

  private:
    pc::Machine machine_;
    FreshProgram program_{machine_.block(), throw_program_exit}; // the test's own program on it
    pid_t started_ = -1;
};
