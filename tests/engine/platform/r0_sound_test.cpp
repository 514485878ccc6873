/*
 * Tests the sound layer against fake audio and mixer kits, checking both what reaches the kit and
 * what comes back to the caller. The fixture starts the sound system with a 1 MiB pool before each
 * test and shuts it down afterwards. A typical test wraps wave bytes in a description record,
 * prepares it, opens a channel on it, plays it and moves time on by hand. Sync and end callbacks
 * and the debug sink write into two file-wide lists that SetUp clears, and the assertions read
 * from there. A description has to pass the prepare step before it is opened, and its bytes stay
 * in scope until the channel is released.
 */
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_string_table.h"
#include "engine/util/ut_debug.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/temp_tree.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Every debug line since the last clear. Tests that expect the same text twice clear it in
// between, or the older line would satisfy the second check.
std::vector<std::string> g_trace;
struct Notice {
    R0SoundChannel* channel;
    std::string syncName; // empty for an end notice
    uint32_t position;    // of the kit channel when the notice came
};
// Kept in order of arrival, so tests can check the sequence of sync and end notices by index.
std::vector<Notice> g_notices;

void Sink(const char* text, void*) {
    g_trace.push_back(text);
}

// The position is read inside the callback, so it tells where the channel stood when the notice
// came and not where the whole update ended.
void OnSync(R0SoundChannel* channel, const char* name, uint32_t length) {
    EXPECT_EQ(std::strlen(name), length);
    g_notices.push_back({channel, name, R0SoundChannelGetPosition(channel)});
}

// The 0 is only a filler: the position of an end notice carries no information.
void OnEnd(R0SoundChannel* channel) {
    g_notices.push_back({channel, "", 0});
}

// Compares whole lines including the newline. A line with a varying part, such as the peak memory
// figure, needs its own prefix search.
bool Traced(const std::string& text) {
    for (const std::string& line : g_trace)
        if (line == text)
            return true;
    return false;
}

// A record holding a description and, after it, the sound bytes.
struct DescriptionRecord {
    // Owns the storage that Get points into. Resizing it may move the bytes, so a pointer taken
    // from Get before a resize must not be used after it.
    std::vector<uint8_t> bytes;

    explicit DescriptionRecord(const std::vector<uint8_t>& sound)
        : bytes(TestSoundDescriptionBytes(sound)) {}
    R0SoundDescription* Get() { return reinterpret_cast<R0SoundDescription*>(bytes.data()); }
    // Passes the full record size as the limit that the description's offsets and lengths are
    // checked against.
    bool Prepare() { return R0SoundDescriptionPrepare(Get(), uint32_t(bytes.size())); }
};

class R0SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The system goes down before the fakes are reset, because it may still hold a kit that
        // belongs to them. TearDown keeps the same order.
        R0SoundSystemUninit(); // whatever an earlier test left running
        HostAudioReset();
        HostMixerReset();
        g_trace.clear();
        g_notices.clear();
        UtDebugSetSink(Sink, nullptr);
        // A fatal failure here makes the test framework skip the test body, so tests can rely on a
        // running system.
        ASSERT_EQ(R0SoundSystemInit(1 << 20), 0);
    }
    void TearDown() override {
        R0SoundSystemUninit();
        UtDebugSetSink(nullptr, nullptr);
        HostAudioReset();
        HostMixerReset();
    }

    // Time in these tests moves only through this call, so notices arrive at repeatable positions.
    void Run(uint32_t ms) { R0SoundSystemUpdate(ms); }

    float KitVolume(R0SoundChannel* channel) {
        // Starts outside the 0 to 1 range the tests expect, so a getter that writes nothing cannot
        // pass for a real volume.
        float volume = -2;
        HostAudioChannelGetVolume(R0SoundSystemGetKit(), channel->channel, &volume);
        return volume;
    }

    bool KitPaused(R0SoundChannel* channel) {
        bool paused = false;
        HostAudioChannelGetPaused(R0SoundSystemGetKit(), channel->channel, &paused);
        return paused;
    }
};

// One second of sound: 8000 frames at 8000 per second. The cues are given in frames, so frame 2000
// lies at 250 ms and frame 4800 at 600 ms.
std::vector<uint8_t> TwoCueWave() {
    return TestWaveBuild(8000, 1, 8000, {{1, 2000, "first"}, {2, 4800, "second"}});
}

} // namespace

TEST_F(R0SoundTest, SecondInitFailsAndLeavesTheFirstWorking) {
    HostAudioSystem* kit = R0SoundSystemGetKit();
    ASSERT_NE(kit, nullptr);
    // No setting is expected to be -1, so a value the kit did not fill in shows up as a mismatch.
    float doppler = -1, distance = -1, rolloff = -1;
    HostAudioSystemGet3DSettings(kit, &doppler, &distance, &rolloff);
    EXPECT_FLOAT_EQ(doppler, 0.0f);
    EXPECT_FLOAT_EQ(distance, 3.28f);
    EXPECT_FLOAT_EQ(rolloff, 1.8f);

    // A refused second init must not replace the kit or create another one. The same pointer and a
    // live count of 1 show that the first system is untouched.
    EXPECT_EQ(R0SoundSystemInit(1 << 20), -1);
    EXPECT_TRUE(Traced("ERROR: R0SoundSystemInit -- was already init'd!\n"));
    EXPECT_EQ(R0SoundSystemGetKit(), kit);
    EXPECT_EQ(HostAudioLiveSystemCount(), 1);

    // Only the rolloff may change. The distance factor is read again because the kit's getter
    // reports the three settings together, and 3.28 has to survive the change.
    R0SoundSystemSetRolloffScale(0.5f);
    HostAudioSystemGet3DSettings(kit, &doppler, &distance, &rolloff);
    EXPECT_FLOAT_EQ(distance, 3.28f);
    EXPECT_FLOAT_EQ(rolloff, 0.5f);
}

