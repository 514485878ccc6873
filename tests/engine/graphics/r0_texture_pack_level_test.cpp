// A "TxFm" texture set in a level archive: prepared through the kind's
// preparation and loaded into the texture table when the level is set up.
#include "engine/graphics/r0_texture_pack.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/engine/platform/rs_level_test_util.h"

#include <cstring>
#include <vector>

namespace {

// Takes a texture through its whole stored life: created, stored to bytes, wrapped in a set
// record, written to an archive and found again in the table by its key. The fixture supplies what
// the resource manager needs for this: a preparer for the record kind, a sandbox directory, a
// level table of one row and the heap to return to. The test loads the global archive, which names
// the level's archive, then the level, and then sets the level up; the order matters.
class TexturePackLevelTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
        RsRecordSetPreparer(RS_RECORD_TEXTURE_SET, R0TexturePackPrepare);
        *R0SystemGetState() = R0SystemState{};
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        heap = R0MemGetCurrentHeap();
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;
    }
    void TearDown() override {
        // R0TextureFreeAll works on the current heap. With heap 1 current it frees the level's
        // textures; with heap 0 it would free the whole table.
        R0MemSetCurrentHeap(1);
        R0TextureFreeAll(); // the level's textures, before its heap goes
        RsEndLevelTest(heap);
        *R0SystemGetState() = R0SystemState{};
        RsRecordSetPreparer(RS_RECORD_TEXTURE_SET, nullptr);
        TextureDeviceTest::TearDown();
    }
    void Save(const ArchiveWriter& archive, const std::string& name) {
        ASSERT_TRUE(archive.Save(sandbox.App() + "/" + name));
    }

    LevelHeapFailureGuard failures;
    LocationSandbox sandbox;
    LevelTableEntry levels[1];
    R0HeapIndex heap = 0;
};

TEST_F(TexturePackLevelTest, ALevelsTextureSetIsLoadedWhenTheLevelIsSetUp) {
    const int32_t made = R0TextureCreate("Meadow grass", 4, 2, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    // A null buffer asks for the size; the second call fills the buffer.
    std::vector<uint8_t> stored(R0TextureStore(made, nullptr));
    ASSERT_EQ(R0TextureStore(made, stored.data()), stored.size());
    const uint32_t key = R0TextureGetKey(made);
    R0TextureRelease(made);
    // The key must be gone here, or finding it after the set-up would prove nothing about the
    // archive.
    ASSERT_EQ(R0TextureFindByKey(key), 0);

    // The set's record: {kind 7, 0, 0, 0, size}, the first entry's offset,
    // then the one entry {next 0, stored texture}.
    std::vector<uint8_t> set(16, 0);
    set.insert(set.end(), stored.begin(), stored.end());
    // The size leaves out the 8 header bytes: for 200 stored bytes the set has 216 and the header
    // says 208.
    RsRecord header{RS_RECORD_TEXTURE_SET, 0, 0, 0, uint32_t(set.size() - 8)};
    std::memcpy(set.data(), &header, sizeof header);
    // Counted from the start of the record: 8 header bytes and this 4-byte word come first, so the
    // entry's next word is at 12 and the stored texture at 16.
    const uint32_t first = 12;
    std::memcpy(set.data() + 8, &first, 4);

    ArchiveWriter global;
    global.BeginCat();
    global.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                      {LevelRecord(0x2), LevelRecord(0x1, {"meadow.qvr"})});
    global.EndChunk();
    Save(global, "QVResource.qvr");
    ArchiveWriter level;
    level.RawRecord("TxFm", ArchiveVersion(0, 0), 0, set, true);
    Save(level, "meadow.qvr");
    ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);

    ASSERT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(1), 0);
    const int32_t loaded = R0TextureFindByKey(key);
    ASSERT_NE(loaded, 0);
    EXPECT_EQ(R0TextureGetWidth(loaded), 4u);
    EXPECT_EQ(R0TextureEntry(loaded)->references, 10001); // a pack's entries outlive releases
    EXPECT_EQ(R0TextureEntry(loaded)->heap, 1);
}

} // namespace
