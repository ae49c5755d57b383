// MEM: the memory of the PC's own side, what its programs have. DOS programs
// run inside the emulator engine and see its memory with its own MEM.
#include "utilities/text_io.hpp"

#include "services/services.hpp"

#include <cstdint>
#include <sys/sysinfo.h>

using namespace utilities;

namespace {

constexpr uint64_t kProgramData = 65536;
constexpr uint64_t kVideoPlane = uint64_t(kScreenWidth) * kScreenHeight / 8;
constexpr uint64_t kVideoPlanes = 4;
constexpr size_t kLabelColumn = 38;

// With points between thousands, as DIR writes sizes.
std::string with_points(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

void show(std::string label, uint64_t bytes, std::string_view note = "") {
    label.resize(kLabelColumn, ' ');
    std::string number = with_points(bytes);
    if (number.size() < 13) number.insert(0, 13 - number.size(), ' ');
    print_line("  " + label + number + " Bytes" + std::string(note));
}

} // namespace

int main(int argc, char** argv) {
    for (const std::string& a : split_switches(arguments(argc, argv))) {
        if (a == "/?")
            show_usage({"Zeigt den Speicher der Programme dieses PCs.", "", "MEM",
                        "  DOS-Programme laufen im Emulator; dort zeigt MEM dessen Speicher."});
        refuse(is_switch(a) ? "Ungueltiger Schalter - " + upper(a) : "Zu viele Parameter - " + a);
    }
    struct sysinfo info {};
    const uint64_t free_host =
        sysinfo(&info) == 0 ? (uint64_t(info.freeram) + info.bufferram) * info.mem_unit : 0;
    print_line("");
    print_line("Speicher der Programme dieses PCs:");
    print_line("");
    show("Programmdaten je Programm", kProgramData, " (Segment 1000h)");
    show("Bildspeicher", kVideoPlane * kVideoPlanes, " (4 Ebenen, 640 x 480, 16 Farben)");
    show("Freier Arbeitsspeicher des Rechners", free_host);
    print_line("");
    print_line("DOS-Programme laufen im Emulator und sehen dort dessen Speicher.");
    finish(0);
}
