#include "pc/engine_screen.hpp"

#include "pc/engine_display.hpp"
#include "pc/video.hpp"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pc {

namespace {

// XWD, the frame buffer file's format: a header of big-endian 32-bit fields,
// the colour map, then the pixels.
enum XwdField {
    kHeaderSize = 0,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColours = 19,
    kFieldCount = 25,
};
constexpr size_t kXwdColourSize = 12;

uint32_t big_endian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Frame {
    const uint8_t* pixels = nullptr; // little-endian 0x00RRGGBB words
    int width = 0, height = 0;
    size_t bytes_per_line = 0;
};

// The pixels of a 24-bit true-colour frame buffer, as the engine's X server keeps it.
std::optional<Frame> frame_of(const uint8_t* file, size_t size) {
    if (!file || size < kFieldCount * 4) return std::nullopt;
    uint32_t h[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) h[i] = big_endian(file + 4 * i);
    Frame f;
    f.width = int(h[kWidth]);
    f.height = int(h[kHeight]);
    f.bytes_per_line = h[kBytesPerLine];
    const uint64_t start = uint64_t(h[kHeaderSize]) + uint64_t(h[kColours]) * kXwdColourSize;
    if (h[kBitsPerPixel] != 32 || h[kByteOrder] != 0 || h[kRedMask] != 0xFF0000 ||
        h[kGreenMask] != 0xFF00 || h[kBlueMask] != 0xFF || f.width <= 0 || f.height <= 0 ||
        f.width > 8192 || f.height > 8192 || f.bytes_per_line < size_t(f.width) * 4 ||
        start + uint64_t(f.bytes_per_line) * uint64_t(f.height) > size)
        return std::nullopt;
    f.pixels = file + start;
    return f;
}

// The engine's row behind a row of the 640 x 480 picture, nearest.
int source_row(const EnginePicture& p, int row) {
    return p.y + int(int64_t(row) * p.height / kScreenHeight);
}

// One row of the picture in 640 pixels: the engine's columns taken nearest,
// black where the window lies beyond the screen.
void scale_row(const Frame& f, const EnginePicture& p, int row, uint32_t* out) {
    const int y = source_row(p, row);
    if (y < 0 || y >= f.height) {
        std::fill(out, out + kScreenWidth, 0xFF000000u);
        return;
    }
    const uint8_t* line = f.pixels + size_t(y) * f.bytes_per_line;
    if (p.width == kScreenWidth && p.x >= 0 && p.x + kScreenWidth <= f.width) {
        std::memcpy(out, line + size_t(p.x) * 4, kScreenWidth * 4);
        for (int c = 0; c < kScreenWidth; ++c) out[c] |= 0xFF000000u;
        return;
    }
    for (int c = 0; c < kScreenWidth; ++c) {
        const int x = p.x + int(int64_t(c) * p.width / kScreenWidth);
        uint32_t v = 0;
        if (x >= 0 && x < f.width) std::memcpy(&v, line + size_t(x) * 4, 4);
        out[c] = 0xFF000000u | (v & 0xFFFFFF);
    }
}

} // namespace

struct EngineScreen::X {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0; // the engine's
    uint8_t damage_event = 0;
    bool is_focused = false;
    bool is_watching = false;
    bool is_placed = false; // window and picture looked up since the last change
    EnginePicture picture;
    ~X() {
        if (c) xcb_disconnect(c);
    }
};

