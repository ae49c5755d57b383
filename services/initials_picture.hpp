// The picture a new icon gets when none is named: a framed square in a
// colour of its own with the initial of its name, in the macro language.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// "" when picture may name a picture of system\icons\ (a plain name, no path,
// no blanks, no DOS device's name), else the line that says why not.
std::string picture_name_fault(std::string_view picture);
// A name for a new picture that the host directory icons_host has not yet:
// the letters, digits, '_' and '-' of base in lower case ("programm" when
// none), then with 2, 3 ... after it, never a DOS device's name ("con" ->
// "con2"); "" when all up to 999 are taken.
std::string free_picture_name(const std::string& icons_host, std::string_view base);

// The picture's lines: the initial is the first letter or digit of name, in
// white. It sets the scale and rotation it needs and leaves them as the
// desktop starts.
std::vector<std::string> new_picture_lines(std::string_view name);
// system\icons\NAME of the installation gets that picture; an existing file
// is not replaced. picture is the file's name (a plain name, no path).
std::string write_new_picture(std::string_view install_dir, std::string_view picture,
                              std::string_view initial_of);

// The scale and rotation that the macro language carries from one picture to
// the next: a preview drawn "as on the desktop" starts from what the pictures
// before the new icon leave.
struct MacroCarry {
    int scale = 4;
    int angle_degrees = 0;
};
MacroCarry macro_carry();
void set_macro_carry(MacroCarry carry);
