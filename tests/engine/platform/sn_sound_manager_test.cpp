/*
 * Runs the sound manager on a fake audio kit and a fake mixer, checking channel choice, event
 * order, sound locks and the values that reach the kit. The fixture gives each test a freshly
 * initialised manager of 32 channels whose callbacks append to one shared event list. Tests
 * register sounds in shared maps, play them, advance time frame by frame, then compare the list,
 * the lock counts and the kit's state. An update reports what the kit did during the update before
 * it, so tests of endings and sync points run one more short frame before they look.
 */
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/util/ut_key.h"
#include "tests/support/sound_services.h"
#include "tests/support/temp_tree.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

// Sound records through the shared test services (tests/support).
std::map<uint32_t, TestSoundElement>& g_sounds = TestSounds();
// Both names are references to containers owned by the test services, not copies: clearing them in
// SetUp empties the very maps those services hold.
std::map<uint32_t, SnSoundSettingsRecord>& g_settings = TestSoundSettings();

// ASSERT_TRUE needs a void function and on failure returns from this helper only, so the calling
// test still runs on, with the failure recorded.
void AddSound(uint32_t id, const std::vector<uint8_t>& wave, uint16_t priority = 0,
              uint16_t defaultChannel = 0, uint32_t settingsId = SN_SETTINGS_NONE) {
    ASSERT_TRUE(TestAddSound(id, wave, priority, defaultChannel, settingsId));
}

// ---- Scene objects and the clock ----
struct FakeObject {
    MpVector3D position;
};
// The manager handles scene objects as ObPosition pointers. The cast lets a test pass its own
// struct, and it works because GetPosition below casts the same pointer back before reading it.
ObPosition* AsObject(FakeObject* object) {
    return reinterpret_cast<ObPosition*>(object);
}

void GetPosition(ObPosition* object, MpVector3D* position) {
    *position = reinterpret_cast<FakeObject*>(object)->position;
}
// Ignores the object and always answers forward +x and up +z, which are the two components the
// listener test reads back from the kit.
void GetOrientation(ObPosition*, MpVector3D* forward, MpVector3D* up) {
    *forward = MpVector3D(1, 0, 0);
    *up = MpVector3D(0, 0, 1);
}
// Length of the current frame in milliseconds, not a running clock: the value stays until the next
// Frame call replaces it.
uint32_t g_frameMs = 0;
uint32_t FrameMs() {
    return g_frameMs;
}
bool g_mixerDisabled = false;
bool MixerDisabled() {
    return g_mixerDisabled;
}

// The manager is given the address of this table, so it lives at namespace scope and outlasts
// every test that installs it.
const SnSoundManagerServices kServices = TestSoundServices(
    {nullptr, nullptr, nullptr, GetPosition, GetOrientation, FrameMs, MixerDisabled});

// ---- Events ----

struct Event {
    uint32_t event;
    uint32_t soundId;
    uint16_t channel;
    uint32_t value;
    bool operator==(const Event&) const = default;
};
// Events of all channels in order of arrival. Tests clear it after their preparation, so that the
// expected lists start at the step being tested.
std::vector<Event> g_events;

int32_t Record(uint32_t event, uint32_t soundId, uint16_t channel, void*, uint32_t value) {
    g_events.push_back({event, soundId, channel, value});
    return 0;
}

// Keeps the order of arrival while dropping other channels, so one channel's whole sequence can be
// compared exactly, including the absence of unexpected events.
std::vector<uint32_t> EventsOf(uint16_t channel) {
    std::vector<uint32_t> codes;
    for (const Event& e : g_events)
        if (e.channel == channel)
            codes.push_back(e.event);
    return codes;
}

// A second of sound at 8000 Hz.
std::vector<uint8_t> Wave(uint32_t ms = 1000, const std::vector<TestWaveCue>& cues = {}) {
    // At 8000 Hz a millisecond is 8 samples, so Wave(300) asks for 2400. Cue positions are counted
    // in samples too: a cue at 800 is reached after 100 ms.
    return TestWaveBuild(8000, 1, ms * 8, cues);
}

