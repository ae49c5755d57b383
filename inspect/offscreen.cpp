#include "inspect/offscreen.hpp"

#include "pc/cp437.hpp"
#include "services/services.hpp"

namespace inspect {

namespace {

struct Stopped {};

[[noreturn]] void throw_stopped(int) {
    throw Stopped{};
}

// Installed as the error handler: no message over the picture or on stderr.
void keep_quiet() {}

} // namespace

OffscreenPc::OffscreenPc() : pc_(throw_stopped) {
    set_error_handler(keep_quiet);
    open_screen();
}

std::optional<services::StopReason> OffscreenPc::run(const std::function<void()>& f) {
    try {
        f();
    } catch (const Stopped&) {
        return services::last_stop_reason();
    }
    return std::nullopt;
}

std::string stop_words(const services::StopReason& reason) {
    return pc::cp437_to_utf8(error_message(reason.code));
}

std::string stop_detail(const services::StopReason& reason) {
    std::string_view detail = reason.detail;
    if (const size_t colon = detail.find(": ");
        colon != std::string_view::npos &&
        detail.substr(0, colon).find_first_of(" \\:") == std::string_view::npos)
        detail.remove_prefix(colon + 2);
    return pc::cp437_to_utf8(detail);
}

} // namespace inspect
