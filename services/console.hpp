// The console as the command interpreter reads it, beyond the programs'
// services: where the text cursor stands, a key waited for, Ctrl+Break and
// whether the PC is still on.
#pragma once
#include <string>
#include <string_view>

namespace services {

struct TextCursor {
    int row;    // from 1
    int column; // from 1
};
TextCursor text_cursor();

// The next key, as read_key gives it, waited for; false when the PC is
// switched off meanwhile. For a program with no timer to serve: at rest it
// sleeps until input comes.
bool wait_for_key(std::string& key);
// Ctrl+C or Ctrl+Break, as read_key gives them.
bool is_break_key(std::string_view key);
// Whether a Ctrl+C or Ctrl+Break waits; if so it is taken with the keys typed
// before it, as DOS drops the keys typed ahead of a break.
bool take_break();
bool is_powered(); // false once the PC is switched off

} // namespace services
