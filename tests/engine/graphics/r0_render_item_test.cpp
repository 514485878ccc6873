// Render items and render item lists.
#include "engine/graphics/r0_render_item.h"

#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/r0_flash_item.h"
#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_native_control.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/gr_call_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// These serve as drawn objects and owners by address alone. Lists holding them must be destroyed
// with false, since they are not objects a list could free.
int g_tag[4];

// Collects the priorities in list order, so a test can compare the whole order at once.
std::vector<int32_t> Priorities(const R0RenderItemList* list) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < R0RenderItemListGetCount(list); ++i)
        out.push_back(R0RenderItemListGetAt(list, i)->priority);
    return out;
}

TEST(RenderItemListTest, NewEntriesGoBeforeEqualPrioritiesAndASortReversesThem) {
    R0RenderItemList* list = R0RenderItemListCreate(3);
    ASSERT_NE(list, nullptr);
    R0RenderItem* early = R0RenderItemListInsert(list, 0, 1, 2, 5, &g_tag[0], nullptr);
    R0RenderItem* high = R0RenderItemListInsert(list, 0, 0, 0, 7, &g_tag[1], nullptr);
    // After 5 and 7 this second 5 goes behind the 7 but ahead of the older 5, so the order is
    // high, late, early.
    R0RenderItem* late = R0RenderItemListInsert(list, 0, 0, 0, 5, &g_tag[2], nullptr);
    ASSERT_NE(late, nullptr);
    // The capacity given at creation is fixed: even the highest priority gets null and does not
    // push another entry out.
    EXPECT_EQ(R0RenderItemListInsert(list, 0, 0, 0, 9, nullptr, nullptr), nullptr); // full
    EXPECT_EQ(R0RenderItemListGetAt(list, 0), high);
    EXPECT_EQ(R0RenderItemListGetAt(list, 1), late);
    EXPECT_EQ(R0RenderItemListGetAt(list, 2), early);
    EXPECT_EQ(R0RenderItemListGetAt(list, -1), nullptr);
    EXPECT_EQ(R0RenderItemListGetAt(list, 3), nullptr);

    // No priority has changed, yet the two entries with priority 5 swap places. The order among
    // equals therefore depends on whether the list has been sorted.
    R0RenderItemListSort(list);
    EXPECT_EQ(R0RenderItemListGetAt(list, 0), high);
    EXPECT_EQ(R0RenderItemListGetAt(list, 1), early);
    EXPECT_EQ(R0RenderItemListGetAt(list, 2), late);

    R0RenderItemSetPriority(early, 9);
    R0RenderItemListSort(list);
    EXPECT_EQ(Priorities(list), (std::vector<int32_t>{9, 7, 5}));
    // The same pointer comes back from its new place, so sorting reorders the entries and a
    // caller's item pointers still name the same items afterwards.
    EXPECT_EQ(R0RenderItemListGetAt(list, 0), early);
    R0RenderItemListDestroy(list, false);
}

TEST(RenderItemListTest, ANewItemHasTheDefaults) {
    R0RenderItemList* list = R0RenderItemListCreate(1);
    R0RenderItem* item = R0RenderItemListInsert(list, R0_RENDER_ITEM_TEXT, 12, 34, 3, &g_tag[0],
                                                reinterpret_cast<UiItem*>(&g_tag[1]));
    ASSERT_NE(item, nullptr);
    // The value 15 is visible, interactive, pixel alpha and screen-aligned together. Camera
    // facing, 0x10, starts switched off.
    EXPECT_EQ(item->flags, 15u);
    EXPECT_EQ(item->screenX, 12);
    EXPECT_EQ(item->screenY, 34);
    EXPECT_EQ(R0RenderItemGetOwner(item), reinterpret_cast<UiItem*>(&g_tag[1]));
    EXPECT_EQ(R0RenderItemGetDepth(item), 10.0f);
    float x, y, z;
    R0RenderItemGetScale(item, &x, &y, &z);
    EXPECT_EQ(x * y * z, 1.0f);
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    EXPECT_TRUE(R0MatrixEquals(R0RenderItemGetMatrix(item), &identity));
    // The base matrix is a half turn about y: x and z point the other way.
    EXPECT_NEAR(item->baseMatrix.m[0][0], -1.0f, 1e-5f);
    EXPECT_NEAR(item->baseMatrix.m[2][2], -1.0f, 1e-5f);
    EXPECT_NEAR(item->baseMatrix.m[1][1], 1.0f, 1e-5f);
    R0RenderItemListDestroy(list, false);
}

