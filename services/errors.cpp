// The error stop and the program's end.
#include "services/errors.hpp"

#include "pc/cp437.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cstdio>
#include <cstdlib>

namespace services {
namespace {
ExitHook exit_hook = nullptr;
ErrorHandler error_handler = nullptr;
bool is_handling = false; // the installed handler is running
bool is_ending = false;   // between the decision to end and the exit
int catching = 0;         // catch_stop calls under way
StopReason stop_reason;

struct CaughtStop {};

[[noreturn]] void leave(int status) {
    is_ending = true;
    if (exit_hook) {
        // A test's hook throws; the program it stands for goes on as if restarted.
        struct Unwind {
            ~Unwind() { is_ending = is_handling = false; }
        } unwind;
        exit_hook(status);
    }
    std::fflush(nullptr);
    std::exit(status);
}
} // namespace

ExitHook set_exit_hook(ExitHook hook) {
    const ExitHook before = exit_hook;
    exit_hook = hook;
    return before;
}

const StopReason& last_stop_reason() {
    return stop_reason;
}

void reset_error_stop() {
    error_handler = nullptr;
    is_handling = false;
    is_ending = false;
    stop_reason = {};
}

std::optional<StopReason> catch_stop(const std::function<void()>& f) {
    struct Catching {
        Catching() { ++catching; }
        ~Catching() { --catching; }
    } scope;
    try {
        f();
    } catch (const CaughtStop&) {
        return stop_reason;
    }
    return std::nullopt;
}

bool is_stopping() {
    return is_ending || is_handling;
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

// An installed handler runs instead of the message; the installer's ends the
// program. One that returns ends it all the same, silently, with the error's
// status: the failed operation has no result to go on with.
void error_stop(ErrorCode code, std::string_view detail) {
    using namespace services;
    const int status = error_exit_status(code);
    if (is_ending) leave(status); // a failure while ending: nothing more to show
    stop_reason = {code, std::string(detail)};
    if (catching > 0) {
        reset_files();
        throw CaughtStop{};
    }
    if (error_handler && !is_handling) {
        is_handling = true;
        error_handler();
        reset_files();
        leave(status);
    }
    is_ending = true; // no timer event from here on
    const std::string message = pc::cp437_to_utf8(error_message(code));
    const std::string where = pc::cp437_to_utf8(detail);
    if (where.empty())
        std::fprintf(stderr, "%s\n", message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", message.c_str(), where.c_str());
    // stderr first: the text grid needs the PC, which may be the very thing missing.
    print_line(error_message(code));
    reset_files();
    leave(status);
}

void end_program() {
    services::step();
    services::is_ending = true;
    services::reset_files();
    services::leave(0);
}

void set_error_handler(ErrorHandler handler) {
    services::step();
    services::error_handler = handler;
}
