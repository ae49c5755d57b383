// A fresh in-process virtual PC for unit tests: the services work on it, and
// the error stop throws ProgramExit instead of ending the test binary.
#pragma once
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"

#include <gtest/gtest.h>

struct ProgramExit {
    int status;
};

class HeadlessPc : public ::testing::Test {
  protected:
    HeadlessPc();
    ~HeadlessPc() override;

    pc::MachineBlock& block() { return machine_.block(); }
    pc::Video& video() { return machine_.block().video; }
    int pixel(int x, int y) { return pc::pixel(machine_.block().video, x, y); }

  private:
    pc::Machine machine_;
};
