// COPY, REN, RD, SET, PATH, PAUSE, HELP and the batch language, run by the
// built interpreter on a headless PC.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

extern char** environ;

namespace {

class Commands : public CommandPc {
  protected:
    // Everything on C: and A: but the interpreter goes, for the next case.
    void empty_drives() {
        for (const char drive : {'C', 'A'})
            for (const auto& e : fs::directory_iterator(host_path(drive, "")))
                if (e.path().filename() != "COMMAND.COM") fs::remove_all(e.path());
    }
    // "NAME/" is a directory; anything else a file with that content.
    void put(const std::vector<std::pair<std::string, std::string>>& entries) {
        for (const auto& [path, content] : entries) {
            const char drive = path.starts_with("A:") ? 'A' : 'C';
            const std::string relative = path.starts_with("A:") ? path.substr(2) : path;
            if (relative.ends_with('/'))
                make_host_directory(drive, relative);
            else
                write_host_file(drive, relative, content);
        }
    }
    // A host script C:\\ENV.COM that appends a line of what it sees to ENV.OUT.
    void put_env_script(std::string_view line) {
        write_host_file('C', "ENV.COM",
                        "#!/bin/sh\nprintf '%s\\n' \"" + std::string(line) + "\" >> ENV.OUT\n");
        chmod(host_path('C', "ENV.COM").c_str(), 0755);
    }
    std::string file_or_none(char drive, std::string_view relative) {
        if (fs::is_directory(host_path(drive, relative))) return "<DIR>";
        return host_file_exists(drive, relative) ? read_host_file(drive, relative) : "<fehlt>";
    }
};

// What a line does to files: the entries before, the status and the rows the
// screen shows, and the entries after ("<fehlt>" gone, "<DIR>" a directory).
struct FileCase {
    const char* line;
    std::vector<std::pair<std::string, std::string>> before;
    int status;
    std::vector<std::string> shown;
    std::vector<std::pair<std::string, std::string>> after;
    const char* cd = "";
};

TEST_F(Commands, CopyRenameAndRemoveDirectoriesAsDosDoes) {
    const std::string ctrl_z = "\x1A";
    const std::string kAllFiles =
        "Alle Dateien im Verzeichnis werden geloescht! Sind Sie sicher (J/N)? ";
    const FileCase cases[] = {
        // COPY
        {"COPY BRIEF.TXT KOPIE.TXT",
         {{"BRIEF.TXT", "Hallo"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"KOPIE.TXT", "Hallo"}, {"BRIEF.TXT", "Hallo"}}},
        {"copy brief.txt neu", // into a directory, under the name the host spells
         {{"BRIEF.TXT", "Hallo"}, {"NEU/", ""}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"NEU/BRIEF.TXT", "Hallo"}, {"NEU/brief.txt", "<fehlt>"}}},
        {"COPY A.TXT kopie.txt", // replaces the existing file of another case
         {{"A.TXT", "neu"}, {"KOPIE.TXT", "alt"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"KOPIE.TXT", "neu"}, {"kopie.txt", "<fehlt>"}}},
        {"COPY *.TXT NEU", // each name looked up after the copies before it changed NEU
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"NEU/b.txt", "alt"}},
         0,
         {"C:\\A.TXT", "C:\\B.TXT", "C:\\C.TXT", "        3 Datei(en) kopiert"},
         {{"NEU/A.TXT", "a"}, {"NEU/b.txt", "b"}, {"NEU/B.TXT", "<fehlt>"}, {"NEU/C.TXT", "c"}}},
        {"COPY *.TXT *.BAK",
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.DAT", "c"}},
         0,
         {"C:\\A.TXT", "C:\\B.TXT", "        2 Datei(en) kopiert"},
         {{"A.BAK", "a"}, {"B.BAK", "b"}, {"C.BAK", "<fehlt>"}}},
        {"COPY C:\\NEU\\*.* A:",
         {{"NEU/X.DAT", "x"}, {"NEU/Y", "y"}, {"NEU/UNTER/", ""}},
         0,
         {"C:\\NEU\\X.DAT", "C:\\NEU\\Y", "        2 Datei(en) kopiert"},
         {{"A:X.DAT", "x"}, {"A:Y", "y"}, {"A:UNTER", "<fehlt>"}}},
        {"COPY A.TXT+B.TXT C.TXT",
         {{"A.TXT", "a\r\n"}, {"B.TXT", "b\r\n"}},
         0,
         {"C:\\A.TXT", "C:\\B.TXT", "        1 Datei(en) kopiert"},
         {{"C.TXT", "a\r\nb\r\n" + ctrl_z}, {"A.TXT", "a\r\n"}}},
        {"COPY A.TXT + B.TXT", // without a destination: B appended to A
         {{"A.TXT", "a"}, {"B.TXT", "b"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"A.TXT", "ab" + ctrl_z}, {"B.TXT", "b"}}},
        {"COPY *.TXT ALLE.TXT", // joined, the destination's old content left out
         {{"A.TXT", "a"}, {"ALLE.TXT", "alt"}, {"B.TXT", "b"}},
         0,
         {"C:\\A.TXT", "C:\\B.TXT", "        1 Datei(en) kopiert"},
         {{"ALLE.TXT", "ab" + ctrl_z}}},
        {"COPY NEU ALLE.DAT", // a directory stands for its files
         {{"NEU/1", "eins"}, {"NEU/2", "zwei"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"ALLE.DAT", "einszwei" + ctrl_z}}},
        {"COPY A.TXT+B.TXT C.TXT", // joined files are text: each ends at its Ctrl+Z
         {{"A.TXT", "a" + ctrl_z + "rest"}, {"B.TXT", "b"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"C.TXT", "ab" + ctrl_z}}},
        {"COPY /B A.TXT+B.TXT C.TXT", // unless /B says binary
         {{"A.TXT", "a" + ctrl_z + "rest"}, {"B.TXT", "b"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"C.TXT", "a" + ctrl_z + "restb"}}},
        {"COPY A.TXT B.TXT", // one file to one is taken whole
         {{"A.TXT", "a" + ctrl_z + "rest"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"B.TXT", "a" + ctrl_z + "rest"}}},
        {"COPY NUL LEER.TXT", // NUL reads as an empty file
         {},
         0,
         {"        1 Datei(en) kopiert"},
         {{"LEER.TXT", ""}}},
        {"COPY PRN X.TXT", {}, 1, {"Geraet nicht bereit - PRN"}, {{"X.TXT", "<fehlt>"}}},
        {"COPY A.TXT CLOCK$", {{"A.TXT", "a"}}, 1, {"Geraet nicht bereit - CLOCK$"}, {}},
        {"TYPE NUL > LEER.TXT", {}, 0, {}, {{"LEER.TXT", ""}}},
        {"TYPE C:\\X\\AUX.TXT", {}, 1, {"Geraet nicht bereit - AUX"}, {}},
        {"TYPE CLOCK$", {}, 1, {"Geraet nicht bereit - CLOCK$"}, {}},
        {"COPY /A A.TXT+B.TXT C.TXT /B", // text sources, a binary destination
         {{"A.TXT", "a" + ctrl_z + "rest"}, {"B.TXT", "b" + ctrl_z}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"C.TXT", "ab"}}},
        {"COPY /A A.TXT C.TXT", // a text destination ends with Ctrl+Z
         {{"A.TXT", "a" + ctrl_z + "rest"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"C.TXT", "a" + ctrl_z}}},
        {"COPY A.TXT ..\\..\\..\\B.TXT", // ".." stops at the drive's root
         {{"A.TXT", "a"}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"B.TXT", "a"}}},
        {"COPY A.TXT+B.TXT CON", // the devices
         {{"A.TXT", "Zeile a\r\n"}, {"B.TXT", "Zeile b\r\n"}},
         0,
         {"C:\\A.TXT", "Zeile a", "C:\\B.TXT", "Zeile b", "        1 Datei(en) kopiert"},
         {{"CON", "<fehlt>"}}},
        {"COPY *.TXT nul",
         {{"A.TXT", "a"}, {"B.TXT", "b"}},
         0,
         {"        2 Datei(en) kopiert"},
         {{"nul", "<fehlt>"}, {"NUL", "<fehlt>"}}},
        {"COPY FEHLT.TXT X.TXT",
         {},
         1,
         {"Datei nicht gefunden - FEHLT.TXT", "        0 Datei(en) kopiert"},
         {{"X.TXT", "<fehlt>"}}},
        {"COPY A.TXT+FEHLT.TXT C.TXT",
         {{"A.TXT", "a"}},
         1,
         {"Datei nicht gefunden - FEHLT.TXT", "        1 Datei(en) kopiert"},
         {{"C.TXT", "a" + ctrl_z}}},
        {"COPY A.TXT",
         {{"A.TXT", "a"}},
         1,
         {"Datei kann nicht auf sich selbst kopiert werden", "        0 Datei(en) kopiert"},
         {{"A.TXT", "a"}}},
        {"COPY A.TXT NIX\\B.TXT", {{"A.TXT", "a"}}, 1, {"Pfad nicht gefunden"}, {}},
        {"COPY A.TXT NIX\\", {{"A.TXT", "a"}}, 1, {"Pfad nicht gefunden"}, {{"NIX", "<fehlt>"}}},
        {"COPY A.TXT Q:", {{"A.TXT", "a"}}, 1, {"Ungueltiges Laufwerk"}, {}},
        {"COPY A.TXT NEU", // a directory is never replaced by a file
         {{"A.TXT", "a"}, {"NEU/A.TXT/", ""}},
         1,
         {"Zugriff verweigert", "        0 Datei(en) kopiert"},
         {{"NEU/A.TXT", "<DIR>"}}},
        {"COPY A.TXT B.TXT /X", {{"A.TXT", "a"}}, 1, {"Ungueltiger Schalter - /X"}, {}},
        {"COPY", {}, 1, {"Erforderlicher Parameter fehlt"}, {}},
        {"COPY A B C", {}, 1, {"Zu viele Parameter"}, {}},
        // DIR's switches
        {"DIR /W",
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NEU/", ""}},
         0,
         {"[NEU]           A.TXT           B.TXT           COMMAND.COM"},
         {}},
        {"dir *.txt /w", // code page 437 past 127 after ASCII
         {{"\xC3\x9C.TXT", "u"}, {"A.TXT", "a"}, {"Z.TXT", "z"}},
         0,
         {"A.TXT           Z.TXT           \x9A.TXT"},
         {}},
        {"DIR *.TXT /W",
         {{"A.TXT", "a"}, {"EIN_SEHR_LANGER_NAME.TXT", "l"}, {"Z.TXT", "z"}},
         0,
         {"A.TXT           EIN_SE~1.TXT    Z.TXT"}, // a long name by its alias
         {}},
        {"DIR /X", {}, 1, {"Ungueltiger Schalter - /X"}, {}},
        // REN
        {"REN A.TXT B.TXT", {{"A.TXT", "a"}}, 0, {}, {{"B.TXT", "a"}, {"A.TXT", "<fehlt>"}}},
        {"REN *.TXT *.BAK",
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.DAT", "c"}},
         0,
         {},
         {{"A.BAK", "a"}, {"B.BAK", "b"}, {"C.DAT", "c"}, {"A.TXT", "<fehlt>"}}},
        {"REN BRIEF.TXT ?X*.*", {{"BRIEF.TXT", "b"}}, 0, {}, {{"BXIEF.TXT", "b"}}},
        {"REN brief.txt Brief.Txt", // only the case changes
         {{"BRIEF.TXT", "b"}},
         0,
         {},
         {{"Brief.Txt", "b"}, {"BRIEF.TXT", "<fehlt>"}}},
        {"REN liesmich NEU", // of two spellings the exact one, and only that
         {{"LIESMICH", "gross"}, {"liesmich", "klein"}},
         0,
         {},
         {{"NEU", "klein"}, {"LIESMICH", "gross"}, {"liesmich", "<fehlt>"}}},
        {"REN NEU ALT", {{"NEU/X", "x"}}, 0, {}, {{"ALT/X", "x"}, {"NEU", "<fehlt>"}}},
        {"REN A.TXT B.TXT",
         {{"A.TXT", "a"}, {"B.TXT", "b"}},
         1,
         {"Doppelter Dateiname oder Datei nicht gefunden"},
         {{"A.TXT", "a"}, {"B.TXT", "b"}}},
        {"REN FEHLT.TXT B.TXT", {}, 1, {"Doppelter Dateiname oder Datei nicht gefunden"}, {}},
        {"REN A.TXT C:\\B.TXT",
         {{"A.TXT", "a"}},
         1,
         {"Ungueltiger Parameter - C:\\B.TXT"},
         {{"A.TXT", "a"}}},
        {"REN A.TXT ..", {{"A.TXT", "a"}}, 1, {"Ungueltiger Dateiname"}, {{"A.TXT", "a"}}},
        {"REN A.TXT", {}, 1, {"Erforderlicher Parameter fehlt"}, {}},
        // DEL
        {"DEL liesmich",
         {{"LIESMICH", "gross"}, {"liesmich", "klein"}},
         0,
         {},
         {{"LIESMICH", "gross"}, {"liesmich", "<fehlt>"}}},
        {"DEL *.* < J.TXT", // every file asks first, and J deletes them
         {{"NEU/A.TXT", "a"}, {"NEU/B", "b"}, {"NEU/J.TXT", "J\r\n"}, {"NEU/SUB/X", "x"}},
         0,
         {kAllFiles + "J"},
         {{"NEU/A.TXT", "<fehlt>"}, {"NEU/B", "<fehlt>"}, {"NEU/SUB/X", "x"}},
         "NEU"},
        {"DEL . < N.TXT", // any other answer asks again, N keeps them
         {{"NEU/A.TXT", "a"}, {"NEU/N.TXT", "vielleicht\r\nn\r\n"}},
         0,
         {kAllFiles + "vielleicht", kAllFiles + "n"},
         {{"NEU/A.TXT", "a"}},
         "NEU"},
        {"ERASE NEU < J.TXT", // a directory stands for its files
         {{"NEU/A.TXT", "a"}, {"NEU/SUB/", ""}, {"J.TXT", "j\r\n"}},
         0,
         {kAllFiles + "j"},
         {{"NEU/A.TXT", "<fehlt>"}, {"NEU/SUB", "<DIR>"}, {"J.TXT", "j\r\n"}}},
        {"DEL /P *.TXT < JN.IN",
         {{"A.TXT", "a"}, {"B.TXT", "b"}, {"JN.IN", "J\r\nN\r\n"}},
         0,
         {"C:\\A.TXT,    Loeschen (J/N)? J", "C:\\B.TXT,    Loeschen (J/N)? N"},
         {{"A.TXT", "<fehlt>"}, {"B.TXT", "b"}}},
        {"DEL A.TXT /p < N.IN", {{"A.TXT", "a"}, {"N.IN", "n\r\n"}}, 0, {}, {{"A.TXT", "a"}}},
        {"DEL /X A.TXT", {{"A.TXT", "a"}}, 1, {"Ungueltiger Schalter - /X"}, {{"A.TXT", "a"}}},
        {"DEL FEHLT.TXT", {}, 1, {"Datei nicht gefunden"}, {}},
        {"DEL *.NIX", {}, 1, {"Datei nicht gefunden"}, {}},
        {"DEL A.TXT B.TXT", {{"A.TXT", "a"}}, 1, {"Zu viele Parameter"}, {{"A.TXT", "a"}}},
        {"DEL", {}, 1, {"Erforderlicher Parameter fehlt"}, {}},
        // RD
        {"RD LEER", {{"LEER/", ""}}, 0, {}, {{"LEER", "<fehlt>"}}},
        {"RMDIR A:\\ALT\\LEER",
         {{"A:ALT/LEER/", ""}},
         0,
         {},
         {{"A:ALT", "<DIR>"}, {"A:ALT/LEER", "<fehlt>"}}},
        {"RD VOLL",
         {{"VOLL/X", "x"}},
         1,
         {"Ungueltiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer"},
         {{"VOLL/X", "x"}}},
        {"RD A.TXT",
         {{"A.TXT", "a"}},
         1,
         {"Ungueltiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer"},
         {{"A.TXT", "a"}}},
        {"RD \\", {}, 1, {"Ungueltiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer"}, {}},
        {"RD C:\\NEU",
         {{"NEU/", ""}},
         1,
         {"Aktuelles Verzeichnis kann nicht entfernt werden"},
         {{"NEU", "<DIR>"}},
         "NEU"},
        {"RD", {}, 1, {"Erforderlicher Parameter fehlt"}, {}},
        // Host names the PC cannot show are never made into new ones.
        {"COPY *.TXT D3",
         {{"日本.TXT", "eins"},
          {"中文.TXT", "zwei"},
          {"\xE4.TXT", "latin"},
          {"A.TXT", "a"},
          {"D3/", ""}},
         1,
         {"Name auf diesem PC nicht darstellbar - C:\\??.TXT",
          "Name auf diesem PC nicht darstellbar - C:\\?.TXT", "        1 Datei(en) kopiert"},
         {{"D3/A.TXT", "a"}, {"D3/??.TXT", "<fehlt>"}, {"D3/?.TXT", "<fehlt>"}}},
        {"REN *.TXT *.BAK",
         {{"日本.TXT", "eins"}, {"中文.TXT", "zwei"}, {"A.TXT", "a"}},
         1,
         {"Name auf diesem PC nicht darstellbar - C:\\??.TXT"},
         {{"日本.TXT", "eins"}, {"中文.TXT", "zwei"}, {"A.BAK", "a"}, {"??.BAK", "<fehlt>"}}},
        // Device names, with or without an extension, are no files or directories.
        {"MD CON", {}, 1, {"Verzeichnis kann nicht erstellt werden"}, {{"CON", "<fehlt>"}}},
        {"MD NEU\\lpt3.dir",
         {{"NEU/", ""}},
         1,
         {"Verzeichnis kann nicht erstellt werden"},
         {{"NEU/lpt3.dir", "<fehlt>"}}},
        {"REN A.TXT PRN",
         {{"A.TXT", "a"}},
         1,
         {"Doppelter Dateiname oder Datei nicht gefunden"},
         {{"A.TXT", "a"}, {"PRN", "<fehlt>"}}},
        {"REN *.TXT AUX.*",
         {{"A.TXT", "a"}},
         1,
         {"Doppelter Dateiname oder Datei nicht gefunden"},
         {{"A.TXT", "a"}, {"AUX.TXT", "<fehlt>"}}},
        {"COPY A.TXT LPT1.DOC",
         {{"A.TXT", "a"}},
         1,
         {"Geraet nicht bereit - LPT1", "        0 Datei(en) kopiert"},
         {{"LPT1.DOC", "<fehlt>"}}},
        {"COPY A.TXT com4:", {{"A.TXT", "a"}}, 1, {"Geraet nicht bereit - COM4"}, {}},
        {"COPY *.TXT NEU", // a source named like a device keeps its name nowhere
         {{"AUX.TXT", "x"}, {"B.TXT", "b"}, {"NEU/", ""}},
         1,
         {"Geraet nicht bereit - AUX.TXT", "        1 Datei(en) kopiert"},
         {{"NEU/AUX.TXT", "<fehlt>"}, {"NEU/B.TXT", "b"}}},
        {"COPY A.TXT NEU\\nul.txt", // NUL in any directory
         {{"A.TXT", "a"}, {"NEU/", ""}},
         0,
         {"        1 Datei(en) kopiert"},
         {{"NEU/nul.txt", "<fehlt>"}}},
    };
    for (const FileCase& c : cases) {
        empty_drives();
        clear_screen();
        put(c.before);
        EXPECT_EQ(run(c.line, c.cd), c.status) << c.line;
        for (const std::string& row : c.shown)
            EXPECT_TRUE(shows(row)) << c.line << ": no row '" << row << "'\n" << screen_text();
        for (const auto& [path, content] : c.after) {
            const char drive = path.starts_with("A:") ? 'A' : 'C';
            EXPECT_EQ(file_or_none(drive, path.starts_with("A:") ? path.substr(2) : path), content)
                << c.line << ": " << path;
        }
    }
}

