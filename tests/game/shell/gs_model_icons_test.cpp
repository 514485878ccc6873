// Colours of a model's materials and vertices, textured objects and icon
// items.
#include "game/shell/gs_model_icons.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_buffer.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "game/shell/gs_game_hooks.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_object_element.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The tests here drive the icon and model colour functions through two fixtures. ModelIconsTest
// writes a small archive with one object record, its bounds and a flip-book model, loads it, and
// lets the tests build objects and items from its id and a 128 x 64 texture. ModelColoursTest
// skips the archive and builds two drawn objects by hand over one material list and one set of
// vertex buffers, so a change to one instance can be told from a change to what they share. Both
// start the headless screen before the graphics subsystems and take them down in reverse.
constexpr uint32_t kIconObject = 0x80100000u; // kept global "ObFm" record 0
constexpr uint32_t kPrepared = 0x80010000u;   // kept "PtFm" records: bounds, model
// The hot spot differs from both 0, 0 and the texture's centre 64, 32, so the three possible
// origins can be told apart.
constexpr int16_t kModelHotSpotX = 5, kModelHotSpotY = 7;

class ModelIconsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        // Both preparers are set before icons.qvr is loaded, as its model and bounds records
        // depend on them. TearDown sets them back to null so that they do not outlast the fixture.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        ASSERT_TRUE(sandbox.Ready());
        BoundsShape sphere;
        sphere.kind = 1;
        sphere.radius = 1;
        ArchiveBytes bounds(false);
        bounds.Raw(BoundsRecordWriter(sphere).Bytes());
        ArchiveBytes model(false);
        model.Raw(ModelRecordWriter(R0_MODEL_FLIPBOOK)
                      .Frame(1000, kModelHotSpotX, kModelHotSpotY)
                      .Bytes());
        ArchiveWriter archive;
        archive.BeginCat();
        // The object names its bounds as kPrepared and its model as kPrepared | 1, so the order of
        // the two elements in the "PtFm" record below must stay bounds, then model.
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {AnimObjectElement({}, {}, kPrepared, kPrepared | 1)});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0, {bounds, model});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/icons.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("icons.qvr"), 0);
        // The expected scales and origins rest on this size: 32 / 128 gives 0.25, and half of 128
        // x 64 gives 64, 32.
        wide = R0TextureCreate("wide", 128, 64, 8, 0, 1);
        ASSERT_NE(wide, 0);
    }
    void TearDown() override {
        // The texture goes first, while the graphics subsystems it was created in are still up.
        R0TextureRelease(wide);
        SceneTest::TearDown();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
    }

    // Entry 0 is the flip-book's single frame, which carries both the texture and the hot spot
    // that the tests compare.
    static R0ModelFrame* Frame(ObDraw* object) {
        return R0ModelGetTextureEntry(object->GetModel(), 0);
    }

    std::unique_ptr<HeadlessScreen> screen;
    LocationSandbox sandbox;
    int32_t wide = 0;
};

} // namespace

TEST_F(ModelIconsTest, ATexturedObjectIsScaledToTheSizeAndCentredWhenAsked) {
    struct Case {
        uint32_t size;
        bool centred;
        float scale;
        int16_t x, y; // the origin
    };
    // A non-zero size sets the scale to size / 128, so 256 doubles the object. Without centring, a
    // size moves the origin to 0, 0, while size 0 leaves the model's own 5, 7.
    const Case cases[] = {
        {32, true, 0.25f, 64, 32},
        {32, false, 0.25f, 0, 0},
        {0, true, 1.0f, 64, 32}, // the scale is kept, only centred
        {0, false, 1.0f, kModelHotSpotX, kModelHotSpotY},
        {256, true, 2.0f, 64, 32},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh object. The fourth row expects 5, 7 after three rows that moved
        // the origin, so it would fail if a change to one object reached the record that the next
        // is made from.
        ObDraw* object = CreateTexturedObject(uint32_t(wide), kIconObject, c.size, c.centred);
        ASSERT_NE(object, nullptr) << c.size;
        EXPECT_FLOAT_EQ(object->GetScaleVec().x, c.scale) << c.size << c.centred;
        EXPECT_FLOAT_EQ(object->GetScaleVec().z, c.scale) << c.size << c.centred;
        R0ModelFrame* frame = Frame(object);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->texture, wide);
        EXPECT_EQ(frame->hotSpotX, c.x) << c.size << c.centred;
        EXPECT_EQ(frame->hotSpotY, c.y) << c.size << c.centred;
        object->Kill();
    }
    // Without a texture the object keeps its model's frame and scale.
    ObDraw* plain = CreateTexturedObject(0, kIconObject, 32, true);
    // Size 32 and centring are asked for as in the first row, so the unchanged origin and the
    // scale of 1.0 come from the missing texture alone.
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(Frame(plain)->texture, wide);
    EXPECT_EQ(Frame(plain)->hotSpotX, kModelHotSpotX);
    EXPECT_FLOAT_EQ(plain->GetScaleVec().x, 1.0f);
    plain->Kill();
}

