// What the engine's US keyboard is given for a key of the PC's keyboard.
#include "pc/engine_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "+50 -50" for a press and a release of keycode 50.
std::string strokes(pc::Key key) {
    std::string out;
    for (const pc::KeyEvent& e : pc::key_strokes(key))
        out += (out.empty() ? "" : " ") + std::string(e.is_down ? "+" : "-") +
               std::to_string(e.keycode);
    return out;
}

TEST(EngineKeys, TypeWhatAUsKeyboardTypes) {
    const struct {
        pc::Key key;
        const char* strokes;
    } cases[] = {
        {{'a', 0}, "+38 -38"},
        {{'A', 0}, "+50 +38 -38 -50"}, // Shift
        {{'1', 0}, "+10 -10"},
        {{'!', 0}, "+50 +10 -10 -50"},
        {{'\\', 0}, "+51 -51"},
        {{'~', 0}, "+50 +49 -49 -50"},
        {{' ', 0}, "+65 -65"},
        {{13, 0x1C}, "+36 -36"},                        // Enter
        {{3, 0x2E}, "+37 +54 -54 -37"},                 // Ctrl+C
        {{0, 0}, "+37 +127 -127 -37"},                  // Ctrl+Break
        {{0, 0x48}, "+111 -111"},                       // Up, the grey one
        {{0, 0x3B}, "+67 -67"},                         // F1
        {{0, 0x86}, "+96 -96"},                         // F12
        {{0x84, 0}, "+64 +87 -87 +89 -89 +88 -88 -64"}, // a umlaut: Alt and 132 on the keypad
        {{0, 0x99}, ""},                                // no such key
    };
    for (const auto& c : cases)
        EXPECT_EQ(strokes(c.key), c.strokes) << int(c.key.character) << "/" << int(c.key.scan_code);
}

TEST(EngineKeys, TheEnginesOwnKeysAreKnown) {
    constexpr uint8_t kF1 = 67, kF2 = 68, kF9 = 75, kF12 = 96, kEnter = 36, kX = 53;
    EXPECT_TRUE(pc::is_engine_hot_key(kF9, true, false));  // Ctrl+F9 ends it
    EXPECT_TRUE(pc::is_engine_hot_key(kF1, true, false));  // Ctrl+F1 its key mapper
    EXPECT_TRUE(pc::is_engine_hot_key(kF12, false, true)); // Alt+F12 its speed
    EXPECT_TRUE(pc::is_engine_hot_key(kEnter, false, true));
    EXPECT_TRUE(pc::is_engine_hot_key(pc::kKeycodePause, false, true));
    EXPECT_FALSE(pc::is_engine_hot_key(kF2, true, false)); // programs' own
    EXPECT_FALSE(pc::is_engine_hot_key(kF1, false, true)); // Alt+F1, a file manager's
    EXPECT_FALSE(pc::is_engine_hot_key(kF9, false, false));
    EXPECT_FALSE(pc::is_engine_hot_key(kX, true, true));
    EXPECT_FALSE(pc::is_engine_hot_key(pc::kKeycodePause, true, false)); // Ctrl+Break
}

} // namespace
