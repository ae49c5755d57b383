// Widget tests that need files: drive C: of the headless PC, seen from the host.
#pragma once
#include "tests/support/headless.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class WidgetFiles : public HeadlessPc {
  protected:
    std::filesystem::path host_c() const;
    void write_host(const std::string& name, std::string_view bytes) const;
    std::string read_host(const std::string& name) const;
    bool host_exists(const std::string& name) const;

    // The exit status of the error stop that f ends in, or -1 if it returns.
    static int stop_status(const std::function<void()>& f) {
        try {
            f();
        } catch (const ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
};

// Exit statuses of the error stop (the language's error numbers).
inline constexpr int illegal_function_call = 5;
inline constexpr int file_not_found = 53;
inline constexpr int input_past_end = 62;
inline constexpr int path_access_error = 75;
inline constexpr int path_not_found = 76;
