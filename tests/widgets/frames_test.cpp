/*
 * Checks the frame-drawing functions pixel by pixel on a headless screen. Expected pictures are
 * lists of coloured rectangles, and each picture is compared with the whole screen, so a stray
 * pixel outside the shape fails as well as a missing one inside. Further tests look at single
 * corner pixels, at drawing over an old button and at the untouched inside of a small frame. Each
 * drawing starts from a freshly painted background.
 */
#include "widgets/widgets.hpp"

#include "tests/support/headless.hpp"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// One rectangle of the finished look; where areas overlap the later one wins.
struct Area {
    // Both ends are inclusive, so x1 == x2 is a line one pixel wide.
    int x1, y1, x2, y2, colour;
};

// A drawing call and the picture it must leave. An empty look means that the call may not change
// any pixel.
struct Shape {
    const char* name;
    std::function<void()> draw;
    std::vector<Area> look; // everything else keeps the background
};

constexpr int background = 4; // a colour no shape uses

class Frames : public HeadlessPc {
  protected:
    // Each plane holds one bit of the colour for every pixel. Colour 4 is binary 0100, so plane 2
    // is filled with 0xFF and the other three with 0; colour 15 fills all four.
    void paint_background(int colour) {
        for (int p = 0; p < 4; ++p)
            std::memset(video().planes[p], (colour >> p) & 1 ? 0xFF : 0x00, pc::kPlaneBytes);
    }

    // Every pixel of the screen against the look; reports the first few misses.
    void expect_look(const std::vector<Area>& look, int rest, const char* name) {
        // Every wrong pixel is counted, but only the first five are printed, so a shifted shape
        // does not flood the log with thousands of lines.
        int misses = 0;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x) {
                int want = rest;
                // The loop runs on after a hit, which is what lets a later area override an
                // earlier one.
                for (const Area& a : look)
                    if (a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2) want = a.colour;
                if (pixel(x, y) != want && ++misses <= 5)
                    ADD_FAILURE() << name << " at (" << x << ", " << y << "): " << pixel(x, y)
                                  << ", want " << want;
            }
        EXPECT_EQ(misses, 0) << name;
    }
};

TEST_F(Frames, EachShapeCoversExactlyItsEdgesAndInterior) {
    // Sizes are offsets to the last pixel, not counts. The first window covers x 150 to 150 + 270
    // = 420 and y 100 to 100 + 120 = 220, with the title in the 16 rows 100 to 115 and the border
    // one pixel outside, at 149, 99, 421 and 221. A width of 0 therefore still gives a column one
    // pixel wide. In the clipped cases only the visible part is listed: the window at (-5, -10)
    // ends at x = 25 and y = 30, and its left and top lines at -6 and -11 are off the screen.
    const std::vector<Shape> shapes = {
        {"window",
         [] { draw_window(150, 100, 270, 120); },
         {{150, 116, 420, 220, 7},
          {150, 100, 420, 115, 1},
          {149, 99, 149, 220, 15},
          {149, 99, 420, 99, 15},
          {421, 100, 421, 221, 0},
          {149, 221, 421, 221, 0}}},
        {"field",
         [] { draw_field(270, 160, 140); },
         {{270, 160, 410, 177, 15},
          {269, 159, 269, 177, 0},
          {269, 159, 410, 159, 0},
          {411, 159, 411, 178, 7},
          {269, 178, 411, 178, 7}}},
        {"panel",
         [] { draw_panel(56, 458, 570); },
         {{56, 458, 626, 478, 7},
          {55, 457, 55, 478, 15},
          {55, 457, 626, 457, 15},
          {627, 457, 627, 479, 0},
          {55, 479, 627, 479, 0}}},
        {"button raised",
         [] { draw_button_raised(3, 458); },
         {{3, 458, 53, 478, 7},
          {2, 457, 2, 478, 15},
          {2, 457, 53, 457, 15},
          {54, 457, 54, 479, 0},
          {2, 479, 54, 479, 0}}},
        {"button pressed",
         [] { draw_button_pressed(3, 458); },
         {{3, 458, 53, 478, 7},
          {2, 457, 2, 478, 0},
          {2, 457, 53, 457, 0},
          {54, 457, 54, 479, 15},
          {2, 479, 54, 479, 15}}},
        {"small frame raised",
         [] { draw_small_frame_raised(545, 460); },
         {{545, 460, 619, 460, 15},
          {545, 461, 545, 474, 15},
          {545, 475, 620, 475, 0},
          {620, 460, 620, 475, 0}}},
        {"small frame pressed",
         [] { draw_small_frame_pressed(545, 460); },
         {{545, 460, 619, 460, 0},
          {545, 461, 545, 474, 0},
          {545, 475, 620, 475, 15},
          {620, 460, 620, 475, 15}}},
        {"window of width 0",
         [] { draw_window(10, 10, 0, 20); },
         {{10, 26, 10, 30, 7},
          {10, 10, 10, 25, 1},
          {9, 9, 9, 30, 15},
          {9, 9, 10, 9, 15},
          {11, 10, 11, 31, 0},
          {9, 31, 11, 31, 0}}},
        {"field of width 0",
         [] { draw_field(10, 10, 0); },
         {{10, 10, 10, 27, 15},
          {9, 9, 9, 27, 0},
          {9, 9, 10, 9, 0},
          {11, 9, 11, 28, 7},
          {9, 28, 11, 28, 7}}},
        {"panel of width 0",
         [] { draw_panel(10, 10, 0); },
         {{10, 10, 10, 30, 7},
          {9, 9, 9, 30, 15},
          {9, 9, 10, 9, 15},
          {11, 9, 11, 31, 0},
          {9, 31, 11, 31, 0}}},
        {"window clipped at the top left",
         [] { draw_window(-5, -10, 30, 40); },
         {{0, 0, 25, 30, 7}, {0, 0, 25, 5, 1}, {26, 0, 26, 31, 0}, {0, 31, 26, 31, 0}}},
        {"button clipped at the bottom right",
         [] { draw_button_raised(620, 470); },
         {{620, 470, 639, 479, 7}, {619, 469, 619, 479, 15}, {619, 469, 639, 469, 15}}},
        {"panel wholly off the screen", [] { draw_panel(-300, 600, 100); }, {}},
    };
    for (const Shape& s : shapes) {
        // Without repainting, pixels left by the previous shape could hide something this one
        // fails to draw.
        paint_background(background);
        s.draw();
        expect_look(s.look, background, s.name);
    }
}