class SnSoundManagerTest : public ::testing::Test {
  protected:
    // The order matters. Leftovers of an earlier test go first, then the sound system starts, and
    // the services are installed before Init, which already uses them for the mixer setting. The
    // callbacks come last because they are set on the channels that Init has made.
    void SetUp() override {
        R0SoundSystemUninit(); // whatever an earlier test left running
        HostAudioReset();
        HostMixerReset();
        g_sounds.clear();
        g_settings.clear();
        g_events.clear();
        g_frameMs = 0;
        g_mixerDisabled = false;
        ASSERT_EQ(R0SoundSystemInit(0), 0);
        SnSoundManagerSetServices(&kServices);
        ASSERT_EQ(SnSoundManager::Init(32), 0);
        SnSoundManager::SetupLevel();
        for (uint16_t id = 0; id < 32; ++id)
            SnSoundManager::SetChannelCallback(id, Record);
    }
    // Undoes SetUp in reverse: the manager shuts down while its services and the sound system
    // still exist, and the fakes are reset once nothing uses them.
    void TearDown() override {
        SnSoundManager::Shutdown();
        SnSoundManagerSetServices(nullptr);
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
    }

    // One frame of ms milliseconds: the update moves the kit on by them.
    void Frame(uint32_t ms) {
        // The length has to be set before Update, which fetches it through the FrameMs service.
        // What the kit reaches during this call, such as the end of a sound, is raised as an event
        // by the following call.
        g_frameMs = ms;
        SnSoundManager::Update();
    }

    // Puts the arguments most tests vary first. The defaults are the lowest priority used here, no
    // settings record, no object, and detaching when the sound stops. For channel, SN_CHANNEL_ANY
    // asks for a search and is overwritten with the channel chosen.
    int32_t Play(uint32_t soundId, uint16_t* channel, uint16_t priority = 0, bool detach = true,
                 uint32_t settings = SN_SETTINGS_NONE, ObPosition* object = nullptr) {
        return SnSoundManager::PlaySound(soundId, channel, settings, priority, detach, object);
    }
};

} // namespace

// With all 32 channels busy at priority 3, a request at 2 is refused and one at 3 succeeds, so
// equal priority is enough to take a channel over. Among equals the search settles on the last
// one, 31.
TEST_F(SnSoundManagerTest, PriorityDecidesWhichBusyChannelIsTaken) {
    AddSound(1, Wave(5000));
    AddSound(2, Wave(5000));
    for (uint16_t i = 0; i < 32; ++i) {
        uint16_t channel = SN_CHANNEL_ANY;
        ASSERT_EQ(Play(1, &channel, 3), 0);
        EXPECT_EQ(channel, i);
    }
    g_events.clear();
    uint16_t channel = SN_CHANNEL_ANY;
    EXPECT_EQ(Play(2, &channel, 2), SN_ERR_NO_CHANNEL);
    // A refusal leaves the caller's variable untouched, which is why the same variable can be used
    // for the next attempt.
    EXPECT_EQ(channel, SN_CHANNEL_ANY);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(g_sounds[2].locks, 0); // the refused sound was released

    EXPECT_EQ(Play(2, &channel, 3), 0);
    EXPECT_EQ(channel, 31);
    // The old sound is stopped and detached before the new one is attached and started.
    EXPECT_EQ(EventsOf(31), (std::vector<uint32_t>{SN_EVENT_STOPPED, SN_EVENT_DETACHED,
                                                   SN_EVENT_ATTACHED, SN_EVENT_STARTED}));
    EXPECT_EQ(g_events[0].soundId, 1u); // raised for the sound it stole from
    EXPECT_EQ(SnSoundManager::GetSoundID(31), 2u);

    // A named busy channel with a higher priority refuses.
    channel = 5;
    EXPECT_EQ(Play(2, &channel, 1), SN_ERR_BUSY);
    // Channel ids run from 0 to 31, so 40 is rejected even with a priority above that of every
    // playing sound.
    channel = 40;
    EXPECT_EQ(Play(2, &channel, 9), SN_ERR_BAD_CHANNEL);
}