TEST(RenderItemListTest, RemovalDestroysADrawnObjectOnlyWhenAskedAndNoOtherEntryDrawsIt) {
    // Items without a window of their own (no render window here).
    R0MediaItem* media = R0MediaItemCreate(0, 0, 0, 0, 9, 9, 0, nullptr);
    R0FlashItem* flash = R0FlashCreate(0, 0, 0, 0, 9, 9, 0, nullptr);
    ASSERT_NE(media, nullptr);
    ASSERT_NE(flash, nullptr);
    R0EditBox* edit = R0EditBoxCreate(0, 0, 0, 0, 9, 9, 0, 0); // no window
    ASSERT_NE(edit, nullptr);
    R0RenderItemList* list = R0RenderItemListCreate(8);
    // Two entries share one edit box, which lets the removals below show when the box may be
    // destroyed.
    R0RenderItem* a = R0RenderItemListInsert(list, R0_RENDER_ITEM_EDIT, 0, 0, 1, edit, nullptr);
    R0RenderItem* b = R0RenderItemListInsert(list, R0_RENDER_ITEM_EDIT, 0, 0, 1, edit, nullptr);
    R0RenderItemListInsert(list, R0_RENDER_ITEM_MEDIA, 0, 0, 1, media, nullptr);
    R0RenderItemListInsert(list, R0_RENDER_ITEM_FLASH, 0, 0, 1, flash, nullptr);
    R0RenderItemListInsert(list, R0_RENDER_ITEM_TEXT, 0, 0, 1, R0CameraTextCreate(0), nullptr);

    // Its address alone is used: it was never inserted, so the removal returns 1 and takes nothing
    // out.
    R0RenderItem stranger;
    EXPECT_EQ(R0RenderItemListRemove(list, &stranger, true), 1);
    EXPECT_EQ(R0RenderItemListRemove(list, a, true), 0);  // b still draws the box
    EXPECT_EQ(R0EditBoxGetState(edit), R0_EDIT_INACTIVE); // still alive (ASan)
    // Five entries were inserted, and 4 are left because a went while the stranger's removal
    // changed nothing.
    EXPECT_EQ(R0RenderItemListGetCount(list), 4);
    // This was the last entry drawing the box, but with false the box survives its removal. The
    // test owns it from here and destroys it itself.
    EXPECT_EQ(R0RenderItemListRemove(list, b, false), 0);
    EXPECT_EQ(R0EditBoxGetState(edit), R0_EDIT_INACTIVE);
    R0EditBoxDestroy(edit);
    R0RenderItemListDestroy(list, true); // the text record and Flash item too (ASan checks)
    // Media items come from a pool, so the item can still be read after its destruction, and flags
    // of 0 show that it was given back.
    EXPECT_EQ(media->flags, 0u);         // back in the pool
}

