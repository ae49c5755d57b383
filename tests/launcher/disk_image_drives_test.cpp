// Disk images as drives of the PC: a CD image and a floppy image read by the
// PC's own commands, never written; a cue sheet the PC's side cannot read
// said as such; an image that is none refused at boot with its reason.
#include "tests/support/disk_image_fixtures.hpp"
#include "tests/support/scenario.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The images and the cache in a directory of the test's own.
class DiskImageDrives : public ::testing::Test {
  protected:
    static Scenario::Options with(std::vector<std::string> drives) {
        Scenario::Options options;
        for (const std::string& d : drives) {
            options.launcher_args.push_back("--drive");
            options.launcher_args.push_back(d);
        }
        return options;
    }
    ImageDirectory images_;
    const std::string dir_ = images_.path();
};

TEST_F(DiskImageDrives, TheirFilesAreReadAndCopiedButNeverWritten) {
    const std::string iso = dir_ + "/spiel.iso", img = dir_ + "/disk.img";
    if (!make_cd_image(iso, {{"LIESMICH.TXT", "oben\r\n"}, {"DATEN/GRUSS.TXT", "Hallo CD\r\n"}}) ||
        !make_floppy_image(img, {{"DISK.TXT", "Diskette\r\n"}}))
        GTEST_SKIP() << "no xorriso or mtools";
    Scenario pc(with({"D=" + iso, "B=" + img}));
    ASSERT_TRUE(pc.boot());
    pc.type_line("DIR D:\\DATEN");
    EXPECT_TRUE(pc.shows_part("GRUSS    TXT            10")) << pc.screen();
    pc.type_line("TYPE D:\\DATEN\\GRUSS.TXT");
    EXPECT_TRUE(pc.shows("Hallo CD")) << pc.screen();
    pc.type_line("COPY D:\\DATEN\\GRUSS.TXT C:\\");
    EXPECT_EQ(pc.read_file('C', "GRUSS.TXT"), "Hallo CD\r\n");
    pc.type_line("TYPE B:\\DISK.TXT");
    EXPECT_TRUE(pc.shows("Diskette")) << pc.screen();
    pc.write_file('C', "NEU.TXT", "neu\r\n");
    for (const char* line : {"COPY C:\\NEU.TXT D:\\", "DEL D:\\LIESMICH.TXT", "MD D:\\NEU",
                             "REN D:\\LIESMICH.TXT ALT.TXT", "COPY C:\\NEU.TXT B:\\",
                             "DEL B:\\DISK.TXT", "ECHO x > D:\\DATEN\\GRUSS.TXT"}) {
        pc.type_line("CLS");
        pc.type_line(line);
        EXPECT_TRUE(pc.shows("Zugriff verweigert") || pc.shows_part("Zugriffsfehler"))
            << line << "\n"
            << pc.screen();
    }
    pc.type_line("CLS");
    pc.type_line("D:");
    pc.type_line("DIR");
    EXPECT_TRUE(pc.shows_part("LIESMICH TXT             6")) << pc.screen();
    EXPECT_FALSE(pc.shows_part("NEU")) << pc.screen();
    EXPECT_EQ(pc.shutdown(), 0);
}

TEST_F(DiskImageDrives, ACueSheetIsTheEnginesAndTheDriveSaysSo) {
    std::ofstream(dir_ + "/spiel.cue") << "FILE \"spiel.bin\" BINARY\r\n";
    std::ofstream(dir_ + "/spiel.bin") << std::string(2048, '\0');
    Scenario pc(with({"D=" + dir_ + "/spiel.cue"}));
    ASSERT_TRUE(pc.boot());
    for (const char* line : {"DIR D:", "D:", "TYPE D:\\X.TXT"}) {
        pc.type_line("CLS");
        pc.type_line(line);
        EXPECT_TRUE(pc.shows("Laufwerk D: ist ein CD-Abbild nur fuer DOS-Programme"))
            << line << "\n"
            << pc.screen();
    }
    EXPECT_EQ(pc.shutdown(), 0);
}

TEST_F(DiskImageDrives, WhatIsNoImageStopsTheBootWithItsReason) {
    const std::string iso = dir_ + "/spiel.iso";
    if (!make_cd_image(iso, {{"DATEN/GRUSS.TXT", std::string(100000, 'x')}}))
        GTEST_SKIP() << "no xorriso";
    std::ofstream(dir_ + "/text.iso") << "keine CD\r\n";
    std::ofstream(dir_ + "/text.img") << "keine Diskette\r\n";
    fs::copy_file(iso, dir_ + "/cut.iso");
    fs::resize_file(dir_ + "/cut.iso", 36 * 1024);
    mkfifo((dir_ + "/rohr.iso").c_str(), 0600);
    fs::create_symlink("/dev/zero", dir_ + "/null.img");
    struct Case {
        std::string drive, said;
    } cases[] = {
        {"D=" + dir_ + "/text.iso", "kein lesbares CD-Abbild"},
        {"A=" + dir_ + "/text.img", "kein lesbares Diskettenabbild"},
        {"D=" + dir_ + "/cut.iso", "kein lesbares CD-Abbild"},
        {"D=" + dir_ + "/rohr.iso", "not a regular file"},
        {"A=" + dir_ + "/null.img", "not a regular file"},
    };
    for (const Case& c : cases) {
        Scenario pc(with({c.drive}));
        const auto start = std::chrono::steady_clock::now();
        const Scenario::Result r =
            pc.run({Scenario::built_program("skavo"), "--headless", "--machine", pc.machine_path(),
                    "--drive", "C=" + pc.host_path('C'), "--drive", c.drive});
        EXPECT_NE(r.status, 0) << c.drive;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.drive << ": " << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.drive;
        EXPECT_FALSE(fs::exists(pc.machine_path())) << c.drive;
    }
    // Nothing half made is left in the cache.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ + "/cache/skavo/images", ec))
        EXPECT_EQ(e.path().filename(), "lock");
}

} // namespace

namespace {

// skavo check, add and draw --new read the drives as the PC does, an
// image's files among them: one that is no image stops them as it stops a boot.
TEST_F(DiskImageDrives, TheHostCommandsTakeImagesAsTheBootDoes) {
    std::ofstream(dir_ + "/text.iso") << "keine CD\r\n";
    Scenario pc;
    const std::string drive = "D=" + dir_ + "/text.iso";
    const std::string skavo = Scenario::built_program("skavo");
    const std::vector<std::string> commands[] = {
        {skavo, "check", "--drive", "C=" + pc.host_path('C'), "--drive", drive},
        {skavo, "add", "--list", "--drive", "C=" + pc.host_path('C'), "--drive", drive},
        {skavo, "draw", "--new", "BILD", "--drive", "C=" + pc.host_path('C'), "--drive", drive},
    };
    for (const std::vector<std::string>& argv : commands) {
        const Scenario::Result r = pc.run(argv);
        EXPECT_NE(r.status, 0) << argv[1];
        EXPECT_NE(r.err.find("--drive " + drive + ": kein lesbares CD-Abbild"), std::string::npos)
            << argv[1] << ": " << r.err;
    }
}

} // namespace
