// The icon tool on a small installation of its own: the icon's lines leave
// or change in all files together, and a refused or failed change leaves every
// file as it was.
#include "pc/frame.hpp"
#include "pc/png.hpp"
#include "pc/video.hpp"
#include "pc/whole_files.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> without(std::vector<std::string> lines, size_t index) {
    lines.erase(lines.begin() + long(index));
    return lines;
}

const std::vector<std::string> commands{"C:\\P\\A.EXE", "C:\\P\\B.EXE", "C:\\P\\C.EXE",
                                        "C:\\P\\D.EXE", "C:\\P\\E.EXE"};
const std::vector<std::string> names{"Anna", "Bert", "Carla", "Dora", "Emil"};
// Long image names make system.sys the largest of the three files.
const std::vector<std::string> images{"wand",
                                      "bild_mit_recht_langem_namen_a",
                                      "bild_mit_recht_langem_namen_b",
                                      "bild_mit_recht_langem_namen_c",
                                      "bild_mit_recht_langem_namen_d",
                                      "bild_mit_recht_langem_namen_e"};

// Where icon i of the first page is drawn: a grid of four columns.
int cell_centre_x(int i) {
    return 8 + 156 * ((i - 1) % 4) + 78;
}
int cell_centre_y(int i) {
    return 46 + 70 * ((i - 1) / 4) + 35;
}

class IconTool : public ::testing::Test {
  protected:
    IconTool() {
        pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
        pc.write_file('C', "SKAVO/system/icon.sys", crlf(commands));
        pc.write_file('C', "SKAVO/system/icon.dat", crlf(names));
        pc.write_file('C', "SKAVO/system/system.sys", crlf(images));
        pc.write_file('C', "SKAVO/bitmaps/wand", "C1\r\n");
        // Each picture a square in its own colour, 10 pixels a side.
        for (int i = 1; i <= 5; ++i)
            pc.write_file('C', "SKAVO/system/icons/" + images[size_t(i)],
                          "C" + std::to_string(i + 1) + "R10D10L10U10\r\n");
        pc.link_program('C', "SKAVO/icon.exe", Scenario::built_program("icon"));
    }

    std::string file(const char* name) {
        return pc.read_file('C', std::string("SKAVO/system/") + name);
    }

    void expect_files(const std::vector<std::string>& sys, const std::vector<std::string>& dat,
                      const std::vector<std::string>& img) {
        EXPECT_EQ(file("icon.sys"), crlf(sys));
        EXPECT_EQ(file("icon.dat"), crlf(dat));
        EXPECT_EQ(file("system.sys"), crlf(img));
    }

    void expect_unchanged() { expect_files(commands, names, images); }

    // Nothing of an unfinished write is left beside the files.
    void expect_no_leftovers() {
        for (const auto& e : std::filesystem::directory_iterator(pc.host_path('C', "SKAVO/system")))
            EXPECT_NE(e.path().filename().string().rfind(".neu-", 0), 0u) << e.path();
    }

    // The tool's closing line is up; a key lets it go back to the prompt.
    void acknowledge(std::string_view line) {
        EXPECT_TRUE(pc.wait_for_text(line)) << pc.screen();
        pc.key("Enter");
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    }

    void pick_by_number(int i) {
        pc.type(std::to_string(i));
        pc.key("Enter");
    }

    Scenario pc;
};

TEST_F(IconTool, RemovingTakesTheIconsLinesOutOfAllThreeFiles) {
    struct Case {
        int icon;
        bool is_clicked;
    };
    for (const Case c : {Case{1, true}, Case{3, false}, Case{5, true}}) {
        SCOPED_TRACE("icon " + std::to_string(c.icon));
        Scenario& p = pc;
        p.write_file('C', "SKAVO/system/icon.sys", crlf(commands));
        p.write_file('C', "SKAVO/system/icon.dat", crlf(names));
        p.write_file('C', "SKAVO/system/system.sys", crlf(images));
        ASSERT_TRUE(p.boot("C:\\SKAVO\\icon.exe 001 5"));
        // The icons are there with their pictures, each in its place.
        EXPECT_EQ(p.pixel(cell_centre_x(c.icon) - 16 + 5, cell_centre_y(c.icon) - 33), c.icon + 1);
        if (c.is_clicked)
            p.click(cell_centre_x(c.icon), cell_centre_y(c.icon));
        else
            pick_by_number(c.icon);
        acknowledge("Icon " + std::to_string(c.icon) + " (" + names[size_t(c.icon - 1)] +
                    ") ist entfernt.");
        expect_files(without(commands, size_t(c.icon - 1)), without(names, size_t(c.icon - 1)),
                     without(images, size_t(c.icon)));
        expect_no_leftovers();
        p.shutdown();
    }
}

