// Whole files: a bounded read that never blocks on a device or FIFO, and a
// change of several files that an interruption at any point leaves all old
// or, once finished, all new.
#include "pc/whole_files.hpp"
#include "tests/support/headless.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WholeFiles : public HeadlessPc {
  protected:
    WholeFiles() {
        for (const auto& [name, bytes] : old_files) write_host_file('C', "T/" + name, bytes);
    }

    std::string dir() const { return host_path('C', "T"); }

    // Every file of the directory with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(dir()))
            all[e.path().filename().string()] =
                e.is_regular_file() ? read_host_file('C', "T/" + e.path().filename().string())
                                    : "<directory>";
        return all;
    }

    // A change whose renames stop after the first `done`: the file after them
    // is a directory for the moment, which no rename replaces, and then gets
    // its old bytes back. This is where a kill between the renames leaves it.
    void interrupt_after(size_t done) {
        const std::string blocked = host_path('C', "T/" + new_files[done].name);
        fs::remove(blocked);
        fs::create_directories(blocked + "/inside");
        const pc::FileChangeResult r = pc::change_files(dir(), new_files);
        ASSERT_TRUE(r.is_made);
        ASSERT_NE(r.error, pc::DosError::none);
        EXPECT_EQ(r.failed_name, new_files[done].name);
        fs::remove_all(blocked);
        write_host_file('C', "T/" + new_files[done].name, old_files.at(new_files[done].name));
    }

    const std::map<std::string, std::string> old_files{
        {"icon.sys", "alt 1\r\n"}, {"icon.dat", "alt 2\r\n"}, {"system.sys", "alt 3\r\n"}};
    const std::vector<pc::FileChange> new_files{
        {"icon.sys", "neu 1\r\n"}, {"icon.dat", "neu 2\r\n"}, {"system.sys", "neu 3\r\n"}};
    std::map<std::string, std::string> all_new() const {
        std::map<std::string, std::string> all;
        for (const pc::FileChange& f : new_files) all[f.name] = f.bytes;
        return all;
    }
};

