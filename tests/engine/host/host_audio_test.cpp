#include "engine/host/host_audio_fake.h"
#include "tests/support/temp_tree.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One callback as it arrived. For a sync point the value is its index in offset order.
struct Event {
    HostAudioChannel channel;
    int32_t type;
    int32_t value;
};
// Global because the callback is a plain function that gets no pointer to the test. The fixture
// empties it before each test.
std::vector<Event> g_events;

int32_t RecordEvent(HostAudioChannel channel, int32_t type, int32_t value) {
    g_events.push_back({channel, type, value});
    return 0;
}

// The size field carries the size of the struct itself. The length is the number of bytes to read,
// and the offset says where they start in a file; the remaining fields stay zero.
HostAudioCreateInfo Info(uint32_t length, uint32_t offset = 0) {
    HostAudioCreateInfo info{};
    info.size = sizeof(info);
    info.length = length;
    info.fileOffset = offset;
    return info;
}

class HostAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before the create call, so a pool, an injected failure or a system from
        // an earlier test cannot affect this one.
        HostAudioReset();
        g_events.clear();
        ASSERT_EQ(HostAudioSystemCreate(&system), HOST_AUDIO_OK);
        // The 100 is the number of channels; a test below uses 2 and runs out at the third sound.
        ASSERT_EQ(HostAudioSystemInit(system, 100, 0, nullptr), HOST_AUDIO_OK);
    }
    // A reset and not a release, so it also works after a test that has released the system
    // itself.
    void TearDown() override { HostAudioReset(); }

    // Callers pass a temporary vector that is gone once the statement ends, so the sound has to
    // hold its own data by the time the create call returns. A failed create is reported and gives
    // null.
    HostAudioSound* FromMemory(const std::vector<uint8_t>& bytes, uint32_t mode = 0) {
        HostAudioCreateInfo info = Info(uint32_t(bytes.size()));
        HostAudioSound* sound = nullptr;
        EXPECT_EQ(HostAudioSystemCreateSound(system, bytes.data(), mode | HOST_AUDIO_OPENMEMORY,
                                             &info, &sound),
                  HOST_AUDIO_OK);
        return sound;
    }

    // Starts the channel paused, sets both callbacks and only then lets it run, so no cue or
    // ending can pass before there is a callback to report it. The -1 leaves the choice of channel
    // to the system.
    HostAudioChannel Play(HostAudioSound* sound) {
        HostAudioChannel channel = 0;
        EXPECT_EQ(HostAudioSystemPlaySound(system, -1, sound, true, &channel), HOST_AUDIO_OK);
        HostAudioChannelSetCallback(system, channel, HOST_AUDIO_CALLBACK_END, RecordEvent);
        HostAudioChannelSetCallback(system, channel, HOST_AUDIO_CALLBACK_SYNCPOINT, RecordEvent);
        HostAudioChannelSetPaused(system, channel, false);
        return channel;
    }

    // Moving the clock raises nothing by itself; the update that follows delivers what has come
    // due.
    void Run(uint32_t ms) {
        HostAudioAdvanceTime(ms);
        HostAudioSystemUpdate(system);
    }

    HostAudioSystem* system = nullptr;
};

// One second at 8000 Hz with cues at 250 ms ("first") and 600 ms ("second").
std::vector<uint8_t> TwoCueWave() {
    // The cues are given as id, sample offset and name, with the later one first, so the order of
    // the sync points has to come from sorting. At 8000 samples a second, 2000 samples are 250 ms
    // and 4800 are 600 ms.
    return TestWaveBuild(8000, 1, 8000, {{7, 4800, "second"}, {3, 2000, "first"}});
}

} // namespace

TEST_F(HostAudioTest, DecodesLengthAndNamedSyncPointsInOffsetOrder) {
    HostAudioSound* sound = FromMemory(TwoCueWave());
    ASSERT_NE(sound, nullptr);
    uint32_t length = 0;
    HostAudioSoundGetLength(sound, &length);
    EXPECT_EQ(length, 1000u);
    int32_t count = 0;
    HostAudioSoundGetNumSyncPoints(sound, &count);
    ASSERT_EQ(count, 2);
    char name[256];
    uint32_t offset = 0;
    EXPECT_EQ(HostAudioSoundGetSyncPoint(sound, 0, name, sizeof(name), &offset), HOST_AUDIO_OK);
    EXPECT_STREQ(name, "first");
    EXPECT_EQ(offset, 250u);
    // Four bytes hold three letters and the terminator; a name that is cut still counts as
    // success.
    EXPECT_EQ(HostAudioSoundGetSyncPoint(sound, 1, name, 4, &offset), HOST_AUDIO_OK);
    EXPECT_STREQ(name, "sec"); // cut to the buffer
    EXPECT_EQ(offset, 600u);
    // With two points the valid indices are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(HostAudioSoundGetSyncPoint(sound, 2, name, sizeof(name), &offset),
              HOST_AUDIO_ERR_BADPARAM);
}

