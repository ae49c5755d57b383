// Putting programs on the desktop the three ways a user has, on a small
// installation: skavo add, skavo draw --new and "Symbol anlegen", each to an
// icon that deskmain runs on a click.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AddingPrograms : public ::testing::Test {
  protected:
    AddingPrograms() {
        pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
        pc.write_file('C', "SKAVO/system/icon.sys", crlf({"C:\\SKAVO\\PROGS\\SYMBOL.EXE"}));
        pc.write_file('C', "SKAVO/system/icon.dat", crlf({"Symbol anlegen"}));
        pc.write_file('C', "SKAVO/system/system.sys", crlf({"wand", "symbol"}));
        pc.write_file('C', "SKAVO/system/sound.dat", "NO\r\n");
        pc.write_file('C', "SKAVO/system/bilds.sys", "60\r\nkeiner\r\n");
        pc.write_file('C', "SKAVO/system/start.sys", "1\r\nHerunterfahren\r\n[PROG]\r\n");
        pc.write_file('C', "SKAVO/bitmaps/wand", "C3\r\n");
        pc.write_file('C', "SKAVO/system/icons/symbol", "C14R31D31L31U31\r\n");
        pc.link_program('C', "SKAVO/PROGS/SYMBOL.EXE", Scenario::built_program("symbol"));
        host_ = pc.host_path('C') + "/../host";
        fs::create_directories(host_);
    }

    std::vector<std::string> table(const char* name) const {
        const std::string text = pc.read_file('C', std::string("SKAVO/system/") + name);
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }

    Scenario::Result add(std::vector<std::string> args) const {
        args.insert(args.begin(), {Scenario::built_program("skavo"), "add"});
        args.insert(args.end(), {"--drive", "C=" + pc.host_path('C')});
        return pc.run(args);
    }

    std::string host_file(const std::string& name, const std::string& bytes, mode_t mode) const {
        const std::string path = host_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        chmod(path.c_str(), mode);
        return path;
    }

    // deskmain up, a left click on icon i: the program behind it runs. The
    // pointer moves there first: after a run the desktop takes a press only
    // once it has seen the button up.
    void click_icon(int i) const {
        const int x = 10 + 50 * ((i - 1) % 12) + 16, y = 10 + 50 * ((i - 1) / 12) + 16;
        EXPECT_EQ(pc.ctl({"move", std::to_string(x), std::to_string(y)}).status, 0);
        pc.wait_idle();
        pc.click(x, y);
    }

    // Until the program has written it and the desktop is back and idle.
    bool wait_for_file(const std::string& relative) const {
        for (int tries = 0; tries < 1000; ++tries) {
            if (pc.file_exists('C', relative)) {
                pc.wait_idle();
                return true;
            }
            usleep(10'000);
        }
        return false;
    }

    // "Symbol anlegen" with C:\SPIELE\RECORD.EXE chosen by the keys, so that
    // its name field, holding "Record", takes the keys typed next.
    void start_symbol_with_record_chosen() {
        pc.link_program('C', "SPIELE/RECORD.EXE", Scenario::test_program("desk_record"));
        ASSERT_TRUE(pc.boot("C:\\SKAVO\\PROGS\\SYMBOL.EXE"));
        pc.key("Down");
        pc.key("Enter");
        pc.key("Down");
        pc.key("Enter");
    }

    Scenario pc;
    std::string host_;
};

