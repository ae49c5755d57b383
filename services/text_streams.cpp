// A program's standard output and input: the screen and the keyboard, or host
// files its starter named in the PC variables SKAVO_OUTPUT and SKAVO_INPUT.
// A redirection sets the variable too, so that a program started meanwhile
// inherits it as a DOS program inherits its handles.
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Output {
    std::string host; // "" the screen
    int fd = -1;
    int error = 0;
};

struct Input {
    std::string host; // "" the keyboard
    int fd = -1;
    bool is_at_end = true;
    bool is_after_cr = false;
    unsigned char buffer[512];
    size_t pos = 0, len = 0;
};

bool is_read = false; // taken from the environment
Output output;
Input input;
std::vector<Output> saved_outputs; // of the redirections in force
std::vector<Input> saved_inputs;

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void set_variable(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

Output opened_output(const std::string& host) {
    Output out;
    out.host = host;
    if (host.empty()) return out;
    // Appended to: whoever redirected made or emptied the file, and a parent
    // and its child writing the same file keep each other's text. Never
    // waiting: a FIFO put in its place meanwhile fails instead of holding the PC.
    out.fd =
        open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (out.fd < 0) out.error = errno;
    return out;
}

void open_input(Input& in, const std::string& host) {
    in = Input{};
    in.host = host;
    if (host.empty()) return;
    in.fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    in.is_at_end = in.fd < 0;
}

void read_environment() {
    if (is_read) return;
    is_read = true;
    const char* out = std::getenv(kTextOutputSetting);
    const char* in = std::getenv(kTextInputSetting);
    output = opened_output(out ? out : "");
    open_input(input, in ? in : "");
}

} // namespace

namespace services {

void reset_text_streams() {
    close_fd(output.fd);
    close_fd(input.fd);
    for (Output& o : saved_outputs) close_fd(o.fd);
    for (Input& i : saved_inputs) close_fd(i.fd);
    saved_outputs.clear();
    saved_inputs.clear();
    is_read = false;
}

bool write_text_output(std::string_view text) {
    read_environment();
    if (output.host.empty()) return false;
    if (output.fd < 0 || output.error != 0) return true;
    while (!text.empty()) {
        const ssize_t n = write(output.fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            output.error = n < 0 ? errno : ENOSPC;
            break;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}

bool read_text_input(std::string& key) {
    read_environment();
    while (!input.is_at_end) {
        if (input.pos == input.len) {
            ssize_t n;
            do n = read(input.fd, input.buffer, sizeof input.buffer);
            while (n < 0 && errno == EINTR);
            if (n <= 0) {
                input.is_at_end = true;
                break;
            }
            input.pos = 0;
            input.len = size_t(n);
        }
        const unsigned char c = input.buffer[input.pos++];
        const bool was_after_cr = input.is_after_cr;
        input.is_after_cr = c == '\r';
        if (c == 0 || (c == '\n' && was_after_cr)) continue;
        key = std::string(1, c == '\n' ? '\r' : char(c));
        return true;
    }
    return false;
}

} // namespace services

TextRedirection::TextRedirection(const std::optional<std::string>& output_host,
                                 const std::optional<std::string>& input_host)
    : is_output_set_(output_host.has_value()), is_input_set_(input_host.has_value()) {
    read_environment();
    if (is_output_set_) {
        saved_outputs.push_back(output);
        output = opened_output(*output_host);
        set_variable(kTextOutputSetting, output.host);
    }
    if (is_input_set_) {
        saved_inputs.push_back(std::move(input));
        open_input(input, *input_host);
        set_variable(kTextInputSetting, input.host);
    }
}

TextRedirection::~TextRedirection() {
    if (is_output_set_ && !saved_outputs.empty()) {
        close_fd(output.fd);
        output = saved_outputs.back();
        saved_outputs.pop_back();
        set_variable(kTextOutputSetting, output.host);
    }
    if (is_input_set_ && !saved_inputs.empty()) {
        close_fd(input.fd);
        input = saved_inputs.back();
        saved_inputs.pop_back();
        set_variable(kTextInputSetting, input.host);
    }
}

std::string text_output() {
    read_environment();
    return output.host;
}

std::string text_input() {
    read_environment();
    return input.host;
}

int text_output_error() {
    read_environment();
    return output.error;
}
