// skavo add: a host program onto the desktop, on the drives of the PC, through
// the one piece of code that "Symbol anlegen" uses too; and skavo draw --new.
#include "inspect/inspect.hpp"
#include "inspect/offscreen.hpp"
#include "inspect/reading.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/dos_path.hpp"
#include "pc/drives.hpp"
#include "pc/install_tree.hpp"
#include "services/disk_image_files.hpp"
#include "services/initials_picture.hpp"
#include "services/installation.hpp"
#include "services/installation_files.hpp"
#include "services/program_adding.hpp"
#include "services/program_unpacking.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace inspect {

namespace {

void add_usage(FILE* out) {
    std::fputs("usage: skavo add PROGRAM [--name NAME] [--picture NAME] [--with-dir] [--again]\n"
               "                 [--run NAME] [--drive L=DIR|IMAGE]...\n"
               "       skavo add --list [--drive L=DIR|IMAGE]...\n"
               "       skavo add --remove N [--drive L=DIR|IMAGE]...\n"
               "  puts a Linux program, a script or a DOS program on the desktop: a host\n"
               "  program is linked, a DOS program copied (with --with-dir together with the\n"
               "  files beside it) to C:\\SKAVO\\PROGS\\NAME.EXE, and the icon tables gain the\n"
               "  icon, named NAME (default: the file's name) with the picture NAME from\n"
               "  system\\icons (default: a new one of its own). The desktop shows it at its\n"
               "  next start. A program an icon runs already is refused; --again adds it\n"
               "  once more. An archive (.zip, .7z, .lzh, .lha) is unpacked into a\n"
               "  directory of its own under C:\\SPIELE\\ and its program goes on the icon:\n"
               "  the one .EXE/.COM/.BAT at its top, or --run NAME, a path inside it; it\n"
               "  runs there, beside its files, and the disk images in it are mounted for\n"
               "  it (the first CD image as D:, the floppy images as A:) by its NAME.DBX.\n"
               "  C: and A: not given are the launcher's own drives.\n",
               out);
}

struct Installation {
    std::string install_dir;
};

std::string utf8(std::string_view cp437) {
    return shown(pc::cp437_to_utf8(cp437));
}

// The host tools speak English; what the PC's own code says (the icon tables,
// the drives, the error stop) is German, and is quoted as the PC says it.
std::string pc_says(std::string_view cp437) {
    return "\"" + utf8(cp437) + "\"";
}

// The drives as the PC has them: those named, else those of the PC this runs
// beside (SKAVO_DRIVES, for a file dropped onto its window), else the
// launcher's own. False with why when there is no C: to write to.
bool set_up_drives(const pc::DriveMap& named, const pc::DiskImages& images, std::string& why) {
    const char* inherited = std::getenv("SKAVO_DRIVES");
    if (named.empty() && images.empty() && inherited && *inherited) {
        const char* read_only = std::getenv("SKAVO_READ_ONLY_DRIVES");
        pc::set_drives(inherited, read_only ? read_only : "");
    } else {
        pc::DriveMap drives = named;
        std::string read_only;
        if (const std::string fault = services::add_image_drives(images, drives, read_only);
            !fault.empty()) {
            why = pc::cp437_to_utf8(fault);
            return false;
        }
        pc::add_own_drives(drives);
        pc::set_drives(pc::drives_setting(drives), read_only);
    }
    if (!pc::drive_root('C')) {
        why = "drive C: is not made yet (" + pc::own_drive_directory('C') +
              "): start skavo once, or give it with --drive C=DIR";
        return false;
    }
    return true;
}

// install_dir as the desktop reads it, on a PC of this process; a bootstrap
// file the desktop would wait on (a device, a FIFO), or one of megabytes, is
// refused first. why: the PC's words (code page 437).
bool read_install_dir(std::string& install_dir, std::string& why) {
    const std::string bootstrap = kBootstrapFile;
    std::vector<uint8_t> bytes;
    std::string failure =
        is_file(bootstrap) ? read_small_file(bootstrap, kMaxReadBytes, bytes) : "";
    if (failure.empty()) {
        OffscreenPc pc;
        if (const auto stop = pc.run([&] { install_dir = ::read_install_dir(); }))
            failure = error_message(stop->code);
    }
    why = failure;
    return failure.empty();
}

// "hallo_welt.sh" -> "Hallo_welt": what a user calls the program, in the
// letters the desktop's font has.
std::string name_from_file(const std::string& host) {
    const std::string stem = fs::path(host).stem().string();
    std::string name;
    for (const char c : pc::utf8_to_cp437(stem)) {
        switch (uint8_t(c)) {
        case 0x84: name += "ae"; break;
        case 0x94: name += "oe"; break;
        case 0x81: name += "ue"; break;
        case 0x8E: name += "Ae"; break;
        case 0x99: name += "Oe"; break;
        case 0x9A: name += "Ue"; break;
        case 0xE1: name += "ss"; break;
        default:
            if (uint8_t(c) >= 32 && uint8_t(c) <= 126) name += c;
        }
    }
    if (name.empty()) name = "Programm";
    name[0] = pc::upper(name[0]);
    if (name.size() > kMaxIconNameLength) name.resize(kMaxIconNameLength);
    return name;
}

int list_icons(const std::string& install_dir) {
    IconTables tables;
    if (std::string failure = read_icon_tables(install_dir, tables); !failure.empty()) {
        std::fprintf(stderr, "skavo add: cannot read the icon tables: %s\n",
                     pc_says(failure).c_str());
        return 1;
    }
    for (int i = 1; i <= tables.count(); ++i) {
        const size_t image = size_t(i);
        const std::string picture =
            image < tables.images.lines.size() ? tables.images.lines[image] : "";
        std::printf("%2d  %-20s  %s  (picture %s)\n", i, utf8(tables.name(i)).c_str(),
                    utf8(tables.commands.lines[size_t(i - 1)]).c_str(), utf8(picture).c_str());
    }
    return 0;
}

int remove_one(const std::string& install_dir, const std::string& number) {
    char* end = nullptr;
    const long i = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end || i < 1 || i > kMaxIcons) {
        std::fprintf(stderr, "skavo add: --remove wants an icon number 1..%d, not %s\n", kMaxIcons,
                     shown(number).c_str());
        return 2;
    }
    const IconTablesLock lock(install_dir); // from the read to the write
    IconTables old;
    if (std::string failure = read_icon_tables(install_dir, old); !failure.empty()) {
        std::fprintf(stderr, "skavo add: cannot read the icon tables: %s\n",
                     pc_says(failure).c_str());
        return 1;
    }
    IconTables changed = old;
    std::string failure = remove_icon(changed, int(i));
    if (failure.empty()) failure = write_icon_tables(old, changed);
    if (!failure.empty()) {
        std::fprintf(stderr, "skavo add: icon %ld is not removed: %s\n", i,
                     pc_says(failure).c_str());
        return 1;
    }
    std::printf("icon %ld \"%s\" removed (%s stays on the drive); the desktop shows it at its next "
                "start\n",
                i, utf8(old.name(int(i))).c_str(), utf8(old.commands.lines[size_t(i - 1)]).c_str());
    return 0;
}

