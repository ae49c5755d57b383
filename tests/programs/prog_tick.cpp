// Advances the PC's manual clock by 100 ticks: time passing while a caller waits.
#include "pc/machine.hpp"
#include "services/runtime.hpp"

int main() {
    pc::MachineBlock& b = services::machine();
    b.clock.manual_ticks.fetch_add(100);
    pc::notify_input(b);
    return 0;
}
