// The macro language on any text. Lines after the first are registered as
// strings for X, line n with handle n; "#" and a digit in any line stand for the
// reference to that line, so the input reaches nested and self-running strings.
#include "fuzz/support.hpp"
#include "services/services.hpp"

#include <string>
#include <vector>

namespace {
std::string with_references(std::string_view line, size_t strings) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && i + 1 < line.size() && strings > 0 && line[i + 1] >= '0' &&
            line[i + 1] <= '9') {
            const auto handle = uint16_t(size_t(line[++i] - '0') % strings + 1);
            out += {char(3), char(handle & 0xFF), char(handle >> 8)};
        } else {
            out += line[i];
        }
    }
    return out;
}
} // namespace

// Strings running strings multiply: two references in each of n strings run
// the last 2^n times, as a program may ask for. Outside input (an image file)
// cannot register strings, so a few references show every path.
constexpr size_t kMaxReferences = 6;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::count_letter(data, size, 'P') > fuzz::kMaxFills ||
        fuzz::count_letter(data, size, 'X') > kMaxReferences)
        return 0;
    const std::string_view input = fuzz::text_of(data, size);
    std::vector<std::string_view> lines;
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\n', start), input.size());
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    const size_t strings = lines.size() - 1;
    fuzz::run_program([&] {
        for (size_t i = 1; i < lines.size(); ++i)
            macro_string_reference(with_references(lines[i], strings));
        set_pen(320, 240);
        draw_commands(with_references(lines[0], strings));
    });
    return 0;
}
