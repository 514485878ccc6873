/*
 * Tests the media player host of the platform layer against the fake control container. The create
 * call makes a window with a player and puts its properties; volume and playback go through
 * separate interfaces of the same player, which the recorded calls tell apart by their iid. Events
 * queue up in the fake until they are pumped and then reach the callback as a code and a number.
 * As with the movie host, a failed window still yields a record that must be destroyed.
 */
#include "engine/host/host_control_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_system.h"

#include <gtest/gtest.h>

namespace {
constexpr uint64_t kParent = 0x61;

struct Recorder {
    std::vector<std::pair<int32_t, int32_t>> seen; // code, value
    // Here the value arrives as a plain number, not through a pointer, so the pair can be stored
    // as it is.
    static int32_t Callback(AxMediaHostRecord*, int32_t code, int32_t value, void* context) {
        static_cast<Recorder*>(context)->seen.push_back({code, value});
        return 0;
    }
};

class AxMediaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostControlReset();
        AxHostInit();
    }
    void TearDown() override { HostControlReset(); }

    static HostControl* Player(AxMediaHostRecord* host) {
        return HostControlFromWindow(host->hostWindow);
    }
    // The last volume the player's settings got.
    static int32_t PlayerVolume(AxMediaHostRecord* host) {
        // -1 shows that no volume was ever put, which 0 could not. The loop runs to the end so
        // that the latest put wins over the one made at creation.
        int32_t volume = -1;
        for (const HostControlCall& c : HostControlCalls(Player(host)))
            if (c.iid == HOST_MEDIA_SETTINGS_IID && c.name == "volume")
                volume = c.args[0].number;
        return volume;
    }
};
} // namespace

TEST_F(AxMediaTest, CreatePutsThePlayerPropertiesThenTheFullVolume) {
    // The address is already UTF-16, so unlike the movie path it needs no conversion.
    AxMediaHostRecord* host = AxMediaPlayerCreate(kParent, 5, 5, 0, 0, 639, 479, u"intro.wmv");
    ASSERT_NE(host, nullptr);
    std::vector<HostControlCall> calls = HostControlCalls(Player(host));
    const std::pair<const char*, HostControlValue> expected[] = {
        {"uiMode", HostControlValue::Text(u"none")},
        {"enableContextMenu", HostControlValue::I32(0)},
        {"windowlessVideo", HostControlValue::I32(-1)},
        {"stretchToFit", HostControlValue::I32(-1)},
        {"URL", HostControlValue::Text(u"intro.wmv")},
        {"volume", HostControlValue::I32(100)},
    };
    // Volume comes last, after the address, and is the one put that goes to the settings
    // interface.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].first);
        EXPECT_EQ(calls[i].args[0], expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(calls[5].iid, HOST_MEDIA_SETTINGS_IID);
    // The record keeps volume on a scale of 0 to 255 while the player takes 0 to 100, so full
    // volume is 255 here and 100 in the put above.
    EXPECT_EQ(host->volume, 255);

    HostControlWindowInfo info{};
    ASSERT_TRUE(HostControlGetWindowInfo(host->hostWindow, &info));
    EXPECT_EQ(info.x, 5);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_TRUE(info.visible);
    AxMediaPlayerDestroy(host);
}

TEST_F(AxMediaTest, VolumeIsClampedAndScaled) {
    AxMediaHostRecord* host = AxMediaPlayerCreate(kParent, 0, 0, 0, 0, 9, 9, nullptr);
    // The request is first clamped to 0..255 and kept, then scaled by 100/255 and cut to a whole
    // number. 300 is kept as 255 and gives 100; 128 gives 50.2, put as 50; 254 gives 99.6, put as
    // 99; and 1 gives 0.
    const struct {
        int32_t asked, kept, player;
    } cases[] = {{300, 255, 100}, {128, 128, 50}, {-5, 0, 0},
                 {255, 255, 100}, {1, 1, 0},      {254, 254, 99}};
    for (const auto& c : cases) {
        EXPECT_EQ(AxMediaPlayerSetVolume(host, c.asked), 0);
        EXPECT_EQ(host->volume, c.kept) << c.asked;
        EXPECT_EQ(PlayerVolume(host), c.player) << c.asked;
    }
    AxMediaPlayerDestroy(host);
}

TEST_F(AxMediaTest, EventsBecomeCallbackCodes) {
    AxMediaHostRecord* host = AxMediaPlayerCreate(kParent, 0, 0, 0, 0, 9, 9, u"a.wmv");
    HostControl* player = Player(host);
    Recorder rec;
    AxMediaPlayerSetCallback(host, Recorder::Callback, &rec);

    // The seven states and the 5201 event after them give only five callbacks, two of them
    // AX_MEDIA_ENDED. Each carries 0, so the 77 is not passed on.
    for (int32_t state : {1, 2, 3, 8, 9, 10, 0})
        HostMediaFirePlayState(player, state);
    HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, 5201, {HostControlValue::I32(77)});
    // Queues a pointer event with four arguments. The first two, 1 and 2, do not show up in the
    // result; a goes into the upper 16 bits of the value and b into the lower.
    auto pointer = [&](int32_t dispid, int32_t a, int32_t b) {
        HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, dispid,
                              {HostControlValue::I16(1), HostControlValue::I16(2),
                               HostControlValue::I32(a), HostControlValue::I32(b)});
    };
    pointer(6505, 3, 4);
    // 0x12 and 0x34 are packed as 0x120034, and the event number 6506 becomes code 1.
    pointer(6506, 0x12, 0x34);
    pointer(6510, 1, 0);
    pointer(6511, 0, 1);
    pointer(6512, 2, 2);
    // This event has a single signed argument, which must arrive as -2 and not as a large positive
    // number.
    HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, 6508, {HostControlValue::I16(-2)});
    // Malformed or unknown events are ignored.
    HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, 6505, {HostControlValue::I32(1)});
    // The first of these has one argument where four are needed, this one has text in place of a
    // number, and the last has an event number the host does not know.
    HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, 5101, {HostControlValue::Text(u"3")});
    HostControlQueueEvent(player, HOST_MEDIA_EVENTS_IID, 6000, {});
    HostControlPumpEvents();

    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {AX_MEDIA_STOPPED, 0},
        {AX_MEDIA_PAUSED, 0},
        {AX_MEDIA_PLAYING, 0},
        {AX_MEDIA_ENDED, 0},
        {AX_MEDIA_ENDED, 0},
        {0, (3 << 16) | 4},
        {1, 0x120034},
        {8, 0x10000},
        {9, 1},
        {10, 0x20002},
        {2, -2},
    };
    // Comparing the whole list checks the order too: callbacks come in the order the events were
    // queued.
    EXPECT_EQ(rec.seen, expected);
    AxMediaPlayerDestroy(host);
}

