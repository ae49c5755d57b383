// What the inspect tools take from a user's files and give to the terminal:
// a file that may never end is not read, and no byte of a file reaches the
// terminal as a control code.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace inspect {

// The tools read tables and pictures up to this size; the sample's largest is 4 KB.
inline constexpr size_t kMaxReadBytes = 1024 * 1024;

// Why the host file is not to be read: a device or a FIFO (the desktop would
// wait on it or read it without end), or larger than kMaxReadBytes. "" when it
// may be read, and for a file that is missing: reading it says that itself.
std::string unreadable_reason(const std::string& host);

// UTF-8 text as a terminal may show it: control characters as ^X (DEL as ^?),
// those of the upper half as M-^X, and bytes that are no UTF-8 as \xNN.
std::string shown(std::string_view text);

} // namespace inspect