TEST_F(R0SoundTest, PoolIsHandedOverAndGivenBack) {
    void* pool = nullptr;
    uint32_t size = 0;
    HostAudioGetPool(&pool, &size);
    EXPECT_NE(pool, nullptr);
    EXPECT_EQ(size, 1u << 20);
    // Shutdown has to take the pool back from the kit as well as release the system, hence the
    // check for a null pool after it.
    EXPECT_EQ(R0SoundSystemUninit(), 0);
    HostAudioGetPool(&pool, &size);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(HostAudioLiveSystemCount(), 0);
    // The trace ends in a figure that depends on the run, so only its beginning is compared: rfind
    // with start 0 finds the text at the front or not at all.
    bool peakTraced = false;
    for (const std::string& line : g_trace)
        peakTraced |=
            line.rfind("R0SoundSystemUninit -- Sound system peak memory usage was ", 0) == 0;
    EXPECT_TRUE(peakTraced);

    // Pool size 0: the kit keeps its own allocator.
    ASSERT_EQ(R0SoundSystemInit(0), 0);
    HostAudioGetPool(&pool, &size);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(R0SoundTest, KitFailuresAtInitLeaveNothingBehind) {
    R0SoundSystemUninit();
    // Each case makes one kit call of the start-up fail. The later the call, the more has to be
    // undone: when the system's own init fails, the pool has been handed over and a system
    // created, and both must be gone afterwards.
    struct Case {
        HostAudioOperation operation;
        const char* trace;
    } cases[] = {
        {HOST_AUDIO_OP_MEMORY_INITIALIZE,
         "ERROR: R0SoundSystemInit -- FMOD_Memory_Initialize() failed.\n"},
        {HOST_AUDIO_OP_SYSTEM_CREATE, "ERROR: R0SoundSystemInit -- FMOD_System_Create() failed.\n"},
        {HOST_AUDIO_OP_SYSTEM_INIT, "ERROR: R0SoundSystemInit -- FMOD_System_Init() failed\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a message can only come from the init under test.
        g_trace.clear();
        HostAudioFailNext(c.operation, HOST_AUDIO_ERR_MEMORY);
        EXPECT_EQ(R0SoundSystemInit(1 << 20), -1);
        EXPECT_TRUE(Traced(c.trace)) << c.trace;
        EXPECT_EQ(R0SoundSystemGetKit(), nullptr);
        EXPECT_EQ(HostAudioLiveSystemCount(), 0);
        // Set to a non-null value first, so that the null found below must have been written by
        // the call.
        void* pool = &pool;
        HostAudioGetPool(&pool, nullptr);
        EXPECT_EQ(pool, nullptr);
    }
    // After three failed attempts a normal init still has to work, which it could not if a
    // half-started system were left registered.
    EXPECT_EQ(R0SoundSystemInit(1 << 20), 0);
}

TEST_F(R0SoundTest, ModeBitsAndTheStreamThreshold) {
    // The hardware flag changes the kit mode only together with 3D: 0x8000050 becomes 0x8000010,
    // while without 3D both rows give 0x8000000. The last two rows sit on either side of the
    // stream threshold: 34463 bytes are opened without the stream flag and 34464 bytes with it.
    struct Case {
        uint16_t mode;
        uint32_t bytes;
        uint32_t kitMode;
    } cases[] = {
        {SN_SOUND_MODE_3D, 2000, 0x8000050 | HOST_AUDIO_OPENMEMORY},
        {SN_SOUND_MODE_3D | SN_SOUND_MODE_HARDWARE, 2000, 0x8000010 | HOST_AUDIO_OPENMEMORY},
        {0, 2000, 0x8000000 | HOST_AUDIO_OPENMEMORY},
        {SN_SOUND_MODE_HARDWARE, 2000, 0x8000000 | HOST_AUDIO_OPENMEMORY},
        {0, 34463, 0x8000000 | HOST_AUDIO_OPENMEMORY},
        {0, 34464, 0x8000000 | HOST_AUDIO_OPENMEMORY | HOST_AUDIO_CREATESTREAM},
    };
    for (const Case& c : cases) {
        // The wave of 100 frames is shorter than the smallest case, so the resize only pads. The
        // record length is thus set freely without touching the sound.
        std::vector<uint8_t> sound = TestWaveBuild(8000, 1, 100);
        sound.resize(c.bytes, 0); // bytes past the RIFF image are not read
        DescriptionRecord record(sound);
        ASSERT_TRUE(record.Prepare());
        R0SoundChannel* channel = R0SoundSystemOpenSound(record.Get(), c.mode, OnSync, OnEnd);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(HostAudioCreateLog().back().mode, c.kitMode) << c.mode << " " << c.bytes;
        EXPECT_EQ(HostAudioCreateLog().back().length, c.bytes);
        // The channel keeps the caller's mode bits, not the kit bits they were turned into.
        EXPECT_EQ(channel->mode, c.mode);
        R0SoundChannelRelease(channel);
    }
}

TEST_F(R0SoundTest, DescriptionsOutsideTheirRecordAreRefused) {
    DescriptionRecord good(TwoCueWave());
    ASSERT_TRUE(good.Prepare());
    // The sound bytes follow the 28-byte description directly.
    EXPECT_EQ(R0SoundDescriptionGetData(good.Get()), good.bytes.data() + 28);
    uint32_t size = uint32_t(good.bytes.size());

    // Two cases aim at 32-bit wrap-around. A data offset of 0xFFFFFFF0 plus a length of 16000
    // would wrap to 15984, and a track offset of 0xFFFFFFFC plus 16 would wrap to 12. Both sums
    // look as if they lay inside the record, so a plain test of offset plus length against the
    // size would accept them.
    struct Case {
        const char* what;
        void (*change)(R0SoundDescription*);
    } cases[] = {
        {"data past the end", [](R0SoundDescription* d) { d->length += 1; }},
        {"data offset wraps", [](R0SoundDescription* d) { d->dataOffset = 0xFFFFFFF0; }},
        {"negative file offset", [](R0SoundDescription* d) { d->fileOffset = -2; }},
        {"track past the end",
         [](R0SoundDescription* d) { d->trackSize = 16, d->trackOffset = 0xFFFFFFFC; }},
        {"track shorter than a record header",
         [](R0SoundDescription* d) { d->trackSize = 4, d->trackOffset = 28; }},
        {"track record bigger than the track",
         [](R0SoundDescription* d) {
             // The track is laid over the first bytes of the sound. Its header takes 8 bytes, so
             // with a data size of 1 it needs 9 and the track offers 8.
             d->trackSize = 8, d->trackOffset = 28;
             reinterpret_cast<uint8_t*>(d)[28 + 4] = 1; // data size 1 in an 8-byte track
         }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh record, so a refusal can only come from its own change. The
        // size taken from the good record holds here too, as both are built from the same wave.
        DescriptionRecord record(TwoCueWave());
        c.change(record.Get());
        EXPECT_FALSE(R0SoundDescriptionPrepare(record.Get(), size)) << c.what;
    }
    // One byte less than the description itself, so its fields may not be read at all.
    EXPECT_FALSE(R0SoundDescriptionPrepare(good.Get(), 27));

    // A track that fits is accepted and found.
    DescriptionRecord withTrack(TwoCueWave());
    withTrack.bytes.resize(withTrack.bytes.size() + 12, 0);
    // The description is fetched again after the resize, since the bytes may have moved.
    withTrack.Get()->trackSize = 12;
    withTrack.Get()->trackOffset = uint32_t(withTrack.bytes.size() - 12);
    // This is byte 4 of the track, the low byte of its data size. The 8-byte header and 4 data
    // bytes fill the 12-byte track exactly, which is the largest record that fits.
    withTrack.bytes[withTrack.bytes.size() - 8] = 4;
    EXPECT_TRUE(withTrack.Prepare());
    EXPECT_EQ(R0SoundDescriptionGetTrack(withTrack.Get()),
              withTrack.bytes.data() + withTrack.bytes.size() - 12);
}

TEST_F(R0SoundTest, ATrackIsPreparedOnlyWithinTheBytesItsKindClaims) {
    // A 29-byte description whose track is itself: its first eight bytes
    // read as a string-table header counting one 280-byte entry.
    std::vector<uint8_t> bytes(29 + 400, 0x5A);
    // With a track offset of 0 the description doubles as its own track, and fileOffset falls
    // where the table header keeps its count. One entry needs 8 + 280 = 288 bytes, while the track
    // claims 29.
    R0SoundDescription d{};
    d.reserved = 11; // kind: string table
    d.fileOffset = 1;
    d.trackSize = 29;
    d.trackOffset = 0;
    std::memcpy(bytes.data(), &d, sizeof d);
    bytes[28] = 0;
    // Taken after the description is in place, so the comparison shows only what the prepare step
    // wrote. The 400 bytes of filler leave room for the 288 bytes an unchecked table would span,
    // so a stray write lands in this vector and is seen.
    const std::vector<uint8_t> before = bytes;
    EXPECT_FALSE(
        R0SoundDescriptionPrepare(reinterpret_cast<R0SoundDescription*>(bytes.data()), 29));
    EXPECT_EQ(bytes, before); // nothing written, past the track or in it
}

TEST_F(R0SoundTest, ADescriptionAtAnyByteOfItsRecordIsReadAndOpened) {
    const std::vector<uint8_t> stored = TestSoundDescriptionBytes(TwoCueWave());
    // The track: a record of four data bytes, or a string table without entries.
    for (uint8_t kind : {uint8_t(0), uint8_t(RS_RECORD_STRING_TABLE)})
        for (uint32_t shift : {1u, 2u, 3u}) {
            // A shift of 1 to 3 bytes puts the description's 32-bit fields off their natural
            // alignment, so the code under test may not read them through plain aligned access.
            std::vector<uint8_t> bytes(stored.size() + shift + 12, 0);
            std::memcpy(bytes.data() + shift, stored.data(), stored.size());
            // A track of 12 bytes after the sound: an 8-byte header and 4 bytes.
            uint8_t* at = bytes.data() + shift;
            const uint32_t trackOffset = uint32_t(stored.size());
            const uint32_t trackSize = 12;
            // Copied byte by byte because the fields are unaligned here, and storing through a
            // uint32_t pointer would be undefined.
            std::memcpy(at + offsetof(R0SoundDescription, trackSize), &trackSize, 4);
            std::memcpy(at + offsetof(R0SoundDescription, trackOffset), &trackOffset, 4);
            at[trackOffset] = kind;
            // The same four header bytes hold the data size of a plain record and the entry count
            // of a string table. A plain record fills the track with 8 + 4 bytes, and an empty
            // table needs only its 8-byte header.
            at[trackOffset + 4] = kind == 0 ? 4 : 0;
            auto* description = reinterpret_cast<R0SoundDescription*>(at);
            // The size counts from the description, so the shift in front of it is left out.
            ASSERT_TRUE(R0SoundDescriptionPrepare(description, uint32_t(stored.size() + 12)))
                << shift;
            EXPECT_EQ(R0SoundDescriptionGetData(description), at + 28);
            EXPECT_EQ(R0SoundDescriptionGetTrack(description), at + trackOffset);
            R0SoundChannel* channel = R0SoundSystemOpenSound(description, 0, nullptr, nullptr);
            ASSERT_NE(channel, nullptr) << shift;
            R0SoundChannelRelease(channel);
        }
}

TEST_F(R0SoundTest, BankSoundsAreStreamedFromTheirRegionOfTheNamedBank) {
    LocationSandbox sandbox; // the resource path is the program folder
    ASSERT_TRUE(sandbox.Ready());
    std::vector<uint8_t> wave = TwoCueWave();
    // The filler on both sides shows that offset and length are honoured: a read from the start of
    // the file would meet 100 bytes of 'x' instead of a wave header.
    std::string bank(100, 'x');
    bank.append(wave.begin(), wave.end());
    bank.append(40, 'y');
    sandbox.Tree().WriteFile("app/voices.bnk", bank);

    // String table 5 with "voices.bnk" as entry 3 and a missing bank as entry 4.
    std::vector<uint32_t> table((8 + 5 * sizeof(RsStoredString)) / 4, 0);
    auto* header = reinterpret_cast<RsStringTableHeader*>(table.data());
    header->tableNumber = 5;
    header->count = 5;
    auto* entries = reinterpret_cast<RsStoredString*>(header + 1);
    for (auto [index, name] : {std::pair<int, const char*>{3, "voices.bnk"}, {4, "gone.bnk"}}) {
        // Only the characters are copied. The terminating zero comes from the table, which was
        // filled with zeros.
        entries[index].length = uint32_t(std::strlen(name));
        entries[index].capacity = 256;
        std::memcpy(entries[index].text, name, std::strlen(name));
    }
    // The table is prepared before it is registered, and a negative result would mean it was
    // refused.
    ASSERT_GE(RsStringTablePrepare(table.data(), uint32_t(table.size() * 4)), 0);
    ASSERT_EQ(RsStringTableRegister(table.data()), 0);

    R0SoundDescription d{};
    d.fileOffset = 100;
    // The upper half of the id is the table number and the lower half the entry: 0x0005 and 0x0003
    // select "voices.bnk" in table 5.
    d.bankNameId = 0x00050003;
    d.length = uint32_t(wave.size());
    // The length may exceed the 28 bytes passed here, because it describes a region of the bank
    // file and not of this record.
    ASSERT_TRUE(R0SoundDescriptionPrepare(&d, sizeof(d)));
    R0SoundChannel* channel = R0SoundSystemOpenSound(&d, SN_SOUND_MODE_3D, OnSync, OnEnd);
    ASSERT_NE(channel, nullptr);
    const HostAudioCreateRecord& created = HostAudioCreateLog().back();
    // The wave is well below the 34464-byte threshold, so it is the bank that makes this a stream,
    // not the size.
    EXPECT_EQ(created.mode, 0x8000050u | HOST_AUDIO_CREATESTREAM);
    EXPECT_EQ(created.fileOffset, 100u);
    EXPECT_EQ(created.length, wave.size());
    EXPECT_EQ(created.name.c_str(), sandbox.Tree().At("app/voices.bnk"));
    ASSERT_TRUE(R0SoundSystemPlay(channel, nullptr, nullptr, nullptr));
    // A single step over the whole second still has to deliver each notice on the way.
    Run(1000);
    EXPECT_EQ(g_notices.size(), 3u); // both sync points and the end
    R0SoundChannelRelease(channel);

    g_trace.clear();
    // The entry exists in the table but no such file does, so the name is resolved and the failure
    // comes from opening it.
    d.bankNameId = 0x00050004; // a bank that is not there
    EXPECT_EQ(R0SoundSystemOpenSound(&d, 0, OnSync, OnEnd), nullptr);
    EXPECT_TRUE(Traced("FMOD_System_CreateStream() FAILED with error 23 -- Possibly needs larger "
                       "sound memory pool!\n"));
    // The table lives in this test's vector, so it is taken out of the registry before the vector
    // goes away.
    EXPECT_EQ(RsStringTableUnregister(table.data()), 0);
}

TEST_F(R0SoundTest, BankSoundWithoutStringTableIsNotOpened) {
    R0SoundDescription d{};
    d.fileOffset = 0;
    d.bankNameId = 0x00050003;
    d.length = 1000;
    // Preparing succeeds without table 5, since the bank name is looked up only on opening. The
    // open then reports the same error 23 as a bank file that does not exist.
    ASSERT_TRUE(R0SoundDescriptionPrepare(&d, sizeof(d)));
    EXPECT_EQ(R0SoundSystemOpenSound(&d, 0, OnSync, OnEnd), nullptr);
    EXPECT_TRUE(Traced("FMOD_System_CreateStream() FAILED with error 23 -- Possibly needs larger "
                       "sound memory pool!\n"));
}

TEST_F(R0SoundTest, KitErrorsOfCreatePassThroughToTheTrace) {
    // A hundred bytes of 7 form no wave. The prepare step accepts them because it checks ranges
    // and not sound data, so the refusal is the kit's own and its error code 4 has to reach the
    // trace.
    std::vector<uint8_t> notWave(100, 7);
    DescriptionRecord record(notWave);
    ASSERT_TRUE(record.Prepare());
    EXPECT_EQ(R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd), nullptr);
    EXPECT_TRUE(Traced("FMOD_System_CreateStream() FAILED with error 4 -- Possibly needs larger "
                       "sound memory pool!\n"));

    // A pool too small for the decoded sound.
    R0SoundSystemUninit();
    // The pool size is given at init, so the running system has to go down first. This init must
    // succeed, or the failure below would not be about the sound.
    ASSERT_EQ(R0SoundSystemInit(80000), 0);
    DescriptionRecord big(TestWaveBuild(8000, 1, 8000)); // 16000 bytes of samples
    ASSERT_TRUE(big.Prepare());
    EXPECT_EQ(R0SoundSystemOpenSound(big.Get(), 0, OnSync, OnEnd), nullptr);
    EXPECT_TRUE(Traced("FMOD_System_CreateStream() FAILED with error 3 -- Possibly needs larger "
                       "sound memory pool!\n"));
}

TEST_F(R0SoundTest, PlaysForTheRealLengthAndReportsBothSyncPoints) {
    DescriptionRecord record(TwoCueWave());
    ASSERT_TRUE(record.Prepare());
    R0SoundChannel* channel = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(R0SoundChannelIsPlaying(channel)); // not played yet
    SnSoundSettings settings;
    settings.Init();
    ASSERT_TRUE(R0SoundSystemPlay(channel, &settings, nullptr, nullptr));
    EXPECT_TRUE(R0SoundChannelIsPlaying(channel));
    // The cues at 250 and 600 ms fall on the ends of frames 10 and 24, and the sound ends with
    // frame 40.
    for (int frame = 0; frame < 40; ++frame)
        Run(25); // 1000 ms in frames of 25
    ASSERT_EQ(g_notices.size(), 3u);
    EXPECT_EQ(g_notices[0].syncName, "first");
    EXPECT_EQ(g_notices[0].position, 250u);
    EXPECT_EQ(g_notices[1].syncName, "second");
    EXPECT_EQ(g_notices[1].position, 600u);
    EXPECT_EQ(g_notices[2].syncName, ""); // the end, at 1000 ms
    // The channel is still a valid object after its end notice. It has merely stopped playing, and
    // the caller still has to release it.
    EXPECT_EQ(g_notices[2].channel, channel);
    EXPECT_FALSE(R0SoundChannelIsPlaying(channel));
    R0SoundChannelRelease(channel);
}

// A level's sounds are made with the level's heap current, and that heap is
// reset at the next level change while the kit goes on.
TEST_F(R0SoundTest, KitRecordsOutliveTheHeapCurrentWhenMade) {
    // Too long for the small buffer that std::string implementations commonly keep inside the
    // object, so storing it takes a heap block. A short name could pass this test without touching
    // a heap.
    const std::string longName = "a sync point whose name is not short";
    DescriptionRecord first(TestWaveBuild(8000, 1, 8000, {{1, 2000, longName}}));
    DescriptionRecord second(TwoCueWave());
    ASSERT_TRUE(first.Prepare());
    ASSERT_TRUE(second.Prepare());
    HostAudioSystem* kit = R0SoundSystemGetKit();
    // Goes to the kit directly instead of through R0SoundSystemOpenSound, so that the block count
    // below covers the kit's records alone and no channel of the sound layer.
    auto create = [&](DescriptionRecord& record) {
        HostAudioCreateInfo info{};
        info.size = sizeof info;
        info.length = record.Get()->length;
        HostAudioSound* sound = nullptr;
        EXPECT_EQ(HostAudioSystemCreateSound(kit, R0SoundDescriptionGetData(record.Get()),
                                             HOST_AUDIO_OPENMEMORY, &info, &sound),
                  HOST_AUDIO_OK);
        return sound;
    };

    R0MemSetCurrentHeap(1);
    // The baseline is taken after heap 1 became current. If the count is unchanged after making a
    // sound, a group and a playing channel, none of their records took a block there.
    const uint32_t blocks = R0MemGetHeapStats(1).blocks;
    HostAudioSound* sound = create(first);
    HostAudioChannelGroup* group = nullptr;
    ASSERT_EQ(HostAudioSystemCreateChannelGroup(kit, "a group whose name is not short", &group),
              HOST_AUDIO_OK);
    HostAudioChannel channel = 0;
    ASSERT_EQ(HostAudioSystemPlaySound(kit, -1, sound, false, &channel), HOST_AUDIO_OK);
    EXPECT_EQ(R0MemGetHeapStats(1).blocks, blocks);
    // Another heap is made current before heap 1 is reset, so that nothing made later is drawn
    // from the heap being emptied.
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(1);

    // A further sound is made after the reset, so the kit adds to its records while the older ones
    // are in place. Their names are then read back whole.
    HostAudioSound* again = create(second);
    char name[64];
    ASSERT_EQ(HostAudioSoundGetSyncPoint(sound, 0, name, sizeof name, nullptr), HOST_AUDIO_OK);
    EXPECT_EQ(name, longName);
    ASSERT_EQ(HostAudioChannelGroupGetName(group, name, sizeof name), HOST_AUDIO_OK);
    EXPECT_STREQ(name, "a group whose name is not short");
    EXPECT_EQ(HostAudioCreateLog().size(), 2u);
    // Twice the length of the playing sound, so the kit passes its sync point and its end using
    // records made before the reset.
    Run(2000);
    EXPECT_EQ(HostAudioSoundRelease(again), HOST_AUDIO_OK);
    EXPECT_EQ(HostAudioSoundRelease(sound), HOST_AUDIO_OK);
}

TEST_F(R0SoundTest, EndPlayOffsetSilencesAndEnds) {
    // The cue at frame 800 lies at 100 ms. Running 200 ms passes it but stays far from the end at
    // 1000 ms, so the single end notice can only come from the cue.
    DescriptionRecord record(TestWaveBuild(8000, 1, 8000, {{1, 800, R0_SOUND_END_PLAY_OFFSET}}));
    ASSERT_TRUE(record.Prepare());
    R0SoundChannel* channel = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    ASSERT_TRUE(R0SoundSystemPlay(channel, nullptr, nullptr, nullptr));
    Run(200);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].syncName, ""); // an end notice, no sync notice
    EXPECT_EQ(KitVolume(channel), 0.0f);
    EXPECT_TRUE(R0SoundChannelIsPlaying(channel)); // silent until stopped
    R0SoundChannelStop(channel);
    EXPECT_FALSE(R0SoundChannelIsPlaying(channel));
    R0SoundChannelRelease(channel);
}

