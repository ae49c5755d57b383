#include "pc/dos_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text alone, against a current directory of the test's own: no drives
// on the host.
TEST(DosPathText, ReadAgainstTheCurrentDirectory) {
    const pc::DosPath here{'C', {"SKAVO", "SYSTEM"}};
    pc::DriveLetters drives;
    drives['C' - 'A'] = true;
    drives['D' - 'A'] = true;
    struct Case {
        std::string text;
        std::string read; // dos_text of the result, when it is a path
        pc::DosError error;
    };
    const Case cases[] = {
        {"ICON.SYS", "C:\\SKAVO\\SYSTEM\\ICON.SYS", pc::DosError::none},
        {"..\\..\\..\\x", "C:\\x", pc::DosError::none}, // ".." stops at the root
        {"c:.\\A/B\\", "C:\\SKAVO\\SYSTEM\\A\\B", pc::DosError::none},
        {"\\A", "C:\\A", pc::DosError::none},
        {"D:X", "D:\\X", pc::DosError::none}, // another drive: from its root
        {"d:", "D:\\", pc::DosError::none},
        {"E:\\X", "", pc::DosError::path_not_found},
        {"E:\\A\\\\B", "", pc::DosError::path_not_found}, // the drive is told first
        {"A\\\\B", "", pc::DosError::bad_name},
        {"1:X", "", pc::DosError::bad_name},
        {std::string("A\0B", 3), "", pc::DosError::bad_name},
    };
    for (const Case& c : cases) {
        const pc::DosPath path = pc::read_dos_path(c.text, here, drives);
        EXPECT_EQ(path.error, c.error) << c.text;
        if (c.error == pc::DosError::none) {
            EXPECT_EQ(pc::dos_text(path), c.read) << c.text;
        }
    }
}

} // namespace
