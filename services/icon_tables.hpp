// The desktop's icons, in three tables of INSTALL\system\: icon.sys (line i
// the command of icon i), icon.dat (line i its name; the file may be shorter)
// and system.sys (line 1 the wallpaper, line i + 1 the picture of icon i).
// An icon's lines go together, so the tables change as one: a kill, a crash
// or a full disk at any point leaves all of them old or all new, and every
// reader finishes an interrupted change before it reads them. Texts are code
// page 437; each call returns "" or the line that says what failed.
#pragma once
#include "services/installation.hpp"
#include "services/installation_files.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace pc {
class DirectoryLock;
}

// INSTALL\system\ held by this process: the tables change in one process at
// a time (skavo add, the icon tool, "Symbol anlegen", the desktop finishing
// an interrupted change), so that none takes another's new files for
// leftovers. Whoever changes the tables after what it read holds it from the
// read to the write; the calls below take it themselves as well. failure()
// is "" when held, or when there is no directory to hold (reading it says
// the rest), else why not.
class IconTablesLock {
  public:
    explicit IconTablesLock(std::string_view install_dir);
    ~IconTablesLock();
    IconTablesLock(const IconTablesLock&) = delete;
    IconTablesLock& operator=(const IconTablesLock&) = delete;
    const std::string& failure() const { return failure_; }

  private:
    std::unique_ptr<pc::DirectoryLock> lock_;
    std::string failure_;
};

struct IconTables {
    LineFile commands; // icon.sys
    LineFile names;    // icon.dat
    LineFile images;   // system.sys
    int count() const { return int(commands.lines.size()); }
    std::string name(int i) const; // "" past the end of icon.dat
};

// What an interrupted change left in INSTALL\system\ is finished (once it was
// decided) or undone (before).
std::string finish_icon_change(std::string_view install_dir);
// The three tables, after finish_icon_change.
std::string read_icon_tables(std::string_view install_dir, IconTables& tables);

// Why the desktop cannot show name as an icon's name: a control character
// (it would show as a stray glyph). "" when it can.
std::string icon_name_fault(std::string_view name);

// A new icon's name is drawn whole: 1 to kMaxIconNameLength characters (the
// name box beside the pointer holds that many of the widest glyph), each one
// the font draws (the blank and codes 33 to 126: the captured font has no
// others). Why not, or "".
inline constexpr size_t kMaxIconNameLength = 20;
std::string new_icon_name_fault(std::string_view name);

// Changes in memory, written by write_icon_tables. Each refuses (and changes
// nothing) what the desktop cannot take: no icon left, more than kMaxIcons, a
// name it cannot show (for a new icon, new_icon_name_fault). Icons count from 1.
std::string remove_icon(IconTables& tables, int i);
std::string rename_icon(IconTables& tables, int i, std::string_view name);
std::string append_icon(IconTables& tables, std::string_view command, std::string_view name,
                        std::string_view picture);

// The tables of changed that differ from old, written as one change; refused
// when the files no longer hold old (another program changed them since).
std::string write_icon_tables(const IconTables& old, const IconTables& changed);
