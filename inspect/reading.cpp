/*
 * Stands between a user's files and the terminal: one function tries a host file against the size
 * limit and words the refusal, the other rewrites text so that control characters come out as
 * printable marks.
 */
#include "inspect/reading.hpp"

#include "pc/whole_files.hpp"

#include <cstdio>

namespace inspect {

std::string unreadable_reason(const std::string& host) {
    // Read at once: a file that is read at all is small.
    const pc::WholeFile file = pc::read_small_host_file(host, kMaxReadBytes);
    if (file.how == pc::WholeRead::not_a_file)
        return "no regular file but a device or FIFO, which the desktop would wait on or read "
               "without end";
    // The division gives whole megabytes, 1 for the present limit.
    if (file.how == pc::WholeRead::too_large)
        return "larger than " + std::to_string(kMaxReadBytes / (1024 * 1024)) +
               " MB, more than any table or picture: not read";
    return {};
}

namespace {

// The length of the UTF-8 sequence at text[i], 0 when there is none.
size_t sequence_length(std::string_view text, size_t i) {
    const auto lead = uint8_t(text[i]);
    const size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                     : lead >= 0xE0                 ? 3
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                                                    : 0;
    // Has to come before the loop, which would otherwise read past the end of a text that stops
    // inside a sequence.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((uint8_t(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

} // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = uint8_t(text[i]);
        // Flipping bit 0x40 gives the character after the caret: 0x1B becomes ^[ and 0x7F becomes
        // ^?. Newline and tab are rewritten too, as ^J and ^I.
        if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            out += char(byte ^ 0x40);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += char(byte);
            ++i;
            continue;
        }
        const size_t n = sequence_length(text, i);
        if (n == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
            // Only this one byte is passed over, so a valid character right after it is still
            // recognised.
            ++i;
        } else if (n == 2 && byte == 0xC2 && uint8_t(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: for the bytes C2 9B, 0x9B less 0x80 is 0x1B, shown as M-^[.
            out += "M-^";
            out += char((uint8_t(text[i + 1]) - 0x80) ^ 0x40);
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace inspect
