#include "services/initials_picture.hpp"

#include "drawing_state.hpp"
#include "pc/dos_names.hpp"
#include "pc/dos_path.hpp"
#include "pc/drives.hpp"
#include "services/installation_files.hpp"
#include "services/runtime.hpp"

#include <algorithm>
#include <array>

namespace {

// Strokes of the initials on a grid 4 wide and 6 high, y downwards: each
// string a run of points "xy" drawn as one line, runs apart by a blank.
const char* strokes_of(char c) {
    switch (c) {
    case 'A': return "0602204246 0343";
    case 'B': return "06003041423303 33444536 0636";
    case 'C': return "40100105 1646";
    case 'D': return "00063645413000";
    case 'E': return "40000646 0333";
    case 'F': return "400006 0333";
    case 'G': return "413010010516364543 4323";
    case 'H': return "0006 4046 0343";
    case 'I': return "1030 2026 1636";
    case 'J': return "4045361605";
    case 'K': return "0006 4004 1346";
    case 'L': return "000646";
    case 'M': return "0600234046";
    case 'N': return "06004640";
    case 'O': return "103041453616050110";
    case 'P': return "06003041423303";
    case 'Q': return "103041453616050110 2446";
    case 'R': return "06003041423303 2346";
    case 'S': return "413010010213334445361605";
    case 'T': return "0040 2026";
    case 'U': return "000516364540";
    case 'V': return "002640";
    case 'W': return "0016233640";
    case 'X': return "0046 4006";
    case 'Y': return "002340 2326";
    case 'Z': return "00400646";
    case '0': return "103041453616050110 4105";
    case '1': return "112026 1636";
    case '2': return "011030414206 0646";
    case '3': return "0040223243453616 05";
    case '4': return "363004 0444";
    case '5': return "40000333444536 06";
    case '6': return "30100105163645443303";
    case '7': return "004016";
    case '8': return "1030414233130405163645443313 130201 0110";
    case '9': return "43130201103041453616";
    default: return "";
    }
}

char initial_of(std::string_view name) {
    for (const char c : name) {
        const char u = pc::upper(c);
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return u;
    }
    return 0;
}

std::string signed_number(int n) {
    return (n < 0 ? "-" : "+") + std::to_string(n < 0 ? -n : n);
}

// The initial's strokes from the pen at the grid's (0, 0), back there at the end.
std::string letter_moves(char c) {
    std::string moves;
    int at_x = 0, at_y = 0;
    const std::string_view all = strokes_of(c);
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = std::min(all.find(' ', start), all.size());
        for (size_t k = start; k + 1 < end; k += 2) {
            const int x = all[k] - '0', y = all[k + 1] - '0';
            moves +=
                (k == start ? "BM" : "M") + signed_number(x - at_x) + "," + signed_number(y - at_y);
            at_x = x;
            at_y = y;
        }
        start = end + 1;
    }
    if (at_x != 0 || at_y != 0) moves += "BM" + signed_number(-at_x) + "," + signed_number(-at_y);
    return moves;
}

} // namespace

std::string picture_name_fault(std::string_view picture) {
    if (picture.empty() || picture.size() > 64 ||
        picture.find_first_of("\\/:*?<>|\" ") != std::string_view::npos || picture == "." ||
        picture == "..")
        return "Ungueltiger Bildname: \"" + std::string(picture) +
               "\" (ein Name ohne Pfad, ohne Leer- und Sonderzeichen)";
    for (const char c : picture)
        if (uint8_t(c) < 33 || uint8_t(c) > 126)
            return "Ungueltiger Bildname: ein Zeichen mit Code " + std::to_string(uint8_t(c));
    if (pc::is_reserved_name(picture))
        return "Ungueltiger Bildname: \"" + std::string(picture) +
               "\" ist der Name eines DOS-Geraets";
    return {};
}

std::string free_picture_name(const std::string& icons_host, std::string_view base) {
    std::string stem;
    for (const char c : pc::lower_text(base))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') stem += c;
    if (stem.empty()) stem = "programm";
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? stem : stem + std::to_string(n);
        if (!pc::is_reserved_name(name) && pc::find_entry(icons_host, name).empty()) return name;
    }
    return {};
}

std::vector<std::string> new_picture_lines(std::string_view name) {
    // Colours a white initial shows on; the name picks one, so pictures differ.
    static constexpr std::array<int, 9> kBackgrounds{1, 2, 3, 4, 5, 6, 8, 9, 13};
    unsigned hash = 0;
    for (const char c : name) hash = hash * 31 + uint8_t(c);
    const int colour = kBackgrounds[hash % kBackgrounds.size()];
    std::vector<std::string> lines;
    lines.push_back("TA0S4");                               // whatever the pictures before left
    lines.push_back("C0R31D31L31U31BM+1,+1C15R29BM-29,+0"); // the frame, a light top edge
    for (int block = 0; block < 4; ++block) {
        std::string rows = "C" + std::to_string(colour);
        for (int r = 0; r < 7; ++r) rows += "BM+0,+1R29BM-29,+0";
        lines.push_back(rows);
    }
    lines.push_back("BM+0,+1C7R29BM-29,+0"); // the shaded bottom edge, at row 30
    const char initial = initial_of(name);
    if (initial != 0) {
        const std::string moves = letter_moves(initial);
        // From (1, 30) to the initial's top left at (11, 10); twice, a pixel apart, for weight.
        lines.push_back("BM+10,-20C15S8" + moves + "S4BM+1,+0S8" + moves + "S4");
    }
    return lines;
}

std::string write_new_picture(std::string_view install_dir, std::string_view picture,
                              std::string_view initial) {
    if (std::string fault = picture_name_fault(picture); !fault.empty()) return fault;
    const std::string dos = std::string(install_dir) + "system\\icons\\" + std::string(picture);
    const pc::HostPath at = pc::resolve_for_writing(dos, pc::NewEntry::file);
    if (at.error != pc::DosError::none) return dos + " - " + services::error_words(at.error);
    if (at.exists) return dos + " - gibt es schon; nicht ueberschrieben";
    if (std::string failure = replace_file(dos, joined_lines(new_picture_lines(initial)));
        !failure.empty())
        return dos + " - " + failure;
    return {};
}

MacroCarry macro_carry() {
    const services::DrawingState& state = services::drawing_state();
    return {state.scale, state.angle_degrees};
}

void set_macro_carry(MacroCarry carry) {
    services::DrawingState& state = services::drawing_state();
    state.scale = carry.scale;
    state.angle_degrees = carry.angle_degrees;
}