TEST_F(IconTool, AnIconWithoutANameLineLeavesTheNamesAsTheyAre) {
    const std::vector<std::string> short_names(names.begin(), names.begin() + 3);
    pc.write_file('C', "SKAVO/system/icon.dat", crlf(short_names));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    pick_by_number(4);
    acknowledge("Icon 4 () ist entfernt.");
    expect_files(without(commands, 3), short_names, without(images, 4));
}

TEST_F(IconTool, RenamingChangesOnlyTheIconsNameLine) {
    // The interpreter passes the name's two words as two arguments.
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 002 5 Neu Name"));
    pc.click(cell_centre_x(2), cell_centre_y(2));
    acknowledge("Icon 2 (Bert) heisst jetzt \"Neu Name\".");
    std::vector<std::string> renamed = names;
    renamed[1] = "Neu Name";
    expect_files(commands, renamed, images);
}

TEST_F(IconTool, RenamingAnIconPastTheEndOfTheNamesAddsItsLine) {
    pc.write_file('C', "SKAVO/system/icon.dat", crlf({"Anna", "Bert"}));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 002 5 Fritz"));
    pick_by_number(4);
    acknowledge("heisst jetzt \"Fritz\".");
    EXPECT_EQ(file("icon.dat"), crlf({"Anna", "Bert", "", "Fritz"}));
}

TEST_F(IconTool, AnIconOnALaterPageIsPickedThere) {
    std::vector<std::string> sys, dat, img{"wand"};
    for (int i = 1; i <= 30; ++i) {
        sys.push_back("C:\\P\\X" + std::to_string(i) + ".EXE");
        dat.push_back("Nr " + std::to_string(i));
        img.push_back(images[1]);
    }
    pc.write_file('C', "SKAVO/system/icon.sys", crlf(sys));
    pc.write_file('C', "SKAVO/system/icon.dat", crlf(dat));
    pc.write_file('C', "SKAVO/system/system.sys", crlf(img));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 30"));
    pc.click(400, 458); // ">>": icons 21 to 30
    pc.wait_idle();
    pc.click(cell_centre_x(6), cell_centre_y(6));
    acknowledge("Icon 26 (Nr 26) ist entfernt.");
    expect_files(without(sys, 25), without(dat, 25), without(img, 26));
}

// The rename dialog makes names of 1 to 9 characters the font draws; from
// the command line the tool takes no other.
TEST_F(IconTool, ANameTheDialogCannotMakeIsRefused) {
    struct Case {
        std::string args;
        const char* says;
    };
    for (const Case& c :
         {Case{"002 5 ", "Kein neuer Name: ein Icon-Name hat 1 bis 9 Zeichen."},
          Case{"002 5 Zehn Zeich", "Der neue Name hat 10 Zeichen"},
          Case{"002 5 \x1b[31mRot", "Der Name enthaelt ein Steuerzeichen (Code 27)"},
          Case{"002 5 Bell\x07", "Steuerzeichen (Code 7)"}}) {
        SCOPED_TRACE(c.args);
        ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe " + c.args));
        EXPECT_TRUE(pc.wait_for_text(c.says)) << pc.screen();
        pc.key("Enter");
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
        pc.shutdown();
        expect_unchanged();
    }
    // Nine characters, an umlaut among them, are a name the dialog makes.
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 002 5 Gr\xc3\xbcn Blau"));
    pick_by_number(3);
    acknowledge("Icon 3 (Carla) heisst jetzt");
    EXPECT_EQ(file("icon.dat"), crlf({"Anna", "Bert", "Gr\x81n Blau", "Dora", "Emil"}));
}