TEST_F(HostAudioTest, PlaysForItsLengthInVirtualTimeWithCallbacksOnlyInUpdate) {
    HostAudioSound* sound = FromMemory(TwoCueWave());
    HostAudioChannel channel = Play(sound);
    // One millisecond short of the first cue.
    Run(249);
    EXPECT_TRUE(g_events.empty());
    HostAudioAdvanceTime(1); // 250: the first cue, raised by the update only
    EXPECT_TRUE(g_events.empty());
    HostAudioSystemUpdate(system);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].type, HOST_AUDIO_CALLBACK_SYNCPOINT);
    EXPECT_EQ(g_events[0].value, 0);
    EXPECT_EQ(g_events[0].channel, channel);
    uint32_t position = 0;
    HostAudioChannelGetPosition(system, channel, &position);
    EXPECT_EQ(position, 250u);
    // 250 + 749 = 999, one millisecond before the end of the sound.
    Run(749); // 999: the second cue, not yet the end
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].value, 1);
    bool playing = false;
    EXPECT_EQ(HostAudioChannelIsPlaying(system, channel, &playing), HOST_AUDIO_OK);
    EXPECT_TRUE(playing);
    Run(1);
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[2].type, HOST_AUDIO_CALLBACK_END);
    // The handle dies with the end of the sound, so the query fails, but it still writes false
    // over the true left from the query before.
    EXPECT_EQ(HostAudioChannelIsPlaying(system, channel, &playing), HOST_AUDIO_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
}

TEST_F(HostAudioTest, PausedChannelsHoldTheirPlaceAndLoopsRepeatSyncPoints) {
    HostAudioSound* sound = FromMemory(TwoCueWave());
    HostAudioChannel channel = Play(sound);
    // A paused channel keeps its position, so five seconds pass without a cue and playing later
    // starts from zero.
    HostAudioChannelSetPaused(system, channel, true);
    Run(5000);
    EXPECT_TRUE(g_events.empty());
    HostAudioChannelSetPaused(system, channel, false);
    HostAudioChannelSetMode(system, channel, HOST_AUDIO_LOOP_NORMAL);
    // The loop count is the number of repeats after the first turn.
    HostAudioChannelSetLoopCount(system, channel, 1); // plays twice
    Run(1500);
    ASSERT_EQ(g_events.size(), 3u); // 250, 600, then 1250 of the second turn
    uint32_t position = 0;
    HostAudioChannelGetPosition(system, channel, &position);
    // 1500 ms less one full turn of 1000.
    EXPECT_EQ(position, 500u);
    int32_t loops = -5;
    HostAudioChannelGetLoopCount(system, channel, &loops);
    // The count goes down with each repeat, so in the second and last turn it is 0. The start
    // value -5 shows that the call wrote it.
    EXPECT_EQ(loops, 0);
    // Brings the total to 2100 ms, past the second cue of the second turn at 1600 and the end at
    // 2000.
    Run(600);
    ASSERT_EQ(g_events.size(), 5u);
    EXPECT_EQ(g_events[3].type, HOST_AUDIO_CALLBACK_SYNCPOINT);
    EXPECT_EQ(g_events[4].type, HOST_AUDIO_CALLBACK_END);

    // Looping for ever never ends, however long the step.
    HostAudioChannel forever = Play(sound);
    HostAudioChannelSetMode(system, forever, HOST_AUDIO_LOOP_NORMAL);
    // A count of -1 repeats without end. The step below covers 10000 turns at once, and the
    // channel must still be playing after it.
    HostAudioChannelSetLoopCount(system, forever, -1);
    g_events.clear();
    Run(10000000);
    bool playing = false;
    EXPECT_EQ(HostAudioChannelIsPlaying(system, forever, &playing), HOST_AUDIO_OK);
    EXPECT_TRUE(playing);
}

