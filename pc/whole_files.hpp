// Whole host files for programs that handle them at once: a small file read
// with a bound, one file replaced atomically, and several files of one
// directory replaced together so that an interruption at any point leaves
// them all old or, once finish_file_change has run, all new.
#pragma once
#include "pc/drives.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Why a whole file was not read.
enum class WholeRead {
    read,
    failed,     // error says why
    not_a_file, // a device, a FIFO or a socket: never read, it may not end
    too_large,  // more than the limit
};
struct WholeFile {
    WholeRead how = WholeRead::failed;
    DosError error = DosError::none;
    std::vector<uint8_t> bytes;
};
// Opened without blocking (a FIFO with no writer does not hold the caller),
// regular files only, at most limit bytes.
WholeFile read_small_host_file(const std::string& host, size_t limit);

// bytes written in full beside host and renamed over it, on the disk when it
// returns: a reader finds the old bytes or the new ones, and a failure leaves
// the old file and no other. The new file keeps the old one's permissions.
// The directory is held (DirectoryLock) meanwhile, so that no recovery of a
// change there takes the new file for a leftover.
DosError replace_whole_host_file(const std::string& host, const std::string& bytes);

// One file of a change: its host name in the directory, and its new bytes.
struct FileChange {
    std::string name;
    std::string bytes;
};
struct FileChangeResult {
    DosError error = DosError::none;
    std::string failed_name; // the file the error is about
    bool is_made = false;    // the change is decided: finish_file_change completes it
};
// Every new file is written in full beside its old one, then a journal naming
// them is put into place: from that moment the change is made. The files are
// renamed over the old ones and the journal goes. A failure before the
// journal removes what it wrote and changes nothing; one after it leaves the
// rest to finish_file_change. The directory is held throughout.
FileChangeResult change_files(const std::string& dir, const std::vector<FileChange>& files);

// What an interrupted change left in dir: with its journal, the renames still
// to do are done and the journal goes; without one, the new files of a change
// that was never made are removed. none when dir is in order afterwards.
// The directory is held throughout: the new files of a change under way in
// another process are no leftovers.
struct FileChangeRecovery {
    DosError error = DosError::none;
    bool was_finished = false; // a made change was completed
    bool was_undone = false;   // files of an unmade change were removed
};
FileChangeRecovery finish_file_change(const std::string& dir);

// A directory held by one process at a time: changes of its files, and the
// recovery that removes new files no journal names, never meet another
// process's change half way. The lock is flock on the directory itself, so
// there is no lock file to leave behind or to replace by a link, and the
// kernel frees it however the holder ends. Within one process a lock already
// held is held once more (the inner one is free). is_held false, with error,
// when the directory could not be opened or another held it for wait_ms.
class DirectoryLock {
  public:
    explicit DirectoryLock(const std::string& dir, int wait_ms = kDirectoryLockWait_ms);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool is_held() const { return is_held_; }
    DosError error() const { return error_; }

    // Long enough for another process's change of a few tables, and for a
    // copy of a program with its directory.
    static constexpr int kDirectoryLockWait_ms = 30'000;

  private:
    bool is_held_ = false;
    DosError error_ = DosError::none;
    uint64_t key_[2] = {0, 0}; // the directory's device and inode
};

// The host names of the journal and of the new files beside the old ones.
inline constexpr const char* kChangeJournal = ".aenderung";
inline constexpr const char* kNewFilePrefix = ".neu-";

} // namespace pc
