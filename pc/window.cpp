#include "pc/window.hpp"

#include "pc/charset.hpp"
#include "pc/cp437.hpp"
#include "pc/engine_screen.hpp"
#include "pc/frame.hpp"
#include "pc/install_tree.hpp"
#include "pc/png.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pc {

namespace {

constexpr uint32_t kFrameInterval_ms = 16; // about 60 frames a second, where no rate is known
// A watcher that woke the window waits this long before it looks again, so an
// animation wakes the window about once a frame, not once a drawing.
constexpr auto kWatchPause = std::chrono::milliseconds(kFrameInterval_ms);
constexpr int64_t kInputWatchSlice_ns = 3600'000'000'000; // "until input comes"
constexpr const char* kTitle = "Skavo";
constexpr uint64_t kScreenshotTitle_ms = 5000; // how long the title names a screenshot
constexpr uint64_t kEngineLookPause_ms = 100;  // between looks for an engine that does not answer

// PC scan codes of the keys that reach programs as 0 + scan code.
uint8_t extended_scan_code(SDL_Keycode key) {
    switch (key) {
    case SDLK_F1: return 0x3B;
    case SDLK_F2: return 0x3C;
    case SDLK_F3: return 0x3D;
    case SDLK_F4: return 0x3E;
    case SDLK_F5: return 0x3F;
    case SDLK_F6: return 0x40;
    case SDLK_F7: return 0x41;
    case SDLK_F8: return 0x42;
    case SDLK_F9: return 0x43;
    case SDLK_F10: return 0x44;
    case SDLK_F11: return 0x85;
    case SDLK_F12: return 0x86;
    case SDLK_HOME: return 0x47;
    case SDLK_UP: return 0x48;
    case SDLK_PAGEUP: return 0x49;
    case SDLK_LEFT: return 0x4B;
    case SDLK_RIGHT: return 0x4D;
    case SDLK_END: return 0x4F;
    case SDLK_DOWN: return 0x50;
    case SDLK_PAGEDOWN: return 0x51;
    case SDLK_INSERT: return 0x52;
    case SDLK_DELETE: return 0x53;
    default: return 0;
    }
}

// Keys that are control characters rather than text: character and scan code.
bool control_key(SDL_Keycode key, Key& out) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: out = {13, 0x1C}; return true;
    case SDLK_BACKSPACE: out = {8, 0x0E}; return true;
    case SDLK_ESCAPE: out = {27, 0x01}; return true;
    case SDLK_TAB: out = {9, 0x0F}; return true;
    default: return false;
    }
}

// SDL's setting where one is made, else a common double-click time.
uint64_t double_click_ms() {
    const char* setting = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    const int ms = setting ? std::atoi(setting) : 0;
    return ms > 0 ? uint64_t(ms) : 400;
}

