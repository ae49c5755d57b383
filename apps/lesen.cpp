// Shows the installation's read-me file page by page in the text grid.
#include "apps/sample_app.hpp"
#include "services/installation.hpp"

namespace {

constexpr int page_rows = 27;
constexpr size_t row_columns = 80;

void wait_for_page(std::string_view prompt) {
    set_text_cursor(30, 1);
    print_text(prompt);
    wait_for_key_or_click();
}

} // namespace

int main() {
    start_app();
    // The read-me lies in the installation directory.
    const std::string install_dir = read_install_dir();
    open_file(install_dir + "LIESMICH.TXT", FileMode::input, 1);
    int row = 0;
    while (!end_of_file(1)) {
        std::string line = read_line(1);
        // Long lines wrap at the edge of the grid.
        do {
            if (row == page_rows) {
                wait_for_page("-- weiter: Taste oder Klick --");
                clear_screen();
                row = 0;
            }
            print_line(left_part(line, row_columns));
            line = line.size() > row_columns ? line.substr(row_columns) : std::string();
            ++row;
        } while (!line.empty());
    }
    close_file(1);
    wait_for_page("-- Ende: Taste oder Klick --");
}
