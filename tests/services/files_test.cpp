/*
 * Runs the file services on host directories that stand for DOS drives: reading lines and numbers,
 * writing, making directories, deleting and copying. A test prepares host files, calls a service
 * with a DOS name and then looks at the host again. Channels link the calls: open_file ties a file
 * to a number, which reads and writes use until a close or a stop frees it. Failures come out as
 * exit statuses through stop_status, where -1 means no stop; copy_file returns false instead.
 */
#include "pc/drives.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Files : public HeadlessPc {
  protected:
    // All lines of a C: file, read as the programs read them.
    std::vector<std::string> lines_of(std::string_view dos) {
        std::vector<std::string> lines;
        // Needs channel 1 free. The end is tested before each read because read_line at the end of
        // the file stops the program with 62.
        open_file(dos, FileMode::input, 1);
        while (!end_of_file(1)) lines.push_back(read_line(1));
        close_file(1);
        return lines;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(Files, TwoCrLfLinesThenEndOfFile) {
    write_host_file('C', "t.txt", "first\r\nsecond\r\n");
    open_file("C:\\T.TXT", FileMode::input, 1);
    EXPECT_FALSE(end_of_file(1));
    EXPECT_EQ(read_line(1), "first");
    EXPECT_EQ(read_line(1), "second");
    EXPECT_TRUE(end_of_file(1));
    // Reading past the end is an error, not an empty line.
    EXPECT_EQ(stop_status([] { read_line(1); }), 62);
    close_file(1);
}

TEST_F(Files, LineEndings) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // CR, LF and CR LF each end one line, but LF CR is two endings with an empty line between. A
    // last line needs no ending, and an ending at the very end of the file adds no further line.
    // NUL bytes are dropped; that case gives its length, 7, because a plain literal would end at
    // the first NUL.
    const Case cases[] = {
        {"", {}},
        {"no end", {"no end"}},
        {"\r\n", {""}},
        {"a\rb\r", {"a", "b"}},         // carriage returns alone
        {"a\nb\n", {"a", "b"}},         // host line feeds alone
        {"a\r\n\r\nb", {"a", "", "b"}}, // an empty line kept
        {std::string("n\0u\0l\r\n", 7), {"nul"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\nb\x1A", {"a", "b"}}, // a Ctrl+Z ends the text
        {"a\r\n\x1A\r\nhidden\r\n", {"a"}},
        {"ab\x1A"
         "cd\r\nef\r\n",
         {"ab"}},
        {"\x1A", {}},
    };
    for (const Case& c : cases) {
        write_host_file('C', "e.txt", c.bytes);
        // The file is written as e.txt and opened as E.TXT, so each case also relies on the lookup
        // ignoring case.
        EXPECT_EQ(lines_of("C:\\E.TXT"), c.lines) << c.bytes;
    }
}

TEST_F(Files, CtrlZEndsTheTextButNotTheBytes) {
    write_host_file('C', "n.txt", "12, 34\x1A 56\r\n");
    open_file("C:\\N.TXT", FileMode::input, 1);
    EXPECT_EQ(read_number(1), 12);
    EXPECT_EQ(read_number(1), 34);
    // The 56 after the Ctrl+Z is out of reach, so the end is reported although bytes remain.
    EXPECT_TRUE(end_of_file(1));
    EXPECT_EQ(stop_status([] { read_number(1); }), 62);
    close_file(1);
    // A memory image holds any byte: a Ctrl+Z in it is data.
    write_host_file('C', "z.img", std::string("\xFD\x00\xA0\x00\x00\x03\x00\x1A\x1Ax", 10));
    set_memory_segment(0xA000);
    // Index first, then value: 0x3C4 selects the VGA map mask register and 0x3C5 sets it to 1, so
    // what is loaded at segment 0xA000 lands in plane 0 only.
    write_port(0x3C4, 2);
    write_port(0x3C5, 1);
    load_memory("C:\\Z.IMG");
    // The last three of the ten bytes arrive in order, both 0x1A bytes among them.
    EXPECT_EQ(video().planes[0][0], 0x1A);
    EXPECT_EQ(video().planes[0][1], 0x1A);
    EXPECT_EQ(video().planes[0][2], 'x');
}

TEST_F(Files, VeryLongLinesAcrossTheBuffer) {
    const std::string big(1 << 20, 'x');
    write_host_file('C', "big.txt", big + "\r\n" + big.substr(0, 65535) + "\r" + "\ntail");
    // The first line has 1048576 characters and must not be split. The second has 65535, and its
    // CR and LF must still count as one ending, or an empty line would appear before the tail.
    EXPECT_EQ(lines_of("C:\\BIG.TXT"), (Lines{big, big.substr(0, 65535), "tail"}));
}

TEST_F(Files, WriteAppendAndEmpty) {
    open_file("C:\\OUT.TXT", FileMode::output, 3);
    write_line(3, "one");
    // An empty string still writes its CR LF.
    write_line(3, "");
    close_file(3);
    EXPECT_EQ(read_host_file('C', "OUT.TXT"), "one\r\n\r\n");
    open_file("c:\\out.txt", FileMode::append, 3); // found without case, not a second file
    write_line(3, "two");
    close_file(3);
    EXPECT_EQ(read_host_file('C', "OUT.TXT"), "one\r\n\r\ntwo\r\n");
    // The host name keeps the spelling of the first open; a second file in lower case would show
    // here.
    EXPECT_FALSE(host_file_exists('C', "out.txt"));
    // Opening for output empties the file even if nothing is written.
    open_file("C:\\OUT.TXT", FileMode::output, 3);
    close_file(3);
    EXPECT_EQ(read_host_file('C', "OUT.TXT"), "");
    // Append creates a file that is not there yet.
    open_file("C:\\NEW.TXT", FileMode::append, 3);
    write_line(3, "n");
    close_all_files();
    EXPECT_EQ(read_host_file('C', "NEW.TXT"), "n\r\n");
}

TEST_F(Files, OpenFailures) {
    make_host_directory('C', "dir");
    write_host_file('C', "ro/locked.txt", "x");
    chmod(host_path('C', "ro/locked.txt").c_str(), 0444);
    // Some users, such as root, may write despite mode 0444. The probe asks the host, so that the
    // last case expects success (-1) there and 75 elsewhere.
    const bool can_write_anyway = access(host_path('C', "ro/locked.txt").c_str(), W_OK) == 0;
    struct Case {
        const char* name;
        FileMode mode;
        int status;
    };
    // 53 is a missing file, 76 a missing directory or drive, 75 a directory or a locked file where
    // a writable file is needed, and 52 an empty name.
    const Case cases[] = {
        {"C:\\MISSING.TXT", FileMode::input, 53},
        {"C:\\NODIR\\X.TXT", FileMode::input, 76},
        {"C:\\NODIR\\X.TXT", FileMode::output, 76},
        {"Q:\\X.TXT", FileMode::output, 76},
        {"C:\\DIR", FileMode::input, 75},
        {"C:\\DIR", FileMode::output, 75},
        {"", FileMode::output, 52},
        {"C:\\RO\\LOCKED.TXT", FileMode::output, can_write_anyway ? -1 : 75},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stop_status([&] { open_file(c.name, c.mode, 1); }), c.status) << c.name;
        // A case that does not stop leaves channel 1 open, and another open on it would give 52
        // whatever the name.
        close_all_files();
    }
}

TEST_F(Files, ChannelErrors) {
    write_host_file('C', "a.txt", "1\r\n");
    // Each case on fresh channels: a stop ends the program and closes its files.
    const auto with_open = [&](auto&& f) {
        open_file("C:\\A.TXT", FileMode::input, 255);
        open_file("C:\\B.TXT", FileMode::output, 2);
        return stop_status(f);
    };
    // The channel is taken, even though the name is the same.
    EXPECT_EQ(with_open([] { open_file("C:\\A.TXT", FileMode::input, 255); }), 52);
    // Channels run from 1 to 255; these are the values just outside, and a negative one.
    for (int16_t bad : {int16_t(0), int16_t(256), int16_t(-1)})
        EXPECT_EQ(with_open([&] { open_file("C:\\A.TXT", FileMode::input, bad); }), 52);
    EXPECT_EQ(with_open([] { read_line(3); }), 52);
    EXPECT_EQ(with_open([] { write_line(3, "x"); }), 52);
    EXPECT_EQ(with_open([] { end_of_file(3); }), 52);
    EXPECT_EQ(with_open([] { write_line(255, "x"); }), 52); // open for input
    EXPECT_EQ(with_open([] { read_line(2); }), 52);         // open for output
    EXPECT_EQ(with_open([] { end_of_file(2); }), 52);
    // A number out of range is refused even for closing, unlike a closed channel in range.
    EXPECT_EQ(with_open([] { close_file(0); }), 52);
    EXPECT_EQ(with_open([] {
                  close_file(2);
                  close_file(2); // closing a closed channel does nothing
                  EXPECT_EQ(read_line(255), "1");
              }),
              -1);
}

// A program started from here must not get hold of the open file, so its descriptor has to carry
// the close-on-exec flag.
TEST_F(Files, ChannelsAreNotInherited) {
    write_host_file('C', "a.txt", "x");
    const std::string target = host_path('C', "a.txt");
    open_file("C:\\A.TXT", FileMode::input, 1);
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // With the error code a descriptor that has vanished meanwhile gives an empty path and is
        // passed over; without it the call would throw.
        if (std::filesystem::read_symlink(e.path(), ec) != target) continue;
        ++found;
        EXPECT_TRUE(fcntl(std::stoi(e.path().filename()), F_GETFD) & FD_CLOEXEC);
    }
    // Without this count the test would pass even if no descriptor had been matched.
    EXPECT_EQ(found, 1);
    close_file(1);
}

