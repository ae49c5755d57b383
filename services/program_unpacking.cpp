#include "services/program_unpacking.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
#include "pc/whole_files.hpp"
#include "services/runtime.hpp"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A program's engine settings, as the engine looks for them: beside it, its
// name with this ending; a larger file is no settings file to it.
constexpr std::string_view kSettingsExtension = ".DBX";
constexpr size_t kMaxSettingsBytes = 64 * 1024;

std::string extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : pc::upper_text(name.substr(dot));
}

bool is_program_name(std::string_view name) {
    const std::string e = extension_of(name);
    return e == ".EXE" || e == ".COM" || e == ".BAT";
}

// libarchive gives the names in the character set of the locale: UTF-8, the
// host's, while an archive is read, for this thread alone.
class Utf8Names {
  public:
    Utf8Names() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0))) {
        if (utf8_) old_ = uselocale(utf8_);
    }
    ~Utf8Names() {
        if (!utf8_) return;
        uselocale(old_);
        freelocale(utf8_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t utf8_;
    locale_t old_ = LC_GLOBAL_LOCALE;
};

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

Reader open_archive(const std::string& host, bool is_disc_image, std::string& failure) {
    // Only the formats DOS software comes in, and tar: the library's others
    // include an mtree list, which copies in host files it names, and its
    // filters may start outside programs. A CD image is read as nothing else.
    Reader a(archive_read_new(), archive_read_free);
    if (is_disc_image) {
        archive_read_support_format_iso9660(a.get());
    } else {
        archive_read_support_format_zip(a.get());
        archive_read_support_format_7zip(a.get());
        archive_read_support_format_lha(a.get());
        archive_read_support_format_tar(a.get());
    }
    // A name not marked as UTF-8 was written on DOS, in its code page. A CD
    // is read by its ISO 9660 names, the ones the engine shows DOS.
    if (is_disc_image)
        archive_read_set_options(a.get(), "iso9660:!rockridge,iso9660:!joliet");
    else
        archive_read_set_options(a.get(), "zip:hdrcharset=CP437,lha:hdrcharset=CP437");
    if (archive_read_open_filename(a.get(), host.c_str(), 64 * 1024) != ARCHIVE_OK) {
        const char* why = archive_error_string(a.get());
        failure = std::string("kein lesbares Archiv (") + (why ? why : "?") + ")";
    }
    return a;
}

std::string entry_name(archive_entry* e) {
    const char* utf8 = archive_entry_pathname_utf8(e);
    if (!utf8) utf8 = archive_entry_pathname(e);
    return utf8 ? utf8 : "";
}

// The entry's path split into its names, or why it may not be made: it would
// land outside the directory (absolute, "..", a drive) or DOS cannot name it.
// Archives made on DOS separate with backslashes.
std::string split_name(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty()) return "ein Eintrag ohne Namen";
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return pc::utf8_to_cp437(name) + " - ein absoluter Name";
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        const char c = i < name.size() ? name[i] : '/';
        if (c != '/' && c != '\\') {
            if (uint8_t(c) < 32) return "ein Name mit einem Steuerzeichen";
            part += c;
            continue;
        }
        if (part == "..") return pc::utf8_to_cp437(name) + " - ein Name mit \"..\"";
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    if (parts.size() > size_t(kMaxUnpackedDepth))
        return pc::utf8_to_cp437(name) + " - tiefer als " + std::to_string(kMaxUnpackedDepth) +
               " Verzeichnisse";
    return {};
}

std::string too_much(uint64_t bytes, int entries, uint64_t max_bytes) {
    if (entries > kMaxUnpackedEntries)
        return "mehr als " + std::to_string(kMaxUnpackedEntries) + " Eintraege";
    if (bytes > max_bytes) return "ausgepackt mehr als " + std::to_string(max_bytes >> 20) + " MB";
    return {};
}