// Channels 0 to 9 hold priority 1 and the others 4, so a request at 2 may take one of the first
// ten. Nine of those are still playing and 6 is idle, so 6 is taken. Its old sound has already
// stopped, hence DETACHED without another STOPPED.
TEST_F(SnSoundManagerTest, IdleChannelOfTheLowestLevelIsPreferred) {
    AddSound(1, Wave(5000));
    AddSound(2, Wave(5000));
    for (uint16_t i = 0; i < 32; ++i) {
        uint16_t channel = SN_CHANNEL_ANY;
        ASSERT_EQ(Play(1, &channel, i < 10 ? 1 : 4, false), 0);
    }
    SnSoundManager::Stop(6); // stays attached: detach flag 0
    g_events.clear();
    uint16_t channel = SN_CHANNEL_ANY;
    EXPECT_EQ(Play(2, &channel, 2), 0);
    EXPECT_EQ(channel, 6);
    EXPECT_EQ(EventsOf(6),
              (std::vector<uint32_t>{SN_EVENT_DETACHED, SN_EVENT_ATTACHED, SN_EVENT_STARTED}));
}

TEST_F(SnSoundManagerTest, FreeRangeLimitsTheSearchForFreeChannels) {
    AddSound(1, Wave());
    // The range is passed by pointer because it is corrected in place: 40 lies past the last
    // channel and comes back as 31. SetupLevel later opens the range from 0 again.
    uint16_t first = 4, last = 40;
    SnSoundManager::SetFreeChannelRange(&first, &last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 31);
    uint16_t channel = SN_CHANNEL_ANY;
    ASSERT_EQ(Play(1, &channel), 0);
    EXPECT_EQ(channel, 4);
    SnSoundManager::SetupLevel();
    channel = SN_CHANNEL_ANY;
    ASSERT_EQ(Play(1, &channel), 0);
    EXPECT_EQ(channel, 0);
}

// PlayDefault returns the channel instead of an error code, with 0xFFFF for failure. Channel 7,
// priority 4 and settings 9 come from the sound's own record, and the settings' volume byte is
// scaled by 255, so 128 becomes about 0.502.
TEST_F(SnSoundManagerTest, PlayDefaultUsesTheRecordAndFailsWithoutOne) {
    EXPECT_EQ(SnSoundManager::PlayDefault(77, nullptr), 0xFFFF);
    SnSoundSettingsRecord settings{2, 128, 0, 0, 1, 100, 0, 0, 0};
    g_settings[9] = settings;
    AddSound(1, Wave(), 4, 7, 9);
    EXPECT_EQ(SnSoundManager::PlayDefault(1, nullptr), 7);
    SnChannel* channel = SnSoundManager::GetChannel(7);
    EXPECT_EQ(channel->settings.loopCount, 2);
    EXPECT_FLOAT_EQ(channel->settings.volume, 128.0f / 255.0f);
    EXPECT_EQ(channel->sound->priority, 4);
    EXPECT_EQ(channel->detachOnStop, 1);
    // A settings id without a record fails and leaves the record unlocked.
    AddSound(2, Wave(), 0, 8, 10);
    EXPECT_EQ(SnSoundManager::PlayDefault(2, nullptr), 0xFFFF);
    EXPECT_EQ(g_sounds[2].locks, 0);
}

