// A vector image file of any content, drawn as the desktop draws its icons.
#include "widgets/image_file.hpp"
#include "fuzz/support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::count_letter(data, size, 'P') > fuzz::kMaxFills) return 0;
    fuzz::Pc& pc = fuzz::Pc::get();
    pc.write_file('C', "BILD.TXT", fuzz::text_of(data, size));
    fuzz::run_program([] { draw_image_file("C:\\BILD.TXT", 10, 10); });
    return 0;
}
