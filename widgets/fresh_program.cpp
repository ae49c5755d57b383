#include "widgets/fresh_program.hpp"

#include "font/font.hpp"
#include "pc/machine.hpp"
#include "services/runtime.hpp"
#include "widgets/line_editor.hpp"

namespace {
// Each layer resets its own part; of the widgets only the line editor keeps any.
void reset_all_program_state() {
    services::reset_program_state();
    reset_font();
    reset_line_editor();
}
} // namespace

FreshProgram::FreshProgram(pc::MachineBlock& block, services::ExitHook exit_hook)
    : block_before_(services::use_machine(&block)),
      exit_hook_before_(services::set_exit_hook(exit_hook)) {
    reset_all_program_state();
}

FreshProgram::~FreshProgram() {
    reset_all_program_state();
    services::set_exit_hook(exit_hook_before_);
    services::use_machine(block_before_);
}

FreshPc::FreshPc(services::ExitHook exit_hook)
    : machine_(std::make_unique<pc::Machine>(pc::Machine::in_memory(true))),
      program_(machine_->block(), exit_hook) {}

FreshPc::~FreshPc() = default;