struct AddOptions {
    std::string program;
    std::optional<std::string> name;
    std::string picture;
    bool with_dir = false;
    bool is_again = false;
    bool is_list = false;
    std::string remove;
    std::string run;            // the program inside an archive
    pc::DiskImages images;      // the drives on disk images
    bool is_for_window = false; // one short German line, for the window's message
    pc::DriveMap drives;
};

[[noreturn]] void wrong_add(const std::string& why) {
    std::fprintf(stderr, "skavo add: %s\n", shown(why).c_str());
    add_usage(stderr);
    std::exit(2);
}

AddOptions parse_add(int argc, char** argv) {
    AddOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) wrong_add(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--" && i + 1 < argc) { // a file whose name starts with "--"
            if (!o.program.empty() || i + 2 < argc) wrong_add("one PROGRAM only");
            o.program = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            add_usage(stdout);
            std::exit(0);
        } else if (arg == "--name") {
            o.name = value();
        } else if (arg == "--picture") {
            o.picture = value();
        } else if (arg == "--with-dir") {
            o.with_dir = true;
        } else if (arg == "--again") {
            o.is_again = true;
        } else if (arg == "--run") {
            o.run = value();
        } else if (arg == "--list") {
            o.is_list = true;
        } else if (arg == "--remove") {
            o.remove = value();
        } else if (arg == "--for-window") {
            o.is_for_window = true;
        } else if (arg == "--drive" || arg.starts_with("--drive=")) {
            const std::string fault = pc::take_drive_option(
                arg == "--drive" ? value() : arg.substr(8), o.drives, o.images);
            if (!fault.empty()) wrong_add(fault);
        } else if (arg.starts_with("--")) {
            wrong_add("unknown option " + arg);
        } else if (o.program.empty()) {
            o.program = arg;
        } else {
            wrong_add("one PROGRAM only");
        }
    }
    const int jobs = int(!o.program.empty()) + int(o.is_list) + int(!o.remove.empty());
    if (jobs == 0) wrong_add("which PROGRAM?");
    if (jobs > 1) wrong_add("a PROGRAM, --list or --remove N, one of them");
    if (!o.run.empty() && !is_archive_name(o.program)) wrong_add("--run is for an archive");
    if (o.with_dir && is_archive_name(o.program))
        wrong_add("an archive brings its directory anyway; no --with-dir");
    return o;
}

