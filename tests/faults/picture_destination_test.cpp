// skavo draw --png and skavo ctl shot make a new picture file or replace an
// old one, and nothing else: a device, a FIFO, a directory, a link and
// another PC's machine file stay what they are, and the tool says so.
#include "tests/faults/fault_pc.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPngHead = "\x89PNG";

struct Destination {
    const char* what;
    // Puts the thing at path; false when this user cannot make it here.
    std::function<bool(const std::string& path)> make;
    mode_t kind; // what lstat says it is, before and (when refused) after
};

const Destination kRefused[] = {
    {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
    // The null device's numbers: what /dev/full was for root, without touching /dev.
    {"a character device",
     [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
     S_IFCHR},
    {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, S_IFDIR},
    {"a link to a file",
     [](const std::string& p) {
         const std::string target = p + ".target";
         std::ofstream(target) << "kept";
         return symlink(target.c_str(), p.c_str()) == 0;
     },
     S_IFLNK},
    {"a link leading nowhere",
     [](const std::string& p) { return symlink("/nicht/da.png", p.c_str()) == 0; }, S_IFLNK},
};

// The two tools, each writing the screen to path.
struct Tool {
    const char* name;
    std::function<Scenario::Result(const Scenario& pc, const std::string& path)> write;
};

const Tool kTools[] = {
    {"skavo ctl shot",
     [](const Scenario& pc, const std::string& path) {
         return pc.ctl({"shot", path});
     }},
    {"skavo draw --png",
     [](const Scenario& pc, const std::string& path) {
         return pc.run(
             {Scenario::built_program("skavo"), "draw", pc.host_path('C', "BILD"), "--png", path});
     }},
};

mode_t kind_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::string head_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    return in ? head : "";
}

class PictureDestination : public ::testing::Test {
  protected:
    void SetUp() override {
        pc_.write_file('C', "BILD", "C14BM10,10R20D20\r\n");
        ASSERT_TRUE(pc_.boot());
        dir_ = pc_.host_path('A', "bilder");
        fs::create_directories(dir_);
    }
    // Nothing but what the case put there: no temporary file left beside it.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    Scenario pc_;
    std::string dir_;
};

TEST_F(PictureDestination, WhatIsNoFileIsRefusedAndStaysAsItWas) {
    for (const Tool& tool : kTools) {
        for (const Destination& d : kRefused) {
            const std::string path = dir_ + "/ziel.png";
            if (!d.make(path)) { // a device, for a user who may not make one
                std::printf("(%s: this user cannot make %s)\n", tool.name, d.what);
                continue;
            }
            const std::vector<std::string> before = names();
            const Scenario::Result r = tool.write(pc_, path);
            EXPECT_EQ(r.status, 1) << tool.name << " onto " << d.what;
            EXPECT_NE(r.err.find(path), std::string::npos) << tool.name << ": " << r.err;
            EXPECT_EQ(kind_of(path), d.kind) << tool.name << " replaced " << d.what;
            EXPECT_EQ(names(), before) << tool.name << " onto " << d.what;
            fs::remove_all(dir_);
            fs::create_directories(dir_);
        }
    }
}

// Another PC's live block, under its own name or another: that PC must stay reachable.
TEST_F(PictureDestination, AnotherPcsMachineFileIsRefused) {
    const std::string other = dir_ + "/anderer-pc";
    pc::Machine machine = pc::Machine::create(other, true);
    const std::string second_name = dir_ + "/auch.png";
    ASSERT_EQ(link(other.c_str(), second_name.c_str()), 0);
    for (const Tool& tool : kTools) {
        for (const std::string& path : {other, second_name}) {
            const Scenario::Result r = tool.write(pc_, path);
            EXPECT_EQ(r.status, 1) << tool.name << " onto " << path;
            EXPECT_NE(r.err.find("machine file"), std::string::npos) << tool.name << ": " << r.err;
            EXPECT_NO_THROW(pc::Machine::attach(path)) << tool.name;
        }
    }
    EXPECT_EQ(fs::hard_link_count(other), 2u);
    unlink(other.c_str());
    unlink(second_name.c_str());
}

TEST_F(PictureDestination, ANewFileOrAnOldFileIsWritten) {
    for (const Tool& tool : kTools) {
        const std::string fresh = dir_ + "/neu.png", old = dir_ + "/alt.png";
        pc_.write_file('A', "bilder/alt.png", "ein altes Bild");
        for (const std::string& path : {fresh, old}) {
            const Scenario::Result r = tool.write(pc_, path);
            EXPECT_EQ(r.status, 0) << tool.name << " onto " << path << ": " << r.err;
            EXPECT_EQ(head_of(path), kPngHead) << tool.name << " onto " << path;
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"alt.png", "neu.png"})) << tool.name;
        fs::remove(fresh);
    }
}

} // namespace
