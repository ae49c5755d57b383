// A disk image's files for the PC's own side: an ISO made by xorriso and a
// FAT floppy made by mtools unpacked once into the cache, found again
// unchanged, unpacked afresh when the image changes, and an image that is
// none, or cut short, refused with nothing left in the cache.
#include "pc/dos_names.hpp"
#include "services/disk_image_files.hpp"
#include "services/dos_engine.hpp"
#include "tests/support/disk_image_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DiskImageFiles : public ::testing::Test {
  protected:
    std::string at(const std::string& name) const { return root_ + "/" + name; }
    static pc::DiskImage image(const std::string& file) {
        pc::DiskImage image = *pc::disk_image_of(file);
        image.file = file;
        return image;
    }
    // The cache's entries: made caches and anything else left there.
    static std::vector<std::string> cache_entries() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(services::image_cache_directory(), ec))
            if (e.path().filename() != "lock") names.push_back(e.path().filename().string());
        return names;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ImageDirectory images_;
    const std::string root_ = images_.path();
};

const ImageContents kContents = {{"LIESMICH.TXT", "oben\r\n"},
                                 {"DATEN/GRUSS.TXT", "Hallo von der CD\r\n"}};

TEST_F(DiskImageFiles, ACdAndAFloppyAreReadAsTheirToolsWroteThem) {
    const std::string iso = at("spiel.iso"), img = at("disk.img");
    if (!make_cd_image(iso, kContents)) GTEST_SKIP() << "no xorriso";
    if (!make_floppy_image(img, {{"DISK.TXT", "Diskette\r\n"},
                                 {"Langer Name.txt", "lang\r\n"},
                                 {"SUB/TIEF/UNTEN.TXT", "unten\r\n"}}))
        GTEST_SKIP() << "no mtools";
    const services::ImageFiles cd = services::image_files(image(iso));
    ASSERT_EQ(cd.fault, "");
    EXPECT_EQ(read(fs::path(cd.dir) / "LIESMICH.TXT"), "oben\r\n");
    EXPECT_EQ(read(fs::path(cd.dir) / "DATEN/GRUSS.TXT"), "Hallo von der CD\r\n");
    const services::ImageFiles floppy = services::image_files(image(img));
    ASSERT_EQ(floppy.fault, "");
    EXPECT_EQ(read(fs::path(floppy.dir) / "Langer Name.txt"), "lang\r\n");
    EXPECT_EQ(read(fs::path(floppy.dir) / "SUB/TIEF/UNTEN.TXT"), "unten\r\n");
    std::string disk;
    for (const auto& e : fs::directory_iterator(floppy.dir))
        if (pc::upper_text(e.path().filename().string()) == "DISK.TXT") disk = read(e.path());
    EXPECT_EQ(disk, "Diskette\r\n");
    EXPECT_EQ(cache_entries().size(), 2u);
}

TEST_F(DiskImageFiles, IsUnpackedOnceAndAfreshWhenTheImageChanges) {
    const std::string iso = at("spiel.iso");
    if (!make_cd_image(iso, kContents)) GTEST_SKIP() << "no xorriso";
    const services::ImageFiles first = services::image_files(image(iso));
    ASSERT_EQ(first.fault, "");
    // A file of the cache changed by hand is not unpacked over: the cache is
    // found again, not made again.
    std::ofstream(fs::path(first.dir) / "LIESMICH.TXT") << "gefunden";
    const services::ImageFiles again = services::image_files(image(iso));
    EXPECT_EQ(again.dir, first.dir);
    EXPECT_EQ(read(fs::path(again.dir) / "LIESMICH.TXT"), "gefunden");

    ASSERT_TRUE(make_cd_image(iso, {{"LIESMICH.TXT", "neu\r\n"}}));
    const services::ImageFiles changed = services::image_files(image(iso));
    ASSERT_EQ(changed.fault, "");
    EXPECT_NE(changed.dir, first.dir);
    EXPECT_EQ(read(fs::path(changed.dir) / "LIESMICH.TXT"), "neu\r\n");
}

