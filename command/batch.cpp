// Batch files: their lines with %0..%9 and %NAME% put in, labels and GOTO,
// IF, SHIFT and CALL.
#include "command/interpreter.hpp"
#include "command/paths.hpp"
#include "pc/dos_names.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <unistd.h>

namespace command {

namespace {

// Deeper CALLs than this are a batch calling itself without end.
constexpr int kMaxBatchDepth = 32;

// A line keeps this many characters, as DOS's line buffer does; the rest of a
// longer one is dropped.
constexpr size_t kMaxBatchLine = 127;

// A batch file read as DOS reads it: a line at a time from where the last one
// ended, the file opened afresh for each, so that nothing is loaded whole and
// a batch changed while it runs goes on with its new lines. It ends at a Ctrl+Z.
class BatchReader {
  public:
    explicit BatchReader(std::string host) : host_(std::move(host)) {}
    // False at the end, on a failure (then error names it), or once is_ended
    // says so while a long line is skipped.
    bool next(std::string& line, const std::function<bool()>& is_ended);
    void rewind() {
        offset_ = 0;
        is_at_end_ = false;
    }
    pc::DosError error() const { return error_; }

  private:
    std::string host_;
    uint64_t offset_ = 0;
    bool is_at_end_ = false;
    pc::DosError error_ = pc::DosError::none;
};

bool BatchReader::next(std::string& line, const std::function<bool()>& is_ended) {
    line.clear();
    if (is_at_end_) return false;
    const pc::HostOpened opened = pc::open_host_file(host_, pc::HostOpen::read);
    if (opened.fd < 0) {
        error_ = opened.error;
        return false;
    }
    const pc::HostFd in(opened.fd);
    bool has_read = false;
    uint8_t chunk[4096];
    for (;;) {
        ssize_t got;
        do got = ::pread(in.get(), chunk, sizeof chunk, off_t(offset_));
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            error_ = pc::dos_error_from_errno(errno);
            return false;
        }
        if (got == 0) {
            is_at_end_ = true;
            return has_read;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const uint8_t b = chunk[i];
            if (b == kEndMark) {
                is_at_end_ = true;
                return has_read;
            }
            has_read = true;
            ++offset_;
            if (b == '\n') return true;
            if (b != '\r' && line.size() < kMaxBatchLine) line += char(b);
        }
        if (is_ended()) {
            is_at_end_ = true;
            return false;
        }
    }
}

// A line ":NAME ..." is the label NAME; it is never run. Labels are told
// apart by their first eight characters, as DOS does.
constexpr size_t kLabelLength = 8;
bool is_label(std::string_view line) {
    return line.starts_with(':');
}
std::string label_of(std::string_view line) {
    std::string_view rest;
    return pc::upper_text(first_word(line.substr(1), rest).substr(0, kLabelLength));
}

// IF EXIST: a file of that name, a file matching a wildcard, or "DIR\NUL"
// for an existing directory; a directory's bare name is none, as on DOS.
bool exists(std::string_view text) {
    Listing listing;
    if (!locate_listing(text, false, listing).empty()) return false;
    if (pc::upper_text(listing.pattern) == "NUL") return true;
    if (!has_wildcard(listing.pattern)) {
        const pc::HostPath found = pc::resolve(text);
        return found.exists && !found.is_directory;
    }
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
    // A batch that a FOR calls runs its own FORs: only FOR's own command
    // holds no FOR.
    const bool was_in_for = is_in_for_;
    is_in_for_ = false;
    std::vector<std::string> outer_args = std::move(batch_args_);
    batch_args_ = std::move(args);
    ++batch_depth_;
    // Between lines, and while a long one is read: the PC switched off, or a
    // break answered J. A break answered N lets the batch go on.
    const auto is_ended = [&] {
        if (is_stopped() && !is_batch_ended_) is_break_ = false;
        return has_exited_ || is_batch_ended_;
    };
    BatchReader reader(batch.host);
    const auto say_read_error = [&] {
        const pc::DosError e = reader.error();
        print_line(e == pc::DosError::file_not_found || e == pc::DosError::path_not_found
                       ? std::string("Stapeldatei nicht gefunden")
                       : path_error_text(e, batch.dos));
    };
    int status = 0;
    std::string read;
    while (!is_ended()) {
        if (!reader.next(read, is_ended)) {
            if (reader.error() != pc::DosError::none) {
                say_read_error();
                status = 1;
            }
            break;
        }
        const std::string text = pc::trim(read);
        if (is_label(text)) continue;
        const std::string expanded = expand_batch_line(text);
        std::string_view line = expanded;
        const bool is_quiet = !line.empty() && line.front() == '@';
        if (is_quiet) line.remove_prefix(1);
        // Echoed after the line end DOS writes before each prompt.
        if (is_echo_on_ && !is_quiet && !pc::trim(line).empty()) {
            print_line("");
            show_prompt();
            print_line(line);
        }
        status = run_line(line);
        if (has_exited_ || is_batch_ended_) break;
        if (has_next_batch_) {
            has_next_batch_ = false;
            batch = next_batch_;
            batch_args_ = std::move(next_batch_args_);
            reader = BatchReader(batch.host);
            continue;
        }
        if (has_goto_) {
            // The label is looked for from the top, as DOS does.
            has_goto_ = false;
            reader.rewind();
            bool is_found = false;
            while (!goto_label_.empty() && !is_found && reader.next(read, is_ended)) {
                const std::string label = pc::trim(read);
                is_found = is_label(label) && label_of(label) == goto_label_;
            }
            if (is_found) continue;
            if (has_exited_ || is_batch_ended_) break;
            if (reader.error() != pc::DosError::none)
                say_read_error();
            else
                print_line("Sprungmarke nicht gefunden");
            status = 1;
            break;
        }
    }
    --batch_depth_;
    batch_args_ = std::move(outer_args);
    has_goto_ = false;
    has_next_batch_ = false;
    is_echo_on_ = was_echo_on;
    is_in_for_ = was_in_for;
    if (batch_depth_ == 0 && is_batch_ended_) {
        is_batch_ended_ = false;
        status = kBreakStatus;
    }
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
    std::string word = pc::upper_text(first_word(text, text));
    const bool is_negated = word == "NOT";
    if (is_negated) word = pc::upper_text(first_word(text, text));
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
        const std::string left = pc::trim(condition.substr(0, equals));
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
    return is_met != is_negated ? kRunNext : 0;
}

int Interpreter::go_to(const std::vector<std::string>& args) {
    if (batch_depth_ == 0) return 0; // at the prompt GOTO does nothing, as on DOS
    std::string_view label = args.empty() ? "" : std::string_view(args[0]);
    if (label.starts_with(':')) label.remove_prefix(1);
    goto_label_ = pc::upper_text(label.substr(0, kLabelLength));
    has_goto_ = true;
    return 0;
}

int Interpreter::shift() {
    if (!batch_args_.empty()) batch_args_.erase(batch_args_.begin());
    return 0;
}

} // namespace command

