// showsetup as a process over a fixture installation: the dialog over the
// snapshot, the fields, the buttons and their hit boxes, the installation and
// what each failure leaves.
#include "tests/support/program_pc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr int desktop_colour = 1; // every pixel of the fixture's snapshot
const std::string saver_bytes = std::string("\x7f"
                                            "ELF saver\0\r\n\x1a bytes",
                                            20) +
                                std::string(5000, 'x');

std::string snapshot_plane(int plane) {
    std::string file = std::string("\xFD\x00\xA0\x00\x00\x00\x96", 7);
    file += std::string(38400, plane == 0 ? '\xFF' : '\0');
    return file;
}

class Showsetup : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // A new PC with the fixture installation.
    void fresh() {
        machine.emplace();
        ProgramPc& pc = *machine;
        pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
        for (int p = 0; p < 4; ++p)
            pc.write_file('C', "SKAVO/test.GR" + std::to_string(p + 1), snapshot_plane(p));
        pc.make_directory('C', "SKAVO/system");
        pc.make_directory('C', "SKAVO/bilds");
        pc.write_file('A', "STERNE.exe", saver_bytes);
    }

    ProgramPc& pc() { return *machine; }
    bool start(ProgramPc::StartOptions options = {}) {
        pc::set_position(pc().block().mouse, 500, 400);
        return pc().start(ProgramPc::built_program("showsetup"), options);
    }

    void click(int x, int y, unsigned button = 1) {
        pc().move(x, y);
        pc().press(button);
        pc().press(0);
    }
    void type_line(std::string_view text) {
        pc().keys(text);
        pc().key('\r', 0x1C);
    }
    void enter_name(std::string_view name) {
        click(300, 140);
        type_line(name);
    }
    void enter_source(std::string_view source) {
        click(300, 170);
        type_line(source);
    }
    void press_start() { click(190, 200); }

    std::string bilds_dat() { return pc().read_file('C', "SKAVO/system/bilds.dat"); }
    // Text row 2 up to the desktop picture after it.
    std::string notice() {
        std::string row = pc().text_row(2);
        while (!row.empty() && (row.back() == '?' || row.back() == ' ')) row.pop_back();
        return row;
    }
    // The position readout of text row 1 follows the mouse only outside an entry.
    bool is_in_entry() {
        pc().move(555, 444);
        return readout() != " 555  444";
    }
    // Text row 1 up to the desktop picture beside it.
    std::string readout() {
        std::string row = pc().text_row(1);
        row = row.substr(0, row.find('?'));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        return row;
    }

    std::optional<ProgramPc> machine;
};

TEST_F(Showsetup, DrawsItsDialogOverTheDesktopPicture) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(pc().is_running()) << pc().error_output();
    EXPECT_EQ(pc().pixel(100, 300), desktop_colour);
    EXPECT_EQ(pc().pixel(160, 200), 7);  // the window
    EXPECT_EQ(pc().pixel(300, 105), 1);  // its title strip
    EXPECT_EQ(pc().pixel(300, 140), 15); // the name field
    EXPECT_EQ(pc().pixel(199, 140), 0);  // its dark edge
    EXPECT_EQ(pc().pixel(300, 170), 15); // the source field
    EXPECT_EQ(pc().pixel(169, 189), 15); // the raised buttons' light edges
    EXPECT_EQ(pc().pixel(349, 189), 15);
    EXPECT_TRUE(pc().is_pointer_shown());
    EXPECT_EQ(readout(), " 500  400");
    pc().move(7, 12);
    EXPECT_EQ(readout(), " 7  12 00") << "a shorter readout leaves the end of the longer";
}

