// A small installation whose one icon is "Symbol anlegen", on a Scenario PC,
// for the tests that put programs on the desktop and run them from there.
#pragma once
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

class SmallDesktop : public ::testing::Test {
  protected:
    SmallDesktop() {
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
    }

    // The lines of system\NAME, without their CR LF.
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

    Scenario pc;
};