std::unique_ptr<EngineScreen> EngineScreen::connect(const std::string& home, bool is_watching) {
    const std::string path = engine_x_socket(home);
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return nullptr;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<EngineScreen> s(new EngineScreen());
    s->x_ = std::make_unique<X>();
    X& x = *s->x_;
    x.c = xcb_connect_to_fd(fd, nullptr); // owns fd from here on, also on failure
    if (xcb_connection_has_error(x.c)) return nullptr;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    if (!screen) return nullptr;
    x.root = screen->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x.c, &xcb_damage_id);
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(x.c, &xcb_test_id);
    if (!damage || !damage->present || !test || !test->present) return nullptr;
    x.damage_event = damage->first_event;
    free(xcb_damage_query_version_reply(
        x.c, xcb_damage_query_version(x.c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    x.is_watching = is_watching;
    if (is_watching) {
        // Windows made, moved, resized, shown and gone; anything drawn anywhere.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
        xcb_damage_create(x.c, xcb_generate_id(x.c), x.root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
    }
    xcb_flush(x.c);
    s->frame_path_ = engine_frame_file(home);
    if (!s->map_frame()) return nullptr;
    return s;
}

EngineScreen::~EngineScreen() {
    if (frame_) munmap(const_cast<uint8_t*>(frame_), frame_size_);
}

bool EngineScreen::map_frame() {
    // The engine's sandbox can write there: only a plain file of this user's
    // is read, never a link, a FIFO or a device it put in its place.
    const int fd = open(frame_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    void* p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size > 0)
        p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    frame_ = static_cast<const uint8_t*>(p);
    frame_size_ = size_t(st.st_size);
    return frame_of(frame_, frame_size_).has_value();
}

int EngineScreen::event_fd() const {
    return xcb_get_file_descriptor(x_->c);
}

bool EngineScreen::take_events() {
    bool is_changed = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(x_->c)) {
        const uint8_t type = e->response_type & 0x7F;
        if (type == uint8_t(x_->damage_event + XCB_DAMAGE_NOTIFY)) {
            const auto* d = reinterpret_cast<const xcb_damage_notify_event_t*>(e);
            // Seen: the next drawing reports again.
            xcb_damage_subtract(x_->c, d->damage, XCB_NONE, XCB_NONE);
            damaged_top_ = std::min<int>(damaged_top_, d->area.y);
            damaged_bottom_ = std::max<int>(damaged_bottom_, d->area.y + d->area.height - 1);
            is_changed = true;
        } else if (type == XCB_CREATE_NOTIFY || type == XCB_CONFIGURE_NOTIFY ||
                   type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY ||
                   type == XCB_DESTROY_NOTIFY) {
            x_->is_placed = false;
            is_changed = true;
        }
        free(e);
    }
    xcb_flush(x_->c);
    return is_changed;
}

std::optional<EnginePicture> EngineScreen::picture() {
    X& x = *x_;
    if (x.is_placed && x.is_watching) {
        if (x.window == 0) return std::nullopt;
        return x.picture;
    }
    const xcb_window_t window = x.window;
    x.window = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    // The engine's shown top-level window, the topmost of them; the server runs
    // no other client.
    for (int i = count - 1; i >= 0 && x.window == 0; --i) {
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
            x.c, xcb_get_window_attributes(x.c, children[i]), nullptr);
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, children[i]), nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect &&
            g->width > 0 && g->height > 0) {
            x.window = children[i];
            x.picture = {g->x + g->border_width, g->y + g->border_width, g->width, g->height};
        }
        free(a);
        free(g);
    }
    free(tree);
    if (x.window != window) x.is_focused = false;
    x.is_placed = true;
    if (x.window == 0) return std::nullopt;
    return x.picture;
}

