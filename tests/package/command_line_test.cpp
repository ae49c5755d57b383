// skavo as a command-line program: the version, every subcommand's --help,
// and the manual page and bash completion kept in step with those helps.
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string skavo = std::string(SKAVO_BIN_DIR) + "/skavo";
const fs::path package_source = fs::path(SKAVO_SOURCE_DIR) / "package";
const fs::path manual = fs::path(SKAVO_BIN_DIR).parent_path() / "package/skavo.1";

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CommandLine, VersionComesFromTheProject) {
    for (const char* option : {"--version", "-V"}) {
        int status = -1;
        EXPECT_EQ(output_of(skavo + " " + option + " 2>&1", &status),
                  std::string("skavo ") + SKAVO_VERSION)
            << option;
        EXPECT_EQ(status, 0) << option;
    }
    // The manual page names the same version.
    EXPECT_NE(read(manual).find(std::string("\"Skavo ") + SKAVO_VERSION + "\""), std::string::npos);
}

// The subcommands, "" for skavo itself.
const std::vector<std::string> subcommands = {"", "ctl", "check", "draw", "add"};

std::string help_of(const std::string& sub, int& status) {
    return output_of(skavo + (sub.empty() ? "" : " " + sub) + " --help 2>/dev/null", &status);
}

TEST(CommandLine, EverySubcommandHasHelp) {
    for (const std::string& sub : subcommands) {
        int status = -1;
        const std::string help = help_of(sub, status);
        EXPECT_EQ(status, 0) << sub;
        EXPECT_EQ(help.rfind("usage: skavo" + (sub.empty() ? "" : " " + sub), 0), 0u)
            << sub << ":\n"
            << help;
        // -h is the same.
        EXPECT_EQ(output_of(skavo + (sub.empty() ? "" : " " + sub) + " -h 2>/dev/null"), help);
    }
}

std::set<std::string> options_in(const std::string& text) {
    std::set<std::string> found;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// What bash offers at the end of line, with the installed completion loaded;
// breaks_at_equals false takes "=" out of bash's word breaks.
std::vector<std::string> completions(const std::string& line, bool breaks_at_equals = true) {
    const fs::path script =
        fs::temp_directory_path() / ("skavo-complete-" + std::to_string(getpid()) + ".sh");
    std::ofstream(script) << "source '" << (package_source / "skavo.bash-completion").string()
                          << "'\n"
                          << (breaks_at_equals ? "" : "COMP_WORDBREAKS=$' \\t\\n'\n")
                          << "COMP_LINE='" << line << "'; COMP_POINT=${#COMP_LINE}\n"
                          << "_skavo; printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    std::istringstream out(output_of("cd '" + std::string(SKAVO_SOURCE_DIR) + "' && bash " +
                                     script.string() + " 2>&1"));
    fs::remove(script);
    std::vector<std::string> words;
    for (std::string w; std::getline(out, w);)
        if (!w.empty()) words.push_back(w);
    return words;
}

// Where an option of a help's line is given: after "skavo SUB" on that line,
// after a verb of ctl's (a line "  VERB ..."), or where the line before was.
std::string context_of(const std::string& line, const std::string& sub, std::string context) {
    if (const size_t at = line.find("skavo "); at != std::string::npos) {
        const std::string next = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
        for (const std::string& s : subcommands)
            if (!s.empty() && next == s) return s;
        return "";
    }
    if (sub == "ctl" && line.size() > 2 && line.rfind("  ", 0) == 0 && std::isalpha(line[2]))
        return "ctl " + line.substr(2, line.find(' ', 2) - 2) + " FILE.png";
    return context;
}

