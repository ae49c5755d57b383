// Redirection and pipes, as DOS reads them from a line: "> NAME" and ">> NAME"
// for standard output, "< NAME" for standard input, "A | B" runs A to its end
// into a temporary file that is B's input. Inside double quotes the signs are
// text. The command keeps the rest of its line as written, so a program gets
// its tail without the redirections, as DOS gives it.
#include "command/interpreter.hpp"
#include "command/paths.hpp"

#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "services/services.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace command {

namespace {

struct Redirection {
    std::string input, output; // as written, "" for none
    bool is_appending = false;
};

bool is_name_end(char c) {
    return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '|';
}

// The command without its redirections; false for a sign without a name.
bool take_redirections(std::string_view text, std::string& command, Redirection& r) {
    bool is_quoted = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') is_quoted = !is_quoted;
        if (is_quoted || (c != '<' && c != '>')) {
            command += c;
            ++i;
            continue;
        }
        const bool is_append = c == '>' && i + 1 < text.size() && text[i + 1] == '>';
        i += is_append ? 2 : 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && !is_name_end(text[i])) ++i;
        if (i == start) return false;
        const std::string name(text.substr(start, i - start));
        if (c == '<') {
            r.input = name;
        } else {
            r.output = name;
            r.is_appending = is_append;
        }
    }
    return true;
}

