// The external commands of the system drive (MORE, SORT, FIND, CHOICE, ...)
// run by the built interpreter on a headless PC: switches, exit statuses,
// standard input through a pipe and "<", files that are missing.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class Utilities : public CommandPc {
  protected:
    Utilities() {
        for (const char* name : {"MORE.COM", "SORT.EXE", "FIND.EXE", "CHOICE.COM", "XCOPY.EXE",
                                 "TREE.COM", "ATTRIB.EXE", "DELTREE.EXE", "MEM.EXE"}) {
            std::string program = name;
            program = program.substr(0, program.find('.'));
            for (char& c : program) c = char(c - 'A' + 'a');
            link('C', name, SKAVO_BIN_DIR "/" + program);
        }
    }
    std::string file(std::string_view relative) {
        return host_file_exists('C', relative) ? read_host_file('C', relative) : "<fehlt>";
    }

    struct Case {
        const char* line;
        int status;
        std::string output;          // OUT.TXT after the line
        const char* shown = nullptr; // a row of the screen
    };
    void check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            clear_screen();
            std::remove(host_path('C', "OUT.TXT").c_str());
            EXPECT_EQ(run(c.line), c.status) << c.line << "\n" << screen_text();
            EXPECT_EQ(file("OUT.TXT"), c.output) << c.line;
            if (c.shown) {
                EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
            }
        }
    }
};

TEST_F(Utilities, SortOrdersLinesWithoutCase) {
    write_host_file('C', "IN.TXT", "banane\r\nApfel\nkirsche\r\nbirne\r\n");
    write_host_file('C', "ENDE.TXT",
                    "b\r\na\r\n\x1A"
                    "c\r\n");
    check({
        {"SORT < IN.TXT > OUT.TXT", 0, "Apfel\r\nbanane\r\nbirne\r\nkirsche\r\n"},
        {"SORT /R < IN.TXT > OUT.TXT", 0, "kirsche\r\nbirne\r\nbanane\r\nApfel\r\n"},
        {"SORT /+2 < IN.TXT > OUT.TXT", 0, "banane\r\nbirne\r\nkirsche\r\nApfel\r\n"},
        {"SORT /R/+3 < IN.TXT > OUT.TXT", 0, "kirsche\r\nbirne\r\nbanane\r\nApfel\r\n"},
        {"TYPE IN.TXT | SORT > OUT.TXT", 0, "Apfel\r\nbanane\r\nbirne\r\nkirsche\r\n"},
        {"SORT IN.TXT > OUT.TXT", 0, "Apfel\r\nbanane\r\nbirne\r\nkirsche\r\n"},
        {"SORT < ENDE.TXT > OUT.TXT", 0, "a\r\nb\r\n"},
        {"SORT < NUL > OUT.TXT", 0, ""},
        {"SORT FEHLT.TXT > OUT.TXT", 1, "", "Datei nicht gefunden - FEHLT.TXT"},
        {"SORT /X < IN.TXT > OUT.TXT", 1, "", "Ungueltiger Schalter - /X"},
        {"SORT /+0 < IN.TXT > OUT.TXT", 1, "", "Ungueltiger Schalter - /+0"},
    });
}