// Two sources differing in case only: the first one's copy is the entry the
// second is copied into, though it was made after the destination was first
// looked into. Renamed in case alone, the copy keeps that one entry.
TEST_F(Commands, ACopyNeverMakesASecondSpellingOfWhatItMadeItself) {
    put({{"SRC/A.TXT", "gross"}, {"SRC/a.txt", "klein"}, {"NEU/", ""}});
    for (const char* line : {"COPY SRC\\*.* NEU", "REN NEU\\*.TXT *.txt", "COPY SRC\\*.* NEU"}) {
        SCOPED_TRACE(line);
        run(line);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(host_path('C', "NEU")))
            names.push_back(e.path().filename().string());
        ASSERT_EQ(names.size(), 1u) << screen_text();
    }
}

TEST_F(Commands, CopyToNulCountsOnlyFilesItCouldRead) {
    write_host_file('C', "LD/A.TXT", "a");
    fs::create_symlink(host_path('C', "LD/WEG.TXT"), host_path('C', "LD/X.TXT"));
    EXPECT_EQ(run("COPY LD\\*.* NUL"), 1);
    EXPECT_TRUE(shows("Datei nicht gefunden")) << screen_text();
    EXPECT_TRUE(shows("        1 Datei(en) kopiert")) << screen_text();
}

