// Screen blocks. A rectangle may reach past the screen: the block keeps its
// full size with the missing pixels 0, and putting it back clips, so a put
// at the grab place restores exactly what lay on the screen.
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kHeaderBytes = 4;
constexpr int64_t kMaxBlockBytes = 16 << 20; // far beyond any use; refuses absurd rectangles

int64_t row_bytes(int64_t width) {
    return (width + 7) / 8;
}

// count bits from src (a row of src_size bytes) at src_bit into dst at
// dst_bit >= 0; only the run's bits change in dst, and nothing past the row is read.
void copy_bits(uint8_t* dst, int64_t dst_bit, const uint8_t* src, int64_t src_size, int64_t src_bit,
               int64_t count) {
    // Source byte of destination byte b: b + k, shifted left by shift.
    const int64_t offset = src_bit - dst_bit;
    const int64_t k = offset >= 0 ? offset / 8 : (offset - 7) / 8;
    const int shift = int(offset - 8 * k);
    auto source = [&](int64_t b) {
        const int64_t i = b + k;
        const unsigned hi = i >= 0 && i < src_size ? src[i] : 0;
        const unsigned lo = shift && i + 1 >= 0 && i + 1 < src_size ? src[i + 1] : 0;
        return uint8_t(hi << shift | lo >> (8 - shift));
    };
    auto masked = [&](int64_t b, uint8_t mask) {
        dst[b] = uint8_t((dst[b] & ~mask) | (source(b) & mask));
    };
    const int64_t first = dst_bit / 8, last = (dst_bit + count - 1) / 8;
    const uint8_t first_mask = uint8_t(0xFF >> (dst_bit & 7));
    const uint8_t last_mask = uint8_t(0xFF << (7 - ((dst_bit + count - 1) & 7)));
    if (first == last) {
        masked(first, first_mask & last_mask);
        return;
    }
    masked(first, first_mask);
    // Every bit of a middle byte is in the run, so both source bytes are too.
    if (shift == 0) {
        std::memcpy(dst + first + 1, src + first + 1 + k, size_t(last - first - 1));
    } else {
        for (int64_t b = first + 1; b < last; ++b)
            dst[b] = uint8_t(src[b + k] << shift | src[b + k + 1] >> (8 - shift));
    }
    masked(last, last_mask);
}

} // namespace

ScreenBlock grab_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    services::step();
    const int64_t left = std::min(x1, x2), top = std::min(y1, y2);
    const int64_t width = int64_t(std::max(x1, x2)) - left + 1;
    const int64_t height = int64_t(std::max(y1, y2)) - top + 1;
    const int64_t stride = row_bytes(width);
    if (width > 0xFFFF || height > 0xFFFF || kHeaderBytes + 4 * stride * height > kMaxBlockBytes)
        error_stop(ErrorCode::illegal_function_call,
                   "grab_block: " + std::to_string(width) + " x " + std::to_string(height));
    ScreenBlock block;
    block.bytes.assign(size_t(kHeaderBytes + 4 * stride * height), 0);
    block.bytes[0] = uint8_t(width);
    block.bytes[1] = uint8_t(width >> 8);
    block.bytes[2] = uint8_t(height);
    block.bytes[3] = uint8_t(height >> 8);

    const pc::Video& v = services::machine().video;
    const int64_t from_x = std::max<int64_t>(left, 0);
    const int64_t to_x = std::min<int64_t>(left + width - 1, pc::kScreenWidth - 1);
    const int64_t from_y = std::max<int64_t>(top, 0);
    const int64_t to_y = std::min<int64_t>(top + height - 1, pc::kScreenHeight - 1);
    if (from_x > to_x) return block;
    for (int64_t y = from_y; y <= to_y; ++y) {
        uint8_t* row = block.bytes.data() + kHeaderBytes + (y - top) * 4 * stride;
        for (int p = 0; p < 4; ++p)
            copy_bits(row + p * stride, from_x - left, v.planes[p] + y * pc::kBytesPerRow,
                      pc::kBytesPerRow, from_x, to_x - from_x + 1);
    }
    return block;
}

void put_block(int16_t x, int16_t y, const ScreenBlock& block) {
    services::step();
    const std::vector<uint8_t>& b = block.bytes;
    if (b.size() < kHeaderBytes)
        error_stop(ErrorCode::illegal_function_call, "put_block: no block header");
    const int64_t width = b[0] | b[1] << 8, height = b[2] | b[3] << 8;
    const int64_t stride = row_bytes(width);
    if (int64_t(b.size()) < kHeaderBytes + 4 * stride * height)
        error_stop(ErrorCode::illegal_function_call, "put_block: " + std::to_string(b.size()) +
                                                         " bytes for " + std::to_string(width) +
                                                         " x " + std::to_string(height));

    pc::MachineBlock& m = services::machine();
    const int64_t from_x = std::max<int64_t>(x, 0);
    const int64_t to_x = std::min<int64_t>(x + width - 1, pc::kScreenWidth - 1);
    const int64_t from_y = std::max<int64_t>(y, 0);
    const int64_t to_y = std::min<int64_t>(y + height - 1, pc::kScreenHeight - 1);
    if (from_x <= to_x)
        for (int64_t py = from_y; py <= to_y; ++py) {
            const uint8_t* row = b.data() + kHeaderBytes + (py - y) * 4 * stride;
            for (int p = 0; p < 4; ++p)
                copy_bits(m.video.planes[p] + py * pc::kBytesPerRow, from_x, row + p * stride,
                          stride, from_x - x, to_x - from_x + 1);
        }
    pc::notify_video(m);
}
