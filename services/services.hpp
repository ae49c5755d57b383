// The service layer every program of the system is written against: screen,
// drawing, macro language, blocks and memory images, keyboard, clock, random,
// timer event, files, program running, machine code. Only this layer reaches
// the virtual PC's devices.
//
// Integers are 16-bit where the programs' variables are; texts are code page 437
// byte strings. A failing operation ends in the error stop (errors.hpp).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class ErrorCode; // services/errors.hpp

// Screen and text grid: 640 x 480 pixels, 30 rows of 80 cells.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;
void open_screen();  // mode set, colour 0, cursor 1,1, current colour 15
void clear_screen(); // colour 0, cursor 1,1
void set_text_cursor(int16_t row, int16_t column);
void print_line(std::string_view text);
void print_text(std::string_view text); // as print_line without the line end
void print_number(int32_t value, bool end_line);

// Standard output and input: text goes to the screen and keys come from the
// keyboard unless the PC variables below name host files (UTF-8 paths). Then
// print_text and print_line append to the output file (the text's code page 437
// bytes, CR LF for a line end; the cursor stays), and read_key takes the input
// file's bytes as keys (a LF after a CR dropped, a lone LF an Enter, NUL
// skipped), and the keyboard's once the file ends. A program inherits both from
// the one that started it; the interpreter sets them for ">", ">>", "<" and "|".
inline constexpr const char* kTextOutputSetting = "SKAVO_OUTPUT";
inline constexpr const char* kTextInputSetting = "SKAVO_INPUT";
// A redirection for the lifetime of the object: a stream given a value ("" the
// screen or keyboard) goes there, and its variable with it, so that the
// programs started meanwhile inherit it; input is read from the file's start.
// At the end the stream is what it was, input where it had got to.
class TextRedirection {
  public:
    TextRedirection(const std::optional<std::string>& output_host,
                    const std::optional<std::string>& input_host);
    ~TextRedirection();
    TextRedirection(const TextRedirection&) = delete;
    TextRedirection& operator=(const TextRedirection&) = delete;

  private:
    bool is_output_set_, is_input_set_;
};
std::string text_output(); // the host file, "" the screen
std::string text_input();
int text_output_error();

// Drawing
int16_t read_pixel(int16_t x, int16_t y);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fill_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void set_pen(int16_t x, int16_t y);
void draw_commands(std::string_view text);
// The argument of X for s, as the programs' language passes a string: type
// byte 3 and a 16-bit handle. s stays registered for the program's lifetime,
// so draw_commands("X" + macro_string_reference(line)) runs line.
std::string macro_string_reference(const std::string& s);

// Blocks: width, height (16-bit little-endian), then per row the four planes,
// ceil(width / 8) bytes each, leftmost pixel in bit 7.
struct ScreenBlock {
    std::vector<uint8_t> bytes;
};
ScreenBlock grab_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void put_block(int16_t x, int16_t y, const ScreenBlock& block);

// Memory images
inline constexpr uint16_t kVideoSegment = 0xA000;
uint16_t program_data_segment(); // the segment of the program's own 64 KiB data
void set_memory_segment(uint16_t segment);
void write_port(uint16_t port, uint8_t byte);
void save_memory(std::string_view file, uint16_t offset, uint16_t length);
void load_memory(std::string_view file);                  // to the header's segment:offset
void load_memory(std::string_view file, uint16_t offset); // to current segment:offset
void poke_byte(uint16_t offset, uint8_t byte);
uint8_t peek_byte(uint16_t offset);

// Machine code: runs routine with the addresses of args pushed in order, as a
// far call from BASIC does; each 16-bit value is read back afterwards.
void call_machine_code(std::string_view routine, std::initializer_list<int16_t*> args);

// Keyboard, clock, random
std::string read_key(); // "" if none waits; one character; or "\0" + scan code
// Every key waiting in the buffer, in order, each as read_key gives it; never
// waits. For a program that drops the keys it has no use for.
std::vector<std::string> read_waiting_keys();
double clock_seconds(); // seconds since midnight, in hundredths
void seed_random(double seed);
double random_fraction(); // next number in [0, 1)
double random_fraction(double x);
// Waits seconds on the PC's clock. A run of pauses keeps its pace: each ends
// where the one before it ended plus its length, so the work between them does
// not add up, and one tick of a manual clock lets through all it covers.
void pause_for(double seconds);

// Timer event
using TimerHandler = void (*)();
void set_timer_event(int32_t seconds, TimerHandler handler);
void timer_on();
void timer_off();

// Files by channel
enum class FileMode { input, output, append };
void open_file(std::string_view name, FileMode mode, int16_t channel);
void close_file(int16_t channel);
void close_all_files();
std::string read_line(int16_t channel);
double read_number(int16_t channel);
void write_line(int16_t channel, std::string_view text);
bool end_of_file(int16_t channel);
void make_directory(std::string_view path);
void delete_files(std::string_view name);
bool copy_file(std::string_view source, std::string_view destination);
// The same; on a failure cause says why (file_not_found, disk_full, ...).
bool copy_file(std::string_view source, std::string_view destination, ErrorCode& cause);
// Takes back a directory just made: false, and nothing stops, when it is no
// empty directory or cannot be removed.
bool remove_empty_directory(std::string_view path);

// Programs
// A longer command is refused: it would not fit the tail after "/C ".
inline constexpr size_t kMaxCommandLength = 124;
// The interpreter's exit status: what the command ran ended with, 1 for a
// command it refused, 128 + n for a signal that ended it.
int run_command(std::string_view command);
// While it lives, the current directory is that of the DOS program a
// command names by its path (the first word), so that the program finds the
// files beside it, as one started from an icon expects; for any other
// command, or a directory the engine cannot run in (a long name), nothing
// changes. Afterwards every drive's directory is as before.
class InProgramDirectory {
  public:
    explicit InProgramDirectory(std::string_view command);
    ~InProgramDirectory();
    InProgramDirectory(const InProgramDirectory&) = delete;
    InProgramDirectory& operator=(const InProgramDirectory&) = delete;

  private:
    void go_back();
    std::string back_;       // the current directory before; "" when unchanged
    std::string drive_back_; // the directory the program's drive kept before
};
[[noreturn]] void replace_program(std::string_view file);
[[noreturn]] void end_program();
using ErrorHandler = void (*)();
void set_error_handler(ErrorHandler handler);

// String helpers of the programs' language
std::string to_lower(std::string_view s); // a..z and A..Z only
std::string to_upper(std::string_view s);
std::string right_part(std::string_view s, size_t n);
std::string left_part(std::string_view s, size_t n);
int32_t number_from_text(std::string_view s); // decimal, or "&H" hexadecimal
