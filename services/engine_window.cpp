#include "services/engine_window.hpp"

#include "pc/machine.hpp"
#include "services/runtime.hpp"

namespace services {

WindowPlace window_place() {
    const pc::HostWindow& place = machine().host_window;
    return {place.x.load(), place.y.load(), place.scale.load(), place.is_fullscreen != 0};
}

void note_engine_start(bool is_shown) {
    machine().host_window.is_engine_shown = is_shown;
}

void note_engine_end() {
    pc::MachineBlock& block = machine();
    block.host_window.is_engine_shown = 0;
    pc::notify_input(block);
    pc::notify_video(block);
}

} // namespace services