// Where two border lines of different colours meet, the corner pixel tells which of them owns it.
// For the window, the top left corner is light (15) and the bottom left dark (0), while the top
// right belongs to neither line and keeps the background.
TEST_F(Frames, CornerPixelsShowTheOrderOfTheSteps) {
    struct Corner {
        const char* name;
        std::function<void()> draw;
        int x, y, colour;
    };
    // The points follow from the arguments: a field at x = 220 with width 190 ends at 410, so its
    // right border is at 411. A button at (190, 200) ends at (240, 220), which puts its bottom
    // left corner at (189, 221).
    const std::vector<Corner> corners = {
        {"window top right not drawn", [] { draw_window(150, 100, 270, 120); }, 421, 99,
         background},
        {"window top left", [] { draw_window(150, 100, 270, 120); }, 149, 99, 15},
        {"window bottom left", [] { draw_window(150, 100, 270, 120); }, 149, 221, 0},
        {"window bottom right", [] { draw_window(150, 100, 270, 120); }, 421, 221, 0},
        {"window title", [] { draw_window(150, 100, 270, 120); }, 420, 115, 1},
        {"window body", [] { draw_window(150, 100, 270, 120); }, 150, 116, 7},
        {"field top right", [] { draw_field(220, 160, 190); }, 411, 159, 7},
        {"field bottom left", [] { draw_field(220, 160, 190); }, 219, 178, 7},
        {"panel top right", [] { draw_panel(3, 435, 120); }, 124, 434, 0},
        {"panel bottom left", [] { draw_panel(3, 435, 120); }, 2, 456, 0},
        {"raised button top right", [] { draw_button_raised(3, 458); }, 54, 457, 0},
        {"pressed button top right", [] { draw_button_pressed(3, 458); }, 54, 457, 15},
        {"raised button bottom left", [] { draw_button_raised(190, 200); }, 189, 221, 0},
        {"pressed button bottom left", [] { draw_button_pressed(190, 200); }, 189, 221, 15},
        {"raised frame bottom left", [] { draw_small_frame_raised(545, 460); }, 545, 475, 0},
        {"raised frame top right", [] { draw_small_frame_raised(545, 460); }, 620, 460, 0},
        {"pressed frame bottom left", [] { draw_small_frame_pressed(545, 460); }, 545, 475, 15},
        {"pressed frame top right", [] { draw_small_frame_pressed(545, 460); }, 620, 460, 15},
    };
    for (const Corner& c : corners) {
        paint_background(background);
        c.draw();
        EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.name;
    }
}

TEST_F(Frames, RedrawingAButtonWipesItsCaption) {
    paint_background(background);
    draw_button_pressed(190, 200);
    // One light pixel inside the button stands in for a caption; the raised button drawn next must
    // cover it with 7.
    pc::set_pixel(video(), 200, 210, 15);
    draw_button_raised(190, 200);
    EXPECT_EQ(pixel(200, 210), 7);
    // The last pixel of the face, at 190 + 50 and 200 + 20, followed by the top pixel of the dark
    // right border one column further on.
    EXPECT_EQ(pixel(240, 220), 7);
    EXPECT_EQ(pixel(241, 199), 0);
}

TEST_F(Frames, SmallFrameLeavesItsInteriorAlone) {
    paint_background(15);
    draw_small_frame_raised(545, 460);
    // The interior is what lies between the lines at x 545 and 620 and y 460 and 475. ASSERT ends
    // the test at the first wrong pixel.
    for (int y = 461; y <= 474; ++y)
        for (int x = 546; x <= 619; ++x) ASSERT_EQ(pixel(x, y), 15) << x << ", " << y;
    // Shows that the frame was drawn at all; an empty drawing call would also leave the interior
    // alone.
    EXPECT_EQ(pixel(620, 474), 0);
}

} // namespace
