// What every fuzz target runs on: one in-process virtual PC with the manual
// clock, drives C: and A: on fresh host directories (removed at exit), and the
// error stop turned into an exception the target catches, as the unit tests do.
#pragma once
#include "pc/machine.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

struct ProgramExit {
    int status;
};

class Pc {
  public:
    static Pc& get(); // made on first use
    pc::MachineBlock& block() { return machine_.block(); }
    // Host path of a file on a drive ("SKAVO/A.TXT" on C: and the like).
    std::string host_path(char drive, std::string_view relative) const;
    void write_file(char drive, std::string_view relative, std::string_view bytes) const;
    void empty_drive(char drive) const; // every entry below its root removed

  private:
    Pc();
    pc::Machine machine_;
    std::string root_;
};

// A fresh program's start on the PC: no state left from the input before, a
// new screen, the root of C: as the current directory.
void begin_program();

// Runs f as a fresh program on the PC: a new screen, no state left from the
// input before. An error stop ends it quietly, as it would end the program.
template <class F> void run_program(F&& f) {
    Pc::get();
    begin_program();
    try {
        f();
    } catch (const ProgramExit&) {
    }
}

// The input as text: the bytes as they are, code page 437 or anything else.
inline std::string_view text_of(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzz
