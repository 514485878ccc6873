// Stored textures: the record of a texture with its mip levels, read back
// into the table; refused and mutated records; resource records and files.
#include "engine/graphics/r0_device_texture.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_record.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Checks the byte form of a texture by storing one, reading its words directly and building a
// texture from it again. The form opens with 92 bytes: the key at 0, ten level offsets from 4, ten
// level sizes from 44 and the level count in byte 91; the levels follow, each a 16-byte header and
// its rows. Pattern gives pixels a value that names their place and level, so a shifted row or
// swapped level shows in Pixel. Stored asks for the size first and then fills a buffer of that
// size.
class StoredTextureTest : public TextureDeviceTest {
  protected:
    // A texture of format 8 whose pixel (x, y) is 0xFF000000 | x << 16 | y << 8 | level.
    int32_t Pattern(const char* name, uint32_t width, uint32_t height, uint32_t levels) {
        int32_t handle = R0TextureCreate(name, width, height, 8, 0, levels);
        const R0Texture* entry = R0TextureEntry(handle);
        // Handle 0 has no entry, so a failed create ends here too.
        if (entry == nullptr)
            return 0;
        for (uint32_t i = 0; i < entry->texture->GetLevelCount(); ++i) {
            HostSurfaceDesc desc{};
            HostLockedRect locked{};
            entry->texture->GetLevelDesc(i, &desc);
            entry->texture->LockRect(i, &locked, nullptr, 0);
            for (uint32_t y = 0; y < desc.height; ++y)
                for (uint32_t x = 0; x < desc.width; ++x) {
                    uint32_t v = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 | i;
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) +
                                    4 * x,
                                &v, 4);
                }
            entry->texture->UnlockRect(i);
        }
        return handle;
    }
    static uint32_t Pixel(int32_t handle, uint32_t level, uint32_t x, uint32_t y) {
        const R0Texture* entry = R0TextureEntry(handle);
        HostLockedRect locked{};
        // Pattern pixels have alpha 0xFF, so the 0 returned on failure matches none of them.
        if (entry == nullptr || entry->texture == nullptr ||
            HostFailed(entry->texture->LockRect(level, &locked, nullptr, HOST_LOCK_READONLY)))
            return 0;
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + 4 * x, 4);
        entry->texture->UnlockRect(level);
        return v;
    }
    static std::vector<uint8_t> Stored(int32_t handle) {
        std::vector<uint8_t> bytes(R0TextureStore(handle, nullptr));
        if (!bytes.empty()) {
            EXPECT_EQ(R0TextureStore(handle, bytes.data()), bytes.size());
        }
        return bytes;
    }
    static uint32_t Word(const std::vector<uint8_t>& b, uint32_t at) {
        // Copied rather than cast, as an offset in the record need not be aligned.
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static void SetWord(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
        std::memcpy(b.data() + at, &v, 4);
    }
    static int32_t UsedEntries() {
        int32_t used = 0;
        for (int32_t h = 1; h < R0TextureTableCount(); ++h)
            used += R0TextureEntry(h) != nullptr;
        return used;
    }
};

TEST_F(StoredTextureTest, ATextureWithoutLevelsIs92BytesAndTheRecordAddsItsHeader) {
    // An entry made this way has no device texture and so no levels to store: 92 header bytes, and
    // 8 more for the resource record.
    int32_t handle = R0TextureMakeEntry("Bare", 4, 4);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(R0TextureStore(handle, nullptr), 92u);
    EXPECT_EQ(R0TextureGetRecordSize(handle), 100u);
    EXPECT_EQ(R0TextureStore(0, nullptr), 0u);
    EXPECT_EQ(R0TextureGetRecordSize(12345), 0u);
}

