// The command interpreter: one line at a time, from the keyboard, a batch file
// or its own command line. Lines are code page 437; nothing is expanded, quoted
// or globbed, and no host shell ever sees them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace command {

inline constexpr std::string_view kVersionText = "Skavo DOS Version 1.0";
inline constexpr size_t kMaxTypedLength = 126; // the DOS input buffer, less its Enter

// The variable holding where program names are looked for after the current
// directory, such as "C:\;C:\SKAVO".
inline constexpr const char* kSearchPathSetting = "SKAVO_PATH";

class Interpreter {
  public:
    // The status of what the line ran: a program's exit status, 0 for an
    // internal command that worked, 1 for a refusal.
    int run_line(std::string_view line);
    // The prompt until EXIT or until the PC is switched off.
    void run_prompt();
    bool has_exited() const { return has_exited_; }

  private:
    struct Found {
        std::string dos;  // C:\SKAVO\DESKMAIN.EXE
        std::string host; // where it is
        bool is_batch = false;
    };

    int execute(std::string_view line);
    int run_batch(Found batch);
    int run_program(const Found& program, std::string_view name,
                    const std::vector<std::string>& args);
    bool find_program(std::string_view name, Found& found) const;
    bool read_typed_line(std::string& line);

    // Internal commands; args are the line's words after the name.
    int dir(const std::vector<std::string>& args);
    int type(const std::vector<std::string>& args);
    int change_directory(const std::vector<std::string>& args);
    int change_drive(char letter);
    int make_directory(const std::vector<std::string>& args);
    int delete_files(const std::vector<std::string>& args);
    int echo(std::string_view rest);

    bool is_echo_on_ = true;
    bool has_exited_ = false;
    bool is_in_batch_ = false;
    Found next_batch_; // a batch named inside a batch takes over, as on DOS
    bool has_next_batch_ = false;
};

// Words separated by blanks.
std::vector<std::string> split_words(std::string_view text);
// a..z made A..Z; every other byte (code page 437) stays.
char upper(char c);
std::string upper_text(std::string_view s);
std::string prompt_text(); // "C:\SKAVO>"

} // namespace command
