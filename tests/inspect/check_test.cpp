// skavo check on the sample installation, and on copies of it with one
// fault each: every finding names the file and line where the fault is.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string repeated(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

std::string sample_file(const std::string& name) {
    std::ifstream in(fs::path(SKAVO_SOURCE_DIR) / "sample/c/SKAVO/system" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string first_lines(const std::string& text, int count) {
    size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

// The files of a drive with their contents, to see that the check writes nothing.
std::string drive_listing(const fs::path& root) {
    std::string listing;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        listing += entry.path().string() + "\n";
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            listing += s.str();
        }
    }
    return listing;
}

class Check : public ::testing::Test {
  protected:
    Check() { install_sample(); }

    // A copy of the sample on a drive of the user's, with the sample's
    // programs linked in by hand, as the launcher links nothing there.
    void install_sample() {
        install_unlinked_sample();
        std::ifstream manifest(fs::path(SKAVO_SOURCE_DIR) / "sample/programs.txt");
        for (std::string line; std::getline(manifest, line);) {
            const size_t eq = line.find(" = ");
            if (!line.starts_with("C:\\") || eq == std::string::npos) continue;
            std::string relative = line.substr(3, eq - 3);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            pc.link_program('C', relative, Scenario::built_program(line.substr(eq + 3)));
        }
    }
    void install_unlinked_sample() {
        fs::remove_all(pc.host_path('C'));
        fs::copy(fs::path(SKAVO_SOURCE_DIR) / "sample/c", pc.host_path('C'),
                 fs::copy_options::recursive);
    }

    // The fault table counts lines: it starts from the sample's first twelve
    // icons, however many the sample has.
    void install_twelve_icons() {
        install_sample();
        pc.write_file('C', "SKAVO/system/icon.sys", first_lines(sample_file("icon.sys"), 12));
        pc.write_file('C', "SKAVO/system/icon.dat", first_lines(sample_file("icon.dat"), 12));
        pc.write_file('C', "SKAVO/system/system.sys", first_lines(sample_file("system.sys"), 13));
    }

    Scenario::Result check() const {
        return pc.run({Scenario::built_program("skavo"), "check", "--drive",
                       "C=" + pc.host_path('C'), "--drive", "A=" + pc.host_path('A')});
    }

    Scenario pc;
};

TEST_F(Check, TheSampleIsCleanAndLeftAsItIs) {
    const std::string before = drive_listing(pc.host_path('C'));
    const Scenario::Result r = check();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "no problems found\n");
    EXPECT_EQ(drive_listing(pc.host_path('C')), before) << "the check wrote into C:";
}

// The launcher links nothing into a drive named with --drive: a copy of the
// sample there has none of its programs.
TEST_F(Check, ADriveOfYoursHasOnlyTheProgramsOnIt) {
    install_unlinked_sample();
    const Scenario::Result r = check();
    EXPECT_EQ(r.status, 1);
    for (const char* finding :
         {"C:\\SKAVO\\system\\sound.dat:1: note: the sound player \"C:\\SKAVO\\play.exe\" is not "
          "installed",
          "C:\\SKAVO\\system\\icon.sys:4: note: icon 4: \"C:\\SKAVO\\PROGS\\HALLO.EXE\" is not "
          "there"})
        EXPECT_NE(r.out.find(finding), std::string::npos) << finding << "\n" << r.out;
}

