// The command prompt on a clean screen; EXIT leads back to the desktop.
#include "apps/sample_app.hpp"

int main() {
    drop_typed_keys();
    open_screen();
    print_line("DOS-Eingabe. Mit EXIT geht es zurueck zum Desktop.");
    print_line("");
    run_command("");
}