const char* placed_words(const AddedIcon& added) {
    switch (added.placed) {
    case Placement::in_place: return "where it lies";
    case Placement::linked: return "linked";
    case Placement::copied: return "copied";
    }
    return "";
}

} // namespace

int add_main(int argc, char** argv) {
    const AddOptions o = parse_add(argc, argv);
    std::string why, install_dir;
    // The window's answer stands on the PC's screen, in the PC's words alone;
    // the terminal gets them quoted in an English line.
    const auto fail = [&](const std::string& english, const std::string& pc_words,
                          const std::string& window_words) {
        if (o.is_for_window)
            std::printf("Nicht aufgenommen: %s\n", utf8(window_words).c_str());
        else
            std::fprintf(stderr, "skavo add: %s: %s\n", english.c_str(), pc_says(pc_words).c_str());
        return 1;
    };
    if (!set_up_drives(o.drives, o.images, why)) {
        if (o.is_for_window) return fail("", "", pc::utf8_to_cp437(why));
        std::fprintf(stderr, "skavo add: %s\n", shown(why).c_str());
        return 1;
    }
    if (!read_install_dir(install_dir, why))
        return fail("cannot read the installation from " + utf8(kBootstrapFile), why,
                    std::string(kBootstrapFile) + ": " + why);
    if (o.is_list) return list_icons(install_dir);
    if (!o.remove.empty()) return remove_one(install_dir, o.remove);

    ProgramToAdd program;
    program.install_dir = install_dir;
    std::error_code ec;
    program.host_file = fs::absolute(o.program, ec).lexically_normal().string();
    program.name = o.name ? pc::utf8_to_cp437(*o.name) : name_from_file(o.program);
    program.picture = pc::utf8_to_cp437(o.picture);
    program.with_dir = o.with_dir;
    program.is_again = o.is_again;
    AddedIcon added;
    UnpackedArchive unpacked;
    const bool is_archive = is_archive_name(o.program);
    const std::string failure =
        is_archive ? add_archive(program, pc::utf8_to_cp437(o.run), false, added, unpacked)
                   : add_program(program, added);
    if (added.already != 0 && !o.is_for_window) {
        std::fprintf(stderr,
                     "skavo add: icon %d \"%s\" runs this program already; --again adds it "
                     "once more\n",
                     added.already, utf8(added.already_name).c_str());
        return 1;
    }
    if (added.number == 0) {
        // Not one program at the archive's top: the user names one.
        const bool is_choice = is_archive && (failure.rfind("Mehrere Programme", 0) == 0 ||
                                              failure.rfind("Kein Programm (", 0) == 0);
        // A CD's program lies on its image, which no icon's command reaches yet.
        const bool is_image_only =
            is_choice && failure.find("; nur Abbilder:") != std::string::npos;
        return fail(shown(o.program) + " is not added" +
                        (is_image_only ? " (it holds disk images but no program beside them: "
                                         "name one with --run NAME; a program on an image "
                                         "cannot go on an icon)"
                         : is_choice   ? " (name its program with --run NAME)"
                                       : ""),
                    failure, failure);
    }
    if (o.is_for_window) {
        // The window shows the first line: the answer, before any warning below.
        std::printf("Neues Icon %d: %s\n", added.number, utf8(program.name).c_str());
        std::fflush(stdout);
    } else {
        std::printf("icon %d \"%s\": %s (%s), picture %s%s\n", added.number,
                    utf8(program.name).c_str(), utf8(added.command).c_str(), placed_words(added),
                    utf8(added.picture).c_str(), added.is_picture_new ? " (new)" : "");
        if (is_archive)
            std::printf("unpacked into %s: %d entries, %llu bytes\n",
                        utf8(unpacked.dos_dir).c_str(), unpacked.entries,
                        static_cast<unsigned long long>(unpacked.bytes));
        for (const std::string& line : unpacked.mount_lines)
            std::printf("mounted for it (%s): %s\n", utf8(unpacked.settings_file).c_str(),
                        utf8(line).c_str());
        std::printf("the desktop shows it at its next start\n");
    }
    if (!failure.empty())
        std::fprintf(stderr, "skavo add: the icon tables are written in part: %s\n",
                     pc_says(failure).c_str());
    return 0;
}

