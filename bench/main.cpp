// skavo-bench: the benchmarks, then one table of the figures that matter, each
// beside its reference from the same run. Rows name their benchmarks; one that
// did not run (filtered out, skipped, not built yet) shows "-".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    double seconds = 0; // real time per iteration
    std::map<std::string, double> counters;
};

// Keeps every run's figures while the console shows them as usual.
class Collector : public benchmark::ConsoleReporter {
  public:
    Collector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // A benchmark run at several sizes is named with its size: "BM_X/1000".
            const std::string& args = run.run_name.args;
            Result& r = results[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            r.seconds = run.real_accumulated_time / double(run.iterations);
            for (const auto& [name, counter] : run.counters) r.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Result> results;
};

// One figure: a benchmark's time per iteration, or one of its counters.
struct Figure {
    const char* benchmark = nullptr;
    const char* counter = nullptr; // nullptr: the time
    const char* unit = "";         // of the counter
};

struct Row {
    const char* what;
    Figure figure;
    const char* reference_what;
    Figure reference;
    const char* target;
};

const Row kRows[] = {
    {"Fill the whole screen (fill_box)",
     {"BM_FillScreen"},
     "memcpy of the four planes",
     {"BM_MemcpyScreen"},
     "< 4x memcpy"},
    {"Restore the screen from its snapshot",
     {"BM_RestoreScreen"},
     "memcpy of the four planes",
     {"BM_MemcpyScreen"},
     "< 200 us"},
    {"Restore the screen from its snapshot",
     {"BM_RestoreScreen"},
     "plain read of the four files",
     {"BM_ReadPlaneFilesFloor"},
     "< 200 us"},
    {"Compose a frame for the window",
     {"BM_ComposeFrame"},
     "pixel by pixel",
     {"BM_ComposeFrameBitByBit"},
     "< 16.7 ms"},
    {"Idle CPU at the prompt", {"IdleCpuAtThePrompt", "cpu_percent", "%"}, "", {}, "< 0.3 %"},
    {"Idle CPU on the desktop, all processes",
     {"IdleCpuOnTheDesktop", "cpu_percent", "%"},
     "",
     {},
     "< 0.3 %"},
    {"Input latency, press to poll (median)",
     {"LatencyPressToPoll", "median_us", "us"},
     "wake-up of a sleeping poll",
     {"BM_InputWakeFloor"},
     "< 1 ms"},
    {"Input latency, press to poll (90th percentile)",
     {"LatencyPressToPoll", "p90_us", "us"},
     "wake-up of a sleeping poll",
     {"BM_InputWakeFloor"},
     "< 1 ms"},
    {"Cold start of the desktop",
     {"BM_DesktopColdStart"},
     "start of a program that ends",
     {"BM_ProcessStartFloor"},
     "< 50 ms"},
    {"Start menu, press to finished menu", {"BM_StartMenuOpen"}, "", {}, "< 2 ms"},
    {"Banner saver CPU", {"BM_BannerCpu", "cpu_percent", "%"}, "", {}, "< 5 %"},
    {"Line-burst saver CPU", {"BM_SparkCpu", "cpu_percent", "%"}, "", {}, "< 5 %"},
    {"One fan of the line-burst saver", {"BM_SparkFan"}, "", {}, "0.8 to 1.5 s"},
    {"Line-burst saver in a window at scale 1, all processes",
     {"SaverInWindow/0/1", "cpu_percent", "%"},
     "the same saver headless",
     {"BM_SparkCpu", "cpu_percent", "%"},
     "< 3 %"},
    {"Line-burst saver in a window at scale 2, all processes",
     {"SaverInWindow/0/2", "cpu_percent", "%"},
     "the same saver headless",
     {"BM_SparkCpu", "cpu_percent", "%"},
     "< 3 %"},
    {"Banner saver in a window at scale 1, all processes",
     {"SaverInWindow/1/1", "cpu_percent", "%"},
     "the same saver headless",
     {"BM_BannerCpu", "cpu_percent", "%"},
     "< 3 %"},
    {"Banner saver in a window at scale 2, all processes",
     {"SaverInWindow/1/2", "cpu_percent", "%"},
     "the same saver headless",
     {"BM_BannerCpu", "cpu_percent", "%"},
     "< 3 %"},
    {"A real DOS program that ends, the second and later of a PC",
     {"BM_DosProgramRoundTrip"},
     "the engine alone, same settings, nothing to run",
     {"BM_DosEngineFloor"},
     "<= 0.1x the engine alone"},
    {"A batch of 10 DOS programs, the first starting the PC's engine",
     {"BM_DosBatch"},
     "the same 10 in one session of the engine alone",
     {"BM_DosBatchBareEngine"},
     "<= 1.5x"},
    {"COPY of 1 000 files into an empty directory",
     {"BM_CopyManyFiles/1000"},
     "cp of the same files",
     {"BM_CpManyFiles/1000"},
     ""},
    {"COPY of 10 000 files into an empty directory",
     {"BM_CopyManyFiles/10000"},
     "cp of the same files",
     {"BM_CpManyFiles/10000"},
     "< 1.5x cp"},
    {"COPY, time per file at 10 000 files",
     {"BM_CopyManyFiles/10000", "per_file_us", "us"},
     "the same at 1 000 files",
     {"BM_CopyManyFiles/1000", "per_file_us", "us"},
     "< 1.5x"},
    {"DIR, time per file at 10 000 files",
     {"BM_DirManyFiles/10000", "per_file_us", "us"},
     "the same at 1 000 files",
     {"BM_DirManyFiles/1000", "per_file_us", "us"},
     "< 1.5x"},
    {"DIR of long names, time per file at 10 000 files",
     {"BM_DirManyLongNames/10000", "per_file_us", "us"},
     "the same at 1 000 files",
     {"BM_DirManyLongNames/1000", "per_file_us", "us"},
     "< 1.5x"},
    {"REN *.DAT *.BAK of 10 000 files",
     {"BM_RenameManyFiles/10000"},
     "a rename loop on the host",
     {"BM_RenameLoopManyFiles/10000"},
     "< 1.5x"},
    {"REN *.DAT *.BAK, time per file at 10 000 files",
     {"BM_RenameManyFiles/10000", "per_file_us", "us"},
     "the same at 1 000 files",
     {"BM_RenameManyFiles/1000", "per_file_us", "us"},
     "< 1.5x"},
    {"DEL *.DAT, time per file at 10 000 files",
     {"BM_DeleteManyFiles/10000", "per_file_us", "us"},
     "the same at 1 000 files",
     {"BM_DeleteManyFiles/1000", "per_file_us", "us"},
     "< 1.5x"},
    {"Lookup of a missing name among 10 000",
     {"BM_ResolveInBigDirectory/10000"},
     "the same among 10",
     {"BM_ResolveInSmallDirectory/10"},
     "< 1.5x"},
    {"Lookup of a long name by its alias among 10 000",
     {"BM_ResolveAliasInBigDirectory/10000"},
     "the same among 10",
     {"BM_ResolveAliasInSmallDirectory/10"},
     "< 1.5x"},
};

std::string time_text(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

// A benchmark that has not the counter its row names shows its time instead.
bool has_counter(const std::map<std::string, Result>& results, const Figure& f) {
    const auto it = f.benchmark ? results.find(f.benchmark) : results.end();
    return f.counter && it != results.end() && it->second.counters.count(f.counter);
}

// The figure in seconds where it is a time (a counter in us is one too).
std::optional<double> seconds_of(const std::map<std::string, Result>& results, const Figure& f) {
    if (!f.benchmark) return std::nullopt;
    const auto it = results.find(f.benchmark);
    if (it == results.end()) return std::nullopt;
    if (!has_counter(results, f)) return it->second.seconds;
    const double value = it->second.counters.at(f.counter);
    return std::string(f.unit) == "us" ? value / 1e6 : value;
}

std::string text_of(const std::map<std::string, Result>& results, const Figure& f) {
    const auto value = seconds_of(results, f);
    if (!value) return "-";
    if (has_counter(results, f) && std::string(f.unit) == "%") {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f %%", *value);
        return text;
    }
    return time_text(*value);
}

void print_table(const std::map<std::string, Result>& results) {
    std::printf("\n| Figure | Measured | Reference | Measured | Ratio | Target |\n");
    std::printf("|---|---:|---|---:|---:|---|\n");
    for (const Row& row : kRows) {
        std::string ratio = "-";
        const auto figure = seconds_of(results, row.figure);
        const auto reference = seconds_of(results, row.reference);
        const bool is_percent =
            has_counter(results, row.figure) && row.figure.unit == std::string("%");
        if (figure && reference && *reference > 0 && !is_percent) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2fx", *figure / *reference);
            ratio = text;
        }
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.what,
                    text_of(results, row.figure).c_str(),
                    *row.reference_what ? row.reference_what : "-",
                    row.reference.benchmark ? text_of(results, row.reference).c_str() : "-",
                    ratio.c_str(), *row.target ? row.target : "-");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    print_table(collector.results);
    return 0;
}
