// The command interpreter: one line at a time, from the keyboard, a batch file
// or its own command line. Lines are code page 437. Only a batch file's lines
// get parameters and variables put in; a program's arguments are never
// quoted or globbed, and no host shell ever sees a line.
#pragma once
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace command {

inline constexpr std::string_view kVersionText = "Skavo DOS Version 1.0";
inline constexpr size_t kMaxTypedLength = 126; // the DOS input buffer, less its Enter
inline constexpr char kEndMark = 0x1A;         // Ctrl+Z, the end of a DOS text

// The exit status of an interpreter whose batch was ended at Ctrl+C, 128 +
// SIGINT as a shell gives it; a batch that ran that interpreter ends too.
inline constexpr int kBreakStatus = 130;

// The variable holding where program names are looked for after the current
// directory, such as "C:\;C:\SKAVO".
inline constexpr const char* kSearchPathSetting = "SKAVO_PATH";
// The names SET made on the PC, in the order it made them ("SPIEL;TEMP"): what
// a DOS program gets of the environment beside COMSPEC, PATH and PROMPT.
inline constexpr const char* kSetNamesSetting = "SKAVO_SET";

class Interpreter;

// A line's command as it runs: the name as written and in capitals, the text
// after it as written and, for an internal command, its words.
struct CommandCall {
    std::string_view name;
    std::string word;
    std::string_view rest;
    std::vector<std::string> args;
    std::string_view next; // the command a leading one gives to run
};

// What a leading command returns when the command after it runs: IF's
// condition met, CALL of no batch, LH.
inline constexpr int kRunNext = -1;

// An internal command: its names, what runs it and its help. A leading one
// (IF, CALL, LH) stands before another command on the line.
struct InternalCommand {
    std::string_view name;
    std::string_view other_name; // "" when there is none
    int (*run)(Interpreter& interpreter, CommandCall& call);
    std::string_view summary;
    std::initializer_list<std::string_view> usage;
    bool is_leading = false;
};

// The environment's room, as COMMAND /E:n gives it: 160 to 32 768 bytes.
// Without /E it is what the environment holds at the start and this much more.
inline constexpr size_t kMinEnvironment = 160;
inline constexpr size_t kMaxEnvironment = 32768;
inline constexpr size_t kEnvironmentFree = 256;

// The bytes the environment takes as DOS keeps it: each NAME=VALUE the DOS
// side sees with its NUL, and the NUL that ends them.
size_t environment_size();
// The room for /E:n (0 when not given), never less than what is held now.
size_t environment_room(size_t requested);

class Interpreter {
  public:
    Interpreter() : Interpreter(environment_room(0)) {}
    explicit Interpreter(size_t environment_room) : environment_room_(environment_room) {}

    // The internal commands, in the order HELP lists them.
    static std::span<const InternalCommand> internal_commands();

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

    // A line's pipe, each command with its redirections; output and input are
    // where the pipe sends them, unless the command names its own.
    int run_pipe(std::string_view line);
    int run_redirected(std::string_view text, std::optional<std::string> output,
                       std::optional<std::string> input);
    // One command, after the leading ones before it.
    int execute(std::string_view line);
    // The command after its leading ones: a drive, a command's help, an
    // internal command (internal its entry) or a program or batch found.
    int run_command(CommandCall& call, const InternalCommand* internal);
    int run_external(const CommandCall& call);
    // A batch named on its own; args as run_batch takes them.
    int start_batch(const Found& batch, std::vector<std::string> args);
    // args: %0 (the name as typed), then %1, %2 ...
    int run_batch(Found batch, std::vector<std::string> args);
    // tail: the line after the name as written, which a DOS program gets.
    int run_program(const Found& program, std::string_view name,
                    const std::vector<std::string>& args, std::string_view tail);
    bool find_program(std::string_view name, Found& found) const;
    // A line typed at the keyboard, edited as DOS and DOSKEY edit it; with
    // is_end_mark_taken, Ctrl+Z and F6 type the end mark, shown as ^Z. Ctrl+C or
    // Ctrl+Break drop the line. With is_recalled the line goes into the
    // prompt's history, which Up and Down bring back.
    enum class Typed { line, broken, switched_off };
    Typed read_typed_line(std::string& line, bool is_end_mark_taken = false,
                          bool is_recalled = false);
    // Whether Ctrl+C or Ctrl+Break stopped the line under way; one waiting in
    // the keyboard buffer is taken here.
    bool is_broken();
    // A break taken: "^C", and in a batch the question whether to end it.
    void take_break();
    // The PC switched off (the interpreter then exits) or a break: the command
    // under way stops.
    bool is_stopped();
    std::string expand_batch_line(std::string_view line) const;

    // Internal commands; args are the line's words after the name, rest the
    // text after it as written.
    int dir(const std::vector<std::string>& args);
    int type(const std::vector<std::string>& args);
    int change_directory(const std::vector<std::string>& args);
    int change_drive(char letter);
    int make_directory(const std::vector<std::string>& args);
    int remove_directory(const std::vector<std::string>& args);
    int delete_files(const std::vector<std::string>& args);
    // A question answered J or N and Enter, asked again at any other answer;
    // false when a break or the PC's end came first.
    bool ask_yes(std::string_view question, bool& is_yes);
    int rename_files(const std::vector<std::string>& args);
    int copy(const std::vector<std::string>& args);
    int copy_from_keyboard(const std::string& to);
    // A source read up to its end for NUL; false, once said, when it cannot be.
    bool read_through(const std::string& host, const std::string& dos);
    int echo(std::string_view rest);
    int set(std::string_view rest);
    int path(std::string_view rest);
    // A variable (by its host name) set, or removed with an empty value, when
    // the environment's room holds it; 1 once the refusal is said.
    int set_variable(const std::string& host, const std::string& value);
    int pause();
    int help(const std::vector<std::string>& args);
    // The status of a condition not met or malformed; kRunNext and the
    // command to run when it is met.
    int if_command(std::string_view rest, std::string_view& command);
    // CALL: a batch runs and comes back; any other command runs as named.
    int call_command(CommandCall& call);
    // LH: the program runs; this PC has no upper memory to put it in.
    int load_high(CommandCall& call);
    int go_to(const std::vector<std::string>& args);
    int shift();
    int prompt(std::string_view rest);
    int for_command(std::string_view rest);
    int date_or_time(bool is_date, const std::vector<std::string>& args);
    int volume(const std::vector<std::string>& args);
    // BREAK and VERIFY: shown, or set by ON or OFF.
    int switch_setting(std::string_view name, bool& is_on, const std::vector<std::string>& args);

    bool is_echo_on_ = true;
    bool is_break_checked_ = false; // BREAK: kept and shown; breaks are taken always
    bool is_verify_on_ = false;
    bool is_in_for_ = false; // FOR runs no FOR, as on DOS     // VERIFY: kept and shown; writes are
                             // checked by the host
    bool has_exited_ = false;
    std::vector<std::string> history_; // the lines typed at this prompt, oldest first
    std::string template_;             // the last line typed, which F1 and F3 copy from
    size_t environment_room_;
    int error_level_ = 0; // the last program's exit status, for IF ERRORLEVEL
    int batch_depth_ = 0; // batches running, one more for each CALL; 0 at the prompt
    std::vector<std::string> batch_args_; // of the innermost batch
    std::string goto_label_;              // set by GOTO, taken by the batch loop
    bool has_goto_ = false;
    Found next_batch_; // a batch named inside a batch takes over, as on DOS
    std::vector<std::string> next_batch_args_;
    bool has_next_batch_ = false;
    bool is_break_ = false;       // the line under way stops
    bool is_output_lost_ = false; // a redirection's write failed: a pipe stops
    bool is_batch_ended_ = false; // every batch level ends
};

// The internal command of either name (in capitals); nullptr when none.
const InternalCommand* find_internal_command(std::string_view word);

// The help text of an internal command (its name in capitals), or of all of
// them for an empty name; false when there is no such command.
bool help_lines(std::string_view name, std::vector<std::string>& lines);

// Words separated by blanks.
std::vector<std::string> split_words(std::string_view text);
// A batch file's parameters: separated by blanks, commas, semicolons or "=".
std::vector<std::string> split_parameters(std::string_view text);
// The first word of text and what follows it as written.
std::string_view first_word(std::string_view text, std::string_view& rest);
// The prompt as PROMPT has it ("$P$G" unless set): "C:\SKAVO>"; a new line
// where it has "$_".
std::string prompt_text();
void show_prompt(); // from the cursor, which stays after it
// " Datentraeger in Laufwerk C: hat keine Bezeichnung", for VOL and DIR.
std::string volume_line(char drive);
// " Datentraegernummer: 1A2B-3C4D", the drive's file system's; "" when unknown.
std::string serial_line(char drive);
std::string time_text(); // the PC's clock: "13:05:09,25"
std::string date_text(); // the host's date, the PC having no calendar: "Mo 05.03.2024"
// A variable as the DOS side sees it: PATH is the search path, the PC's own
// settings are not there; "" when unset.
std::string environment_value(std::string_view name);
std::vector<std::string> set_names();

} // namespace command