TEST_F(Utilities, FindShowsTheLinesHoldingTheText) {
    write_host_file('C', "A.TXT", "eins zwei\r\nDrei\r\nvier drei\r\n");
    write_host_file('C', "B.TXT", "nichts\r\n");
    check({
        {"FIND \"drei\" A.TXT > OUT.TXT", 0, "\r\n---------- A.TXT\r\nvier drei\r\n"},
        {"FIND /I \"drei\" a.txt > OUT.TXT", 0, "\r\n---------- A.TXT\r\nDrei\r\nvier drei\r\n"},
        {"FIND /V /N \"drei\" A.TXT > OUT.TXT", 0,
         "\r\n---------- A.TXT\r\n[1]eins zwei\r\n[2]Drei\r\n"},
        {"FIND /C /I \"DREI\" A.TXT B.TXT > OUT.TXT", 0,
         "\r\n---------- A.TXT: 2\r\n\r\n---------- B.TXT: 0\r\n"},
        {"FIND \"s z\" < A.TXT > OUT.TXT", 0, "eins zwei\r\n"},
        {"TYPE A.TXT | FIND /C \"ei\" > OUT.TXT", 0, "3\r\n"},
        {"TYPE A.TXT | FIND /N/I \"DREI\" > OUT.TXT", 0, "[2]Drei\r\n[3]vier drei\r\n"},
        {"FIND \"fuenf\" A.TXT > OUT.TXT", 1, "\r\n---------- A.TXT\r\n"},
        {"FIND /C \"ei\" ?.TXT > OUT.TXT", 0,
         "\r\n---------- A.TXT: 3\r\n\r\n---------- B.TXT: 0\r\n"},
        {"FIND \"x\" *.XYZ > OUT.TXT", 2, "", "Datei nicht gefunden - *.XYZ"},
        {"FIND \"drei\" FEHLT.TXT A.TXT > OUT.TXT", 2, "\r\n---------- A.TXT\r\nvier drei\r\n",
         "Datei nicht gefunden - FEHLT.TXT"},
        {"FIND drei A.TXT > OUT.TXT", 2, "", "FIND: Parameterformat falsch"},
        {"FIND /C > OUT.TXT", 2, "", "FIND: Parameterformat falsch"},
        {"FIND /Q \"x\" A.TXT > OUT.TXT", 2, "", "FIND: Ungueltiger Schalter - /Q"},
    });
}

TEST_F(Utilities, ChoiceGivesThePlaceOfTheKey) {
    write_host_file('C', "N.TXT", "n");
    write_host_file('C', "C.TXT", "xc");
    write_host_file('C', "GROSS.TXT", "aA");
    check({
        {"CHOICE < N.TXT > OUT.TXT", 2, "[J,N]?N\r\n"},
        {"CHOICE /C:abc Weiter < C.TXT > OUT.TXT", 3, "Weiter [A,B,C]?C\r\n"},
        {"CHOICE /Cabc /N Weiter < C.TXT > OUT.TXT", 3, "WeiterC\r\n"},
        {"CHOICE /S /C:Aa < GROSS.TXT > OUT.TXT", 2, "[A,a]?a\r\n"},
        {"ECHO j| CHOICE > OUT.TXT", 1, "[J,N]?J\r\n"},
        {"CHOICE /T:n,0 \"Jetzt?\" > OUT.TXT", 2, "Jetzt? [J,N]?N\r\n"},
        {"CHOICE /T:x,5 > OUT.TXT", 255, "",
         "CHOICE: Die Vorgabe fuer /T steht nicht unter den Tasten"},
        {"CHOICE /T:j,100 > OUT.TXT", 255, "",
         "CHOICE: Ungueltige Angabe fuer /T. Erwartet: /T[:]t,nn"},
        {"CHOICE /Q > OUT.TXT", 255, "", "CHOICE: Ungueltiger Schalter - /Q"},
    });
    // A batch goes by the key through IF ERRORLEVEL.
    write_host_file(
        'C', "T.BAT",
        "@ECHO OFF\r\nCHOICE /C:ab < C.TXT > NUL\r\nIF ERRORLEVEL 2 ECHO zwei> OUT.TXT\r\n");
    write_host_file('C', "C.TXT", "b");
    EXPECT_EQ(run("T"), 0);
    EXPECT_EQ(file("OUT.TXT"), "zwei\r\n");
}

TEST_F(Utilities, ChoiceWaitsForAKeyItOffers) {
    start({"/C", "CHOICE /C:JNA Nochmal"});
    wait_idle();
    EXPECT_TRUE(shows("Nochmal [J,N,A]?")) << screen_text();
    type("xa");
    EXPECT_EQ(finish(), 3);
    EXPECT_TRUE(shows("Nochmal [J,N,A]?A")) << screen_text();
}

