// The first start of the player, in a process of its own: what holds before
// the player has ever run.
#include <gtest/gtest.h>

#include "preview/pitch_player.h"
#include "recording_host.h"

TEST(PitchPlayerFirstStart, AsksFor22050AndKeepsTheRateObtained) {
    EXPECT_EQ(pitchTimerRate, 22050);
    EXPECT_EQ(dacValue(), 0x80);
    RecordingHost host;
    startPitchTimer();
    EXPECT_EQ(pitchTimerRate, 22096);
    EXPECT_EQ(host.rate(), 22096u);
    // Silent until a note plays: the DAC holds its initial level.
    for (uint8_t value : host.render(50)) EXPECT_EQ(value, 0x80);
    stopPitchTimer();
    EXPECT_EQ(pitchTimerRate, 22096);
}
