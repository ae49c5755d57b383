#include "pc/install_tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class InstallTree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "skavo-tree-XXXXXX").string();
        dir_ = fs::canonical(mkdtemp(pattern.data())).string();
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_data_ = old;
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (old_data_)
            setenv("XDG_DATA_HOME", old_data_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::optional<std::string> old_data_;
};

// What skavo, skavo check, skavo add and skavo draw all say of a wrong --drive.
TEST_F(InstallTree, ADriveOptionIsTakenOrSaidWrongInOneWording) {
    fs::create_directories(dir_ + "/x;y");
    struct Case {
        std::string value, said;
    };
    const Case cases[] = {
        {"c=" + dir_, ""},
        {"C", "--drive wants LETTER=DIR, not C"},
        {"C:" + dir_, "--drive wants LETTER=DIR, not C:" + dir_},
        {"C=" + dir_ + "/none", "--drive C=" + dir_ + "/none: not a directory"},
        {"A=" + dir_ + "/x;y", "--drive A=" + dir_ + "/x;y: a drive's path cannot hold ';'"},
    };
    for (const Case& c : cases) {
        pc::DriveMap drives;
        EXPECT_EQ(pc::take_drive_option(c.value, drives), c.said) << c.value;
        const pc::DriveMap taken = c.said.empty() ? pc::DriveMap{{'C', dir_}} : pc::DriveMap{};
        EXPECT_EQ(drives, taken) << c.value;
    }
}

// A disk image instead of a directory: its letter the image's, checked for
// its kind, and only a regular file; a device or FIFO would never end.
TEST_F(InstallTree, ADriveOptionTakesADiskImageAtALetterOfItsKind) {
    for (const char* name :
         {"spiel.iso", "disk.img", "alt.IMA", "spiel.cue", "x;y.iso", "liesmich.txt"})
        std::ofstream(dir_ + "/" + name) << "x";
    mkfifo((dir_ + "/rohr.iso").c_str(), 0600);
    fs::create_symlink("/dev/zero", dir_ + "/null.img");
    fs::create_symlink(dir_ + "/spiel.iso", dir_ + "/link.iso");
    struct Case {
        std::string value, said;
        char letter = 0;
        std::string file;
        pc::DiskKind kind = pc::DiskKind::cdrom;
        bool is_engine_only = false;
    };
    const Case cases[] = {
        {"d=" + dir_ + "/spiel.iso", "", 'D', dir_ + "/spiel.iso"},
        {"E=" + dir_ + "/link.iso", "", 'E', dir_ + "/spiel.iso"},
        {"A=" + dir_ + "/disk.img", "", 'A', dir_ + "/disk.img", pc::DiskKind::floppy},
        {"B=" + dir_ + "/alt.IMA", "", 'B', dir_ + "/alt.IMA", pc::DiskKind::floppy},
        {"D=" + dir_ + "/spiel.cue", "", 'D', dir_ + "/spiel.cue", pc::DiskKind::cdrom, true},
        {"A=" + dir_ + "/spiel.iso",
         "--drive A=" + dir_ + "/spiel.iso: a CD image goes at D: to Y:", 0, ""},
        {"C=" + dir_ + "/spiel.iso",
         "--drive C=" + dir_ + "/spiel.iso: a CD image goes at D: to Y:", 0, ""},
        {"D=" + dir_ + "/disk.img",
         "--drive D=" + dir_ + "/disk.img: a floppy image goes at A: or B:", 0, ""},
        {"D=" + dir_ + "/rohr.iso", "--drive D=" + dir_ + "/rohr.iso: not a regular file", 0, ""},
        {"A=" + dir_ + "/null.img", "--drive A=" + dir_ + "/null.img: not a regular file", 0, ""},
        {"D=" + dir_ + "/none.iso", "--drive D=" + dir_ + "/none.iso: no such file", 0, ""},
        {"D=" + dir_ + "/x;y.iso", "--drive D=" + dir_ + "/x;y.iso: a drive's path cannot hold ';'",
         0, ""},
        {"D=/dev/zero", "--drive D=/dev/zero: not a directory", 0, ""},
        {"D=" + dir_ + "/liesmich.txt",
         "--drive D=" + dir_ +
             "/liesmich.txt: not a directory nor a disk image (.img .ima .iso .cue .bin)",
         0, ""},
    };
    for (const Case& c : cases) {
        pc::DriveMap drives{{'D', dir_}};
        pc::DiskImages images;
        EXPECT_EQ(pc::take_drive_option(c.value, drives, images), c.said) << c.value;
        if (!c.said.empty()) {
            EXPECT_TRUE(images.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(images.size(), 1u) << c.value;
        const auto& [letter, image] = *images.begin();
        EXPECT_EQ(letter, c.letter) << c.value;
        EXPECT_EQ(image.file, c.file) << c.value;
        EXPECT_EQ(image.kind, c.kind) << c.value;
        EXPECT_EQ(image.is_engine_only, c.is_engine_only) << c.value;
        EXPECT_EQ(drives.count(c.letter), 0u)
            << "a directory at the image's letter stays: " << c.value;
    }
    // A directory named after the image takes its letter back, and the
    // table for the PC's programs keeps each image.
    pc::DriveMap drives;
    pc::DiskImages images;
    ASSERT_EQ(pc::take_drive_option("D=" + dir_ + "/spiel.iso", drives, images), "");
    ASSERT_EQ(pc::take_drive_option("A=" + dir_ + "/disk.img", drives, images), "");
    setenv("SKAVO_DRIVE_IMAGES", pc::disk_images_setting(images).c_str(), 1);
    EXPECT_EQ(pc::disk_images().size(), 2u);
    EXPECT_EQ(pc::disk_image('d')->file, dir_ + "/spiel.iso");
    EXPECT_EQ(pc::disk_image('A')->kind, pc::DiskKind::floppy);
    unsetenv("SKAVO_DRIVE_IMAGES");
    ASSERT_EQ(pc::take_drive_option("D=" + dir_, drives, images), "");
    EXPECT_EQ(images.count('D'), 0u);
    EXPECT_EQ(drives.at('D'), dir_);
}

// C: and A: lie in the data directory as "c" and "a"; only those made count,
// and a drive named already stays as named.
TEST_F(InstallTree, OwnDrivesAreTheDataDirectorysThatAreMade) {
    EXPECT_EQ(pc::own_drive_directory('C'), dir_ + "/skavo/c");
    EXPECT_EQ(pc::own_drive_directory('A'), dir_ + "/skavo/a");
    pc::DriveMap none;
    EXPECT_EQ(pc::add_own_drives(none), (std::vector<char>{'C', 'A'}));
    EXPECT_TRUE(none.empty());

    fs::create_directories(dir_ + "/skavo/a");
    fs::create_directory_symlink(dir_ + "/skavo/a", dir_ + "/skavo/c");
    pc::DriveMap drives;
    EXPECT_TRUE(pc::add_own_drives(drives).empty());
    EXPECT_EQ(drives, (pc::DriveMap{{'A', dir_ + "/skavo/a"}, {'C', dir_ + "/skavo/a"}}));

    pc::DriveMap named{{'C', "/mine"}};
    EXPECT_TRUE(pc::add_own_drives(named).empty());
    EXPECT_EQ(named, (pc::DriveMap{{'A', dir_ + "/skavo/a"}, {'C', "/mine"}}));
}

} // namespace
