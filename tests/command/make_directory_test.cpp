// MD makes only names DOS can make, and never a second spelling of a name.
#include "tests/command/command_pc.hpp"

#include "services/services.hpp"

#include <algorithm>
#include <filesystem>

namespace {

class MakeDirectory : public CommandPc {};

TEST_F(MakeDirectory, RefusesNamesDosCannotMake) {
    make_host_directory('C', "SKAVO");
    // Control characters are refused like wildcards and a stray colon, and the last name has its
    // wildcard in a middle part, so each part of a path counts.
    const char* const names[] = {"A*", "B?", "C:\\D*", "C:\\x:y", "NEU\x01", "SKAVO\\*\\X"};
    for (const char* name : names) {
        clear_screen();
        EXPECT_EQ(run(std::string("MD ") + name), 1) << name;
        EXPECT_TRUE(shows("Falscher Dateiname oder Dateinummer")) << name << "\n" << screen_text();
    }
    clear_screen();
    // A host that tells cases apart would make skavo beside SKAVO.
    EXPECT_EQ(run("MD skavo"), 1); // there in another spelling
    EXPECT_TRUE(shows("Verzeichnis kann nicht erstellt werden")) << screen_text();
    EXPECT_EQ(run("MD SKAVO\\NEU\\"), 0);
    // The whole drive is listed, so a refused MD that still left something behind shows up.
    // Sorting is needed because the iterator gives no fixed order.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host_path('C', "")))
        entries.push_back(e.path().lexically_relative(host_path('C', "")).string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"COMMAND.COM", "SKAVO", "SKAVO/NEU"}));
}

} // namespace