TEST_F(DiskImageFiles, AHalfMadeCacheIsNeverUsedAndGoesAsDoesOneUnusedForAMonth) {
    const std::string iso = at("spiel.iso"), other = at("andere.iso");
    if (!make_cd_image(iso, kContents) || !make_cd_image(other, kContents))
        GTEST_SKIP() << "no xorriso";
    const std::string used = services::image_files(image(other)).dir;
    ASSERT_NE(used, "");
    // What an unpacking ended outright leaves: its directory under another name.
    const std::string cache = services::image_cache_directory();
    fs::create_directories(cache + "/part-abc123/DATEN");
    fs::create_directories(cache + "/alt");
    // Another PC's, running for over a month: it holds the files it uses.
    fs::create_directories(cache + "/gehalten");
    const int held = open((cache + "/gehalten").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    const auto month_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 31);
    fs::last_write_time(cache + "/alt", month_ago);
    fs::last_write_time(cache + "/gehalten", month_ago);
    fs::last_write_time(used, month_ago);
    // Used again: kept for another month.
    EXPECT_EQ(services::image_files(image(other)).dir, used);
    const services::ImageFiles files = services::image_files(image(iso));
    ASSERT_EQ(files.fault, "");
    EXPECT_EQ(read(fs::path(files.dir) / "DATEN/GRUSS.TXT"), "Hallo von der CD\r\n");
    std::vector<std::string> left = cache_entries();
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{fs::path(files.dir).filename().string(),
                                  fs::path(used).filename().string(), "gehalten"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    close(held);
    fs::remove_all(cache + "/gehalten");
}

TEST_F(DiskImageFiles, WhatIsNoImageIsRefusedWithoutAHalfCache) {
    const std::string iso = at("spiel.iso"), img = at("disk.img");
    if (!make_cd_image(iso, kContents) || !make_floppy_image(img, {{"DISK.TXT", "x\r\n"}}))
        GTEST_SKIP() << "no xorriso or mtools";
    const auto cut = [&](const std::string& from, const std::string& to, size_t bytes) {
        std::string whole = read(from);
        whole.resize(bytes);
        std::ofstream(to, std::ios::binary) << whole;
        return to;
    };
    std::ofstream(at("text.iso")) << "Das ist keine CD\r\n";
    std::ofstream(at("text.img")) << "Das ist keine Diskette\r\n";
    struct Case {
        std::string file;
        std::string said;
    } cases[] = {
        {at("text.iso"), "kein lesbares CD-Abbild"},
        {at("text.img"), "kein lesbares Diskettenabbild"},
        // Cut within its directories, and within its first sectors.
        {cut(iso, at("cut.iso"), 34 * 1024), "kein lesbares CD-Abbild"},
        {cut(img, at("cut.img"), 4096), "kein lesbares Diskettenabbild"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const services::ImageFiles files = services::image_files(image(c.file));
        EXPECT_TRUE(files.fault.starts_with(c.said)) << c.file << ": " << files.fault;
        EXPECT_EQ(files.dir, "") << c.file;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.file;
    }
    EXPECT_EQ(cache_entries(), std::vector<std::string>{});
}

TEST_F(DiskImageFiles, ACueSheetIsTheEnginesAloneAndNeedsItsTracks) {
    std::ofstream(at("spiel.cue")) << "FILE \"Spiel Eins.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                                      "FILE zwei.bin BINARY\r\n";
    std::ofstream(at("SPIEL EINS.BIN")) << "eins";
    const services::ImageFiles missing = services::image_files(image(at("spiel.cue")));
    EXPECT_EQ(missing.fault, "Spur des CD-Abbilds fehlt: zwei.bin");
    // A track that is a link may lead anywhere.
    fs::create_symlink("/dev/zero", at("zwei.bin"));
    EXPECT_EQ(services::image_files(image(at("spiel.cue"))).fault,
              "Spur des CD-Abbilds fehlt: zwei.bin");
    fs::remove(at("zwei.bin"));
    std::ofstream(at("zwei.bin")) << "zwei";
    const services::ImageFiles files = services::image_files(image(at("spiel.cue")));
    EXPECT_EQ(files.dir, "");
    EXPECT_EQ(files.fault, "");
    const services::CueTracks tracks = services::cue_tracks(at("spiel.cue"));
    ASSERT_EQ(tracks.files.size(), 2u);
    EXPECT_EQ(tracks.files[0].host, at("SPIEL EINS.BIN"));
    EXPECT_EQ(tracks.files[0].name, "Spiel Eins.bin");
    EXPECT_EQ(tracks.files[1].host, at("zwei.bin"));
}

} // namespace