TEST_F(ModelIconsTest, AnIconItemHoldsTheObjectAndAnswersTheCursor) {
    struct Case {
        uint32_t resource;
        int32_t priority;
        bool object;
        int32_t expectedPriority;
    };
    // A priority of -1 asks for the default and reads back as 0, while 10 and 3 are kept. The last
    // id points to record 7, but the archive holds just record 0.
    const Case cases[] = {
        {kIconObject, 10, true, 10},
        {kIconObject, -1, true, 0},
        // Not a drawn object, or nothing at all: an item without an object.
        {RS_BUILTIN_POSITION_ID, 3, false, 3},
        {kIconObject | 7, -1, false, 0},
    };
    for (const Case& c : cases) {
        // An item is expected even when the resource yields no object, so callers must test
        // GetObject() rather than the item.
        UiItem* item = CreateIconItem(uint32_t(wide), c.resource, 32, c.priority, true);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetObject() != nullptr, c.object) << std::hex << c.resource;
        EXPECT_EQ(item->GetPriority(), c.expectedPriority);
        EXPECT_TRUE(item->GetVisibility());
        EXPECT_TRUE(item->GetCursorInteractive());
        EXPECT_EQ(item->GetInterface(), nullptr); // the caller places it
        if (c.object) {
            auto* drawn = dynamic_cast<ObDraw*>(item->GetObject());
            ASSERT_NE(drawn, nullptr);
            EXPECT_FLOAT_EQ(drawn->GetScaleVec().x, 0.25f);
            EXPECT_EQ(Frame(drawn)->hotSpotX, 64);
        }
        // No interface has taken the item, so the test still owns it and deletes it.
        delete item;
    }
    // The engine reaches it through the game's services.
    EXPECT_EQ(GameApplicationServices()->CreateIconItem, &CreateIconItem);
    // Comparing addresses proves that the engine's entries lead to the very functions tested here,
    // though the names on the two sides differ.
    EXPECT_EQ(GameApplicationServices()->SetModelMaterialColor, &SetButtonMaterialColour);
    EXPECT_EQ(GameApplicationServices()->SetModelVertexColor, &SetButtonVertexColour);
}

TEST_F(ModelIconsTest, TheItemsModelTakesTheTexture) {
    // Texture 0 and size 0 leave the object with its own frame, so the texture found below can
    // come only from SetObjectModelTexture.
    UiItem* item = CreateIconItem(0, kIconObject, 0, -1, false);
    EXPECT_EQ(SetObjectModelTexture(item, wide), 0);
    EXPECT_EQ(Frame(dynamic_cast<ObDraw*>(item->GetObject()))->texture, wide);
    delete item;
    UiItem bare;
    // An item without an object and a null item give the same error code, so a caller needs no
    // check of its own.
    EXPECT_EQ(SetObjectModelTexture(&bare, wide), OB_ERROR_NO_MODEL);
    EXPECT_EQ(SetObjectModelTexture(nullptr, wide), OB_ERROR_NO_MODEL);
}