TEST(RenderItemTest, SettersKeepTheirRules) {
    R0RenderItemList* list = R0RenderItemListCreate(2);
    R0RenderItem* item =
        R0RenderItemListInsert(list, R0_RENDER_ITEM_TEXT, 0, 0, 0, nullptr, nullptr);
    // The smallest depth accepted is 0.00001. Anything below it returns -1 and leaves the old
    // depth, here the default 10, in place.
    EXPECT_EQ(R0RenderItemSetDepth(item, 0.000009f), -1);
    EXPECT_EQ(R0RenderItemSetDepth(item, -3.0f), -1);
    EXPECT_EQ(R0RenderItemGetDepth(item), 10.0f);
    EXPECT_EQ(R0RenderItemSetDepth(item, 0.00001f), 0);
    EXPECT_EQ(R0RenderItemGetDepth(item), 0.00001f);

    // Camera facing (0x10) and screen-aligned (0x4) exclude each other: switching one on clears
    // the other. Switching screen-aligned off does not bring camera facing back, so both bits end
    // at 0.
    R0RenderItemSetCameraFacing(item, true);
    EXPECT_EQ(item->flags & 0x14, 0x10u);
    R0RenderItemSetScreenAligned(item, true);
    EXPECT_EQ(item->flags & 0x14, 0x4u);
    R0RenderItemSetScreenAligned(item, false);
    EXPECT_EQ(item->flags & 0x14, 0u);
    R0RenderItemSetVisible(item, false);
    R0RenderItemSetInteractive(item, false);
    R0RenderItemSetPixelAlpha(item, false);
    EXPECT_FALSE(R0RenderItemIsVisible(item));
    EXPECT_EQ(item->flags, 0u);

    // Row 3 of a matrix is its position. Setting a rotation stores the whole matrix, 100 included,
    // as the base matrix but takes just the turning part into the item's matrix.
    item->matrix.m[3][0] = 5;
    item->matrix.m[3][2] = 6;
    R0Matrix turn;
    R0MatrixIdentity(&turn);
    R0MatrixRotateZ(&turn, 1.0f);
    turn.m[3][0] = 100;
    R0RenderItemSetRotation(item, &turn);
    EXPECT_EQ(item->baseMatrix.m[3][0], 100.0f);
    EXPECT_EQ(item->matrix.m[0][0], turn.m[0][0]);
    EXPECT_EQ(item->matrix.m[3][0], 5.0f); // the position stays
    EXPECT_EQ(item->matrix.m[3][2], 6.0f);
    R0RenderItemListDestroy(list, false);
}

TEST(RenderItemTest, EditBoxesAreMarkedShownWhileTheirItemIsDrawn) {
    R0EditBox* box = R0EditBoxCreate(0, 0, 0, 0, 9, 9, 0, 0); // no window: the engine draws
    ASSERT_NE(box, nullptr);
    R0RenderItemList* list = R0RenderItemListCreate(1);
    R0RenderItem* item = R0RenderItemListInsert(list, R0_RENDER_ITEM_EDIT, 7, 8, 0, box, nullptr);
    // The item starts hidden, so the box must not carry the mark yet. The mark is checked again
    // after the item is made visible and drawn.
    R0RenderItemSetVisible(item, false);
    EXPECT_EQ(box->flags & R0_EDIT_SHOWN, 0u);
    R0RenderItemSetVisible(item, true);
    R0RenderItemDraw(item, &item->matrix, &item->scale);
    EXPECT_NE(box->flags & R0_EDIT_SHOWN, 0u);
    R0RenderItemListDestroy(list, true); // the box goes with it (ASan checks)
}

class RenderItemDeviceTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        camera_ = R0CameraCreate();
        // With a view of 800 x 600 the point (400, 300) used below is the centre of the screen and
        // lies on the camera's axis.
        R0CameraSetViewport(camera_, 0, 0, 800, 600, 1, 1000);
        R0Matrix world;
        R0MatrixIdentity(&world);
        world.m[3][2] = -50; // at z -50 looking along +z
        R0CameraLookAt(camera_, &world);
        // Making the camera current lets tests pass null to R0RenderItemPlace, which then uses
        // this one.
        ASSERT_EQ(R0CameraSetCurrent(camera_), 0);
        list_ = R0RenderItemListCreate(4);
    }
    // The list goes first and takes its drawn objects along while the device still exists. The
    // camera stops being current before it is destroyed, so no pointer to it stays behind.
    void TearDown() override {
        R0RenderItemListDestroy(list_, true);
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera_);
        TextureDeviceTest::TearDown();
    }
    R0Camera* camera_ = nullptr;
    R0RenderItemList* list_ = nullptr;
};

