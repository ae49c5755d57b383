// The launcher's real window under a real X server (Xvfb), closed as a window
// manager closes one (WM_DELETE_WINDOW) while a program runs that never ends
// by itself: every process of the PC ends, the machine file is gone.
#include "tests/faults/fault_pc.hpp"
#include "tests/support/x_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What a window manager sends when the user closes a window: a ClientMessage
// WM_PROTOCOLS carrying WM_DELETE_WINDOW. Xlib is taken at run time, so the
// test needs no X headers; false when it cannot be sent.
bool ask_to_close(const std::string& display_name, unsigned long window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    using Open = void* (*)(const char*);
    using Atom = unsigned long (*)(void*, const char*, int);
    using Send = int (*)(void*, unsigned long, int, long, void*);
    using Display = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto atom = reinterpret_cast<Atom>(dlsym(x11, "XInternAtom"));
    const auto send = reinterpret_cast<Send>(dlsym(x11, "XSendEvent"));
    const auto flush = reinterpret_cast<Display>(dlsym(x11, "XFlush"));
    const auto close = reinterpret_cast<Display>(dlsym(x11, "XCloseDisplay"));
    bool is_sent = false;
    if (open && atom && send && flush && close) {
        if (void* d = open(display_name.c_str())) {
            // XClientMessageEvent inside the 24 longs of an XEvent.
            struct {
                int type;
                unsigned long serial;
                int send_event;
                void* display;
                unsigned long window;
                unsigned long message_type;
                int format;
                long l[5];
            } message{};
            static_assert(sizeof message <= 24 * sizeof(long));
            long event[24] = {};
            message.type = 33; // ClientMessage
            message.display = d;
            message.window = window;
            message.message_type = atom(d, "WM_PROTOCOLS", 0);
            message.format = 32;
            message.l[0] = long(atom(d, "WM_DELETE_WINDOW", 0));
            std::memcpy(event, &message, sizeof message);
            is_sent = send(d, window, 0, 0, event) != 0;
            flush(d);
            close(d);
        }
    }
    dlclose(x11);
    return is_sent;
}

TEST(WindowClosed, WhileAProgramRunsEndsEveryProcessOfThePc) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!has_program(tool)) GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.start_as_display()) << "Xvfb did not start";

    Scenario pc(Scenario::Options{
        .is_manual_clock = true, .is_headless = false, .launcher_args = {"--scale", "1"}});
    install_desktop(pc, "prog_hang");
    ASSERT_TRUE(pc.boot("DESKMAIN"));
    pc.click(kIcon1X, kIcon1Y);
    ASSERT_GT(pid_in(pc, "HANG.TXT"), 0) << pc.screen();
    ASSERT_GE(processes_of(pc.machine_path()).size(), 4u);

    std::string window;
    within(10, [&] {
        return !(window = output_of("xdotool search --name '^Skavo$' 2>/dev/null | head -n 1"))
                    .empty();
    });
    ASSERT_FALSE(window.empty()) << "no window named Skavo\n" << pc.launcher_output();
    ASSERT_TRUE(ask_to_close(x.display(), std::stoul(window)));
    EXPECT_EQ(pc.wait_for_exit(), 0) << pc.launcher_output();
    EXPECT_TRUE(processes_of(pc.machine_path()).empty());
    EXPECT_FALSE(fs::exists(pc.machine_path()));
}

} // namespace
