// What the external commands share: their words, texts read a line at a time
// (a named file or the standard input, up to a Ctrl+Z), the keyboard and the
// way each ends.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace utilities {

// The words after the program's name, in code page 437.
std::vector<std::string> arguments(int argc, char** argv);
// The words joined by blanks again: a quoted text the interpreter split.
std::string joined(const std::vector<std::string>& words, size_t from = 0);
// "/V/C" as "/V" and "/C": DOS takes switches written together.
std::vector<std::string> split_switches(const std::vector<std::string>& words);
bool is_switch(std::string_view word); // "/..."
std::string upper(std::string_view text);

// A text a line at a time; a line ends at CR, LF or CR LF (one of 65 535
// characters is cut there, the rest the next line), the text at its end or a
// Ctrl+Z; a break ends the program. The keyboard's text is typed (and shown) up to a line with
// Ctrl+Z or F6.
class LineReader {
  public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // What DOS's filters read: the redirected input, else the keyboard.
    void open_standard_input();
    // The file named, or the standard input when name is empty; false as
    // open_file.
    bool open(std::string_view dos_name);
    // A file by its DOS name; false, once "Datei nicht gefunden - NAME" or
    // the drives' refusal is said, when it cannot be read.
    bool open_file(std::string_view dos_name);
    bool next(std::string& line);

  private:
    bool next_typed(std::string& line);
    int fd_ = -1;
    bool is_keyboard_ = false;
    bool is_at_end_ = false;
    bool is_after_cr_ = false;
    std::string buffer_;
    size_t pos_ = 0;
};

// The next key of the keyboard, even while the input is redirected; "" when
// the PC is switched off. A Ctrl+C or Ctrl+Break ends the program (stop()).
std::string keyboard_key();
// The next key of the standard input (the redirected one first), waited for.
std::string input_key();
// The question shown, then keys from the standard input up to one of letters
// (capitals; the key's case does not count), which is shown and returned.
// end_status: what the program ends with when the PC is switched off.
char ask(std::string_view question, std::string_view letters, int end_status);
// "^C" and the program ends with this status.
[[noreturn]] void stop_at_break();
void set_break_status(int status); // what stop_at_break exits with (1 unless set)

// A refusal or a failure, on the screen wherever the output goes, as DOS
// writes them to its error handle.
void say(std::string_view line);
// The refusal said, and the program ends with status.
[[noreturn]] void refuse(std::string_view message, int status = 1);
// A command's one name taken; a second is refused ("Zu viele Parameter").
void take_name(const std::string& word, std::string& name);
// A help text for "/?".
void show_usage(std::initializer_list<std::string_view> lines);
// The program ends with status; a write to a redirected output that failed is
// said first ("Diskette/Festplatte voll", status 1 unless higher).
[[noreturn]] void finish(int status);

} // namespace utilities
