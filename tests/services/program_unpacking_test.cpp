// DOS software from an archive: unpacked under C:\SPIELE\ with its names and
// directories, nothing outside, bombs and hostile entries refused leaving
// nothing behind, and the program for the icon chosen.
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "services/program_unpacking.hpp"
#include "tests/support/drive_files.hpp"
#include "tests/support/headless.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name;
    std::string bytes;
    mode_t type = AE_IFREG;
    std::string link; // a symbolic or, with is_hard, a hard link's target
    bool is_hard = false;
    size_t zeros = 0; // that many zero bytes instead of bytes
};

Item file(std::string name, std::string bytes) {
    Item item;
    item.name = std::move(name);
    item.bytes = std::move(bytes);
    return item;
}
Item other(std::string name, mode_t type, std::string link = "", bool is_hard = false) {
    Item item = file(std::move(name), "");
    item.type = type;
    item.link = std::move(link);
    item.is_hard = is_hard;
    return item;
}
Item zeros(std::string name, size_t count) {
    Item item = file(std::move(name), "");
    item.zeros = count;
    return item;
}

// Zip holds no device, FIFO or hard link: those come in a tar, which the
// unpacking reads all the same.
enum class Format { zip, seven_zip, tar };

void make_archive(const std::string& path, const std::vector<Item>& items,
                  Format format = Format::zip) {
    archive* a = archive_write_new();
    if (format == Format::zip)
        archive_write_set_format_zip(a);
    else if (format == Format::seven_zip)
        archive_write_set_format_7zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    const std::string block(1 << 20, '\0');
    for (const Item& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_filetype(e, item.type);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 700000000, 0);
        if (!item.link.empty()) {
            if (item.is_hard)
                archive_entry_set_hardlink(e, item.link.c_str());
            else
                archive_entry_set_symlink(e, item.link.c_str());
        }
        const size_t size = item.type == AE_IFREG && item.link.empty()
                                ? (item.zeros ? item.zeros : item.bytes.size())
                                : 0;
        archive_entry_set_size(e, la_int64_t(size));
        archive_write_header(a, e);
        if (item.zeros) {
            for (size_t done = 0; done < item.zeros; done += block.size())
                archive_write_data(a, block.data(), std::min(block.size(), item.zeros - done));
        } else if (size) {
            archive_write_data(a, item.bytes.data(), size);
        }
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string read_whole(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
    std::fclose(f);
    return bytes;
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class ProgramUnpacking : public HeadlessPc {
  protected:
    ProgramUnpacking() {
        write_host_file('C', "SKAVO/system/icon.sys", crlf({"C:\\P\\1.EXE"}));
        write_host_file('C', "SKAVO/system/icon.dat", crlf({"Nr 1"}));
        write_host_file('C', "SKAVO/system/system.sys", crlf({"wand", "bild"}));
        write_host_file('C', "SKAVO/system/icons/bild", "R5\r\n");
    }
    ~ProgramUnpacking() override { fs::remove_all(outside_); }

    std::string archive_path(const std::string& name) const { return outside_ + "/" + name; }
    ProgramToAdd to_add(const std::string& archive, const std::string& name) const {
        ProgramToAdd program;
        program.install_dir = "C:\\SKAVO\\";
        program.host_file = archive_path(archive);
        program.name = name;
        return program;
    }
    std::vector<std::string> games() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(host_path('C', "SPIELE"), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string mz = std::string("MZ\x90\x00", 4);
    std::string outside_ = [] {
        std::string dir = (fs::temp_directory_path() / "skavo-unpacking-XXXXXX").string();
        return std::string(mkdtemp(dir.data()));
    }();
};

TEST_F(ProgramUnpacking, KeepsNamesAndDirectoriesAndNeverUnpacksOverAnExistingOne) {
    for (const Format format : {Format::zip, Format::seven_zip}) {
        SCOPED_TRACE(format == Format::zip ? "zip" : "7z");
        const std::string path =
            archive_path(format == Format::zip ? "Mein Spiel.zip" : "Mein Spiel.7z");
        make_archive(path,
                     {file("SPIEL.EXE", mz), file("LIESMICH.TXT", "Viel Spass\r\n"),
                      other("daten/", AE_IFDIR), file("daten/level eins.dat", "1"),
                      file("daten\\tief\\karte.map", "K")},
                     format);
        UnpackedArchive first, second;
        ASSERT_EQ(unpack_archive(path, first), "");
        ASSERT_EQ(unpack_archive(path, second), "");
        EXPECT_NE(first.dos_dir, second.dos_dir);
        EXPECT_EQ(first.top, first.dos_dir);
        EXPECT_EQ(first.programs, std::vector<std::string>{"SPIEL.EXE"});
        EXPECT_EQ(first.entries, 5);
        const std::string dir = first.host_dir;
        EXPECT_TRUE(fs::is_regular_file(dir + "/daten/level eins.dat"));
        EXPECT_TRUE(fs::is_regular_file(dir + "/daten/tief/karte.map"));
        EXPECT_EQ(fs::file_size(dir + "/LIESMICH.TXT"), 12u);
        EXPECT_EQ(
            fs::last_write_time(dir + "/SPIEL.EXE").time_since_epoch(),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(700000000))
                .time_since_epoch());
        remove_unpacked(first);
        remove_unpacked(second);
    }
    // Names beyond ASCII: marked as UTF-8, or, unmarked, in code page 437 as
    // DOS wrote them (Q stands for the byte 0x8E, an A with umlaut).
    make_archive(archive_path("umlaut.zip"), {file("QRGER.TXT", "1")});
    std::string bytes = read_whole(archive_path("umlaut.zip"));
    for (size_t at; (at = bytes.find("QRGER")) != std::string::npos;) bytes[at] = '\x8e';
    write_whole(archive_path("umlaut.zip"), bytes);
    UnpackedArchive umlaut;
    ASSERT_EQ(unpack_archive(archive_path("umlaut.zip"), umlaut), "");
    EXPECT_TRUE(fs::is_regular_file(umlaut.host_dir + "/\xc3\x84RGER.TXT"));
    remove_unpacked(umlaut);

    make_archive(archive_path("mein spiel.zip"), {file("SPIEL.EXE", mz)});
    UnpackedArchive a, b;
    ASSERT_EQ(unpack_archive(archive_path("mein spiel.zip"), a), "");
    ASSERT_EQ(unpack_archive(archive_path("mein spiel.zip"), b), "");
    EXPECT_EQ(a.dos_dir, "C:\\SPIELE\\MEINSPIE");
    EXPECT_EQ(b.dos_dir, "C:\\SPIELE\\MEINSP~1");
}

TEST_F(ProgramUnpacking, AHostileEntryOrABombIsRefusedAndLeavesNothing) {
    struct Case {
        std::string said;
        std::vector<Item> items;
        Format format = Format::zip;
    };
    std::vector<Item> many;
    for (int i = 0; i <= kMaxUnpackedEntries; ++i) many.push_back(file(std::to_string(i), ""));
    const std::vector<Case> cases = {
        {"ein Name mit \"..\"", {file("SPIEL.EXE", mz), file("../aus.txt", "x")}},
        {"ein Name mit \"..\"", {file("SPIEL.EXE", mz), file("daten/../../aus.txt", "x")}},
        {"ein absoluter Name", {file("SPIEL.EXE", mz), file(outside_ + "/abs.txt", "x")}},
        {"ein absoluter Name", {file("C:\\AUTOEXEC.BAT", "x")}},
        {"eine Verknuepfung", {other("weg", AE_IFLNK, outside_), file("weg/aus.txt", "x")}},
        {"eine Verknuepfung",
         {file("SPIEL.EXE", mz), other("ZWEI.EXE", AE_IFREG, "SPIEL.EXE", true)},
         Format::tar},
        {"keine Datei und kein Verzeichnis",
         {file("SPIEL.EXE", mz), other("fifo", AE_IFIFO)},
         Format::tar},
        {"keine Datei und kein Verzeichnis", {other("null", AE_IFCHR)}, Format::tar},
        {"mehr als 10000 Eintraege", many},
        {"ausgepackt mehr als 512 MB",
         {file("SPIEL.EXE", mz), zeros("a.dat", 300u << 20), zeros("b.dat", 300u << 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        make_archive(archive_path("boese.zip"), c.items, c.format);
        UnpackedArchive out;
        const std::string failure = unpack_archive(archive_path("boese.zip"), out);
        EXPECT_EQ(failure.rfind("Nicht ausgepackt: boese.zip: ", 0), 0u) << failure;
        EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
        EXPECT_EQ(out.host_dir, "");
        EXPECT_EQ(games(), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(outside_ + "/aus.txt"));
        EXPECT_FALSE(fs::exists(outside_ + "/abs.txt"));
    }
    // Not an archive, and an mtree list, which would copy in the host files it
    // names: neither is read.
    const std::string secret = archive_path("geheim.txt");
    std::FILE* f = std::fopen(secret.c_str(), "wb");
    std::fputs("geheim", f);
    std::fclose(f);
    for (const std::string& text :
         {std::string("kein Archiv"), "#mtree\nSPIEL.EXE type=file contents=" + secret + "\n"}) {
        SCOPED_TRACE(text);
        f = std::fopen(archive_path("kaputt.zip").c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        UnpackedArchive out;
        EXPECT_NE(unpack_archive(archive_path("kaputt.zip"), out).find("kein lesbares Archiv"),
                  std::string::npos);
        EXPECT_EQ(games(), std::vector<std::string>{});
    }
}

TEST_F(ProgramUnpacking, TheProgramIsTheOneAtTheTopOrTheOneNamed) {
    make_archive(archive_path("eins.zip"), {other("eins/", AE_IFDIR), file("eins/EINS.EXE", mz),
                                            file("eins/hilfe.txt", "?")});
    make_archive(archive_path("zwei.zip"), {file("A.EXE", mz), file("B.COM", "\xcd\x20")});
    make_archive(archive_path("leer.zip"), {file("bilder/X.EXE", mz + "X"), file("text.txt", "t")});

    AddedIcon added;
    UnpackedArchive unpacked;
    ASSERT_EQ(add_archive(to_add("eins.zip", "Eins"), "", false, added, unpacked), "");
    EXPECT_EQ(added.command, "C:\\SPIELE\\EINS\\EINS\\EINS.EXE");
    EXPECT_EQ(added.number, 2);
    // The same archive once more: its program is on the desktop, nothing stays.
    EXPECT_NE(add_archive(to_add("eins.zip", "Eins"), "", false, added, unpacked)
                  .find("Schon auf dem Desktop"),
              std::string::npos);
    EXPECT_EQ(games(), std::vector<std::string>{"EINS"});

    struct Case {
        std::string archive, run;
        bool keep;
        std::string said;
        std::vector<std::string> left;
    };
    for (const Case& c : {
             Case{"zwei.zip", "", false, "Mehrere Programme im Archiv: A.EXE B.COM", {"EINS"}},
             Case{"zwei.zip", "", true, "Mehrere Programme", {"EINS", "ZWEI"}},
             Case{"leer.zip", "", false, "Kein Programm", {"EINS", "ZWEI"}},
             Case{"leer.zip", "../eins/eins/EINS.EXE", false, "Nicht im Archiv", {"EINS", "ZWEI"}},
             Case{"leer.zip", "fehlt.exe", false, "Nicht im Archiv", {"EINS", "ZWEI"}},
         }) {
        SCOPED_TRACE(c.archive + " " + c.run);
        const std::string failure =
            add_archive(to_add(c.archive, "Zwei"), c.run, c.keep, added, unpacked);
        EXPECT_NE(failure.find(c.said), std::string::npos) << failure;
        EXPECT_EQ(added.number, 0);
        EXPECT_EQ(games(), c.left);
    }
    ASSERT_EQ(add_archive(to_add("leer.zip", "X"), "bilder/x.exe", false, added, unpacked), "");
    EXPECT_EQ(added.command, "C:\\SPIELE\\LEER\\BILDER\\X.EXE");
    EXPECT_EQ(added.number, 3);
}

// A program from an archive stays beside its data files: a .COM gets its
// copy under a name ending in EXE there, a long name its alias.
TEST_F(ProgramUnpacking, AProgramStaysBesideItsFilesUnderANameTheIconRuns) {
    struct Case {
        std::vector<Item> items;
        std::string run;
        std::string command;
        std::string copy; // the file the copy is of, "" when none is made
    };
    const std::string com = "\xb4\x4c\xcd\x21";
    for (const Case& c : {
             Case{{file("LESEN.COM", com), file("DATEN.TXT", "d")},
                  "",
                  "C:\\SPIELE\\SPIEL\\LESEN.EXE",
                  "LESEN.COM"},
             Case{{file("spiel/Mein Spiel.exe", mz), file("spiel/daten.txt", "d")},
                  "",
                  "C:\\SPIELE\\SPIEL\\SPIEL\\MEINSP~1.EXE",
                  ""},
             // Its own name ending in EXE is taken: the next one.
             Case{{file("LESEN.COM", com), file("LESEN.EXE", mz)},
                  "lesen.com",
                  "C:\\SPIELE\\SPIEL\\LESEN~1.EXE",
                  "LESEN.COM"},
             Case{{file("Langer Ordner/start.com", com)},
                  "",
                  "C:\\SPIELE\\SPIEL\\LANGER~1\\START.EXE",
                  "Langer Ordner/start.com"},
         }) {
        SCOPED_TRACE(c.command);
        make_archive(archive_path("spiel.zip"), c.items);
        AddedIcon added;
        UnpackedArchive unpacked;
        ASSERT_EQ(add_archive(to_add("spiel.zip", "Spiel"), c.run, false, added, unpacked), "");
        EXPECT_EQ(added.command, c.command);
        const pc::HostPath runs = pc::resolve(c.command);
        ASSERT_TRUE(runs.exists);
        if (!c.copy.empty()) {
            EXPECT_EQ(read_whole(runs.host), read_whole(unpacked.host_dir + "/" + c.copy));
        }
        EXPECT_FALSE(fs::exists(host_path('C', "SKAVO/PROGS")));
        remove_unpacked(unpacked);
        write_host_file('C', "SKAVO/system/icon.sys", crlf({"C:\\P\\1.EXE"}));
        write_host_file('C', "SKAVO/system/icon.dat", crlf({"Nr 1"}));
        write_host_file('C', "SKAVO/system/system.sys", crlf({"wand", "bild"}));
    }
}

// The images of an archive mounted for its program, by the lines of its
// settings file: the first CD image as D:, the floppies as A:, the
// archive's own settings kept.
TEST_F(ProgramUnpacking, TheImagesOfAnArchiveAreMountedForItsProgram) {
    const size_t floppy = 1440 * 1024;
    struct Case {
        std::string what;
        std::vector<Item> items;
        std::string settings_name; // the settings file beside the program
        std::string settings;
    };
    const std::vector<Case> cases = {
        {"a CD",
         {file("SPIEL.EXE", mz), file("SPIEL.ISO", "cd")},
         "SPIEL.DBX",
         "[autoexec]\r\nimgmount d SPIEL.ISO -t iso\r\n"},
        {"the first two floppies in their order at A: and B:, a hard disk's image left",
         {file("SPIEL.COM", "\xcd\x20"), zeros("DISK10.IMA", floppy), zeros("disk2.ima", floppy),
          zeros("DISK1.IMA", floppy), zeros("PLATTE.IMG", 3u << 20)},
         "SPIEL.DBX",
         "[autoexec]\r\nimgmount a DISK1.IMA -t floppy\r\nimgmount b DISK2.IMA -t floppy\r\n"},
        {"a .cue for its .bin, a long name by its alias, the first CD only",
         {file("SPIEL.EXE", mz), file("cd/Das Spiel.cue", "FILE \"TRACK.BIN\" BINARY\r\n"),
          file("cd/TRACK.BIN", "raw"), file("cd/zweite.iso", "cd2"), zeros("A.IMG", floppy)},
         "SPIEL.DBX",
         "[autoexec]\r\nimgmount d CD\\DASSPI~1.CUE -t iso\r\nimgmount a A.IMG -t floppy\r\n"},
        {"the archive's own settings kept, its D: its own",
         {file("SPIEL.EXE", mz), file("SPIEL.ISO", "cd"), zeros("DISK.IMA", floppy),
          file("spiel.dbx", "[cpu]\ncycles=3000\n[autoexec]\nmount d cdrom -t cdrom\nSPIEL\n")},
         "spiel.dbx",
         "[cpu]\ncycles=3000\n[autoexec]\nimgmount a DISK.IMA -t floppy\nmount d cdrom -t "
         "cdrom\nSPIEL\n"},
        {"the archive's own settings without [autoexec]",
         {file("SPIEL.EXE", mz), file("SPIEL.ISO", "cd"), file("SPIEL.DBX", "[dos]\r\nxms=false")},
         "SPIEL.DBX",
         "[dos]\r\nxms=false\r\n[autoexec]\r\nimgmount d SPIEL.ISO -t iso\r\n"},
        {"an image beside the program only, not above it",
         {file("SPIEL.ISO", "cd"), file("spiel/START.EXE", mz)},
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_archive(archive_path("spiel.zip"), c.items);
        AddedIcon added;
        UnpackedArchive unpacked;
        const std::string run = c.settings_name.empty() ? "spiel/START.EXE" : "";
        ASSERT_EQ(add_archive(to_add("spiel.zip", "Spiel"), run, false, added, unpacked), "");
        EXPECT_NE(added.number, 0);
        const fs::path program = pc::resolve(added.command).host;
        if (c.settings_name.empty()) {
            EXPECT_FALSE(fs::exists(program.parent_path() / "START.DBX"));
            EXPECT_TRUE(unpacked.mount_lines.empty());
        } else {
            EXPECT_EQ(read_whole(program.parent_path() / c.settings_name), c.settings);
            EXPECT_EQ(unpacked.settings_file,
                      unpacked.dos_dir + "\\" + pc::upper_text(c.settings_name));
            EXPECT_FALSE(unpacked.mount_lines.empty());
        }
        remove_unpacked(unpacked);
        write_host_file('C', "SKAVO/system/icon.sys", crlf({"C:\\P\\1.EXE"}));
        write_host_file('C', "SKAVO/system/icon.dat", crlf({"Nr 1"}));
        write_host_file('C', "SKAVO/system/system.sys", crlf({"wand", "bild"}));
    }

    // A CD whose program lies on its image alone: what was found is named.
    make_archive(archive_path("cd.zip"), {file("SPIEL.ISO", "cd"), file("LIESMICH.TXT", "?")});
    AddedIcon added;
    UnpackedArchive unpacked;
    EXPECT_EQ(add_archive(to_add("cd.zip", "CD"), "", false, added, unpacked),
              "Kein Programm (.EXE, .COM, .BAT) oben im Archiv; nur Abbilder: SPIEL.ISO");
    EXPECT_EQ(games(), std::vector<std::string>{});
}

// No icon, no change: the settings file is as the archive had it, or none.
TEST_F(ProgramUnpacking, ASettingsFileIsAsBeforeWhenTheIconIsNotMade) {
    const std::string own = "[cpu]\r\ncycles=max\r\n";
    make_archive(archive_path("spiel.zip"), {file("A.EXE", mz), file("B.EXE", mz + "B"),
                                             file("B.DBX", own), file("SPIEL.ISO", "cd")});
    AddedIcon added;
    UnpackedArchive unpacked;
    ASSERT_NE(add_archive(to_add("spiel.zip", "Spiel"), "", true, added, unpacked), "");
    ASSERT_NE(unpacked.host_dir, "");
    for (const char* program : {"A.EXE", "B.EXE"}) {
        ProgramToAdd pick = to_add("", ""); // no name: refused
        pick.host_file = unpacked.host_dir + "/" + program;
        EXPECT_NE(add_unpacked_program(pick, unpacked, added), "");
    }
    EXPECT_FALSE(fs::exists(unpacked.host_dir + "/A.DBX"));
    EXPECT_EQ(read_whole(unpacked.host_dir + "/B.DBX"), own);
    // Picked with a name, as in "Symbol anlegen": mounted.
    ProgramToAdd pick = to_add("", "Bee");
    pick.host_file = unpacked.host_dir + "/B.EXE";
    ASSERT_EQ(add_unpacked_program(pick, unpacked, added), "");
    EXPECT_EQ(read_whole(unpacked.host_dir + "/B.DBX"),
              "[cpu]\r\ncycles=max\r\n[autoexec]\r\nimgmount d SPIEL.ISO -t iso\r\n");
    remove_unpacked(unpacked);
}

TEST(MergedSettings, AddsOnlyTheLinesItLacksInItsOwnLineEnds) {
    const std::vector<std::string> lines = {"imgmount d X.ISO -t iso",
                                            "imgmount a F.IMA -t floppy"};
    struct Case {
        std::string settings, merged;
    };
    for (const Case& c : {
             Case{"", "[autoexec]\r\nimgmount d X.ISO -t iso\r\nimgmount a F.IMA -t floppy\r\n"},
             Case{"[AutoExec]", "[AutoExec]\r\nimgmount d X.ISO -t iso\r\nimgmount a F.IMA -t "
                                "floppy\r\n"},
             Case{"[autoexec]\nIMGMOUNT D: OWN.ISO -t iso\n[cpu]\ncycles=max\n",
                  "[autoexec]\nimgmount a F.IMA -t floppy\nIMGMOUNT D: OWN.ISO -t iso\n[cpu]\n"
                  "cycles=max\n"},
             // A mount in another section is none of the engine's start.
             Case{"[x]\nimgmount d Y.ISO\n",
                  "[x]\nimgmount d Y.ISO\n[autoexec]\nimgmount d X.ISO -t iso\nimgmount a F.IMA "
                  "-t floppy\n"},
             Case{"[autoexec]\r\nimgmount a B.IMA -t floppy\r\nmount d cd\r\n",
                  "[autoexec]\r\nimgmount a B.IMA -t floppy\r\nmount d cd\r\n"},
         }) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(merged_settings(c.settings, lines), c.merged);
    }
}

} // namespace
