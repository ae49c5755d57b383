// The program's link to its virtual PC, and the per-program service state.
#pragma once
#include "pc/drives.hpp"
#include "services/errors.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {
struct MachineBlock; // pc/machine.hpp, which only the layers that link the devices see
}

namespace services {

// The PC the services work on: attached from SKAVO_MACHINE on first use, or
// given by a test.
pc::MachineBlock& machine();
// nullptr: attach from SKAVO_MACHINE again. Returns the block used before.
pc::MachineBlock* use_machine(pc::MachineBlock* block);
// Forget the service layer's per-program state, as at a fresh start: files,
// pen and drawing, timer, handlers and the last stop, random, memory, pause,
// polls, the interrupt library and the mouse routine. The layers above reset
// their own (FreshProgram does all of them).
void reset_program_state();

// The point between two steps of the main flow, where a pending timer event runs.
// Every public service calls it first.
void step();

// Every mouse read and key poll counts; one that finds nothing new since this
// program's last poll (no input, nothing drawn) sleeps on the input generation
// until input comes, the timer is due or a clock the program reads moves on, so
// a program at rest costs almost no CPU. Call it before reading the device, so
// that what woke the sleep is seen.
void note_poll();
// A program reads the mouse a few times in a row while it decides what a change
// means (a new pass, a menu opening); only a longer run of polls that find
// nothing new is a program at rest, and only that sleeps.
inline constexpr int kUnchangedPollsBeforeSleep = 8;
// A poll that found something without looking at the generation (a key left
// in the buffer): counted, never sleeps.
void note_poll_found();
// The program read the time of day: its polls wake when the reading would change.
void note_clock_read();

// run_command's wait: the timer countdown stands still inside this scope.
class TimerStandstill {
  public:
    TimerStandstill();
    ~TimerStandstill();
    TimerStandstill(const TimerStandstill&) = delete;
    TimerStandstill& operator=(const TimerStandstill&) = delete;

  private:
    uint64_t start_ticks_;
};

// Host failures as the error stop's messages.
ErrorCode error_code_of(pc::DosError error);
std::string error_words(pc::DosError error); // its message, code page 437
[[noreturn]] void dos_error_stop(pc::DosError error, std::string_view detail);

// The value of a number at the start of text, as the programs' language reads
// one: blanks skipped, sign, digits, point, exponent, or "&H" with 16-bit
// hexadecimal; no number gives 0.
double value_of_text(std::string_view text);

// Inside the service layer: each service's part of reset_program_state, and
// what the runtime needs from the timer and the error stop.
void reset_files();
void reset_timer();
void reset_memory();
void reset_random();
void reset_error_stop();
void reset_pause();
void reset_mouse_stub();
void reset_interrupt_library();
void reset_text_streams(); // taken from the environment again at the next use
// Text for a redirected standard output: false when it is the screen.
bool write_text_output(std::string_view text);
// The next key of a redirected standard input; false when it is the keyboard.
bool read_text_input(std::string& key);
void deliver_timer_event();
int64_t until_timer_expiry_ns(); // -1 when nothing is armed or the clock is manual
int64_t until_clock_moves_ns();  // to the next hundredth of clock_seconds; -1 when manual
bool is_stopping();              // the error stop or end_program is under way

} // namespace services
