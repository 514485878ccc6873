// The texture table on the headless device: pixel formats, the format maps,
// handles and references, names, duplicates, growth, heaps, device textures
// and locks.
#include "engine/graphics/r0_texture.h"

#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"
#include "tests/engine/graphics/r0_texture_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Pixel formats ----

struct PixelCase {
    uint32_t format;
    int32_t in[4];              // red, green, blue, alpha written
    std::vector<uint8_t> bytes; // as stored
    int32_t out[4];             // as read back
};

TEST(R0PixelFormats, EveryFormatStoresAndReadsItsChannels) {
    // Bytes are in memory order, so format 2's {0x1F, 0xF8} is the word 0xF81F. Values are rounded
    // to the nearest step: 128 becomes 128 * 31 / 255 = 15.6, so 16, in five bits and 32 in six,
    // giving 0x8410, which reads back as 132 and 130. An alpha read as -1 means that the format
    // has none.
    const PixelCase cases[] = {
        {1, {10, 20, 30, 40}, {40}, {40, 40, 40, 40}}, // one byte: the alpha only
        {2, {255, 0, 255, 77}, {0x1F, 0xF8}, {255, 0, 255, -1}},
        {2, {128, 128, 128, 0}, {0x10, 0x84}, {132, 130, 132, -1}},
        {3, {255, 0, 255, 77}, {0x1F, 0x7C}, {255, 0, 255, -1}},
        {4, {255, 0, 255, 255}, {0x3F, 0xF8}, {255, 0, 255, 255}},
        {5, {255, 0, 255, 255}, {0x1F, 0xFC}, {255, 0, 255, 255}},
        {5, {0, 255, 0, 0}, {0xE0, 0x03}, {0, 255, 0, 0}},
        {6, {255, 0, 255, 255}, {0xFF, 0xF0}, {255, 0, 255, 255}},
        {6, {0, 136, 0, 68}, {0x04, 0x08}, {0, 136, 0, 68}},
        {7, {10, 20, 30, 40}, {10, 20, 30}, {10, 20, 30, -1}}, // first byte red
        {8, {10, 20, 30, 40}, {30, 20, 10, 40}, {10, 20, 30, 40}},
        {9, {10, 20, 30, 40}, {40}, {40, 40, 40, 40}},
        {10, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {11, {10, 20, 30, 40}, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {12, {10, 20, 30, 40}, {40, 30, 20, 10}, {10, 20, 30, 40}},
        {0, {10, 20, 30, 40}, {0xAA}, {0, 0, 0, -1}}, // no bytes: nothing written
        {13, {10, 20, 30, 40}, {0xAA}, {0, 0, 0, -1}},
        {99, {10, 20, 30, 40}, {0xAA}, {0, 0, 0, -1}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " red " << c.in[0]);
        // 0xAA marks bytes that were not written: formats 0, 13 and 99 must leave the first one as
        // it is.
        uint8_t pixel[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        R0PixelWrite(c.format, pixel, c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + c.bytes.size()), c.bytes);
        int32_t out[4] = {-7, -7, -7, -7};
        R0PixelRead(c.format, pixel, &out[0], &out[1], &out[2], &out[3]);
        EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.out, c.out + 4));
    }
}

// An alpha of -1 asks the writer to leave the alpha bits alone. Format 5 goes from 0x8000 to
// 0x801F when blue is written, with bit 15 still set.
TEST(R0PixelFormats, AlphaMinusOneKeepsThePixelsAlpha) {
    const struct {
        uint32_t format;
        std::vector<uint8_t> before, after;
    } cases[] = {
        {5, {0x00, 0x80}, {0x1F, 0x80}},          // bit 15 kept
        {4, {0x01, 0x00}, {0x3F, 0x00}},          // bit 0 kept
        {8, {0, 0, 0, 0x7F}, {0xFF, 0, 0, 0x7F}}, // the alpha byte kept
        {9, {0x33}, {0x33}},                      // a one-byte pixel is its alpha
        {2, {0x00, 0x00}, {0x1F, 0x00}},          // no alpha: nothing to keep
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> pixel = c.before;
        R0PixelWrite(c.format, pixel.data(), 0, 0, 255, -1);
        EXPECT_EQ(pixel, c.after);
    }
}