// The system drive Z: stays read-only however a path reaches it.
TEST_F(Commands, NoLinkMakesTheReadOnlyDriveWritable) {
    const fs::path z = fs::path(host_path('C', "")).parent_path() / "z";
    const std::string drives = std::getenv("SKAVO_DRIVES");
    setenv("SKAVO_DRIVES", (drives + ";Z=" + z.string()).c_str(), 1);
    setenv("SKAVO_READ_ONLY_DRIVES", "Z", 1);
    fs::create_symlink(z, host_path('C', "ZZ"));
    fs::create_symlink(z / "P.EXE", host_path('C', "ZL"));
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"COPY F.TXT C:\\ZZ\\X.TXT", "Zugriff verweigert"},
        {"COPY F.TXT C:\\ZZ\\P.EXE", "Zugriff verweigert"},
        {"COPY F.TXT C:\\ZL", "Zugriff verweigert"},
        {"COPY F.TXT Z:\\X.TXT", "Zugriff verweigert"},
        {"DEL C:\\ZZ\\P.EXE", "Zugriff verweigert"},
        {"DEL C:\\ZZ\\*.EXE", "Zugriff verweigert"},
        {"REN C:\\ZZ\\P.EXE Q.EXE", "Zugriff verweigert"},
        {"MD C:\\ZZ\\NEU", "Zugriff verweigert"},
        {"RD C:\\ZZ\\LEER", "Zugriff verweigert"},
    };
    for (const Case& c : cases) {
        fs::remove_all(z);
        fs::create_directories(z / "LEER");
        { std::ofstream(z / "P.EXE") << "programm"; }
        write_host_file('C', "F.TXT", "neu");
        clear_screen();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(z)) left.push_back(e.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"LEER", "P.EXE"})) << c.line;
        std::ifstream in(z / "P.EXE");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "programm") << c.line;
    }
    EXPECT_EQ(run("COPY F.TXT C:\\X.TXT"), 0); // C: itself stays writable
    setenv("SKAVO_DRIVES", drives.c_str(), 1);
    unsetenv("SKAVO_READ_ONLY_DRIVES");
}