EngineScreen::Rows EngineScreen::read_frame(uint32_t* argb) {
    Rows rows;
    const std::optional<Frame> f = frame_of(frame_, frame_size_);
    const std::optional<EnginePicture> p = picture();
    if (!f) return rows;
    const bool is_new = last_.empty() || !p || p->x != last_picture_.x || p->y != last_picture_.y ||
                        p->width != last_picture_.width || p->height != last_picture_.height;
    if (last_.empty()) last_.assign(size_t(kScreenWidth) * kScreenHeight, 0);
    // Watching, only the rows drawn into since the last read can differ.
    const int top = is_new || !x_->is_watching ? INT_MIN : damaged_top_;
    const int bottom = is_new || !x_->is_watching ? INT_MAX : damaged_bottom_;
    damaged_top_ = INT_MAX;
    damaged_bottom_ = INT_MIN;
    uint32_t row[kScreenWidth];
    for (int y = 0; y < kScreenHeight; ++y) {
        if (p && (source_row(*p, y) < top || source_row(*p, y) > bottom)) continue;
        uint32_t* kept = last_.data() + size_t(y) * kScreenWidth;
        if (p)
            scale_row(*f, *p, y, row);
        else
            std::fill(row, row + kScreenWidth, 0xFF000000u);
        if (!is_new && std::memcmp(row, kept, sizeof row) == 0) continue;
        std::memcpy(kept, row, sizeof row);
        if (rows.first < 0) rows.first = y;
        rows.last = y;
    }
    if (p) last_picture_ = *p;
    // The caller's picture gets the changed rows; unchanged ones it has already.
    if (rows.first >= 0)
        std::memcpy(argb + size_t(rows.first) * kScreenWidth,
                    last_.data() + size_t(rows.first) * kScreenWidth,
                    size_t(rows.last - rows.first + 1) * kScreenWidth * sizeof(uint32_t));
    return rows;
}

void EngineScreen::focus_engine() {
    if (!picture() || x_->is_focused) return;
    // Keys go to the engine's window, wherever the pointer is.
    xcb_set_input_focus(x_->c, XCB_INPUT_FOCUS_POINTER_ROOT, x_->window, XCB_CURRENT_TIME);
    x_->is_focused = true;
}

void EngineScreen::key(uint8_t keycode, bool is_down) {
    focus_engine();
    xcb_test_fake_input(x_->c, is_down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
}

void EngineScreen::keys(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& e : events) key(e.keycode, e.is_down);
}

bool EngineScreen::type(Key k) {
    // The engine's X client takes a release followed at once by a press of
    // the same key for the key held down.
    constexpr auto kStrokePause = std::chrono::milliseconds(10);
    for (const KeyEvent& e : key_strokes(k)) {
        key(e.keycode, e.is_down);
        if (!flush()) return false;
        std::this_thread::sleep_for(kStrokePause);
    }
    return true;
}

void EngineScreen::move_pointer(int x, int y) {
    const std::optional<EnginePicture> p = picture();
    if (!p) return;
    const int to_x = p->x + int(int64_t(x) * p->width / kScreenWidth);
    const int to_y = p->y + int(int64_t(y) * p->height / kScreenHeight);
    xcb_test_fake_input(x_->c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_->root, int16_t(to_x),
                        int16_t(to_y), 0);
}

void EngineScreen::button(int button, bool is_down) {
    xcb_test_fake_input(x_->c, is_down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool EngineScreen::is_gone() const {
    return xcb_connection_has_error(x_->c) != 0;
}

bool EngineScreen::flush() {
    return xcb_flush(x_->c) > 0 && !xcb_connection_has_error(x_->c);
}

void note_engine_break(MachineBlock& b) {
    request_engine_break(b);
}

bool scale_frame(const uint8_t* file, size_t size, const EnginePicture& p, uint32_t* argb) {
    const std::optional<Frame> f = frame_of(file, size);
    if (!f) return false;
    for (int y = 0; y < kScreenHeight; ++y) scale_row(*f, p, y, argb + size_t(y) * kScreenWidth);
    return true;
}

bool hand_over_keys(MachineBlock& b, EngineScreen& engine) {
    while (const std::optional<Key> k = pop_key(b.keyboard)) {
        if (!engine.type(*k)) return false;
        if (is_break_key(*k)) note_engine_break(b);
    }
    return true;
}

bool read_engine_picture(const std::string& home, uint32_t* argb) {
    const std::unique_ptr<EngineScreen> screen = EngineScreen::connect(home, false);
    if (!screen || !screen->picture()) return false;
    screen->read_frame(argb);
    return true;
}

} // namespace pc
