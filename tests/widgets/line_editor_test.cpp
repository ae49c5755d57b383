// The line editor with the keys a user types, in both modes, with the fields
// and limits of the desktop's two dialogs. The editor runs on a thread of its
// own as a program would; the test types as the keyboard does and waits for
// it to come to rest between strokes.
#include "widgets/line_editor.hpp"

#include "font/font.hpp"
#include "services/mouse.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"
#include "widgets/widgets.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keys that arrive together, with no poll between them.
using Stroke = std::vector<pc::Key>;
using Typing = std::vector<Stroke>;

constexpr pc::Key enter{13, 0x1C}, esc{27, 0x01}, tab{9, 0x0F}, up{0, 0x48}, left{0, 0x4B};

// One stroke per character; "\b" is Backspace, "\r" Enter.
Typing keys(std::string_view text) {
    Typing typed;
    for (const char c : text) typed.push_back({{uint8_t(c), 0}});
    return typed;
}
Typing together(std::string_view text) {
    Stroke stroke;
    for (const char c : text) stroke.push_back({uint8_t(c), 0});
    return {stroke};
}
Typing operator+(Typing a, const Typing& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Typing operator+(Typing a, pc::Key b) {
    a.push_back({b});
    return a;
}
Typing operator+(pc::Key a, const Typing& b) {
    return Typing{{a}} + b;
}

struct EditCase {
    const char* what;
    EditMode mode;
    Typing typed;
    EditEnd end;
    std::string text;  // edit_text afterwards
    std::string shown; // what the field shows, drawn from the text position
};

// The rename dialog's field for the bounded mode, the run dialog's for the scrolling one.
struct Setting {
    Field field;
    int16_t text_x, text_y, key_limit;
};
Setting setting_of(EditMode mode) {
    return mode == EditMode::bounded ? Setting{{270, 160, 140}, 272, 163, 9}
                                     : Setting{{220, 160, 190}, 222, 162, 25};
}

const std::string letters = "abcdefghijklmnopqrstuvwxyz1234"; // 30

class LineEditor : public HeadlessPc {
  protected:
    LineEditor() {
        open_screen();
        capture_font();
        MouseRegisters m;
        int16_t show = 1;
        mouse_call(show, m.buttons, m.x, m.y, m.left_down, m.right_down, 1);
    }

    bool is_pointer_shown() { return block().mouse.is_shown != 0; }

    // The field with the pen at the text position, as a dialog leaves them.
    void clear_field(const Setting& s) {
        clear_screen();
        draw_field(s.field.x, s.field.y, s.field.w);
        text_pen.x = s.text_x;
        text_pen.y = s.text_y;
        text_pen.colour = 0;
        text_pen.style = 0;
    }

    std::vector<int> field_pixels(const Field& f) {
        std::vector<int> pixels;
        for (int y = f.y - 1; y <= f.y + 18; ++y)
            for (int x = f.x - 1; x <= f.x + f.w + 1; ++x) pixels.push_back(pixel(x, y));
        return pixels;
    }

    void run(const EditCase& c) {
        const Setting s = setting_of(c.mode);
        clear_field(s);
        std::atomic<bool> is_done{false};
        EditEnd end{};
        std::thread editor([&] {
            end = edit_line(s.field, s.key_limit, c.mode);
            is_done = true;
        });
        const auto has_ended = [&] { return is_done.load(); };
        const int64_t timeout_ns = 10'000'000'000;
        EXPECT_EQ(pc::wait_until_idle(block(), timeout_ns, has_ended), pc::IdleWait::idle);
        EXPECT_FALSE(is_pointer_shown()) << "while editing";
        for (const Stroke& stroke : c.typed) {
            EXPECT_FALSE(is_done) << "ended before all keys were typed";
            for (const pc::Key k : stroke) EXPECT_TRUE(pc::push_key(block().keyboard, k));
            pc::notify_input(block());
            pc::wait_until_idle(block(), timeout_ns, has_ended);
        }
        // An editor still waiting is let go, so that the test can end.
        for (int i = 0; i < 3 && !is_done; ++i) {
            ADD_FAILURE() << "still editing";
            pc::push_key(block().keyboard, enter);
            pc::wait_until_idle(block(), timeout_ns, has_ended);
        }
        editor.join();
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(edit_text, c.text);
        EXPECT_TRUE(is_pointer_shown()) << "after editing";

        const std::vector<int> shown = field_pixels(s.field);
        clear_field(s);
        draw_text(c.shown);
        const std::vector<int> wanted = field_pixels(s.field);
        size_t differing = 0;
        for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != wanted[i];
        EXPECT_EQ(differing, 0u) << "pixels where the field does not show \"" << c.shown << '"';
    }
};

TEST_F(LineEditor, KeysInBothModes) {
    const auto bounded = EditMode::bounded, scrolling = EditMode::scrolling;
    const auto taken = EditEnd::taken, cancelled = EditEnd::cancelled;
    const std::string past_25 = letters.substr(0, 26), last_24_of_26 = letters.substr(2, 24);
    const EditCase cases[] = {
        {"Enter ends and is not part of the text", bounded, keys("NEU\r"), taken, "NEU", "NEU"},
        {"Enter at once", bounded, keys("\r"), taken, "", ""},
        {"the ninth character ends it", bounded, keys("ABCDEFGHI"), taken, "ABCDEFGHI",
         "ABCDEFGHI"},
        {"Backspace does not count", bounded, keys("AB\bCDEFGHI"), taken, "ACDEFGHI", "ACDEFGHI"},
        {"Backspace redraws what is left", bounded, keys("ABC\b\r"), taken, "AB", "AB"},
        {"Backspace on nothing", bounded, keys("\b\bX\r"), taken, "X", "X"},
        {"Esc cancels and keeps what was typed", bounded, keys("AB") + esc, cancelled, "AB", "AB"},
        {"an arrow enters nothing", bounded, up + keys("NEU\r"), taken, "NEU", "NEU"},
        {"an arrow is no key of the nine", bounded, keys("ABCD") + left + keys("EFGHI"), taken,
         "ABCDEFGHI", "ABCDEFGHI"},
        {"control characters enter nothing", bounded,
         keys("A") + tab +
             keys("B\x1a\x07"
                  "C\r"),
         taken, "ABC", "ABC"},
        {"an umlaut enters nothing", bounded,
         keys("M\x84"
              "d\r"),
         taken, "Md", "Md"},
        {"a key twice without an empty poll between counts once", bounded,
         together("AA") + keys("B\r"), taken, "AB", "AB"},
        {"a key twice with an empty poll between counts twice", bounded, keys("AA\r"), taken, "AA",
         "AA"},

        {"Enter ends; blanks are text", scrolling, keys("C:\\X.EXE a  b\r"), taken,
         "C:\\X.EXE a  b", "C:\\X.EXE a  b"},
        {"25 keys show the whole text", scrolling, keys(letters.substr(0, 25) + "\r"), taken,
         letters.substr(0, 25), letters.substr(0, 25)},
        {"past 25 keys the last 24 show", scrolling, keys(past_25 + "\r"), taken, past_25,
         last_24_of_26},
        {"30 keys show the last 24", scrolling, keys(letters + "\r"), taken, letters,
         letters.substr(6)},
        {"Backspace past 25 keys redraws all from the start", scrolling, keys(letters + "\b\r"),
         taken, letters.substr(0, 29), letters.substr(0, 29)},
        {"the next key shows the end again", scrolling, keys(letters + "\bx\r"), taken,
         letters.substr(0, 29) + "x", letters.substr(6, 23) + "x"},
        {"an arrow is no key of the 25", scrolling,
         keys(letters.substr(0, 24)) + left + keys(letters.substr(24, 1) + "\r"), taken,
         letters.substr(0, 25), letters.substr(0, 25)},
        {"Esc cancels and keeps what was typed", scrolling, keys("dir") + esc, cancelled, "dir",
         "dir"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        run(c);
    }
}

// edit_text keeps the result until the next call, which starts empty.
TEST_F(LineEditor, EachCallStartsWithAnEmptyText) {
    run({"first", EditMode::bounded, keys("ALT\r"), EditEnd::taken, "ALT", "ALT"});
    run({"second", EditMode::bounded, keys("N\r"), EditEnd::taken, "N", "N"});
}

} // namespace