// The directory a REN of many files works in, swapped midway for a link into
// the read-only drive: the renames stay in the directory that was checked.
TEST_F(Commands, RenameKeepsToTheDirectorySwappedForALink) {
    const fs::path z = fs::path(host_path('C', "")).parent_path() / "z";
    const std::string drives = std::getenv("SKAVO_DRIVES");
    setenv("SKAVO_DRIVES", (drives + ";Z=" + z.string()).c_str(), 1);
    setenv("SKAVO_READ_ONLY_DRIVES", "Z", 1);
    constexpr int kFiles = 3000;
    const fs::path work = host_path('C', "WORK"), moved = host_path('C', "WORK.ALT");
    fs::remove_all(z);
    for (const fs::path& dir : {work, z / "WORK"}) {
        fs::create_directories(dir);
        for (int i = 0; i < kFiles; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.DAT", i);
            std::ofstream(dir / name) << "x";
        }
    }
    std::atomic<bool> is_swapped = false, is_done = false;
    std::thread swapper([&] {
        while (!is_done && !fs::exists(work / "F0000.BAK")) std::this_thread::yield();
        if (is_done) return;
        fs::rename(work, moved);
        fs::create_directory_symlink(z / "WORK", work);
        is_swapped = true;
    });
    run("REN WORK\\*.DAT *.BAK");
    is_done = true;
    swapper.join();
    EXPECT_TRUE(is_swapped) << "the REN ended before the swap";
    int left = 0;
    for (const auto& e : fs::directory_iterator(z / "WORK")) left += e.path().extension() == ".DAT";
    EXPECT_EQ(left, kFiles);
    if (is_swapped) {
        EXPECT_FALSE(fs::exists(moved / "F2999.DAT"));
    }
    setenv("SKAVO_DRIVES", drives.c_str(), 1);
    unsetenv("SKAVO_READ_ONLY_DRIVES");
}

// A batch file T.BAT (and others it calls), the line that starts it, and the
// screen's first rows.
struct BatchCase {
    const char* batch;
    const char* line;
    int status;
    std::vector<std::string> rows;
    std::vector<std::pair<std::string, std::string>> files = {};
};