TEST_F(Check, EachFaultIsNamedAtItsFileAndLine) {
    const std::string hallo = "C:\\SKAVO\\PROGS\\HALLO.EXE\r\n";
    const std::string sample_icons = first_lines(sample_file("icon.sys"), 12);
    struct Fault {
        const char* file;     // below C:, nullptr contents: removed
        const char* contents; // or one of the strings below
        std::string made;
        std::vector<std::string> findings; // the start of each line the check prints
    };
    const std::vector<Fault> faults = {
        {"vodoro.txt", nullptr, "", {"C:\\vodoro.txt: error: Datei nicht gefunden"}},
        {"vodoro.txt", "", "", {"C:\\vodoro.txt:1: error: Eingabe nach Dateiende"}},
        {"SKAVO/system/system.sys",
         "landschaft\r\ndos\r\nmalenx\r\nuhr\r\nhallo\r\nlesen\r\nrechner\r\nwuerfel\r\n"
         "makro\r\nfarben\r\nzeichen\r\nsterne\r\nmuster\r\n",
         "",
         {"C:\\SKAVO\\system\\system.sys:3: error: Datei nicht gefunden: "
          "\"C:\\SKAVO\\system\\icons\\malenx\", the image of icon 2"}},
        {"SKAVO/system/system.sys",
         "landschaft\r\ndos\r\nCON\r\nuhr\r\nhallo\r\nlesen\r\nrechner\r\nwuerfel\r\n"
         "makro\r\nfarben\r\nzeichen\r\nsterne\r\nmuster\r\n",
         "",
         {"C:\\SKAVO\\system\\system.sys:3: error: \"CON\", the image of icon 2, is the name "
          "of a DOS device"}},
        {"SKAVO/system/icon.sys",
         nullptr,
         "C:\\SKAVO\\PROGS\\NUL.EXE\r\n" + sample_icons.substr(sample_icons.find('\n') + 1),
         {"C:\\SKAVO\\system\\icon.sys:1: error: icon 1: \"NUL.EXE\" is the name of a DOS "
          "device"}},
        {"SKAVO/system/icons/uhr",
         "C14R5\r\nR5C16R3\r\n",
         "",
         {"C:\\SKAVO\\system\\icons\\uhr:2: error: Unzulässiger Funktionsaufruf: colour 16 in "
          "\"C16\", the image of icon 3"}},
        {"SKAVO/bitmaps/landschaft",
         "",
         "",
         {"C:\\SKAVO\\bitmaps\\landschaft:1: error: Eingabe nach Dateiende"}},
        {"SKAVO/system/icons/hallo",
         "C4R40\r\n",
         "",
         {"C:\\SKAVO\\system\\icons\\hallo: note: the image of icon 4 changes 9 pixels outside "
          "its 32 x 32 place at (160, 10)"}},
        {"SKAVO/system/icon.sys",
         "",
         "",
         {"C:\\SKAVO\\system\\icon.sys:1: error: Eingabe nach Dateiende"}},
        {"SKAVO/system/icon.sys",
         nullptr,
         sample_icons + "C:\\SKAVO\\PROGS\\HALLO.EXE\r\n",
         {"C:\\SKAVO\\system\\system.sys:14: error: Pfad-/Datei-Zugriffsfehler: line 14 is "
          "missing or empty",
          "C:\\SKAVO\\system\\icon.dat:13: error: icon 13 has no name"}},
        {"SKAVO/system/icon.sys",
         nullptr,
         "C:\\SKAVO\\PROGS\\NIX.EXE\r\n" + sample_icons.substr(sample_icons.find('\n') + 1),
         {"C:\\SKAVO\\system\\icon.sys:1: note: icon 1: \"C:\\SKAVO\\PROGS\\NIX.EXE\" is not "
          "there"}},
        {"SKAVO/system/icon.sys",
         nullptr,
         sample_icons.substr(0, sample_icons.find("C:\\SKAVO\\PROGS\\LESEN.EXE")) +
             "C:\\SKAVO\\PROGS\\LESEN.COM\r\n" +
             sample_icons.substr(sample_icons.find("C:\\SKAVO\\PROGS\\RECHNER.EXE")),
         {"C:\\SKAVO\\system\\icon.sys:5: note: icon 5: the launcher ignores "
          "\"C:\\SKAVO\\PROGS\\LESEN.COM\""}},
        {"SKAVO/system/icon.sys",
         nullptr,
         sample_icons.substr(0, sample_icons.find("C:\\SKAVO\\PROGS\\MUSTER.EXE")) + "C:\\" +
             std::string(120, 'X') + ".EXE\r\n",
         {"C:\\SKAVO\\system\\icon.sys:12: note: icon 12: the command line has 127 characters, at "
          "most 124: the desktop does not run it and says \"Befehl zu lang\""}},
        {"SKAVO/system/system.sys",
         nullptr,
         "landschaft\r\ndos\r\nmalen\r\nuhr\r\nhallo\r\nlesen\r\nrechner\r\nwuerfel\r\n"
         "makro\r\nfarben\r\nzeichen\r\nsterne\r\nmuster\r\n" +
             repeated("dos\r\n", 88),
         {"C:\\SKAVO\\system\\system.sys:101: note: the desktop reads 100 lines of this file; "
          "line 101 and the rest are cut",
          "C:\\SKAVO\\system\\system.sys:14: error: lines 14 to 100 name images of no icon"}},
        {"SKAVO/system/bilds.sys",
         "60\r\nnixda\r\n",
         "",
         {"C:\\SKAVO\\system\\bilds.sys:2: note: the saver \"nixda\" is not installed"}},
        {"SKAVO/system/bilds.sys",
         "0\r\nsterne\r\n",
         "",
         {"C:\\SKAVO\\system\\bilds.sys:1: error: Unzulässiger Funktionsaufruf: \"0\" comes out "
          "as 0 seconds"}},
        {"SKAVO/system/bilds.sys",
         "60\r\n",
         "",
         {"C:\\SKAVO\\system\\bilds.sys:2: error: Eingabe nach Dateiende"}},
        {"SKAVO/system/sound.dat",
         nullptr,
         "",
         {"C:\\SKAVO\\system\\sound.dat: error: Datei nicht "
          "gefunden"}},
        {"SKAVO/system/start.sys",
         nullptr,
         "",
         {"C:\\SKAVO\\system\\start.sys: error: Datei nicht gefunden (the desktop stops when the "
          "start menu opens)"}},
        {"SKAVO/system/start.sys",
         nullptr,
         "21\r\n" + repeated("Hallo\r\n", 21) + "[prog]\r\n" + repeated(hallo, 16),
         {"C:\\SKAVO\\system\\start.sys:1: note: the entry count 21 is past 19: the menu shows "
          "19 entries",
          "C:\\SKAVO\\system\\start.sys:21: note: lines 21 to 22 are labels of no entry",
          "C:\\SKAVO\\system\\start.sys:39: note: the file ends here: entries 18 to 19 have no "
          "command line"}},
        {"SKAVO/system/start.sys",
         "3\r\nAus\r\nHallo\r\n[PROG]\r\n",
         "",
         {"C:\\SKAVO\\system\\start.sys:4: note: [PROG] stands where the label of entry 3 "
          "belongs",
          "C:\\SKAVO\\system\\start.sys:4: note: the file ends here: entries 2 to 3 have no "
          "command line"}},
        {"SKAVO/system/start.sys",
         "3\r\nAus\r\nHallo\r\nNeu\r\n[PROG]\r\nC:\\HALLO.EXE\r\n",
         "",
         {"C:\\SKAVO\\system\\start.sys:6: note: start-menu entry 2 (\"Hallo\"): "
          "\"C:\\HALLO.EXE\" is not there",
          "C:\\SKAVO\\system\\start.sys:6: note: the file ends here: entry 3 has no command "
          "line"}},
        {"SKAVO/system/start.sys",
         "2\r\nAus\r\nSpiel\r\n[PROG]\r\nC:\\SPIEL.BAS\r\n",
         "",
         {"C:\\SKAVO\\system\\start.sys:5: error: Datei nicht gefunden: \"C:\\SPIEL.BAS\" cannot "
          "be started (the desktop stops when start-menu entry 2 (\"Spiel\") is chosen)"}},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.findings.front());
        install_twelve_icons();
        const std::string contents = f.contents ? f.contents : f.made;
        if (f.contents || !f.made.empty())
            pc.write_file('C', f.file, contents);
        else
            fs::remove(pc.host_path('C', f.file));
        const Scenario::Result r = check();
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), f.findings.size() + 1) << r.out;
        for (size_t i = 0; i < f.findings.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(f.findings[i])) << lines[i];
    }
}

