// Putting a program on the desktop: where the program goes, what is refused
// before anything is placed, and the three tables gaining the icon as one.
#include "pc/drives.hpp"
#include "pc/whole_files.hpp"
#include "services/initials_picture.hpp"
#include "services/program_adding.hpp"
#include "services/services.hpp"
#include "tests/support/drive_files.hpp"
#include "tests/support/headless.hpp"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProgramAdding : public HeadlessPc {
  protected:
    void install(int icons) {
        std::vector<std::string> commands, names, images{"wand"};
        for (int i = 1; i <= icons; ++i) {
            commands.push_back("C:\\P\\" + std::to_string(i) + ".EXE");
            names.push_back("Nr " + std::to_string(i));
            images.push_back("bild");
        }
        write_host_file('C', "SKAVO/system/icon.sys", crlf(commands));
        write_host_file('C', "SKAVO/system/icon.dat", crlf(names));
        write_host_file('C', "SKAVO/system/system.sys", crlf(images));
        write_host_file('C', "SKAVO/system/icons/bild", "R5\r\n");
    }
    std::string table(const char* name) {
        return read_host_file('C', std::string("SKAVO/system/") + name);
    }
    std::vector<std::string> lines(const char* name) {
        std::vector<std::string> out;
        const std::string t = table(name);
        for (size_t at = 0; at < t.size();) {
            const size_t end = t.find("\r\n", at);
            out.push_back(t.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // A program file on the host, outside every drive.
    std::string host_program(const std::string& name, const std::string& bytes,
                             bool is_executable) {
        const std::string path = outside_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        chmod(path.c_str(), is_executable ? 0755 : 0644);
        return path;
    }
    std::string add(const std::string& host, const std::string& name, AddedIcon& added,
                    const std::string& picture = "", bool with_dir = false) {
        return add_program({"C:\\SKAVO\\", host, name, picture, with_dir}, added);
    }
    ~ProgramAdding() override { fs::remove_all(outside_); }

    const std::string elf = std::string("\x7f"
                                        "ELF",
                                        4) +
                            std::string(60, '\0');
    std::string outside_ = [] {
        std::string dir = (fs::temp_directory_path() / "skavo-adding-XXXXXX").string();
        return std::string(mkdtemp(dir.data()));
    }();
};

TEST_F(ProgramAdding, EachKindOfProgramEndsUpWhereTheDesktopRunsIt) {
    install(2);
    const std::string linux_program = host_program("werkzeug", elf, true);
    const std::string script = host_program("gruss.sh", "#!/bin/sh\necho hallo\n", true);
    const std::string com = host_program("spiel.com", "\xb4\x4c\xcd\x21", false);
    const std::string mz = host_program("rechnen", "MZ\x90\x00", false);
    struct Case {
        std::string host, command;
        Placement placed;
    };
    for (const Case& c : {Case{linux_program, "C:\\SKAVO\\PROGS\\WERKZEUG.EXE", Placement::linked},
                          Case{script, "C:\\SKAVO\\PROGS\\GRUSS.EXE", Placement::linked},
                          Case{com, "C:\\SKAVO\\PROGS\\SPIEL.EXE", Placement::copied},
                          Case{mz, "C:\\SKAVO\\PROGS\\RECHNEN.EXE", Placement::copied}}) {
        SCOPED_TRACE(c.host);
        AddedIcon added;
        EXPECT_EQ(add(c.host, "Neu", added), "");
        EXPECT_EQ(added.command, c.command);
        EXPECT_EQ(added.placed, c.placed);
        std::string relative = c.command.substr(3);
        for (char& ch : relative)
            if (ch == '\\') ch = '/';
        if (c.placed == Placement::linked)
            EXPECT_EQ(fs::read_symlink(host_path('C', relative)), c.host);
        else
            EXPECT_FALSE(fs::is_symlink(host_path('C', relative)));
    }
    // A DOS program is a copy, so the drive keeps it when the original goes.
    EXPECT_EQ(read_host_file('C', "SKAVO/PROGS/SPIEL.EXE"), "\xb4\x4c\xcd\x21");
    EXPECT_EQ(lines("icon.sys").size(), 6u);
    EXPECT_EQ(lines("icon.sys")[5], "C:\\SKAVO\\PROGS\\RECHNEN.EXE");
}

TEST_F(ProgramAdding, AProgramOnADriveUnderAnExeNameStaysWhereItIs) {
    install(1);
    write_host_file('C', "SPIELE/PROG.EXE", elf);
    chmod(host_path('C', "SPIELE/PROG.EXE").c_str(), 0755);
    AddedIcon added;
    EXPECT_EQ(add(host_path('C', "SPIELE/PROG.EXE"), "Prog", added, "bild"), "");
    EXPECT_EQ(added.placed, Placement::in_place);
    EXPECT_EQ(lines("icon.sys"),
              (std::vector<std::string>{"C:\\P\\1.EXE", "C:\\SPIELE\\PROG.EXE"}));
    EXPECT_EQ(lines("icon.dat"), (std::vector<std::string>{"Nr 1", "Prog"}));
    EXPECT_EQ(lines("system.sys"), (std::vector<std::string>{"wand", "bild", "bild"}));
    EXPECT_FALSE(host_file_exists('C', "SKAVO/PROGS"));
}

TEST_F(ProgramAdding, WhatTheDesktopCannotTakeIsRefusedBeforeAnythingIsPlaced) {
    install(3);
    const std::string program = host_program("werkzeug", elf, true);
    struct Case {
        std::string host, name, picture, said;
    };
    for (const Case& c : {
             Case{program, "Bell\a", "", "Steuerzeichen"},
             Case{program, "", "", "Kein Name"},
             Case{program, std::string(21, 'x'), "", "hoechstens 20"},
             Case{program, "W\x81rfel", "", "Schrift des Desktops"},
             Case{outside_ + "/fehlt", "Fehlt", "", "Nicht gefunden"},
             Case{outside_, "Ordner", "", "keine Datei"},
             Case{host_program("liesmich.txt", "Hallo", false), "Text", "", "Kein Programm"},
             Case{host_program("ohne_x", elf, false), "Ohne", "", "Kein Programm"},
             Case{host_program("start.bat", "@echo off\r\n", false), "Stapel", "", "Stapeldatei"},
             // The interpreter would read it as a batch file: never linked as a program.
             Case{host_program("los.bat", elf, true), "Los", "", "Stapeldatei"},
             Case{program, "Bild", "fehlt", "Kein Bild"},
             Case{program, "Bild", "..\\icon.sys", "Ungueltiger Bildname"},
         }) {
        SCOPED_TRACE(c.name + " " + c.host);
        AddedIcon added;
        EXPECT_NE(add(c.host, c.name, added, c.picture).find(c.said), std::string::npos);
        EXPECT_EQ(added.number, 0);
    }
    EXPECT_EQ(lines("icon.sys").size(), 3u);
    EXPECT_FALSE(host_file_exists('C', "SKAVO/PROGS"));
    EXPECT_FALSE(host_file_exists('C', "SKAVO/system/icons/werkzeug"));
}

TEST_F(ProgramAdding, The97thIconIsRefusedAndNothingIsLeftBehind) {
    install(kMaxIcons - 1);
    const std::string program = host_program("werkzeug", elf, true);
    AddedIcon added;
    EXPECT_EQ(add(program, "Letztes", added), "");
    EXPECT_EQ(added.number, kMaxIcons);
    const std::string before = table("icon.sys");
    EXPECT_EQ(add(program, "Zuviel", added), "Kein Platz: der Desktop zeigt hoechstens 96 Icons.");
    EXPECT_EQ(table("icon.sys"), before);
    EXPECT_FALSE(host_file_exists('C', "SKAVO/PROGS/WERKZE~1.EXE"));
}

TEST_F(ProgramAdding, ClashingDosNamesGetANumber) {
    make_host_directory('C', "P");
    const std::string dir = host_path('C', "P");
    struct Case {
        std::string host_name, dos_name;
        std::vector<std::string> there;
    };
    for (const Case& c : {
             Case{"hallo.sh", "HALLO.EXE", {}},
             Case{"hallo.sh", "HALLO~1.EXE", {"hallo.exe"}},
             Case{"Hallo", "HALLO~2.EXE", {"HALLO.EXE", "HALLO~1.EXE"}},
             Case{"hallo", "HALLO~1.EXE", {"HALLO"}}, // a directory of the name
             Case{"sehr langer name.x", "SEHRLANG.EXE", {}},
             Case{"sehr-langer-name", "SEHR-L~1.EXE", {"SEHR-LAN.EXE"}},
             Case{"äöü", "PROGRAMM.EXE", {}},
             // A device's name runs the device: another name is made.
             Case{"CON.COM", "CON~1.EXE", {}},
             Case{"nul", "NUL~1.EXE", {}},
             Case{"com1.sh", "COM1~1.EXE", {}},
             Case{"lpt9", "LPT9~1.EXE", {}},
             Case{"AUX.EXE", "AUX~2.EXE", {"AUX~1.EXE"}},
             Case{"clock$", "CLOCK.EXE", {}},
             Case{"com10", "COM10.EXE", {}},
         }) {
        SCOPED_TRACE(c.host_name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string& name : c.there) write_host_file('C', "P/" + name, "");
        EXPECT_EQ(free_dos_name(c.host_name, dir), c.dos_name);
    }
    for (int n = 1; n <= 99; ++n) write_host_file('C', "P/X~" + std::to_string(n) + ".EXE", "");
    write_host_file('C', "P/X.EXE", "");
    EXPECT_EQ(free_dos_name("x", dir), "");
}

TEST_F(ProgramAdding, ADosProgramWithItsDirectoryGetsADirectoryOfItsOwn) {
    install(1);
    const std::string game = host_program("spiel/spiel.com", "\xb4\x4c\xcd\x21", false);
    host_program("spiel/level.dat", "eins", false);
    host_program("spiel/musik/lied.mid", "la", false);
    fs::create_symlink("/etc/passwd", outside_ + "/spiel/nach-aussen");
    AddedIcon added;
    EXPECT_EQ(add(game, "Spiel", added, "", true), "");
    EXPECT_EQ(added.command, "C:\\SKAVO\\PROGS\\SPIEL\\SPIEL.EXE");
    EXPECT_EQ(read_host_file('C', "SKAVO/PROGS/SPIEL/SPIEL.EXE"), "\xb4\x4c\xcd\x21");
    EXPECT_EQ(read_host_file('C', "SKAVO/PROGS/SPIEL/level.dat"), "eins");
    EXPECT_EQ(read_host_file('C', "SKAVO/PROGS/SPIEL/musik/lied.mid"), "la");
    EXPECT_FALSE(fs::exists(fs::symlink_status(host_path('C', "SKAVO/PROGS/SPIEL/nach-aussen"))));
    // Only a DOS program brings its directory.
    EXPECT_NE(add(host_program("werkzeug", elf, true), "W", added, "", true), "");
}

TEST_F(ProgramAdding, ANewPictureIsTheProgramsOwnAndDrawsInItsPlace) {
    install(1);
    AddedIcon first, second;
    EXPECT_EQ(add(host_program("a/gruss", elf, true), "Gruss", first), "");
    EXPECT_EQ(add(host_program("b/gruss", elf, true), "Gruss", second), "");
    EXPECT_EQ(first.picture, "gruss");
    EXPECT_TRUE(first.is_picture_new);
    EXPECT_EQ(second.command, "C:\\SKAVO\\PROGS\\GRUSS~1.EXE");
    EXPECT_EQ(second.picture, "gruss1");
    EXPECT_EQ(lines("system.sys"), (std::vector<std::string>{"wand", "bild", "gruss", "gruss1"}));
    // An existing picture is never replaced.
    EXPECT_NE(write_new_picture("C:\\SKAVO\\", "gruss", "X"), "");

    // Drawn after a picture that left another scale and turn, it fills its
    // 32 x 32 place exactly: framed, in a colour of its own, with the initial.
    draw_commands("S12TA45");
    set_pen(100, 100);
    for (const std::string& line : new_picture_lines("Gruss")) draw_commands(line);
    EXPECT_EQ(pixel(100, 100), 0);
    EXPECT_EQ(pixel(131, 131), 0);
    EXPECT_EQ(pixel(99, 99), 0) << "nothing outside";
    EXPECT_EQ(pixel(132, 120), 0) << "nothing outside";
    const int background = pixel(102, 120);
    EXPECT_NE(background, 0);
    EXPECT_NE(background, 15);
    int lit = 0;
    for (int y = 110; y < 122; ++y)
        for (int x = 111; x < 120; ++x) lit += pixel(x, y) == 15;
    EXPECT_GT(lit, 20) << "the G";
    EXPECT_EQ(macro_carry().scale, 4);
    EXPECT_EQ(macro_carry().angle_degrees, 0);
}

// A change of the tables that was decided and then interrupted is finished
// before the icon is appended to what it made.
TEST_F(ProgramAdding, AnInterruptedChangeIsFinishedFirst) {
    install(2);
    const std::string dir = host_path('C', "SKAVO/system");
    const std::string names = dir + "/icon.dat";
    const std::string old_names = table("icon.dat");
    fs::remove(names);
    fs::create_directories(names + "/inside"); // the rename over it fails once decided
    const pc::FileChangeResult r = pc::change_files(dir, {{"icon.dat", crlf({"Eins", "Zwei"})}});
    ASSERT_TRUE(r.is_made);
    ASSERT_NE(r.error, pc::DosError::none);
    fs::remove_all(names);
    write_host_file('C', "SKAVO/system/icon.dat", old_names);

    AddedIcon added;
    EXPECT_EQ(add(host_program("werkzeug", elf, true), "Drei", added, "bild"), "");
    EXPECT_EQ(lines("icon.dat"), (std::vector<std::string>{"Eins", "Zwei", "Drei"}));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".neu-"), std::string::npos) << e.path();
}

} // namespace

