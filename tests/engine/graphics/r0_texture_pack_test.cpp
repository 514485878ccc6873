// Texture packs: prepared once, loaded in the three modes, released, and
// walked safely whatever their offsets say.
#include "engine/graphics/r0_texture_pack.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_record.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Builds texture packs in memory, loads them into the table and checks what each mode, bad link or
// damaged byte leaves there. StoredColour makes the entries through a short-lived texture, Pack
// chains them into one record, and Red tells by a pixel which picture a handle now holds. Loading
// depends on the preparer that SetUp registers for the record kind; TearDown removes it again.
// Offsets in a pack count from the start of its record.
class TexturePackTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_TEXTURE_SET, R0TexturePackPrepare);
    }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_TEXTURE_SET, nullptr);
        TextureDeviceTest::TearDown();
    }
    // The stored form of a new texture filled with one colour; the texture
    // is released again.
    static std::vector<uint8_t> StoredColour(const char* name, uint32_t width, const float c[4]) {
        int32_t handle = R0TextureCreate(name, width, 2, 8, 0, 1);
        R0LockedSurface lock{};
        // Rows are stepped by the pitch, which can be wider than the pixels of a row. A failed
        // lock skips the fill.
        if (R0TextureLock(handle, &lock) == 0 && lock.pixels != nullptr)
            for (uint32_t y = 0; y < lock.height; ++y)
                for (uint32_t x = 0; x < lock.width; ++x)
                    R0PixelWrite(lock.format, lock.pixels + y * lock.pitch + x * lock.bytesPerPixel,
                                 int32_t(c[0] * 255), int32_t(c[1] * 255), int32_t(c[2] * 255),
                                 int32_t(c[3] * 255));
        R0TextureUnlock(&lock);
        std::vector<uint8_t> bytes(R0TextureStore(handle, nullptr));
        R0TextureStore(handle, bytes.data());
        R0TextureRelease(handle);
        return bytes;
    }
    // A kind-7 record chaining the stored records; each entry's next word
    // as given (empty: the chain in order, 0 at the end).
    static std::vector<uint8_t> Pack(const std::vector<std::vector<uint8_t>>& entries,
                                     std::vector<int64_t> next = {}) {
        std::vector<uint8_t> b(12, 0);
        std::vector<uint32_t> at;
        for (const auto& e : entries) {
            at.push_back(uint32_t(b.size()));
            b.resize(b.size() + 4);
            b.insert(b.end(), e.begin(), e.end());
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            uint32_t value = i + 1 < entries.size() ? at[i + 1] : 0;
            // A negative number keeps the normal link, so a test can spoil a later one alone: with
            // three entries {-1, 12} leaves the first pointing at the second and sends the second
            // back to offset 12.
            if (i < next.size() && next[i] >= 0)
                value = uint32_t(next[i]);
            std::memcpy(b.data() + at[i], &value, 4);
        }
        RsRecord header{RS_RECORD_TEXTURE_SET, 0, 0, 0, uint32_t(b.size() - 8)};
        std::memcpy(b.data(), &header, 8);
        uint32_t first = entries.empty() ? 0 : at[0];
        std::memcpy(b.data() + 8, &first, 4);
        return b;
    }
    static RsRecord* Record(std::vector<uint8_t>& b) {
        return reinterpret_cast<RsRecord*>(b.data());
    }
    static uint32_t Red(int32_t handle) {
        R0LockedSurface lock{};
        // Red starts at -1, so a failed lock returns 0xFFFFFFFF, which is neither of the values
        // the tests expect.
        int32_t r = -1, g, b, a;
        if (R0TextureLock(handle, &lock) == 0 && lock.pixels != nullptr)
            R0PixelRead(lock.format, lock.pixels, &r, &g, &b, &a);
        R0TextureUnlock(&lock);
        return uint32_t(r);
    }
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