// The next entry with its name split, when it is one that may be made (a
// regular file or a directory, inside); at the end "" and e null.
std::string next_entry(archive* a, archive_entry*& e, std::vector<std::string>& parts) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) {
        e = nullptr;
        return {};
    }
    if (r < ARCHIVE_WARN) {
        const char* why = archive_error_string(a);
        return std::string("beschaedigt (") + (why ? why : "?") + ")";
    }
    const std::string name = entry_name(e);
    if (std::string fault = split_name(name, parts); !fault.empty()) return fault;
    const mode_t type = archive_entry_filetype(e);
    if (archive_entry_hardlink(e) || archive_entry_symlink(e) || type == AE_IFLNK)
        return pc::utf8_to_cp437(name) + " - eine Verknuepfung";
    if (type != AE_IFREG && type != AE_IFDIR)
        return pc::utf8_to_cp437(name) + " - keine Datei und kein Verzeichnis";
    return {};
}

// Every header read before anything is made: a hostile entry or one too many
// refuses the archive as a whole. The sizes the headers give are checked
// here, the bytes themselves once more while they are written.
std::string check_entries(const std::string& host, bool is_disc_image, uint64_t max_bytes) {
    std::string failure;
    Reader a = open_archive(host, is_disc_image, failure);
    if (!failure.empty()) return failure;
    archive_entry* e = nullptr;
    uint64_t bytes = 0;
    int entries = 0;
    std::vector<std::string> parts;
    for (;;) {
        if (std::string fault = next_entry(a.get(), e, parts); !fault.empty()) return fault;
        if (!e) return {};
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > 0)
            bytes += uint64_t(archive_entry_size(e));
        if (std::string fault = too_much(bytes, ++entries, max_bytes); !fault.empty()) return fault;
    }
}

std::string host_failure(const std::string& what, int error) {
    return pc::utf8_to_cp437(what) + " - " + services::error_words(pc::dos_error_from_errno(error));
}

// The directories of an entry, made in dir as needed: all below dir are of
// this unpacking, and no link is ever made, so none leads out.
std::string make_directories(const std::string& dir, const std::vector<std::string>& parts,
                             size_t count, std::string& at) {
    at = dir;
    for (size_t i = 0; i < count; ++i) {
        at += "/" + parts[i];
        if (mkdir(at.c_str(), 0755) == 0) continue;
        struct stat st {};
        if (errno != EEXIST || lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return host_failure(parts[i], errno == 0 ? EEXIST : errno);
    }
    return {};
}

std::string write_entry(archive* a, archive_entry* e, const std::string& path, uint64_t& bytes,
                        uint64_t max_bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? pc::utf8_to_cp437(entry_name(e)) + " - zweimal im Archiv"
                               : host_failure(entry_name(e), errno);
    std::string failure;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            const char* why = archive_error_string(a);
            failure =
                pc::utf8_to_cp437(entry_name(e)) + " - beschaedigt (" + (why ? why : "?") + ")";
            break;
        }
        // A sparse block's offset may jump: what it skips counts too.
        const uint64_t end = uint64_t(offset) + size;
        if (end > max_bytes || bytes + size > max_bytes) {
            failure = too_much(max_bytes + 1, 0, max_bytes);
            break;
        }
        bytes += size;
        if (lseek(fd, offset, SEEK_SET) < 0) {
            failure = host_failure(entry_name(e), errno);
            break;
        }
        if (pc::DosError error = pc::write_host(fd, block, size); error != pc::DosError::none) {
            failure = pc::utf8_to_cp437(entry_name(e)) + " - " + services::error_words(error);
            break;
        }
    }
    if (failure.empty() && archive_entry_size_is_set(e) &&
        ftruncate(fd, archive_entry_size(e)) != 0)
        failure = host_failure(entry_name(e), errno);
    if (failure.empty() && archive_entry_mtime_is_set(e)) {
        const timespec times[2] = {{archive_entry_mtime(e), 0}, {archive_entry_mtime(e), 0}};
        futimens(fd, times); // only the date DIR shows; a file without it is still whole
    }
    if (const pc::DosError closed = pc::close_host(fd);
        failure.empty() && closed != pc::DosError::none)
        failure = pc::utf8_to_cp437(entry_name(e)) + " - " + services::error_words(closed);
    return failure;
}