TEST_F(R0SoundTest, SettingsReachTheKitChannel) {
    DescriptionRecord record(TwoCueWave());
    ASSERT_TRUE(record.Prepare());
    R0SoundChannel* channel = R0SoundSystemOpenSound(record.Get(), SN_SOUND_MODE_3D, OnSync, OnEnd);
    SnSoundSettings settings;
    settings.Init();
    // Volumes are held to the range 0 to 1: 1.5 arrives as 1.0 here, and further down -1 becomes 0
    // and 2 becomes 1.
    settings.volume = 1.5f;
    settings.loopCount = SN_SOUND_LOOP_FOREVER;
    settings.mode = SN_SOUND_MODE_3D | SN_SOUND_MODE_LINEAR_ROLLOFF;
    settings.minDistance = 2;
    settings.maxDistance = 50;
    MpVector3D at(1, 2, 3);
    ASSERT_TRUE(R0SoundSystemPlay(channel, &settings, &at, nullptr));
    HostAudioSystem* kit = R0SoundSystemGetKit();
    EXPECT_EQ(KitVolume(channel), 1.0f);
    int32_t loops = 0;
    HostAudioChannelGetLoopCount(kit, channel->channel, &loops);
    EXPECT_EQ(loops, -1);
    uint32_t mode = 0;
    HostAudioChannelGetMode(kit, channel->channel, &mode);
    // The mask includes the logarithmic bit although it is not expected, so the check also fails
    // if both rolloff modes are set at once.
    EXPECT_EQ(mode &
                  (HOST_AUDIO_LOOP_NORMAL | HOST_AUDIO_3D_LINEARROLLOFF | HOST_AUDIO_3D_LOGROLLOFF),
              HOST_AUDIO_LOOP_NORMAL | HOST_AUDIO_3D_LINEARROLLOFF);
    // Play is given a position but no velocity. The 9s make sure that the zero found below was
    // written by the kit.
    HostAudioVector position{}, velocity{9, 9, 9};
    HostAudioChannelGet3DAttributes(kit, channel->channel, &position, &velocity);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(velocity.x, 0.0f);
    float minimum = 0, maximum = 0;
    // The distances are read from the sound, whereas loop count and mode are read from the
    // channel.
    HostAudioSoundGet3DMinMaxDistance(channel->sound, &minimum, &maximum);
    EXPECT_EQ(minimum, 2.0f);
    EXPECT_EQ(maximum, 50.0f);
    R0SoundChannelSetVolume(channel, -1.0f);
    EXPECT_EQ(KitVolume(channel), 0.0f);
    R0SoundChannelSetVolume(channel, 2.0f);
    EXPECT_EQ(KitVolume(channel), 1.0f);
    R0SoundChannelRelease(channel);

    // Operations on a null channel or one not played do nothing.
    R0SoundChannel* idle = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    // The 40 is dropped because the channel has not been played, and so the cursor reads 0.
    R0SoundChannelSetSyncCursor(idle, 40);
    EXPECT_EQ(R0SoundChannelGetSyncCursor(idle), 0u);
    EXPECT_EQ(R0SoundChannelGetPosition(nullptr), 0u);
    R0SoundChannelPause(nullptr);
    R0SoundChannelRelease(idle);
    R0SoundChannelRelease(nullptr);
}