// The commands of a pipe: the line cut at each "|" outside double quotes.
std::vector<std::string_view> pipe_parts(std::string_view line) {
    std::vector<std::string_view> parts;
    bool is_quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') is_quoted = !is_quoted;
        if (line[i] != '|' || is_quoted) continue;
        parts.push_back(line.substr(start, i - start));
        start = i + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

// A device as a redirection: NUL the host's null device, CON the screen and
// keyboard; the others this PC lacks.
std::optional<std::string> device_file(const std::string& name, bool& is_refused) {
    is_refused = false;
    if (!pc::is_device_name(last_name(name))) return std::nullopt;
    const std::string device =
        pc::upper_text(last_name(name).substr(0, last_name(name).find_first_of(".:")));
    if (device == "NUL") return "/dev/null";
    if (device == "CON") return "";
    print_line("Geraet nicht bereit - " + device);
    is_refused = true;
    return std::nullopt;
}

// A FIFO or a socket: opening or reading one waits for another process,
// which would hold the interpreter where no break reaches it.
bool is_waiting_file(const std::string& host) {
    struct stat st {};
    return stat(host.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// The host file standard output goes to, made (or emptied unless appending)
// before the command runs, as DOS does; false once the refusal is said.
// reading is the host file of the command's input, "" the keyboard.
bool output_file(const Redirection& r, const std::string& reading, std::string& host) {
    bool is_refused = false;
    if (const auto device = device_file(r.output, is_refused)) {
        host = *device;
        return true;
    }
    if (is_refused) return false;
    const pc::HostPath found = pc::resolve_for_writing(r.output, pc::NewEntry::file);
    if (found.error != pc::DosError::none) {
        say_path_error(found.error, r.output);
        return false;
    }
    if (found.is_directory) {
        print_line("Zugriff verweigert");
        return false;
    }
    // Emptied first, the input would be lost; appended to, it would never end.
    if (found.exists && !reading.empty() && same_file(found.host, reading, true)) {
        print_line(std::string(kInputIsOutput) + " - " + r.output);
        return false;
    }
    const pc::HostOpened opened =
        pc::open_host_file(found.host, r.is_appending ? pc::HostOpen::append : pc::HostOpen::write);
    const pc::HostFd fd(opened.fd);
    if (fd.get() < 0) {
        say_path_error(opened.error, r.output);
        return false;
    }
    host = found.host;
    return true;
}

bool input_file(const Redirection& r, std::string& host) {
    bool is_refused = false;
    if (const auto device = device_file(r.input, is_refused)) {
        host = *device;
        return true;
    }
    if (is_refused) return false;
    const pc::HostPath found = pc::resolve(r.input);
    if (found.error != pc::DosError::none && found.error != pc::DosError::file_not_found) {
        say_path_error(found.error, r.input);
        return false;
    }
    if (!found.exists || found.is_directory) {
        print_line("Datei nicht gefunden - " + r.input);
        return false;
    }
    if (is_waiting_file(found.host)) {
        print_line("Zugriff verweigert");
        return false;
    }
    host = found.host;
    return true;
}

// Where DOS keeps a pipe's files: the directory TEMP names on a drive of the
// PC, else the current directory; "" when neither takes a file.
std::string pipe_directory() {
    for (const std::string& dir : {environment_value("TEMP"), std::string(".")}) {
        if (dir.empty()) continue;
        const pc::HostPath found = pc::resolve(dir);
        if (found.error == pc::DosError::none && found.exists && found.is_directory &&
            !pc::is_on_read_only_drive(found.host + "/X"))
            return found.host;
    }
    return "";
}

// A new name as DOS gives temporary files: eight letters and digits.
std::string temporary_name() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    constexpr std::string_view kSigns = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name;
    for (int i = 0; i < 8; ++i) name += kSigns[generator() % kSigns.size()];
    return name;
}

// A pipe's temporary file, on the PC's drives as DOS keeps them (so a full
// drive stops the pipe as it would on DOS), gone with the object.
class PipeFile {
  public:
    PipeFile() {
        const std::string dir = pipe_directory();
        if (dir.empty()) return;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = temporary_name();
            if (!pc::find_entry(dir, name).empty()) continue; // in another spelling
            const std::string path = (dir == "/" ? "" : dir) + "/" + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return;
            close(fd);
            path_ = path;
            return;
        }
    }
    ~PipeFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    PipeFile(const PipeFile&) = delete;
    PipeFile& operator=(const PipeFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

int Interpreter::run_pipe(std::string_view line) {
    // A remark takes its redirections, as on DOS ("REM > F" makes an empty F),
    // but runs no pipe: no command after a "|" in a remark runs.
    std::string_view rest;
    if (pc::upper_text(first_word(line, rest)) == "REM")
        return run_redirected(line, std::nullopt, std::nullopt);
    const std::vector<std::string_view> parts = pipe_parts(line);
    if (parts.size() == 1) return run_redirected(parts[0], std::nullopt, std::nullopt);
    for (const std::string_view part : parts)
        if (is_blank(part)) {
            print_line("Syntaxfehler");
            return 1;
        }
    // Part i writes file i, which part i + 1 reads.
    std::vector<std::unique_ptr<PipeFile>> files;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        files.push_back(std::make_unique<PipeFile>());
        if (files.back()->path().empty()) {
            print_line("Keine temporaere Datei fuer die Pipe");
            return 1;
        }
    }
    int status = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::optional<std::string> input, output;
        if (i > 0) input = files[i - 1]->path();
        if (i < files.size()) output = files[i]->path();
        status = run_redirected(parts[i], output, input);
        // A part whose output was lost (a full drive) would leave the next one
        // a text cut short.
        if (has_exited_ || is_break_ || is_batch_ended_ || is_output_lost_) break;
        if (i > 0) files[i - 1].reset(); // read to its end
    }
    return status;
}

int Interpreter::run_redirected(std::string_view text, std::optional<std::string> output,
                                std::optional<std::string> input) {
    is_output_lost_ = false;
    std::string command;
    Redirection r;
    if (!take_redirections(text, command, r)) {
        print_line("Syntaxfehler");
        return 1;
    }
    std::string host;
    if (!r.input.empty()) {
        if (!input_file(r, host)) return 1;
        input = host;
    }
    if (!r.output.empty()) {
        if (!output_file(r, input ? *input : text_input(), host)) return 1;
        output = host;
    }
    int error = 0, status = 0;
    {
        const TextRedirection redirection(output, input);
        status = execute(command);
        if (output) error = text_output_error();
    }
    is_output_lost_ = error != 0; // this level's, whatever the commands inside left
    if (error != 0) {
        print_line(path_error_text(pc::dos_error_from_errno(error), r.output));
        return status == 0 ? 1 : status;
    }
    return status;
}

} // namespace command
