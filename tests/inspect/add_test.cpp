// Putting programs on the desktop from the host, on a small installation:
// skavo add, to an icon that deskmain runs on a click, and skavo draw --new.
// "Symbol anlegen", the desktop's own way, is tested with the apps.
#include "tests/support/disk_image_fixtures.hpp"
#include "tests/support/processes.hpp"
#include "tests/support/small_desktop.hpp"
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AddingPrograms : public SmallDesktop {
  protected:
    AddingPrograms() {
        host_ = pc.host_path('C') + "/../host";
        fs::create_directories(host_);
    }

    Scenario::Result add(std::vector<std::string> args) const {
        args.insert(args.begin(), {Scenario::built_program("skavo"), "add"});
        args.insert(args.end(), {"--drive", "C=" + pc.host_path('C')});
        return pc.run(args);
    }

    std::string host_file(const std::string& name, const std::string& bytes, mode_t mode) const {
        const std::string path = host_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        chmod(path.c_str(), mode);
        return path;
    }

    std::string host_;
};

TEST_F(AddingPrograms, SkavoAddPutsALinuxProgramAScriptAndADosProgramOnTheDesktop) {
    const Scenario::Result linux_program =
        add({Scenario::test_program("prog_args"), "--name", "Argumente"});
    EXPECT_EQ(linux_program.status, 0) << linux_program.err;
    EXPECT_NE(
        linux_program.out.find("icon 2 \"Argumente\": C:\\SKAVO\\PROGS\\PROG_ARG.EXE (linked)"),
        std::string::npos)
        << linux_program.out;
    const std::string script = host_file("notiz.sh", "#!/bin/sh\necho lief > SKRIPT.TXT\n", 0755);
    EXPECT_EQ(add({script}).status, 0);
    const std::string dos = host_file("spiel.com", "\xb4\x4c\xcd\x21", 0644);
    const Scenario::Result copied = add({dos, "--picture", "symbol"});
    EXPECT_EQ(copied.status, 0) << copied.err;

    EXPECT_EQ(
        table("icon.sys"),
        (std::vector<std::string>{"C:\\SKAVO\\PROGS\\SYMBOL.EXE", "C:\\SKAVO\\PROGS\\PROG_ARG.EXE",
                                  "C:\\SKAVO\\PROGS\\NOTIZ.EXE", "C:\\SKAVO\\PROGS\\SPIEL.EXE"}));
    EXPECT_EQ(table("icon.dat"),
              (std::vector<std::string>{"Symbol anlegen", "Argumente", "Notiz", "Spiel"}));
    EXPECT_EQ(table("system.sys"),
              (std::vector<std::string>{"wand", "symbol", "prog_arg", "notiz", "symbol"}));
    EXPECT_EQ(pc.read_file('C', "SKAVO/PROGS/SPIEL.EXE"), "\xb4\x4c\xcd\x21");
    EXPECT_TRUE(pc.file_exists('C', "SKAVO/system/icons/prog_arg"));

    const Scenario::Result listed = add({"--list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find(" 3  Notiz"), std::string::npos) << listed.out;

    // Both host programs run on a click on the desktop.
    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    click_icon(3);
    EXPECT_TRUE(wait_for_file("SKRIPT.TXT"));
    click_icon(2);
    EXPECT_TRUE(wait_for_file("ARGS.TXT"));
    EXPECT_EQ(pc.read_file('C', "SKRIPT.TXT"), "lief\n");
}

TEST_F(AddingPrograms, SkavoAddSaysWhatItRefusesAndChangesNothing) {
    const std::vector<std::string> before = table("icon.sys");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string program = Scenario::test_program("prog_args");
    for (const Case& c : {
             Case{{host_ + "/fehlt"}, 1, host_ + "/fehlt is not added: \"Nicht gefunden: "},
             Case{{program, "--name", "Zu\tviel"}, 1, "Steuerzeichen"},
             Case{{program, "--name",
                   "Gr\xc3\xbc\xc3\x9f"
                   "e"},
                  1,
                  "Schrift des Desktops"},
             Case{{program, "--name", "Ein Name mit mehr als zwanzig"}, 1, "hoechstens 20"},
             Case{{program, "--picture", "fehlt"}, 1, "Kein Bild"},
             Case{{"/dev/zero"},
                  1,
                  "/dev/zero is not added: \"Kein Programm: /dev/zero ist keine Datei\""},
             Case{{}, 2, "which PROGRAM"},
             Case{{program, "--bunt"}, 2, "unknown option"},
             Case{{"--remove", "7"}, 1, "skavo add: icon 7 is not removed: \"Kein Icon 7.\""},
             Case{{"--remove", "1"}, 1, "icon 1 is not removed: \"Das letzte Icon bleibt"},
         }) {
        SCOPED_TRACE(c.said);
        const Scenario::Result r = add(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(table("icon.sys"), before);
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/PROGS/PROG_ARG.EXE"));

    EXPECT_EQ(add({program}).status, 0);
    const Scenario::Result removed = add({"--remove", "2"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(table("icon.sys"), before);
}

// Line 1 of the bootstrap file names the installation, read as the desktop
// reads it; what keeps it from being read is said.
TEST_F(AddingPrograms, SkavoAddReadsTheInstallationFromTheBootstrapFile) {
    struct Case {
        const char* what;
        bool is_there;
        std::string bytes;
        const char* said;
    };
    for (const Case& c : {
             Case{"missing", false, "",
                  "cannot read the installation from C:\\vodoro.txt: \"Datei nicht gefunden\""},
             Case{"empty", true, "",
                  "cannot read the installation from C:\\vodoro.txt: \"Eingabe nach Dateiende\""},
             Case{"megabytes", true, std::string(2 << 20, 'x'),
                  "cannot read the installation from C:\\vodoro.txt: \"zu gross"},
         }) {
        SCOPED_TRACE(c.what);
        fs::remove(pc.host_path('C', "vodoro.txt"));
        if (c.is_there) pc.write_file('C', "vodoro.txt", c.bytes);
        const Scenario::Result r = add({"--list"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    pc.write_file('C', "vodoro.txt", "C:\\SKAVO\\\r\nC:\\ANDERS\\\r\n");
    const Scenario::Result listed = add({"--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(" 1  Symbol anlegen"), std::string::npos) << listed.out;
}

// Adds at once, as real processes: each that says 0 has its icon, whole,
// in all three tables, and nothing is left on the drive that no icon names.
TEST_F(AddingPrograms, AddsAtOnceAllLand) {
    constexpr int kAdds = 20;
    std::vector<pid_t> adds;
    const std::string skavo = Scenario::built_program("skavo");
    const std::string drive = "C=" + pc.host_path('C');
    for (int i = 1; i <= kAdds; ++i) {
        const std::string script = host_file("p" + std::to_string(i) + ".sh",
                                             "#!/bin/sh\necho " + std::to_string(i) + "\n", 0755);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(skavo.c_str(), skavo.c_str(), "add", script.c_str(), "--drive", drive.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        adds.push_back(pid);
    }
    int landed_by_status = 0;
    for (const pid_t pid : adds) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        landed_by_status += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(landed_by_status, kAdds);

    const std::vector<std::string> commands = table("icon.sys");
    EXPECT_EQ(commands.size(), size_t(kAdds + 1));
    EXPECT_EQ(table("icon.dat").size(), commands.size());
    EXPECT_EQ(table("system.sys").size(), commands.size() + 1);
    const std::vector<std::string> listed = table("icon.dat");
    const std::set<std::string> names(listed.begin(), listed.end());
    for (int i = 1; i <= kAdds; ++i) EXPECT_TRUE(names.count("P" + std::to_string(i))) << i;
    // Every program and picture on the drive is an icon's.
    size_t programs = 0, pictures = 0;
    for (auto e = fs::directory_iterator(pc.host_path('C', "SKAVO/PROGS"));
         e != fs::directory_iterator(); ++e)
        ++programs;
    for (auto e = fs::directory_iterator(pc.host_path('C', "SKAVO/system/icons"));
         e != fs::directory_iterator(); ++e)
        ++pictures;
    EXPECT_EQ(programs, commands.size());
    EXPECT_EQ(pictures, commands.size());
    for (const auto& e : fs::directory_iterator(pc.host_path('C', "SKAVO/system")))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    const Scenario::Result checked = pc.run({skavo, "check", "--drive", drive});
    EXPECT_NE(checked.out.find("\n0 errors"), std::string::npos) << checked.out;
}

// A name the PC takes for a device (CON, NUL, COM1 ...) is never made: the
// program and the picture get another, and a picture so named is refused.
TEST_F(AddingPrograms, NoProgramOrPictureGetsADevicesName) {
    const Scenario::Result added = add({host_file("CON.COM", "\xb4\x4c\xcd\x21", 0644)});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("C:\\SKAVO\\PROGS\\CON~1.EXE (copied), picture con1 (new)"),
              std::string::npos)
        << added.out;
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/PROGS/CON.EXE"));
    const Scenario::Result named = add({Scenario::test_program("prog_args"), "--picture", "nul"});
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("DOS-Geraets"), std::string::npos) << named.err;

    const Scenario::Result drawn = pc.run({Scenario::built_program("skavo"), "draw", "--new", "CON",
                                           "--drive", "C=" + pc.host_path('C')});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "C:\\SKAVO\\system\\icons\\con2\n");
    EXPECT_FALSE(pc.file_exists('C', "SKAVO/system/icons/CON"));
}

// A program an icon runs already, by its own path, through a link to it or,
// for a DOS program, as a copy, is refused with the icon; --again adds it.
// An archive made by zip as DOS software comes: unpacked under C:\SPIELE
// with its directories and long names, its one program on the icon; one of
// two programs only when named, the refused archive leaving nothing.
TEST_F(AddingPrograms, SkavoAddUnpacksAnArchiveAndPutsItsProgramOnTheDesktop) {
    const std::string mz("MZ\x90\x00", 4);
    fs::create_directories(host_ + "/spiel/Grafik Daten");
    host_file("spiel/ABENTEUR.EXE", mz, 0644);
    host_file("spiel/Grafik Daten/ein langer Name.dat", "Daten", 0644);
    fs::create_directories(host_ + "/zwei");
    host_file("zwei/A.EXE", mz + "A", 0644);
    host_file("zwei/B.EXE", mz + "B", 0644);
    const auto zip = [&](const std::string& archive, const std::string& dir) {
        const std::string command =
            "cd '" + host_ + "/" + dir + "' && zip -qr '" + host_ + "/" + archive + "' .";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    zip("Abenteuer.zip", "spiel");
    zip("zwei.zip", "zwei");

    const Scenario::Result added = add({host_ + "/Abenteuer.zip"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.out.find("icon 2 \"Abenteuer\": C:\\SPIELE\\ABENTEUE\\ABENTEUR.EXE"),
              std::string::npos)
        << added.out;
    EXPECT_EQ(pc.read_file('C', "SPIELE/ABENTEUE/Grafik Daten/ein langer Name.dat"), "Daten");
    EXPECT_EQ(table("icon.sys").back(), "C:\\SPIELE\\ABENTEUE\\ABENTEUR.EXE");

    const Scenario::Result two = add({host_ + "/zwei.zip"});
    EXPECT_EQ(two.status, 1);
    EXPECT_NE(two.err.find("--run NAME"), std::string::npos) << two.err;
    EXPECT_NE(two.err.find("Mehrere Programme im Archiv: A.EXE B.EXE"), std::string::npos);
    EXPECT_EQ(pc.entries('C', "SPIELE"), std::vector<std::string>{"ABENTEUE"});
    const Scenario::Result named = add({host_ + "/zwei.zip", "--run", "b.exe", "--name", "Bee"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(table("icon.sys").back(), "C:\\SPIELE\\ZWEI\\B.EXE");

    // Dropped onto the window: one German line.
    const Scenario::Result dropped = add({"--for-window", host_ + "/zwei.zip"});
    EXPECT_EQ(dropped.out, "Nicht aufgenommen: Mehrere Programme im Archiv: A.EXE B.EXE\n");
    EXPECT_EQ(add({host_ + "/zwei.zip", "--with-dir"}).status, 2);
    EXPECT_EQ(add({Scenario::test_program("prog_args"), "--run", "A.EXE"}).status, 2);
}

// A real DOS .COM from an archive stays beside its data file, under a name
// the icon runs, and from the icon it runs there and finds that file.
TEST_F(AddingPrograms, ADosProgramFromAnArchiveRunsBesideItsFiles) {
    fs::create_directories(host_ + "/leser");
    fs::copy_file(Scenario::test_program("readdata.com"), host_ + "/leser/LESEN.COM");
    host_file("leser/DATEN.TXT", "aus dem Archiv\r\n", 0644);
    const std::string command =
        "cd '" + host_ + "/leser' && zip -q '" + host_ + "/leser.zip' LESEN.COM DATEN.TXT";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Scenario::Result added = add({host_ + "/leser.zip"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(table("icon.sys").back(), "C:\\SPIELE\\LESER\\LESEN.EXE");
    EXPECT_EQ(pc.read_file('C', "SPIELE/LESER/LESEN.EXE"),
              pc.read_file('C', "SPIELE/LESER/LESEN.COM"));
    EXPECT_EQ(pc.entries('C', "SKAVO/PROGS"), std::vector<std::string>{"SYMBOL.EXE"});

    for (const char* tool : {"dosbox", "bwrap", "Xvfb"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    click_icon(2);
    ASSERT_TRUE(within(30, [&] { return pc.file_exists('C', "SPIELE/LESER/GELESEN.TXT"); }))
        << pc.screen();
    EXPECT_TRUE(within(
        5, [&] { return pc.read_file('C', "SPIELE/LESER/GELESEN.TXT") == "aus dem Archiv\r\n"; }));
    EXPECT_FALSE(pc.file_exists('C', "GELESEN.TXT"));
}

// The images an archive brings, made as they come (a CD by xorriso or
// genisoimage, a floppy by mtools), mounted for its program through its
// settings file; the archive's own settings stay.
TEST_F(AddingPrograms, AnArchivesDiskImagesAreMountedForItsProgram) {
    const bool has_iso = has_program("xorriso") || has_program("genisoimage");
    if (!has_iso && !has_program("mformat")) GTEST_SKIP() << "no xorriso, genisoimage or mtools";
    fs::create_directories(host_ + "/spiel/cd");
    host_file("spiel/SPIEL.EXE", std::string("MZ\x90\x00", 4), 0644);
    host_file("spiel/SPIEL.DBX", "[cpu]\r\ncycles=3000\r\n", 0644);
    host_file("spiel/cd/LIESMICH.TXT", "von der CD\r\n", 0644);
    std::vector<std::string> expected = {"[cpu]", "cycles=3000", "[autoexec]"};
    const std::string in = "cd '" + host_ + "/spiel' && ";
    if (has_iso) {
        const std::string make = has_program("xorriso")
                                     ? "xorriso -as mkisofs -quiet -o 'Das Spiel.iso' cd"
                                     : "genisoimage -quiet -o 'Das Spiel.iso' cd";
        ASSERT_EQ(std::system((in + make + " 2>/dev/null").c_str()), 0);
        expected.push_back("imgmount d DASSPI~1.ISO -t iso");
    }
    if (has_program("mformat") && has_program("mcopy")) {
        for (const char* disk : {"DISK1.IMA", "DISK2.IMA"})
            ASSERT_EQ(std::system((in + "mformat -C -f 1440 -i " + disk + " :: && mcopy -i " +
                                   disk + " cd/LIESMICH.TXT ::")
                                      .c_str()),
                      0);
        expected.push_back("imgmount a DISK1.IMA -t floppy");
        expected.push_back("imgmount b DISK2.IMA -t floppy");
    }
    fs::remove_all(host_ + "/spiel/cd");
    ASSERT_EQ(std::system((in + "zip -qr '" + host_ + "/spiel.zip' .").c_str()), 0);

    const Scenario::Result added = add({host_ + "/spiel.zip"});
    ASSERT_EQ(added.status, 0) << added.err;
    for (size_t i = 3; i < expected.size(); ++i)
        EXPECT_NE(added.out.find("mounted for it (C:\\SPIELE\\SPIEL\\SPIEL.DBX): " + expected[i]),
                  std::string::npos)
            << added.out;
    std::string lines;
    for (const std::string& line : expected) lines += line + "\r\n";
    EXPECT_EQ(pc.read_file('C', "SPIELE/SPIEL/SPIEL.DBX"), lines);

    // A CD alone: its program lies on the image, and that is said.
    if (!has_iso) return;
    fs::create_directories(host_ + "/nur");
    fs::rename(host_ + "/spiel/Das Spiel.iso", host_ + "/nur/SPIEL.ISO");
    ASSERT_EQ(std::system(("cd '" + host_ + "/nur' && zip -q ../nur.zip SPIEL.ISO").c_str()), 0);
    const Scenario::Result refused = add({host_ + "/nur.zip"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no program beside them: name one with --run NAME"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("nur Abbilder: SPIEL.ISO"), std::string::npos) << refused.err;
}

// The whole way of a CD game as it comes: a zip holding its program and its
// CD image, added, and from its icon the program reads the CD at D:.
TEST_F(AddingPrograms, AProgramFromAnArchiveReadsItsCdFromTheIcon) {
    for (const char* tool : {"dosbox", "bwrap", "Xvfb"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    fs::create_directories(host_ + "/spiel");
    if (!make_cd_image(host_ + "/spiel/SPIEL.ISO", {{"DATEN/GRUSS.TXT", "vom Abbild\r\n"}}))
        GTEST_SKIP() << "no xorriso";
    fs::copy_file(Scenario::test_program("readdata.com"), host_ + "/spiel/SPIEL.COM");
    const std::string command =
        "cd '" + host_ + "/spiel' && zip -q '" + host_ + "/spiel.zip' SPIEL.COM SPIEL.ISO";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Scenario::Result added = add({host_ + "/spiel.zip"});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_EQ(table("icon.sys").back(), "C:\\SPIELE\\SPIEL\\SPIEL.EXE");

    ASSERT_TRUE(pc.boot("Z:\\DESKMAIN.EXE"));
    click_icon(2);
    EXPECT_TRUE(within(30, [&] {
        return pc.read_file('C', "SPIELE/SPIEL/GELESEN.TXT") == "vom Abbild\r\n";
    })) << pc.screen();
}

TEST_F(AddingPrograms, AProgramOnTheDesktopAlreadyIsAddedOnlyWithAgain) {
    const std::string script = host_file("gruss.sh", "#!/bin/sh\necho hallo\n", 0755);
    const std::string dos = host_file("spiel.com", "\xb4\x4c\xcd\x21", 0644);
    ASSERT_EQ(add({script}).status, 0);
    ASSERT_EQ(add({dos}).status, 0);
    fs::create_symlink(script, host_ + "/anders.sh");
    struct Case {
        std::string program;
        std::string said;
    };
    for (const Case& c :
         {Case{script, "icon 2 \"Gruss\""}, Case{host_ + "/anders.sh", "icon 2 \"Gruss\""},
          Case{dos, "icon 3 \"Spiel\""}}) {
        SCOPED_TRACE(c.program);
        const std::vector<std::string> before = table("icon.sys");
        const Scenario::Result refused = add({c.program});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.said + " runs this program already; --again"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(table("icon.sys"), before);
        const Scenario::Result again = add({c.program, "--again"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(table("icon.sys").size(), before.size() + 1);
    }
    // Another program of the same bytes is another program.
    const std::string twin = host_file("zwilling.sh", "#!/bin/sh\necho hallo\n", 0755);
    EXPECT_EQ(add({twin}).status, 0);
}

TEST_F(AddingPrograms, SkavoDrawNewWritesAStartingPictureOnce) {
    const std::vector<std::string> draw{
        Scenario::built_program("skavo"), "draw", "--new", "eigen", "--drive",
        "C=" + pc.host_path('C')};
    const Scenario::Result made = pc.run(draw);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "C:\\SKAVO\\system\\icons\\eigen\n");
    const std::string picture = pc.read_file('C', "SKAVO/system/icons/eigen");
    EXPECT_EQ(picture.rfind("TA0S4\r\n", 0), 0u);
    // skavo draw draws it without a complaint, and a second --new keeps it.
    const Scenario::Result drawn = pc.run({Scenario::built_program("skavo"), "draw",
                                           pc.host_path('C', "SKAVO/system/icons/eigen"), "--png",
                                           pc.host_path('C', "eigen.png")});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    const Scenario::Result again = pc.run(draw);
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("gibt es schon"), std::string::npos) << again.err;
    EXPECT_EQ(pc.read_file('C', "SKAVO/system/icons/eigen"), picture);
}

} // namespace