TEST_F(Utilities, MoreShowsAScreenfulAtATime) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    write_host_file('C', "LANG.TXT", text);
    // Through a pipe the key still comes from the keyboard.
    start({"/C", "TYPE LANG.TXT | MORE"});
    wait_idle();
    std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[0], "Zeile 1") << screen_text();
    EXPECT_EQ(rows[28], "Zeile 29") << screen_text();
    EXPECT_EQ(rows[29], "-- Fortsetzung --") << screen_text();
    type(" ");
    EXPECT_EQ(finish(), 0);
    EXPECT_TRUE(shows("Zeile 40")) << screen_text();
    EXPECT_FALSE(shows("Zeile 41")) << screen_text();

    check({
        {"MORE < LANG.TXT > OUT.TXT", 0, text},
        {"MORE LANG.TXT > OUT.TXT", 0, text},
        {"MORE FEHLT.TXT", 1, "<fehlt>", "Datei nicht gefunden - FEHLT.TXT"},
        {"MORE /X < LANG.TXT", 1, "<fehlt>", "Ungueltiger Schalter - /X"},
    });
}

TEST_F(Utilities, XcopyCopiesFilesAndTheDirectoriesBelow) {
    write_host_file('C', "SRC/A.TXT", "a");
    write_host_file('C', "SRC/SUB/B.TXT", "b");
    make_host_directory('C', "SRC/LEER");
    write_host_file('C', "V.TXT", "v");
    write_host_file('C', "D.TXT", "xd");
    write_host_file('C', "JN.TXT", "jn");
    write_host_file('C', "ALT/A.TXT", "alt");
    write_host_file('C', "NEIN.TXT", "n");
    struct XCase {
        const char* line;
        int status;
        const char* file;    // C:'s file after the line
        const char* content; // nullptr: there is none
        const char* shown = nullptr;
    } cases[] = {
        {"XCOPY SRC Z1\\ /S > OUT.TXT", 0, "Z1/SUB/B.TXT", "b"},
        {"XCOPY SRC Z2\\ /S /E > NUL", 0, "Z2/LEER", "<Verzeichnis>"},
        {"XCOPY SRC Z3\\ > NUL", 0, "Z3/SUB", nullptr},
        {"XCOPY SRC\\*.TXT Z4 < V.TXT > NUL", 0, "Z4/A.TXT", "a"},
        {"XCOPY SRC\\A.TXT NEU.TXT < D.TXT > NUL", 0, "NEU.TXT", "a"},
        {"XCOPY SRC Z5\\ /S/P < JN.TXT > NUL", 0, "Z5/SUB/B.TXT", nullptr},
        {"XCOPY SRC ALT < NEIN.TXT > NUL", 0, "ALT/A.TXT", "alt"},
        {"XCOPY SRC ALT /Y /V > NUL", 0, "ALT/A.TXT", "a"},
        {"XCOPY SRC\\*.XYZ Z6\\ > NUL", 1, "Z6", nullptr, "Datei nicht gefunden - SRC\\*.XYZ"},
        {"XCOPY NIX\\A.TXT Z7\\", 4, "Z7", nullptr, "Pfad nicht gefunden - NIX\\A.TXT"},
        {"XCOPY", 4, "Z7", nullptr, "Erforderlicher Parameter fehlt"},
        {"XCOPY SRC Z8 /Q", 4, "Z8", nullptr, "Ungueltiger Schalter - /Q"},
        {"XCOPY SRC\\A.TXT SRC", 4, "SRC/A.TXT", "a",
         "Datei kann nicht auf sich selbst kopiert werden"},
        {"XCOPY SRC\\A.TXT ZU\\ > NUL", 5, "ZU/A.TXT", nullptr},
        {"XCOPY SRC SRC\\KOPIE\\ /S", 4, "SRC/KOPIE", nullptr,
         "Zyklisches Kopieren nicht moeglich"},
    };
    make_host_directory('C', "ZU");
    chmod(host_path('C', "ZU").c_str(), 0555);
    for (const XCase& c : cases) {
        clear_screen();
        EXPECT_EQ(run(c.line), c.status) << c.line << "\n" << screen_text();
        if (c.content && std::string_view(c.content) == "<Verzeichnis>") {
            EXPECT_TRUE(fs::is_directory(host_path('C', c.file))) << c.line;
        } else if (c.content) {
            EXPECT_EQ(file(c.file), c.content) << c.line;
        } else {
            EXPECT_FALSE(host_file_exists('C', c.file)) << c.line << ": " << c.file;
        }
        if (c.shown) {
            EXPECT_TRUE(shows(c.shown)) << c.line << "\n" << screen_text();
        }
    }
    EXPECT_EQ(file("Z5/A.TXT"), "a");
    EXPECT_EQ(file("OUT.TXT"), "Quelldateien werden gelesen...\r\n\r\nSRC\\A.TXT\r\n"
                               "SRC\\SUB\\B.TXT\r\n2 Datei(en) kopiert\r\n");
}