TEST_F(Files, ReadNumber) {
    struct Case {
        std::string bytes;
        std::vector<double> numbers;
    };
    // Blanks, a comma or a line end separate fields, and blanks round a comma add no field.
    // Hexadecimal values are taken as signed 16-bit numbers: &HFF00 is 65280 - 65536 = -256. D
    // works as an exponent like E, so 2D-1 is 0.2. Letters after the digits are dropped with their
    // field: 12abc gives 12, and the next read gives 3.
    const Case cases[] = {
        {"30\r\n", {30}},
        {"  45\r\n", {45}},
        {"12 34\r\n", {12, 34}},
        {"7,5\r\n", {7, 5}},
        {"7 , 5\r\n", {7, 5}},
        {"\r\n\r\n  -2.5\r\n", {-2.5}},
        {"1\r\n2\n3", {1, 2, 3}},
        {"&HFF00,&h10\r\n", {-256, 16}},
        {"1E3 2D-1\r\n", {1000, 0.2}},
        {"abc,9\r\n", {0, 9}}, // no number: 0, and the field is used up
        {"12abc 3\r\n", {12, 3}},
    };
    for (const Case& c : cases) {
        write_host_file('C', "n.txt", c.bytes);
        open_file("C:\\N.TXT", FileMode::input, 1);
        for (double n : c.numbers) EXPECT_DOUBLE_EQ(read_number(1), n) << c.bytes;
        // The last number also uses up its line end, so a loop on end_of_file does not run once
        // too often.
        EXPECT_TRUE(end_of_file(1)) << c.bytes;
        EXPECT_EQ(stop_status([] { read_number(1); }), 62) << c.bytes;
        close_file(1);
    }
}

