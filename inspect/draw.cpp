// skavo draw: one image file drawn as the desktop draws it, into a PNG.
#include "inspect/inspect.hpp"
#include "inspect/offscreen.hpp"
#include "inspect/reading.hpp"

#include "pc/drives.hpp"
#include "pc/png.hpp"
#include "services/pixels.hpp"
#include "services/services.hpp"
#include "widgets/image_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace inspect {

namespace {

struct DrawOptions {
    std::string file;
    int16_t x = 0;
    int16_t y = 0;
    std::string png; // empty: the file's name with .png, in the current directory
    int scale = 1;
    int16_t background = 0; // the colour the screen is filled with first
};

void draw_usage(FILE* out) {
    std::fputs("usage: skavo draw FILE [--at X,Y] [--png OUT.png] [--scale N] [--background C]\n"
               "  draws the image file FILE with the pen starting at (X, Y) (default 0,0;\n"
               "  the wallpaper is drawn at 1,1, icon k = 1, 2, ... at\n"
               "  10+50*((k-1) mod 12),10+50*((k-1) div 12)) into a\n"
               "  640 x 480 PNG, each pixel N x N (1..16), over a screen of colour C\n"
               "  (0..15, default 0, black); OUT.png defaults to FILE's name with .png in\n"
               "  the current directory\n",
               out);
}

[[noreturn]] void wrong_use(const std::string& why) {
    std::fprintf(stderr, "skavo draw: %s\n", shown(why).c_str());
    draw_usage(stderr);
    std::exit(2);
}

std::optional<long> whole_number(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (*end || errno || n < lo || n > hi) return std::nullopt;
    return n;
}

DrawOptions parse_draw(int argc, char** argv) {
    DrawOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) wrong_use(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            draw_usage(stdout);
            std::exit(0);
        } else if (arg == "--at") {
            const std::string v = value();
            const size_t comma = v.find(',');
            const auto x = whole_number(v.substr(0, comma), INT16_MIN, INT16_MAX);
            const auto y = comma == std::string::npos
                               ? std::nullopt
                               : whole_number(v.substr(comma + 1), INT16_MIN, INT16_MAX);
            if (!x || !y) wrong_use("--at wants X,Y, each -32768..32767, not " + v);
            o.x = int16_t(*x);
            o.y = int16_t(*y);
        } else if (arg == "--png") {
            o.png = value();
        } else if (arg == "--scale") {
            const std::string v = value();
            const auto s = whole_number(v, 1, 16);
            if (!s) wrong_use("--scale wants 1..16, not " + v);
            o.scale = int(*s);
        } else if (arg == "--background") {
            const std::string v = value();
            const auto c = whole_number(v, 0, 15);
            if (!c) wrong_use("--background wants a colour 0..15, not " + v);
            o.background = int16_t(*c);
        } else if (arg.starts_with("--")) {
            wrong_use("unknown option " + arg);
        } else if (o.file.empty()) {
            o.file = arg;
        } else {
            wrong_use("one FILE only");
        }
    }
    if (o.file.empty()) wrong_use("which FILE?");
    if (o.png.empty()) o.png = fs::path(o.file).filename().replace_extension(".png").string();
    return o;
}

bool write_picture(int scale, const std::string& path) {
    const std::vector<uint32_t> frame = services::screen_picture();
    const int width = kScreenWidth * scale, height = kScreenHeight * scale;
    std::vector<uint32_t> big(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            big[size_t(y) * size_t(width) + size_t(x)] =
                frame[size_t(y / scale) * kScreenWidth + size_t(x / scale)];
    if (const auto error = pc::write_png(path, big.data(), width, height)) {
        std::fprintf(stderr, "skavo draw: cannot write %s: %s\n", shown(path).c_str(),
                     shown(*error).c_str());
        return false;
    }
    return true;
}

} // namespace

// The picture would replace the file it is drawn from (by another name, a
// link, or the default name of a FILE that ends in .png).
bool is_same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int draw_main(int argc, char** argv) {
    const DrawOptions o = parse_draw(argc, argv);
    if (is_same_file(o.file, o.png)) {
        std::fprintf(stderr, "skavo draw: %s is the file to draw: not drawn over itself\n",
                     shown(o.png).c_str());
        return 1;
    }
    if (const std::string why = unreadable_reason(o.file); !why.empty()) {
        std::fprintf(stderr, "%s: %s\n", shown(o.file).c_str(), why.c_str());
        return 1;
    }
    // The file's directory becomes drive C: of the PC, so the file is read
    // through the same drive layer and services as on the desktop.
    const fs::path file = fs::absolute(o.file).lexically_normal();
    pc::set_drives("C=" + file.parent_path().string());
    const std::string dos = "C:\\" + pc::dos_name_of(file.filename().string());

    OffscreenPc pc;
    int line_number = 0;
    // Black outlines show only on a screen of another colour, as an icon's do
    // on the wallpaper.
    const auto stop = pc.run([&] {
        if (o.background != 0) fill_box(0, 0, kScreenWidth - 1, kScreenHeight - 1, o.background);
        draw_image_file(dos, o.x, o.y, line_number);
    });
    pc::set_drives("");
    // A refused command leaves what was drawn before it, which shows where it stopped.
    const bool is_drawn = !stop || stop->code == ErrorCode::illegal_function_call;
    const bool is_written = is_drawn && write_picture(o.scale, o.png);
    if (stop) {
        // Only a refused command has more to say than the file's name.
        const std::string where =
            line_number == 0 ? o.file : o.file + ":" + std::to_string(line_number);
        const std::string detail =
            stop->code == ErrorCode::illegal_function_call ? ": " + stop_detail(*stop)
            : stop->code == ErrorCode::input_past_end      ? ": the file holds no line"
                                                           : "";
        std::fprintf(stderr, "%s: %s%s\n", shown(where).c_str(), stop_words(*stop).c_str(),
                     shown(detail).c_str());
        if (is_written) std::printf("%s (drawn up to the refused command)\n", shown(o.png).c_str());
        return 1;
    }
    if (!is_written) return 1;
    std::printf("%s\n", shown(o.png).c_str());
    return 0;
}

} // namespace inspect