// T.BAT on fresh drives with ARGS.EXE beside it, its line run, its screen compared.
class Batches : public Commands {
  protected:
    // The serial number VOL and DIR show: the drive's host file system's id.
    std::string serial_of(char drive) const {
        struct statvfs volume {};
        if (statvfs(host_path(drive, "").c_str(), &volume) != 0) return "?";
        uint32_t id = 0;
        std::memcpy(&id, &volume.f_fsid, sizeof id);
        char text[48];
        std::snprintf(text, sizeof text, " Datentraegernummer: %04X-%04X", unsigned(id >> 16),
                      unsigned(id & 0xFFFF));
        return text;
    }
    void run_case(const BatchCase& c) {
        empty_drives();
        link('C', "ARGS.EXE", test_program("prog_args"));
        clear_screen();
        put(c.files);
        write_host_file('C', "T.BAT", c.batch);
        EXPECT_EQ(run(c.line), c.status) << c.batch;
        const std::vector<std::string> rows = screen();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(rows[i], c.rows[i]) << c.batch << "\n" << screen_text();
    }
};

TEST_F(Batches, BatchParametersConditionsAndJumps) {
    link('C', "ARGS.EXE", test_program("prog_args")); // exits with 3
    const BatchCase cases[] = {
        {"@ECHO OFF\r\nECHO %0 %1 %2 [%9]\r\n", "t eins zwei", 0, {"t eins zwei []", ""}},
        {"ECHO %1\r\n", "T x", 0, {"", "C:\\>ECHO x", "x", ""}}, // echoed as put in
        // Put in before the line is read: redirections, FOR's set, IF's operands.
        {"@ECHO OFF\r\nSET N=OUT.TXT\r\nECHO a > %N%\r\nFOR %%F IN (%1 %N%) DO ECHO [%%F]\r\n"
         "IF %1==eins ECHO gleich\r\nIF EXIST %N% TYPE %n%\r\nSHIFT\r\nECHO %0 %9\r\n",
         "T eins 2 3 4 5 6 7 8 9 zehn",
         0,
         {"[eins]", "[OUT.TXT]", "gleich", "a", "eins zehn", ""}},
        {"@ECHO OFF\r\nSET A =b\r\nECHO [%A%] [%A %]\r\nSET SKAVO_DRIVES =x\r\nMD NIX\\NEU\r\n",
         "T",
         1,
         {"[] [b]", "Zugriff verweigert", "Verzeichnis kann nicht erstellt werden", ""}},
        {"PROMPT ab$Hc$G\r\nECHO x\r\n", "T", 0, {"", "C:\\>PROMPT ab$Hc$G", "", "ac>ECHO x", "x"}},
        {"@ECHO OFF\r\nECHO [%1] [%2] [%3] [%4]\r\nCALL ZWEI a;b\r\n", // , ; = separate too
         "T C:,D: x=y",
         0,
         {"[C:] [D:] [x] [y]", "[a] [b]", ""},
         {{"ZWEI.BAT", "@ECHO [%1] [%2]\r\n"}}},
        {"@ECHO OFF\r\nSHIFT\r\nECHO %0 %1 %2\r\n", "T eins zwei", 0, {"eins zwei", ""}},
        {"@ECHO OFF\r\nSET GRUSS=Guten Tag\r\nECHO 100%% %gruss%, %NIE%50%\r\n",
         "T",
         0,
         {"100% Guten Tag, 50"}},
        {"@ECHO OFF\r\nECHO %PATH%\r\n", "T", 0, {"C:\\;C:\\SKAVO", ""}},
        {"@ECHO OFF\r\nGOTO weiter\r\nECHO nie\r\n:WEITER\r\nECHO da\r\n", "T", 0, {"da", ""}},
        {"@ECHO OFF\r\n:nochmal\r\nIF \"%1\"==\"\" GOTO :ende\r\nECHO %1\r\nSHIFT\r\nGOTO "
         "nochmal\r\n:ende\r\nECHO fertig\r\n",
         "T a b c",
         0,
         {"a", "b", "c", "fertig", ""}},
        {"@ECHO OFF\r\nGOTO fehlt\r\nECHO nie\r\n", "T", 1, {"Sprungmarke nicht gefunden", ""}},
        {"@ECHO OFF\r\nREM ECHO nie\r\n:marke ECHO nie\r\nECHO ja\r\n", "T", 0, {"ja", ""}},
        {"@ECHO OFF\r\nIF EXIST A.TXT ECHO a da\r\nIF NOT EXIST B.TXT ECHO b fehlt\r\n"
         "IF EXIST *.TXT ECHO Muster\r\nIF EXIST SKAVO ECHO Verzeichnis\r\n"
         "IF EXIST SKAVO\\NUL ECHO NUL\r\nIF EXIST B.TXT ECHO falsch\r\n"
         "IF EXIST NIX\\A.TXT ECHO falsch\r\n",
         "T",
         0,
         {"a da", "b fehlt", "Muster", "NUL", ""},
         {{"A.TXT", "a"}, {"SKAVO/", ""}}},
        {"@ECHO OFF\r\nARGS\r\nIF ERRORLEVEL 3 ECHO mindestens 3\r\nIF ERRORLEVEL 4 ECHO "
         "falsch\r\nIF NOT ERRORLEVEL 4 ECHO unter 4\r\nDIR NIX\r\nIF ERRORLEVEL 3 ECHO "
         "bleibt\r\n",
         "T",
         0,
         {"mindestens 3", "unter 4", "Datei nicht gefunden", "bleibt", ""}},
        {"@ECHO OFF\r\nIF %1==ja ECHO ja\r\nIF NOT %1==ja ECHO nein\r\nIF \"%2\"==\"\" ECHO "
         "leer\r\nIF %1 == ja ECHO mit Abstand\r\nIF %1==JA ECHO falsch\r\n",
         "T ja",
         0,
         {"ja", "leer", "mit Abstand", ""}},
        {"@ECHO OFF\r\nIF %1==x ECHO nie\r\nIF ERRORLEVEL x ECHO nie\r\nIF EXIST A.TXT\r\n",
         "T",
         1,
         {"Syntaxfehler", "Syntaxfehler", "Syntaxfehler", ""}},
        {"@ECHO OFF\r\nCALL ZWEI eins\r\nECHO zurueck %1\r\n",
         "T null",
         0,
         {"in ZWEI eins", "zurueck null", ""},
         {{"ZWEI.BAT", "ECHO in %0 %1\r\n"}}},
        {"@ECHO OFF\r\nZWEI a b\r\nECHO nie\r\n", // hands over, with its own parameters
         "T",
         0,
         {"ZWEI b", ""},
         {{"ZWEI.BAT", "ECHO %0 %2\r\n"}}},
        {"@CALL T\r\n", "T", 1, {"Nicht genug Speicher", ""}}, // calls itself without end
        {"PROMPT $N$Q$B$L$$$G\r\nECHO x\r\nPROMPT [$p]$_$V$X$G\r\nECHO y\r\nPROMPT\r\nECHO z\r\n",
         "T",
         0,
         {"", "C:\\>PROMPT $N$Q$B$L$$$G", "", "C=|<$>ECHO x", "x", "", "C=|<$>PROMPT [$p]$_$V$X$G",
          "", "[C:\\]", "Skavo DOS Version 1.0>ECHO y", "y", "", "[C:\\]",
          "Skavo DOS Version 1.0>PROMPT", "", "C:\\>ECHO z", "z", ""}},
    };
    for (const BatchCase& c : cases) run_case(c);
}