TEST_F(Showsetup, InstallsASaverFromDriveA) {
    ASSERT_TRUE(start());
    enter_name("STERNE");
    enter_source("A:\\");
    // Pressed on the button and released far from it: still installs.
    pc().move(190, 200);
    pc().press(1);
    EXPECT_EQ(pc().pixel(169, 189), 0) << "not drawn pressed";
    EXPECT_FALSE(pc().file_exists('C', "SKAVO/system/bilds.dat")) << "installed before the release";
    pc().move(600, 50);
    pc().press(0);
    EXPECT_EQ(pc().pixel(169, 189), 15);
    EXPECT_EQ(bilds_dat(), "STERNE\r\n");
    EXPECT_EQ(pc().read_file('C', "SKAVO/bilds/STERNE/STERNE.exe"), saver_bytes);
    EXPECT_EQ(pc().entries('C', "SKAVO/bilds/STERNE").size(), 1u);
    EXPECT_TRUE(pc().is_running());
    EXPECT_TRUE(pc().is_pointer_shown());

    // The entries stay: a second Start ends at the directory, listing nothing again.
    press_start();
    EXPECT_EQ(pc().wait_exit(), 0);
    EXPECT_EQ(bilds_dat(), "STERNE\r\n");
    EXPECT_EQ(pc().read_file('C', "SKAVO/bilds/STERNE/STERNE.exe"), saver_bytes);
    EXPECT_EQ(pc().text_row(2).find_first_not_of('?'), std::string::npos) << "the end is silent";
}

// Each name is checked by installing it: bilds.dat gains the entry as typed.
TEST_F(Showsetup, FieldEdits) {
    struct Case {
        std::vector<std::string> entries; // each typed after a fresh click of the field
        std::string name;
    };
    const Case cases[] = {
        {{"ab\bc"}, "ac"}, {{"\b\bx"}, "x"}, // Backspace in an empty field
    };
    pc().write_file('A', "ac.exe", saver_bytes);
    pc().write_file('A', "x.exe", saver_bytes);
    ASSERT_TRUE(start());
    enter_source("A:\\");
    std::string listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& entry : c.entries) enter_name(entry);
        press_start();
        listed += c.name + "\r\n";
        EXPECT_EQ(bilds_dat(), listed);
    }
    // Enter at once gives an empty entry, which names no saver.
    enter_name("first");
    enter_name("");
    press_start();
    EXPECT_TRUE(pc().is_running());
    EXPECT_EQ(bilds_dat(), listed);
    EXPECT_NE(notice().find("kein Name"), std::string::npos) << notice();
}

TEST_F(Showsetup, EntryWiderThanTheFieldShowsItsTail) {
    ASSERT_TRUE(start());
    click(300, 140);
    // 34 of the widest letters.
    std::string wide;
    for (int i = 0; i < 17; ++i) wide += "MW";
    pc().keys(wide.substr(0, 20));
    EXPECT_EQ(pc().pixel(203, 136), 0) << "the entry is drawn from the field's start";
    pc().keys(wide.substr(20));
    // The tail view: a cleared field with the last letters, nothing past its edge
    // (421 is the window's dark edge).
    int inside = 0;
    for (int y = 132; y <= 147; ++y) {
        for (int x = 202; x <= 410; ++x) inside += pc().pixel(x, y) == 0;
        for (int x = 411; x <= 420; ++x) EXPECT_NE(pc().pixel(x, y), 0) << x << "," << y;
    }
    EXPECT_GT(inside, 200);
    pc().key('\r', 0x1C);
    pc().write_file('A', wide + ".exe", saver_bytes);
    enter_source("A:\\");
    press_start();
    EXPECT_EQ(bilds_dat(), wide + "\r\n") << "the entry itself is never cut";
}