std::string extract(const std::string& host, bool is_disc_image, uint64_t max_bytes,
                    const std::string& dir, UnpackedArchive& out) {
    std::string failure;
    Reader a = open_archive(host, is_disc_image, failure);
    if (!failure.empty()) return failure;
    archive_entry* e = nullptr;
    std::vector<std::string> parts;
    for (;;) {
        // Checked once more: the archive may have changed since.
        if (std::string fault = next_entry(a.get(), e, parts); !fault.empty()) return fault;
        if (!e) return {};
        if (std::string fault = too_much(out.bytes, ++out.entries, max_bytes); !fault.empty())
            return fault;
        if (parts.empty()) continue; // "./"
        std::string at;
        const bool is_dir = archive_entry_filetype(e) == AE_IFDIR;
        if (std::string f = make_directories(dir, parts, parts.size() - (is_dir ? 0 : 1), at);
            !f.empty())
            return f;
        if (is_dir) continue;
        if (std::string f = write_entry(a.get(), e, at + "/" + parts.back(), out.bytes, max_bytes);
            !f.empty())
            return f;
    }
}

bool is_cd_image_name(std::string_view name) {
    const std::string e = extension_of(name);
    return e == ".ISO" || e == ".CUE";
}

bool is_image_name(std::string_view name) {
    const std::string e = extension_of(name);
    return is_cd_image_name(name) || e == ".IMG" || e == ".IMA";
}

// A floppy's image is one of the sizes floppies had; a larger .img is a hard
// disk's, which the engine mounts otherwise.
bool is_floppy_size(uint64_t bytes) {
    for (const uint64_t kb : {160, 180, 320, 360, 720, 1200, 1440, 2880})
        if (bytes == kb * 1024) return true;
    return false;
}

// Names with their numbers compared as numbers: DISK2 before DISK10.
bool is_natural_before(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            const std::string_view x = std::string_view(a).substr(i, ei - i);
            const std::string_view y = std::string_view(b).substr(j, ej - j);
            const size_t zx = std::min(x.find_first_not_of('0'), x.size());
            const size_t zy = std::min(y.find_first_not_of('0'), y.size());
            if (x.size() - zx != y.size() - zy) return x.size() - zx < y.size() - zy;
            if (x.substr(zx) != y.substr(zy)) return x.substr(zx) < y.substr(zy);
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// Every regular file below dir, never through a link, as far down as an
// archive may go.
void files_below(const std::string& dir, int depth, std::vector<std::string>& files) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (files.size() > size_t(kMaxUnpackedEntries)) return;
        const fs::file_status st = e.symlink_status(ec);
        if (fs::is_regular_file(st))
            files.push_back(e.path().string());
        else if (fs::is_directory(st) && depth < kMaxUnpackedDepth)
            files_below(e.path().string(), depth + 1, files);
    }
}

// The path of host below the DOS directory dir, by aliases; "" when not below.
std::string alias_below(const std::string& dir, const std::string& host) {
    const std::optional<std::string> path = alias_path_of(host);
    const std::string prefix = dir + "\\";
    return path && path->starts_with(prefix) ? path->substr(prefix.size()) : "";
}

void find_images(UnpackedArchive& out) {
    std::vector<std::string> files;
    files_below(out.host_dir, 1, files);
    for (const std::string& f : files)
        if (is_image_name(f))
            if (std::string below = alias_below(out.dos_dir, f); !below.empty())
                out.images.push_back(below);
    std::sort(out.images.begin(), out.images.end(), is_natural_before);
}

// The drive letter a mount line of the engine takes ("imgmount d ...",
// "mount c ..."), 0 for any other line.
char mounted_letter(std::string_view line) {
    const std::string text = pc::lower_text(pc::trim(line));
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return 0;
    const std::string command = text.substr(0, blank);
    if (command != "imgmount" && command != "mount") return 0;
    const std::string rest = pc::trim(text.substr(blank));
    if (rest.empty() || rest[0] < 'a' || rest[0] > 'z' ||
        (rest.size() > 1 && rest[1] != ' ' && rest[1] != ':'))
        return 0;
    return pc::upper(rest[0]);
}