TEST_F(HostAudioTest, RefusesDamagedOrForeignData) {
    std::vector<uint8_t> good = TwoCueWave();
    // Copies the good wave and overwrites a few bytes at an offset, so each damaged version
    // differs from a working file in one place. The patch must lie inside the wave, as the copy
    // does not grow.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + long(at));
        return copy;
    };
    // 40 bytes end in the middle of the data chunk's header, which starts at 12 + 24 = 36.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 40);
    // Offset 8 holds the form type, where "WAVE" has to stand.
    std::vector<uint8_t> notWave = with(8, {'A', 'V', 'I', ' '});
    // Offset 20 is the format tag, and 3 means floating-point samples.
    std::vector<uint8_t> floatFormat = with(20, {3, 0});
    // Offset 16 is the size of the format chunk, here far larger than the file.
    std::vector<uint8_t> hugeChunk = with(16, {0xFF, 0xFF, 0xFF, 0x7F});
    // Offset 24 is the sample rate; a rate of zero would give no length in time.
    std::vector<uint8_t> zeroRate = with(24, {0, 0, 0, 0});
    // The cue chunk starts after RIFF(12) + fmt (24) + data (8 + 16000).
    std::vector<uint8_t> cueOverflow = with(12 + 24 + 8 + 16000 + 8, {0xFF, 0xFF, 0xFF, 0x0F});
    for (const auto* bytes :
         {&truncated, &notWave, &floatFormat, &hugeChunk, &zeroRate, &cueOverflow}) {
        HostAudioCreateInfo info = Info(uint32_t(bytes->size()));
        // Starts as a non-null value, so the null check below shows that a failed create clears
        // the result.
        HostAudioSound* sound = reinterpret_cast<HostAudioSound*>(1);
        EXPECT_EQ(
            HostAudioSystemCreateSound(system, bytes->data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
            HOST_AUDIO_ERR_FORMAT);
        EXPECT_EQ(sound, nullptr);
    }
    // Memory data needs its length.
    HostAudioSound* sound = nullptr;
    EXPECT_EQ(
        HostAudioSystemCreateSound(system, good.data(), HOST_AUDIO_OPENMEMORY, nullptr, &sound),
        HOST_AUDIO_ERR_BADPARAM);
}

TEST_F(HostAudioTest, OpensFilesFileRegionsAndWideNames) {
    std::vector<uint8_t> wave = TwoCueWave();
    // Puts the wave 100 bytes into a larger file with filler on both sides, so reading from the
    // wrong offset finds no wave header.
    std::vector<uint8_t> bank(100, 0xAA);
    bank.insert(bank.end(), wave.begin(), wave.end());
    bank.resize(bank.size() + 50, 0xBB);
    TempTree tree;
    tree.WriteFile("bank.bin", std::string(bank.begin(), bank.end()));
    tree.WriteFile("plain.wav", std::string(wave.begin(), wave.end()));
    std::string bankPath = tree.At("bank.bin");
    std::string soundPath = tree.At("plain.wav");

    HostAudioSound* sound = nullptr;
    HostAudioCreateInfo region = Info(uint32_t(wave.size()), 100);
    EXPECT_EQ(HostAudioSystemCreateSound(system, bankPath.c_str(), HOST_AUDIO_CREATESTREAM, &region,
                                         &sound),
              HOST_AUDIO_OK);
    uint32_t length = 0;
    HostAudioSoundGetLength(sound, &length);
    EXPECT_EQ(length, 1000u);

    // The file is 150 bytes longer than the wave, so a region of the wave's length starting at 200
    // runs 50 bytes past the end.
    HostAudioCreateInfo pastEnd = Info(uint32_t(wave.size()), 200);
    EXPECT_EQ(HostAudioSystemCreateSound(system, bankPath.c_str(), 0, &pastEnd, &sound),
              HOST_AUDIO_ERR_FILE_BAD);

    // Widens the path one char at a time, which is right for plain ASCII paths. The flag in the
    // next call tells the system to read the name as 16-bit characters.
    std::u16string wide(soundPath.begin(), soundPath.end());
    EXPECT_EQ(HostAudioSystemCreateSound(system, wide.c_str(), HOST_AUDIO_UNICODE, nullptr, &sound),
              HOST_AUDIO_OK);
    // The log keeps the wide name in narrow form, so it compares equal to the original path.
    EXPECT_EQ(HostAudioCreateLog().back().name.c_str(), soundPath);

    std::string missing = tree.At("missing.wav");
    EXPECT_EQ(HostAudioSystemCreateSound(system, missing.c_str(), 0, nullptr, &sound),
              HOST_AUDIO_ERR_FILE_NOTFOUND);
    // Failed creates are logged too, with their error.
    EXPECT_EQ(HostAudioCreateLog().back().result, HOST_AUDIO_ERR_FILE_NOTFOUND);
}