TEST_F(R0SoundTest, SecondPauseAddsItsOwnAndResumeUnpausesAll) {
    DescriptionRecord record(TwoCueWave());
    ASSERT_TRUE(record.Prepare());
    R0SoundChannel* a = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    R0SoundChannel* b = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    R0SoundChannel* c = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    ASSERT_TRUE(R0SoundSystemPlay(a, nullptr, nullptr, nullptr));
    ASSERT_TRUE(R0SoundSystemPlay(c, nullptr, nullptr, "Music"));
    R0SoundChannelPause(c); // paused by its owner: not the system's to resume
    // Counts only what it pauses itself. Two channels have been started, but c is already paused,
    // so the trace says 1.
    R0SoundSystemPause();
    EXPECT_TRUE(Traced("R0SoundSystemPause: 1 channels paused\n"));
    EXPECT_TRUE(KitPaused(a));
    // Started after the first pause and therefore not covered by it. The second pause finds b
    // alone running, while a is already held.
    ASSERT_TRUE(R0SoundSystemPlay(b, nullptr, nullptr, "Music"));
    // The second pause traces the very same text as the first, so the old line has to go before
    // the check.
    g_trace.clear();
    R0SoundSystemPause();
    EXPECT_TRUE(Traced("R0SoundSystemPause: 1 channels paused\n"));
    EXPECT_TRUE(KitPaused(b));
    // Resumes what both system pauses stopped, a and b, hence 2 sounds. The pause its owner put on
    // c stays.
    R0SoundSystemResume();
    EXPECT_TRUE(Traced("R0SoundSystemResume 2 sounds\n"));
    EXPECT_FALSE(KitPaused(a));
    EXPECT_FALSE(KitPaused(b));
    EXPECT_TRUE(KitPaused(c));
    for (R0SoundChannel* channel : {a, b, c})
        R0SoundChannelRelease(channel);
}

