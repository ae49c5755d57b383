// Lines, files and batches that would exhaust the interpreter: each ends with
// the interpreter's own message, never by a signal, and without growing.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class Limits : public CommandPc {
  protected:
    // "COMMAND /C" with the line given as words, so that a line longer than
    // one host argument may hold still reaches the interpreter.
    int run_words(const std::vector<std::string>& words) {
        std::vector<std::string> args{"/C"};
        args.insert(args.end(), words.begin(), words.end());
        start(args);
        return finish();
    }
};

std::vector<std::string> repeated(const std::vector<std::string>& words, int times,
                                  const std::vector<std::string>& tail) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), words.begin(), words.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST_F(Limits, DeepNestingOnOneLineIsRefused) {
    struct Case {
        std::vector<std::string> words;
        int times;
    };
    const Case cases[] = {
        {{"IF", "1==1"}, 20000},
        {{"CALL"}, 30000},
        {{"IF", "NOT", "EXIST", "X", "CALL"}, 20000},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(run_words(repeated(c.words, c.times, {"ECHO", "nie"})), 1) << c.words[0];
        EXPECT_TRUE(shows("Nicht genug Speicher")) << c.words[0] << "\n" << screen_text();
        EXPECT_FALSE(shows("nie")) << screen_text();
    }
    // Nesting a line of ordinary length can hold still runs.
    clear_screen();
    EXPECT_EQ(run_words(repeated({"IF", "1==1", "CALL"}, 8, {"ECHO", "ja"})), 0);
    EXPECT_TRUE(shows("ja")) << screen_text();
}

} // namespace
