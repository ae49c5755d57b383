// The widget library on an in-memory PC with drive C: in a temporary directory.
#include "pc/drives.hpp"
#include "pc/machine.hpp"
#include "services/services.hpp"
#include "widgets/fresh_program.hpp"
#include "widgets/image_file.hpp"
#include "widgets/snapshot.hpp"
#include "widgets/widgets.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Times three kinds of drawing: restoring a saved screen, drawing a picture from a file of text
// commands, and drawing a few widgets. The drawing and file calls take no PC argument, so each
// benchmark keeps a BenchPc alive around them. Setup stays outside the timed loops.
class BenchPc {
  public:
    BenchPc() {
        // The process id keeps simultaneous runs apart. Benchmarks within one run reuse the path,
        // so each must remove it at its end.
        root_ = std::filesystem::temp_directory_path() /
                ("skavo-widgets-bench." + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        pc::set_drives("C=" + root_.string());
        open_screen();
    }
    ~BenchPc() {
        // Drive C: is taken away before the directory behind it goes.
        pc::set_drives("");
        std::filesystem::remove_all(root_);
    }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary keeps the CRLF line ends as given. The temporary stream closes with this
        // statement, so the file is complete on return.
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }

  private:
    // Must stay declared before program_, which is built from its block and destroyed first.
    pc::Machine machine_ = pc::Machine::in_memory(true);
    FreshProgram program_{machine_.block()};
    std::filesystem::path root_;
};

void BM_RestoreScreen(benchmark::State& state) {
    BenchPc pc;
    // Sixteen bars of 40 pixels, one per colour, fill the width: the last covers 600 to 639.
    for (int i = 0; i < 16; ++i)
        fill_box(int16_t(i * 40), 0, int16_t(i * 40 + 39), 479, int16_t(i));
    save_screen("C:\\test");
    for (auto _ : state) {
        restore_screen("C:\\test");
        benchmark::ClobberMemory();
    }
    // One plane is 640 x 480 / 8 = 38400 bytes, and there are four.
    state.SetBytesProcessed(state.iterations() * 4 * 38400);
}
BENCHMARK(BM_RestoreScreen);

// A wallpaper: a sky and ground filled, a grid of outlined boxes each filled,
// and a fan of lines, in 60 lines of commands.
std::string wallpaper() {
    std::string file = "C1BM0,0R639D479L639U479BM320,100P3,1\r\n";
    file += "C1BM1,300R637BM320,400P2,1\r\n";
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 10; ++col) {
            const int x = 20 + col * 60, y = 120 + row * 40;
            file += "BM" + std::to_string(x) + "," + std::to_string(y) + "C15R40D25L40U25";
            // The fill colour runs from 2 to 15 and then starts again: row 1, column 4 gives 14 %
            // 14 + 2 = 2.
            file += "BM+5,5P" + std::to_string((row * 10 + col) % 14 + 2) + ",15\r\n";
        }
    for (int i = 0; i < 18; ++i)
        file += "BM320,20C14NE" + std::to_string(20 + i * 5) + "NF" + std::to_string(20 + i * 3) +
                "TA" + std::to_string(i * 20) + "NR60TA0\r\n";
    return file;
}

void BM_DrawImageFile(benchmark::State& state) {
    BenchPc pc;
    pc.write("wall.txt", wallpaper());
    // The screen is not cleared between passes, so later ones draw over the finished picture.
    for (auto _ : state) {
        draw_image_file("C:\\wall.txt", 1, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawImageFile);

void BM_DrawWidgets(benchmark::State& state) {
    BenchPc pc;
    for (auto _ : state) {
        draw_window(170, 130, 250, 100);
        draw_field(220, 160, 190);
        draw_button_raised(190, 200);
        draw_button_raised(348, 200);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawWidgets);

} // namespace
