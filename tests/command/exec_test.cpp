#include "pc/exec.hpp"

#include <cerrno>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Image {
    const char* name;
    std::string bytes;
    bool is_executable;
    pc::ImageKind kind;
};

TEST(ProgramImage, OnlyElfAndScriptsWithAnExecuteBitArePrograms) {
    std::string pattern = (fs::temp_directory_path() / "skavo-exec-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const Image cases[] = {
        {"elf",
         std::string("\x7f"
                     "ELF\x02\x01\x01",
                     7),
         true, pc::ImageKind::elf},
        {"script", "#!/bin/sh\n", true, pc::ImageKind::script},
        {"dos.exe", std::string("MZ\x90\x00", 4), true, pc::ImageKind::dos},
        {"zm-no-x", "ZM", false, pc::ImageKind::dos},
        {"spiel.com", std::string("\xb4\x4c\xcd\x21", 4), false, pc::ImageKind::dos},
        {"bild.EXE", "\xe9\x00\x00", false, pc::ImageKind::dos}, // a COM image by another name
        {"host.com", "#!/bin/sh\n", true, pc::ImageKind::script},
        {"text.bas", "10 PRINT 1\r\n", true, pc::ImageKind::not_program},
        // The interpreter reads any .BAT line by line, so nothing else may call it a program.
        {"lauf.Bat", "@ECHO OFF\r\n", false, pc::ImageKind::batch},
        {"mz.bat", std::string("MZ\x90\x00", 4), true, pc::ImageKind::batch},
        {"short", "#", true, pc::ImageKind::not_program},
        {"empty", "", true, pc::ImageKind::not_program},
        {"elf-no-x",
         std::string("\x7f"
                     "ELF",
                     4),
         false, pc::ImageKind::not_program},
    };
    for (const Image& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        fs::permissions(dir / c.name, c.is_executable
                                          ? fs::perms::owner_all
                                          : fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(pc::program_image_kind((dir / c.name).string()), c.kind) << c.name;
    }
    fs::create_directory(dir / "dir");
    EXPECT_EQ(pc::program_image_kind((dir / "dir").string()), pc::ImageKind::not_a_file);
    EXPECT_EQ(pc::program_image_kind((dir / "nothing").string()), pc::ImageKind::missing);
    fs::remove_all(dir);
}

TEST(Spawn, PassesArgumentsAsTheyAreAndReportsTheStatus) {
    EXPECT_EQ(pc::wait_program(pc::spawn_program("/bin/sh", {"sh", "-c", "exit 7"}).pid), 7);
    EXPECT_EQ(pc::wait_program(pc::spawn_program("/bin/sh", {"sh", "-c", "kill -9 $$"}).pid),
              128 + 9);
    const pc::Spawned missing = pc::spawn_program("/nicht/da", {"x"});
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.error, ENOENT); // the exec's own failure, from the child
}

} // namespace
