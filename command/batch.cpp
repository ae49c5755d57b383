// Batch files: their lines with %0..%9 and %NAME% put in, labels and GOTO,
// IF, SHIFT and CALL.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/host_files.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cstdint>

namespace command {

namespace {

// Deeper CALLs than this are a batch calling itself without end.
constexpr int kMaxBatchDepth = 32;

// The batch file's lines, up to a Ctrl+Z as DOS reads text.
std::vector<std::string> batch_lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (const uint8_t b : bytes) {
        if (b == 0x1A) break;
        if (b == '\n') {
            lines.push_back(trim(line));
            line.clear();
        } else if (b != '\r') {
            line += char(b);
        }
    }
    if (!line.empty()) lines.push_back(trim(line));
    return lines;
}

// A line ":NAME ..." is the label NAME; it is never run.
bool is_label(std::string_view line) {
    return line.starts_with(':');
}
std::string label_of(std::string_view line) {
    std::string_view rest;
    return upper_text(first_word(line.substr(1), rest));
}

// IF EXIST: a file or directory of that name, a file matching a wildcard, or
// "DIR\NUL" for an existing directory.
bool exists(std::string_view text) {
    Listing listing;
    if (!locate_listing(text, false, listing).empty()) return false;
    if (upper_text(listing.pattern) == "NUL") return true;
    if (!has_wildcard(listing.pattern)) return pc::resolve(text).exists;
    return !matching_entries(listing, false).empty();
}

bool read_level(std::string_view text, int& level) {
    if (text.empty() || text.size() > 5) return false;
    level = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        level = level * 10 + (c - '0');
    }
    return true;
}

int syntax_error() {
    print_line("Syntaxfehler");
    return 1;
}

} // namespace

int Interpreter::run_batch(Found batch, std::vector<std::string> args) {
    if (batch_depth_ >= kMaxBatchDepth) {
        print_line("Nicht genug Speicher");
        return 1;
    }
    const bool was_echo_on = is_echo_on_;
    std::vector<std::string> outer_args = std::move(batch_args_);
    batch_args_ = std::move(args);
    ++batch_depth_;
    const pc::MachineBlock& machine = services::machine();
    int status = 0;
    for (bool is_running = true; is_running;) {
        std::vector<uint8_t> bytes;
        if (pc::read_host_file(batch.host, bytes) != pc::DosError::none) {
            print_line("Stapeldatei nicht gefunden");
            status = 1;
            break;
        }
        is_running = false;
        const std::vector<std::string> lines = batch_lines(bytes);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!machine.is_powered.load(std::memory_order_acquire)) {
                has_exited_ = true;
                break;
            }
            if (is_label(lines[i])) continue;
            const std::string expanded = expand_batch_line(lines[i]);
            std::string_view line = expanded;
            const bool is_quiet = !line.empty() && line.front() == '@';
            if (is_quiet) line.remove_prefix(1);
            if (is_echo_on_ && !is_quiet && !trim(line).empty()) {
                show_prompt();
                print_line(line);
            }
            status = run_line(line);
            if (has_exited_) break;
            if (has_next_batch_) {
                has_next_batch_ = false;
                batch = next_batch_;
                batch_args_ = std::move(next_batch_args_);
                is_running = true;
                break;
            }
            if (has_goto_) {
                has_goto_ = false;
                size_t target = 0;
                while (target < lines.size() &&
                       !(is_label(lines[target]) && label_of(lines[target]) == goto_label_))
                    ++target;
                if (goto_label_.empty() || target == lines.size()) {
                    print_line("Sprungmarke nicht gefunden");
                    status = 1;
                    break;
                }
                i = target;
            }
        }
    }
    --batch_depth_;
    batch_args_ = std::move(outer_args);
    has_goto_ = false;
    is_echo_on_ = was_echo_on;
    return status;
}

// %0..%9 the batch's parameters, %% one percent sign, %NAME% the variable
// (nothing when unset); a lone % is dropped, as DOS does.
std::string Interpreter::expand_batch_line(std::string_view line) const {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
            const size_t n = size_t(line[i + 1] - '0');
            if (n < batch_args_.size()) out += batch_args_[n];
            ++i;
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const size_t close = line.find('%', i + 1);
        if (close == std::string_view::npos) continue;
        out += environment_value(line.substr(i + 1, close - i - 1));
        i = close;
    }
    return out;
}

int Interpreter::if_command(std::string_view rest, std::string_view& command) {
    std::string_view text = rest;
    std::string word = upper_text(first_word(text, text));
    const bool is_negated = word == "NOT";
    if (is_negated) word = upper_text(first_word(text, text));
    bool is_met = false;
    if (word == "ERRORLEVEL") {
        int level = 0;
        if (!read_level(first_word(text, text), level)) return syntax_error();
        is_met = error_level_ >= level;
    } else if (word == "EXIST") {
        const std::string_view name = first_word(text, text);
        if (name.empty()) return syntax_error();
        is_met = exists(name);
    } else {
        // "a==b": the first text up to the "==", the second up to a blank.
        std::string_view condition = rest;
        if (is_negated) first_word(condition, condition);
        const size_t equals = condition.find("==");
        if (equals == std::string_view::npos) return syntax_error();
        const std::string left = trim(condition.substr(0, equals));
        text = condition.substr(equals + 2);
        const std::string_view right = first_word(text, text);
        if (left.empty() || right.empty() || left.find_first_of(" \t") != std::string::npos)
            return syntax_error();
        is_met = left == right;
    }
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    command = text.substr(start);
    if (command.find_first_not_of(" \t\r") == std::string_view::npos) return syntax_error();
    return is_met != is_negated ? -1 : 0;
}

int Interpreter::go_to(const std::vector<std::string>& args) {
    if (batch_depth_ == 0) return 0; // at the prompt GOTO does nothing, as on DOS
    std::string_view label = args.empty() ? "" : std::string_view(args[0]);
    if (label.starts_with(':')) label.remove_prefix(1);
    goto_label_ = upper_text(label);
    has_goto_ = true;
    return 0;
}

int Interpreter::shift() {
    if (!batch_args_.empty()) batch_args_.erase(batch_args_.begin());
    return 0;
}

} // namespace command
