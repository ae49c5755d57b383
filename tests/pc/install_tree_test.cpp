#include "pc/install_tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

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
