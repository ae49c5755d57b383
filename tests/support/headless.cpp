#include "tests/support/headless.hpp"

namespace {
[[noreturn]] void throw_exit(int status) { throw ProgramExit{status}; }
} // namespace

HeadlessPc::HeadlessPc() : machine_(pc::Machine::in_memory(true)) {
    services::use_machine(&machine_.block());
    services::reset_program_state();
    services::set_exit_hook(throw_exit);
}

HeadlessPc::~HeadlessPc() {
    services::reset_program_state();
    services::use_machine(nullptr);
}
