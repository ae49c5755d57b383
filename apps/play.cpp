// The sound player the desktop runs at start-up: plays the WAV file its
// argument names as a DOS path and returns when the sound is over. Without a
// sound device it waits as long as the sound lasts, silently, so the desktop
// comes up at the same moment either way. It leaves the screen alone: the
// desktop is already drawn behind it.
#include "pc/cp437.hpp"
#include "services/services.hpp"
#include "services/sound.hpp"

#include <string>

int main(int argc, char** argv) {
    // The interpreter splits its line at blanks; a name with blanks comes in parts.
    std::string name;
    for (int a = 1; a < argc; ++a) {
        if (a > 1) name += ' ';
        name += pc::utf8_to_cp437(argv[a]);
    }
    if (name.empty()) {
        print_line("Aufruf: PLAY.EXE DATEI.WAV");
        return 2;
    }
    if (const std::string why = play_sound_file(name); !why.empty()) {
        print_line("Klang nicht abspielbar: " + name + " - " + why);
        return 1;
    }
    return 0;
}