namespace {

// Two drawn instances of one model: two materials (table entries of their
// own), each drawn from a buffer run of its vertices.
class ModelColoursTest : public ::testing::Test {
  protected:
    // Three floats of position and three of normal take 24 bytes, which puts the four bytes of
    // colour at offset 24, where MakeGeometry writes and Colours reads them.
    static constexpr uint32_t kStride = 28; // position, normal, packed colour
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;

    void SetUp() override {
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        // The table's indexes of the materials differ from their places in
        // the model's list.
        ASSERT_GE(AddTestMaterial("SPARE"), 0);
        for (uint32_t i = 0; i < 2; ++i) {
            // Value-initialising leaves the colours at zero, which the tests later use as proof
            // that the shared materials were not written.
            shared[i] = R0Material{};
            shared[i].entryIndex = AddTestMaterial(i == 0 ? "FACE" : "RIM");
            // Type 2 is the starting mode. Mode() must still return it for every material that a
            // test did not colour.
            shared[i].type = 2;
            ASSERT_GE(shared[i].entryIndex, 0);
        }
        list = R0MaterialList{2, shared, uint8_t(R0MemGetCurrentHeap())};
        record = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    }
    void TearDown() override {
        // The models point at the fixture's own list and geometry. Both pointers are cleared here
        // because the objects are members and are destroyed after TearDown, when their models must
        // not try to release them.
        for (ObDraw& object : objects) {
            if (object.model != nullptr) {
                object.model->materials = nullptr;
                object.model->object = nullptr;
            }
        }
        for (PR_BufferNode& node : nodes)
            PR_FreeVertexBuffer(node.stream0);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
    }

    // The geometry, with a run of the counts of vertices per material, all
    // white.
    void MakeGeometry(int32_t first, int32_t second) {
        const int32_t counts[2] = {first, second};
        for (int32_t n = 0; n < 2; ++n) {
            nodes[n].stride = kStride;
            nodes[n].vertexCount = counts[n];
            nodes[n].stream0 = MakeVertexBuffer(0, kStride, uint32_t(counts[n]), 0);
            ASSERT_NE(nodes[n].stream0, nullptr);
            auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(nodes[n].stream0));
            for (int32_t k = 0; k < counts[n]; ++k)
                std::memcpy(bytes + size_t(k) * kStride + 24, &kWhite, 4);
            PR_UnlockVertexBuffer(nodes[n].stream0);
            // A run is tied to its material by the table index, not by n. Code that mixes up the
            // two would colour the wrong run or none.
            runs[n].material = shared[n].entryIndex;
            runs[n].nodes = &nodes[n];
        }
        buffers.runCount = 2;
        buffers.runs = runs;
        geometry.object.buffers = &buffers;
        for (ObDraw& object : objects) {
            // Each object gets a model of its own, but both share one list and one geometry.
            // Colouring vertices through one therefore changes what both draw, while the material
            // mode can still differ.
            object.model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
            ASSERT_NE(object.model, nullptr);
            object.model->materials = &list;
            object.model->object = &geometry.object;
        }
    }
    // The packed colours of material n's vertices.
    std::vector<uint32_t> Colours(int32_t n) {
        std::vector<uint32_t> out(size_t(nodes[n].vertexCount));
        auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(nodes[n].stream0));
        for (size_t k = 0; k < out.size(); ++k)
            std::memcpy(&out[k], bytes + k * kStride + 24, 4);
        PR_UnlockVertexBuffer(nodes[n].stream0);
        return out;
    }
    // Gives the mode in effect for the material at place i of the list: the instance's own copy if
    // it has one, else the shared one.
    static uint32_t Mode(ObDraw& object, int32_t i) {
        const R0Material* own = object.model->ownMaterials != nullptr
                                    ? &object.model->ownMaterials->materials[i]
                                    : nullptr;
        return own != nullptr ? own->type : object.model->materials->materials[i].type;
    }

    std::unique_ptr<HeadlessScreen> screen;
    R0Material shared[2];
    R0MaterialList list{};
    std::vector<uint8_t> record;
    PR_BufferNode nodes[2]{};
    PR_MaterialRun runs[2]{};
    PR_BufferRecord buffers{};
    TestObject geometry{1};
    ObDraw objects[2];
};

} // namespace

