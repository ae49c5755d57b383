// A file replaced whole: what is at the destination before, and what happens
// while the new content is written, leave the new file or the old one, never
// a half file and never a temporary one.
#include "pc/host_files.hpp"
#include "tests/support/headless.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class ReplaceFile : public HeadlessPc {
  protected:
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(host_path('C', "")))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

struct Case {
    const char* what;
    std::function<void(const std::string& destination)> before; // on the host
    std::function<void(const std::string& destination)> during; // while it is written
    bool is_failed_fill;
    const char* content_after; // nullptr: no destination
};

const Case kCases[] = {
    {"new", [](const std::string&) {}, [](const std::string&) {}, false, "new"},
    {"new, the fill fails", [](const std::string&) {}, [](const std::string&) {}, true, nullptr},
    {"replaced", [](const std::string& d) { std::ofstream(d) << "old"; }, [](const std::string&) {},
     false, "new"},
    {"replaced, the fill fails", [](const std::string& d) { std::ofstream(d) << "old"; },
     [](const std::string&) {}, true, "old"},
    {"a link leading nowhere", [](const std::string& d) { fs::create_symlink("nowhere", d); },
     [](const std::string&) {}, false, "new"},
    {"made by someone else meanwhile", [](const std::string&) {},
     [](const std::string& d) { std::ofstream(d) << "theirs"; }, false, "new"},
};

TEST_F(ReplaceFile, LeavesTheNewFileOrTheOldOneAndNothingElse) {
    const std::string destination = host_path('C', "FILE.TXT");
    for (const bool is_by_descriptor : {true, false})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.what) +
                         (is_by_descriptor ? ", linked by descriptor" : ", linked through /proc"));
            pc::use_descriptor_links(is_by_descriptor);
            fs::remove(destination);
            c.before(destination);
            const pc::DosError e = pc::replace_host_file(destination, [&](int fd, mode_t&) {
                const pc::DosError written = pc::write_host(fd, "new", 3);
                c.during(destination);
                return c.is_failed_fill ? pc::DosError::disk_full : written;
            });
            EXPECT_EQ(e, c.is_failed_fill ? pc::DosError::disk_full : pc::DosError::none);
            if (c.content_after) {
                EXPECT_EQ(read_host_file('C', "FILE.TXT"), c.content_after);
                EXPECT_EQ(names(), std::vector<std::string>{"FILE.TXT"});
            } else {
                EXPECT_EQ(names(), std::vector<std::string>{});
            }
        }
    pc::use_descriptor_links(true);
}

TEST_F(ReplaceFile, PermissionsAreTheFillsOrTheUmasks) {
    const std::string destination = host_path('C', "FILE.TXT");
    const mode_t old_mask = umask(027);
    for (const bool is_new : {true, false}) {
        SCOPED_TRACE(is_new ? "new" : "replaced");
        fs::remove(destination);
        if (!is_new) std::ofstream(destination) << "old";
        struct stat st {};
        ASSERT_EQ(
            pc::replace_host_file(destination, [](int, mode_t&) { return pc::DosError::none; }),
            pc::DosError::none);
        stat(destination.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        ASSERT_EQ(pc::replace_host_file(destination,
                                        [](int, mode_t& mode) {
                                            mode = 0755;
                                            return pc::DosError::none;
                                        }),
                  pc::DosError::none);
        stat(destination.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0755u); // kept whatever the umask says
    }
    umask(old_mask);
}

} // namespace