TEST_F(HostAudioTest, CountsAllocationsAgainstThePool) {
    // The fixture's system is alive, and memory cannot be set up again until it has been released.
    EXPECT_EQ(HostAudioMemoryInitialize(nullptr, 0), HOST_AUDIO_ERR_INITIALIZED);
    HostAudioSystemRelease(system);
    EXPECT_EQ(HostAudioLiveSystemCount(), 0);

    // Static, so the buffer is still there when TearDown resets the audio state after the test
    // body.
    static uint8_t pool[100000];
    ASSERT_EQ(HostAudioMemoryInitialize(pool, sizeof(pool)), HOST_AUDIO_OK);
    ASSERT_EQ(HostAudioSystemCreate(&system), HOST_AUDIO_OK);
    ASSERT_EQ(HostAudioSystemInit(system, 100, 0, nullptr), HOST_AUDIO_OK);
    std::vector<uint8_t> wave = TwoCueWave(); // 16000 bytes decoded
    HostAudioCreateInfo info = Info(uint32_t(wave.size()));
    HostAudioSound* sound = nullptr;
    EXPECT_EQ(HostAudioSystemCreateSound(system, wave.data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
              HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioSystemCreateSound(system, wave.data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
              HOST_AUDIO_ERR_MEMORY);
    uint32_t current = 0, peak = 0;
    HostAudioMemoryGetStats(&current, &peak);
    EXPECT_GT(current, 16000u);
    // The refused sound adds nothing to the peak, so both figures stay equal.
    EXPECT_EQ(peak, current);
    HostAudioSystemRelease(system);
    HostAudioMemoryGetStats(&current, &peak);
    // Releasing the system also gives back the memory of its sound, which the test never releases
    // itself. The peak stays as a record.
    EXPECT_EQ(current, 0u);
    EXPECT_GT(peak, 16000u);
    EXPECT_EQ(HostAudioMemoryInitialize(nullptr, 0), HOST_AUDIO_OK);
    // Starts as the old pool, so the null below proves that the call wrote it.
    void* given = pool;
    HostAudioGetPool(&given, nullptr);
    EXPECT_EQ(given, nullptr);
}

// A failure is armed for one operation, hits the next call of that operation and is then used up:
// the same create call fails first and succeeds right after.
TEST_F(HostAudioTest, InjectedFailuresHitOnlyTheNextCall) {
    std::vector<uint8_t> wave = TwoCueWave();
    HostAudioFailNext(HOST_AUDIO_OP_CREATE_SOUND, HOST_AUDIO_ERR_MEMORY);
    HostAudioCreateInfo info = Info(uint32_t(wave.size()));
    HostAudioSound* sound = nullptr;
    EXPECT_EQ(HostAudioSystemCreateSound(system, wave.data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
              HOST_AUDIO_ERR_MEMORY);
    EXPECT_EQ(HostAudioSystemCreateSound(system, wave.data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
              HOST_AUDIO_OK);
    HostAudioFailNext(HOST_AUDIO_OP_PLAY_SOUND, HOST_AUDIO_ERR_NO_CHANNEL);
    HostAudioChannel channel = 1;
    EXPECT_EQ(HostAudioSystemPlaySound(system, -1, sound, true, &channel),
              HOST_AUDIO_ERR_NO_CHANNEL);
    // A failed play sets the channel to 0, replacing the 1 it held.
    EXPECT_EQ(channel, 0u);
    // The armed code comes back as it was given, here 99. The create call in between succeeds, as
    // it is a different operation.
    HostAudioFailNext(HOST_AUDIO_OP_SYSTEM_INIT, 99);
    HostAudioSystem* second = nullptr;
    ASSERT_EQ(HostAudioSystemCreate(&second), HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioSystemInit(second, 100, 0, nullptr), 99);
    HostAudioSystemRelease(second);
}

TEST_F(HostAudioTest, ChannelsRunOutAndGroupsHoldChannels) {
    HostAudioSystem* small = nullptr;
    ASSERT_EQ(HostAudioSystemCreate(&small), HOST_AUDIO_OK);
    ASSERT_EQ(HostAudioSystemInit(small, 2, 0, nullptr), HOST_AUDIO_OK);
    std::vector<uint8_t> wave = TwoCueWave();
    HostAudioCreateInfo info = Info(uint32_t(wave.size()));
    HostAudioSound* sound = nullptr;
    ASSERT_EQ(HostAudioSystemCreateSound(small, wave.data(), HOST_AUDIO_OPENMEMORY, &info, &sound),
              HOST_AUDIO_OK);
    HostAudioChannel a = 0, b = 0, c = 0;
    EXPECT_EQ(HostAudioSystemPlaySound(small, -1, sound, false, &a), HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioSystemPlaySound(small, -1, sound, false, &b), HOST_AUDIO_OK);
    // Both channels are busy, and a sound that is still playing is not cut off to make room.
    EXPECT_EQ(HostAudioSystemPlaySound(small, -1, sound, false, &c), HOST_AUDIO_ERR_NO_CHANNEL);

    HostAudioChannelGroup* master = nullptr;
    HostAudioChannelGroup* music = nullptr;
    HostAudioSystemGetMasterChannelGroup(small, &master);
    ASSERT_EQ(HostAudioSystemCreateChannelGroup(small, "Music", &music), HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioChannelSetChannelGroup(small, b, music), HOST_AUDIO_OK);
    int32_t count = 0;
    HostAudioChannelGroupGetNumChannels(master, &count);
    // New channels start in the master group, so moving one of the two to the music group leaves
    // one there.
    EXPECT_EQ(count, 1);
    HostAudioChannel found = 0;
    EXPECT_EQ(HostAudioChannelGroupGetChannel(music, 0, &found), HOST_AUDIO_OK);
    EXPECT_EQ(found, b);
    EXPECT_EQ(HostAudioChannelGroupRelease(master), HOST_AUDIO_ERR_BADPARAM);
    // Releasing a group does not stop its channels; they go back to the master group, which then
    // has two again. The master group itself cannot be released.
    EXPECT_EQ(HostAudioChannelGroupRelease(music), HOST_AUDIO_OK);
    HostAudioChannelGroupGetNumChannels(master, &count);
    EXPECT_EQ(count, 2);

    // A stopped channel's handle dies and its slot is reused with a new handle.
    EXPECT_EQ(HostAudioChannelStop(small, a), HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioSystemPlaySound(small, -1, sound, false, &c), HOST_AUDIO_OK);
    // The slot is the same but the handle is new, so the old handle keeps failing and cannot reach
    // the sound that now plays there.
    EXPECT_NE(c, a);
    EXPECT_EQ(HostAudioChannelSetVolume(small, a, 0.5f), HOST_AUDIO_ERR_INVALID_HANDLE);
    // A 2D channel has no 3D attributes; releasing the sound ends its channels.
    HostAudioVector at{1, 2, 3};
    EXPECT_EQ(HostAudioChannelSet3DAttributes(small, c, &at, nullptr), HOST_AUDIO_ERR_NEEDS3D);
    HostAudioSoundRelease(sound);
    bool playing = true;
    EXPECT_EQ(HostAudioChannelIsPlaying(small, c, &playing), HOST_AUDIO_ERR_INVALID_HANDLE);
    HostAudioSystemRelease(small);
}

TEST_F(HostAudioTest, CallbacksMayStopTheirChannel) {
    // A lambda used as a plain function pointer cannot capture, so the system reaches it through a
    // static that is set again on each run.
    static HostAudioSystem* s_system;
    s_system = system;
    HostAudioSound* sound = FromMemory(TwoCueWave());
    HostAudioChannel channel = Play(sound);
    // Replaces the sync point callback that Play set; the one for the end stays in place.
    HostAudioChannelSetCallback(system, channel, HOST_AUDIO_CALLBACK_SYNCPOINT,
                                [](HostAudioChannel c, int32_t type, int32_t value) -> int32_t {
                                    RecordEvent(c, type, value);
                                    return HostAudioChannelStop(s_system, c);
                                });
    // A single update covers both cues and the end, so the stop happens while later events are
    // still due.
    Run(2000);
    ASSERT_EQ(g_events.size(), 1u); // the stop drops the second point and the end
    EXPECT_EQ(g_events[0].type, HOST_AUDIO_CALLBACK_SYNCPOINT);
}
