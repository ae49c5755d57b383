#include "services/installation.hpp"

#include "services/services.hpp"

std::string read_install_dir() {
    open_file(kBootstrapFile, FileMode::input, 1);
    std::string install_dir = read_line(1);
    close_all_files();
    return install_dir;
}