TEST_F(R0SoundTest, GroupsAreMadeOnFirstUseAndFoundByExactName) {
    DescriptionRecord record(TwoCueWave());
    ASSERT_TRUE(record.Prepare());
    R0SoundChannel* channel = R0SoundSystemOpenSound(record.Get(), 0, OnSync, OnEnd);
    ASSERT_TRUE(R0SoundSystemPlay(channel, nullptr, nullptr, "Music"));
    HostAudioChannelGroup* group = nullptr;
    HostAudioChannelGetChannelGroup(R0SoundSystemGetKit(), channel->channel, &group);
    char name[32];
    HostAudioChannelGroupGetName(group, name, sizeof(name));
    EXPECT_STREQ(name, "Music");

    // The volume is read through the group pointer fetched earlier, which shows that the name led
    // to the existing group and not to a new one.
    EXPECT_TRUE(R0SoundSystemSetGroupVolume("Music", 0.25f));
    float volume = 0;
    HostAudioChannelGroupGetVolume(group, &volume);
    EXPECT_EQ(volume, 0.25f);
    // Only creating a group can hit this failure. If "music" were matched to "Music", nothing
    // would be created and the next call would succeed. The failure is used up by one call, so the
    // try after it makes the group.
    HostAudioFailNext(HOST_AUDIO_OP_CREATE_CHANNEL_GROUP, HOST_AUDIO_ERR_MEMORY);
    EXPECT_FALSE(R0SoundSystemSetGroupVolume("music", 0.5f)); // another name: made, and failing
    EXPECT_TRUE(R0SoundSystemSetGroupVolume("music", 0.5f));

    // A null name takes the channel out of its group and back to the kit's master group.
    R0SoundSystemSetChannelGroup(channel, nullptr);
    HostAudioChannelGroup* master = nullptr;
    HostAudioSystemGetMasterChannelGroup(R0SoundSystemGetKit(), &master);
    HostAudioChannelGetChannelGroup(R0SoundSystemGetKit(), channel->channel, &group);
    EXPECT_EQ(group, master);
    R0SoundChannelRelease(channel);
}

