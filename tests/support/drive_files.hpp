// The drives C: and A: of a test's PC as the host directories c/ and a/ of
// one directory: files put there before a run and read back after it.
// Relative paths use '/'; directories on the way are made.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The lines each ended by CR LF, as the installation's tables are written.
std::string crlf(const std::vector<std::string>& lines);

class DriveFiles {
  public:
    std::string host_path(char drive, std::string_view relative = "") const;
    void write_file(char drive, std::string_view relative, std::string_view bytes) const;
    std::string read_file(char drive, std::string_view relative) const; // "" when missing
    bool file_exists(char drive, std::string_view relative) const;      // a link counts
    void make_directory(char drive, std::string_view relative) const;
    std::vector<std::string> entries(char drive, std::string_view relative) const; // names

  protected:
    // Makes dir/c and dir/a.
    void place_drives(const std::string& dir);

  private:
    std::string dir_;
};
