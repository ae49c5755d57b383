// A machine file that another user owns or could reach is no PC of ours: the
// remote control and a new launcher refuse it and say why.
#include "tests/faults/fault_pc.hpp"

#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;

// The file made another user's; false when this user may not give files away.
bool give_away(const std::string& path) {
    return chown(path.c_str(), kOtherUser, kOtherGroup) == 0;
}

TEST(MachineFile, OpenToOthersIsRefusedUntilItIsPrivateAgain) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    for (const mode_t mode : {0640, 0604, 0660, 0666}) {
        ASSERT_EQ(chmod(pc.machine_path().c_str(), mode), 0);
        const Scenario::Result r = pc.ctl({"pointer"});
        EXPECT_EQ(r.status, 1) << std::oct << mode;
        EXPECT_NE(r.err.find("open to other users"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(chmod(pc.machine_path().c_str(), 0600), 0);
    EXPECT_EQ(pc.ctl({"pointer"}).status, 0);
    EXPECT_EQ(pc.shutdown(), 0);
}

TEST(MachineFile, AnotherUsersIsRefusedByTheRemoteControl) {
    Scenario pc;
    ASSERT_TRUE(pc.boot());
    if (!give_away(pc.machine_path())) GTEST_SKIP() << "this user cannot give a file away";
    const Scenario::Result r = pc.ctl({"type", "VER"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("belongs to another user (uid 65534)"), std::string::npos) << r.err;
    ASSERT_EQ(chown(pc.machine_path().c_str(), geteuid(), getegid()), 0);
    EXPECT_EQ(pc.text()[0], "C:\\>") << "the refused verb typed something";
    EXPECT_EQ(pc.shutdown(), 0);
}

// Even a file left over by a launcher that is gone: it is not ours to replace.
TEST(MachineFile, AnotherUsersLeftoverIsNotReplaced) {
    Scenario pc;
    {
        pc::Machine left = pc::Machine::create(pc.machine_path(), true);
        left.block().launcher.pid = 0; // no launcher
    }
    if (!give_away(pc.machine_path())) {
        fs::remove(pc.machine_path());
        GTEST_SKIP() << "this user cannot give a file away";
    }
    const Scenario::Result r =
        pc.run({Scenario::built_program("skavo"), "--headless", "--machine", pc.machine_path(),
                "--drive", "C=" + pc.host_path('C'), "--drive", "A=" + pc.host_path('A')});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("belongs to another user"), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(pc.machine_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    fs::remove(pc.machine_path());
}

} // namespace
