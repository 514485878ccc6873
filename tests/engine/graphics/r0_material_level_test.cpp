// A "MtFm" material list in a level archive: loaded into the table when the
// level is set up, and found by the level's object files, which bind the
// vertex shader it names.
#include "engine/graphics/r0_material.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile.h"
#include "engine/render/pr_shader.h"
#include "engine/render/r0_memfile.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/engine/platform/rs_level_test_util.h"
#include "tests/support/material_entries.h"
#include "tools/content/chunk_writer.h"

#include <cstring>

namespace {

// Writes a global archive and a level archive to a sandbox folder, loads both, and checks that the
// level's material list reaches the table and that an object file binds through it. The order
// matters: the global archive names the level's file, LoadLevel reads that file, and
// EngineReinitForLevel sets the level up before the entry is looked up. SetUp restarts the
// material table, the resource manager and the pending-level fields, so nothing from an earlier
// test is found by mistake.
class MaterialLevelTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        *R0SystemGetState() = R0SystemState{};
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        heap = R0MemGetCurrentHeap();
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;
    }
    void TearDown() override {
        R0MemSetCurrentHeap(1);
        R0TextureFreeAll();
        RsEndLevelTest(heap);
        *R0SystemGetState() = R0SystemState{};
        R0MaterialTableShutdown(0);
        TextureDeviceTest::TearDown();
    }
    void Save(const ArchiveWriter& archive, const std::string& name) {
        // A failed ASSERT leaves only this helper; the test itself goes on and stops at a later
        // load.
        ASSERT_TRUE(archive.Save(sandbox.App() + "/" + name));
    }

    LevelHeapFailureGuard failures;
    LocationSandbox sandbox;
    LevelTableEntry levels[1];
    R0HeapIndex heap = 0;
};

TEST_F(MaterialLevelTest, ALevelsMaterialListLoadsAtActivationAndBindsItsShader) {
    PR_Material entry = TestMaterialEntry("BARK");
    entry.kind = 3;
    entry.red = 200;
    std::strcpy(entry.vertexShaderName, "bark_vs");
    TestMaterialList list;
    list.Add(entry);
    // Called for its effect on list.bytes, which go into the level archive below.
    list.Record();

    ArchiveWriter global;
    global.BeginCat();
    // Records are numbered upward from the id 0 given here, so the one naming wood.qvr is number
    // 1, the level loaded below.
    global.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                      {LevelRecord(0x2), LevelRecord(0x1, {"wood.qvr"})});
    global.EndChunk();
    Save(global, "QVResource.qvr");
    ArchiveWriter level;
    level.RawRecord("MtFm", ArchiveVersion(0, 0), 0, list.bytes, true);
    Save(level, "wood.qvr");
    ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    ASSERT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(1), 0);

    // The entry belongs to heap 1, so the lookup and the object load run with that heap current.
    R0MemSetCurrentHeap(1);
    const int32_t index = R0MaterialFind(entry.nameKey);
    ASSERT_GE(index, 0);
    PR_Material* loaded = R0MaterialAt(index);
    EXPECT_EQ(loaded->context, 1); // goes with the level
    EXPECT_EQ(loaded->red, 200.0f);
    EXPECT_STREQ(loaded->vertexShaderName, "bark_vs");

    // An object file with the shader and one material naming the entry.
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x3100).U16(1).Name("bark_vs").U32(1);
    const char source[] = "vs_1_1\n";
    // sizeof counts the closing zero too, so the length written is 8 for 7 characters.
    w.U32(sizeof source).Raw(source, sizeof source);
    w.U32(0).End();
    // The object's material carries just the entry's key, so the shader name has to come from the
    // table entry.
    w.Begin(0x2100).ChunkU32(0x2119, entry.nameKey).Chunk(0x2199).End();
    w.Begin(0x1000).U32(0).End().End();
    R0MemFile* file = R0MemFileOpen(w.Bytes().data(), uint32_t(w.Bytes().size()));
    PR_Object* object = PR_LoadObjectFromStream(file, 0);
    // Closed before the check on object, so a failed load does not leave the memory file open.
    R0MemFileClose(file);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(loaded->vertexShader, PR_FindVertexShader("bark_vs"));
    // Two null pointers would pass the comparison above, so the shader must also be shown to
    // exist.
    EXPECT_NE(loaded->vertexShader, nullptr);
    PR_DeleteObject(object);
    R0MemSetCurrentHeap(heap);
}

} // namespace