TEST_F(StoredTextureTest, EveryLevelOfAFullChainNamesItsHeaderAndSize) {
    // Asking for 0 levels gives the full chain. From 1024 down to 1 that would be 11, but the
    // table stops at ten, so the last level here is 2 x 2.
    int32_t handle = R0TextureCreate("Big", 1024, 1024, 8, 0, 0);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(R0TextureEntry(handle)->levels, 10);
    std::vector<uint8_t> b = Stored(handle);
    ASSERT_GE(b.size(), 92u);
    EXPECT_EQ(b[91], 10);
    EXPECT_EQ(Word(b, 0), R0TextureGetKey(handle));
    uint32_t at = 92;
    for (uint32_t i = 0; i < 10; ++i) {
        R0StoredLevel level;
        // Levels lie one after another from 92: each offset is the previous one plus the previous
        // size, with no gap, and the last must end the record.
        ASSERT_EQ(Word(b, 4 + 4 * i), at) << i;
        std::memcpy(&level, b.data() + at, sizeof level);
        EXPECT_EQ(level.width, 1024u >> i);
        EXPECT_EQ(level.height, 1024u >> i);
        EXPECT_GE(level.rowLength, level.width * 4u);
        EXPECT_EQ(level.bytesPerPixel, 4u);
        EXPECT_EQ(level.surfaceSize, uint32_t(level.height) * level.rowLength);
        EXPECT_EQ(level.format, uint32_t(HOST_FMT_A8R8G8B8));
        EXPECT_EQ(Word(b, 44 + 4 * i), 16u + level.surfaceSize) << i;
        at += Word(b, 44 + 4 * i);
    }
    EXPECT_EQ(at, b.size());
}

TEST_F(StoredTextureTest, AStoredTextureComesBackWithItsPixelsAndFields) {
    int32_t handle = Pattern("Round", 8, 4, 2);
    ASSERT_NE(handle, 0);
    // Values a new texture does not have, so that finding them later shows they were stored.
    R0TextureEntry(handle)->stage = 3;
    R0TextureEntry(handle)->flags = 0x41;
    std::vector<uint8_t> b = Stored(handle);
    const uint32_t key = R0TextureGetKey(handle);
    // Freed first; while the key is in the table a load just returns the existing texture, as the
    // end of the test shows.
    R0TextureRelease(handle);
    ASSERT_EQ(R0TextureFindByKey(key), 0);

    int32_t back = R0TextureCreateFromStored(b.data(), uint32_t(b.size()));
    ASSERT_NE(back, 0);
    const R0Texture* entry = R0TextureEntry(back);
    EXPECT_EQ(entry->key, key);
    EXPECT_EQ(entry->width, 8);
    EXPECT_EQ(entry->height, 4);
    EXPECT_EQ(entry->levels, 2);
    EXPECT_EQ(entry->stage, 3);
    EXPECT_EQ(entry->flags, 0x41);
    EXPECT_EQ(entry->format, 8u);
    EXPECT_EQ(entry->bytesPerPixel, 4);
    HostLockedRect locked{};
    ASSERT_EQ(entry->texture->LockRect(0, &locked, nullptr, HOST_LOCK_READONLY), HOST_OK);
    EXPECT_GT(uint32_t(locked.pitch), 8u * 4); // the device pads its rows
    entry->texture->UnlockRect(0);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(back, 0, x, y), 0xFF000000u | x << 16 | y << 8) << x << "," << y;
    // Pixel (1, 0) of level 1 is 0xFF010001: x in red, the level in blue.
    EXPECT_EQ(Pixel(back, 1, 1, 0), 0xFF000000u | 1 << 16 | 1);

    // The same key again: the existing texture, with a reference more.
    const uint16_t references = R0TextureEntry(back)->references;
    EXPECT_EQ(R0TextureCreateFromStored(b.data(), uint32_t(b.size())), back);
    EXPECT_EQ(R0TextureEntry(back)->references, references + 1);
}

