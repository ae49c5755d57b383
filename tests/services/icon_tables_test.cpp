// The icon tables as one: an icon's three lines come and go together, and
// what the desktop cannot take is refused before anything is written.
#include "services/icon_tables.hpp"
#include "tests/support/drive_files.hpp"
#include "tests/support/headless.hpp"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class IconTableFiles : public HeadlessPc {
  protected:
    void install(int icons) {
        std::vector<std::string> commands, names, images{"wand"};
        for (int i = 1; i <= icons; ++i) {
            commands.push_back("C:\\P\\" + std::to_string(i) + ".EXE");
            names.push_back("Nr " + std::to_string(i));
            images.push_back("bild" + std::to_string(i));
        }
        write_host_file('C', "SKAVO/system/icon.sys", crlf(commands));
        write_host_file('C', "SKAVO/system/icon.dat", crlf(names));
        write_host_file('C', "SKAVO/system/system.sys", crlf(images));
    }
    std::string table(const char* name) {
        return read_host_file('C', std::string("SKAVO/system/") + name);
    }
    IconTables read() {
        IconTables t;
        EXPECT_EQ(read_icon_tables("C:\\SKAVO\\", t), "");
        return t;
    }
};

TEST_F(IconTableFiles, AnAppendedIconGetsALineInEachTable) {
    install(2);
    const IconTables old = read();
    IconTables t = old;
    EXPECT_EQ(append_icon(t, "C:\\P\\NEU.EXE", "Neu", "neubild"), "");
    EXPECT_EQ(write_icon_tables(old, t), "");
    EXPECT_EQ(table("icon.sys"), crlf({"C:\\P\\1.EXE", "C:\\P\\2.EXE", "C:\\P\\NEU.EXE"}));
    EXPECT_EQ(table("icon.dat"), crlf({"Nr 1", "Nr 2", "Neu"}));
    EXPECT_EQ(table("system.sys"), crlf({"wand", "bild1", "bild2", "neubild"}));
}

// Lines past the icons (a name of no icon) stay behind the new icon's own.
TEST_F(IconTableFiles, AnAppendedIconFollowsTheLastIconInShortAndLongTables) {
    install(2);
    write_host_file('C', "SKAVO/system/icon.dat", crlf({"Nr 1"}));
    write_host_file('C', "SKAVO/system/system.sys", crlf({"wand", "bild1", "bild2", "rest"}));
    const IconTables old = read();
    IconTables t = old;
    EXPECT_EQ(append_icon(t, "C:\\P\\NEU.EXE", "Neu", "neubild"), "");
    EXPECT_EQ(write_icon_tables(old, t), "");
    EXPECT_EQ(table("icon.dat"), crlf({"Nr 1", "", "Neu"}));
    EXPECT_EQ(table("system.sys"), crlf({"wand", "bild1", "bild2", "neubild", "rest"}));
}

TEST_F(IconTableFiles, WhatTheDesktopCannotTakeIsRefused) {
    install(kMaxIcons);
    IconTables full = read();
    EXPECT_EQ(append_icon(full, "C:\\P\\X.EXE", "X", "x"),
              "Kein Platz: der Desktop zeigt hoechstens 96 Icons.");
    EXPECT_EQ(full.count(), kMaxIcons);

    install(1);
    IconTables one = read();
    EXPECT_NE(remove_icon(one, 1), "");
    EXPECT_NE(remove_icon(one, 2), "");
    for (const std::string& name : {std::string("A\x1b[2J"), std::string("Bell\a"),
                                    std::string("Tab\t"), std::string("Del\x7f")}) {
        SCOPED_TRACE(name);
        EXPECT_NE(rename_icon(one, 1, name).find("Steuerzeichen"), std::string::npos);
        EXPECT_NE(append_icon(one, "C:\\P\\X.EXE", name, "x").find("Steuerzeichen"),
                  std::string::npos);
    }
    EXPECT_EQ(one.names.lines, std::vector<std::string>{"Nr 1"});
    EXPECT_EQ(one.count(), 1);
    EXPECT_EQ(rename_icon(one, 1, "Gr\x81n"), ""); // an umlaut is text
}

TEST_F(IconTableFiles, OnlyTheTablesThatChangeAreWritten) {
    install(3);
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(host_path('C', "SKAVO/system/icon.sys").c_str(), &before), 0);
    const IconTables old = read();
    IconTables t = old;
    ASSERT_EQ(rename_icon(t, 2, "Zwei"), "");
    EXPECT_EQ(write_icon_tables(old, t), "");
    ASSERT_EQ(stat(host_path('C', "SKAVO/system/icon.sys").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "icon.sys was replaced";
    EXPECT_EQ(table("icon.dat"), crlf({"Nr 1", "Zwei", "Nr 3"}));
}

TEST_F(IconTableFiles, ATableThatIsNoFileIsNotRead) {
    install(2);
    const std::string names = host_path('C', "SKAVO/system/icon.dat");
    ASSERT_EQ(unlink(names.c_str()), 0);
    ASSERT_EQ(mkfifo(names.c_str(), 0600), 0);
    IconTables t;
    EXPECT_EQ(read_icon_tables("C:\\SKAVO\\", t),
              "Nicht lesbar: C:\\SKAVO\\system\\icon.dat - keine gewoehnliche Datei");
}

// Another program changed the tables after this one read them: writing what
// this one made of its reading would undo that change, so nothing is written.
TEST_F(IconTableFiles, AChangeMadeSinceTheReadIsNotUndone) {
    install(3);
    const IconTables old = read();
    write_host_file('C', "SKAVO/system/icon.dat", crlf({"Anders", "Nr 2", "Nr 3"}));
    IconTables t = old;
    ASSERT_EQ(remove_icon(t, 2), "");
    EXPECT_EQ(write_icon_tables(old, t),
              "Nichts geaendert: C:\\SKAVO\\system\\icon.dat wurde inzwischen von einem anderen "
              "Programm geaendert");
    EXPECT_EQ(table("icon.dat"), crlf({"Anders", "Nr 2", "Nr 3"}));
    EXPECT_EQ(table("icon.sys"), crlf({"C:\\P\\1.EXE", "C:\\P\\2.EXE", "C:\\P\\3.EXE"}));
}

} // namespace
