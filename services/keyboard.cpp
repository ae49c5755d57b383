#include "pc/machine.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

namespace {
std::string key_text(pc::Key key) {
    if (key.character != 0) return std::string(1, char(key.character));
    return std::string{'\0', char(key.scan_code)};
}
} // namespace

// A poll that finds a key returns it at once; one that finds none may sleep a
// little in note_poll, and takes a key that arrived meanwhile.
std::string read_key() {
    services::step();
    if (std::string key; services::read_text_input(key)) {
        services::note_poll_found();
        return key;
    }
    pc::MachineBlock& b = services::machine();
    if (const auto key = pc::pop_key(b.keyboard)) {
        services::note_poll_found();
        return key_text(*key);
    }
    services::note_poll();
    if (const auto key = pc::pop_key(b.keyboard)) return key_text(*key);
    return "";
}

// Not a poll of its own: the program's mouse poll is the one that rests. One
// that takes keys has found input, as a poll that finds one has.
std::vector<std::string> read_waiting_keys() {
    services::step();
    pc::MachineBlock& b = services::machine();
    std::vector<std::string> keys;
    while (const auto key = pc::pop_key(b.keyboard)) keys.push_back(key_text(*key));
    if (!keys.empty()) services::note_poll_found();
    return keys;
}
