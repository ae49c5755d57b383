// Real DOS programs, handed to the PC's emulator engine (dosbox in a
// bubblewrap sandbox that sees only the PC's drives, kept between programs).
// A small DOS program of ours, skavorun.com, stays resident inside it: it
// reads the exact program, tail, environment, directory and text screen from
// a request, EXECs the program and writes its return code and last text
// screen back, so nothing the user typed passes through the engine's shell.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace command {

struct DosRun {
    std::string dos;    // C:\SPIELE\SPIEL.EXE
    std::string tail;   // the command tail as the interpreter has it, code page 437
    std::string input;  // a DOS path for standard input, "" for none
    std::string output; // a DOS path for standard output, "" for none
    bool is_appending = false;
    // A host file the engine cannot reach by a DOS path (a pipe's temporary
    // file): bound into the engine's private directory and used when input or
    // output is "". Output goes to its end.
    std::string input_host;
    std::string output_host;
};

// Runs the program and waits: its return code (0..255). Anything that keeps
// it from starting, or that ends it from outside, is said on the screen in one
// line and gives -1; a program ended after a break it did not answer gives
// kBreakStatus.
int run_dos_program(const DosRun& run);

// The engine started as for a program but on its own, running these DOS
// command lines (none: the floor of what a DOS program costs). Its exit
// status, or -1.
int run_bare_engine(const std::vector<std::string>& commands = {});

// The PC's engine ended, its files removed (the launcher's end does as much).
void end_engine();

// Whether the engine reaches a DOS path: on a drive but Z:, every name 8.3 in
// ASCII (the engine sees a host name's UTF-8 bytes), as long as DOS takes one.
inline constexpr size_t kLongestDosPath = 66;
bool is_dos_reachable(std::string_view dos_path);

// Where a program's engine settings are kept: beside it, same name, ".DBX".
inline constexpr std::string_view kSettingsExtension = ".DBX";

} // namespace command