// The lines real batch files use beyond the basics, and the screen as DOS
// writes it for them.
TEST_F(Batches, ForDateTimeVolumeAndTheSwitches) {
    const BatchCase cases[] = {
        {"@ECHO OFF\r\nFOR %%F IN (*.TXT X.DAT,NEU\\*.*) DO ECHO [%%F]\r\n",
         "T",
         0,
         {"[A.TXT]", "[B.TXT]", "[X.DAT]", "[NEU\\C]", ""},
         {{"B.TXT", "b"}, {"A.TXT", "a"}, {"NEU/C", "c"}, {"NEU/UNTER/", ""}}},
        {"FOR %%a IN (eins zwei) DO ECHO %%a %%A\r\n", // echoed each time, as DOS does
         "T",
         0,
         {"", "C:\\>FOR %a IN (eins zwei) DO ECHO %a %A", "", "C:\\>ECHO eins %A", "eins %A", "",
          "C:\\>ECHO zwei %A", "zwei %A", ""}},
        {"@ECHO OFF\r\nFOR %%F IN (*.NIX) DO ECHO nie\r\nFOR %%F IN (a) ECHO %%F\r\n"
         "FOR %%F IN (a) DO FOR %%G IN (b) DO ECHO %%G\r\nFOR F IN (a) DO ECHO\r\n",
         "T",
         1,
         {"Syntaxfehler", "FOR kann nicht verschachtelt werden", "Syntaxfehler", ""}},
        {"@ECHO OFF\r\nDEL SUB\r\nECHO weiter\r\n", // a batch's DEL asks the same
         "T < J.TXT",
         0,
         {"Alle Dateien im Verzeichnis werden geloescht! Sind Sie sicher (J/N)? J", "weiter", ""},
         {{"SUB/A.TXT", "a"}, {"J.TXT", "J\r\n"}}},
        // CD with a drive changes that drive's directory only; each keeps its own.
        {"@ECHO OFF\r\nA:\r\nCD C:\\SPIEL\r\nCD\r\nCD C:\r\nCOPY *.TXT C:\r\nTYPE "
         "C:X.TXT\r\nCD SUB\r\nC:\r\nCD\r\nCD A:\r\nCD Q:\r\n",
         "T",
         1,
         {"A:\\", "C:\\SPIEL", "A:\\X.TXT", "        1 Datei(en) kopiert", "x", "C:\\SPIEL",
          "A:\\SUB", "Ungueltiges Laufwerk", ""},
         {{"A:X.TXT", "x"}, {"SPIEL/", ""}, {"A:SUB/", ""}}},
        // A batch that FOR calls has FORs of its own.
        {"@ECHO OFF\r\nFOR %%A IN (1 2) DO CALL INNER %%A\r\nFOR %%A IN (3) DO ECHO %%A\r\n",
         "T",
         0,
         {"1 x", "1 y", "2 x", "2 y", "3", ""},
         {{"INNER.BAT", "@ECHO OFF\r\nFOR %%B IN (x y) DO ECHO %1 %%B\r\n"}}},
        {"@ECHO OFF\r\nVOL\r\nVOL a:\r\nVOL Q:\r\n",
         "T",
         1,
         {"", " Datentraeger in Laufwerk C: hat keine Bezeichnung", serial_of('C'), "",
          " Datentraeger in Laufwerk A: hat keine Bezeichnung", serial_of('A'),
          "Ungueltiges Laufwerk", ""}},
        {"@ECHO OFF\r\nBREAK\r\nBREAK on\r\nBREAK\r\nVERIFY ON\r\nVERIFY\r\nVERIFY "
         "OFF\r\nVERIFY\r\n"
         "BREAK JA\r\n",
         "T",
         1,
         {"BREAK ist ausgeschaltet", "BREAK ist eingeschaltet", "VERIFY ist eingeschaltet",
          "VERIFY ist ausgeschaltet", "ON oder OFF angeben", ""}},
        {"@ECHO OFF\r\nLH ARGS eins\r\nIF ERRORLEVEL 3 ECHO lief\r\nLOADHIGH /L:1 ECHO auch\r\n",
         "T",
         0,
         {"lief", "auch", ""}},
        {"@ECHO OFF\r\nDATE 1.1.2000\r\nTIME 12:00\r\n",
         "T",
         1,
         {"Das Datum kommt von der Uhr des Rechners und bleibt",
          "Die Uhrzeit kommt von der Uhr des PCs und bleibt", ""}},
        // Labels are told apart by their first eight characters.
        {"@ECHO OFF\r\nGOTO ABSCHNITT2\r\n:ABSCHNITT1\r\nECHO eins\r\nGOTO ENDE\r\n:ABSCHNITT2\r\n"
         "ECHO zwei\r\n:ENDE\r\n",
         "T",
         0,
         {"eins", ""}},
        {"@ECHO OFF\r\nGOTO langemarke_x\r\nECHO nie\r\n:LANGEMAR\r\nECHO da\r\n",
         "T",
         0,
         {"da", ""}},
        {"@ECHO OFF\r\nECHO A\tB\r\nECHO 1234567\tC\r\nECHO 12345678\tD\r\n", // TAB stops
         "T",
         0,
         {"A       B", "1234567 C", "12345678        D", ""}},
        {"ECHO vor\r\nPAUSE\r\nECHO nach\r\n", // PAUSE ends its line when the key comes
         "T < TASTE.TXT",
         0,
         {"", "C:\\>ECHO vor", "vor", "", "C:\\>PAUSE",
          "Eine beliebige Taste druecken, um fortzusetzen . . .", "", "C:\\>ECHO nach", "nach", ""},
         {{"TASTE.TXT", "x"}}},
    };
    for (const BatchCase& c : cases) run_case(c);
}

