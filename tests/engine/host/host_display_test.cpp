// The display settings of the window service and the video-memory probe.
#include "engine/host/host_video_fake.h"
#include "engine/host/host_window_fake.h"

#include <gtest/gtest.h>

namespace {

// The mode list, the logs and the refusals belong to the window service, not to the fixture, so
// they would leak into the next test without a reset on both sides.
class HostDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override { HostWindowReset(); }
    void TearDown() override { HostWindowReset(); }
};

bool Same(const HostScreenMode& a, const HostScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.refresh == b.refresh;
}

TEST_F(HostDisplayTest, SettingsComeInEnumerationOrder) {
    HostScreenMode mode{};
    ASSERT_TRUE(HostDisplayEnumSettings(0, &mode));
    EXPECT_TRUE(Same(mode, {640, 480, 16, 60}));
    // The default list has twelve modes, indexes 0 to 11; asking for index 12 is how a caller
    // learns that the list has ended.
    ASSERT_TRUE(HostDisplayEnumSettings(11, &mode));
    EXPECT_TRUE(Same(mode, {1024, 768, 32, 75}));
    EXPECT_FALSE(HostDisplayEnumSettings(12, &mode));

    // The new list replaces the default one and keeps the order given: 85 Hz stays at index 1,
    // behind 100 Hz.
    HostDisplaySetSettings({{800, 600, 32, 100}, {800, 600, 32, 85}});
    ASSERT_TRUE(HostDisplayEnumSettings(1, &mode));
    EXPECT_EQ(mode.refresh, 85u);
    EXPECT_FALSE(HostDisplayEnumSettings(2, &mode));
    EXPECT_FALSE(HostDisplayEnumSettings(0, nullptr));
}

TEST_F(HostDisplayTest, TestChangesSwitchNothingAndModesCanBeRefused) {
    const HostScreenMode wanted{800, 600, 32, 75};
    EXPECT_EQ(HostDisplayTestChange(&wanted), 0);
    HostScreenMode now{};
    // A successful test leaves the current mode at its default width of 1024 and is logged apart
    // from real changes.
    ASSERT_TRUE(HostDisplayGetCurrent(&now));
    EXPECT_EQ(now.width, 1024u);
    EXPECT_TRUE(HostDisplayChangeLog().empty());
    ASSERT_EQ(HostDisplayTestLog().size(), 1u);
    EXPECT_EQ(HostDisplayTestChange(nullptr), -1);

    // The flags stand for the test and the real change, in that order. A later call for the same
    // mode replaces the earlier flags, which is why the test succeeds again below.
    HostDisplayRefuseMode(wanted, true, false);
    EXPECT_EQ(HostDisplayTestChange(&wanted), -1);
    EXPECT_EQ(HostDisplayChange(&wanted), 0); // only the test is refused
    HostDisplayRefuseMode(wanted, false, true);
    EXPECT_EQ(HostDisplayTestChange(&wanted), 0);
    EXPECT_EQ(HostDisplayChange(&wanted), -1);
    const HostScreenMode other{640, 480, 32, 60};
    EXPECT_EQ(HostDisplayChange(&other), 0);
    // No refusal was set for this mode, so the -1 comes from the switch for tests in general.
    HostDisplayFail(false, true);
    EXPECT_EQ(HostDisplayTestChange(&other), -1); // the global failure too
}

TEST(HostVideo, AnswersFromTheModelAndFailsWhenAsked) {
    // There is no fixture here, so the test resets the video model itself at both ends.
    HostVideoReset();
    HostVideoCaps caps{};
    ASSERT_EQ(HostVideoGetCaps(&caps), 0);
    EXPECT_TRUE(caps.hardware3d);
    EXPECT_GT(caps.totalMemory, caps.freeMemory);
    HostVideoDisplayMode display{};
    ASSERT_EQ(HostVideoGetDisplayMode(&display), 0);
    EXPECT_EQ(display.pitch, display.width * 4);

    // The pair is total, then free; the query reports the model's values unchanged.
    HostVideoModelState().localVideo = {7, 3};
    uint32_t total = 0, free = 0;
    ASSERT_EQ(HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_LOCALVIDMEM, &total, &free), 0);
    EXPECT_EQ(total, 7u);
    EXPECT_EQ(free, 3u);
    EXPECT_EQ(HostVideoGetAvailableMemory(0x2000, &total, &free), -1); // unknown kind
    // A failed query leaves the outputs as they were.
    EXPECT_EQ(total, 7u);

    HostVideoFailQuery("caps", true);
    // Memory failures are kept per surface kind, so the video-memory query still succeeds while
    // the texture one fails.
    HostVideoFailQuery("memory", true, HOST_VIDEO_SURFACE_TEXTURE);
    EXPECT_EQ(HostVideoGetCaps(&caps), -1);
    EXPECT_EQ(HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_TEXTURE, &total, &free), -1);
    EXPECT_EQ(HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_VIDEOMEMORY, &total, &free), 0);
    HostVideoFailQuery("memory", false, HOST_VIDEO_SURFACE_TEXTURE);
    EXPECT_EQ(HostVideoGetAvailableMemory(HOST_VIDEO_SURFACE_TEXTURE, &total, &free), 0);
    // The "caps" failure is still switched on here; the reset has to clear it.
    HostVideoReset();
    EXPECT_EQ(HostVideoGetCaps(&caps), 0);
}

} // namespace
