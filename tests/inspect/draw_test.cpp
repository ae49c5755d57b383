// skavo draw against the desktop's own drawing of the same file, and on a
// file with a refused line.
#include "pc/frame.hpp"
#include "pc/png.hpp"
#include "pc/video.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
    std::vector<uint32_t> pixels; // 0xFFRRGGBB
    int width = 0;
    int height = 0;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture read_picture(const std::string& path) {
    pc::PngPicture png = pc::read_png(path);
    EXPECT_TRUE(png.error.empty()) << path << ": " << png.error;
    return {std::move(png.argb), png.width, png.height};
}

uint32_t colour(int index) {
    return pc::kVgaPalette[index] | 0xFF000000;
}

// An icon that uses what image files use: colours, relative and absolute
// moves, scale, turns by quarters and by degrees, a fill, a line off its box.
constexpr const char* kIcon = "C4R20D20L20U20BF5P14,4\r\n"
                              "\r\n"
                              "S8TA30C2R10\r\n"
                              "A1C5NU5BM+2,+2\r\n"
                              "TA0S4C1M+3,-7BM40,40C3R50\r\n";

class Draw : public ::testing::Test {
  protected:
    Scenario::Result draw(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{Scenario::built_program("skavo"), "draw"};
        argv.insert(argv.end(), args.begin(), args.end());
        return pc.run(argv);
    }
    std::string out(const std::string& name) const { return pc.host_path('A', name); }

    Scenario pc;
};

