// The desktop's configuration files of any content: read line by line into
// its tables as start-up does, and every line turned into a number as the saver
// interval and the start menu's entry count are.
#include "fuzz/support.hpp"
#include "shell/desktop_state.hpp"
#include "widgets/number.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Pc& pc = fuzz::Pc::get();
    pc.write_file('C', "SKAVO/system/icon.sys", fuzz::text_of(data, size));
    fuzz::run_program([] {
        install_dir = "C:\\SKAVO\\";
        icon_count = read_table(install_dir + "system\\icon.sys", icon_commands);
        for (int i = 1; i <= icon_count; ++i) {
            int16_t n = 0;
            text_to_number(icon_commands[size_t(i)], n);
            text_to_number_rounded(icon_commands[size_t(i)], n);
        }
    });
    return 0;
}