// The engine's X keycode of a key of the window's keyboard, by its place on
// the keyboard (evdev numbers plus 8); 0 for a key a PC keyboard lacks.
uint8_t engine_keycode(SDL_Scancode key) {
    // Letters by their place on a US keyboard, as evdev numbers them.
    static constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    int code = 0;
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z)
        code = kLetters[key - SDL_SCANCODE_A];
    else if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0)
        code = 2 + (key - SDL_SCANCODE_1);
    else if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
        code = 59 + (key - SDL_SCANCODE_F1);
    else
        switch (key) {
        case SDL_SCANCODE_RETURN: code = 28; break;
        case SDL_SCANCODE_ESCAPE: code = 1; break;
        case SDL_SCANCODE_BACKSPACE: code = 14; break;
        case SDL_SCANCODE_TAB: code = 15; break;
        case SDL_SCANCODE_SPACE: code = 57; break;
        case SDL_SCANCODE_MINUS: code = 12; break;
        case SDL_SCANCODE_EQUALS: code = 13; break;
        case SDL_SCANCODE_LEFTBRACKET: code = 26; break;
        case SDL_SCANCODE_RIGHTBRACKET: code = 27; break;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: code = 43; break;
        case SDL_SCANCODE_SEMICOLON: code = 39; break;
        case SDL_SCANCODE_APOSTROPHE: code = 40; break;
        case SDL_SCANCODE_GRAVE: code = 41; break;
        case SDL_SCANCODE_COMMA: code = 51; break;
        case SDL_SCANCODE_PERIOD: code = 52; break;
        case SDL_SCANCODE_SLASH: code = 53; break;
        case SDL_SCANCODE_CAPSLOCK: code = 58; break;
        case SDL_SCANCODE_F11: code = 87; break;
        case SDL_SCANCODE_F12: code = 88; break;
        case SDL_SCANCODE_PRINTSCREEN: code = 99; break;
        case SDL_SCANCODE_SCROLLLOCK: code = 70; break;
        case SDL_SCANCODE_PAUSE: code = 119; break;
        case SDL_SCANCODE_INSERT: code = 110; break;
        case SDL_SCANCODE_HOME: code = 102; break;
        case SDL_SCANCODE_PAGEUP: code = 104; break;
        case SDL_SCANCODE_DELETE: code = 111; break;
        case SDL_SCANCODE_END: code = 107; break;
        case SDL_SCANCODE_PAGEDOWN: code = 109; break;
        case SDL_SCANCODE_RIGHT: code = 106; break;
        case SDL_SCANCODE_LEFT: code = 105; break;
        case SDL_SCANCODE_DOWN: code = 108; break;
        case SDL_SCANCODE_UP: code = 103; break;
        case SDL_SCANCODE_NUMLOCKCLEAR: code = 69; break;
        case SDL_SCANCODE_KP_DIVIDE: code = 98; break;
        case SDL_SCANCODE_KP_MULTIPLY: code = 55; break;
        case SDL_SCANCODE_KP_MINUS: code = 74; break;
        case SDL_SCANCODE_KP_PLUS: code = 78; break;
        case SDL_SCANCODE_KP_ENTER: code = 96; break;
        case SDL_SCANCODE_KP_1: code = 79; break;
        case SDL_SCANCODE_KP_2: code = 80; break;
        case SDL_SCANCODE_KP_3: code = 81; break;
        case SDL_SCANCODE_KP_4: code = 75; break;
        case SDL_SCANCODE_KP_5: code = 76; break;
        case SDL_SCANCODE_KP_6: code = 77; break;
        case SDL_SCANCODE_KP_7: code = 71; break;
        case SDL_SCANCODE_KP_8: code = 72; break;
        case SDL_SCANCODE_KP_9: code = 73; break;
        case SDL_SCANCODE_KP_0: code = 82; break;
        case SDL_SCANCODE_KP_PERIOD: code = 83; break;
        case SDL_SCANCODE_NONUSBACKSLASH: code = 86; break;
        case SDL_SCANCODE_LCTRL: code = 29; break;
        case SDL_SCANCODE_LSHIFT: code = 42; break;
        case SDL_SCANCODE_LALT: code = 56; break;
        case SDL_SCANCODE_RCTRL: code = 97; break;
        case SDL_SCANCODE_RSHIFT: code = 54; break;
        case SDL_SCANCODE_RALT: code = 100; break;
        default: break;
        }
    return code ? uint8_t(code + 8) : 0;
}

// A key for the engine: a letter by what the host's layout says it is, so
// that it types that letter on the engine's US keyboard; a character the host's
// layout has and a US keyboard lacks (an umlaut) comes as text; every other
// key by its place.
uint8_t engine_keycode(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return engine_keycode(SDL_Scancode(SDL_SCANCODE_A + (key.sym - SDLK_a)));
    if (key.sym >= 128 && !(key.sym & SDLK_SCANCODE_MASK)) return 0;
    return engine_keycode(key.scancode);
}

// skavo-YYYYmmdd-HHMMSS.png in dir, with -2, -3 … when that second has one already.
std::string screenshot_path(const std::string& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::filesystem::path base =
        dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir);
    std::filesystem::path path = base / ("skavo-" + std::string(stamp) + ".png");
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = base / ("skavo-" + std::string(stamp) + "-" + std::to_string(n) + ".png");
    return path.string();
}

// A file dropped onto the window goes on the desktop as skavo add puts it
// there: the same program, started from here with the PC's drives in the
// environment. Its answer stands over the picture, whole, until the next key
// or click.
constexpr size_t kMessageColumns = kScreenWidth / 8 - 4;
constexpr size_t kMessageLines = 4;
constexpr int kMessageRows = 8 + int(kMessageLines) * kGlyphHeight + 8; // the box, from the top

struct DropMessages {
    std::mutex mutex;
    std::string text;        // code page 437
    uint64_t generation = 0; // a new text: the window draws it at once
    bool is_shown = false;
    std::mutex adding; // one add at a time: each reads the tables the last one wrote
};

std::string add_dropped_file(const std::string& file) {
    const std::string program = program_directory() + "/skavo-inspect";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "Nicht aufgenommen: keine Pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> args{program, "add", "--for-window", "--", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || said.size() > 4096) break;
        said.append(buffer, size_t(n));
    }
    close(out[0]);
    if (failed != 0) return "Nicht aufgenommen: " + program + " startet nicht";
    waitpid(pid, nullptr, 0); // the launcher's reaper may have it first
    said = said.substr(0, said.find('\n'));
    return said.empty() ? "Nicht aufgenommen: keine Antwort" : utf8_to_cp437(said);
}

} // namespace