TEST_F(ModelColoursTest, AMaterialColourChangesOnlyThisInstance) {
    MakeGeometry(3, 3);
    ObDraw& mine = objects[0];
    ObDraw& other = objects[1];
    SetButtonMaterialColour(&mine, 1, 0.2f, 0.4f, 0.6f, 0.8f);
    // The instance starts without a list of its own, so the first colour set must create one.
    ASSERT_NE(mine.model->ownMaterials, nullptr);
    const R0Material& own = mine.model->ownMaterials->materials[1];
    EXPECT_EQ(std::vector<float>(own.colour, own.colour + 4),
              std::vector<float>({0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(Mode(mine, 1), GS_MATERIAL_MODE_COLOUR);
    EXPECT_EQ(Mode(mine, 0), 2u); // the other material untouched
    // The new list must also carry over the values of the material that was not selected.
    EXPECT_EQ(mine.model->ownMaterials->materials[0].colour[0], shared[0].colour[0]);
    // The shared list and the other instance keep theirs.
    EXPECT_EQ(shared[1].colour[0], 0.0f);
    EXPECT_EQ(shared[1].type, 2u);
    EXPECT_EQ(Mode(other, 1), 2u);

    // Every negative selector means every material.
    for (int32_t all : {0x8000, 0xFFFF, -1, 0x8003}) {
        // As 32-bit numbers three of these selectors are positive; they turn negative when cut to
        // 16 bits. 0x8003 becomes -32765, and its low bits must not be taken as material 3.
        SetButtonMaterialColour(&mine, all, 0.5f, 0.5f, 0.5f, 1.0f);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(mine.model->ownMaterials->materials[i].colour[0], 0.5f) << all << " " << i;
            EXPECT_EQ(Mode(mine, i), GS_MATERIAL_MODE_COLOUR) << all;
        }
        // Puts material 0 back to zero, so that the next selector has to write 0.5 there again.
        SetButtonMaterialColour(&mine, 0, 0, 0, 0, 0);
    }
    EXPECT_EQ(shared[0].colour[0], 0.0f);
    EXPECT_EQ(Mode(other, 0), 2u);
    // Nothing without an object or a model.
    SetButtonMaterialColour(nullptr, 0, 1, 1, 1, 1);
    ObDraw bare;
    SetButtonMaterialColour(&bare, 0, 1, 1, 1, 1);
    SetButtonVertexColour(&bare, 0, 1, 1, 1, 1);
}

TEST_F(ModelColoursTest, AVertexColourFillsThePartOrEveryPartAndSwitchesItsMode) {
    MakeGeometry(4, 7000); // the second part beyond any fixed buffer
    ObDraw& mine = objects[0];
    // A part the model does not have colours nothing.
    SetButtonVertexColour(&mine, 5, 0, 0, 0, 0);
    EXPECT_EQ(Colours(0), std::vector<uint32_t>(4, kWhite));
    EXPECT_EQ(Colours(1), std::vector<uint32_t>(7000, kWhite));

    const uint32_t magenta = 0xFFFF00FFu; // alpha, red, green, blue
    // The arguments come as red, green, blue, alpha but are packed with alpha on top: 1, 0, 1, 1
    // becomes FF FF 00 FF.
    SetButtonVertexColour(&mine, 1, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Colours(1), std::vector<uint32_t>(7000, magenta));
    EXPECT_EQ(Colours(0), std::vector<uint32_t>(4, kWhite));
    EXPECT_EQ(Mode(mine, 1), GS_MATERIAL_MODE_VERTEX);
    EXPECT_EQ(Mode(mine, 0), 2u);
    // The other instance draws the same recoloured vertices but keeps its mode, since the switch
    // is made in the first one's own list.
    EXPECT_EQ(Mode(objects[1], 1), 2u);

    SetButtonVertexColour(&mine, 0x8000, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Colours(0), std::vector<uint32_t>(4, magenta));
    EXPECT_EQ(Mode(mine, 0), GS_MATERIAL_MODE_VERTEX);
    EXPECT_EQ(Mode(objects[1], 0), 2u);
}