// Each option a --help names is in the manual page and is offered by the
// completion where the help gives it: a new option left out of either shows here.
TEST(CommandLine, ManualAndCompletionKnowEveryOptionOfTheHelps) {
    const std::string page = read(manual);
    ASSERT_FALSE(page.empty()) << manual;
    for (const std::string& sub : subcommands) {
        int status = 0;
        std::istringstream help(help_of(sub, status));
        std::string context = sub;
        for (std::string line; std::getline(help, line);) {
            context = context_of(line, sub, context);
            const std::vector<std::string> offered =
                completions("skavo " + (context.empty() ? "" : context + " ") + "--");
            for (const std::string& option : options_in(line)) {
                std::string roff = option;
                for (size_t at = 0; (at = roff.find('-', at)) != std::string::npos; at += 2)
                    roff.replace(at, 1, "\\-");
                EXPECT_NE(page.find(roff), std::string::npos) << context << ": " << option;
                EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end())
                    << "skavo " << context << " " << option;
            }
        }
    }
    int status = 0;
    const std::string ctl_help = help_of("ctl", status);
    for (const char* verb : {"move", "down", "click", "type", "key", "tick", "wait", "shot",
                             "pixel", "text", "pointer", "off"}) {
        EXPECT_NE(ctl_help.find(std::string("  ") + verb + " "), std::string::npos) << verb;
        bool is_described = false;
        for (const char* start : {"\n.B ", "\n.BI \"", "\n.BR \""})
            is_described =
                is_described || page.find(start + std::string(verb)) != std::string::npos;
        EXPECT_TRUE(is_described) << verb;
    }
}

// The page has the sections a reader looks for, and its synopsis each form
// of the command line that skavo --help gives, down to "draw --new".
TEST(CommandLine, ManualPageHasEverySectionAndEachFormOfTheHelp) {
    const std::string page = read(manual);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SUBCOMMANDS",
                                "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"})
        EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    const size_t start = page.find("\n.SH SYNOPSIS\n");
    ASSERT_NE(start, std::string::npos);
    const std::string synopsis = page.substr(start, page.find("\n.SH ", start + 1) - start);
    int status = 0;
    std::istringstream help(help_of("", status));
    const std::regex form("^(usage:)? +skavo((?: [a-z]+| --new)*)");
    std::smatch m;
    int forms = 0;
    for (std::string line; std::getline(help, line);) {
        if (!std::regex_search(line, m, form) || m[2].length() == 0) continue;
        ++forms;
        const std::string words = std::regex_replace(m[2].str(), std::regex("-"), "\\-");
        EXPECT_NE(synopsis.find("\n.B skavo" + words + "\n"), std::string::npos) << line;
    }
    EXPECT_GE(forms, 5) << "skavo --help gives fewer forms than ctl, check, draw, draw --new, add";
}

TEST(CommandLine, ManualPageRendersWithoutWarnings) {
    if (!has_program("groff")) GTEST_SKIP() << "no groff";
    int status = -1;
    EXPECT_EQ(output_of("groff -man -ww -z " + manual.string() + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
}

TEST(CommandLine, CompletionOffersSubcommandsVerbsAndTheirWords) {
    struct Case {
        std::string line;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"skavo c", {"ctl", "check"}},
        {"skavo --headless c", {}}, // the start command is the PC's, not ours
        {"skavo ctl --machine /tmp/pc cl", {"click"}},
        {"skavo ctl click 10 20 ", {"left", "right"}},
        {"skavo ctl down ", {"left", "right"}},
        {"skavo ctl key Pg", {"PgUp", "PgDn"}},
        {"skavo ctl wait --i", {"--idle"}},
        {"skavo draw haus --background 1", {"1", "10", "11", "12", "13", "14", "15"}},
        {"skavo --scale 1", {"1", "10", "11", "12", "13", "14", "15", "16"}},
        {"skavo ctl shot tests/data/desktop/sample", {"tests/data/desktop/sample-desktop.png"}},
    };
    for (const Case& c : cases) EXPECT_EQ(completions(c.line), c.expected) << c.line;
}

// "--drive C=DIR": bash replaces the part after "=" when it breaks words
// there, the whole word when it does not; the directory fits either way.
TEST(CommandLine, CompletionOfADriveDirectory) {
    EXPECT_EQ(completions("skavo --drive C=tests/dat"), std::vector<std::string>{"tests/data"});
    EXPECT_EQ(completions("skavo check --drive C=tests/dat", false),
              std::vector<std::string>{"C=tests/data"});
}

} // namespace
