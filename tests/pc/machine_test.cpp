#include "pc/machine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string(name) + "." + std::to_string(getpid())))
        .string();
}

TEST(Machine, CreatedPrivateAndSharedBetweenMappings) {
    const std::string path = temp_path("skavo-machine");
    std::remove(path.c_str());
    {
        pc::Machine a = pc::Machine::create(path, true);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        pc::Machine b = pc::Machine::attach(path);
        pc::set_pixel(a.block().video, 5, 7, 9);
        EXPECT_EQ(pc::pixel(b.block().video, 5, 7), 9);
        EXPECT_EQ(b.block().video.map_mask, 0x0F);
        EXPECT_EQ(b.block().mouse.x.load(), 320);
        EXPECT_THROW(pc::Machine::create(path, true), pc::MachineError);
    }
    std::remove(path.c_str());
}

TEST(Machine, AttachRefusesOtherLayout) {
    const std::string path = temp_path("skavo-machine-old");
    std::remove(path.c_str());
    {
        pc::Machine a = pc::Machine::create(path, true);
        a.block().layout_version = pc::kLayoutVersion + 1;
    }
    try {
        pc::Machine::attach(path);
        FAIL() << "attach accepted a foreign layout";
    } catch (const pc::MachineError& e) {
        EXPECT_NE(std::string(e.what()).find("layout version"), std::string::npos) << e.what();
    }
    std::ofstream(path, std::ios::trunc) << "not a machine";
    EXPECT_THROW(pc::Machine::attach(path), pc::MachineError);
    std::remove(path.c_str());
}

// A build that changed the block without a new version: the message must not
// blame a version that is the same.
TEST(Machine, AttachRefusesOtherSizeOfTheSameVersion) {
    const std::string path = temp_path("skavo-machine-size");
    std::remove(path.c_str());
    {
        pc::Machine a = pc::Machine::create(path, true);
        a.block().block_size += 8;
    }
    try {
        pc::Machine::attach(path);
        FAIL() << "attach accepted a block of another size";
    } catch (const pc::MachineError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("layout version"), std::string::npos) << what;
        EXPECT_NE(what.find(std::to_string(sizeof(pc::MachineBlock) + 8) + " bytes"),
                  std::string::npos)
            << what;
    }
    std::remove(path.c_str());
}

TEST(Video, PlanesAndPorts) {
    pc::Machine m = pc::Machine::in_memory();
    pc::Video& v = m.block().video;
    pc::set_pixel(v, 0, 0, 0b1010);
    EXPECT_EQ(v.planes[1][0], 0x80);
    EXPECT_EQ(v.planes[3][0], 0x80);
    EXPECT_EQ(v.planes[0][0], 0);
    pc::write_port(v, 0x3CE, 4);
    pc::write_port(v, 0x3CF, 3);
    EXPECT_EQ(pc::window_read(v, 0), 0x80);
    pc::write_port(v, 0x3C4, 2);
    pc::write_port(v, 0x3C5, 4);
    pc::window_write(v, 1, 0xFF);
    EXPECT_EQ(pc::pixel(v, 8, 0), 4);
    EXPECT_EQ(pc::pixel(v, 15, 0), 4);
}

TEST(Keyboard, HoldsSixteenKeysInOrder) {
    pc::Machine m = pc::Machine::in_memory();
    pc::Keyboard& k = m.block().keyboard;
    for (int i = 0; i < pc::kKeyBufferSize; ++i)
        EXPECT_TRUE(pc::push_key(k, {uint8_t('a' + i), 0}));
    EXPECT_FALSE(pc::push_key(k, {'z', 0}));
    for (int i = 0; i < pc::kKeyBufferSize; ++i) EXPECT_EQ(pc::pop_key(k)->character, 'a' + i);
    EXPECT_FALSE(pc::pop_key(k).has_value());
}

TEST(Keyboard, ABreakIsTakenWithTheKeysTypedBeforeIt) {
    pc::Machine m = pc::Machine::in_memory();
    pc::Keyboard& k = m.block().keyboard;
    EXPECT_FALSE(pc::take_break(k));
    // Ctrl+C: the keys before it go, the ones after it stay.
    for (const uint8_t c : {uint8_t('a'), uint8_t('b'), pc::kCtrlC, uint8_t('j')})
        pc::push_key(k, {c, 0});
    EXPECT_TRUE(pc::take_break(k));
    EXPECT_EQ(pc::pop_key(k)->character, 'j');
    EXPECT_FALSE(pc::take_break(k));
    // Ctrl+Break empties the buffer, even a full one, and waits alone in it.
    for (int i = 0; i < pc::kKeyBufferSize; ++i) pc::push_key(k, {uint8_t('a' + i), 0});
    pc::push_break(k);
    const auto key = pc::pop_key(k);
    EXPECT_TRUE(key && pc::is_break_key(*key));
    EXPECT_FALSE(pc::pop_key(k).has_value());
    pc::push_key(k, {'x', 0});
    EXPECT_FALSE(pc::take_break(k));
    EXPECT_EQ(pc::pop_key(k)->character, 'x'); // no break, nothing taken
}

TEST(Clock, ManualTicksAdvanceOnlyByHand) {
    pc::Machine m = pc::Machine::in_memory(true);
    pc::Clock& c = m.block().clock;
    EXPECT_EQ(pc::ticks(c), 0u);
    c.manual_ticks += 182;
    EXPECT_EQ(pc::ticks(c), 182u);
    EXPECT_NEAR(pc::seconds_since_boot(c), 182 / pc::kTicksPerSecond, 1e-9);
}

// A program that sleeps until input comes and counts each new rest, as a poll
// at rest does: it comes to rest again only when something wakes it.
class RestingProgram {
  public:
    explicit RestingProgram(pc::MachineBlock& b) : b_(b), thread_([this] { run(); }) {}
    ~RestingProgram() {
        is_stopping_ = true;
        pc::notify_input(b_);
        thread_.join();
    }

  private:
    void run() {
        while (!is_stopping_) {
            const uint32_t seen = b_.counters.input_generation.load();
            b_.counters.idle_polls.fetch_add(1);
            pc::wait_for_input(b_, seen, 5'000'000'000);
        }
    }
    pc::MachineBlock& b_;
    std::atomic<bool> is_stopping_ = false;
    std::thread thread_;
};

TEST(IdleWait, EndsAsThePcAndItsProgramsDo) {
    constexpr int64_t kLimit_ns = 2'000'000'000;
    struct Case {
        const char* what;
        bool has_program, is_powered, has_ended;
        pc::IdleWait expected;
    } const cases[] = {
        {"a program at rest, nudged twice", true, true, false, pc::IdleWait::idle},
        {"the PC switched off", true, false, false, pc::IdleWait::ended},
        {"the caller's programs ended", true, true, true, pc::IdleWait::ended},
        {"nothing polls", false, true, false, pc::IdleWait::timed_out},
    };
    for (const Case& c : cases) {
        pc::Machine machine = pc::Machine::in_memory();
        pc::MachineBlock& b = machine.block();
        b.is_powered = c.is_powered;
        std::optional<RestingProgram> program;
        if (c.has_program) program.emplace(b);
        const int64_t limit = c.expected == pc::IdleWait::timed_out ? 20'000'000 : kLimit_ns;
        EXPECT_EQ(pc::wait_until_idle(b, limit, [&] { return c.has_ended; }), c.expected) << c.what;
    }
}

} // namespace
