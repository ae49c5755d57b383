// The graphics macro language: single-letter commands with decimal arguments,
// run from the pen with the colour, scale and rotation of earlier strings.
// Each command takes effect as it is read, so a refused command leaves what
// was drawn before it on the screen, then stops the program.
#include "drawing_state.hpp"
#include "pc/dos_names.hpp"
#include "pc/machine.hpp"
#include "services/errors.hpp"
#include "services/runtime.hpp"
#include "services/services.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace services {
namespace {

// X strings within X strings; deeper is refused, so a string that runs itself stops the program.
constexpr int kMaxNesting = 32;
constexpr uint8_t kStringReferenceType = 3;

// 4-connected scanline fill of the region around (x, y) that is not colour
// border. Pixels of the border colour and pixels already filled are blocked;
// the bit rows are walked a byte at a time where they are uniform. A row of the
// blocked mask is made when the fill first reaches it, before anything is
// painted there, so a small fill costs only its own rows.
void flood_fill(pc::Video& v, int x, int y, int colour, int border) {
    static std::vector<uint8_t> blocked(pc::kPlaneBytes);
    static std::vector<uint32_t> row_made_by(pc::kScreenHeight);
    static uint32_t fill_number = 0;
    if (++fill_number == 0) {
        std::fill(row_made_by.begin(), row_made_by.end(), 0);
        fill_number = 1;
    }
    auto row_of = [&](int py) {
        uint8_t* row = &blocked[size_t(py * pc::kBytesPerRow)];
        if (row_made_by[size_t(py)] != fill_number) {
            row_made_by[size_t(py)] = fill_number;
            const int start = py * pc::kBytesPerRow;
            for (int i = 0; i < pc::kBytesPerRow; ++i) {
                uint8_t same = 0xFF;
                for (int p = 0; p < 4; ++p)
                    same &= (border >> p) & 1 ? v.planes[p][start + i]
                                              : uint8_t(~v.planes[p][start + i]);
                row[i] = same;
            }
        }
        return row;
    };
    auto is_set = [](const uint8_t* row, int px) { return row[px >> 3] & (0x80 >> (px & 7)); };
    if (is_set(row_of(y), x)) return;

    std::vector<std::pair<int16_t, int16_t>> seeds{{int16_t(x), int16_t(y)}};
    while (!seeds.empty()) {
        const auto [sx, sy] = seeds.back();
        seeds.pop_back();
        uint8_t* row = row_of(sy);
        if (is_set(row, sx)) continue;
        int left = sx, right = sx;
        while (left > 0 && !is_set(row, left - 1)) {
            left -= (left & 7) == 0 && left >= 8 && row[(left >> 3) - 1] == 0 ? 8 : 1;
        }
        while (right < pc::kScreenWidth - 1 && !is_set(row, right + 1)) {
            right += (right & 7) == 7 && right + 8 < pc::kScreenWidth && row[(right >> 3) + 1] == 0
                         ? 8
                         : 1;
        }
        raster_box(v, left, sy, right, sy, colour);
        const int first = left >> 3, last = right >> 3;
        const uint8_t left_mask = uint8_t(0xFF >> (left & 7));
        const uint8_t right_mask = uint8_t(0xFF << (7 - (right & 7)));
        if (first == last) {
            row[first] |= left_mask & right_mask;
        } else {
            row[first] |= left_mask;
            std::memset(row + first + 1, 0xFF, size_t(last - first - 1));
            row[last] |= right_mask;
        }

        // One seed at the start of each free run of the rows above and below.
        for (const int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= pc::kScreenHeight) continue;
            const uint8_t* next = row_of(ny);
            for (int i = left >> 3; i <= right >> 3; ++i) {
                const uint8_t before = i > 0 ? next[i - 1] : 0xFF;
                const uint8_t prev_blocked = uint8_t(next[i] >> 1 | before << 7);
                uint8_t starts = uint8_t(~next[i] & prev_blocked);
                if (i == left >> 3) starts |= uint8_t(~next[i] & (0x80 >> (left & 7)));
                starts &= uint8_t(0xFF >> (i == left >> 3 ? left & 7 : 0));
                if (i == right >> 3) starts &= uint8_t(0xFF << (7 - (right & 7)));
                while (starts) {
                    const int bit = std::countl_zero(starts);
                    seeds.push_back({int16_t(i * 8 + bit), int16_t(ny)});
                    starts = uint8_t(starts & ~(0x80 >> bit));
                }
            }
        }
    }
}

