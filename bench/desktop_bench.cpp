// Cold start of a full desktop, and the start menu's reaction to a press.
#include "pc/machine.hpp"
#include "pc/video.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// skavo-bench lies in build/bin, the build directory in the source tree.
fs::path bin_dir() {
    // Linux's link to the running executable, so the result does not depend on the working
    // directory.
    return fs::read_symlink("/proc/self/exe").parent_path();
}
fs::path source_dir() {
    const char* set = std::getenv("SKAVO_SOURCE_DIR");
    return set ? fs::path(set) : bin_dir().parent_path().parent_path();
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
}

// The sample installation with all 96 icon places filled from its images, silent.
fs::path make_full_installation() {
    std::string pattern = (fs::temp_directory_path() / "skavo-bench-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    const fs::path c = root / "c";
    fs::copy(source_dir() / "sample/c", c, fs::copy_options::recursive);
    std::vector<std::string> images{"landschaft"}, commands, names;
    std::vector<std::string> icons;
    for (const auto& entry : fs::directory_iterator(c / "SKAVO/system/icons"))
        icons.push_back(entry.path().filename().string());
    // With fewer than 96 icon files the remainder starts over at the first; at least one must be
    // there. images ends up with 97 lines, as "landschaft" stands before the icons, commands and
    // names with 96.
    for (int i = 0; i < 96; ++i) {
        images.push_back(icons[i % icons.size()]);
        commands.push_back("C:\\SKAVO\\PROGS\\HALLO.EXE");
        names.push_back("Bild " + std::to_string(i + 1));
    }
    write_lines(c / "SKAVO/system/system.sys", images);
    write_lines(c / "SKAVO/system/icon.sys", commands);
    write_lines(c / "SKAVO/system/icon.dat", names);
    // The desktop's own start, not the sample's chime of a second.
    write_lines(c / "SKAVO/system/sound.dat", {"NO"});
    return root;
}

// Owns one deskmain process and the machine file through which it is driven: the constructor
// creates the file, then starts the child with its path in the environment; the destructor ends
// the child before it releases and removes the file.
class RunningDesktop {
  public:
    explicit RunningDesktop(const fs::path& root) : root_(root) {
        // The number gives each run a file of its own, as the cold start uses one root for many
        // runs.
        const fs::path file = root / ("machine-" + std::to_string(++runs_));
        machine_.emplace(pc::Machine::create(file.string(), true));
        const std::string drives = "C=" + (root / "c").string();
        const std::string deskmain = (bin_dir() / "deskmain").string();
        child_ = fork();
        if (child_ == 0) {
            // Set here and again by the parent, so that the group exists whichever of the two runs
            // first; the destructor's kill relies on it.
            setpgid(0, 0);
            setenv("SKAVO_MACHINE", file.c_str(), 1);
            setenv("SKAVO_DRIVES", drives.c_str(), 1);
            if (chdir((root / "c").c_str()) != 0) _exit(127);
            execl(deskmain.c_str(), "deskmain", static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(child_, child_);
        machine_file_ = file;
    }
    ~RunningDesktop() {
        // The negative number reaches the whole process group, so children of deskmain that stayed
        // in it end too.
        kill(-child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        machine_.reset();
        fs::remove(machine_file_);
    }
    pc::MachineBlock& block() { return machine_->block(); }
    // waitpid gives 0 while the child runs. Once it has ended, this call reaps it and later ones
    // fail with -1, so the answer stays false.
    bool is_alive() { return waitpid(child_, nullptr, WNOHANG) == 0; }

    bool wait_for_pointer() {
        while (!block().mouse.is_shown.load())
            if (!is_alive()) return false;
        return true;
    }
    // Spins until the count has grown by n, from 120 to 128 for n = 8. It also returns when the
    // desktop has ended, without telling the caller.
    void wait_polls(uint64_t n) {
        const uint64_t start = block().counters.poll_count.load();
        while (block().counters.poll_count.load() < start + n && is_alive()) {
        }
    }
    void set_buttons(uint16_t buttons) {
        block().mouse.buttons = buttons;
        pc::notify_input(block());
    }

  private:
    fs::path root_, machine_file_;
    std::optional<pc::Machine> machine_;
    pid_t child_ = -1;
    static inline int runs_ = 0;
};

void BM_DesktopColdStart(benchmark::State& state) {
    const fs::path root = make_full_installation();
    std::optional<RunningDesktop> desktop;
    for (auto _ : state) {
        desktop.emplace(root);
        const bool is_shown = desktop->wait_for_pointer();
        // Killing the desktop and removing its file stay outside the measured time.
        state.PauseTiming();
        desktop.reset();
        state.ResumeTiming();
        if (!is_shown) {
            state.SkipWithError("deskmain ended before it showed the pointer");
            break;
        }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_DesktopColdStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// From the press on Start to the polls of the finished menu.
void BM_StartMenuOpen(benchmark::State& state) {
    const fs::path root = make_full_installation();
    RunningDesktop desktop(root);
    if (!desktop.wait_for_pointer()) {
        state.SkipWithError("deskmain ended before it showed the pointer");
        return;
    }
    desktop.block().mouse.x = 20;
    desktop.block().mouse.y = 470;
    pc::notify_input(desktop.block());
    // Gives the desktop time to see the pointer at its new place before the first press.
    desktop.wait_polls(8);
    for (auto _ : state) {
        desktop.set_buttons(1);
        // The poll that sees the press, the next pass's two reads, then the
        // open menu's first; one more in case a poll was under way at the press.
        desktop.wait_polls(5);
        state.PauseTiming();
        // The count of polls proves nothing about the drawing, so one pixel inside the menu must
        // show colour 7.
        if (pc::pixel(desktop.block().video, 100, 310) != 7) {
            state.SkipWithError("the menu was not drawn");
            break;
        }
        // The value replaces the whole mask, so this also releases the left button. The waits let
        // the menu close and the release be seen before the next timed press.
        desktop.set_buttons(2); // the right button closes the menu
        desktop.wait_polls(8);
        desktop.set_buttons(0);
        desktop.wait_polls(8);
        state.ResumeTiming();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_StartMenuOpen)->Unit(benchmark::kMicrosecond);

} // namespace
