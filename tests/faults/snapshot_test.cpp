// A snapshot file spoiled while the saver covers the desktop: the restore after
// the saver stops the desktop with the error's own words and loses nothing
// else, or, when the file still holds the plane, brings the desktop back.
#include "tests/faults/fault_pc.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlane2 = "SKAVO/test.GR2";
constexpr uintmax_t kSnapshotBytes = 38407;

struct Spoiling {
    const char* name;
    void (*spoil)(const fs::path& file);
    const char* message; // nullptr: the desktop comes back
};

void PrintTo(const Spoiling& s, std::ostream* out) {
    *out << s.name;
}

class SnapshotSpoiled : public ::testing::TestWithParam<Spoiling> {};

TEST_P(SnapshotSpoiled, WhileTheSaverRuns) {
    const Spoiling& s = GetParam();
    Scenario pc;
    install_desktop(pc);
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    const std::vector<uint32_t> desktop = screen_of(pc);
    ASSERT_EQ(fs::file_size(pc.host_path('C', kPlane2)), kSnapshotBytes);
    pc.ctl({"tick", std::to_string(kSaverTicks)});
    pc.wait_idle();
    ASSERT_EQ(pc.read_file('C', "SAVER.TXT"), "saver\r\n");
    std::map<std::string, std::string> before = files_of(pc, 'C');
    s.spoil(pc.host_path('C', kPlane2));
    before.erase(kPlane2);

    pc.ctl({"move", "301", "200"}); // ends the saver
    pc.wait_idle();
    std::map<std::string, std::string> after = files_of(pc, 'C');
    after.erase(kPlane2);
    EXPECT_EQ(after, before) << "another file changed";
    if (!s.message) {
        EXPECT_EQ(screen_of(pc), desktop);
        pc.click(kIcon1X, kIcon1Y);
        EXPECT_EQ(pc.read_file('C', "RECORD.TXT"), "ran\r\n") << "the desktop is not back";
        EXPECT_EQ(pc.shutdown(), 0);
        return;
    }
    EXPECT_TRUE(pc.shows_part(s.message)) << pc.screen();
    EXPECT_TRUE(pc.shows_part("C:\\>")) << pc.screen();
    // The next start writes a whole set and the desktop is as it was.
    pc.type_line("DESKMAIN");
    EXPECT_EQ(fs::file_size(pc.host_path('C', kPlane2)), kSnapshotBytes);
    EXPECT_EQ(screen_of(pc), desktop);
    EXPECT_EQ(pc.shutdown(), 0);
}

void resize_to(const fs::path& file, uintmax_t size) {
    fs::resize_file(file, size);
}

INSTANTIATE_TEST_SUITE_P(
    , SnapshotSpoiled,
    ::testing::Values(
        Spoiling{"CutShort", [](const fs::path& f) { resize_to(f, 20000); },
                 "Eingabe nach Dateiende"},
        Spoiling{"CutToItsHeader", [](const fs::path& f) { resize_to(f, 7); },
                 "Eingabe nach Dateiende"},
        Spoiling{"Emptied", [](const fs::path& f) { resize_to(f, 0); }, "Eingabe nach Dateiende"},
        Spoiling{"Removed", [](const fs::path& f) { fs::remove(f); }, "Datei nicht gefunden"},
        // A length past the plane: no byte may land beyond it.
        Spoiling{"LengthFieldGrown",
                 [](const fs::path& f) {
                     std::fstream file(f, std::ios::in | std::ios::out | std::ios::binary);
                     file.seekp(5);
                     file.put(char(0xFF)).put(char(0xFF));
                     resize_to(f, 7 + 0xFFFF);
                 },
                 "Unzul"},
        // More bytes than the length field says: they are not read.
        Spoiling{"GrownAtTheEnd",
                 [](const fs::path& f) {
                     std::ofstream(f, std::ios::app | std::ios::binary) << std::string(5000, 'x');
                 },
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
