/*
 * Hides the pointer, clears the screen and prints a closing text before ending the program.
 */
#include "desktop_state.hpp"
#include "services/services.hpp"

void shut_down() {
    hide_pointer();
    clear_screen();
    print_line("Skavo Version 1.0 - ein Desktop der Skavo-Entwickler");
    print_line("Bei Fragen zu dem Programm schicken sie bitte eine Mail an:");
    print_line("skavo@example.org");
    end_program();
}