TEST_F(IconTool, AWrongCallChangesNothing) {
    for (const char* args : {"001 0", "001 97", "001 x", "001", "003 5", "002 -1 NEU"}) {
        SCOPED_TRACE(args);
        ASSERT_TRUE(pc.boot(std::string("C:\\SKAVO\\icon.exe ") + args));
        EXPECT_TRUE(pc.shows_part("Ungueltige Icon-Anzahl") || pc.shows_part("Aufruf: ICON.EXE"))
            << pc.screen();
        pc.key("Esc");
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
        pc.shutdown();
        expect_unchanged();
    }
}

TEST_F(IconTool, ANumberWithoutAnIconIsRefusedAndTheChoiceStaysOpen) {
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    pick_by_number(6);
    EXPECT_TRUE(pc.wait_for_text("Kein Icon mit der Nummer 6 (1 bis 5).")) << pc.screen();
    pick_by_number(0);
    EXPECT_TRUE(pc.wait_for_text("Kein Icon mit der Nummer 0 (1 bis 5).")) << pc.screen();
    pick_by_number(2);
    acknowledge("Icon 2 (Bert) ist entfernt.");
    expect_files(without(commands, 1), without(names, 1), without(images, 2));
}

TEST_F(IconTool, EscAndAbbruchEndWithoutAChange) {
    for (const bool is_button : {false, true}) {
        SCOPED_TRACE(is_button ? "Abbruch" : "Esc");
        ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
        pc.type("3"); // a number begun and not taken
        if (is_button)
            pc.click(596, 458);
        else
            pc.key("Esc");
        EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
        EXPECT_FALSE(pc.shows_part("entfernt")) << pc.screen();
        pc.shutdown();
        expect_unchanged();
    }
}

TEST_F(IconTool, ADragAcrossTheIconsPicksNone) {
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    struct Drag {
        int from_x, from_y, to_x, to_y;
    };
    // Pressed beside the icons and let go on one; pressed on one and let go beside it.
    for (const Drag d : {Drag{400, 300, cell_centre_x(2), cell_centre_y(2)},
                         Drag{cell_centre_x(3), cell_centre_y(3), 400, 300}}) {
        pc.ctl({"move", std::to_string(d.from_x), std::to_string(d.from_y)});
        pc.ctl({"down", "left"});
        pc.wait_idle();
        pc.ctl({"move", std::to_string(d.to_x), std::to_string(d.to_y)});
        pc.wait_idle();
        pc.ctl({"up", "left"});
        pc.wait_idle();
    }
    EXPECT_FALSE(pc.shows_part("entfernt")) << pc.screen();
    pc.key("Esc");
    EXPECT_TRUE(pc.wait_for_text("C:\\>")) << pc.screen();
    expect_unchanged();
}

TEST_F(IconTool, TheLastIconStays) {
    pc.write_file('C', "SKAVO/system/icon.sys", crlf({commands[0]}));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 1"));
    pick_by_number(1);
    acknowledge("Das letzte Icon bleibt");
    expect_files({commands[0]}, names, images);
}

// What a kill between the renames of a removal of icon 1 leaves: icon.sys
// new, icon.dat and system.sys old, the rest of the change beside them. The
// change stops there because icon.dat is a directory for the moment.
void leave_removal_half_done(Scenario& pc) {
    const std::string dir = pc.host_path('C', "SKAVO/system");
    const std::string names_file = dir + "/icon.dat";
    std::filesystem::remove(names_file);
    std::filesystem::create_directories(names_file + "/inside");
    const pc::FileChangeResult r =
        pc::change_files(dir, {{"icon.sys", crlf(without(commands, 0))},
                               {"icon.dat", crlf(without(names, 0))},
                               {"system.sys", crlf(without(images, 1))}});
    ASSERT_TRUE(r.is_made);
    ASSERT_EQ(r.failed_name, "icon.dat");
    std::filesystem::remove_all(names_file);
    pc.write_file('C', "SKAVO/system/icon.dat", crlf(names));
}