// SN_CHANNEL_ANY means all channels here. Channel 0 is playing, 1 is attached but already stopped,
// so it raises nothing, and 5 has no sound. Both sounds were started with detach off, so the stop
// is not followed by DETACHED.
TEST_F(SnSoundManagerTest, StopEveryChannelTouchesOnlyAttachedOnes) {
    AddSound(1, Wave(5000));
    uint16_t a = 0, b = 1;
    ASSERT_EQ(Play(1, &a, 0, false), 0);
    ASSERT_EQ(Play(1, &b, 0, false), 0);
    SnSoundManager::Stop(b);
    // Set by hand as a marker: it would not survive if the stop also worked on channels without a
    // sound.
    SnSoundManager::GetChannel(5)->ended = 1; // a free channel: not asked
    g_events.clear();
    EXPECT_EQ(SnSoundManager::Stop(SN_CHANNEL_ANY), 0);
    EXPECT_EQ(EventsOf(0), std::vector<uint32_t>{SN_EVENT_STOPPED});
    EXPECT_TRUE(EventsOf(1).empty());
    EXPECT_EQ(SnSoundManager::GetChannel(5)->ended, 1);
    EXPECT_EQ(SnSoundManager::Stop(40), SN_ERR_BAD_CHANNEL);
    EXPECT_EQ(SnSoundManager::Pause(40), SN_ERR_BAD_CHANNEL);
}

// The sound lasts 300 ms and the two frames add up to 400. The second update takes the kit past
// the end but raises nothing, and the channel still counts as playing. The third update notices
// the end, raises both events and releases the sound's lock.
TEST_F(SnSoundManagerTest, NaturalEndRaisesFinishedThenDetachedAtTheNextUpdate) {
    AddSound(1, Wave(300));
    uint16_t channel = 3;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    Frame(200);
    Frame(200); // the sound ends within this frame's sound-system update
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(SnSoundManager::IsPlaying(3), 1);
    Frame(16);
    EXPECT_EQ(EventsOf(3), (std::vector<uint32_t>{SN_EVENT_FINISHED, SN_EVENT_DETACHED}));
    EXPECT_EQ(SnSoundManager::IsPlaying(3), 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(3), 0xFFFFFFFF);
    EXPECT_EQ(g_sounds[1].locks, 0);
    // The maximum is a high-water mark: it stays 1 although nothing plays any more.
    EXPECT_EQ(SnSoundManager::GetMaxChannelsPlaying(), 1);
}

// Position follows the reported frame times, not the number of updates: ten frames of 0 ms leave
// it at 0. Then 31 frames of 16 ms give 496 of the 500 ms, the next one crosses the end, and the
// one after that reports it.
TEST_F(SnSoundManagerTest, TheFrameTimeMovesTheKitOn) {
    AddSound(1, Wave(500));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    for (int i = 0; i < 10; ++i)
        Frame(0); // frames that take no time play nothing
    EXPECT_EQ(R0SoundChannelGetPosition(SnSoundManager::GetChannel(0)->systemChannel), 0u);
    for (int i = 0; i < 31; ++i)
        Frame(16); // 496 ms
    EXPECT_EQ(R0SoundChannelGetPosition(SnSoundManager::GetChannel(0)->systemChannel), 496u);
    Frame(16); // the kit reaches the end in this frame's update
    EXPECT_TRUE(g_events.empty());
    Frame(16);
    EXPECT_EQ(EventsOf(0), (std::vector<uint32_t>{SN_EVENT_FINISHED, SN_EVENT_DETACHED}));
    EXPECT_EQ(SnSoundManager::IsPlaying(0), 0);
}

// The first pass replays while the sound is playing, the second after a stop. In both the sound
// stays attached, so neither ATTACHED nor DETACHED appears and the lock count remains 1. Only the
// playing case raises STOPPED before STARTED.
TEST_F(SnSoundManagerTest, ReplayingTheSameSoundDoesNotReload) {
    AddSound(1, Wave(5000));
    uint16_t channel = 2;
    ASSERT_EQ(Play(1, &channel, 0, false), 0);
    EXPECT_EQ(g_sounds[1].locks, 1);
    for (bool stopFirst : {false, true}) {
        if (stopFirst)
            SnSoundManager::Stop(2);
        g_events.clear();
        ASSERT_EQ(Play(1, &channel, 0, false), 0);
        std::vector<uint32_t> expected = {SN_EVENT_STARTED};
        if (!stopFirst)
            expected.insert(expected.begin(), SN_EVENT_STOPPED);
        EXPECT_EQ(EventsOf(2), expected);
        EXPECT_EQ(g_sounds[1].locks, 1);
    }
}