TEST_F(TexturePackTest, BothEntriesLoadAndTheModesKeepOrReplaceANameInPlace) {
    std::vector<uint8_t> pack =
        Pack({StoredColour("One", 4, kRed), StoredColour("Two", 8, kGreen)});
    R0TextureSetNewRefCount(1); // outside create and load calls: 10001
    ASSERT_EQ(R0TexturePackLoad(Record(pack), 2), 0);
    EXPECT_TRUE(RsRecordIsPrepared(Record(pack)));
    const int32_t one = R0TextureFind("One"), two = R0TextureFind("Two");
    ASSERT_NE(one, 0);
    ASSERT_NE(two, 0);
    EXPECT_EQ(R0TextureGetWidth(two), 8u);
    EXPECT_EQ(R0TextureEntry(one)->references, 10002); // the pack's, and Find's
    EXPECT_EQ(Red(one), 255u);

    // Mode 2 keeps what a name holds, mode 3 replaces it under the same handle.
    std::vector<uint8_t> other = Pack({StoredColour("Spare", 4, kBlue)});
    // Offset 16 is the first word of the stored texture, past the entry's next word at 12. The
    // pack now holds blue pixels under One's key, so the red channel tells which picture won: 255
    // for the old one, 0 for the new.
    std::memcpy(other.data() + 16, pack.data() + 16, 4); // the entry takes One's key
    // Turned off so that replacing in mode 3 cannot come from the caller's setting.
    R0TextureSetAllowDuplicates(0);
    ASSERT_EQ(R0TexturePackLoad(Record(other), 2), 0);
    EXPECT_EQ(Red(one), 255u);
    ASSERT_EQ(R0TexturePackLoad(Record(other), 3), 0);
    EXPECT_EQ(R0TextureFind("One"), one);
    EXPECT_EQ(Red(one), 0u);
    EXPECT_EQ(R0TextureGetAllowDuplicates(), 0); // the caller's flag is back

    // Release drops one reference of each texture of the pack.
    const uint16_t before = R0TextureEntry(two)->references;
    EXPECT_EQ(R0TexturePackRelease(Record(pack)), 0);
    EXPECT_EQ(R0TextureEntry(two)->references, before - 1);
    EXPECT_EQ(R0TexturePackLoad(nullptr, 2), -3010);
    EXPECT_EQ(R0TexturePackLoad(Record(pack), 4), -3010);
}

TEST_F(TexturePackTest, ModeOneStartsTheTableAfresh) {
    const int32_t old = R0TextureCreate("Old", 4, 4, 8, 0, 1);
    ASSERT_NE(old, 0);
    std::vector<uint8_t> pack = Pack({StoredColour("New", 4, kRed)});
    ASSERT_EQ(R0TexturePackLoad(Record(pack), 1), 0);
    EXPECT_EQ(R0TextureFind("Old"), 0);
    EXPECT_NE(R0TextureFindByKey(R0TextureGetKey(R0TextureFind("New"))), 0);
    EXPECT_EQ(R0TextureTableCount(), 100);
}

TEST_F(TexturePackTest, AChainThatPointsBackOrOutsideStopsThere) {
    std::vector<std::vector<uint8_t>> entries = {
        StoredColour("A", 4, kRed), StoredColour("B", 4, kGreen), StoredColour("C", 4, kBlue)};
    struct Case {
        const char* name;
        std::vector<int64_t> next;
        std::vector<const char*> loaded, missing;
    };
    // The first entry is at 12. {-1, 12} loads A and B, then B leads back to A; {12} makes A its
    // own successor; 0x7FFFFFF0 lies far past the record. The walk ends at the bad link, yet the
    // call still returns 0 and what was reached before stays loaded.
    const Case cases[] = {
        {"back to the first", {-1, 12}, {"A", "B"}, {"C"}},
        {"to itself", {12}, {"A"}, {"B", "C"}},
        {"past the end", {-1, 0x7FFFFFF0}, {"A", "B"}, {"C"}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pack = Pack(entries, c.next);
        ASSERT_EQ(R0TexturePackLoad(Record(pack), 3), 0) << c.name;
        for (const char* name : c.loaded)
            EXPECT_NE(R0TextureFind(name), 0) << c.name << " " << name;
        for (const char* name : c.missing)
            EXPECT_EQ(R0TextureFind(name), 0) << c.name << " " << name;
        // Empties the table, so that a name loaded by one case cannot pass or fail the next.
        R0TextureReset(1);
    }
    // Ten bytes hold the header and half of the first-offset word, too little for a pack.
    std::vector<uint8_t> shortPack(10, 0);
    RsRecord header{RS_RECORD_TEXTURE_SET, 0, 0, 0, 2};
    std::memcpy(shortPack.data(), &header, 8);
    EXPECT_EQ(R0TexturePackLoad(Record(shortPack), 2), -3010);
}

TEST_F(TexturePackTest, MutatedPacksLoadOnlyWhatFitsAndNeverReadOutside) {
    std::vector<uint8_t> good = Pack(
        {StoredColour("A", 4, kRed), StoredColour("B", 6, kGreen), StoredColour("C", 2, kBlue)});
    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    uint32_t state = 777;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> b = good;
        const uint32_t edits = 1 + next() % 6;
        // Edits start at byte 8: the header keeps its kind and true size, and the damage falls on
        // offsets, keys and level data.
        for (uint32_t e = 0; e < edits; ++e)
            b[8 + next() % uint32_t(b.size() - 8)] = uint8_t(next());
        RsRecord* record = Record(b);
        // Mode 2 or 3. The result is not checked, as a damaged pack may load or be refused; the
        // release then gets the same damaged record.
        R0TexturePackLoad(record, 2 + next() % 2);
        R0TexturePackRelease(record);
        R0TextureReset(1);
    }
}

} // namespace