class MacroRun {
  public:
    MacroRun(pc::MachineBlock& b) : block_(b), state_(drawing_state()) {}

    void run(std::string_view text, int depth) {
        size_t pos = 0;
        const Place outer = place_;
        place_ = {text, &pos, 0};
        auto skip_blanks = [&] {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        };
        // Decimal with an optional sign; blanks may stand anywhere in it.
        auto number = [&]() -> std::optional<int64_t> {
            skip_blanks();
            int64_t sign = 1;
            bool has_sign = false;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                sign = text[pos] == '-' ? -1 : 1;
                has_sign = true;
                ++pos;
                skip_blanks();
            }
            int64_t value = 0;
            bool has_digits = false;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                value = value * 10 + (text[pos] - '0');
                if (value > 32768) refuse("number too large");
                has_digits = true;
                ++pos;
                skip_blanks();
            }
            if (!has_digits) {
                if (has_sign) refuse("sign without a number");
                return std::nullopt;
            }
            value *= sign;
            if (value > 32767) refuse("number too large");
            return value;
        };
        auto required = [&](const char* what) {
            const auto n = number();
            if (!n) refuse(std::string("missing number after ") + what);
            return *n;
        };
        auto in_range = [&](int64_t n, int64_t lo, int64_t hi, const char* what) {
            if (n < lo || n > hi) refuse(std::string(what) + " " + std::to_string(n));
            return int(n);
        };
        auto comma = [&](const char* what) {
            skip_blanks();
            if (pos >= text.size() || text[pos] != ',')
                refuse(std::string("missing comma in ") + what);
            ++pos;
        };

        while (true) {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ';'))
                ++pos;
            if (pos >= text.size()) {
                place_ = outer;
                return;
            }
            place_.command_start = pos;
            const char letter = pc::upper(text[pos]);
            ++pos;
            switch (letter) {
            case 'U':
            case 'D':
            case 'L':
            case 'R':
            case 'E':
            case 'F':
            case 'G':
            case 'H': {
                const int64_t n = number().value_or(1);
                const int dx = letter == 'R' || letter == 'E' || letter == 'F'   ? 1
                               : letter == 'L' || letter == 'G' || letter == 'H' ? -1
                                                                                 : 0;
                const int dy = letter == 'D' || letter == 'F' || letter == 'G'   ? 1
                               : letter == 'U' || letter == 'E' || letter == 'H' ? -1
                                                                                 : 0;
                move_relative(dx * n, dy * n);
                break;
            }
            case 'M': {
                skip_blanks();
                const bool is_relative =
                    pos < text.size() && (text[pos] == '+' || text[pos] == '-');
                const int64_t x = required("M");
                comma("M");
                const int64_t y = required("M,");
                if (is_relative)
                    move_relative(x, y);
                else
                    stroke_to(x, y);
                break;
            }
            case 'B': is_move_only_ = true; break;
            case 'N': is_return_ = true; break;
            case 'C': state_.colour = in_range(number().value_or(1), 0, 15, "colour"); break;
            case 'S': state_.scale = in_range(number().value_or(1), 1, 255, "scale"); break;
            case 'A': state_.angle_degrees = 90 * in_range(number().value_or(1), 0, 3, "A"); break;
            case 'T': {
                skip_blanks();
                if (pos >= text.size() || (text[pos] != 'A' && text[pos] != 'a'))
                    refuse("T without A");
                ++pos;
                state_.angle_degrees = in_range(required("TA"), -360, 360, "TA");
                break;
            }
            case 'P': {
                const int64_t f = required("P");
                comma("P");
                const int colour = in_range(f, 0, 15, "fill colour");
                const int border = in_range(required("P,"), 0, 15, "border colour");
                if (is_on_screen(state_.pen_x, state_.pen_y))
                    flood_fill(block_.video, int(state_.pen_x), int(state_.pen_y), colour, border);
                break;
            }
            case 'X': {
                skip_blanks();
                if (text.size() - pos < 3 || uint8_t(text[pos]) != kStringReferenceType)
                    refuse("X without a string");
                const uint16_t handle =
                    uint16_t(uint8_t(text[pos + 1]) | uint8_t(text[pos + 2]) << 8);
                pos += 3;
                if (handle == 0 || handle > state_.macro_strings.size())
                    refuse("X of an unknown string");
                if (depth + 1 >= kMaxNesting) refuse("X nested too deep");
                run(state_.macro_strings[handle - 1], depth + 1);
                break;
            }
            default: refuse(std::string("no command '") + letter + "'");
            }
        }
    }

  private:
    // Where the command being run stands, so that a refusal can name it.
    struct Place {
        std::string_view text;
        const size_t* pos = nullptr;
        size_t command_start = 0;
    };

    static bool is_on_screen(int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < pc::kScreenWidth && y < pc::kScreenHeight;
    }

    [[noreturn]] void refuse(const std::string& why) {
        pc::notify_video(block_);
        error_stop(ErrorCode::illegal_function_call,
                   "draw_commands: " + why + " in \"" + refused_command() + "\"");
    }

    // The command from its letter to where reading stopped, with the rest of
    // the number it stopped in, as the author wrote it.
    std::string refused_command() const {
        const std::string_view text = place_.text;
        size_t end = std::min(place_.pos ? *place_.pos : 0, text.size());
        while (end < text.size() &&
               ((text[end] >= '0' && text[end] <= '9') || text[end] == ' ' || text[end] == '\t'))
            ++end;
        while (end > place_.command_start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        return std::string(text.substr(place_.command_start, end - place_.command_start));
    }

    // Scaled per axis toward zero, then turned counter-clockwise.
    void move_relative(int64_t x, int64_t y) {
        x = state_.scale * x / 4;
        y = state_.scale * y / 4;
        switch ((state_.angle_degrees % 360 + 360) % 360) {
        case 0: break;
        case 90: std::tie(x, y) = std::pair{y, -x}; break;
        case 180: std::tie(x, y) = std::pair{-x, -y}; break;
        case 270: std::tie(x, y) = std::pair{-y, x}; break;
        default: {
            const double phi = state_.angle_degrees * std::numbers::pi / 180.0;
            const double c = std::cos(phi), s = std::sin(phi);
            const double rx = double(x) * c + double(y) * s;
            const double ry = double(y) * c - double(x) * s;
            x = std::llround(rx);
            y = std::llround(ry);
        }
        }
        stroke_to(state_.pen_x + x, state_.pen_y + y);
    }

    void stroke_to(int64_t x, int64_t y) {
        if (std::llabs(x) > kCoordinateLimit || std::llabs(y) > kCoordinateLimit)
            refuse("pen beyond " + std::to_string(kCoordinateLimit));
        if (!is_move_only_)
            raster_line(block_.video, state_.pen_x, state_.pen_y, x, y, state_.colour);
        if (!is_return_) {
            state_.pen_x = x;
            state_.pen_y = y;
        }
        is_move_only_ = false;
        is_return_ = false;
    }

    pc::MachineBlock& block_;
    DrawingState& state_;
    bool is_move_only_ = false;
    bool is_return_ = false;
    Place place_;
};

} // namespace
} // namespace services

void draw_commands(std::string_view text) {
    services::step();
    pc::MachineBlock& b = services::machine();
    services::MacroRun(b).run(text, 0);
    pc::notify_video(b);
}

std::string macro_string_reference(const std::string& s) {
    services::DrawingState& state = services::drawing_state();
    auto [it, is_new] = state.macro_handles.try_emplace(s, 0);
    if (is_new) {
        if (state.macro_strings.size() >= 0xFFFF) {
            state.macro_handles.erase(it);
            error_stop(ErrorCode::out_of_memory, "macro_string_reference: too many strings");
        }
        state.macro_strings.push_back(s);
        it->second = uint16_t(state.macro_strings.size());
    }
    const uint16_t h = it->second;
    return std::string{char(services::kStringReferenceType), char(h & 0xFF), char(h >> 8)};
}
