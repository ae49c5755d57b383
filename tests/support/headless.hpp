// A fresh in-process virtual PC for unit tests: the services work on it, and
// the error stop throws ProgramExit instead of ending the test binary. Drives
// C: and A: are new empty host directories, removed afterwards.
#pragma once
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "widgets/fresh_program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

struct ProgramExit {
    int status;
};

class HeadlessPc : public ::testing::Test {
  protected:
    HeadlessPc();
    ~HeadlessPc() override;

    // The exit hook of the fixtures: an error stop throws ProgramExit.
    [[noreturn]] static void throw_program_exit(int status);

    pc::MachineBlock& block() { return machine_.block(); }
    pc::Video& video() { return machine_.block().video; }
    int pixel(int x, int y) { return pc::pixel(machine_.block().video, x, y); }
    // A key typed on the PC's keyboard, as the window puts it into the buffer.
    void press(uint8_t character, uint8_t scan_code);

    // Host files by drive and a path relative to its root ("SKAVO/A.TXT").
    std::string host_path(char drive, std::string_view relative) const;
    void write_host_file(char drive, std::string_view relative, std::string_view bytes) const;
    std::string read_host_file(char drive, std::string_view relative) const; // throws if missing
    bool host_file_exists(char drive, std::string_view relative) const;
    void make_host_directory(char drive, std::string_view relative) const;

    // The exit status of what f does: -1 when it returns normally.
    template <class F> int stop_status(F&& f) {
        try {
            f();
        } catch (const ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

  private:
    pc::Machine machine_;
    FreshProgram program_{machine_.block(), throw_program_exit};
    std::string root_;    // holds c/ and a/
    std::string old_cwd_; // restored afterwards: tests may change directory
    std::string old_pwd_;
    bool had_pwd_ = false;
};