// The desktop draws the file as icon 1 over a wallpaper of one white pixel;
// skavo draw at the icon's place gives the same picture above the task bar.
TEST_F(Draw, DrawsAsTheDesktopDraws) {
    pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\n");
    pc.write_file('C', "SKAVO/system/system.sys", "leer\r\nbild\r\n");
    pc.write_file('C', "SKAVO/system/icon.sys", "C:\\NICHTS.COM\r\n");
    pc.write_file('C', "SKAVO/system/icon.dat", "Bild\r\n");
    pc.write_file('C', "SKAVO/system/sound.dat", "NO\r\n");
    pc.write_file('C', "SKAVO/system/bilds.sys", "60\r\nkeiner\r\n");
    pc.write_file('C', "SKAVO/bitmaps/leer", "\r\n");
    pc.write_file('C', "SKAVO/system/icons/bild", kIcon);
    pc.link_program('C', "SKAVO/DESKMAIN.EXE", Scenario::built_program("deskmain"));
    ASSERT_TRUE(pc.boot("C:\\SKAVO\\DESKMAIN.EXE"));
    ASSERT_EQ(pc.ctl({"shot", out("desktop.png")}).status, 0);

    const Scenario::Result r = draw(
        {pc.host_path('C', "SKAVO/system/icons/bild"), "--at", "10,10", "--png", out("bild.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out("bild.png") + "\n");
    const Picture desktop = read_picture(out("desktop.png"));
    const Picture drawn = read_picture(out("bild.png"));
    ASSERT_EQ(drawn.width, pc::kScreenWidth);
    ASSERT_EQ(drawn.height, pc::kScreenHeight);
    int differing = 0, lit = 0;
    for (int y = 0; y < 456; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            if (x == 1 && y == 1) continue; // the wallpaper's pixel
            differing += desktop.at(x, y) != drawn.at(x, y);
            lit += drawn.at(x, y) != colour(0);
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 400) << "the icon was hardly drawn";
    EXPECT_EQ(drawn.at(20, 20), colour(14)); // inside the filled square
    EXPECT_EQ(drawn.at(70, 40), colour(3));  // the line beyond the icon's box
}

TEST_F(Draw, ScaleMakesEachPixelABlock) {
    pc.write_file('A', "bild", kIcon);
    ASSERT_EQ(draw({out("bild"), "--png", out("one.png")}).status, 0);
    ASSERT_EQ(draw({out("bild"), "--png", out("three.png"), "--scale", "3"}).status, 0);
    const Picture one = read_picture(out("one.png"));
    const Picture three = read_picture(out("three.png"));
    ASSERT_EQ(three.width, 3 * pc::kScreenWidth);
    ASSERT_EQ(three.height, 3 * pc::kScreenHeight);
    int differing = 0;
    for (int y = 0; y < three.height; ++y)
        for (int x = 0; x < three.width; ++x) differing += three.at(x, y) != one.at(x / 3, y / 3);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(one.at(10, 10), colour(14)); // the pen starts at 0,0
}

// Black outlines show on a background of another colour; a fill up to a
// black border stops there as it does over the wallpaper.
TEST_F(Draw, BackgroundIsTheColourTheFileIsDrawnOver) {
    pc.write_file('A', "rahmen", "C0R20D20L20U20BF5P14,0\r\n");
    ASSERT_EQ(
        draw({out("rahmen"), "--at", "10,10", "--png", out("b.png"), "--background", "3"}).status,
        0);
    const Picture p = read_picture(out("b.png"));
    EXPECT_EQ(p.at(5, 5), colour(3));
    EXPECT_EQ(p.at(20, 10), colour(0));  // the outline
    EXPECT_EQ(p.at(20, 20), colour(14)); // filled inside it
    EXPECT_EQ(p.at(40, 40), colour(3));  // and not beyond
    for (const char* wrong : {"16", "-1", "x"})
        EXPECT_EQ(draw({out("rahmen"), "--background", wrong}).status, 2) << wrong;
}

TEST_F(Draw, PictureIsNamedAfterTheFileInTheCurrentDirectory) {
    pc.write_file('A', "stern.txt", "R5\r\n");
    const std::string here = fs::current_path().string();
    ASSERT_EQ(chdir(pc.host_path('A').c_str()), 0);
    const Scenario::Result r = draw({"stern.txt"});
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stern.png\n");
    EXPECT_TRUE(pc.file_exists('A', "stern.png"));
}

// What was drawn before the refused command stays in the picture, as on the desktop.
TEST_F(Draw, RefusedLineIsReportedWithItsNumberAndCommand) {
    pc.write_file('A', "bild", "R5\r\n\r\nC4R3M10\r\nR5\r\n");
    const Scenario::Result r = draw({out("bild"), "--png", out("bild.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              out("bild") + ":3: Unzulässiger Funktionsaufruf: missing comma in M in \"M10\"\n");
    const Picture drawn = read_picture(out("bild.png"));
    EXPECT_EQ(drawn.at(4, 0), colour(15));
    EXPECT_EQ(drawn.at(8, 0), colour(4));
    EXPECT_EQ(drawn.at(9, 0), colour(0));
}

TEST_F(Draw, FilesThatCannotBeDrawn) {
    pc.write_file('A', "leer", "");
    struct Case {
        std::string file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {out("fehlt"), out("fehlt") + ": Datei nicht gefunden\n"},
        {out("nicht/da"), out("nicht/da") + ": Pfad nicht gefunden\n"},
        {out("leer"), out("leer") + ":1: Eingabe nach Dateiende: the file holds no line\n"},
    };
    for (const Case& c : cases) {
        const Scenario::Result r = draw({c.file, "--png", out("x.png")});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_FALSE(pc.file_exists('A', "x.png")) << "a picture of a file not read";
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {out("leer"), "--scale", "0"},
                                                 {out("leer"), "--at", "5"},
                                                 {out("leer"), "--at", "1,99999"},
                                                 {out("leer"), "--frob"}})
        EXPECT_EQ(draw(args).status, 2);
}

// The picture never replaces the file it is drawn from, by its own name, a
// link to it, or the default name of a file that ends in .png.
TEST_F(Draw, NeverDrawsOverItsOwnFile) {
    const std::string picture = "R5\r\n";
    pc.write_file('A', "keep", picture);
    pc.write_file('A', "alt.png", picture);
    fs::create_symlink(out("keep"), out("link.png"));
    const std::string here = fs::current_path().string();
    ASSERT_EQ(chdir(pc.host_path('A').c_str()), 0);
    const std::vector<std::vector<std::string>> calls = {
        {"keep", "--png", "keep"}, {"keep", "--png", out("link.png")}, {"alt.png"}};
    std::vector<Scenario::Result> results;
    for (const auto& args : calls) results.push_back(draw(args));
    ASSERT_EQ(chdir(here.c_str()), 0);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].back());
        EXPECT_EQ(results[i].status, 1);
        EXPECT_NE(results[i].err.find("is the file to draw: not drawn over itself"),
                  std::string::npos)
            << results[i].err;
    }
    EXPECT_EQ(pc.read_file('A', "keep"), picture);
    EXPECT_EQ(pc.read_file('A', "alt.png"), picture);
}

// /dev/zero once held it forever; a FIFO would too.
TEST_F(Draw, AFileThatMayNotEndIsRefusedUnread) {
    ASSERT_EQ(mkfifo(out("rohr").c_str(), 0600), 0);
    pc.write_file('A', "riesig", "R5\r\n");
    fs::resize_file(out("riesig"), 1024 * 1024 + 1);
    struct Case {
        std::string file, message;
    };
    for (const Case& c : {Case{"/dev/zero", "/dev/zero: no regular file but a device or FIFO"},
                          Case{out("rohr"), out("rohr") + ": no regular file but a device or FIFO"},
                          Case{out("riesig"), out("riesig") + ": larger than 1 MB"}}) {
        SCOPED_TRACE(c.file);
        const Scenario::Result r = draw({c.file, "--png", out("x.png")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    }
    EXPECT_FALSE(pc.file_exists('A', "x.png"));
}

// A file's or its name's control bytes could retitle or recolour the terminal.
TEST_F(Draw, ControlBytesAreShownEscaped) {
    const std::string name = "bild\x1b]0;x\x07";
    pc.write_file('A', name, "C4R3\x1b[2JM10\r\n");
    const Scenario::Result r = draw({out(name), "--png", out("bild.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ((r.out + r.err).find_first_of("\x1b\x07"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(out("bild^[]0;x^G") + ":1: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no command '^['"), std::string::npos) << r.err;
}

// Each verb's own synopsis is the one skavo --help and skavo-inspect give,
// and the help places icon k where the desktop does, counting from 1.
TEST_F(Draw, HelpTextsAgree) {
    const std::string skavo_help = pc.run({Scenario::built_program("skavo"), "--help"}).out;
    const std::string inspect_usage = pc.run({Scenario::built_program("skavo-inspect")}).err;
    for (const char* verb : {"check", "draw"}) {
        SCOPED_TRACE(verb);
        const std::string own = pc.run({Scenario::built_program("skavo"), verb, "--help"}).out;
        ASSERT_EQ(own.rfind("usage: skavo ", 0), 0u) << own;
        const std::string synopsis = own.substr(7, own.find('\n') - 7);
        EXPECT_NE(skavo_help.find(synopsis + "\n"), std::string::npos) << skavo_help;
        EXPECT_NE(inspect_usage.find(synopsis + "\n"), std::string::npos) << inspect_usage;
    }
    const std::string draw_help = draw({"--help"}).out;
    EXPECT_NE(draw_help.find("10+50*((k-1) mod 12),10+50*((k-1) div 12)"), std::string::npos)
        << draw_help;
}

} // namespace