// Tables of unequal length put one icon's command beside another's name and
// picture: an error, whichever table is short.
TEST_F(Check, TablesOfUnequalLengthAreAnError) {
    const std::string icons = first_lines(sample_file("icon.sys"), 12);
    const std::string names = first_lines(sample_file("icon.dat"), 12);
    struct Case {
        std::string file, contents, finding;
    };
    for (const Case& c :
         {Case{"icon.dat", first_lines(names, 11),
               "C:\\SKAVO\\system\\icon.dat:12: error: icon 12 has no name"},
          Case{"icon.dat", names + "Extra\r\n",
               "C:\\SKAVO\\system\\icon.dat:13: error: lines 13 to 13 name no icon"},
          Case{"system.sys", first_lines(sample_file("system.sys"), 13) + "dos\r\n",
               "C:\\SKAVO\\system\\system.sys:14: error: lines 14 to 14 name images of no icon"}}) {
        SCOPED_TRACE(c.finding);
        install_twelve_icons();
        pc.write_file('C', "SKAVO/system/" + c.file, c.contents);
        const Scenario::Result r = check();
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.out.starts_with(c.finding)) << r.out;
        EXPECT_NE(r.out.find("1 error, 0 notes"), std::string::npos) << r.out;
    }
}

// A device or a FIFO where the desktop reads a file would hold the check
// forever (it read /dev/zero without end); a file past any table's size is
// not read either. Each is an error at the file, and the check goes on.
TEST_F(Check, AFileThatMayNotEndIsAnErrorAndIsNotRead) {
    struct Case {
        std::string file;
        enum { zero, fifo, huge } kind;
        std::string finding;
    };
    const std::string device = "error: no regular file but a device or FIFO";
    for (const Case& c :
         {Case{"vodoro.txt", Case::zero, "C:\\vodoro.txt: " + device},
          Case{"SKAVO/system/icon.dat", Case::zero, "C:\\SKAVO\\system\\icon.dat: " + device},
          Case{"SKAVO/system/start.sys", Case::fifo, "C:\\SKAVO\\system\\start.sys: " + device},
          Case{"SKAVO/system/icons/uhr", Case::fifo,
               "C:\\SKAVO\\system\\icons\\uhr: " + device +
                   ", which the desktop would wait on "
                   "or read without end, the image of icon 3"},
          Case{"SKAVO/bitmaps/landschaft", Case::huge,
               "C:\\SKAVO\\bitmaps\\landschaft: error: larger than 1 MB"}}) {
        SCOPED_TRACE(c.file);
        install_twelve_icons();
        const std::string host = pc.host_path('C', c.file);
        fs::remove(host);
        if (c.kind == Case::zero) fs::create_symlink("/dev/zero", host);
        if (c.kind == Case::fifo) {
            ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
        }
        if (c.kind == Case::huge) {
            pc.write_file('C', c.file, "C4R5\r\n");
            fs::resize_file(host, 1024 * 1024 + 1);
        }
        const Scenario::Result r = check();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
    }
}

