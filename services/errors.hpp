// The error stop: the German message in the text grid, the message with the
// file or argument on stderr, and a non-zero exit status.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class ErrorCode {
    illegal_function_call, // "Unzulässiger Funktionsaufruf"
    out_of_memory,         // "Speicherkapazität reicht nicht aus"
    bad_file_number,       // "Falscher Dateiname oder Dateinummer"
    file_not_found,        // "Datei nicht gefunden"
    input_past_end,        // "Eingabe nach Dateiende"
    disk_full,             // "Diskette/Festplatte voll"
    path_access_error,     // "Pfad-/Datei-Zugriffsfehler"
    path_not_found,        // "Pfad nicht gefunden"
};

std::string_view error_message(ErrorCode code); // code page 437
int error_exit_status(ErrorCode code);

[[noreturn]] void error_stop(ErrorCode code, std::string_view detail);

namespace services {
// How a stopped program leaves. Programs exit; tests install a hook that throws.
using ExitHook = void (*)(int status);
ExitHook set_exit_hook(ExitHook hook); // returns the hook before

// What the last error stop was for: a tool whose exit hook goes on after a
// stop reports it in its own words.
struct StopReason {
    ErrorCode code = ErrorCode::illegal_function_call;
    std::string detail;
};
const StopReason& last_stop_reason();

// Runs f; an error stop inside it comes back here as its reason instead of
// ending the program, with nothing said and every file closed: for a
// program that keeps what it has when a later read fails.
std::optional<StopReason> catch_stop(const std::function<void()>& f);
} // namespace services
