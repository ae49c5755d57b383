// "Symbol anlegen" as a process on a small installation: the dialog driven as
// a user drives it, the icon it makes, and the desktop that shows and runs it.
#include "tests/support/small_desktop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class SymbolAnlegen : public SmallDesktop {
  protected:
    SymbolAnlegen() {
        pc.link_program('C', "SPIELE/RECORD.EXE", Scenario::test_program("desk_record"));
    }
};

// Started on its own from the prompt, or from its icon on the desktop.
enum class Start { alone, from_desktop };

class SymbolAnlegenStarted : public SymbolAnlegen, public ::testing::WithParamInterface<Start> {};

// The mouse into a directory, the keys onto the program, its name typed, Ok,
// the closing line read. Started alone it ends at the prompt and the desktop
// booted next shows the icon; started from the desktop, the desktop comes
// back with it.
TEST_P(SymbolAnlegenStarted, MakesAnIconTheDesktopShowsAndRunsOnAClick) {
    const bool is_alone = GetParam() == Start::alone;
    if (is_alone) {
        ASSERT_TRUE(pc.boot("C:\\SKAVO\\PROGS\\SYMBOL.EXE"));
    } else {
        ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
        EXPECT_EQ(pc.pixel(70, 11), 0); // no icon 2 yet
        click_icon(1);
        pc.wait_idle();
    }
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
    if (is_alone) {
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
        pc.shutdown();
        ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    }
    pc.wait_idle();
    EXPECT_EQ(pc.pixel(70, 11), 15) << "icon 2's frame is not drawn"; // its light top edge
    click_icon(2);
    EXPECT_TRUE(wait_for_file("RECORD.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Ways, SymbolAnlegenStarted,
                         ::testing::Values(Start::alone, Start::from_desktop),
                         [](const ::testing::TestParamInfo<Start>& info) {
                             return info.param == Start::alone ? "Alone" : "FromTheDesktop";
                         });

// C:\SPIELE\RECORD.EXE chosen by the keys, so that its name field, holding
// "Record", takes the keys typed next.
void start_with_record_chosen(Scenario& pc) {
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\PROGS\\SYMBOL.EXE"));
    pc.key("Down");
    pc.key("Enter");
    pc.key("Down");
    pc.key("Enter");
}

// Esc while the name is typed ends the typing only: the name stays as it was.
TEST_F(SymbolAnlegen, EscInTheNameFieldKeepsTheName) {
    ASSERT_NO_FATAL_FAILURE(start_with_record_chosen(pc));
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

// A program an icon runs already: the first Ok says so and adds nothing,
// a second one adds it once more.
TEST_F(SymbolAnlegen, AProgramOnTheDesktopComesAgainOnlyOnASecondOk) {
    const std::vector<std::string> commands{"C:\\SKAVO\\PROGS\\SYMBOL.EXE",
                                            "C:\\SPIELE\\RECORD.EXE"};
    pc.write_file('C', "SKAVO/system/icon.sys", crlf(commands));
    pc.write_file('C', "SKAVO/system/icon.dat", crlf({"Symbol anlegen", "Rekord"}));
    pc.write_file('C', "SKAVO/system/system.sys", crlf({"wand", "symbol", "symbol"}));
    ASSERT_NO_FATAL_FAILURE(start_with_record_chosen(pc));
    pc.wait_idle();
    pc.type("Noch eins");
    pc.key("Enter");
    pc.wait_idle();
    pc.click(420, 430); // Ok
    pc.wait_idle();
    EXPECT_EQ(table("icon.sys"), commands);
    pc.click(420, 430); // Ok again
    for (int tries = 0; tries < 1000 && table("icon.sys").size() < 3; ++tries) usleep(10'000);
    EXPECT_EQ(table("icon.sys"), (std::vector<std::string>{commands[0], commands[1], commands[1]}));
    pc.key("Enter"); // the closing line read
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
}

TEST_F(SymbolAnlegen, LeftWithEscChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_with_record_chosen(pc));
    pc.type("X");
    pc.key("Enter");
    pc.wait_idle();
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    EXPECT_EQ(table("icon.sys"), (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE"}));
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/system/icons/record"));
}

// C:\SPIELE\ZWEI.ZIP, of two programs and a CD image, chosen by the keys and
// unpacked by Ok: the list then shows its directory, A.EXE and B.EXE in it.
void unpack_two(Scenario& pc) {
    pc.make_directory('C', "zwei");
    pc.write_file('C', "zwei/A.EXE", std::string("MZ\x90\x00A", 5));
    pc.write_file('C', "zwei/B.EXE", std::string("MZ\x90\x00B", 5));
    pc.write_file('C', "zwei/SPIEL.ISO", "CD"); // not listed: no program
    const std::string zip = "cd '" + pc.host_path('C', "zwei") + "' && zip -q '" +
                            pc.host_path('C', "SPIELE/ZWEI.ZIP") + "' A.EXE B.EXE SPIEL.ISO";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\PROGS\\SYMBOL.EXE"));
    for (const char* key : {"Down", "Enter", "Down", "Down", "Enter"}) pc.key(key);
    pc.wait_idle();
    pc.type("Zwei");
    pc.key("Enter");
    pc.wait_idle();
    pc.key("Enter"); // Ok
    for (int tries = 0; tries < 1000 && !pc.file_exists('C', "SPIELE/ZWEI/B.EXE"); ++tries)
        usleep(10'000);
    ASSERT_TRUE(pc.file_exists('C', "SPIELE/ZWEI/B.EXE"))
        << ::testing::PrintToString(pc.entries('C', "SPIELE"));
    pc.wait_idle();
}

TEST_F(SymbolAnlegen, AnArchiveOfTwoProgramsIsUnpackedAndOneOfThemPicked) {
    ASSERT_NO_FATAL_FAILURE(unpack_two(pc));
    for (const char* key : {"Down", "Down", "Enter"}) pc.key(key);
    pc.wait_idle();
    pc.type("Bee");
    pc.key("Enter");
    pc.wait_idle();
    pc.key("Enter"); // Ok
    for (int tries = 0; tries < 1000 && table("icon.sys").size() < 2; ++tries) usleep(10'000);
    EXPECT_EQ(table("icon.sys"), (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE",
                                                           "C:\\SPIELE\\ZWEI\\B.EXE"}));
    pc.key("Enter"); // the closing line read
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    EXPECT_TRUE(pc.file_exists('C', "SPIELE/ZWEI/A.EXE"));
    EXPECT_EQ(table("icon.dat").back(), "Bee");
    // The pick gets the archive's image mounted, as skavo add's program does.
    EXPECT_EQ(pc.read_file('C', "SPIELE/ZWEI/B.DBX"),
              "[autoexec]\r\nimgmount d SPIEL.ISO -t iso\r\n");
    EXPECT_FALSE(pc.file_exists('C', "SPIELE/ZWEI/A.DBX"));
}

TEST_F(SymbolAnlegen, AnArchiveUnpackedButLeftWithEscIsRemovedAgain) {
    ASSERT_NO_FATAL_FAILURE(unpack_two(pc));
    EXPECT_TRUE(pc.file_exists('C', "SPIELE/ZWEI/A.EXE"));
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    EXPECT_FALSE(pc.file_exists('C', "SPIELE/ZWEI"));
    EXPECT_TRUE(pc.file_exists('C', "SPIELE/ZWEI.ZIP"));
    EXPECT_EQ(table("icon.sys"), (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE"}));
}

} // namespace
