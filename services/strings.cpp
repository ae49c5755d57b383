// String helpers of the programs' language.
#include "pc/dos_names.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

namespace services {

// The number ends at the first character that cannot continue it. Hexadecimal
// keeps 16 bits, signed: "&HFFFF" is -1. A decimal beyond the range of a double
// gives the largest one of its sign.
double value_of_text(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    text.remove_prefix(i);
    if (text.size() >= 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        uint16_t value = 0;
        for (size_t k = 2; k < text.size() && hex_digit(text[k]) >= 0; ++k)
            value = uint16_t(value << 4 | hex_digit(text[k]));
        return int16_t(value);
    }
    std::string number;
    size_t k = 0;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) number += text[k++];
    bool has_digits = false;
    for (; k < text.size() && is_digit(text[k]); ++k, has_digits = true) number += text[k];
    if (k < text.size() && text[k] == '.') {
        number += text[k++];
        for (; k < text.size() && is_digit(text[k]); ++k, has_digits = true) number += text[k];
    }
    if (!has_digits) return 0;
    // The language writes double-precision exponents with D.
    if (k + 1 < text.size() &&
        (text[k] == 'E' || text[k] == 'e' || text[k] == 'D' || text[k] == 'd')) {
        size_t e = k + 1;
        std::string exponent = "e";
        if (text[e] == '+' || text[e] == '-') exponent += text[e++];
        if (e < text.size() && is_digit(text[e])) {
            for (; e < text.size() && is_digit(text[e]); ++e) exponent += text[e];
            number += exponent;
        }
    }
    const double value = std::strtod(number.c_str(), nullptr);
    if (std::isinf(value)) return value < 0 ? -DBL_MAX : DBL_MAX;
    return value;
}

} // namespace services

std::string to_lower(std::string_view s) {
    return pc::lower_text(s);
}

std::string to_upper(std::string_view s) {
    return pc::upper_text(s);
}

std::string right_part(std::string_view s, size_t n) {
    return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

std::string left_part(std::string_view s, size_t n) {
    return std::string(s.substr(0, n));
}

// Rounded to the nearest integer, a half to the even one, as an assignment to
// an integer variable does; beyond 32 bits the nearest end of the range.
int32_t number_from_text(std::string_view s) {
    const double value = std::nearbyint(services::value_of_text(s));
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}