bool is_section_line(std::string_view line) {
    const std::string text = pc::trim(line);
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

// A file of settings changed, and how to put it back.
struct SettingsFile {
    std::string host; // its path; "" while nothing is written
    bool existed = false;
    std::string old;
};

// text as the whole of the file at host, by way of a new file renamed over it.
std::string replace_with(const std::string& host, const std::string& text) {
    const std::string dir = fs::path(host).parent_path().string();
    std::string temp = dir + "/.einstellungen-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return host_failure(fs::path(host).filename().string(), errno);
    pc::DosError error = fchmod(fd, 0644) == 0 ? pc::write_host(fd, text.data(), text.size())
                                               : pc::dos_error_from_errno(errno);
    if (error == pc::DosError::none && fsync(fd) != 0) error = pc::dos_error_from_errno(errno);
    const pc::DosError closed = pc::close_host(fd);
    if (error == pc::DosError::none) error = closed;
    if (error == pc::DosError::none && rename(temp.c_str(), host.c_str()) != 0)
        error = pc::dos_error_from_errno(errno);
    if (error == pc::DosError::none) return {};
    unlink(temp.c_str());
    return pc::utf8_to_cp437(fs::path(host).filename().string()) + " - " +
           services::error_words(error);
}

void put_back(const SettingsFile& file) {
    if (file.host.empty()) return;
    if (file.existed)
        replace_with(file.host, file.old);
    else
        unlink(file.host.c_str());
}

// The mount lines written into the settings file of the program the icon
// runs (runs, a host path), beside it, as the engine looks for it: its name's
// stem and .DBX in any case.
std::string write_mounts(const std::string& runs, const std::vector<std::string>& lines,
                         SettingsFile& file, std::vector<std::string>& written) {
    const fs::path program(runs);
    const std::string dir = program.parent_path().string();
    const std::string own = program.stem().string() + std::string(kSettingsExtension);
    std::string host = dir + "/" + own;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (pc::upper_text(e.path().filename().string()) == pc::upper_text(own))
            host = e.path().string();
    struct stat st {};
    std::string old;
    const bool existed = lstat(host.c_str(), &st) == 0;
    if (existed) {
        const pc::WholeFile read = pc::read_small_host_file(host, kMaxSettingsBytes);
        if (!S_ISREG(st.st_mode) || read.how == pc::WholeRead::not_a_file)
            return pc::utf8_to_cp437(own) + " - keine gewoehnliche Datei";
        if (read.how == pc::WholeRead::too_large)
            return pc::utf8_to_cp437(own) + " - zu gross fuer Einstellungen";
        if (read.how != pc::WholeRead::read)
            return pc::utf8_to_cp437(own) + " - " + services::error_words(read.error);
        old.assign(read.bytes.begin(), read.bytes.end());
    }
    const std::string merged = merged_settings(old, lines);
    if (existed && merged == old) return {};
    if (std::string failure = replace_with(host, merged); !failure.empty()) return failure;
    file = {host, existed, old};
    for (const std::string& line : lines)
        if (merged.find(line) != std::string::npos && old.find(line) == std::string::npos)
            written.push_back(line);
    return {};
}

// The programs at the top, or in the one directory that is all the top holds.
void find_programs(UnpackedArchive& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> top;
    for (const auto& e : fs::directory_iterator(out.host_dir, ec)) top.push_back(e);
    out.top = out.dos_dir;
    std::string host_top = out.host_dir;
    if (top.size() == 1 && top[0].is_directory(ec) && !top[0].is_symlink(ec)) {
        host_top = top[0].path().string();
        const std::optional<std::string> dos = pc::dos_path_of(host_top);
        if (dos) out.top = *dos;
    }
    std::vector<std::string> host_names;
    for (const auto& e : fs::directory_iterator(host_top, ec))
        host_names.push_back(e.path().filename().string());
    // As DOS lists them: a long name by its alias.
    const std::vector<std::string> shown = pc::short_names(host_names);
    for (size_t i = 0; i < host_names.size(); ++i) {
        struct stat st {};
        const std::string path = host_top + "/" + host_names[i];
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && is_program_name(shown[i]))
            out.programs.push_back(shown[i]);
    }
    std::sort(out.programs.begin(), out.programs.end());
}

} // namespace

std::string unpack_entries(const std::string& host, const std::string& dir, bool is_disc_image,
                           uint64_t max_bytes, UnpackedArchive& out) {
    const Utf8Names names;
    if (std::string fault = check_entries(host, is_disc_image, max_bytes); !fault.empty())
        return fault;
    return extract(host, is_disc_image, max_bytes, dir, out);
}

std::string entry_refusal(const std::string& name, uint64_t size, uint64_t max_bytes,
                          uint64_t& bytes, int& entries) {
    std::vector<std::string> parts;
    if (std::string fault = split_name(name, parts); !fault.empty()) return fault;
    bytes += size;
    return too_much(bytes, ++entries, max_bytes);
}