TEST_F(Files, ReadNumberLeavesTheRestOfTheLine) {
    write_host_file('C', "n.txt", "5 rest of line\r\nnext\r\n");
    open_file("C:\\N.TXT", FileMode::input, 1);
    EXPECT_EQ(read_number(1), 5);
    // The blank after the 5 went with the number, so the line starts at the next word.
    EXPECT_EQ(read_line(1), "rest of line");
    EXPECT_EQ(read_line(1), "next");
    close_file(1);
}

TEST_F(Files, MakeDirectory) {
    make_directory("C:\\NEW");
    EXPECT_TRUE(std::filesystem::is_directory(host_path('C', "NEW")));
    // The directory NEW is found in spite of the other spelling, so no second one is made beside
    // it.
    EXPECT_EQ(stop_status([] { make_directory("C:\\new"); }), 75);
    write_host_file('C', "file", "x");
    EXPECT_EQ(stop_status([] { make_directory("C:\\FILE"); }), 75);
    // Only the last part of a path is created; a missing parent gives 76.
    EXPECT_EQ(stop_status([] { make_directory("C:\\NONE\\SUB"); }), 76);
    // One trailing backslash is accepted for a directory.
    make_directory("C:\\NEW\\SUB\\");
    EXPECT_TRUE(std::filesystem::is_directory(host_path('C', "NEW/SUB")));
}

