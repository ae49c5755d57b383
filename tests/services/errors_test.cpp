#include "pc/charset.hpp"
#include "services/services.hpp"
#include "tests/support/headless.hpp"

namespace {

class ErrorStop : public HeadlessPc {
  protected:
    ErrorStop() { open_screen(); }
    std::string row_text(int row, int count) {
        std::string s;
        for (int c = 1; c <= count; ++c) {
            const auto code = pc::read_cell(video(), row, c);
            s += code ? char(*code) : '#';
        }
        return s;
    }
    bool screen_is_black() {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (pixel(x, y) != 0) return false;
        return true;
    }
};

int handler_runs = 0;
void count_and_return() {
    ++handler_runs;
}
void count_and_end() {
    ++handler_runs;
    end_program();
}

TEST_F(ErrorStop, MessageInTheGridAndOnStderrWithTheName) {
    ::testing::internal::CaptureStderr();
    const int status =
        stop_status([] { open_file("C:\\SKAVO\\SYSTEM\\ICON.SYS", FileMode::input, 1); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 76);
    EXPECT_EQ(err, "Pfad nicht gefunden: C:\\SKAVO\\SYSTEM\\ICON.SYS\n");
    EXPECT_EQ(row_text(1, 19), "Pfad nicht gefunden");
    EXPECT_EQ(video().cursor_row, 2);
}

TEST_F(ErrorStop, UmlautIsCodePage437InTheGridAndUtf8OnStderr) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { set_timer_event(0, count_and_return); }), 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unzul\xc3\xa4ssiger Funktionsaufruf: set_timer_event 0\n");
    EXPECT_EQ(row_text(1, 28), "Unzul\x84ssiger Funktionsaufruf");
}

TEST_F(ErrorStop, AHandlerRunsInsteadAndEndsSilently) {
    handler_runs = 0;
    set_error_handler(count_and_end);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { open_file("C:\\NONE", FileMode::input, 1); }), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(handler_runs, 1);
    EXPECT_TRUE(screen_is_black());
}

TEST_F(ErrorStop, AHandlerThatReturnsStillEndsWithTheErrorStatus) {
    handler_runs = 0;
    set_error_handler(count_and_return);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { open_file("C:\\NONE", FileMode::input, 1); }), 53);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(handler_runs, 1);
    EXPECT_TRUE(screen_is_black());
}

TEST_F(ErrorStop, NullUninstallsTheHandler) {
    handler_runs = 0;
    set_error_handler(count_and_end);
    set_error_handler(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { open_file("C:\\NONE", FileMode::input, 1); }), 53);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(handler_runs, 0);
    EXPECT_EQ(row_text(1, 20), "Datei nicht gefunden");
}

TEST_F(ErrorStop, EndProgramLeavesThePicture) {
    fill_box(10, 10, 20, 20, 4);
    EXPECT_EQ(stop_status([] { end_program(); }), 0);
    EXPECT_EQ(pixel(15, 15), 4);
}

// However the program ends, its files are closed: the program the test runs
// next finds the channels free, and what was written is in the file.
TEST_F(ErrorStop, EveryEndClosesTheFiles) {
    write_host_file('C', "IN.TXT", "eine Zeile\r\n");
    struct End {
        const char* what;
        ErrorHandler handler;
        void (*end)();
        int status;
    };
    for (const End& e : {
             End{"end_program", nullptr, [] { end_program(); }, 0},
             End{"the error stop", nullptr, [] { open_file("C:\\NONE", FileMode::input, 3); }, 53},
             End{"a handler that returns", count_and_return,
                 [] {
                     read_line(2);
                     read_line(2);
                 },
                 62},
             End{"a handler that ends", count_and_end, [] { write_line(2, "x"); }, 0},
         }) {
        SCOPED_TRACE(e.what);
        set_error_handler(e.handler);
        open_file("C:\\OUT.TXT", FileMode::output, 1);
        write_line(1, e.what);
        open_file("C:\\IN.TXT", FileMode::input, 2);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(stop_status(e.end), e.status);
        ::testing::internal::GetCapturedStderr();
        set_error_handler(nullptr);
        EXPECT_EQ(read_host_file('C', "OUT.TXT"), std::string(e.what) + "\r\n");
        EXPECT_EQ(stop_status([] {
                      open_file("C:\\IN.TXT", FileMode::input, 1);
                      open_file("C:\\IN.TXT", FileMode::input, 2);
                      EXPECT_EQ(read_line(2), "eine Zeile");
                      close_all_files();
                  }),
                  -1);
    }
}

int timer_runs = 0;
pc::MachineBlock* timer_block = nullptr;
// Makes itself due again at once, so any later step would deliver it.
void count_and_expire() {
    ++timer_runs;
    timer_block->clock.manual_ticks += 100;
}

TEST_F(ErrorStop, NoTimerEventDuringTheStop) {
    timer_runs = 0;
    timer_block = &block();
    set_timer_event(1, count_and_expire);
    timer_on();
    block().clock.manual_ticks += 100;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stop_status([] { open_file("C:\\NONE", FileMode::input, 1); }), 53);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(timer_runs, 1); // open_file's own step; none while printing the message
}

TEST_F(ErrorStop, AProgramReallyExitsWithTheStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            services::set_exit_hook(nullptr);
            open_file("C:\\NONE.TXT", FileMode::input, 1);
        },
        ::testing::ExitedWithCode(53), "Datei nicht gefunden: C:\\\\NONE.TXT");
    EXPECT_EXIT(
        {
            services::set_exit_hook(nullptr);
            end_program();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ErrorMessages, TheSystemsOwnWords) {
    EXPECT_EQ(error_message(ErrorCode::disk_full), "Diskette/Festplatte voll");
    EXPECT_EQ(error_message(ErrorCode::path_access_error), "Pfad-/Datei-Zugriffsfehler");
    EXPECT_EQ(error_message(ErrorCode::out_of_memory), "Speicherkapazit\x84t reicht nicht aus");
    EXPECT_EQ(error_message(ErrorCode::bad_file_number), "Falscher Dateiname oder Dateinummer");
    EXPECT_EQ(error_message(ErrorCode::input_past_end), "Eingabe nach Dateiende");
}

} // namespace