TEST_F(Commands, DateAndTimeShowThePcsClock) {
    write_host_file('C', "ENTER.TXT", "\r\n\r\n");
    EXPECT_EQ(run("DATE < ENTER.TXT"), 0);
    EXPECT_EQ(run("TIME < ENTER.TXT"), 0);
    const std::vector<std::string> rows = screen();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[32];
    std::strftime(today, sizeof today, "%d.%m.%Y", &local);
    EXPECT_TRUE(rows[0].starts_with("Aktuelles Datum: ")) << screen_text();
    EXPECT_TRUE(rows[0].ends_with(today)) << screen_text(); // the host's, behind the weekday
    EXPECT_EQ(rows[1], "Neues Datum eingeben (TT.MM.JJJJ):");
    EXPECT_TRUE(rows[2].starts_with("Aktuelle Uhrzeit: ")) << screen_text();
    EXPECT_EQ(rows[2].size(), std::string("Aktuelle Uhrzeit: 12:34:56,78").size()) << rows[2];
    EXPECT_EQ(rows[3], "Neue Uhrzeit eingeben:");
}

TEST_F(Commands, SetChangesTheEnvironmentOfStartedProgramsButNotThePcsOwn) {
    put_env_script("$GRUSS|$PATH|$SKAVO_PATH");
    write_host_file('C', "T.BAT",
                    "@ECHO OFF\r\nSET gruss=Guten Tag\r\nENV\r\nSET GRUSS=\r\nPATH c:\\skavo\r\n"
                    "ENV\r\nSET LD_PRELOAD=/tmp/x.so\r\nSET SKAVO_DRIVES=C=/\r\nSET GRUSS\r\n"
                    "SET =x\r\n");
    // The host's own PATH is the host's; DOS's PATH is SKAVO_PATH.
    const std::string host_path_value = std::getenv("PATH");
    EXPECT_EQ(run("T"), 1);
    EXPECT_EQ(read_host_file('C', "ENV.OUT"), "Guten Tag|" + host_path_value +
                                                  "|C:\\;C:\\SKAVO\n|" + host_path_value +
                                                  "|C:\\SKAVO\n");
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "Zugriff verweigert");
    EXPECT_EQ(rows[1], "Zugriff verweigert");
    EXPECT_EQ(rows[2], "Syntaxfehler");
    EXPECT_EQ(rows[3], "Syntaxfehler");
}

TEST_F(Commands, SetListsTheDosSideOfTheEnvironment) {
    // A small environment, so that the list fits the screen.
    std::vector<std::pair<std::string, std::string>> saved;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            saved.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // The sanitizers' settings stay; the list shows them, and they are left out below.
    const std::vector<std::string> sanitizer_settings = {"ASAN_OPTIONS", "UBSAN_OPTIONS",
                                                         "LSAN_OPTIONS"};
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"SKAVO_MACHINE", "SKAVO_DRIVES", "COMSPEC", "SKAVO_PATH", "PATH"})
        kept.emplace_back(name, std::getenv(name));
    for (const std::string& name : sanitizer_settings)
        if (const char* value = std::getenv(name.c_str())) kept.emplace_back(name, value);
    clearenv();
    for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
    setenv("LD_LIBRARY_PATH", "/tmp", 1);
    setenv("GRUSS", "Gr\xc3\xbc\xc3\x9f Gott", 1); // UTF-8 on the host

    const int status = run("SET");
    clearenv();
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);

    EXPECT_EQ(status, 0);
    std::vector<std::string> listed;
    for (const std::string& row : screen()) {
        if (row.empty()) break;
        bool is_sanitizers = false;
        for (const std::string& name : sanitizer_settings)
            is_sanitizers |= row.starts_with(name + "=");
        if (!is_sanitizers) listed.push_back(row);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\;C:\\SKAVO",
                                                "GRUSS=Gr\x81\xE1 Gott"}));
}

// The environment's size as DOS counts it from SET's list in a file: each
// NAME=VALUE with a NUL instead of CR LF, and one NUL at the end.
size_t environment_bytes(const std::string& listing) {
    size_t lines = 0;
    for (const char c : listing) lines += c == '\n';
    return listing.size() - lines + 1;
}

std::string variable_in(const std::string& listing, std::string_view name) {
    const std::string lines = "\r\n" + listing;
    const size_t at = lines.find("\r\n" + std::string(name) + "=");
    if (at == std::string::npos) return "<fehlt>";
    const size_t start = at + 2 + name.size() + 1;
    return lines.substr(start, lines.find("\r\n", start) - start);
}

TEST_F(Commands, TheEnvironmentHasTheRoomCommandEGivesIt) {
    // A doubles until it no longer fits; PATH and PROMPT then find no room either.
    std::string batch = "@ECHO OFF\r\nSET > S0.TXT\r\nSET A=" + std::string(32, 'x') + "\r\n";
    for (int i = 0; i < 12; ++i) batch += "SET A=%A%%A%\r\n";
    batch += "PATH C:\\%A%%A%\r\nPROMPT %A%%A%\r\nSET > S1.TXT\r\n";
    write_host_file('C', "G.BAT", batch);
    struct Case {
        const char* switches; // before /C
        size_t room;          // 0: the start's size and 256 bytes
    } cases[] = {{"/E:4096", 4096}, {"/e:3000", 3008}, {"/E:99999", 32768}, {"/P", 0}};
    for (const Case& c : cases) {
        clear_screen();
        start({c.switches, "/C", "G"});
        EXPECT_EQ(finish_within(10'000'000'000), 0) << c.switches;
        const std::string before = read_host_file('C', "S0.TXT");
        const std::string after = read_host_file('C', "S1.TXT");
        const size_t room = c.room ? c.room : environment_bytes(before) + 256;
        const size_t a = variable_in(after, "A").size();
        EXPECT_LE(environment_bytes(after), room) << c.switches;
        EXPECT_GT(environment_bytes(after) + a, room) << c.switches << ": A could double";
        EXPECT_EQ(variable_in(after, "PATH"), "C:\\;C:\\SKAVO") << c.switches;
        EXPECT_EQ(variable_in(after, "PROMPT"), "<fehlt>") << c.switches;
        EXPECT_TRUE(shows("Kein Platz mehr in der Umgebung")) << c.switches << "\n"
                                                              << screen_text();
    }
}

TEST_F(Commands, ADoubleQuoteIsNoPartOfANewName) {
    write_host_file('C', "A.TXT", "a\r\n");
    const struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"ECHO x > \"Q.TXT\"", "Ungueltiger Dateiname"},
        {"ECHO x >> Q\"", "Ungueltiger Dateiname"},
        {"COPY A.TXT \"Q.TXT\"", "Ungueltiger Dateiname"},
        {"COPY A.TXT+A.TXT \"Q.TXT\"", "Ungueltiger Dateiname"},
        {"REN A.TXT \"Q.TXT\"", "Ungueltiger Dateiname"},
        {"MD \"Q\"", "Falscher Dateiname oder Dateinummer"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        for (const auto& entry : fs::directory_iterator(host_path('C', "")))
            EXPECT_EQ(entry.path().filename().string().find('"'), std::string::npos) << c.line;
    }
    EXPECT_EQ(read_host_file('C', "A.TXT"), "a\r\n");
}

TEST_F(Commands, PathShowsSetsAndEmptiesTheSearchPath) {
    link('C', "SKAVO/X.COM", test_program("prog_args"));
    make_host_directory('C', "ANDERS");
    write_host_file('C', "ANDERS/T.BAT",
                    "@ECHO OFF\r\nPATH\r\nPATH;\r\nPATH\r\nX\r\nPATH=c:\\;c:\\skavo\r\nPATH\r\n"
                    "X\r\n");
    EXPECT_EQ(run("T", "ANDERS"), 3);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "PATH=C:\\;C:\\SKAVO");
    EXPECT_EQ(rows[1], "Kein Pfad");
    EXPECT_EQ(rows[2], "Befehl oder Dateiname nicht gefunden");
    EXPECT_EQ(rows[3], "PATH=C:\\;C:\\SKAVO");
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(read_host_file('C', "ANDERS/ARGS.TXT"), "C:\\SKAVO\\X.COM\n");
}