namespace command {

namespace {

// The set's elements: a name with * or ? stands for the files it matches, in
// name order, with the directory as written before each; any other for itself.
std::vector<std::string> set_elements(std::string_view set) {
    std::vector<std::string> elements;
    for (const std::string& element : split_parameters(set)) {
        if (!has_wildcard(last_name(element))) {
            elements.push_back(element);
            continue;
        }
        Listing listing;
        if (!locate_listing(element, false, listing).empty()) continue;
        const size_t cut = element.find_last_of("\\/:");
        const std::string before = cut == std::string::npos ? "" : element.substr(0, cut + 1);
        for (const Match& m : matching_entries(listing, false))
            elements.push_back(before + m.dos_name);
    }
    return elements;
}

} // namespace

// "FOR %V IN (set) DO command": the command once for each element, %V put in.
// In a batch the line said %%V, which its expansion made %V.
int Interpreter::for_command(std::string_view rest) {
    std::string_view text = rest;
    const std::string_view variable = first_word(text, text);
    if (variable.size() != 2 || variable[0] != '%' || variable[1] == '%' ||
        pc::upper_text(first_word(text, text)) != "IN")
        return syntax_error();
    const std::string_view after_in =
        pc::trim(text).empty() ? "" : text.substr(text.find_first_not_of(" \t"));
    const size_t close = after_in.find(')');
    if (!after_in.starts_with('(') || close == std::string_view::npos) return syntax_error();
    const std::string_view set = after_in.substr(1, close - 1);
    text = after_in.substr(close + 1);
    if (pc::upper_text(first_word(text, text)) != "DO") return syntax_error();
    const std::string command = pc::trim(text);
    if (command.empty()) return syntax_error();
    if (is_in_for_) {
        print_line("FOR kann nicht verschachtelt werden");
        return 1;
    }
    is_in_for_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{is_in_for_};
    int status = 0;
    for (const std::string& element : set_elements(set)) {
        if (is_stopped() || has_goto_ || has_next_batch_ || is_batch_ended_) break;
        std::string line;
        for (size_t i = 0; i < command.size(); ++i) {
            if (command.compare(i, 2, variable) == 0) {
                line += element;
                ++i;
            } else {
                line += command[i];
            }
        }
        if (is_echo_on_) {
            print_line("");
            show_prompt();
            print_line(line);
        }
        status = execute(line);
    }
    return status;
}

} // namespace command
