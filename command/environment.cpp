// SET and PATH. The interpreter's environment is its process's: what SET
// changes, programs it starts see. Values are code page 437 here and UTF-8 on
// the host, like arguments. DOS's PATH is the host's SKAVO_PATH (the host's
// own PATH stays the host's); the PC's own settings (SKAVO_DRIVES,
// SKAVO_MACHINE ...) and the host loader's (LD_...) are out of reach, so that
// no line can move a drive or bring host code into a started program.
#include "command/interpreter.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

extern char** environ;

namespace command {

namespace {

bool is_host_only(std::string_view upper_name) {
    return upper_name.starts_with("SKAVO_") || upper_name.starts_with("LD_");
}

// The host variable behind a DOS name; "" for one the DOS side may not touch.
std::string host_variable(std::string_view name) {
    // Blanks after the name belong to it, as on DOS: "SET A =b" sets "A ".
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    const std::string upper_name = pc::upper_text(name);
    const std::string bare = pc::trim(upper_name);
    if (upper_name == "PATH") return kSearchPathSetting;
    if (bare.empty() || is_host_only(bare)) return "";
    return upper_name;
}

// The bytes one variable takes in a DOS environment: NAME=VALUE and its NUL.
size_t entry_size(std::string_view dos_name, std::string_view value_cp437) {
    return value_cp437.empty() ? 0 : dos_name.size() + 1 + value_cp437.size() + 1;
}

void list_environment() {
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = text.substr(0, equals);
        if (name == kSearchPathSetting)
            print_line("PATH=" + pc::utf8_to_cp437(text.substr(equals + 1)));
        else if (name != "PATH" && !is_host_only(pc::upper_text(name)))
            print_line(pc::utf8_to_cp437(text));
    }
}

} // namespace

size_t environment_size() {
    size_t size = 1; // the NUL that ends the block
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = text.substr(0, equals);
        const std::string value = pc::utf8_to_cp437(text.substr(equals + 1));
        if (name == kSearchPathSetting)
            size += entry_size("PATH", value);
        else if (name != "PATH" && !is_host_only(pc::upper_text(name)))
            size += entry_size(pc::utf8_to_cp437(name), value);
    }
    return size;
}

size_t environment_room(size_t requested) {
    const size_t used = environment_size();
    if (requested == 0) return std::max(used, std::min(used + kEnvironmentFree, kMaxEnvironment));
    const size_t room = std::clamp(requested, kMinEnvironment, kMaxEnvironment);
    return std::max(used, (room + 15) / 16 * 16);
}

std::vector<std::string> set_names() {
    std::vector<std::string> names;
    const char* list = std::getenv(kSetNamesSetting);
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        if (end != 0) names.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return names;
}

std::string environment_value(std::string_view name) {
    const std::string host = host_variable(name);
    const char* value = host.empty() ? nullptr : std::getenv(host.c_str());
    return value ? pc::utf8_to_cp437(value) : "";
}

int Interpreter::set(std::string_view rest) {
    const std::string text = pc::trim(rest);
    if (text.empty()) {
        list_environment();
        return 0;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos || pc::trim(text.substr(0, equals)).empty()) {
        print_line("Syntaxfehler");
        return 1;
    }
    const std::string host = host_variable(text.substr(0, equals));
    if (host.empty()) {
        print_line("Zugriff verweigert");
        return 1;
    }
    // "SET NAME=" removes the variable; the value is kept as written.
    return set_variable(host, text.substr(equals + 1));
}

int Interpreter::set_variable(const std::string& host, const std::string& value) {
    // A change that would not fit the room changes nothing; one that frees
    // bytes always goes.
    const std::string_view dos_name = host == kSearchPathSetting ? "PATH" : std::string_view(host);
    const std::string old_value = environment_value(dos_name);
    const size_t size = environment_size();
    const size_t new_size = size - entry_size(dos_name, old_value) + entry_size(dos_name, value);
    if (new_size > size && new_size > environment_room_) {
        print_line("Kein Platz mehr in der Umgebung");
        return 1;
    }
    if (value.empty()) {
        unsetenv(host.c_str());
        return 0;
    }
    setenv(host.c_str(), pc::cp437_to_utf8(value).c_str(), 1);
    std::vector<std::string> names = set_names();
    if (host != kSearchPathSetting && std::find(names.begin(), names.end(), host) == names.end()) {
        std::string list = std::getenv(kSetNamesSetting) ? std::getenv(kSetNamesSetting) : "";
        setenv(kSetNamesSetting, (list.empty() ? host : list + ";" + host).c_str(), 1);
    }
    return 0;
}

int Interpreter::path(std::string_view rest) {
    std::string text = pc::trim(rest);
    if (text.starts_with('=')) text = pc::trim(text.substr(1));
    if (text.empty()) {
        const std::string value = environment_value("PATH");
        print_line(value.empty() ? "Kein Pfad" : "PATH=" + value);
        return 0;
    }
    // "PATH ;" empties the search path; DOS keeps the directories in capitals.
    return set_variable(kSearchPathSetting, text == ";" ? "" : pc::upper_text(text));
}

} // namespace command