void remove_unpacked(UnpackedArchive& unpacked) {
    if (unpacked.host_dir.empty()) return;
    std::error_code ec;
    fs::remove_all(unpacked.host_dir, ec);
    unpacked.host_dir.clear();
}

std::string unpack_archive(const std::string& host_archive, UnpackedArchive& out) {
    out = {};
    const std::string shown = pc::dos_name_of(fs::path(host_archive).filename().string());
    const Utf8Names names;
    struct stat st {};
    if (stat(host_archive.c_str(), &st) != 0) return "Nicht gefunden: " + shown;
    if (!S_ISREG(st.st_mode)) return "Kein Archiv: " + shown + " ist keine Datei";
    if (std::string fault = check_entries(host_archive, false, kMaxUnpackedBytes); !fault.empty())
        return "Nicht ausgepackt: " + shown + ": " + fault;

    const std::string games_dos(kGamesDir);
    const pc::HostPath games = pc::resolve_for_writing(games_dos, pc::NewEntry::directory);
    if (games.error != pc::DosError::none)
        return games_dos + "\\ - " + services::error_words(games.error);
    if (!games.exists && mkdir(games.host.c_str(), 0755) != 0 && errno != EEXIST)
        return host_failure(games_dos, errno);
    // Another unpacking may take the same name at once: the next free one then.
    for (int tries = 0; out.host_dir.empty(); ++tries) {
        const std::string dos_name =
            free_dos_name(fs::path(host_archive).filename().string(), games.host, "");
        if (dos_name.empty() || tries == 10) return "Kein freier DOS-Name in " + games_dos + "\\";
        const std::string dir = games.host + "/" + pc::host_name_of(dos_name);
        if (mkdir(dir.c_str(), 0755) == 0) {
            out.host_dir = dir;
            out.dos_dir = games_dos + "\\" + dos_name;
        } else if (errno != EEXIST) {
            return host_failure(games_dos + "\\" + dos_name, errno);
        }
    }
    if (std::string fault = extract(host_archive, false, kMaxUnpackedBytes, out.host_dir, out);
        !fault.empty()) {
        remove_unpacked(out);
        return "Nicht ausgepackt: " + shown + ": " + fault;
    }
    find_programs(out);
    find_images(out);
    return {};
}

std::vector<std::string> image_mounts(const std::string& host_program) {
    const std::string dir = fs::path(host_program).parent_path().string();
    const std::optional<std::string> dos_dir = alias_path_of(dir);
    if (!dos_dir) return {};
    std::vector<std::string> files, cds, floppies;
    files_below(dir, 1, files);
    for (const std::string& f : files) {
        if (!is_image_name(f)) continue;
        const std::string below = alias_below(*dos_dir, f);
        std::error_code ec;
        if (below.empty()) continue;
        if (is_cd_image_name(f))
            cds.push_back(below);
        else if (is_floppy_size(fs::file_size(f, ec)) && !ec)
            floppies.push_back(below);
    }
    std::sort(cds.begin(), cds.end(), is_natural_before);
    std::sort(floppies.begin(), floppies.end(), is_natural_before);
    std::vector<std::string> lines;
    if (!cds.empty()) lines.push_back("imgmount d " + cds[0] + " -t iso");
    // The engine takes one image per floppy drive (several only for a CD):
    // the first two at A: and B:, as a two-drive PC had them.
    for (size_t i = 0; i < floppies.size() && i < 2; ++i)
        lines.push_back(std::string("imgmount ") + char('a' + i) + " " + floppies[i] +
                        " -t floppy");
    return lines;
}

