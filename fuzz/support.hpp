// What every fuzz target runs on: one in-process virtual PC with the manual
// clock, drives C: and A: on fresh host directories (removed at exit), and the
// error stop turned into an exception the target catches, as the unit tests do.
#pragma once
#include "pc/machine.hpp"
#include "tests/support/drive_files.hpp"
#include "widgets/fresh_program.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct ProgramExit {
    int status;
};

// The drives' files as the tests have them (DriveFiles).
class Pc : public DriveFiles {
  public:
    static Pc& get(); // made on first use
    pc::MachineBlock& block() { return machine_.block(); }
    void empty_drive(char drive) const; // every entry below its root removed

  private:
    Pc();
    pc::Machine machine_;
    std::string root_;
};

// The exit hook of the targets' programs: an error stop throws ProgramExit.
[[noreturn]] void throw_program_exit(int status);
// The devices powered on afresh, a new screen, the root of C: as the current
// directory: what run_program does after the fresh program's scope begins.
void begin_program();
// The process's environment, and it put back as it was.
std::vector<std::string> environment();
void set_environment(const std::vector<std::string>& variables);

// Runs f as a fresh program on the PC: a new screen, no state left from the
// input before. An error stop ends it quietly, as it would end the program.
template <class F> void run_program(F&& f) {
    const FreshProgram program(Pc::get().block(), throw_program_exit);
    begin_program();
    try {
        f();
    } catch (const ProgramExit&) {
    }
}

// How often one of the letters occurs in the input, either case.
inline size_t count_letter(const uint8_t* data, size_t size, char upper) {
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) n += (data[i] & ~0x20) == upper;
    return n;
}
// A fill of the whole screen takes about a millisecond, some forty under the
// sanitizers: an input of hundreds of them is slow by asking, not hung. The
// targets that draw leave out inputs with more than this many.
inline constexpr size_t kMaxFills = 8;

// The input as text: the bytes as they are, code page 437 or anything else.
inline std::string_view text_of(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzz
