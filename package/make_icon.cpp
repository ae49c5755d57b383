// The menu icon from a picture skavo draw made of one of the sample's icon
// files (pen at 0,0, scale 1): its 32 x 32 place, the background transparent,
// resampled to each size as OUTDIR/NxN/apps/skavo.png.
//
// Usage: skavo_make_icon DRAWING.png OUTDIR SIZE...
#include "pc/png.hpp"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPlace = 32; // an icon's place on the desktop, in pixels

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0; // r, g, b premultiplied by a
};

// Each target pixel is the area-weighted mean of the source pixels it covers:
// exact pixel art at whole multiples, a fair blend between them.
std::vector<Rgba> resample(const std::vector<Rgba>& src, int size) {
    std::vector<Rgba> out(size_t(size) * size);
    const double step = double(kPlace) / size;
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            Rgba sum;
            const double x0 = tx * step, x1 = x0 + step, y0 = ty * step, y1 = y0 + step;
            for (int sy = int(y0); sy < kPlace && sy < y1; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = int(x0); sx < kPlace && sx < x1; ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const Rgba& p = src[size_t(sy) * kPlace + sx];
                    sum.r += w * p.r;
                    sum.g += w * p.g;
                    sum.b += w * p.b;
                    sum.a += w * p.a;
                }
            }
            const double area = step * step;
            out[size_t(ty) * size + tx] = {sum.r / area, sum.g / area, sum.b / area, sum.a / area};
        }
    }
    return out;
}

bool write_rgba_png(const fs::path& path, const std::vector<Rgba>& pixels, int size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(size) * 4);
    const auto byte = [](double v) { return png_byte(std::clamp(v * 255 + 0.5, 0.0, 255.0)); };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Rgba& p = pixels[size_t(y) * size + x];
            const double a = p.a > 0 ? p.a : 1;
            row[x * 4 + 0] = byte(p.r / a);
            row[x * 4 + 1] = byte(p.g / a);
            row[x * 4 + 2] = byte(p.b / a);
            row[x * 4 + 3] = byte(p.a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: skavo_make_icon DRAWING.png OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const pc::PngPicture picture = pc::read_png(argv[1]);
    if (!picture.error.empty()) {
        std::fprintf(stderr, "skavo_make_icon: %s\n", picture.error.c_str());
        return 1;
    }
    const std::vector<uint32_t>& argb = picture.argb;
    const int width = picture.width, height = picture.height;
    if (width < kPlace || height < kPlace) {
        std::fprintf(stderr, "skavo_make_icon: %s is smaller than an icon\n", argv[1]);
        return 1;
    }
    // The far corner is never drawn by an icon: its colour is the background.
    const uint32_t background = argb[size_t(height - 1) * width + width - 1];
    std::vector<Rgba> place(kPlace * kPlace);
    for (int y = 0; y < kPlace; ++y) {
        for (int x = 0; x < kPlace; ++x) {
            const uint32_t p = argb[size_t(y) * width + x];
            // Every image file starts with its pen's corner pixel set white: not the picture.
            if ((x == 0 && y == 0) || (p & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            place[size_t(y) * kPlace + x] = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0,
                                             (p & 0xFF) / 255.0, 1};
        }
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "skavo_make_icon: no icon size: %s\n", argv[i]);
            return 2;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path dir = fs::path(argv[2]) / name / "apps";
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!write_rgba_png(dir / "skavo.png", resample(place, size), size)) {
            std::fprintf(stderr, "skavo_make_icon: cannot write %s\n", (dir / "skavo.png").c_str());
            return 1;
        }
    }
    return 0;
}
