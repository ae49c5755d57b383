#include "services/program_unpacking.hpp"

#include "pc/cp437.hpp"
#include "pc/dos_names.hpp"
#include "pc/drives.hpp"
#include "pc/host_files.hpp"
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
    return {};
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
        if (!keep_for_choice) remove_unpacked(unpacked);
        return failure;
    }
    ProgramToAdd from_archive = program;
    from_archive.host_file = chosen;
    from_archive.with_dir = false;
    const std::string failure = add_program(from_archive, added);
    if (added.number == 0) remove_unpacked(unpacked);
    return failure;
}
