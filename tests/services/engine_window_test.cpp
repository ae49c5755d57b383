#include "pc/machine.hpp"
#include "services/engine_window.hpp"
#include "tests/support/headless.hpp"

namespace {

using EngineWindow = HeadlessPc;

TEST_F(EngineWindow, ThePlaceIsWhatTheWindowPublished) {
    EXPECT_EQ(services::window_place().scale, 0); // no window
    pc::HostWindow& published = block().host_window;
    published.x = 120;
    published.y = -8;
    published.scale = 2;
    published.is_fullscreen = 1;
    const services::WindowPlace place = services::window_place();
    EXPECT_EQ(place.x, 120);
    EXPECT_EQ(place.y, -8);
    EXPECT_EQ(place.scale, 2);
    EXPECT_TRUE(place.is_fullscreen);
}

TEST_F(EngineWindow, WhileItIsShownTheWindowTakesNoInputAndAtItsEndShowsThePcAnew) {
    const auto& counters = block().counters;
    const uint32_t input = counters.input_generation, video = counters.video_generation;
    services::note_engine_start(true);
    EXPECT_EQ(block().host_window.is_engine_shown.load(), 1u);
    EXPECT_EQ(counters.input_generation.load(), input);
    EXPECT_EQ(counters.video_generation.load(), video);
    services::note_engine_end();
    EXPECT_EQ(block().host_window.is_engine_shown.load(), 0u);
    // The window wakes, takes input again and draws its picture.
    EXPECT_NE(counters.input_generation.load(), input);
    EXPECT_NE(counters.video_generation.load(), video);

    services::note_engine_start(false); // headless, or no display
    EXPECT_EQ(block().host_window.is_engine_shown.load(), 0u);
}

} // namespace