TEST_F(WholeFiles, AChangeReplacesEveryFileAndLeavesNothingElse) {
    chmod(host_path('C', "T/icon.dat").c_str(), 0640);
    const pc::FileChangeResult r = pc::change_files(dir(), new_files);
    EXPECT_EQ(r.error, pc::DosError::none);
    EXPECT_TRUE(r.is_made);
    EXPECT_EQ(files(), all_new());
    struct stat st {};
    ASSERT_EQ(stat(host_path('C', "T/icon.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";
}

TEST_F(WholeFiles, AChangeInterruptedBetweenItsRenamesIsFinishedNextTime) {
    for (size_t done = 0; done < new_files.size(); ++done) {
        SCOPED_TRACE(std::to_string(done) + " renames done");
        for (const auto& [name, bytes] : old_files) write_host_file('C', "T/" + name, bytes);
        interrupt_after(done);
        EXPECT_NE(files(), all_new()) << "half old, half new until it is finished";
        const pc::FileChangeRecovery r = pc::finish_file_change(dir());
        EXPECT_EQ(r.error, pc::DosError::none);
        EXPECT_TRUE(r.was_finished);
        EXPECT_EQ(files(), all_new());
        // Once finished there is nothing more to do.
        const pc::FileChangeRecovery again = pc::finish_file_change(dir());
        EXPECT_FALSE(again.was_finished || again.was_undone);
        EXPECT_EQ(files(), all_new());
    }
}

// Killed while it wrote its new files, before the journal: nothing was
// changed, and what it had written goes.
TEST_F(WholeFiles, AChangeNeverMadeIsUndone) {
    write_host_file('C', std::string("T/") + pc::kNewFilePrefix + "a1B2c3", "neu 1\r\n");
    write_host_file('C', "T/notiz.neu-", "bleibt");
    fs::create_directories(dir() + "/" + pc::kNewFilePrefix + "ordner");
    const pc::FileChangeRecovery r = pc::finish_file_change(dir());
    EXPECT_EQ(r.error, pc::DosError::none);
    EXPECT_TRUE(r.was_undone);
    std::map<std::string, std::string> expected = old_files;
    expected["notiz.neu-"] = "bleibt";
    expected[std::string(pc::kNewFilePrefix) + "ordner"] = "<directory>";
    EXPECT_EQ(files(), expected);
}

TEST_F(WholeFiles, AFailureBeforeTheJournalChangesNothing) {
    std::vector<pc::FileChange> bad = new_files;
    bad[2].name = "../entwischt";
    const pc::FileChangeResult r = pc::change_files(dir(), bad);
    EXPECT_EQ(r.error, pc::DosError::bad_name);
    EXPECT_FALSE(r.is_made);
    EXPECT_EQ(r.failed_name, "../entwischt");
    EXPECT_EQ(files(), old_files);
    EXPECT_FALSE(host_file_exists('C', "entwischt"));
}

// A journal that names anything but files of its own directory is not followed.
TEST_F(WholeFiles, AJournalLeadingOutOfItsDirectoryIsRefused) {
    write_host_file('C', "geheim", "alt");
    write_host_file('C', std::string("T/") + pc::kNewFilePrefix + "x", "boese");
    for (const std::string& journal :
         {std::string("skavo-aenderung 1\n.neu-x\n../geheim\n"), std::string("murks\n"),
          std::string("skavo-aenderung 1\n.neu-x\n")}) {
        SCOPED_TRACE(journal);
        write_host_file('C', std::string("T/") + pc::kChangeJournal, journal);
        EXPECT_NE(pc::finish_file_change(dir()).error, pc::DosError::none);
        EXPECT_EQ(read_host_file('C', "geheim"), "alt");
        EXPECT_EQ(read_host_file('C', "T/icon.sys"), old_files.at("icon.sys"));
    }
}

TEST_F(WholeFiles, ASmallFileIsReadOnlyWhenItIsARegularFileWithinTheLimit) {
    write_host_file('C', "acht", "12345678");
    const std::string fifo = host_path('C', "rohr");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", host_path('C', "null"));
    struct Case {
        std::string host;
        size_t limit;
        pc::WholeRead how;
        pc::DosError error;
    };
    for (const Case& c :
         {Case{host_path('C', "acht"), 8, pc::WholeRead::read, pc::DosError::none},
          Case{host_path('C', "acht"), 7, pc::WholeRead::too_large, {}},
          Case{fifo, 8, pc::WholeRead::not_a_file, {}},
          Case{host_path('C', "null"), 8, pc::WholeRead::not_a_file, {}},
          Case{host_path('C', "T"), 8, pc::WholeRead::failed, pc::DosError::access_denied},
          Case{host_path('C', "fehlt"), 8, pc::WholeRead::failed, pc::DosError::file_not_found}}) {
        SCOPED_TRACE(c.host);
        const pc::WholeFile f = pc::read_small_host_file(c.host, c.limit);
        EXPECT_EQ(f.how, c.how);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()),
                  c.how == pc::WholeRead::read ? "12345678" : "");
    }
}

// A directory held by another process is waited for, then refused; within
// one process a lock already held is held again at once.
TEST_F(WholeFiles, ADirectoryIsHeldByOneProcessAtATime) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const pc::DirectoryLock lock(dir());
        const char held = lock.is_held() ? '1' : '0';
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, '1');
    {
        const pc::DirectoryLock refused(dir(), 50);
        EXPECT_FALSE(refused.is_held());
        EXPECT_EQ(refused.error(), pc::DosError::access_denied);
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // Freed when its holder ends, however it ends.
    const pc::DirectoryLock outer(dir(), 50);
    ASSERT_TRUE(outer.is_held());
    const pc::DirectoryLock inner(dir(), 0);
    EXPECT_TRUE(inner.is_held());
    EXPECT_EQ(pc::change_files(dir(), new_files).error, pc::DosError::none);
    EXPECT_EQ(files(), all_new());
}

} // namespace