TEST_F(Utilities, TreeDrawsTheDirectoriesBelow) {
    write_host_file('C', "T/A.TXT", "a");
    write_host_file('C', "T/EINS/B.TXT", "b");
    make_host_directory('C', "T/EINS/TIEF");
    make_host_directory('C', "T/ZWEI");
    make_host_directory('C', "LEER");
    const std::string head =
        "Auflistung der Verzeichnispfade\r\n Datentraeger in Laufwerk C: hat keine Bezeichnung\r\n";
    check({
        {"TREE T /A > OUT.TXT", 0, head + "C:\\T\r\n+---EINS\r\n|   \\---TIEF\r\n\\---ZWEI\r\n"},
        {"TREE T /F /A > OUT.TXT", 0,
         head + "C:\\T\r\n|   A.TXT\r\n|\r\n+---EINS\r\n|   |   B.TXT\r\n|   |\r\n"
                "|   \\---TIEF\r\n\\---ZWEI\r\n"},
        {"TREE T > OUT.TXT", 0,
         head + "C:\\T\r\n\xC3\xC4\xC4\xC4"
                "EINS\r\n\xB3   \xC0\xC4\xC4\xC4TIEF\r\n"
                "\xC0\xC4\xC4\xC4ZWEI\r\n"},
        {"TREE LEER > OUT.TXT", 0, head + "C:\\LEER\r\n\r\nKeine Unterverzeichnisse vorhanden\r\n"},
        {"TREE NIX > OUT.TXT", 1, "", "Ungueltiger Pfad - NIX"},
        {"TREE T /X > OUT.TXT", 1, "", "Ungueltiger Schalter - /X"},
    });
    // A link back up is shown, not walked again; XCOPY /S ends there too.
    make_host_directory('C', "L/SUB");
    fs::create_symlink(host_path('C', "L"), host_path('C', "L/SUB/ZURUECK"));
    check({{"TREE L /A > OUT.TXT", 0, head + "C:\\L\r\n\\---SUB\r\n    \\---ZURUECK\r\n"},
           {"XCOPY L Z\\ /S /E > NUL", 1, "<fehlt>"}});
    // The current directory is "C:.".
    EXPECT_EQ(run("TREE /A > C:\\OUT.TXT", "T/EINS"), 0);
    EXPECT_EQ(file("OUT.TXT"), head + "C:.\r\n\\---TIEF\r\n");
}