TEST_F(R0SoundTest, OpensPlainFilesAsStreams) {
    TempTree tree;
    std::vector<uint8_t> wave = TwoCueWave();
    tree.WriteFile("music.wav", std::string(wave.begin(), wave.end()));
    std::string path = tree.At("music.wav");
    R0SoundChannel* channel = R0SoundSystemOpenFile(0x4000FFFE, path.c_str(), 0, OnSync, OnEnd);
    ASSERT_NE(channel, nullptr);
    // Streamed although the file is below the size threshold for records, so the threshold does
    // not apply to plain files.
    EXPECT_EQ(HostAudioCreateLog().back().mode, 0x8000000u | HOST_AUDIO_CREATESTREAM);
    EXPECT_FALSE(HostAudioCreateLog().back().hadInfo);
    R0SoundChannelRelease(channel);
    std::string missing = tree.At("missing.wav");
    EXPECT_EQ(R0SoundSystemOpenFile(0x4000FFFE, missing.c_str(), 0, OnSync, OnEnd), nullptr);
    EXPECT_EQ(R0SoundSystemOpenFile(0x4000FFFE, "", 0, OnSync, OnEnd), nullptr);
}

TEST_F(R0SoundTest, MixerRestoresOnlyTheItemsItSaved) {
    uint32_t device = HostMixerAddDevice();
    uint32_t speakers =
        HostMixerAddLine(device, HOST_MIXER_NONE, HOST_MIXER_DST_SPEAKERS, "Speakers");
    uint32_t wave = HostMixerAddLine(device, speakers, HOST_MIXER_SRC_WAVEOUT, "WAVE");
    uint32_t mic = HostMixerAddLine(device, speakers, HOST_MIXER_SRC_MICROPHONE, "Mic");
    uint32_t recording = HostMixerAddLine(device, HOST_MIXER_NONE, HOST_MIXER_DST_WAVEIN, "Rec");
    uint32_t speakerVolume =
        HostMixerAddControl(device, speakers, HOST_MIXER_CONTROL_VOLUME, 1, 40000);
    uint32_t waveMute = HostMixerAddControl(device, wave, HOST_MIXER_CONTROL_MUTE, 1, 0);
    uint32_t micMute = HostMixerAddControl(device, mic, HOST_MIXER_CONTROL_MUTE, 1, 1);
    uint32_t selector = HostMixerAddControl(device, recording, HOST_MIXER_CONTROL_MUX, 3, 0);
    uint32_t failing = HostMixerAddControl(device, recording, HOST_MIXER_CONTROL_VOLUME, 1, 9);
    // This control is made to fail, so its value is not among those saved. Writing it back would
    // show up as a fifth write below.
    HostMixerFailControl(device, failing, true, false);
    // A second device without any line, and a sixth device that is not looked at.
    HostMixerAddDevice();
    for (int i = 0; i < 4; ++i)
        HostMixerAddDevice();
    // Devices are numbered from 0. One was added first, then one without lines and four more, so
    // the sixth has index 5.
    uint32_t sixth = 5;
    uint32_t sixthLine = HostMixerAddLine(sixth, HOST_MIXER_NONE, HOST_MIXER_DST_SPEAKERS, "S");
    HostMixerAddControl(sixth, sixthLine, HOST_MIXER_CONTROL_VOLUME, 1, 5);

    uint32_t one = 1;
    // Item 1 of the selector's three is on when the state is saved.
    HostMixerSetValues(device, selector, std::vector<uint32_t>{0, 1, 0}.data(), 3);
    // The argument 1 saves the current values and 0, further down, writes them back. The changes
    // in between stand for another program altering the mixer.
    R0SoundSystemMixer(1);
    uint32_t changed = 123;
    HostMixerSetValues(device, speakerVolume, &changed, 1);
    HostMixerSetValues(device, waveMute, &one, 1);
    HostMixerSetValues(device, micMute, &changed, 1);
    HostMixerSetValues(device, selector, std::vector<uint32_t>{1, 1, 1}.data(), 3);
    // Marks the end of the log before the restore, so that only the restore's own writes are
    // compared.
    size_t before = HostMixerWriteLog().size();
    R0SoundSystemMixer(0);
    std::vector<HostMixerWrite> restored(HostMixerWriteLog().begin() + long(before),
                                         HostMixerWriteLog().end());
    // One write each for the speaker volume, the two mutes and the selector, whose three items go
    // back together.
    ASSERT_EQ(restored.size(), 4u); // the failing control and the sixth device are left alone
    uint32_t value = 0;
    HostMixerGetValues(device, speakerVolume, &value, 1);
    EXPECT_EQ(value, 40000u);
    HostMixerGetValues(device, waveMute, &value, 1);
    EXPECT_EQ(value, 0u);
    HostMixerGetValues(device, micMute, &value, 1);
    EXPECT_EQ(value, 1u);
    uint32_t items[3];
    HostMixerGetValues(device, selector, items, 3);
    // Weights the items by 1, 2 and 4 to check them in one number: 0, 1, 0 gives 2, while the
    // altered state 1, 1, 1 would give 7.
    EXPECT_EQ(items[0] + items[1] * 2 + items[2] * 4, 2u);
    for (const HostMixerWrite& write : restored) {
        EXPECT_EQ(write.device, device);
        EXPECT_NE(write.control, failing);
    }
}