// The upper limit applies to the stored value, so 1.5 reads back as 1. A negative volume is stored
// as given, and it is the kit that ends up with 0.
TEST_F(SnSoundManagerTest, VolumeIsCappedAtOneAndKeptAsGivenBelow) {
    AddSound(1, Wave(5000));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel), 0);
    HostAudioSystem* kit = R0SoundSystemGetKit();
    HostAudioChannel kitChannel = SnSoundManager::GetChannel(0)->systemChannel->channel;
    // Starts at a value no channel should report, so a read that wrote nothing would show up in
    // the comparison.
    float kitVolume = -5;
    EXPECT_EQ(SnSoundManager::SetVolume(0, 1.5f), 0);
    EXPECT_EQ(SnSoundManager::GetVolume(0), 1.0f);
    HostAudioChannelGetVolume(kit, kitChannel, &kitVolume);
    EXPECT_EQ(kitVolume, 1.0f);
    EXPECT_EQ(SnSoundManager::SetVolume(0, -1.0f), 0);
    EXPECT_EQ(SnSoundManager::GetVolume(0), -1.0f);
    HostAudioChannelGetVolume(kit, kitChannel, &kitVolume);
    EXPECT_EQ(kitVolume, 0.0f);
    EXPECT_EQ(SnSoundManager::SetVolume(40, 0.5f), SN_ERR_BAD_CHANNEL);
    EXPECT_EQ(SnSoundManager::GetVolume(40), 0.0f);
}

// The cues lie at samples 80 to 480, that is 10 to 60 ms, all inside the 100 ms frame. A channel
// keeps five per frame, so cue0 to cue4 arrive in order and cue5 is lost. The value carries the
// key made from the cue's name.
TEST_F(SnSoundManagerTest, SyncPointsArriveAsKeyIdsAndASixthInOneFrameIsDropped) {
    std::vector<TestWaveCue> cues;
    for (uint32_t i = 0; i < 6; ++i)
        cues.push_back({i + 1, 80 * (i + 1), "cue" + std::to_string(i)}); // 10 ms apart
    AddSound(1, Wave(1000, cues));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    Frame(100); // all six pass in the sound-system update of this frame
    EXPECT_TRUE(g_events.empty());
    Frame(16);
    ASSERT_EQ(g_events.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_events[i].event, SN_EVENT_SYNC);
        EXPECT_EQ(g_events[i].value, UtDictKeyFromName(("cue" + std::to_string(i)).c_str()));
    }
}

// The specially named cue sits at sample 800, or 100 ms, far before the end of the 1000 ms wave.
// Passing it counts as a stop, so the channel reports STOPPED and not FINISHED.
TEST_F(SnSoundManagerTest, EndPlayOffsetSilencesAndStops) {
    AddSound(1, Wave(1000, {{1, 800, R0_SOUND_END_PLAY_OFFSET}}));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    Frame(150);
    Frame(16);
    EXPECT_EQ(EventsOf(0), (std::vector<uint32_t>{SN_EVENT_STOPPED, SN_EVENT_DETACHED}));
}

// Sound 1 loops through its record and is still playing after 500 ms, five times its length. Sound
// 2 then takes the same channel without settings. Its loop count must go back to 0, or the final
// 150 ms would not finish a 100 ms sound.
TEST_F(SnSoundManagerTest, SoundWithoutSettingsDoesNotInheritThePreviousLoops) {
    g_settings[1] = SnSoundSettingsRecord{SN_SOUND_LOOP_FOREVER, 255, 0, 0, 1, 100, 0, 0, 0};
    AddSound(1, Wave(100), 0, 0, 1);
    AddSound(2, Wave(100));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel, 0, true, SN_SETTINGS_OF_SOUND), 0);
    Frame(500);
    EXPECT_EQ(SnSoundManager::IsPlaying(0), 1); // looping
    ASSERT_EQ(Play(2, &channel), 0);
    EXPECT_EQ(SnSoundManager::GetChannel(0)->settings.loopCount, 0);
    g_events.clear();
    Frame(150);
    Frame(16);
    EXPECT_EQ(EventsOf(0), (std::vector<uint32_t>{SN_EVENT_FINISHED, SN_EVENT_DETACHED}));
}