std::string merged_settings(const std::string& settings, const std::vector<std::string>& lines) {
    // Its own line ends; a file of no whole line gets DOS's.
    const std::string end =
        settings.find('\n') != std::string::npos && settings.find("\r\n") == std::string::npos
            ? "\n"
            : "\r\n";
    // The file's own lines, each with where it starts and where the next does.
    struct Line {
        size_t at, next;
        std::string_view text;
    };
    std::vector<Line> own;
    for (size_t at = 0; at < settings.size();) {
        const size_t eol = settings.find('\n', at);
        const size_t next = eol == std::string::npos ? settings.size() : eol + 1;
        own.push_back(
            {at, next,
             std::string_view(settings).substr(at, next - at - (eol != std::string::npos))});
        at = next;
    }
    size_t header = own.size();
    std::vector<char> taken;
    for (size_t i = 0; i < own.size(); ++i) {
        if (!is_section_line(own[i].text)) continue;
        if (pc::lower_text(pc::trim(own[i].text)) != "[autoexec]" || header != own.size()) continue;
        header = i;
        for (size_t k = i + 1; k < own.size() && !is_section_line(own[k].text); ++k)
            if (const char letter = mounted_letter(own[k].text)) taken.push_back(letter);
    }
    std::string lacking;
    for (const std::string& line : lines) {
        const char letter = mounted_letter(line);
        if (std::find(taken.begin(), taken.end(), letter) != taken.end()) continue;
        taken.push_back(letter);
        lacking += line + end;
    }
    if (lacking.empty()) return settings;
    if (header == own.size()) {
        std::string text = settings;
        if (!text.empty() && text.back() != '\n') text += end;
        return text + "[autoexec]" + end + lacking;
    }
    std::string text = settings;
    size_t at = own[header].next;
    if (text[at - 1] != '\n') {
        text.insert(at, end);
        at += end.size();
    }
    return text.insert(at, lacking);
}

std::string add_unpacked_program(const ProgramToAdd& program, UnpackedArchive& unpacked,
                                 AddedIcon& added) {
    added = {};
    unpacked.settings_file.clear();
    unpacked.mount_lines.clear();
    ProgramToAdd beside = program;
    beside.stays_with_files = true;
    beside.with_dir = false;
    SettingsFile settings;
    std::vector<std::string> written;
    if (pc::program_image_kind(program.host_file) == pc::ImageKind::dos) {
        const std::vector<std::string> lines = image_mounts(program.host_file);
        const std::string runs = lines.empty() ? "" : beside_its_files_as(program.host_file);
        if (!runs.empty())
            if (std::string failure = write_mounts(runs, lines, settings, written);
                !failure.empty())
                return "Abbilder nicht eingetragen: " + failure;
    }
    const std::string failure = add_program(beside, added);
    if (added.number == 0) {
        put_back(settings);
        return failure;
    }
    if (!settings.host.empty()) unpacked.settings_file = alias_path_of(settings.host).value_or("");
    unpacked.mount_lines = written;
    return failure;
}

std::string add_archive(const ProgramToAdd& program, const std::string& run, bool keep_for_choice,
                        AddedIcon& added, UnpackedArchive& unpacked) {
    added = {};
    if (std::string fault = new_icon_name_fault(program.name); !fault.empty()) return fault;
    if (std::string failure = unpack_archive(program.host_file, unpacked); !failure.empty())
        return failure;
    std::string chosen;
    if (!run.empty()) {
        std::string inside = run;
        std::replace(inside.begin(), inside.end(), '/', '\\');
        std::vector<std::string> parts;
        const pc::HostPath at = pc::resolve(unpacked.dos_dir + "\\" + inside);
        if (!split_name(inside, parts).empty() || at.error != pc::DosError::none || !at.exists ||
            at.is_directory) {
            remove_unpacked(unpacked);
            return "Nicht im Archiv: " + inside;
        }
        chosen = at.host;
    } else if (unpacked.programs.size() == 1) {
        chosen = pc::resolve(unpacked.top + "\\" + unpacked.programs[0]).host;
    } else {
        std::string failure = unpacked.programs.empty()
                                  ? "Kein Programm (.EXE, .COM, .BAT) oben im Archiv"
                                  : "Mehrere Programme im Archiv:";
        for (const std::string& p : unpacked.programs) failure += " " + p;
        // A CD's program lies inside its image, out of the icon's reach.
        if (unpacked.programs.empty() && !unpacked.images.empty()) {
            failure += "; nur Abbilder:";
            for (const std::string& i : unpacked.images) failure += " " + i;
        }
        if (!keep_for_choice) remove_unpacked(unpacked);
        return failure;
    }
    ProgramToAdd from_archive = program;
    from_archive.host_file = chosen;
    const std::string failure = add_unpacked_program(from_archive, unpacked, added);
    if (added.number == 0) remove_unpacked(unpacked);
    return failure;
}
