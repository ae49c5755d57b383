#include "services/interrupt_library.hpp"

#include "data_list.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <string_view>

std::string interrupt_stub(100, '\0');
MouseCells mouse_cells;

namespace {

// The routine as the program carries it, one instruction group a line, ended by "#".
constexpr std::string_view kInterruptStubBytes[] = {
    "55,8b,ec,56,57",
    "8b,76,0c,8b,04",
    "8b,76,0a,8b,1c",
    "8b,76,08,8b,0c",
    "8b,76,06,8b,14",
    "cd,21         ",
    "8b,76,0c,89,04",
    "8b,76,0a,89,1c",
    "8b,76,08,89,0c",
    "8b,76,06,89,14",
    "5f,5e,5d      ",
    "ca,08,00      ",
    "#",
};
constexpr size_t kInterruptNumberAt = 26;
constexpr int16_t kMouseInterrupt = 0x33;

// pixel / 8 + 1 to the nearest integer, a half to the even neighbour, in exact
// integer steps of an eighth.
int16_t cell_of(int16_t pixel) {
    const int eighths = pixel + 8;
    int whole = eighths >= 0 ? eighths / 8 : -((7 - eighths) / 8);
    const int rest = eighths - 8 * whole;
    if (rest > 4 || (rest == 4 && (whole & 1))) ++whole;
    return int16_t(whole);
}

} // namespace

void load_interrupt_stub() {
    services::DataList texts(kInterruptStubBytes);
    for (size_t i = 0; i < interrupt_stub.size() && texts.has_next(); ++i) {
        const std::string_view t = texts.next();
        if (t == "#") break;
        interrupt_stub[i] = char(number_from_text("&H" + std::string(t)));
    }
}

int16_t interrupt_call(int16_t n, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
    if (interrupt_stub[0] == 0 && interrupt_stub[1] == 0) {
        print_line("FEHLER: Maschinenprogramm nicht eingelesen! Abbruch!");
        end_program();
    }
    interrupt_stub[kInterruptNumberAt] = char(n & 0xFF);
    call_machine_code(interrupt_stub, {&ax, &bx, &cx, &dx});
    return ax;
}

void mouse_reset_text_cursor() {
    int16_t ax = 0, bx = 0, cx = 0, dx = 0;
    interrupt_call(kMouseInterrupt, ax, bx, cx, dx);
    int16_t ax10 = 10, bx10 = 0, cx10 = -1, dx10 = int16_t(0xFF00);
    interrupt_call(kMouseInterrupt, ax10, bx10, cx10, dx10);
}

void mouse_show_hide(int16_t& flag) {
    flag = flag == 0 ? 2 : 1;
    int16_t b = 0, c = 0, d = 0;
    interrupt_call(kMouseInterrupt, flag, b, c, d);
}

void mouse_poll_cells() {
    int16_t ax = 3, bx = 0, cx = 0, dx = 0;
    interrupt_call(kMouseInterrupt, ax, bx, cx, dx);
    mouse_cells.buttons = bx;
    mouse_cells.column = cell_of(cx);
    mouse_cells.row = cell_of(dx);
}

void mouse_wait_change() {
    mouse_poll_cells();
    const MouseCells first = mouse_cells;
    do {
        mouse_poll_cells();
    } while (mouse_cells.column == first.column && mouse_cells.row == first.row &&
             mouse_cells.buttons == first.buttons);
}

void mouse_wait_release() {
    while (mouse_cells.buttons != 0) mouse_poll_cells();
}

// A fresh start: the buffer unfilled, the reading 0.
void services::reset_interrupt_library() {
    interrupt_stub.assign(100, '\0');
    mouse_cells = {};
}