int draw_new_main(int argc, char** argv) {
    std::string name;
    pc::DriveMap drives;
    pc::DiskImages images;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--new") continue;
        if (arg == "--drive" || arg.starts_with("--drive=")) {
            const std::string value =
                arg == "--drive" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(8);
            if (const std::string fault = pc::take_drive_option(value, drives, images);
                !fault.empty()) {
                std::fprintf(stderr, "skavo draw: %s\n", shown(fault).c_str());
                return 2;
            }
        } else if (arg.starts_with("--") || !name.empty()) {
            std::fprintf(stderr,
                         "skavo draw: usage: skavo draw --new NAME [--drive L=DIR|IMAGE]...\n");
            return 2;
        } else {
            name = arg;
        }
    }
    if (name.empty()) {
        std::fprintf(stderr, "skavo draw: --new wants the picture's NAME\n");
        return 2;
    }
    std::string why, install_dir;
    if (!set_up_drives(drives, images, why)) {
        std::fprintf(stderr, "skavo draw: %s\n", shown(why).c_str());
        return 1;
    }
    if (!read_install_dir(install_dir, why)) {
        std::fprintf(stderr, "skavo draw: cannot read the installation from %s: %s\n",
                     utf8(kBootstrapFile).c_str(), pc_says(why).c_str());
        return 1;
    }
    std::string picture = pc::utf8_to_cp437(name);
    // A device's name would open the device: the picture gets a name next to it.
    if (pc::is_reserved_name(picture)) {
        const pc::HostPath icons = pc::resolve(install_dir + "system\\icons");
        if (icons.exists) picture = free_picture_name(icons.host, picture);
    }
    if (std::string failure = write_new_picture(install_dir, picture, picture); !failure.empty()) {
        std::fprintf(stderr, "skavo draw: no new picture: %s\n", pc_says(failure).c_str());
        return 1;
    }
    std::printf("%s\n", utf8(install_dir + "system\\icons\\" + picture).c_str());
    return 0;
}

} // namespace inspect
