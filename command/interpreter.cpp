#include "command/interpreter.hpp"

#include "command/dos_engine.hpp"
#include "command/paths.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/exec.hpp"
#include "pc/host_files.hpp"
#include "services/console.hpp"
#include "services/services.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace command {

namespace {

bool ends_with_bat(std::string_view dos) {
    return dos.size() >= 4 && pc::upper_text(dos.substr(dos.size() - 4)) == ".BAT";
}

std::vector<std::string> search_path() {
    const char* value = std::getenv(kSearchPathSetting);
    std::vector<std::string> dirs;
    if (!value) return dirs;
    std::string_view rest = value;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        const std::string dir = pc::trim(rest.substr(0, semi));
        if (!dir.empty()) dirs.push_back(dir);
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return dirs;
}

// Deeper than this, commands inside commands on one line are a line written
// to exhaust the interpreter; no batch of 127 characters comes near it.
constexpr int kMaxNesting = 32;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// ECHO's text keeps the blanks at its end, as DOS writes them ("ECHO x >F"
// writes "x "); any other command's line ends at its last word.
std::string_view echo_trimmed(std::string_view s) {
    const std::string_view all = trimmed(s);
    if (!pc::upper_text(all.substr(0, 4)).starts_with("ECHO") ||
        (all.size() > 4 && all[4] != ' ' && all[4] != '\t'))
        return all;
    s.remove_prefix(size_t(all.data() - s.data()));
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Commands whose name may run into what follows it: "CD\", "CD..", "ECHO.",
// "PATH;" and "PATH=C:\", as DOS reads them.
struct Joined {
    std::string_view name;
    std::string_view separators;
};
constexpr Joined kJoinedNames[] = {
    {"CD", "\\."}, {"MD", "\\."}, {"RD", "\\."}, {"ECHO", "."}, {"PATH", ";="},
};

// The name ends at a blank, or where a joined name's separator starts.
CommandCall read_name(std::string_view line) {
    size_t end = line.find_first_of(" \t");
    if (end == std::string_view::npos) end = line.size();
    const std::string upper_name = pc::upper_text(line.substr(0, end));
    for (const Joined& joined : kJoinedNames) {
        const std::string_view internal = joined.name;
        if (upper_name.size() > internal.size() && upper_name.starts_with(internal) &&
            joined.separators.find(upper_name[internal.size()]) != std::string_view::npos) {
            end = internal.size();
            break;
        }
    }
    CommandCall call;
    call.name = line.substr(0, end);
    call.word = pc::upper_text(call.name);
    call.rest = line.substr(end);
    return call;
}

// An internal command's help; false when word is none.
bool show_usage(std::string_view word) {
    std::vector<std::string> lines;
    if (!help_lines(word, lines)) return false;
    for (const std::string& l : lines) print_line(l);
    return true;
}

// Where a standard stream goes, for a DOS program: a DOS path the engine
// reaches, else the host file itself.
void dos_stream(const std::string& host, std::string& dos, std::string& outside) {
    if (host.empty()) return;
    if (host == "/dev/null") {
        dos = "NUL";
        return;
    }
    if (const std::optional<std::string> path = pc::dos_path_of(host);
        path && is_dos_reachable(*path)) {
        dos = *path;
        return;
    }
    outside = host;
}

} // namespace

std::string_view first_word(std::string_view text, std::string_view& rest) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    rest = text.substr(end);
    return text.substr(start, end - start);
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

std::vector<std::string> split_parameters(std::string_view text) {
    std::vector<std::string> words;
    const auto is_separator = [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
    };
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && is_separator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

int Interpreter::run_line(std::string_view line) {
    is_break_ = false;
    try {
        return run_pipe(line);
    } catch (const std::bad_alloc&) {
        print_line("Nicht genug Speicher");
        return 1;
    }
}

int Interpreter::execute(std::string_view raw) {
    // A command inside another (IF ... CMD, CALL CMD) is taken apart in place,
    // one level after the other, so the work stays linear in the line.
    std::string_view line = echo_trimmed(raw);
    for (int nesting = 0; !line.empty(); ++nesting) {
        if (nesting > kMaxNesting) {
            print_line("Nicht genug Speicher");
            return 1;
        }
        CommandCall call = read_name(line);
        const InternalCommand* internal = find_internal_command(call.word);
        // "IF /?" is IF's help.
        if (!internal || !internal->is_leading || trimmed(call.rest) == "/?")
            return run_command(call, internal);
        const int status = internal->run(*this, call);
        if (status != kRunNext) return status;
        line = echo_trimmed(call.next);
    }
    return 0;
}

int Interpreter::run_command(CommandCall& call, const InternalCommand* internal) {
    call.args = split_words(call.rest);
    if (call.word.size() == 2 && call.word[1] == ':' && call.args.empty())
        return change_drive(call.word[0]);
    // "COPY /?" is the command's help, as on DOS.
    if (call.args.size() == 1 && call.args[0] == "/?" && show_usage(call.word)) return 0;
    if (internal && !internal->is_leading) return internal->run(*this, call);
    return run_external(call);
}

int Interpreter::run_external(const CommandCall& call) {
    Found found;
    if (!find_program(call.name, found)) {
        print_line("Befehl oder Dateiname nicht gefunden");
        return 1;
    }
    if (found.is_batch) {
        std::vector<std::string> batch_args{std::string(call.name)};
        for (std::string& a : split_parameters(call.rest)) batch_args.push_back(std::move(a));
        return start_batch(found, std::move(batch_args));
    }
    error_level_ = run_program(found, call.name, call.args, call.rest);
    if (error_level_ == kBreakStatus && batch_depth_ > 0) is_batch_ended_ = true;
    return error_level_;
}

int Interpreter::start_batch(const Found& batch, std::vector<std::string> args) {
    if (batch_depth_ > 0) {
        next_batch_ = batch;
        next_batch_args_ = std::move(args);
        has_next_batch_ = true;
        return 0;
    }
    return run_batch(batch, std::move(args));
}

int Interpreter::call_command(CommandCall& call) {
    std::string_view args_text;
    const std::string called(first_word(call.rest, args_text));
    if (called.empty()) return 0;
    Found found;
    if (find_program(called, found) && found.is_batch) {
        std::vector<std::string> args{called};
        for (std::string& a : split_parameters(args_text)) args.push_back(std::move(a));
        return run_batch(found, std::move(args));
    }
    call.next = trimmed(call.rest);
    return kRunNext;
}

int Interpreter::load_high(CommandCall& call) {
    std::string_view after = call.rest, rest;
    while (first_word(after, rest).starts_with('/')) after = rest;
    call.next = trimmed(after);
    return kRunNext;
}

bool Interpreter::find_program(std::string_view name, Found& found) const {
    std::vector<std::string> names{std::string(name)};
    if (!pc::has_extension(name))
        for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(std::string(name) + ext);
    // A name with a drive or a directory is looked for only there.
    std::vector<std::string> dirs{""};
    if (name.find_first_of("\\:") == std::string_view::npos)
        for (std::string& d : search_path()) dirs.push_back(std::move(d));
    for (const std::string& dir : dirs) {
        for (const std::string& n : names) {
            std::string text = n;
            if (!dir.empty())
                text = dir + (dir.back() == '\\' || dir.back() == ':' ? "" : "\\") + n;
            const pc::DosPath path = pc::parse_dos_path(text);
            if (path.error != pc::DosError::none) continue;
            const pc::HostPath host = pc::resolve(path);
            if (host.error != pc::DosError::none || !host.exists || host.is_directory) continue;
            found.dos = pc::dos_text(path);
            found.host = host.host;
            found.is_batch = ends_with_bat(found.dos);
            return true;
        }
    }
    return false;
}

int Interpreter::run_program(const Found& program, std::string_view name,
                             const std::vector<std::string>& args, std::string_view tail) {
    const pc::ImageKind kind = pc::program_image_kind(program.host);
    if (kind == pc::ImageKind::dos) {
        DosRun run{program.dos, std::string(tail), "", "", false, "", ""};
        dos_stream(text_input(), run.input, run.input_host);
        dos_stream(text_output(), run.output, run.output_host);
        run.is_appending = !run.output.empty();
        const int code = run_dos_program(run);
        return code < 0 ? 1 : code;
    }
    if (!pc::is_program_image(kind)) {
        print_line("Kein ausfuehrbares Programm: " + std::string(name));
        return 1;
    }
    // Host programs read their arguments as UTF-8.
    std::vector<std::string> argv{pc::cp437_to_utf8(program.dos)};
    for (const std::string& a : args) argv.push_back(pc::cp437_to_utf8(a));
    std::fflush(nullptr);
    const pc::Spawned started = pc::spawn_program(program.host, argv);
    if (started.pid < 0) {
        std::fprintf(stderr, "command: cannot start %s: %s\n", program.host.c_str(),
                     std::strerror(started.error));
        print_line("Programm kann nicht gestartet werden: " + std::string(name));
        return 1;
    }
    // A program ended by a signal (a crash) leaves no word of its own.
    int signal = 0;
    const int status = pc::wait_program(started.pid, signal);
    if (signal != 0)
        print_line("Programm abgebrochen (Signal " + std::to_string(signal) +
                   "): " + std::string(name));
    return status;
}

bool Interpreter::is_broken() {
    if (!is_break_ && services::take_break()) take_break();
    return is_break_;
}

bool Interpreter::is_stopped() {
    if (!services::is_powered()) has_exited_ = true;
    return has_exited_ || is_broken();
}

void Interpreter::take_break() {
    is_break_ = true;
    // On the screen and from the keyboard, wherever the command's streams go.
    const TextRedirection console{std::string(), std::string()};
    print_line("^C");
    if (batch_depth_ == 0) return;
    print_text("Stapelverarbeitung abbrechen (J/N)? ");
    std::string key;
    while (services::wait_for_key(key)) {
        const char answer = pc::upper(key[0]);
        if (answer != 'J' && answer != 'N') continue;
        print_line(key.substr(0, 1));
        is_batch_ended_ = answer == 'J';
        return;
    }
    has_exited_ = true;
}

int Interpreter::pause() {
    print_text("Eine beliebige Taste druecken, um fortzusetzen . . . ");
    std::string key;
    if (!services::wait_for_key(key)) {
        has_exited_ = true;
        return 0;
    }
    if (services::is_break_key(key)) {
        take_break();
        return 1;
    }
    print_line("");
    return 0;
}

void Interpreter::run_prompt() {
    // As DOS: a line end before each prompt after a command, which makes the
    // blank line between a command's output and the next prompt. With ECHO OFF
    // no prompt is shown.
    std::string line;
    bool has_run = false;
    while (!has_exited_) {
        if (is_echo_on_) {
            if (has_run || services::text_cursor().column != 1) print_line("");
            show_prompt();
        }
        const Typed typed = read_typed_line(line, false, true);
        if (typed == Typed::switched_off) return;
        has_run = typed == Typed::line && !pc::trim(line).empty();
        if (has_run) run_line(line);
    }
}

} // namespace command