TEST_F(SnSoundManagerTest, PauseAndResumeRaiseOnlyOnChange) {
    AddSound(1, Wave(5000));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    SnSoundManager::Pause(0);
    SnSoundManager::Pause(0);
    SnSoundManager::Resume(0);
    SnSoundManager::Resume(0);
    SnSoundManager::Pause(3); // nothing attached
    EXPECT_EQ(EventsOf(0), (std::vector<uint32_t>{SN_EVENT_PAUSED, SN_EVENT_RESUMED}));
    EXPECT_TRUE(EventsOf(3).empty());
}

// The channel gives up its old sound before the new one is tried, so a failure does not bring the
// old one back. Both locks have to be released, that of the replaced sound and that of the one
// that failed.
TEST_F(SnSoundManagerTest, FailedAttachLeavesTheChannelDetached) {
    AddSound(1, Wave(5000));
    AddSound(2, std::vector<uint8_t>(64, 1)); // not a sound the kit can read
    uint16_t channel = 4;
    ASSERT_EQ(Play(1, &channel), 0);
    g_events.clear();
    EXPECT_EQ(Play(2, &channel), SN_ERR_ATTACH);
    EXPECT_EQ(EventsOf(4), (std::vector<uint32_t>{SN_EVENT_STOPPED, SN_EVENT_DETACHED}));
    EXPECT_EQ(SnSoundManager::GetChannel(4)->systemChannel, nullptr);
    EXPECT_EQ(g_sounds[1].locks, 0);
    EXPECT_EQ(g_sounds[2].locks, 0);
}

TEST_F(SnSoundManagerTest, PlaysSoundFiles) {
    TempTree tree;
    std::vector<uint8_t> wave = Wave(500);
    tree.WriteFile("theme.wav", std::string(wave.begin(), wave.end()));
    std::string path = tree.At("theme.wav");
    std::string missing = tree.At("none.wav");
    uint16_t channel = SN_CHANNEL_ANY;
    // Each row must fail with its own result and without raising an event. A file has no sound
    // record, so asking for the record's settings, priority or last channel cannot work, and
    // settings id 55 is absent from the emptied settings map.
    struct Case {
        const char* name;
        uint16_t channel;
        uint32_t settings;
        uint16_t priority;
        int32_t result;
    } cases[] = {
        {missing.c_str(), SN_CHANNEL_ANY, SN_SETTINGS_NONE, 1, SN_ERR_ATTACH},
        {path.c_str(), SN_CHANNEL_ANY, SN_SETTINGS_OF_SOUND, 1, SN_ERR_FILE_SETTINGS},
        {path.c_str(), SN_CHANNEL_LAST, SN_SETTINGS_NONE, 1, SN_ERR_ATTACH},
        {path.c_str(), SN_CHANNEL_ANY, SN_SETTINGS_NONE, SN_PRIORITY_OF_SOUND, SN_ERR_ATTACH},
        {path.c_str(), 40, SN_SETTINGS_NONE, 1, SN_ERR_BAD_CHANNEL},
        {path.c_str(), SN_CHANNEL_ANY, 55, 1, -3008},
    };
    for (const Case& c : cases) {
        channel = c.channel;
        EXPECT_EQ(SnSoundManager::PlayFile(0x4000FFFE, c.name, &channel, c.settings, c.priority,
                                           true, nullptr),
                  c.result)
            << c.name << " " << c.channel;
    }
    EXPECT_TRUE(g_events.empty());
    channel = SN_CHANNEL_ANY;
    ASSERT_EQ(SnSoundManager::PlayFile(0x4000FFFE, path.c_str(), &channel, SN_SETTINGS_NONE, 2,
                                       true, nullptr),
              0);
    // Getting channel 0 also shows that the failed calls before it left no channel occupied.
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(EventsOf(0), (std::vector<uint32_t>{SN_EVENT_ATTACHED, SN_EVENT_STARTED}));
    // A file sound reports no sound id although one was passed to PlayFile; IsFileSound is how it
    // is recognised.
    EXPECT_EQ(SnSoundManager::GetSoundID(0), 0xFFFFFFFF);
    EXPECT_TRUE(SnSoundManager::GetChannel(0)->sound->IsFileSound());
    Frame(600);
    Frame(16);
    EXPECT_EQ(EventsOf(0).back(), SN_EVENT_DETACHED);
}

