// Draws a yellow box on the PC's screen, writes a line, and ends: a program
// started from the prompt that must leave its picture behind.
#include "services/services.hpp"

int main() {
    fill_box(100, 100, 199, 149, 14);
    print_line("gezeichnet");
    return 0;
}