TEST_F(Utilities, AttribShowsAndSetsReadOnlyAsTheWriteBit) {
    write_host_file('C', "AT/A.TXT", "a");
    write_host_file('C', "AT/SUB/B.TXT", "b");
    const auto is_writable = [&](const char* relative) {
        struct stat st;
        return stat(host_path('C', relative).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
    };
    check({
        {"ATTRIB AT\\*.* > OUT.TXT", 0, "A          C:\\AT\\A.TXT\r\n"},
        {"ATTRIB +R AT\\A.TXT", 0, "<fehlt>"},
        {"ATTRIB AT\\*.TXT /S > OUT.TXT", 0,
         "A    R     C:\\AT\\A.TXT\r\nA          C:\\AT\\SUB\\B.TXT\r\n"},
    });
    EXPECT_FALSE(is_writable("AT/A.TXT"));
    EXPECT_TRUE(is_writable("AT/SUB/B.TXT"));
    check({
        {"ATTRIB -R +A -H AT\\A.TXT", 0, "<fehlt>"},
        {"ATTRIB +H AT\\A.TXT", 1, "<fehlt>",
         "Dieses Attribut kann auf diesem PC nicht gehalten werden - +H"},
        {"ATTRIB AT\\FEHLT.TXT", 1, "<fehlt>", "Datei nicht gefunden - AT\\FEHLT.TXT"},
        {"ATTRIB +X AT\\A.TXT", 1, "<fehlt>", "Ungueltiger Schalter - +X"},
    });
    EXPECT_TRUE(is_writable("AT/A.TXT"));
    // A link is never followed: the program it leads to keeps its bits.
    EXPECT_EQ(run("ATTRIB +R TREE.COM"), 1);
    EXPECT_TRUE(shows("Zugriff verweigert - C:\\TREE.COM")) << screen_text();
    EXPECT_TRUE(is_writable("TREE.COM"));
}

TEST_F(Utilities, DeltreeRemovesDirectoriesWithAllInThem) {
    const auto make_tree = [&] {
        write_host_file('C', "WEG/A.TXT", "a");
        write_host_file('C', "WEG/SUB/B.TXT", "b");
        fs::create_symlink(host_path('C', "BLEIBT"), host_path('C', "WEG/SUB/LINK"));
    };
    make_host_directory('C', "BLEIBT");
    write_host_file('C', "BLEIBT/X.TXT", "x");
    write_host_file('C', "J.TXT", "j");
    write_host_file('C', "N.TXT", "n");
    write_host_file('C', "F1.TMP", "1");
    write_host_file('C', "F2.TMP", "2");
    make_tree();
    check({{"DELTREE WEG < N.TXT > OUT.TXT", 0,
            "Verzeichnis \"WEG\" und alle Unterverzeichnisse loeschen? [JN] N\r\n"}});
    EXPECT_TRUE(host_file_exists('C', "WEG/SUB/B.TXT"));
    check({{"DELTREE WEG < J.TXT > OUT.TXT", 0,
            "Verzeichnis \"WEG\" und alle Unterverzeichnisse loeschen? [JN] J\r\n"
            "WEG wird geloescht...\r\n"}});
    EXPECT_FALSE(host_file_exists('C', "WEG"));
    EXPECT_EQ(file("BLEIBT/X.TXT"), "x"); // the link went, not what it led to
    make_tree();
    check({
        {"DELTREE /Y WEG *.TMP > OUT.TXT", 0,
         "WEG wird geloescht...\r\nF1.TMP wird geloescht...\r\nF2.TMP wird geloescht...\r\n"},
        {"DELTREE /Y NIX", 1, "<fehlt>", "Datei nicht gefunden - NIX"},
        {"DELTREE", 1, "<fehlt>", "Erforderlicher Parameter fehlt"},
    });
    EXPECT_FALSE(host_file_exists('C', "WEG"));
    EXPECT_FALSE(host_file_exists('C', "F1.TMP"));
    EXPECT_EQ(run("DELTREE /Y C:\\BLEIBT", "BLEIBT"), 1);
    EXPECT_TRUE(shows("Das aktuelle Verzeichnis kann nicht geloescht werden - C:\\BLEIBT"))
        << screen_text();
    EXPECT_EQ(file("BLEIBT/X.TXT"), "x");
}

TEST_F(Utilities, MemShowsWhatThePcsProgramsHave) {
    EXPECT_EQ(run("MEM > OUT.TXT"), 0);
    const std::string shown = file("OUT.TXT");
    EXPECT_NE(
        shown.find("  Programmdaten je Programm                    65.536 Bytes (Segment 1000h)"),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("  Bildspeicher                                153.600 Bytes"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find(" 0 Bytes"), std::string::npos) << shown; // the host has free memory
    EXPECT_EQ(run("MEM /C"), 1);
    EXPECT_TRUE(shows("Ungueltiger Schalter - /C")) << screen_text();
}

TEST_F(Utilities, HelpListsThemAndShowsTheirHelp) {
    EXPECT_EQ(run("HELP > OUT.TXT"), 0);
    const std::string list = file("OUT.TXT");
    for (const char* name :
         {"ATTRIB", "CHOICE", "DELTREE", "FIND", "MEM", "MORE", "SORT", "TREE", "XCOPY"})
        EXPECT_NE(list.find("\r\n" + std::string(name) + "  "), std::string::npos) << name << list;
    EXPECT_EQ(run("HELP find > OUT.TXT"), 0);
    EXPECT_TRUE(file("OUT.TXT").starts_with("Sucht einen Text in Dateien.\r\n")) << file("OUT.TXT");
    EXPECT_EQ(run("SORT /? > OUT.TXT"), 0);
    EXPECT_TRUE(file("OUT.TXT").starts_with("Sortiert Zeilen")) << file("OUT.TXT");
}

} // namespace