TEST_F(Showsetup, HitBoxesAreInclusiveAndDifferPerTarget) {
    struct Case {
        int x, y;
        bool is_entry;
    };
    const Case fields[] = {
        {408, 165, true},  {409, 165, false}, {410, 165, false}, // the source field ends at 408
        {409, 135, true},  {410, 135, true},  {411, 135, false}, // the name field at 410
        {200, 130, true},  {199, 135, false}, {300, 147, true},
        {300, 148, false}, {200, 177, true},  {300, 178, false},
    };
    ASSERT_TRUE(start());
    for (const Case& c : fields) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        click(c.x, c.y);
        EXPECT_EQ(is_in_entry(), c.is_entry);
        if (c.is_entry) pc().key('\r', 0x1C);
    }
    // y 211 is the Ende button's last row, not the Start button's.
    click(190, 211);
    EXPECT_TRUE(pc().is_running());
    EXPECT_FALSE(pc().file_exists('C', "SKAVO/system/bilds.dat"));
    click(375, 211);
    EXPECT_EQ(pc().wait_exit(), 0);
}

TEST_F(Showsetup, StartButtonCornersInstall) {
    for (auto [x, y] : {std::pair{170, 190}, {220, 210}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        fresh();
        ASSERT_TRUE(start());
        enter_name("STERNE");
        enter_source("A:\\");
        click(x, y);
        EXPECT_EQ(pc().read_file('C', "SKAVO/bilds/STERNE/STERNE.exe"), saver_bytes);
    }
}

TEST_F(Showsetup, RightButtonDoesNothing) {
    ASSERT_TRUE(start());
    const std::vector<uint8_t> dialog = pc().screen();
    for (auto [x, y] : {std::pair{300, 140}, {300, 170}, {190, 200}, {375, 200}}) {
        click(x, y, 2);
        EXPECT_FALSE(is_in_entry()) << x << "," << y;
        EXPECT_TRUE(pc().is_running()) << x << "," << y;
    }
    EXPECT_FALSE(pc().file_exists('C', "SKAVO/system/bilds.dat"));
    // Only the readout changed.
    const std::vector<uint8_t> now = pc().screen();
    EXPECT_TRUE(std::equal(dialog.begin() + 640 * 16, dialog.end(), now.begin() + 640 * 16));
}

TEST_F(Showsetup, FailedCopyLeavesNoProgramAndSaysWhy) {
    struct Case {
        const char* what;
        std::string name;
        uint64_t file_size_limit;
        const char* notice;
    };
    const Case cases[] = {
        {"no such file", "NICHTDA", 0, "Datei nicht gefunden"},
        // Writes beyond 1 MiB fail as on a full disk; the snapshot and list are smaller.
        {"full disk", "RIESIG", 1 << 20, "Diskette/Festplatte voll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        pc().write_file('A', "RIESIG.exe", std::string(2 << 20, 'g'));
        ASSERT_TRUE(start({.file_size_limit = c.file_size_limit}));
        enter_name(c.name);
        enter_source("A:\\");
        press_start();
        EXPECT_TRUE(pc().is_running());
        EXPECT_EQ(bilds_dat(), "") << "listed, yet not installed";
        EXPECT_TRUE(pc().entries('C', "SKAVO/bilds").empty())
            << "something was left where the timer looks";
        EXPECT_NE(pc().text_row(2).find(c.notice), std::string::npos) << pc().text_row(2);
        EXPECT_NE(pc().text_row(2).find("A:\\" + c.name + ".exe"), std::string::npos);
        EXPECT_TRUE(pc().is_pointer_shown());
    }
}

// A name is one directory and one file below bilds\ and a command line for the
// desktop's timer: a path would put the copy over another program, and the
// interpreter would split a name at a blank or redirect at < > |.
TEST_F(Showsetup, ANameTheTimerCannotRunInstallsNothing) {
    struct Case {
        std::string name;
        const char* why;
    };
    const Case cases[] = {
        {"..\\DESKMAIN", "ein Pfad"},
        {"A\\B", "ein Pfad"},
        {"C:X", "ein Pfad"},
        {"..", "ein Pfad"},
        {"X Y", "Leerzeichen"},
        {"STERNE ", "Leerzeichen"},
        {"A<B", "< > oder |"},
        {"A|B", "< > oder |"},
        {"\x1bq", "Steuerzeichen"},               // Esc, typed like a letter
        {std::string("\0K", 2), "Steuerzeichen"}, // an arrow key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        pc().write_file('C', "SKAVO/DESKMAIN.exe", "the desktop");
        // The program is there wherever a host file can have the name.
        if (c.name.find_first_of(std::string("\\:\0", 3)) == std::string::npos && c.name != "..")
            pc().write_file('A', c.name + ".exe", saver_bytes);
        const auto before = pc().entries('C', "SKAVO");
        ASSERT_TRUE(start());
        enter_name(c.name);
        enter_source("A:\\");
        press_start();
        EXPECT_TRUE(pc().is_running());
        EXPECT_FALSE(pc().file_exists('C', "SKAVO/system/bilds.dat"));
        EXPECT_EQ(pc().read_file('C', "SKAVO/DESKMAIN.exe"), "the desktop");
        EXPECT_EQ(pc().entries('C', "SKAVO"), before) << "a directory was made";
        EXPECT_TRUE(pc().entries('C', "SKAVO/bilds").empty());
        EXPECT_EQ(notice().rfind("Nicht installiert: ", 0), 0u) << notice();
        EXPECT_NE(notice().find(c.why), std::string::npos) << notice();
    }
}

// The notice line: a shorter notice leaves nothing of a longer one before it,
// a long path gives up its front and keeps the reason, and an installation
// that works takes the notice away.
TEST_F(Showsetup, ANoticeIsOneWholeLineOfItsOwn) {
    ASSERT_TRUE(start());
    std::string deep = "A:\\";
    for (int i = 0; i < 12; ++i) deep += "VERZEICH" + std::to_string(i) + "\\";
    enter_name("STERNE");
    enter_source(deep);
    press_start();
    const std::string long_notice = notice();
    EXPECT_EQ(long_notice.rfind("Nicht kopiert: ...", 0), 0u) << long_notice;
    EXPECT_NE(long_notice.find("\\STERNE.exe - Pfad nicht gefunden"), std::string::npos)
        << long_notice;
    EXPECT_EQ(long_notice.size(), 79u);

    enter_name("X Y");
    press_start();
    EXPECT_EQ(notice(), "Nicht installiert: X Y - ein Leerzeichen im Namen");

    enter_name("STERNE");
    enter_source("A:\\");
    press_start();
    EXPECT_EQ(bilds_dat(), "STERNE\r\n");
    EXPECT_EQ(notice(), "");
}

// Every other failure ends the installer at once and without a word.
TEST_F(Showsetup, FailuresEndItSilently) {
    struct Case {
        const char* what;
        const char* removed; // from C:
        bool is_dialog_up;
        const char* listed; // bilds.dat afterwards
    };
    const Case cases[] = {
        {"no C:\\vodoro.txt", "vodoro.txt", false, ""},
        {"no snapshot plane 2", "SKAVO/test.GR2", false, ""},
        {"no system directory", "SKAVO/system", true, ""},
        {"no bilds directory", "SKAVO/bilds", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        std::filesystem::remove_all(pc().host_path('C', c.removed));
        ASSERT_TRUE(start());
        if (c.is_dialog_up) {
            ASSERT_TRUE(pc().is_running());
            enter_name("STERNE");
            enter_source("A:\\");
            press_start();
        }
        EXPECT_EQ(pc().wait_exit(), 0);
        EXPECT_EQ(pc().read_file('C', "SKAVO/system/bilds.dat"), c.listed);
        EXPECT_FALSE(pc().file_exists('C', "SKAVO/bilds/STERNE/STERNE.exe"));
        for (int row = 1; row <= 30; ++row)
            EXPECT_EQ(pc().text_row(row).find("nicht gefunden"), std::string::npos) << row;
        EXPECT_EQ(pc().pixel(160, 200) == 7, c.is_dialog_up);
    }
}

} // namespace
