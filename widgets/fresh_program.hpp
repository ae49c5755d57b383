// A fresh program on a machine block, for a process that runs the library's
// programs in itself (tests, tools, benchmarks, fuzz targets): while the scope
// lives the services work on the block, and every layer's per-program state
// starts as at a program's start. Leaving resets it again and gives back the
// block and exit hook used before, so scopes nest.
#pragma once
#include "services/errors.hpp"

#include <memory>

namespace pc {
// pc/machine.hpp, which only the layers that link the devices see.
struct MachineBlock;
class Machine;
} // namespace pc

class FreshProgram {
  public:
    // exit_hook: how an error stop or end_program leaves; nullptr exits the process.
    explicit FreshProgram(pc::MachineBlock& block, services::ExitHook exit_hook = nullptr);
    ~FreshProgram();
    FreshProgram(const FreshProgram&) = delete;
    FreshProgram& operator=(const FreshProgram&) = delete;

  private:
    pc::MachineBlock* block_before_;
    services::ExitHook exit_hook_before_;
};

// A fresh program on a PC of this process alone, in memory, its clock
// advanced by hand: for a tool that reads and draws as the desktop does
// without a screen.
class FreshPc {
  public:
    explicit FreshPc(services::ExitHook exit_hook = nullptr);
    ~FreshPc();
    FreshPc(const FreshPc&) = delete;
    FreshPc& operator=(const FreshPc&) = delete;

  private:
    std::unique_ptr<pc::Machine> machine_;
    FreshProgram program_;
};
