#include "services/errors.hpp"

#include <cstdio>
#include <cstdlib>

namespace services {
namespace {
ExitHook exit_hook = nullptr;
}
void set_exit_hook(ExitHook hook) {
    exit_hook = hook;
}
} // namespace services

std::string_view error_message(ErrorCode code) {
    switch (code) {
    case ErrorCode::illegal_function_call: return "Unzul\x84ssiger Funktionsaufruf";
    case ErrorCode::out_of_memory: return "Speicherkapazit\x84t reicht nicht aus";
    case ErrorCode::bad_file_number: return "Falscher Dateiname oder Dateinummer";
    case ErrorCode::file_not_found: return "Datei nicht gefunden";
    case ErrorCode::input_past_end: return "Eingabe nach Dateiende";
    case ErrorCode::disk_full: return "Diskette/Festplatte voll";
    case ErrorCode::path_access_error: return "Pfad-/Datei-Zugriffsfehler";
    case ErrorCode::path_not_found: return "Pfad nicht gefunden";
    }
    return "";
}

// The error numbers of the programs' language, so scripts can tell stops apart.
int error_exit_status(ErrorCode code) {
    switch (code) {
    case ErrorCode::illegal_function_call: return 5;
    case ErrorCode::out_of_memory: return 7;
    case ErrorCode::bad_file_number: return 52;
    case ErrorCode::file_not_found: return 53;
    case ErrorCode::input_past_end: return 62;
    case ErrorCode::disk_full: return 61;
    case ErrorCode::path_access_error: return 75;
    case ErrorCode::path_not_found: return 76;
    }
    return 1;
}

void error_stop(ErrorCode code, std::string_view detail) {
    const std::string_view message = error_message(code);
    std::fprintf(stderr, "%.*s: %.*s\n", int(message.size()), message.data(), int(detail.size()),
                 detail.data());
    const int status = error_exit_status(code);
    if (services::exit_hook) services::exit_hook(status);
    std::exit(status);
}
