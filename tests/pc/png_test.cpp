// Where the window's screenshots go: the user's picture directory, however it
// is given, and never the directory skavo was started from.
#include "pc/png.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One environment variable set (or unset) for a scope, as it was afterwards.
class Setting {
  public:
    Setting(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Setting() {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(ScreenshotDirectory, IsSkavoInTheUsersPictureDirectory) {
    std::string made = (fs::temp_directory_path() / "skavo-pictures-XXXXXX").string();
    const std::string home = mkdtemp(made.data());
    fs::create_directories(home + "/.config");
    struct Case {
        const char* what;
        std::optional<std::string> pictures; // XDG_PICTURES_DIR
        const char* user_dirs;               // ~/.config/user-dirs.dirs, nullptr: none
        std::string expected;
    };
    const Case cases[] = {
        {"set", "/srv/bilder", nullptr, "/srv/bilder/Skavo"},
        {"set with a slash", "/srv/bilder/", nullptr, "/srv/bilder/Skavo"},
        {"nothing", std::nullopt, nullptr, home + "/Pictures/Skavo"},
        {"relative: never the current directory", "bilder", nullptr, home + "/Pictures/Skavo"},
        {"user-dirs under $HOME", std::nullopt,
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home + "/Bilder/Skavo"},
        {"user-dirs absolute", std::nullopt, "XDG_PICTURES_DIR=\"/fotos\"\n", "/fotos/Skavo"},
        {"user-dirs relative", std::nullopt, "XDG_PICTURES_DIR=\"fotos\"\n",
         home + "/Pictures/Skavo"},
        {"the environment before user-dirs", "/srv/bilder", "XDG_PICTURES_DIR=\"/fotos\"\n",
         "/srv/bilder/Skavo"},
    };
    const Setting home_setting("HOME", home), config("XDG_CONFIG_HOME", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(home + "/.config/user-dirs.dirs");
        if (c.user_dirs) std::ofstream(home + "/.config/user-dirs.dirs") << c.user_dirs;
        const Setting pictures("XDG_PICTURES_DIR", c.pictures);
        EXPECT_EQ(pc::screenshot_directory(), c.expected);
    }
    fs::remove_all(home);
}

} // namespace