TEST_F(IconTool, AChangeKilledBetweenItsRenamesIsFinishedAtTheNextStart) {
    leave_removal_half_done(pc);
    ASSERT_EQ(file("icon.sys"), crlf(without(commands, 0)));
    ASSERT_EQ(file("icon.dat"), crlf(names)); // out of step: icon 1's name is Bert's
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    expect_files(without(commands, 0), without(names, 0), without(images, 1));
    expect_no_leftovers();
    EXPECT_FALSE(pc.file_exists('C', std::string("SKAVO/system/") + pc::kChangeJournal));
    // The tool works on the finished tables: four icons, Bert the first.
    pick_by_number(5);
    EXPECT_TRUE(pc.wait_for_text("Kein Icon mit der Nummer 5 (1 bis 4).")) << pc.screen();
    pick_by_number(1);
    acknowledge("Icon 1 (Bert) ist entfernt.");
}

// Pixels of colour 0 where the names of the icon in cell i are drawn.
int name_pixels(const std::vector<uint32_t>& shot, int i) {
    const int x0 = cell_centre_x(i) - 78, y0 = cell_centre_y(i) + 1;
    int n = 0;
    for (int y = y0; y < y0 + 34; ++y)
        for (int x = x0; x < x0 + 156; ++x)
            n +=
                shot[size_t(y) * pc::kScreenWidth + size_t(x)] == (pc::kVgaPalette[0] | 0xFF000000);
    return n;
}

// The desktop's name box shows a name of 20 letters whole; the tool does too,
// on two rows: as many pixels as its two words drawn apart. W and M are the
// widest letters, so the name cannot fit one row.
TEST_F(IconTool, ALongNameIsShownWhole) {
    pc.write_file('C', "SKAVO/system/icon.dat",
                  crlf({"WWWWWWWWWW MMMMMMMMM", "WWWWWWWWWW", "MMMMMMMMM", "Dora", "Emil"}));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    const std::string shot = pc.host_path('A', "icons.png");
    ASSERT_EQ(pc.ctl({"shot", shot}).status, 0);
    const pc::PngPicture picture = pc::read_png(shot);
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    const std::vector<uint32_t>& pixels = picture.argb;
    ASSERT_EQ(picture.width, pc::kScreenWidth);
    EXPECT_GT(name_pixels(pixels, 3), 0);
    EXPECT_EQ(name_pixels(pixels, 1), name_pixels(pixels, 2) + name_pixels(pixels, 3));
    pc.key("Esc");
}

// The process of the tool on this PC: its program is the built icon tool and
// the launcher is among its parents.
pid_t tool_process(pid_t launcher) {
    const std::string tool = std::filesystem::canonical(Scenario::built_program("icon"));
    DIR* d = opendir("/proc");
    pid_t found = -1;
    while (const dirent* e = d ? readdir(d) : nullptr) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != tool)
            continue;
        for (pid_t p = pid; p > 1;) {
            std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close == std::string::npos) break;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) break;
            p = pid_t(parent);
            if (p == launcher) found = pid;
        }
    }
    if (d) closedir(d);
    return found;
}

TEST_F(IconTool, ADiskFullAfterSomeFilesLeavesEveryFileAsItWas) {
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 001 5"));
    const pid_t tool = tool_process(pc.launcher_pid());
    ASSERT_GT(tool, 0);
    // Room for the new icon.sys and icon.dat, not for the new system.sys.
    ASSERT_LT(crlf(without(commands, 0)).size(), 80u);
    ASSERT_GT(crlf(without(images, 1)).size(), 80u);
    const rlimit room{80, 80};
    ASSERT_EQ(prlimit(tool, RLIMIT_FSIZE, &room, nullptr), 0);
    pick_by_number(1);
    acknowledge("Nichts geaendert: C:\\SKAVO\\system\\system.sys - "
                "Diskette/Festplatte voll");
    expect_unchanged();
    expect_no_leftovers();
}

TEST_F(IconTool, AReadOnlyDirectoryLeavesEveryFileAsItWas) {
    const std::string dir = pc.host_path('C', "SKAVO/system");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (access(dir.c_str(), W_OK) == 0)
        GTEST_SKIP() << "a right to write into read-only directories";
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\icon.exe 002 5 NEU"));
    pick_by_number(1);
    acknowledge("Nichts geaendert: C:\\SKAVO\\system\\icon.dat - "
                "Pfad-/Datei-Zugriffsfehler");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    expect_unchanged();
}

} // namespace