namespace {

// An icon's DOS program runs in its own directory, beside its files, and the
// directories are as before afterwards; any other command runs where it is.
TEST_F(ProgramAdding, AnIconsDosProgramRunsInItsOwnDirectory) {
    write_host_file('C', "SPIELE/HOEHLE/HOEHLE.EXE", "MZ\x90\x00");
    write_host_file('A', "SPIEL/START.EXE", "\xcd\x20");
    write_host_file('C', "P/L.EXE", elf);
    write_host_file('C', "SPIELE/Langer Ordner/START.EXE", "MZ\x90\x00");
    chmod(host_path('C', "P/L.EXE").c_str(), 0755);
    make_host_directory('C', "SKAVO");
    make_host_directory('A', "ALT");
    ASSERT_EQ(pc::change_directory("A:\\ALT"), pc::DosError::none);
    ASSERT_EQ(pc::change_directory("C:\\SKAVO"), pc::DosError::none);
    struct Case {
        std::string command, inside;
    };
    for (const Case& c :
         {Case{"C:\\SPIELE\\HOEHLE\\HOEHLE.EXE", "C:\\SPIELE\\HOEHLE"},
          Case{"a:\\spiel\\start.exe", "A:\\SPIEL"}, Case{"C:\\P\\L.EXE", "C:\\SKAVO"},
          Case{"HOEHLE.EXE", "C:\\SKAVO"}, Case{"C:\\SPIELE\\FEHLT.EXE", "C:\\SKAVO"},
          Case{"\\SPIELE\\HOEHLE\\HOEHLE.EXE", "C:\\SPIELE\\HOEHLE"},
          // From the current directory: the command would not find it from its own.
          Case{"..\\SPIELE\\HOEHLE\\HOEHLE.EXE", "C:\\SKAVO"},
          Case{"C:..\\SPIELE\\HOEHLE\\HOEHLE.EXE", "C:\\SKAVO"},
          // The engine runs no program in a directory of a long name: where it was.
          Case{"C:\\SPIELE\\LANGER~1\\START.EXE", "C:\\SKAVO"}}) {
        SCOPED_TRACE(c.command);
        {
            const InProgramDirectory beside(c.command);
            EXPECT_EQ(pc::current_directory(), c.inside);
        }
        EXPECT_EQ(pc::current_directory(), "C:\\SKAVO");
        EXPECT_EQ(pc::drive_directory('A'), "A:\\ALT");
    }
}

} // namespace