std::vector<std::string> message_lines(std::string_view text, size_t columns, size_t max_lines) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < max_lines) {
        size_t end = text.size();
        if (end > columns) {
            end = text.rfind(' ', columns);
            if (end == std::string_view::npos || end == 0) end = columns;
        }
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(end);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

namespace {

// The lines in a box at the top of the picture, as the pointer is drawn: over
// the frame, never into video memory.
void draw_message(uint32_t* argb, const std::string& text) {
    constexpr uint32_t kBox = 0xFF0000AA, kEdge = 0xFFFFFFFF, kInk = 0xFFFFFFFF;
    const std::vector<std::string> lines = message_lines(text, kMessageColumns, kMessageLines);
    size_t columns = 0;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    const int width = int(columns) * 8 + 16, left = (kScreenWidth - width) / 2, top = 8;
    const int bottom = top + int(lines.size()) * kGlyphHeight + 7;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x < left + width; ++x) {
            const bool is_edge = y == top || y == bottom || x == left || x == left + width - 1;
            argb[y * kScreenWidth + x] = is_edge ? kEdge : kBox;
        }
    for (size_t l = 0; l < lines.size(); ++l)
        for (size_t c = 0; c < lines[l].size(); ++c) {
            const Glyph& g = charset().glyph(uint8_t(lines[l][c]));
            const int y0 = top + 4 + int(l) * kGlyphHeight, x0 = left + 8 + int(c) * 8;
            for (int r = 0; r < kGlyphHeight; ++r)
                for (int bit = 0; bit < 8; ++bit)
                    if (g[size_t(r)] & (0x80 >> bit))
                        argb[(y0 + r) * kScreenWidth + x0 + bit] = kInk;
        }
}

// The rectangle of the frame that differs from the one shown in rows first to
// end; empty when none.
// Rows are compared whole first: most of a frame is as it was.
SDL_Rect changed_rect(const uint32_t* frame, const uint32_t* shown, int first, int end) {
    constexpr size_t kRow = kScreenWidth * sizeof(uint32_t);
    int top = -1, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = first; y < end; ++y) {
        const uint32_t* now = frame + y * kScreenWidth;
        const uint32_t* was = shown + y * kScreenWidth;
        if (std::memcmp(now, was, kRow) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0, x1 = kScreenWidth - 1;
        while (now[x0] == was[x0]) ++x0;
        while (now[x1] == was[x1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

// OpenGL drawn by the CPU costs more than SDL's own software renderer.
bool is_software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    const std::string name = info.name;
    if (name != "opengl" && name != "opengles2") return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get_string ? get_string(kGlRenderer) : nullptr;
    if (!text) return false;
    const std::string gl = reinterpret_cast<const char*>(text);
    return gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
           gl.find("swrast") != std::string::npos;
}

// A GPU's renderer where there is one, else SDL's software renderer.
SDL_Renderer* create_cheapest_renderer(SDL_Window* window) {
    // A software renderer's window surface goes straight to the X server, not
    // onto an OpenGL texture again (a GPU's renderer has no window surface).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer && is_software_gl(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

// The display's refresh interval, so frames come no more often than it shows them.
uint32_t refresh_interval_ms(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return kFrameInterval_ms;
    return std::max<uint32_t>(1, uint32_t(1000 / mode.refresh_rate));
}

class Window {
  public:
    Window(MachineBlock& block, const WindowOptions& options) : block_(block), options_(options) {}
    ~Window() {
        engine_.reset();
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open();
    void run();

  private:
    void handle(const SDL_Event& e);
    void move_mouse(int x, int y);
    void set_buttons(uint16_t buttons);
    void key_down(const SDL_KeyboardEvent& e);
    void push(Key key);
    void screenshot();
    void compose();
    bool present(); // false when the frame is the one shown
    void show(const SDL_Rect& changed);
    void watch_video();
    void watch_input();
    void wake();          // from a watcher: the event wait ends
    void publish_place(); // where the picture is on the host's screen
    void drop_file(const char* file);
    void dismiss_message(); // the next key or click after an answer
    // A DOS program's engine shows its picture and takes the input.
    void follow_engine();
    void watch_engine(int fd);
    void engine_event(const SDL_Event& e);
    void engine_key(const SDL_KeyboardEvent& e);
    void release_engine_keys();
    std::unique_ptr<EngineScreen> engine_;
    std::thread engine_watcher_;
    int engine_stop_ = -1;                      // an eventfd that ends the watcher
    uint64_t next_engine_look_ms_ = 0;          // an engine not answering: when to look again
    std::atomic<bool> is_engine_drawn_ = false; // the watcher saw the X server say something
    bool is_engine_pending_ = false;            // the engine's picture may have changed since shown
    EngineScreen::Rows engine_rows_;
    bool engine_keys_down_[256] = {};
    bool is_ending_ = false;
    std::shared_ptr<DropMessages> drops_ = std::make_shared<DropMessages>();
    bool is_message_shown_ = false;
    uint64_t shown_message_ = 0;

    // The window sleeps in SDL's event wait; two watchers sleep on the PC's
    // video and input generations and wake it with an event of its own.
    std::atomic<bool> is_watching_ = true;
    std::atomic<bool> is_wake_queued_ = false;
    uint32_t wake_event_ = 0;

    MachineBlock& block_;
    const WindowOptions& options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
    std::vector<uint32_t> shown_frame_ = std::vector<uint32_t>(kScreenWidth * kScreenHeight);
    bool is_software_ = false;      // SDL's renderer keeps what it drew: only changes are copied
    bool is_texture_whole_ = false; // the texture holds shown_frame_
    uint32_t frame_interval_ms_ = kFrameInterval_ms;
    // What frame_ was composed from, and what stands over it.
    static constexpr int kNoRows = -1000;
    Video composed_video_{};
    bool is_composed_ = false;
    int pointer_top_ = kNoRows;
    bool was_message_drawn_ = false;
    int dirty_first_ = 0, dirty_end_ = kScreenHeight; // rows composed since the last frame
    bool is_closed_ = false;
    DoubleClickGuard double_clicks_{double_click_ms()};
    bool is_exposed_ = true;      // the window needs its picture again
    bool is_exposed_now_ = false; // ... whole, in the frame being shown
    uint64_t title_until_ms_ = 0; // a screenshot's message stands in the title until then
    int windowed_w_ = kScreenWidth, windowed_h_ = kScreenHeight; // its size before full screen
};

bool Window::open() {
    // SDL falls back to an invisible offscreen display when there is none:
    // that would leave the user without a PC to see.
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "skavo: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((!wanted || !*wanted) && (driver == "offscreen" || driver == "dummy")) {
        std::fprintf(stderr, "skavo: cannot open a window: no display (DISPLAY is not set)\n");
        return false;
    }

    int scale = options_.scale;
    if (scale <= 0) {
        SDL_Rect usable{};
        scale = 1;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The first click into the window is a click on the PC.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const uint32_t flags =
        SDL_WINDOW_RESIZABLE | (options_.is_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, kScreenHeight * scale, flags);
    if (!window_) {
        std::fprintf(stderr, "skavo: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    windowed_w_ = kScreenWidth * scale;
    windowed_h_ = kScreenHeight * scale;
    renderer_ = create_cheapest_renderer(window_);
    if (!renderer_) {
        std::fprintf(stderr, "skavo: cannot draw into the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    is_software_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    frame_interval_ms_ = refresh_interval_ms(window_);
    // 4:3 and whole pixels at any window size; mouse events arrive in 640 x 480.
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (!texture_) {
        std::fprintf(stderr, "skavo: cannot draw into the window: %s\n", SDL_GetError());
        return false;
    }
    // The PC draws its own pointer where the host pointer is.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    publish_place();
    return true;
}

void Window::publish_place() {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    // The picture is integer-scaled and centred, as the renderer shows it.
    const int scale = std::max(1, std::min(w / kScreenWidth, h / kScreenHeight));
    HostWindow& place = block_.host_window;
    place.x = x + (w - kScreenWidth * scale) / 2;
    place.y = y + (h - kScreenHeight * scale) / 2;
    place.scale = scale;
    place.is_fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::run() {
    wake_event_ = SDL_RegisterEvents(1);
    std::thread video_watcher;
    std::thread input_watcher;
    if (wake_event_ != uint32_t(-1)) {
        video_watcher = std::thread(&Window::watch_video, this);
        input_watcher = std::thread(&Window::watch_input, this);
    }
    uint32_t shown_video = block_.counters.video_generation - 1;
    int shown_x = -1, shown_y = -1, shown_pointer = -1;
    uint64_t last_frame_ms = 0;
    bool was_engine_shown = false;
    while (!is_closed_ && block_.is_powered.load(std::memory_order_acquire)) {
        // A DOS program's picture from its start, the PC's again after its end.
        const bool is_engine_shown = engine_shown(block_);
        if (was_engine_shown != is_engine_shown) is_exposed_ = true;
        was_engine_shown = is_engine_shown;
        if (engine_) {
            // Both: the events are taken whatever the watcher saw.
            const bool is_drawn = is_engine_drawn_.exchange(false);
            if (engine_->take_events() || is_drawn) is_engine_pending_ = true;
        }
        follow_engine();
        // Keys typed ahead, or by the remote control before the engine showed.
        if (engine_ && block_.keyboard.head.load() != block_.keyboard.tail.load())
            hand_over_keys(block_, *engine_);
        const uint32_t video = block_.counters.video_generation.load(std::memory_order_acquire);
        const int x = block_.mouse.x, y = block_.mouse.y, pointer = block_.mouse.is_shown;
        const uint64_t now_ms = SDL_GetTicks64();
        bool is_message_due = false;
        uint64_t message = 0;
        {
            std::lock_guard lock(drops_->mutex);
            is_message_due = drops_->is_shown;
            message = drops_->generation;
        }
        const bool is_changed = is_exposed_ || is_message_due != is_message_shown_ ||
                                (is_message_due && message != shown_message_) ||
                                (engine_ ? is_engine_pending_
                                         : video != shown_video || pointer != shown_pointer ||
                                               (pointer && (x != shown_x || y != shown_y)));
        // Nothing to show: asleep until an event or a watcher says the PC changed.
        // Without watchers the window looks at the PC once a frame.
        int wait_ms = wake_event_ != uint32_t(-1) ? -1 : int(frame_interval_ms_);
        // An engine not answering is looked for again a while later.
        if (is_engine_shown && !engine_)
            wait_ms = int(std::max<uint64_t>(next_engine_look_ms_, now_ms + 1) - now_ms);
        if (title_until_ms_ != 0) {
            if (now_ms >= title_until_ms_) {
                SDL_SetWindowTitle(window_, kTitle);
                title_until_ms_ = 0;
            } else if (wait_ms < 0 || title_until_ms_ - now_ms < uint64_t(wait_ms)) {
                wait_ms = int(title_until_ms_ - now_ms);
            }
        }
        if (is_changed) {
            if (now_ms - last_frame_ms >= frame_interval_ms_) {
                shown_video = video;
                shown_x = x;
                shown_y = y;
                shown_pointer = pointer;
                is_exposed_now_ = is_exposed_now_ || is_exposed_;
                is_exposed_ = false;
                is_message_shown_ = is_message_due;
                shown_message_ = message;
                is_engine_pending_ = false;
                compose();
                if (present()) last_frame_ms = now_ms;
                // What the engine's X server said while it was asked for the
                // picture waits in the connection, where the watcher sees nothing.
                if (engine_ && engine_->take_events()) is_engine_drawn_ = true;
            } else {
                wait_ms = int(frame_interval_ms_ - (now_ms - last_frame_ms));
            }
        }
        if (engine_ && is_engine_drawn_) {
            const int left_ms = int(frame_interval_ms_ -
                                    std::min<uint64_t>(frame_interval_ms_, now_ms - last_frame_ms));
            wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms)) {
            handle(e);
            while (!is_closed_ && SDL_PollEvent(&e)) handle(e);
        }
    }
    if (is_closed_) {
        // Closing the window switches the PC off; sleepers wake and see it.
        block_.is_powered.store(0, std::memory_order_release);
    }
    is_watching_ = false;
    is_ending_ = true; // the engine's picture is followed no more
    follow_engine();
    notify_video(block_); // the watchers wake and see they are done
    notify_input(block_);
    if (video_watcher.joinable()) video_watcher.join();
    if (input_watcher.joinable()) input_watcher.join();
}

void Window::wake() {
    if (is_wake_queued_.exchange(true)) return; // one in the queue is enough
    SDL_Event e{};
    e.type = wake_event_;
    if (SDL_PushEvent(&e) != 1) is_wake_queued_ = false;
}

void Window::watch_video() {
    uint32_t seen = block_.counters.video_generation.load();
    while (is_watching_) {
        wait_for_video(block_, seen, -1);
        const uint32_t now = block_.counters.video_generation.load();
        if (now == seen) continue;
        seen = now;
        wake();
        std::this_thread::sleep_for(kWatchPause);
    }
}

// The pointer moved by the remote control, or the PC switched off.
void Window::watch_input() {
    uint32_t seen = block_.counters.input_generation.load();
    while (is_watching_) {
        wait_for_input(block_, seen, kInputWatchSlice_ns);
        const uint32_t now = block_.counters.input_generation.load();
        if (now == seen) continue;
        seen = now;
        wake();
        std::this_thread::sleep_for(kWatchPause);
    }
}

void Window::follow_engine() {
    // An engine whose X server has gone (it died, or was killed) shows
    // nothing and takes nothing: the PC's screen and input again, and a look
    // for a new one now and then while the flag says one runs.
    const bool is_gone = engine_ && engine_->is_gone();
    const bool is_shown = !is_ending_ && engine_shown(block_) && !is_gone;
    if (is_shown == bool(engine_)) return;
    if (engine_) {
        release_engine_keys();
        const uint64_t one = 1;
        if (write(engine_stop_, &one, sizeof one) < 0) {
        } // the watcher ends
        if (engine_watcher_.joinable()) engine_watcher_.join();
        close(engine_stop_);
        engine_stop_ = -1;
        engine_.reset();
        is_exposed_ = true;
        if (is_gone) next_engine_look_ms_ = SDL_GetTicks64() + kEngineLookPause_ms;
        return;
    }
    if (SDL_GetTicks64() < next_engine_look_ms_) return;
    engine_ = EngineScreen::connect(options_.engine_home, true);
    if (!engine_) {
        next_engine_look_ms_ = SDL_GetTicks64() + kEngineLookPause_ms;
        return;
    }
    is_exposed_ = true; // its picture at once, whether or not it draws
    engine_stop_ = eventfd(0, EFD_CLOEXEC);
    if (engine_stop_ < 0) {
        engine_.reset();
        return;
    }
    engine_rows_ = {};
    engine_->move_pointer(block_.mouse.x, block_.mouse.y);
    engine_->flush();
    if (wake_event_ != uint32_t(-1))
        engine_watcher_ = std::thread(&Window::watch_engine, this, engine_->event_fd());
}

// The engine's X server said something: the window looks at the engine again.
void Window::watch_engine(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {engine_stop_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            wake(); // the window sees the engine gone
            return;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        is_engine_drawn_ = true;
        wake();
        std::this_thread::sleep_for(kWatchPause);
    }
}

// Video memory is composed only in rows that changed since (copied row by
// row, so a row drawn meanwhile is seen at the next frame), and where the
// pointer or the message stood over it.
void Window::compose() {
    const auto touch = [&](int first, int end) {
        dirty_first_ = std::min(dirty_first_, std::max(first, 0));
        dirty_end_ = std::max(dirty_end_, std::min(end, kScreenHeight));
    };
    const auto recompose = [&](int first, int end) {
        compose_rows(composed_video_, frame_.data(), first, end);
        touch(first, end);
    };
    if (engine_) {
        // The engine's picture, the rows it changed; video memory is composed
        // whole again once it has gone.
        engine_rows_ = engine_->read_frame(frame_.data());
        if (is_exposed_now_) engine_rows_ = {0, kScreenHeight - 1};
        if (engine_rows_.first >= 0) touch(engine_rows_.first, engine_rows_.last + 1);
        is_composed_ = false;
        pointer_top_ = kNoRows;
        was_message_drawn_ = false;
        if (is_message_shown_) {
            std::lock_guard lock(drops_->mutex);
            draw_message(frame_.data(), drops_->text);
            touch(0, kMessageRows);
            engine_->forget_frame(); // the message's rows come again when it goes
        }
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        bool is_changed = !is_composed_;
        for (int p = 0; p < 4; ++p) {
            const uint8_t* now = block_.video.planes[p] + y * kBytesPerRow;
            uint8_t* was = composed_video_.planes[p] + y * kBytesPerRow;
            if (!is_changed && std::memcmp(now, was, kBytesPerRow) == 0) continue;
            std::memcpy(was, now, kBytesPerRow);
            is_changed = true;
        }
        if (is_changed) recompose(y, y + 1);
    }
    is_composed_ = true;
    if (pointer_top_ != kNoRows) recompose(pointer_top_, pointer_top_ + kPointerRows);
    if (was_message_drawn_) recompose(0, kMessageRows);
    pointer_top_ = kNoRows;
    was_message_drawn_ = false;
    if (block_.mouse.is_shown) {
        pointer_top_ = block_.mouse.y;
        draw_pointer(frame_.data(), block_.mouse.x, pointer_top_);
        touch(pointer_top_, pointer_top_ + kPointerRows);
    }
    if (is_message_shown_) {
        std::lock_guard lock(drops_->mutex);
        draw_message(frame_.data(), drops_->text);
        was_message_drawn_ = true;
        touch(0, kMessageRows);
    }
}

void Window::drop_file(const char* file) {
    const std::string path = file;
    {
        std::lock_guard lock(drops_->mutex);
        drops_->text =
            utf8_to_cp437("Wird aufgenommen: " + std::filesystem::path(path).filename().string());
        ++drops_->generation;
        drops_->is_shown = true;
    }
    // The add runs beside the window, which goes on showing the PC meanwhile.
    std::thread([drops = drops_, path, wake_event = wake_event_] {
        std::string said;
        {
            std::lock_guard adding(drops->adding);
            said = add_dropped_file(path);
        }
        {
            std::lock_guard lock(drops->mutex);
            drops->text = said;
            ++drops->generation;
            drops->is_shown = true;
        }
        if (wake_event == uint32_t(-1)) return; // the window looks once a frame anyway
        SDL_Event e{};
        e.type = wake_event;
        SDL_PushEvent(&e);
    }).detach();
}

void Window::dismiss_message() {
    std::lock_guard lock(drops_->mutex);
    drops_->is_shown = false;
}

bool Window::present() {
    const bool is_whole = is_exposed_now_ || !is_texture_whole_;
    const SDL_Rect changed =
        is_whole ? SDL_Rect{0, 0, kScreenWidth, kScreenHeight}
                 : changed_rect(frame_.data(), shown_frame_.data(), dirty_first_, dirty_end_);
    is_exposed_now_ = false;
    dirty_first_ = kScreenHeight;
    dirty_end_ = 0;
    if (changed.w == 0) return false; // the picture as shown: nothing to upload or present
    show(changed);
    return true;
}

// Only the changed rows and columns go into the texture; SDL's software
// renderer also draws only them, onto what it drew before.
void Window::show(const SDL_Rect& changed) {
    const size_t offset = size_t(changed.y) * kScreenWidth + size_t(changed.x);
    SDL_UpdateTexture(texture_, &changed, frame_.data() + offset, kScreenWidth * sizeof(uint32_t));
    for (int y = changed.y; y < changed.y + changed.h; ++y) {
        const size_t row = size_t(y) * kScreenWidth + size_t(changed.x);
        std::copy_n(frame_.data() + row, size_t(changed.w), shown_frame_.data() + row);
    }
    const bool is_whole = changed.w == kScreenWidth && changed.h == kScreenHeight;
    if (!is_software_ || is_whole) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    } else {
        SDL_RenderCopy(renderer_, texture_, &changed, &changed);
    }
    SDL_RenderPresent(renderer_);
    is_texture_whole_ = true;
}

void Window::handle(const SDL_Event& e) {
    if (e.type == wake_event_) {
        is_wake_queued_ = false; // the loop looks at the PC again
        return;
    }
    switch (e.type) {
    case SDL_QUIT: is_closed_ = true; break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: is_closed_ = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: publish_place(); [[fallthrough]];
        case SDL_WINDOWEVENT_RESTORED: is_exposed_ = true; break;
        case SDL_WINDOWEVENT_MOVED: publish_place(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: // no button or key stuck down
            set_buttons(0);
            release_engine_keys();
            break;
        default: break;
        }
        break;
    case SDL_DROPFILE: // a file for the desktop, whatever runs
        if (e.drop.file) drop_file(e.drop.file);
        SDL_free(e.drop.file);
        return;
    default: break;
    }
    if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) dismiss_message();
    // While a DOS program runs, mouse and keys are its engine's.
    if (engine_) {
        engine_event(e);
        return;
    }
    // Before its engine answers, keys wait in the keyboard buffer, typed ahead.
    switch (e.type) {
    case SDL_MOUSEMOTION: move_mouse(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint16_t bit = 0;
        if (e.button.button == SDL_BUTTON_LEFT) bit = 1;
        if (e.button.button == SDL_BUTTON_RIGHT) bit = 2;
        if (!bit) break; // the driver has two buttons
        set_position(block_.mouse, e.button.x, e.button.y);
        const bool is_down = e.type == SDL_MOUSEBUTTONDOWN;
        if (is_down
                ? !double_clicks_.takes_press(bit, SDL_GetTicks64(), block_.programs_started.load())
                : !double_clicks_.takes_release(bit)) {
            notify_input(block_);
            break;
        }
        const uint16_t buttons = block_.mouse.buttons;
        set_buttons(is_down ? uint16_t(buttons | bit) : uint16_t(buttons & ~bit));
        break;
    }
    case SDL_KEYDOWN: key_down(e.key); break;
    case SDL_TEXTINPUT:
        for (char c : utf8_to_cp437(e.text.text)) push(Key{uint8_t(c), 0});
        break;
    default: break;
    }
}

void Window::engine_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION:
        set_position(block_.mouse, e.motion.x, e.motion.y);
        engine_->move_pointer(block_.mouse.x, block_.mouse.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = e.button.button == SDL_BUTTON_LEFT     ? 1
                           : e.button.button == SDL_BUTTON_MIDDLE ? 2
                           : e.button.button == SDL_BUTTON_RIGHT  ? 3
                                                                  : 0;
        if (!button) return;
        set_position(block_.mouse, e.button.x, e.button.y);
        engine_->move_pointer(block_.mouse.x, block_.mouse.y);
        engine_->button(button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: engine_key(e.key); break;
    case SDL_TEXTINPUT:
        // What the keys typed as themselves came by their places; the rest
        // (an umlaut) by its number in code page 437.
        for (const char c : utf8_to_cp437(e.text.text))
            if (uint8_t(c) >= 128) engine_->type(Key{uint8_t(c), 0});
        break;
    default: return;
    }
    engine_->flush();
}

void Window::engine_key(const SDL_KeyboardEvent& e) {
    const uint16_t mod = e.keysym.mod;
    const bool is_down = e.type == SDL_KEYDOWN;
    if (is_down && (e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER) &&
        (mod & KMOD_ALT)) {
        key_down(e); // full screen, the window's own
        return;
    }
    if (is_down && e.keysym.sym == SDLK_F5 && (mod & KMOD_CTRL)) {
        key_down(e); // the screenshot, the window's own
        return;
    }
    const uint8_t keycode = engine_keycode(e.keysym);
    if (!keycode) return;
    if (is_down) {
        if (is_engine_hot_key(keycode, mod & KMOD_CTRL, mod & KMOD_ALT)) return;
        constexpr uint8_t kKeycodeC = 0x2E + 8;
        if ((keycode == kKeycodePause || keycode == kKeycodeC) && (mod & KMOD_CTRL))
            note_engine_break(block_);
    } else if (!engine_keys_down_[keycode]) {
        return; // its press never went to the engine
    }
    engine_keys_down_[keycode] = is_down;
    engine_->key(keycode, is_down);
}

void Window::release_engine_keys() {
    if (!engine_) return;
    for (int k = 0; k < 256; ++k)
        if (engine_keys_down_[k]) engine_->key(uint8_t(k), false), engine_keys_down_[k] = false;
    engine_->flush();
}

void Window::move_mouse(int x, int y) {
    set_position(block_.mouse, x, y);
    notify_input(block_);
}

void Window::set_buttons(uint16_t buttons) {
    if (block_.mouse.buttons == buttons) return;
    pc::set_buttons(block_.mouse, buttons);
    notify_input(block_);
}

void Window::key_down(const SDL_KeyboardEvent& e) {
    const SDL_Keycode key = e.keysym.sym;
    const uint16_t mod = e.keysym.mod;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        if (e.repeat) return;
        const bool is_full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (!is_full) SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
        SDL_SetWindowFullscreen(window_, is_full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        // Without a window manager SDL keeps the full screen's size for the
        // window it leaves, and maps the pointer by it: say the size again.
        if (is_full) SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
        is_exposed_ = true;
        return;
    }
    if (key == SDLK_F5 && (mod & KMOD_CTRL)) {
        if (!e.repeat) screenshot();
        return;
    }
    // Ctrl+Pause is the PC's Ctrl+Break.
    if (key == SDLK_PAUSE && (mod & KMOD_CTRL)) {
        push_break(block_.keyboard);
        notify_input(block_);
        return;
    }
    Key k{};
    if (control_key(key, k)) {
        push(k);
        return;
    }
    if (const uint8_t scan = extended_scan_code(key)) {
        push(Key{0, scan});
        return;
    }
    // Ctrl with a letter types no text; the BIOS gives the control character.
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z)
        push(Key{uint8_t(key - SDLK_a + 1), 0});
}

void Window::push(Key key) {
    push_key(block_.keyboard, key); // a full buffer drops the key, as the BIOS does
    notify_input(block_);
}

void Window::screenshot() {
    compose();
    std::error_code ec;
    std::filesystem::create_directories(options_.screenshot_dir, ec); // said by the write below
    const std::string path = screenshot_path(options_.screenshot_dir);
    std::string message;
    if (const auto error = write_png(path, frame_.data(), kScreenWidth, kScreenHeight)) {
        std::fprintf(stderr, "skavo: no screenshot: %s\n", error->c_str());
        message = std::string(kTitle) + ": no screenshot: " + *error;
    } else {
        std::printf("skavo: screenshot %s\n", path.c_str());
        std::fflush(stdout);
        message = std::string(kTitle) + ": screenshot " + path;
    }
    // Started from a menu, no terminal shows those lines: the title does, a while.
    SDL_SetWindowTitle(window_, message.c_str());
    title_until_ms_ = SDL_GetTicks64() + kScreenshotTitle_ms;
}

} // namespace

bool run_window(MachineBlock& block, const WindowOptions& options) {
    Window window(block, options);
    if (!window.open()) return false;
    window.run();
    return true;
}

} // namespace pc