TEST_F(SnSoundManagerTest, ListenerAndSourcesFollowTheirObjects) {
    g_settings[1] = SnSoundSettingsRecord{0, 255, SN_SOUND_MODE_3D, 0, 1, 100, 0, 0, 0};
    AddSound(1, Wave(5000), 0, 0, 1);
    FakeObject listener{MpVector3D(0, 0, 0)}, source{MpVector3D(10, 0, 0)};
    SnSoundManager::SetListener(AsObject(&listener));
    SnSoundManager::SetListenerVelocity(true);
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel, 0, true, SN_SETTINGS_OF_SOUND, AsObject(&source)), 0);
    HostAudioSystem* kit = R0SoundSystemGetKit();
    HostAudioChannel kitChannel = SnSoundManager::GetChannel(0)->systemChannel->channel;
    HostAudioVector at{}, velocity{}, forward{}, up{};
    HostAudioChannelGet3DAttributes(kit, kitChannel, &at, &velocity);
    EXPECT_EQ(at.x, 10.0f); // placed where its object stood

    // Both objects move 2 units in a frame of 100 ms, so their velocities come out as 2 / 0.1 = 20
    // units per second.
    listener.position = MpVector3D(0, 0, 2);
    source.position = MpVector3D(12, 0, 0);
    Frame(100);
    HostAudioSystemGet3DListenerAttributes(kit, 0, &at, &velocity, &forward, &up);
    EXPECT_EQ(at.z, 2.0f);
    EXPECT_FLOAT_EQ(velocity.z, 20.0f);
    EXPECT_EQ(forward.x, 1.0f);
    EXPECT_EQ(up.z, 1.0f);
    HostAudioChannelGet3DAttributes(kit, kitChannel, &at, &velocity);
    EXPECT_EQ(at.x, 12.0f);
    EXPECT_FLOAT_EQ(velocity.x, 20.0f);

    // The manager keeps plain pointers to scene objects, so it must be told when one goes away.
    // The channel plays on without an object, and its position can then be set directly.
    SnSoundManager::ObjectDestroyed(AsObject(&source));
    EXPECT_EQ(SnSoundManager::GetChannel(0)->object, nullptr);
    SnSoundManager::ObjectDestroyed(AsObject(&listener));
    EXPECT_EQ(SnSoundManager::GetListener(), nullptr);
    EXPECT_EQ(SnSoundManager::SetChannelPosition(0, MpVector3D(5, 6, 7)), 0);
    HostAudioChannelGet3DAttributes(kit, kitChannel, &at, &velocity);
    EXPECT_EQ(at.y, 6.0f);
    EXPECT_EQ(SnSoundManager::SetChannelPosition(40, MpVector3D(5, 6, 7)), SN_ERR_BAD_CHANNEL);
}

