/*
 * Builds one mixer device from lines and controls, then finds them again by type and index and
 * reads and writes their values. The handles returned while building are what the lookups must
 * give back. The device list is global, hence the reset at both ends.
 */
#include "engine/host/host_mixer_fake.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HostMixer, FindsLinesAndControlsAndRecordsWrites) {
    HostMixerReset();
    EXPECT_EQ(HostMixerGetDeviceCount(), 0u);
    uint32_t device = HostMixerAddDevice();
    uint32_t speakers =
        HostMixerAddLine(device, HOST_MIXER_NONE, HOST_MIXER_DST_SPEAKERS, "Speakers");
    // Sources are indexed in the order they are added, so CD is 0 and Wave is 1.
    HostMixerAddLine(device, speakers, HOST_MIXER_SRC_OTHER, "CD");
    uint32_t wave = HostMixerAddLine(device, speakers, HOST_MIXER_SRC_WAVEOUT, "Wave");
    // The last two arguments are the number of values and the starting value, here one value of
    // 30000.
    uint32_t volume = HostMixerAddControl(device, wave, HOST_MIXER_CONTROL_VOLUME, 1, 30000);
    uint32_t mux = HostMixerAddControl(device, speakers, HOST_MIXER_CONTROL_MUX, 3, 0);

    uint32_t line = 0;
    EXPECT_EQ(HostMixerGetDestination(device, HOST_MIXER_DST_SPEAKERS, &line), HOST_MIXER_OK);
    EXPECT_EQ(line, speakers);
    EXPECT_EQ(HostMixerGetDestination(device, HOST_MIXER_DST_WAVEIN, &line),
              HOST_MIXER_ERR_NOTFOUND);
    EXPECT_EQ(HostMixerGetDestination(device + 1, HOST_MIXER_DST_SPEAKERS, &line),
              HOST_MIXER_ERR_BADDEVICE);
    uint32_t count = 0;
    HostMixerGetSourceCount(device, speakers, &count);
    EXPECT_EQ(count, 2u);
    HostMixerLineInfo info{};
    EXPECT_EQ(HostMixerGetSource(device, speakers, 1, &info), HOST_MIXER_OK);
    EXPECT_EQ(info.line, wave);
    EXPECT_STREQ(info.name, "Wave");
    // Two sources have indices 0 and 1, so 2 is just past the end.
    EXPECT_EQ(HostMixerGetSource(device, speakers, 2, &info), HOST_MIXER_ERR_NOTFOUND);

    uint32_t control = 0, values = 0;
    EXPECT_EQ(HostMixerGetControl(device, speakers, HOST_MIXER_CONTROL_MUX, &control, &values),
              HOST_MIXER_OK);
    EXPECT_EQ(control, mux);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(HostMixerGetControl(device, speakers, HOST_MIXER_CONTROL_MUTE, &control, &values),
              HOST_MIXER_ERR_NOTFOUND);
    uint32_t level = 0;
    EXPECT_EQ(HostMixerGetValues(device, volume, &level, 1), HOST_MIXER_OK);
    EXPECT_EQ(level, 30000u);
    uint32_t items[2] = {};
    // The control has three values; a buffer for two is refused instead of partly filled.
    EXPECT_EQ(HostMixerGetValues(device, mux, items, 2), HOST_MIXER_ERR_BADPARAM);
    level = 500;
    EXPECT_EQ(HostMixerSetValues(device, volume, &level, 1), HOST_MIXER_OK);
    HostMixerFailControl(device, volume, true, true);
    EXPECT_EQ(HostMixerGetValues(device, volume, &level, 1), HOST_MIXER_ERR_FAILED);
    EXPECT_EQ(HostMixerSetValues(device, volume, &level, 1), HOST_MIXER_ERR_FAILED);
    // The write of 500 came before the failure was switched on. The refused write adds no entry.
    ASSERT_EQ(HostMixerWriteLog().size(), 1u);
    EXPECT_EQ(HostMixerWriteLog()[0].values, std::vector<uint32_t>{500});
    HostMixerReset();
}
