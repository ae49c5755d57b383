// The display's font loader on any file, plain or gzip-compressed.
#include "fuzz/support.hpp"
#include "pc/charset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Pc& pc = fuzz::Pc::get();
    pc.write_file('A', "FONT.PSF", fuzz::text_of(data, size));
    try {
        const pc::Charset set = pc::Charset::load(pc.host_path('A', "FONT.PSF"));
        (void)set.code_of(set.glyph('A'));
    } catch (const pc::CharsetError&) {
    }
    return 0;
}