TEST_F(StoredTextureTest, RecordsThatDoNotHoldWhatTheyClaimAreRefused) {
    int32_t handle = Pattern("Checked", 4, 4, 2);
    std::vector<uint8_t> good = Stored(handle);
    R0TextureRelease(handle);
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
    };
    // Each case breaks one rule of a good record. Offset 8 holds the second level's offset, 4 the
    // first level's and 44 its size; 92 + 2 is the height in the first level's header, raised from
    // 4 to 200 rows without the bytes for them.
    const Case cases[] = {
        {"11 levels", [](std::vector<uint8_t>& b) { b[91] = 11; }},
        {"no levels", [](std::vector<uint8_t>& b) { b[91] = 0; }},
        {"key 0", [](std::vector<uint8_t>& b) { SetWord(b, 0, 0); }},
        {"offset past the record",
         [](std::vector<uint8_t>& b) { SetWord(b, 8, uint32_t(b.size()) + 4); }},
        {"offset inside the header", [](std::vector<uint8_t>& b) { SetWord(b, 4, 40); }},
        {"level larger than the record",
         [](std::vector<uint8_t>& b) { SetWord(b, 44, Word(b, 44) + 1000); }},
        {"rows larger than their level",
         [](std::vector<uint8_t>& b) {
             uint16_t rows = 200;
             std::memcpy(b.data() + 92 + 2, &rows, 2);
         }},
        {"size below the header", [](std::vector<uint8_t>& b) { b.resize(91); }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    // A refused record must neither leave an entry behind nor change the caller's bytes; this
    // count and the copy below show both.
    const int32_t before = UsedEntries();
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        c.spoil(b);
        const std::vector<uint8_t> kept = b;
        EXPECT_EQ(R0TextureCreateFromStored(b.data(), uint32_t(b.size())), 0) << c.name;
        EXPECT_EQ(b, kept) << c.name;
        EXPECT_EQ(UsedEntries(), before) << c.name;
    }
    EXPECT_EQ(R0TextureCreateFromStored(nullptr, 100), 0);
}

TEST_F(StoredTextureTest, MutatedRecordsNeverReadOutside) {
    int32_t handle = Pattern("Fuzz", 8, 4, 3);
    std::vector<uint8_t> good = Stored(handle);
    R0TextureRelease(handle);
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = good;
        const uint32_t edits = 1 + next() % 4;
        for (uint32_t e = 0; e < edits; ++e) {
            const uint32_t at = next() % uint32_t(b.size());
            // About one edit in four writes 0xFF, which makes large offsets and sizes more likely.
            b[at] = uint8_t(next() % 4 == 0 ? 0xFF : next());
        }
        // About one round in eight also claims a shorter record, down to 0 bytes.
        const uint32_t size = next() % 8 == 0 ? next() % uint32_t(b.size()) : uint32_t(b.size());
        // A heap copy of exactly size bytes, so a read past it is caught.
        std::vector<uint8_t> exact(b.begin(), b.begin() + size);
        int32_t made = R0TextureCreateFromStored(exact.data(), size);
        // Some damaged records are still valid. Their entry is freed whatever its references, so
        // that the next round starts with an empty table.
        if (made != 0)
            R0TextureFreeSlot(made);
    }
    EXPECT_EQ(UsedEntries(), 0);
}

TEST_F(StoredTextureTest, TheResourceRecordWrapsTheStoredForm) {
    int32_t handle = Pattern("Wrapped", 4, 2, 1);
    const uint32_t size = R0TextureGetRecordSize(handle);
    ASSERT_GT(size, 100u);
    std::vector<uint8_t> record(size);
    // The buffer must hold the whole record; one byte less gives 0.
    EXPECT_EQ(R0TextureMakeRecord(handle, record.data(), size - 1), 0u);
    ASSERT_EQ(R0TextureMakeRecord(handle, record.data(), size), size);
    RsRecord header;
    std::memcpy(&header, record.data(), sizeof header);
    EXPECT_EQ(header.kind, 6);
    EXPECT_EQ(header.subKind, 0);
    EXPECT_EQ(header.prepared, 0);
    // The header counts what follows it: the stored form without the header's own 8 bytes.
    EXPECT_EQ(header.size, size - 8);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 8, record.end()), Stored(handle));
}

} // namespace