// Names DOS cannot make are refused before anything lands on the host, so a
// later wildcard never meets a file named like a pattern.
TEST_F(Files, NamesDosCannotMakeAreRefused) {
    make_host_directory('C', "sub");
    // The source exists, so a failed copy below can only come from the target name.
    write_host_file('A', "src", "x");
    set_memory_segment(0xA000);
    const char* const names[] = {
        "C:\\A*.TXT", "C:\\B?.TXT", "C:\\D*",          "C:\\x:y.txt", "C:\\SUB\\",
        "C:\\SUB/",   "C:\\TAB\tX", "C:\\NEU\x01.TXT", "C:\\*\\X",
    };
    // The services that create a file by name and stop on failure; copy_file returns a bool and is
    // tried separately.
    const std::function<void(std::string_view)> makers[] = {
        [](std::string_view n) { open_file(n, FileMode::output, 1); },
        [](std::string_view n) { open_file(n, FileMode::append, 1); },
        [](std::string_view n) { save_memory(n, 0, 1); },
    };
    for (const char* name : names) {
        for (const auto& make : makers) EXPECT_EQ(stop_status([&] { make(name); }), 52) << name;
        if (std::string_view(name).ends_with('\\') || std::string_view(name).ends_with('/'))
            continue; // a trailing separator names a directory
        EXPECT_EQ(stop_status([&] { make_directory(name); }), 52) << name;
        EXPECT_FALSE(copy_file("A:\\SRC", name)) << name;
    }
    // The search goes into sub as well, so a file made there by a refused name would also show.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host_path('C', "")))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"sub"});
    open_file("C:\\SUB\\OK.TXT", FileMode::output, 1); // a name DOS makes is still made
    close_file(1);
    EXPECT_TRUE(host_file_exists('C', "sub/OK.TXT"));
}

// A name written in another spelling writes the file that is there.
TEST_F(Files, AWriteInAnotherSpellingWritesTheFileThatIsThere) {
    write_host_file('C', "SKAVO/TEST.GR1", "old");
    // Both the directory and the file are spelled differently from the host.
    open_file("C:\\skavo\\test.GR1", FileMode::output, 1);
    write_line(1, "new");
    close_file(1);
    open_file("C:\\SKAVO\\Test.Gr1", FileMode::append, 1);
    write_line(1, "more");
    close_file(1);
    EXPECT_EQ(read_host_file('C', "SKAVO/TEST.GR1"), "new\r\nmore\r\n");
    set_memory_segment(0xA000);
    // Writes over the same file by another route; the list at the end shows whether a second file
    // appeared.
    save_memory("c:\\skavo\\test.gr1", 0, 1);
    write_host_file('A', "neu", "copied");
    EXPECT_TRUE(copy_file("A:\\NEU", "C:\\SKAVO\\tEST.gR1"));
    EXPECT_EQ(read_host_file('C', "SKAVO/TEST.GR1"), "copied");
    // A file in another spelling is in the way of a new directory, too.
    EXPECT_EQ(stop_status([] { make_directory("C:\\skavo\\TEST.gr1"); }), 75);
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(host_path('C', "SKAVO")))
        entries.push_back(e.path().filename().string());
    // One entry means that no spelling made its own file and that the copy left nothing behind.
    EXPECT_EQ(entries, std::vector<std::string>{"TEST.GR1"});
}

TEST_F(Files, AReadOnlyDriveIsReadButNeverWritten) {
    write_host_file('A', "prog.exe", "x");
    // Maps Z: onto the host directory of A: and makes it read-only. The host helpers with 'A'
    // therefore look at what Z: holds.
    pc::set_drives("C=" + host_path('C', "") + ";Z=" + host_path('A', ""), "Z");
    EXPECT_EQ(lines_of("Z:\\PROG.EXE"), Lines{"x"});
    EXPECT_EQ(stop_status([] { open_file("Z:\\PROG.EXE", FileMode::output, 1); }), 75);
    // New names are refused with the same 75 as existing files.
    EXPECT_EQ(stop_status([] { open_file("Z:\\NEU.TXT", FileMode::append, 1); }), 75);
    EXPECT_EQ(stop_status([] { make_directory("Z:\\NEU"); }), 75);
    EXPECT_EQ(stop_status([] { delete_files("Z:\\PROG.EXE"); }), 75);
    // A wildcard is refused as well, instead of skipping what cannot be deleted.
    EXPECT_EQ(stop_status([] { delete_files("Z:\\*.*"); }), 75);
    EXPECT_FALSE(copy_file("Z:\\PROG.EXE", "Z:\\KOPIE.EXE"));
    // The read-only drive still serves as a source.
    EXPECT_TRUE(copy_file("Z:\\PROG.EXE", "C:\\KOPIE.EXE"));
    EXPECT_EQ(read_host_file('A', "prog.exe"), "x");
    EXPECT_FALSE(host_file_exists('A', "NEU.TXT"));
    EXPECT_FALSE(host_file_exists('A', "NEU"));
}

