// A PC of this process alone, for reading and drawing as the desktop does
// without a screen: the services draw into its video memory, and an error
// stop comes back to the caller as the reason it had, silently, so that a
// tool can go on after it and say it in its own words.
#pragma once
#include "services/errors.hpp"
#include "widgets/fresh_program.hpp"

#include <functional>
#include <optional>
#include <string>

namespace inspect {

class OffscreenPc {
  public:
    OffscreenPc(); // a fresh program after open_screen
    OffscreenPc(const OffscreenPc&) = delete;
    OffscreenPc& operator=(const OffscreenPc&) = delete;

    // Runs f; the error stop it ran into, if any. The files it opened are closed then.
    std::optional<services::StopReason> run(const std::function<void()>& f);

  private:
    FreshPc pc_;
};

// The stop's German words, in UTF-8.
std::string stop_words(const services::StopReason& reason);
// The stop's detail, in UTF-8, without the name of the service it came from.
std::string stop_detail(const services::StopReason& reason);

} // namespace inspect