TEST_F(AxMediaTest, WithoutAUrlNothingPlaysUntilOneIsSet) {
    AxMediaHostRecord* host = AxMediaPlayerCreate(kParent, 0, 0, 0, 0, 9, 9, nullptr);
    Recorder rec;
    AxMediaPlayerSetCallback(host, Recorder::Callback, &rec);
    // Without an address the player does not start, so there is no event to deliver even after
    // pumping.
    AxMediaPlayerPlay(host);
    HostControlPumpEvents();
    EXPECT_TRUE(rec.seen.empty());

    AxMediaPlayerSetURL(host, u"a.wmv");
    AxMediaPlayerPlay(host);
    AxMediaPlayerPause(host);
    AxMediaPlayerStop(host);
    // The three calls only queue their events; one pump delivers them in order.
    HostControlPumpEvents();
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {AX_MEDIA_PLAYING, 0}, {AX_MEDIA_PAUSED, 0}, {AX_MEDIA_STOPPED, 0}};
    EXPECT_EQ(rec.seen, expected);

    std::vector<HostControlCall> calls = HostControlCalls(Player(host));
    // Playback calls go to the controls interface, not to the settings one that takes the volume.
    EXPECT_EQ(calls.back().iid, HOST_MEDIA_CONTROLS_IID);
    EXPECT_EQ(calls.back().name, "stop");
    // A null address is still put to the player as text and not skipped.
    AxMediaPlayerSetURL(host, nullptr);
    EXPECT_EQ(HostControlCalls(Player(host)).back().args[0], HostControlValue::Text(u""));
    AxMediaPlayerDestroy(host);
}

TEST_F(AxMediaTest, AFailedHostWindowMakesLaterCallsDoNothing) {
    HostControlFailWindows(1);
    AxMediaHostRecord* host = AxMediaPlayerCreate(kParent, 0, 0, 0, 0, 9, 9, u"a.wmv");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->hostWindow, 0u);
    // The full volume is set only when there is a player, so the record stays at 0. A later
    // request for 100 changes nothing either, since the kept value must match what a player was
    // given.
    EXPECT_EQ(host->volume, 0);
    Recorder rec;
    EXPECT_EQ(AxMediaPlayerSetCallback(host, Recorder::Callback, &rec), 0);
    EXPECT_EQ(AxMediaPlayerPlay(host), 0);
    EXPECT_EQ(AxMediaPlayerSetVolume(host, 100), 0);
    EXPECT_EQ(host->volume, 0);
    EXPECT_EQ(AxMediaPlayerSetURL(host, u"b.wmv"), 0);
    // The window calls of the movie host accept this record too and also do nothing without a
    // window.
    EXPECT_EQ(AxHostHideWindow(host), 0);
    EXPECT_EQ(HostControlPumpEvents(), 0);
    EXPECT_EQ(AxMediaPlayerDestroy(host), 0);
    EXPECT_EQ(AxMediaPlayerDestroy(nullptr), 0);
}

TEST_F(AxMediaTest, HostsOfTheOtherKindAreLeftAlone) {
    AxHostRecord* flash = AxFlashCreate(kParent, 0, 0, 0, 0, 9, 9, nullptr);
    AxMediaHostRecord* media = AxMediaPlayerCreate(kParent, 0, 0, 0, 0, 9, 9, nullptr);
    // The movie calls take a media record but must recognise its kind, return 0 and leave it
    // alone. The control is still there afterwards, so the record must be released by the matching
    // destroy call below.
    EXPECT_EQ(AxFlashDestroy(media), 0);
    EXPECT_EQ(AxFlashSetCallback(media, nullptr, nullptr), 0);
    EXPECT_NE(HostControlFromWindow(media->hostWindow), nullptr);
    AxFlashDestroy(flash);
    AxMediaPlayerDestroy(media);
}
