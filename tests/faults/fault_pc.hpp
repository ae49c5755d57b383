// What the fault scenarios share: the fixture desktop on a PC booted by the
// real launcher, the screen as a picture, the files of a drive, and the
// pid a program wrote.
#pragma once
#include "tests/support/processes.hpp"
#include "tests/support/scenario.hpp"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// The fixture installation (tests/data/desktop/basic) on C:, with icon 1
// (C:\PROGS\RECORD.EXE) and the saver (C:\SKAVO\bilds\saver\saver.exe) linked
// to the given test programs.
void install_desktop(const Scenario& pc, const std::string& icon_program = "desk_record",
                     const std::string& saver_program = "desk_saver");

inline constexpr int kIcon1X = 25, kIcon1Y = 25; // inside icon 1's box
inline constexpr int kSaverTicks = 1092;         // the fixture's 60 s idle time

// The screen as ctl shot sees it, one ARGB value a pixel; empty on failure.
std::vector<uint32_t> screen_of(const Scenario& pc);

// Every file below the drive's root, by relative path, with its bytes.
std::map<std::string, std::string> files_of(const Scenario& pc, char drive);

// The pid a program wrote to the file on C:, once its line is whole; 0 on timeout.
pid_t pid_in(const Scenario& pc, const std::string& relative, double timeout_s = 10,
             const std::string& line_end = "\r\n");
