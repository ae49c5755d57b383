// skavo check and skavo draw: an installation and its pictures looked at as
// the desktop would read and draw them, on a PC of this process alone.
#pragma once
#include <string>

namespace inspect {

int check_main(int argc, char** argv); // skavo check [--drive L=DIR]...
int draw_main(int argc, char** argv);  // skavo draw FILE [--at X,Y] [--png OUT] [--scale N]

} // namespace inspect