// The group is chosen before anything plays on channel 1, so the manager has to remember it and
// apply it when a kit channel appears.
TEST_F(SnSoundManagerTest, GroupsFollowTheChannel) {
    AddSound(1, Wave(5000));
    EXPECT_EQ(SnSoundManager::SetChannelGroup(1, "Voices"), 0);
    uint16_t channel = 1;
    ASSERT_EQ(Play(1, &channel), 0);
    HostAudioChannelGroup* group = nullptr;
    HostAudioChannelGetChannelGroup(R0SoundSystemGetKit(),
                                    SnSoundManager::GetChannel(1)->systemChannel->channel, &group);
    char name[16];
    HostAudioChannelGroupGetName(group, name, sizeof(name));
    EXPECT_STREQ(name, "Voices");
    EXPECT_EQ(SnSoundManager::SetGroupVolume("Voices", 0.5f), 0);
    // The prepared failure hits the next group creation. "Voices" already exists, so a new name is
    // needed to reach it.
    HostAudioFailNext(HOST_AUDIO_OP_CREATE_CHANNEL_GROUP, HOST_AUDIO_ERR_MEMORY);
    EXPECT_EQ(SnSoundManager::SetGroupVolume("Other", 0.5f), SN_ERR_GROUP);
    EXPECT_EQ(SnSoundManager::SetChannelGroup(40, "Voices"), SN_ERR_BAD_CHANNEL);
}

TEST_F(SnSoundManagerTest, ReinitDetachesEverythingQuietly) {
    AddSound(1, Wave(5000));
    uint16_t channel = 0;
    ASSERT_EQ(Play(1, &channel, 0, false), 0);
    g_events.clear();
    SnSoundManager::Reinit();
    EXPECT_TRUE(g_events.empty()); // callbacks are removed first
    EXPECT_EQ(g_sounds[1].locks, 0);
    EXPECT_EQ(SnSoundManager::GetChannel(0)->systemChannel, nullptr);
}

// Saving is disabled by the service; the engine's own service reads the
// "DisableSaveSoundSetting" flag of the system configuration.
TEST_F(SnSoundManagerTest, MixerIsSavedAndRestoredUnlessDisabled) {
    // SetUp initialised the manager before any mixer device existed. Each round needs an Init that
    // finds the device and a Shutdown that may put its volume back.
    SnSoundManager::Shutdown();
    uint32_t device = HostMixerAddDevice();
    uint32_t speakers = HostMixerAddLine(device, HOST_MIXER_NONE, HOST_MIXER_DST_SPEAKERS, "Spk");
    uint32_t volume = HostMixerAddControl(device, speakers, HOST_MIXER_CONTROL_VOLUME, 1, 1000);
    const struct {
        bool engineServices;
        bool disabled;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& c : cases) {
        // Two switches lead to the same setting: the flag behind the test service, or the system
        // configuration when null selects the engine's own service. Each round sets just the one
        // that its services read.
        g_mixerDisabled = c.disabled && !c.engineServices;
        R0ConfigResetDefaults();
        if (c.disabled && c.engineServices)
            R0GetSystemConfig()->flags |= R0_CONFIG_DISABLE_SAVE_SOUND_SETTING;
        SnSoundManagerSetServices(c.engineServices ? nullptr : &kServices);
        ASSERT_EQ(SnSoundManager::Init(32), 0);
        uint32_t changed = 5;
        HostMixerSetValues(device, volume, &changed, 1);
        SnSoundManager::Shutdown();
        uint32_t value = 0;
        HostMixerGetValues(device, volume, &value, 1);
        // The volume is 1000 at Init and is changed to 5 before Shutdown. With saving on it
        // returns to 1000; with saving disabled the 5 stays, so the next line sets it back for the
        // following round.
        EXPECT_EQ(value, c.disabled ? 5u : 1000u) << c.engineServices << c.disabled;
        HostMixerSetValues(device, volume, std::vector<uint32_t>{1000}.data(), 1);
    }
    R0ConfigResetDefaults();
    SnSoundManagerSetServices(&kServices);
    // Leaves the manager running with the test services, as TearDown expects.
    ASSERT_EQ(SnSoundManager::Init(32), 0);
}
