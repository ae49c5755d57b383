// DOS software as it comes: an archive (.zip, .7z, .lzh/.lha, read by
// libarchive) unpacked into a directory of its own under C:\SPIELE\, and the
// program in it put on the desktop. Only regular files and directories are
// made, only inside that directory, within bounds against archive bombs; an
// archive refused leaves nothing behind. Texts are code page 437.
#pragma once
#include "services/program_adding.hpp"
#include "services/program_browser.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What is unpacked at most: more is refused, as a bomb or as more than a DOS
// game brings.
inline constexpr int kMaxUnpackedEntries = 10000;
inline constexpr uint64_t kMaxUnpackedBytes = 512ull * 1024 * 1024;
inline constexpr int kMaxUnpackedDepth = 16;

inline constexpr std::string_view kGamesDir = "C:\\SPIELE";

struct UnpackedArchive {
    std::string dos_dir;  // "C:\SPIELE\GAME"
    std::string host_dir; // "" when nothing was made
    // Where the programs are looked for: dos_dir, or the one directory it
    // holds when it holds nothing else.
    std::string top;
    std::vector<std::string> programs; // .EXE, .COM and .BAT at the top, their DOS names, sorted
    std::vector<std::string> images;   // the disk images anywhere in it, DOS paths below dos_dir
    int entries = 0;
    uint64_t bytes = 0;
    // What add_unpacked_program wrote for its program: the settings file
    // ("C:\SPIELE\GAME\SPIEL.DBX") and the lines it gained, none when the
    // archive holds no image it can mount.
    std::string settings_file;
    std::vector<std::string> mount_lines;
};

// The archive unpacked into a new directory under C:\SPIELE\, its 8.3 name
// derived from the archive's as a program's is ("Mein Spiel.zip" ->
// MEINSPIE, then MEINSP~1), never over an existing one. "" or the line that
// says why it is refused; a refused archive leaves no directory.
std::string unpack_archive(const std::string& host_archive, UnpackedArchive& out);
// The directory made, gone again.
void remove_unpacked(UnpackedArchive& unpacked);

// The engine's lines that mount the disk images at or below the directory of
// program (a host path): the first CD image (.iso, or a .cue for its .bin)
// as D:, the first two floppy images (.img, .ima of a floppy's size) as A:
// and B:; names relative to that directory, by their aliases.
std::vector<std::string> image_mounts(const std::string& host_program);
// Those of lines that settings (a settings file's text) lacks put into its
// [autoexec] section, after the section's first line, or in one of its own
// at the end; its own lines stay as they are, in its line ends. lines whose
// drive it mounts already are left out. Unchanged when nothing is lacking.
std::string merged_settings(const std::string& settings, const std::vector<std::string>& lines);

// A program of an unpacked archive onto the desktop, where it lies beside
// its files (program.host_file, inside unpacked.host_dir): the images it
// finds mounted through its settings file NAME.DBX, kept beside it (the
// archive's own lines stay), then added. The settings file is as before
// when no icon is made.
std::string add_unpacked_program(const ProgramToAdd& program, UnpackedArchive& unpacked,
                                 AddedIcon& added);

// The entries of an archive (with is_disc_image, of an ISO 9660 CD image
// and nothing else) unpacked into dir, an empty directory of the caller's,
// every header checked first and the bytes counted while written, as above:
// "" or why not, the entries and bytes in out. What a refusal leaves in dir
// is the caller's to remove.
std::string unpack_entries(const std::string& host, const std::string& dir, bool is_disc_image,
                           uint64_t max_bytes, UnpackedArchive& out);
// Why an entry of that name (its path, '/' or a backslash between directories) may
// not be made, or "" when it may, counted into bytes and entries: the rules
// above for entries another program unpacks.
std::string entry_refusal(const std::string& name, uint64_t size, uint64_t max_bytes,
                          uint64_t& bytes, int& entries);

// An archive onto the desktop: unpacked, the program chosen (run, a path
// inside the archive's directory; else the one program at its top), and
// added (program.host_file is the archive). When no one program is found
// the unpacked directory stays only with keep_for_choice, for the user to
// pick from; every other failure leaves nothing unpacked.
std::string add_archive(const ProgramToAdd& program, const std::string& run, bool keep_for_choice,
                        AddedIcon& added, UnpackedArchive& unpacked);
