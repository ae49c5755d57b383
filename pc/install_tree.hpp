// Where skavo's programs, its sample installation and a user's drives lie. In
// a build tree every program, skavo among them, is in build/bin and the sample
// in the source tree. Installed, skavo is PREFIX/bin/skavo, the programs it
// starts (skavo-inspect among them) are in PREFIX/lib/skavo and the sample is
// PREFIX/share/skavo/sample.
#pragma once
#include <string>

namespace pc {

std::string executable_directory(); // this program's; "." when it cannot be told
std::string program_directory();    // the programs skavo starts
std::string sample_directory();     // $SKAVO_SAMPLE_DIR when set
std::string data_directory();       // $XDG_DATA_HOME/skavo or ~/.local/share/skavo

} // namespace pc
