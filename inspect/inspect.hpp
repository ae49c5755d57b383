// skavo check and skavo draw: an installation and its pictures looked at as
// the desktop would read and draw them, on a PC of this process alone; skavo
// add and skavo draw --new, which change it.
#pragma once
#include <string>

namespace inspect {

int check_main(int argc, char** argv); // skavo check [--drive L=DIR]...
int draw_main(int argc, char** argv);  // skavo draw FILE [--at X,Y] [--png OUT] [--scale N]
// skavo add PROGRAM [--name NAME] [--picture NAME] [--with-dir] [--drive L=DIR]...
int add_main(int argc, char** argv);
int draw_new_main(int argc, char** argv); // skavo draw --new NAME [--drive L=DIR]...

} // namespace inspect
