// The processes of a PC, and waiting for what another process does.
#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Every live process whose environment names this machine file: all programs
// of the PC have it. One that has ended and waits to be reaped has none left.
std::vector<pid_t> processes_of(const std::string& machine);

// Polls until what holds, or the time is up; true when it held.
template <class F> bool within(double seconds, F&& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (what()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
