#include "services/mouse.hpp"

#include "data_list.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <string_view>

std::string mouse_stub;

namespace {

// The routine as the program carries it: four lines of byte texts.
constexpr std::string_view kMouseStubBytes[] = {
    "55,89,E5,8B,5E,0C,8B,07,50,8B,5E,0A,8B,07,50,8B",
    "5E,08,8B,0F,8B,5E,06,8B,17,5B,58,1E,07,CD,33,53",
    "8B,5E,0C,89,07,58,8B,5E,0A,89,07,8B,5E,08,89,0F",
    "8B,5E,06,89,17,5D,CA,08,00",
};
constexpr size_t kMouseStubLength = 57;

// The list is read once per run; a second build request finds it used up and
// keeps the routine it built.
void build_mouse_stub() {
    if (!mouse_stub.empty()) return;
    services::DataList texts(kMouseStubBytes);
    std::string stub(kMouseStubLength, ' ');
    for (size_t i = 0; i < kMouseStubLength; ++i)
        stub[i] = char(number_from_text("&H" + std::string(texts.next())));
    mouse_stub = std::move(stub);
}

} // namespace

// A fresh program has built no routine yet.
void services::reset_mouse_stub() {
    mouse_stub.clear();
}

void mouse_call(int16_t& function, int16_t& buttons, int16_t& x, int16_t& y, int16_t& left_down,
                int16_t& right_down, int16_t build) {
    if (build == 1) build_mouse_stub();
    call_machine_code(mouse_stub, {&function, &buttons, &x, &y});
    left_down = (buttons & 1) ? -1 : 0;
    right_down = (buttons & 2) ? -1 : 0;
}