TEST_F(RenderItemDeviceTest, AModelIsPlacedAtItsDepthAndDrawnAfterADepthClear) {
    R0Model* model = R0ModelCreate(nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_TEXTURE);
    R0RenderItem* item =
        R0RenderItemListInsert(list_, R0_RENDER_ITEM_MODEL, 400, 300, 0, model, nullptr);
    ASSERT_EQ(R0RenderItemSetDepth(item, 20.0f), 0);
    EXPECT_EQ(R0RenderItemPlace(item, camera_), 0);
    MpVector3D expected;
    R0CameraScreenToWorld(camera_, 400, 300, 20.0f, &expected);
    // Placing writes the world point for the item's screen position and depth into row 3 of its
    // matrix, so it must match the camera's own conversion exactly.
    EXPECT_EQ(item->matrix.m[3][0], expected.x);
    EXPECT_EQ(item->matrix.m[3][1], expected.y);
    EXPECT_EQ(item->matrix.m[3][2], expected.z);
    // Screen-aligned (the default): it faces back along the view.
    EXPECT_NEAR(item->matrix.m[2][2], -1.0f, 1e-5f);

    R0RenderItemSetCameraFacing(item, true);
    // At the centre of the screen both ways of turning the item give the same direction; moving it
    // to the left edge makes them differ.
    item->screenX = 0; // off the axis: turned towards the eye
    R0RenderItemPlace(item, nullptr);
    MpVector3D position(item->matrix.m[3][0], item->matrix.m[3][1], item->matrix.m[3][2]);
    MpVector3D eye;
    R0CameraGetEyePosition(camera_, &eye);
    MpVector3D towards = eye - position;
    R0Vec3Normalize(&towards, &towards);
    // Row 2 is the item's forward axis, which has to be the unit vector from the item to the eye.
    EXPECT_NEAR(item->matrix.m[2][0], towards.x, 1e-5f);
    EXPECT_NEAR(item->matrix.m[2][2], towards.z, 1e-5f);

    HostRenderClearCallLog();
    EXPECT_EQ(R0RenderItemDraw(item, &item->matrix, &item->scale), 0);
    // Clearing the depth keeps the picture drawn so far but stops earlier drawing from hiding the
    // model.
    ASSERT_EQ(HostRenderCountCalls("Clear"), 1u);
    for (const HostRenderCall& call : HostRenderCallLog()) {
        if (call.op == "Clear") {
            EXPECT_EQ(call.args[1], 2u); // depth only
        }
    }
}

TEST_F(RenderItemDeviceTest, AModelWithoutACameraStaysWhereItIs) {
    R0CameraSetCurrent(nullptr);
    R0RenderItem* item = R0RenderItemListInsert(list_, R0_RENDER_ITEM_MODEL, 400, 300, 0,
                                                R0ModelCreate(nullptr, nullptr), nullptr);
    // With no current camera to fall back on, placing returns 1 and leaves the matrix as it was
    // created, at the origin.
    EXPECT_EQ(R0RenderItemPlace(item, nullptr), 1);
    EXPECT_EQ(item->matrix.m[3][0], 0.0f);
    // An entry of type 0 without an object gets the same answer and keeps its position too.
    R0RenderItem* none = R0RenderItemListInsert(list_, 0, 5, 5, 0, nullptr, nullptr);
    EXPECT_EQ(R0RenderItemPlace(none, nullptr), 1);
    EXPECT_EQ(none->matrix.m[3][0], 0.0f);
}

} // namespace