// expand turns a stored channel back into 0 to 255 and reduce does the opposite, so both follow
// from the channel's bits: six bits give 255 / 63, four give 255 / 15 = 17, one gives 255.
TEST(R0PixelFormats, DescriptorsCarryTheirScales) {
    EXPECT_FLOAT_EQ(R0PixelFormatGet(2)->channels[1].expand, 255.0f / 63.0f);
    EXPECT_FLOAT_EQ(R0PixelFormatGet(5)->channels[3].expand, 255.0f);
    EXPECT_FLOAT_EQ(R0PixelFormatGet(6)->channels[0].expand, 17.0f);
    EXPECT_FLOAT_EQ(R0PixelFormatGet(3)->channels[0].reduce, 31.0f / 255.0f);
    EXPECT_EQ(R0PixelFormatGet(3)->channels[3].mask, 0u);
    // Format 16 shares the descriptor of format 0, which has no bytes, instead of giving null.
    EXPECT_EQ(R0PixelFormatGet(16), R0PixelFormatGet(0));
}

TEST(R0PixelFormats, MapsToAndFromDeviceFormats) {
    // The adapter format is global state, so it is set before the maps are asked and put back to 0
    // at the end.
    PR_State.devices.mode.adapterFormat = HOST_FMT_X8R8G8B8;
    // The map to device formats loses information: 3, 4 and 5 all become A1R5G5B5, and going back
    // below gives 5 for it. A format taken through both maps therefore need not come back as
    // itself.
    const struct {
        uint32_t format, d3d;
        int32_t layer;
    } rows[] = {
        {0, HOST_FMT_X8R8G8B8, 0},  {1, HOST_FMT_P8, 11},        {2, HOST_FMT_R5G6B5, 0},
        {3, HOST_FMT_A1R5G5B5, 1},  {4, HOST_FMT_A1R5G5B5, 1},   {5, HOST_FMT_A1R5G5B5, 1},
        {6, HOST_FMT_A4R4G4B4, 4},  {7, HOST_FMT_R8G8B8, 16},    {8, HOST_FMT_A8R8G8B8, 16},
        {9, HOST_FMT_X8R8G8B8, 8},  {10, HOST_FMT_X8R8G8B8, 16}, {11, HOST_FMT_X8R8G8B8, 16},
        {12, HOST_FMT_X8R8G8B8, 0}, {15, HOST_FMT_X8R8G8B8, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(R0TextureFormatToD3D(row.format), row.d3d);
        EXPECT_EQ(R0TextureFormatToLayer(row.format), row.layer);
    }
    const struct {
        uint32_t d3d, format, bytes;
    } back[] = {
        {HOST_FMT_R8G8B8, 7, 3}, {HOST_FMT_A8R8G8B8, 8, 4}, {HOST_FMT_X8R8G8B8, 8, 4},
        {HOST_FMT_R5G6B5, 2, 2}, {HOST_FMT_A1R5G5B5, 5, 2}, {HOST_FMT_A4R4G4B4, 6, 0},
        {HOST_FMT_P8, 1, 0},     {HOST_FMT_A8B8G8R8, 0, 4}, {HOST_FMT_X1R5G5B5, 0, 0},
        {HOST_FMT_D16, 0, 0},
    };
    for (const auto& row : back) {
        SCOPED_TRACE(row.d3d);
        EXPECT_EQ(R0TextureFormatFromD3D(row.d3d), row.format);
        EXPECT_EQ(R0D3DFormatBytesPerPixel(row.d3d), row.bytes);
    }
    PR_State.devices.mode.adapterFormat = 0;
}

// ---- The table ----

using R0TextureTableTest = TextureDeviceTest;

TEST_F(R0TextureTableTest, HandlesAreCountedReferencesFromOne) {
    const int32_t first = R0TextureCreate("grass", 8, 8, 8, 0, 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(R0TextureEntry(first)->references, 1);
    EXPECT_EQ(R0TextureEntry(first)->key, UtDictKeyFromName("grass"));
    EXPECT_EQ(R0TextureEntry(first)->heap, 0);
    // A second create of the name, and a find, add a reference each.
    EXPECT_EQ(R0TextureCreate("grass", 16, 16, 8, 0, 1), first);
    EXPECT_EQ(R0TextureGetWidth(first), 8u); // the first picture stays
    EXPECT_EQ(R0TextureFind("grass"), first);
    EXPECT_EQ(R0TextureEntry(first)->references, 3);
    // Finding by key takes no reference, unlike finding by name: the count is still 3, and AddRef
    // makes it 4.
    EXPECT_EQ(R0TextureFindByKey(UtDictKeyFromName("grass")), first);
    EXPECT_EQ(R0TextureAddRef(first), 4);
    EXPECT_EQ(R0TextureFind("Grass"), 0); // names are case-sensitive
    EXPECT_EQ(R0TextureFind(nullptr), 0);
    const std::string longName(300, 'x'); // longer than any fixed name buffer
    const int32_t named = R0TextureCreate(longName.c_str(), 4, 4, 8, 0, 1);
    EXPECT_EQ(R0TextureFind(longName.c_str()), named);
    EXPECT_EQ(R0TextureFind(longName.substr(0, 255).c_str()), 0);
    // Once for the create and once for the find; the find of the 255-character prefix failed and
    // took none.
    R0TextureRelease(named);
    R0TextureRelease(named);

    // The releases answer differently: ReleaseOnce gives the references left, 3 of 4, while
    // Release and ReleaseKey give 0 for success. The count runs 4, 3, 2, 1 and the second
    // ReleaseOnce frees the entry.
    EXPECT_EQ(R0TextureReleaseOnce(first), 3);
    EXPECT_EQ(R0TextureRelease(first), 0);
    EXPECT_EQ(R0TextureReleaseKey(UtDictKeyFromName("grass")), 0);
    EXPECT_EQ(R0TextureReleaseOnce(first), 0); // the last one frees it
    EXPECT_EQ(R0TextureEntry(first), nullptr);
    EXPECT_EQ(R0TextureFind("grass"), 0);
    EXPECT_EQ(R0TextureReleaseKey(UtDictKeyFromName("grass")), 1);

    // Entries made outside create and load calls outlive ordinary releases.
    const int32_t packed = R0TextureMakeEntry("packed", 4, 4);
    ASSERT_NE(packed, 0);
    EXPECT_EQ(R0TextureEntry(packed)->references, 10001);
    EXPECT_EQ(R0TextureEntry(packed)->format, R0TextureGetDefaultFormat());
    // Frees the entry in one call in spite of its 10001 references; the second call finds it empty
    // and fails.
    EXPECT_EQ(R0TextureFreeSlot(packed), 0);
    EXPECT_EQ(R0TextureFreeSlot(packed), 1);
}

TEST_F(R0TextureTableTest, BadHandlesGiveTheFailureResultEverywhere) {
    const int32_t freed = R0TextureCreate("gone", 4, 4, 8, 0, 1);
    ASSERT_NE(freed, 0);
    ASSERT_EQ(R0TextureRelease(freed), 0);
    // Zero, negatives, an emptied entry, the first index past the end and one far beyond. The
    // freed handle is the special one: it lies inside the table, and just its entry is empty.
    for (int32_t bad : {0, -1, -100, freed, R0TextureTableCount(), 1 << 20}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(R0TextureEntry(bad), nullptr);
        EXPECT_EQ(R0TextureAddRef(bad), 0);
        EXPECT_EQ(R0TextureRelease(bad), 1);
        // ReleaseOnce gives 0 here and also when it frees the last reference, so its result cannot
        // tell a bad handle from a freed texture.
        EXPECT_EQ(R0TextureReleaseOnce(bad), 0);
        EXPECT_EQ(R0TextureGetWidth(bad), 0u);
        EXPECT_EQ(R0TextureGetHeight(bad), 0u);
        EXPECT_EQ(R0TextureGetKey(bad), 0u);
        EXPECT_EQ(R0TextureReleaseDevice(bad), 1);
        EXPECT_EQ(R0TextureFreeSlot(bad), 1);
        HostTexture* texture = nullptr;
        uint8_t stage = 0;
        EXPECT_FALSE(R0TextureGetDevice(bad, &texture, &stage));
        // The lock must clear the record even when it fails, which lets callers pass the record to
        // the unlock without looking at the result.
        R0LockedSurface lock;
        EXPECT_EQ(R0TextureLock(bad, &lock), 1);
        EXPECT_EQ(lock.pixels, nullptr);
        EXPECT_EQ(lock.surface, nullptr);
    }
    EXPECT_EQ(R0TextureFindByKey(0), 0);
    EXPECT_EQ(R0TextureFindByKey(R0_TEXTURE_KEY_WIDE), 0);
}

TEST_F(R0TextureTableTest, AllowingDuplicatesReplacesThePictureInPlace) {
    const int32_t handle = R0TextureCreate("canvas", 8, 8, 8, 0, 1);
    ASSERT_NE(handle, 0);
    HostTexture* before = R0TextureEntry(handle)->texture;
    before->AddRef(); // kept to tell the new texture from the old one
    R0TextureSetAllowDuplicates(1);
    // With duplicates allowed the handle and its entry stay, and holders of the handle see the new
    // size, format and picture. The call still counts as a reference, so two releases are due.
    EXPECT_EQ(R0TextureCreate("canvas", 32, 16, 5, 0, 1), handle);
    R0TextureSetAllowDuplicates(0);
    const R0Texture* entry = R0TextureEntry(handle);
    EXPECT_EQ(entry->references, 2);
    EXPECT_EQ(entry->width, 32);
    EXPECT_EQ(entry->height, 16);
    EXPECT_EQ(entry->format, 5u);
    EXPECT_EQ(entry->bytesPerPixel, 2);
    EXPECT_NE(entry->texture, before);
    EXPECT_EQ(before->Release(), 0u); // the table let go of the old one
    EXPECT_EQ(R0TextureGetAllowDuplicates(), 0);
}

TEST_F(R0TextureTableTest, ASixteenBitNameIsNeverFoundByName) {
    const int32_t handle = R0TextureCreate("photo", 4, 4, 8, 0, 1);
    ASSERT_NE(handle, 0);
    // The mark replaces the key made from the name, so entries with it share one value and cannot
    // be told apart by it; the handle is the way left to reach them.
    R0TextureEntry(handle)->key = R0_TEXTURE_KEY_WIDE; // as the loader marks it
    EXPECT_EQ(R0TextureFind("photo"), 0);
    EXPECT_EQ(R0TextureFindByKey(R0_TEXTURE_KEY_WIDE), 0);
    // A new texture of that name is a new entry.
    const int32_t other = R0TextureCreate("photo", 4, 4, 8, 0, 1);
    EXPECT_NE(other, handle);
    EXPECT_EQ(R0TextureRelease(handle), 0);
    EXPECT_EQ(R0TextureRelease(other), 0);
}

TEST_F(R0TextureTableTest, NamelessTexturesGetGeneratedNames) {
    // Null and an empty name are treated alike: each call gets a name of its own, so the two do
    // not meet in one entry as equal names would.
    const int32_t a = R0TextureCreate(nullptr, 4, 4, 8, 0, 1);
    const int32_t b = R0TextureCreate("", 4, 4, 8, 0, 1);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(R0TextureGetKey(a), 0u);
    char next[32];
    R0TextureGeneratedName(next);
    EXPECT_EQ(std::strncmp(next, "UniqueTextureName", 17), 0);
    EXPECT_EQ(std::strlen(next), 22u); // five places for the number
}

TEST_F(R0TextureTableTest, TheHundredthTextureGrowsTheTableAndKeepsHandles) {
    ASSERT_EQ(R0TextureTableCount(), 100);
    std::vector<int32_t> handles;
    // Entry 0 stays empty, so a table of 100 holds 99 textures and the hundredth makes it grow by
    // 100.
    for (int i = 1; i <= 100; ++i) {
        const std::string name = "t" + std::to_string(i);
        // The width is the texture's own number, which lets the loop below see that each entry
        // kept its place and its data.
        handles.push_back(R0TextureMakeEntry(name.c_str(), uint32_t(i), 1));
        ASSERT_EQ(handles.back(), i); // entry 0 is never used
    }
    EXPECT_EQ(R0TextureTableCount(), 200);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_EQ(R0TextureGetWidth(handles[size_t(i - 1)]), uint32_t(i));
        EXPECT_EQ(R0TextureFind(("t" + std::to_string(i)).c_str()), i);
    }
}

TEST_F(R0TextureTableTest, FreeingALevelHeapFreesOnlyItsTextures) {
    const int32_t kept = R0TextureCreate("everywhere", 4, 4, 8, 0, 1);
    // A texture belongs to the heap that is current when it is created, and R0TextureFreeAll takes
    // the current heap as the one to clear. So heap 1 must be selected again before that call.
    R0MemSetCurrentHeap(1);
    const int32_t level = R0TextureCreate("level one", 4, 4, 8, 0, 1);
    const int32_t script = int32_t(R0HandleCreateTexture(level));
    R0MemSetCurrentHeap(2);
    const int32_t other = R0TextureCreate("level two", 4, 4, 8, 0, 1);
    R0MemSetCurrentHeap(1);
    R0TextureFreeAll();
    R0MemSetCurrentHeap(0);
    EXPECT_NE(R0TextureEntry(kept), nullptr);
    EXPECT_EQ(R0TextureEntry(level), nullptr);
    EXPECT_NE(R0TextureEntry(other), nullptr);
    EXPECT_EQ(R0TextureEntry(other)->heap, 2);
    EXPECT_EQ(R0HandleResolveTexture(uint32_t(script)), 0);
    EXPECT_EQ(R0TextureTableCount(), 100);
    // Heap 0 frees them all and the table.
    R0TextureFreeAll();
    EXPECT_EQ(R0TextureTableCount(), 0);
    EXPECT_EQ(R0TextureEntry(kept), nullptr);
}

TEST_F(R0TextureTableTest, AScriptHandleOfAFreedTextureResolvesToNothing) {
    const int32_t handle = R0TextureCreate("sticker", 4, 4, 8, 0, 1);
    const uint32_t script = R0HandleCreateTexture(handle);
    ASSERT_EQ(R0HandleResolveTexture(script), handle);
    ASSERT_EQ(R0TextureRelease(handle), 0);
    EXPECT_EQ(R0HandleResolveTexture(script), 0);
    // The entry holds a new texture: the old handle still names nothing.
    const int32_t next = R0TextureCreate("balloon", 4, 4, 8, 0, 1);
    // The table index is reused, so the index alone cannot show that the sticker is gone. The
    // script handle must therefore differ between uses of one entry, which the check of fresh
    // against script confirms.
    ASSERT_EQ(next, handle);
    EXPECT_EQ(R0HandleResolveTexture(script), 0);
    const uint32_t fresh = R0HandleCreateTexture(next);
    EXPECT_NE(fresh, script);
    EXPECT_EQ(R0HandleResolveTexture(fresh), next);
}

TEST_F(R0TextureTableTest, InitKeepsTheSettingsAndRefusesAnEmptyTable) {
    R0TextureSetDefaultFormat(5);
    // The request matches the layer number of the format in the map test: 1 for format 5, 16 for
    // format 8.
    EXPECT_EQ(PR_State.textures.formatRequest, 1);
    R0TextureCreate("dropped", 4, 4, 8, 0, 1);
    ASSERT_EQ(R0TextureTableInit(0, 100), 0);
    EXPECT_EQ(R0TextureFind("dropped"), 0);
    EXPECT_EQ(R0TextureGetDefaultFormat(), 5u);
    // The refusal does not bring back the old table: the count is 0 afterwards, until the reset
    // makes 100 entries.
    EXPECT_EQ(R0TextureTableInit(0, 0), 1);
    EXPECT_EQ(R0TextureTableCount(), 0);
    R0TextureReset(1);
    EXPECT_EQ(R0TextureTableCount(), 100);
    R0TextureSetDefaultFormat(8);
    EXPECT_EQ(PR_State.textures.formatRequest, 16);
}

// ---- Device textures ----

TEST_F(R0TextureTableTest, NewTexturesAreWhiteWithAtMostTenLevels) {
    // 0 asks for the full chain: a side of 16 gives 16, 8, 4, 2, 1, five levels. 1024 and 2048
    // would need 11 and 12 and are cut to ten; 20 levels for a side of 8 are cut to the four that
    // exist.
    const struct {
        uint32_t side, asked, levels;
    } rows[] = {{1024, 0, 10}, {2048, 0, 10}, {16, 0, 5}, {64, 3, 3}, {8, 20, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.side << " asked " << row.asked);
        const int32_t handle = R0TextureCreate("level test", row.side, row.side, 8, 0, row.asked);
        ASSERT_NE(handle, 0);
        const R0Texture* entry = R0TextureEntry(handle);
        EXPECT_EQ(entry->levels, row.levels);
        EXPECT_EQ(entry->texture->GetLevelCount(), row.levels);
        EXPECT_EQ(entry->bytesPerPixel, 4);
        EXPECT_EQ(entry->stage, 0);
        EXPECT_EQ(entry->flags, 0);
        // Every level opaque white.
        for (uint32_t level : {0u, row.levels - 1}) {
            HostLockedRect locked{};
            ASSERT_EQ(entry->texture->LockRect(level, &locked, nullptr, 0), HOST_OK);
            EXPECT_EQ(*static_cast<uint32_t*>(locked.bits), 0xFFFFFFFFu);
            entry->texture->UnlockRect(level);
        }
        // The rows share one name, so the release must free the entry, or the next create would
        // return this texture again.
        EXPECT_EQ(R0TextureRelease(handle), 0);
    }
}

TEST_F(R0TextureTableTest, ARefusedDeviceTextureGivesNoEntry) {
    HostRenderFailCall("CreateTexture", HOST_ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(R0TextureCreate("refused", 8, 8, 8, 0, 1), 0);
    EXPECT_EQ(R0TextureFind("refused"), 0);
    // A format the device does not take, and sizes it cannot make.
    EXPECT_EQ(R0TextureCreate("palette", 8, 8, 1, 0, 1), 0);
    EXPECT_EQ(R0TextureCreate("wide", 4096, 8, 8, 0, 1), 0);
    EXPECT_EQ(R0TextureCreate("empty", 0, 8, 8, 0, 1), 0);
    for (int32_t h = 1; h < R0TextureTableCount(); ++h)
        EXPECT_EQ(R0TextureEntry(h), nullptr) << h;
}

TEST_F(R0TextureTableTest, LockingGivesLevelZeroAsAPlainSurface) {
    const int32_t handle = R0TextureCreate("lockable", 8, 4, 5, 0, 1);
    R0LockedSurface lock;
    ASSERT_EQ(R0TextureLock(handle, &lock), 0);
    ASSERT_NE(lock.pixels, nullptr);
    EXPECT_EQ(lock.width, 8u);
    EXPECT_EQ(lock.height, 4u);
    EXPECT_GE(lock.pitch, 16u);
    // Kept because the unlock clears the record, and the byte size below needs it.
    const uint32_t pitch = lock.pitch;
    EXPECT_EQ(lock.bytesPerPixel, 2u);
    EXPECT_EQ(lock.format, 5u);
    EXPECT_EQ(lock.format2, 5u);
    EXPECT_EQ(R0SurfaceGetWidth(lock.surface), 8u);
    EXPECT_EQ(R0SurfaceGetHeight(lock.surface), 4u);
    EXPECT_EQ(R0SurfaceGetFormat(lock.surface), uint32_t(HOST_FMT_A1R5G5B5));
    EXPECT_EQ(R0SurfaceBytesPerPixel(lock.surface), 2u);
    int32_t r, g, b, a;
    // Pixel (5, 2): two rows of pitch, then five pixels of two bytes. The texture is new and so
    // white, with all four channels 255.
    R0PixelRead(5, lock.pixels + lock.pitch * 2 + 2 * 5, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 4 * 255);
    lock.pixels[0] = 0; // written through the lock
    R0TextureUnlock(&lock);
    EXPECT_EQ(lock.surface, nullptr);
    EXPECT_EQ(lock.pixels, nullptr);
    R0TextureUnlock(&lock); // a cleared record is ignored

    ASSERT_EQ(R0TextureLock(handle, &lock), 0);
    EXPECT_EQ(lock.pixels[0], 0);
    R0TextureUnlock(&lock);
    HostSurface* surface = nullptr;
    ASSERT_EQ(R0TextureEntry(handle)->texture->GetSurfaceLevel(0, &surface), HOST_OK);
    // The size counts padded rows, the pitch times 4. When the lock fails the pitch is unknown and
    // the answer falls back to 8 * 4 * 4 = 128 bytes.
    EXPECT_EQ(R0SurfaceGetByteSize(surface), pitch * 4u);
    HostRenderFailCall("Surface::LockRect", HOST_ERR_INVALIDCALL);
    EXPECT_EQ(R0SurfaceGetByteSize(surface), 8u * 4u * 4u); // as if 32-bit
    surface->Release();

    // A lock that fails keeps the surface with no pixels.
    HostRenderFailCall("Surface::LockRect", HOST_ERR_INVALIDCALL);
    // The call still returns 0, so callers must test pixels as well before writing. The record
    // holds the surface, and the unlock is needed to let it go.
    ASSERT_EQ(R0TextureLock(handle, &lock), 0);
    EXPECT_EQ(lock.pixels, nullptr);
    EXPECT_NE(lock.surface, nullptr);
    R0TextureUnlock(&lock);

    EXPECT_EQ(R0SurfaceGetWidth(nullptr), 0u);
    EXPECT_EQ(R0SurfaceBytesPerPixel(nullptr), 0u);
    EXPECT_EQ(R0SurfaceGetByteSize(nullptr), 0u);
    EXPECT_EQ(R0SurfaceLock(nullptr, nullptr), nullptr);
}

TEST_F(R0TextureTableTest, ReleasingTheDeviceTextureClearsItsStages) {
    const int32_t handle = R0TextureCreate("bound", 8, 8, 8, 0, 1);
    HostTexture* texture = R0TextureEntry(handle)->texture;
    ASSERT_EQ(Device()->SetTexture(1, texture), HOST_OK);
    EXPECT_EQ(R0TextureReleaseDevice(handle), 0);
    // Starts as something other than null, so that the null found afterwards must come from
    // GetTexture.
    HostTexture* bound = reinterpret_cast<HostTexture*>(1);
    ASSERT_EQ(Device()->GetTexture(1, &bound), HOST_OK);
    EXPECT_EQ(bound, nullptr);
    const R0Texture* entry = R0TextureEntry(handle);
    ASSERT_NE(entry, nullptr); // kept for re-creation
    EXPECT_EQ(entry->texture, nullptr);
    R0LockedSurface lock;
    EXPECT_EQ(R0TextureLock(handle, &lock), 1);
    uint8_t stage = 0;
    EXPECT_FALSE(R0TextureGetDevice(handle, &texture, &stage));
    EXPECT_EQ(R0TextureReleaseDevice(handle), 0); // nothing left to release
}

TEST_F(R0TextureTableTest, MemoryFiguresCountTheTableAndThePixels) {
    const int32_t handle = R0TextureCreate("counted", 8, 4, 8, 0, 2);
    uint32_t total = 0, used = 0;
    R0TextureGetMemoryFigures(&total, &used);
    // total covers the table itself, all 100 entries whether used or not; used covers the pixels
    // of both levels, 8 x 4 and 4 x 2, at 4 bytes: 40 * 4 = 160. The padding of the device's rows
    // is left out.
    EXPECT_EQ(total, 100u * sizeof(R0Texture));
    EXPECT_EQ(used, (8u * 4u + 4u * 2u) * 4u);
    R0TextureRelease(handle);
}

} // namespace
