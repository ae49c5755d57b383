// The built programs come from a read-only system drive Z:; a drive the user
// named is left as it is.
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every entry below dir with what it holds: a file's bytes, a link's target.
std::map<std::string, std::string> tree_of(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        // Links are asked for first because is_directory follows them: a link to a directory would
        // otherwise be noted as "<DIR>" and its target lost.
        if (e.is_symlink())
            tree[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            tree[name] = "<DIR>";
        else {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            tree[name] = s.str();
        }
    }
    return tree;
}

TEST(SystemDrive, AUsersDrivesAreLeftAsTheyAre) {
    Scenario pc;
    pc.write_file('C', "AUTOEXEC.BAT", "@ECHO OFF\r\nVER\r\n");
    pc.write_file('C', "SKAVO/system/icon.sys", "C:\\SKAVO\\PROGS\\HALLO.EXE\r\n");
    // An empty directory has its own entry in the tree, so removing it or putting something into
    // it shows in the comparison.
    pc.make_directory('A', "LEER");
    // Taken before the boot and compared only after the exit, so that writes while starting or
    // switching off count too.
    const auto c_before = tree_of(pc.host_path('C')), a_before = tree_of(pc.host_path('A'));
    ASSERT_TRUE(pc.boot());
    EXPECT_TRUE(pc.shows("Skavo DOS Version 1.0")) << pc.screen();
    pc.type("EXIT");
    pc.key("Enter");
    EXPECT_EQ(pc.wait_for_exit(), 0);
    EXPECT_EQ(tree_of(pc.host_path('C')), c_before);
    EXPECT_EQ(tree_of(pc.host_path('A')), a_before);
}

TEST(SystemDrive, HoldsTheInterpreterAndIsNeverWritten) {
    Scenario pc;
    // Gives the COPY lines a source that can be read, so that a refusal is due to the target.
    pc.write_file('C', "NEU.TXT", "neu\r\n");
    ASSERT_TRUE(pc.boot());
    pc.type_line("DIR Z:\\");
    EXPECT_TRUE(pc.shows_part("COMMAND  COM")) << pc.screen();
    // Existing and new names, wildcards and joined copies all get the same answer. Even RD of
    // Z:\NEU, which the refused MD never made, must report denied access.
    for (const char* line :
         {"DEL Z:\\COMMAND.COM", "MD Z:\\NEU", "DEL Z:\\*.*", "COPY NEU.TXT Z:\\COMMAND.COM",
          "COPY NEU.TXT Z:\\", "COPY NEU.TXT+NEU.TXT Z:\\NEU.TXT", "REN Z:\\COMMAND.COM NEU.COM",
          "REN Z:\\*.COM *.ALT", "RD Z:\\NEU"}) {
        // Without clearing, the message left by the line before would satisfy the next check.
        pc.type_line("CLS");
        pc.type_line(line);
        EXPECT_TRUE(pc.shows("Zugriff verweigert")) << line << "\n" << pc.screen();
    }
    pc.type_line("CLS");
    pc.type_line("Z:");
    pc.type_line("DIR");
    EXPECT_TRUE(pc.shows_part("COMMAND  COM")) << pc.screen();
    // Covers the refused MD, COPY and REN at once; the CLS above removed the typed lines, which
    // contain NEU themselves.
    EXPECT_FALSE(pc.shows_part("NEU")) << pc.screen();
    EXPECT_TRUE(pc.shows("Z:\\>")) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
}

} // namespace