TEST_F(AddingPrograms, SkavoAddPutsALinuxProgramAScriptAndADosProgramOnTheDesktop) {
    const Scenario::Result linux_program =
        add({Scenario::test_program("prog_args"), "--name", "Argumente"});
    EXPECT_EQ(linux_program.status, 0) << linux_program.err;
    EXPECT_NE(
        linux_program.out.find("icon 2 \"Argumente\": C:\\SKAVO\\PROGS\\PROG_ARG.EXE (linked)"),
        std::string::npos)
        << linux_program.out;
    const std::string script = host_file("notiz.sh", "#!/bin/sh\necho lief > SKRIPT.TXT\n", 0755);
    EXPECT_EQ(add({script}).status, 0);
    const std::string dos = host_file("spiel.com", "\xb4\x4c\xcd\x21", 0644);
    const Scenario::Result copied = add({dos, "--picture", "symbol"});
    EXPECT_EQ(copied.status, 0) << copied.err;

    EXPECT_EQ(
        table("icon.sys"),
        (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE", "C:\\SKAVO\\PROGS\\PROG_ARG.EXE",
                                  "C:\\SKAVO\\PROGS\\NOTIZ.EXE", "C:\\SKAVO\\PROGS\\SPIEL.EXE"}));
    EXPECT_EQ(table("icon.dat"),
              (std::vector<std::string>{"Symbol anlegen", "Argumente", "Notiz", "Spiel"}));
    EXPECT_EQ(table("system.sys"),
              (std::vector<std::string>{"wand", "symbol", "prog_arg", "notiz", "symbol"}));
    EXPECT_EQ(pc.read_file('C', "SKAVO/PROGS/SPIEL.EXE"), "\xb4\x4c\xcd\x21");
    EXPECT_TRUE(pc.file_exists('C', "SKAVO/system/icons/prog_arg"));

    const Scenario::Result listed = add({"--list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find(" 3  Notiz"), std::string::npos) << listed.out;

    // Both host programs run on a click on the desktop.
    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    click_icon(3);
    EXPECT_TRUE(wait_for_file("SKRIPT.TXT"));
    click_icon(2);
    EXPECT_TRUE(wait_for_file("ARGS.TXT"));
    EXPECT_EQ(pc.read_file('C', "SKRIPT.TXT"), "lief\n");
}

TEST_F(AddingPrograms, SkavoAddSaysWhatItRefusesAndChangesNothing) {
    const std::vector<std::string> before = table("icon.sys");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string program = Scenario::test_program("prog_args");
    for (const Case& c : {
             Case{{host_ + "/fehlt"}, 1, "Nicht gefunden"},
             Case{{program, "--name", "Zu\tviel"}, 1, "Steuerzeichen"},
             Case{{program, "--name",
                   "Gr\xc3\xbc\xc3\x9f"
                   "e"},
                  1,
                  "Schrift des Desktops"},
             Case{{program, "--name", "Ein Name mit mehr als zwanzig"}, 1, "hoechstens 20"},
             Case{{program, "--picture", "fehlt"}, 1, "Kein Bild"},
             Case{{"/dev/zero"}, 1, "keine Datei"},
             Case{{}, 2, "which PROGRAM"},
             Case{{program, "--bunt"}, 2, "unknown option"},
             Case{{"--remove", "7"}, 1, "Kein Icon 7"},
             Case{{"--remove", "1"}, 1, "Das letzte Icon bleibt"},
         }) {
        SCOPED_TRACE(c.said);
        const Scenario::Result r = add(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(table("icon.sys"), before);
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/PROGS/PROG_ARG.EXE"));

    EXPECT_EQ(add({program}).status, 0);
    const Scenario::Result removed = add({"--remove", "2"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(table("icon.sys"), before);
}

TEST_F(AddingPrograms, SkavoDrawNewWritesAStartingPictureOnce) {
    const std::vector<std::string> draw{
        Scenario::built_program("skavo"), "draw", "--new", "eigen", "--drive",
        "C=" + pc.host_path('C')};
    const Scenario::Result made = pc.run(draw);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "C:\\SKAVO\\system\\icons\\eigen\n");
    const std::string picture = pc.read_file('C', "SKAVO/system/icons/eigen");
    EXPECT_EQ(picture.rfind("TA0S4\r\n", 0), 0u);
    // skavo draw draws it without a complaint, and a second --new keeps it.
    const Scenario::Result drawn = pc.run({Scenario::built_program("skavo"), "draw",
                                           pc.host_path('C', "SKAVO/system/icons/eigen"), "--png",
                                           pc.host_path('C', "eigen.png")});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    const Scenario::Result again = pc.run(draw);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("gibt es schon"), std::string::npos) << again.err;
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/icons/eigen"), picture);
}

// The dialog driven as a user drives it: the mouse into a directory, the
// keys onto the program, its name typed, Ok; the desktop then runs it.
TEST_F(AddingPrograms, SymbolAnlegenMakesAnIconThatRunsOnAClick) {
    pc.link_program('C', "SPIELE/RECORD.EXE", Scenario::test_program("desk_record"));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\PROGS\\SYMBOL.EXE"));
    const auto row_y = [](int row) { return 60 + 22 * row + 9; };
    pc.click(100, row_y(1)); // C:\ lists SKAVO\, SPIELE\, then the drives
    pc.wait_idle();
    pc.key("Down");  // past ".." onto RECORD.EXE
    pc.key("Enter"); // chosen; the name field takes the keys
    pc.wait_idle();
    pc.type("Rekord");
    pc.key("Enter");
    pc.wait_idle();
    pc.click(420, 430); // Ok
    for (int tries = 0; tries < 1000 && table("icon.sys").size() < 2; ++tries) usleep(10'000);
    EXPECT_EQ(table("icon.sys"),
              (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE", "C:\\SPIELE\\RECORD.EXE"}));
    EXPECT_EQ(table("icon.dat"), (std::vector<std::string>{"Symbol anlegen", "Rekord"}));
    EXPECT_EQ(table("system.sys"), (std::vector<std::string>{"wand", "symbol", "record"}));
    pc.key("Enter"); // the closing line read
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    pc.shutdown();

    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    click_icon(2);
    EXPECT_TRUE(wait_for_file("RECORD.TXT"));
}

// Started from the desktop, the new icon is there when the program ends.
TEST_F(AddingPrograms, TheDesktopShowsTheNewIconWhenSymbolAnlegenEnds) {
    pc.link_program('C', "SPIELE/RECORD.EXE", Scenario::test_program("desk_record"));
    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    EXPECT_EQ(pc.pixel(70, 11), 0); // no icon 2 yet
    click_icon(1);
    pc.wait_idle();
    const auto row_y = [](int row) { return 60 + 22 * row + 9; };
    pc.click(100, row_y(1));
    pc.wait_idle();
    pc.key("Down");
    pc.key("Enter");
    pc.wait_idle();
    pc.type("Rekord");
    pc.key("Enter");
    pc.wait_idle();
    pc.click(420, 430); // Ok
    pc.wait_idle();
    pc.key("Enter"); // the closing line read: back on the desktop
    pc.wait_idle();
    EXPECT_EQ(table("icon.dat"), (std::vector<std::string>{"Symbol anlegen", "Rekord"}));
    EXPECT_EQ(pc.pixel(70, 11), 15) << "icon 2's frame is not drawn"; // its light top edge
    click_icon(2);
    EXPECT_TRUE(wait_for_file("RECORD.TXT"));
}

// Esc while the name is typed ends the typing only: the name stays as it was.
TEST_F(AddingPrograms, EscInSymbolAnlegensNameFieldKeepsTheName) {
    ASSERT_NO_FATAL_FAILURE(start_symbol_with_record_chosen());
    pc.wait_idle();
    pc.type("Neu");
    pc.key("Esc");
    pc.wait_idle();
    pc.click(420, 430); // Ok
    for (int tries = 0; tries < 1000 && table("icon.dat").size() < 2; ++tries) usleep(10'000);
    EXPECT_EQ(table("icon.dat"), (std::vector<std::string>{"Symbol anlegen", "Record"}));
    pc.key("Enter"); // the closing line read
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
}

TEST_F(AddingPrograms, SymbolAnlegenLeftWithEscChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_symbol_with_record_chosen());
    pc.type("X");
    pc.key("Enter");
    pc.wait_idle();
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    EXPECT_EQ(table("icon.sys"), (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE"}));
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/system/icons/record"));
}

} // namespace
