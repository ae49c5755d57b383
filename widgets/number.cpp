// Configuration text to numbers: written to a scratch file on C: and read back
// with the number reader, so a line converts exactly as the file reader sees it.
#include "widgets/number.hpp"

#include "services/services.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// To the nearest integer, a half to the even neighbour, held to the 16-bit
// range; no number at all (NaN) is 0.
int16_t to_int16(double value) {
    if (std::isnan(value)) return 0;
    const double whole = std::nearbyint(value);
    if (whole <= INT16_MIN) return INT16_MIN;
    if (whole >= INT16_MAX) return INT16_MAX;
    return int16_t(whole);
}

double through_scratch_file(std::string_view file, std::string_view text) {
    open_file(file, FileMode::output, 1);
    write_line(1, text);
    close_file(1);
    open_file(file, FileMode::input, 1);
    // The reader looks past the line end for a number and stops at the end of
    // the file; a text of nothing but blanks holds no number, which is 0.
    constexpr std::string_view skipped{" \t\r\n\0", 5};
    const bool has_field = text.find_first_not_of(skipped) != std::string_view::npos;
    const double value = has_field ? read_number(1) : 0;
    close_file(1);
    return value;
}

} // namespace

void text_to_number(std::string_view text, int16_t& n) {
    n = to_int16(through_scratch_file("C:\\temp.dat", text));
}

void text_to_number_rounded(std::string_view text, int16_t& n) {
    // Far beyond the 16-bit range the value is held anyway; the bound keeps
    // the narrowing to single precision defined.
    const double read = std::clamp(through_scratch_file("C:\\test.tmp", text), -1e9, 1e9);
    const float value = float(read);
    delete_files("C:\\test.tmp");
    n = to_int16(value);
}