TEST_F(Commands, PauseWaitsForAKeyAndSleepsMeanwhile) {
    write_host_file('C', "P.BAT", "@ECHO OFF\r\nECHO vorher\r\nPAUSE\r\nECHO nachher\r\n");
    start({"/C", "P"});
    wait_idle(); // asleep in its polls, not spinning
    EXPECT_EQ(screen()[1], "Eine beliebige Taste druecken, um fortzusetzen . . .") << screen_text();
    EXPECT_FALSE(shows("nachher"));
    type("x");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(screen()[2], "nachher") << screen_text();
}

TEST_F(Commands, CopyConWritesTheLinesTypedUpToTheEndMark) {
    for (const bool is_f6 : {false, true}) {
        write_host_file('C', "NOTIZ.TXT", "alt");
        clear_screen();
        start({"/C", "COPY CON NOTIZ.TXT"});
        wait_idle();
        type("Zeile 1\rZweo\bi\rEnde");
        if (is_f6) {
            while (!pc::push_key(shared().keyboard, pc::Key{0, 0x40})) usleep(1000);
            pc::notify_input(shared());
        } else {
            type("\x1A");
        }
        wait_idle();
        EXPECT_EQ(read_host_file('C', "NOTIZ.TXT"), "alt"); // nothing before the Enter
        type("\r");
        EXPECT_EQ(finish(), 0);
        EXPECT_EQ(read_host_file('C', "NOTIZ.TXT"), "Zeile 1\r\nZwei\r\nEnde");
        const std::vector<std::string> rows = screen();
        EXPECT_EQ(rows[2], "Ende^Z") << screen_text();
        EXPECT_EQ(rows[3], "        1 Datei(en) kopiert");
    }
    EXPECT_EQ(run("COPY CON"), 1);
    EXPECT_TRUE(shows("Erforderlicher Parameter fehlt"));
}

TEST_F(Commands, DirWaitsAfterEachScreenful) {
    for (int i = 10; i < 50; ++i) write_host_file('C', "D" + std::to_string(i) + ".TXT", "");
    start({"/C", "DIR /P"});
    wait_idle();
    // Five heading rows and the interpreter, then the files up to row 29.
    const std::vector<std::string> first = screen();
    EXPECT_TRUE(first[28].starts_with("D32      TXT             0 ")) << screen_text();
    EXPECT_EQ(first[29], "Eine beliebige Taste druecken, um fortzusetzen . . .");
    type(" ");
    EXPECT_EQ(finish(), 0);
    bool is_counted = false, is_last_shown = false;
    for (const std::string& row : screen()) {
        is_counted |= row.starts_with("       41 Datei(en)");
        is_last_shown |= row.starts_with("D49      TXT             0 ");
    }
    EXPECT_TRUE(is_last_shown) << screen_text();
    EXPECT_TRUE(is_counted) << screen_text();
}

TEST_F(Commands, HelpListsTheCommandsAndHowToWriteOne) {
    // Longer than the screen: into a file, where it does not wait for a key.
    EXPECT_EQ(run("HELP > HELP.TXT"), 0);
    const std::string list = "\r\n" + read_host_file('C', "HELP.TXT");
    for (const char* name :
         {"BREAK",      "CALL",      "CD, CHDIR",    "CLS",         "COPY", "DATE",
          "DEL, ERASE", "DIR",       "ECHO",         "EXIT",        "FOR",  "GOTO",
          "HELP",       "IF",        "LH, LOADHIGH", "MD, MKDIR",   "PATH", "PAUSE",
          "PROMPT",     "RD, RMDIR", "REM",          "REN, RENAME", "SET",  "SHIFT",
          "TIME",       "TYPE",      "VER",          "VERIFY",      "VOL"})
        EXPECT_NE(list.find("\r\n" + std::string(name) + "  "), std::string::npos) << name << "\n"
                                                                                   << list;
    EXPECT_NE(list.find("\r\nCOPY          Kopiert Dateien oder fuegt sie zu einer zusammen.\r\n"),
              std::string::npos);
    EXPECT_NE(list.find("In \"...\" sind <, > und | Text."), std::string::npos);
    // On the screen it waits after a screenful.
    start({"/C", "HELP"});
    wait_idle();
    EXPECT_EQ(screen()[29], "Eine beliebige Taste druecken, um fortzusetzen . . .")
        << screen_text();
    type(" ");
    EXPECT_EQ(finish(), 0);
    EXPECT_TRUE(shows("Mehr zu einem Befehl: HELP Befehl oder Befehl /?")) << screen_text();

    const std::pair<const char*, const char*> usages[] = {
        {"HELP copy", "COPY [/A | /B] Quelle [+ Quelle ...] [Ziel]"},
        {"REN /?", "REN [Laufwerk:][Pfad]Dateiname1 Dateiname2"},
        {"HELP RMDIR", "RD [Laufwerk:]Pfad"},
    };
    for (const auto& [line, usage] : usages) {
        clear_screen();
        EXPECT_EQ(run(line), 0) << line;
        EXPECT_TRUE(shows(usage)) << line << "\n" << screen_text();
    }
    clear_screen();
    EXPECT_EQ(run("HELP NIX"), 1);
    EXPECT_TRUE(shows("Keine Hilfe zu diesem Befehl: NIX")) << screen_text();
}

} // namespace
