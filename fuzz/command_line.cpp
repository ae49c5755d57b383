// The command interpreter's lines of any text, on a drive of a few files and
// directories and no programs: internal commands, their refusals, names.
#include "command/interpreter.hpp"
#include "fuzz/support.hpp"
#include "pc/keyboard.hpp"

#include <algorithm>
#include <string>
#include <vector>

// A few lines show every command and refusal; thousands only take longer.
constexpr size_t kMaxLines = 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::count(data, data + size, '\n') >= ptrdiff_t(kMaxLines)) return 0;
    fuzz::Pc& pc = fuzz::Pc::get();
    // What an input before set or wrote is gone: its variables, its files.
    static const std::vector<std::string> environment = fuzz::environment();
    fuzz::set_environment(environment);
    pc.empty_drive('C');
    pc.empty_drive('A');
    pc.write_file('C', "SKAVO/system/icon.sys", "C:\\SKAVO\\X.EXE\r\n");
    pc.write_file('C', "SKAVO/LIESMICH.TXT", "Zeile 1\r\n\tZeile 2\r\n");
    pc.write_file('C', "AUTOEXEC.TXT", "");
    const std::string_view text = fuzz::text_of(data, size);
    fuzz::run_program([&] {
        command::Interpreter interpreter;
        // Each line as the prompt or a batch file hands it over.
        for (size_t start = 0; start <= text.size() && !interpreter.has_exited();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            // A person at the keyboard: what PAUSE, DIR /P and COPY CON wait
            // for is there, a key, the end mark and Enter, as often as the
            // buffer holds them.
            pc::reset(pc.block().keyboard);
            for (int i = 0; i < 5; ++i)
                for (const pc::Key key : {pc::Key{'j', 0}, pc::Key{26, 0}, pc::Key{13, 0x1C}})
                    pc::push_key(pc.block().keyboard, key);
            interpreter.run_line(text.substr(start, end - start));
            start = end + 1;
        }
    });
    return 0;
}
