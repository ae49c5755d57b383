// The display's font loader on any file, plain or gzip-compressed.
#include "fuzz/support.hpp"
#include "pc/charset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Pc& pc = fuzz::Pc::get();
    pc.write_file('A', "FONT.PSF", fuzz::text_of(data, size));
    const pc::LoadedCharset loaded = pc::load_charset(pc.host_path('A', "FONT.PSF"));
    (void)loaded.charset.code_of(loaded.charset.glyph('A'));
    return 0;
}