TEST_F(Files, DeleteFiles) {
    // The spellings are mixed because the pattern must match in any case. The ? stands for one
    // character, so test.gr12 does not fit TEST.GR?.
    for (const char* name : {"test.GR1", "TEST.gr2", "test.gr3", "other.txt", "test.gr12"})
        write_host_file('C', std::string("d/") + name, "x");
    make_host_directory('C', "d/test.gr4");
    delete_files("C:\\D\\TEST.GR?");
    EXPECT_FALSE(host_file_exists('C', "d/test.GR1"));
    EXPECT_FALSE(host_file_exists('C', "d/TEST.gr2"));
    EXPECT_FALSE(host_file_exists('C', "d/test.gr3"));
    EXPECT_TRUE(host_file_exists('C', "d/test.gr12"));
    EXPECT_TRUE(host_file_exists('C', "d/other.txt"));
    EXPECT_TRUE(host_file_exists('C', "d/test.gr4")); // directories stay
    // A pattern without a match is an error, just like a missing single file.
    EXPECT_EQ(stop_status([] { delete_files("C:\\D\\*.BAK"); }), 53);
    EXPECT_EQ(stop_status([] { delete_files("C:\\D\\NONE.TXT"); }), 53);
    // A directory that a wildcard passes over gives 75 when it is named outright.
    EXPECT_EQ(stop_status([] { delete_files("C:\\D\\TEST.GR4"); }), 75);
    EXPECT_EQ(stop_status([] { delete_files("C:\\NODIR\\*.*"); }), 76);
    delete_files("c:\\d\\OTHER.TXT");
    EXPECT_FALSE(host_file_exists('C', "d/other.txt"));
    // Only test.gr12 and the directory are left; deleting the one file is enough to avoid a stop.
    delete_files("C:\\D\\*.*");
    EXPECT_FALSE(host_file_exists('C', "d/test.gr12"));
}

TEST_F(Files, CopyFile) {
    write_host_file('A', "saver.exe",
                    std::string("\x7f"
                                "ELF\0binary",
                                10));
    // Gives the source execute permission, which the copy has to keep.
    chmod(host_path('A', "saver.exe").c_str(), 0755);
    make_host_directory('C', "bilds/saver");
    EXPECT_TRUE(copy_file("A:\\SAVER.EXE", "C:\\BILDS\\SAVER\\SAVER.EXE"));
    // The existing directories are matched without case, but the new file takes its name as
    // written.
    EXPECT_EQ(read_host_file('C', "bilds/saver/SAVER.EXE"), read_host_file('A', "saver.exe"));
    struct stat st {};
    stat(host_path('C', "bilds/saver/SAVER.EXE").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    write_host_file('A', "saver.exe", "new");
    EXPECT_TRUE(copy_file("A:\\SAVER.EXE", "c:\\bilds\\saver\\saver.exe")); // replaces
    // The new content is shorter than the old, so this also shows that no old bytes remain after
    // it.
    EXPECT_EQ(read_host_file('C', "bilds/saver/SAVER.EXE"), "new");

    // In turn: no source, no target directory, a directory as the target, a directory as the
    // source.
    EXPECT_FALSE(copy_file("A:\\NONE.EXE", "C:\\X.EXE"));
    EXPECT_FALSE(copy_file("A:\\SAVER.EXE", "C:\\NODIR\\X.EXE"));
    EXPECT_FALSE(copy_file("A:\\SAVER.EXE", "C:\\BILDS"));
    EXPECT_FALSE(copy_file("A:\\", "C:\\X.EXE"));
    EXPECT_FALSE(host_file_exists('C', "X.EXE"));
    // Counts anything beside the copy itself, such as a temporary file.
    int leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(host_path('C', "bilds/saver")))
        leftovers += e.path().filename() != "SAVER.EXE";
    EXPECT_EQ(leftovers, 0);
}

TEST_F(Files, RelativeNamesUseTheCurrentDirectory) {
    make_host_directory('C', "work");
    // The directory has to be set before the open, because a name without drive and path is looked
    // up there.
    ASSERT_EQ(pc::change_directory("C:\\WORK"), pc::DosError::none);
    open_file("HERE.TXT", FileMode::output, 1);
    close_file(1);
    EXPECT_TRUE(host_file_exists('C', "work/HERE.TXT"));
}

TEST_F(Files, AFullDiskStopsTheWrite) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // On Linux each write to /dev/full fails as if the disk were full. The link gives the device a
    // name on drive C:.
    std::filesystem::create_symlink("/dev/full", host_path('C', "full"));
    open_file("C:\\FULL", FileMode::output, 1);
    // The open succeeds, and write_line itself reports the failure with 61 rather than leaving it
    // to the close.
    EXPECT_EQ(stop_status([] { write_line(1, "x"); }), 61);
}

} // namespace