// An installation file could retitle or recolour the terminal: its control
// bytes are shown, never sent. One in a table is an error of its own.
TEST_F(Check, ControlBytesOfTheFilesAreShownEscaped) {
    install_twelve_icons();
    std::string names = first_lines(sample_file("icon.dat"), 12);
    names.replace(0, names.find('\r'), "\x1b]0;owned\x07Dos");
    pc.write_file('C', "SKAVO/system/icon.dat", names);
    std::string icons = first_lines(sample_file("icon.sys"), 12);
    icons.replace(0, icons.find('\r'), "C:\\NIX\x1b[2J.EXE");
    pc.write_file('C', "SKAVO/system/icon.sys", icons);
    const Scenario::Result r = check();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos) << r.out;
    for (const char* finding :
         {"C:\\SKAVO\\system\\icon.dat:1: error: the control character ^[ (code 27) is no text",
          "C:\\SKAVO\\system\\icon.sys:1: error: the control character ^[ (code 27)",
          "C:\\SKAVO\\system\\icon.sys:1: note: icon 1: \"C:\\NIX^[[2J.EXE\" is not there"})
        EXPECT_NE(r.out.find(finding), std::string::npos) << finding << "\n" << r.out;
}

// The two letters followed by a blank are no silence: the player is started.
TEST_F(Check, SoundLineWithABlankIsNotNo) {
    pc.write_file('C', "SKAVO/system/sound.dat", "NO \r\n");
    pc.link_program('C', "SKAVO/play.exe", Scenario::test_program("prog_args"));
    const Scenario::Result r = check();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "C:\\SKAVO\\system\\sound.dat:1: note: \"NO \" is not NO: the blanks count, "
                     "and the player is started\n0 errors, 1 note\n");
}

// Without --drive, C: is the launcher's own drive, or the sample it is
// seeded from while there is none yet.
TEST_F(Check, DefaultDrivesAreTheLaunchers) {
    const std::string data = pc.host_path('A', "data");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const Scenario::Result none_yet = pc.run({Scenario::built_program("skavo"), "check"});
    fs::create_directories(data + "/skavo/c");
    const Scenario::Result empty = pc.run({Scenario::built_program("skavo"), "check"});
    if (old)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(none_yet.status, 0) << none_yet.out << none_yet.err;
    EXPECT_NE(none_yet.err.find("checking the sample"), std::string::npos) << none_yet.err;
    EXPECT_EQ(empty.status, 1);
    EXPECT_TRUE(empty.out.starts_with("C:\\vodoro.txt: error: Datei nicht gefunden")) << empty.out;
}

TEST_F(Check, WrongUseIsRefused) {
    // A ';' would end the directory early in the drives' setting.
    const std::string semi = pc.host_path('A', "x;y");
    fs::create_directories(semi);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--drive", "C"},
                                                 {"--drive", "C=/no/such/dir"},
                                                 {"--drive", "C=" + semi},
                                                 {"--nonsense"}}) {
        std::vector<std::string> argv{Scenario::built_program("skavo"), "check"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(pc.run(argv).status, 2) << args.back();
    }
}

} // namespace
