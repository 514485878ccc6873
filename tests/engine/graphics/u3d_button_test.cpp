// The U3D drawn controls and buttons: ray hits and their texture
// coordinates, shown and disabled controls, the press movement, the state
// pictures' look codes, the label's rectangle and hits, and the label's
// ending and letter highlights.
#include "engine/graphics/u3d_button.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/u3d_interface.h"
#include "engine/host/host_font_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_dict.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tools/content/archive_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drawables with box volumes prepared on level heap 1, whose reset at the
// end drops them.
class U3DControlTest : public SceneTest {
  protected:
    // Bounds preparation is registered for this fixture and taken out again in TearDown, since the
    // registration is not tied to the fixture object.
    void SetUp() override {
        SceneTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    }
    // The services pointer is cleared first because the look code test installs a struct from its
    // own stack, which no longer exists when TearDown runs. The reset of heap 1 comes last, after
    // the base class has finished.
    void TearDown() override {
        EngineSetApplicationServices(nullptr);
        SceneTest::TearDown();
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        R0MemHeapReset(1);
    }
    // Builds a box bounds record, prepares it in place and returns a pointer into its bytes. The
    // pointer stays good when later boxes are added: if the outer vector grows, it moves the inner
    // vectors, and a moved vector keeps its buffer.
    const void* Box(MpVector3D min, MpVector3D max) {
        BoundsShape shape;
        // The 12 bytes are the three 4-byte floats x, y and z.
        std::memcpy(shape.min, &min, 12);
        std::memcpy(shape.max, &max, 12);
        shape.kind = R0_BOUNDS_BOX;
        records.push_back(BoundsRecordWriter(shape).Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        // Heap 1 is current only while the record is prepared, so that the reset in TearDown drops
        // what preparation allocates. The caller's heap is put back straight after.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    // Holds the bytes behind the pointers that Box returns. As a fixture member it outlives the
    // objects in a test body that use them.
    std::vector<std::vector<uint8_t>> records;
};

} // namespace

// Hits a box with a ray, then reads back the hit's texture coordinates and compares them with
// values worked out by hand.
TEST_F(U3DControlTest, ARayHitTakesItsTextureCoordinatesFromTheShapeBox) {
    struct Case {
        MpVector3D min, max, start, end;
        float u, v;
    };
    // The expected u falls as x grows, and v rises with z. In the first case z 0.5 in a box from
    // -1 to 1 gives v = (0.5 + 1) / 2 = 0.75. In the second, x 0.5 gives u = (1 - 0.5) / 2 = 0.25.
    const Case cases[] = {
        // Through the front face at x 0, z 0.5.
        {{-1, -1, -1}, {1, 1, 1}, {0, -10, 0.5f}, {0, 10, 0.5f}, 0.5f, 0.75f},
        // Flat in z: v is 0 instead of a division by no extent.
        {{-1, -1, 0}, {1, 1, 0}, {0.5f, 0.5f, 10}, {0.5f, 0.5f, -10}, 0.25f, 0.0f},
        // Flat in x: u is 1.
        {{0, -1, -1}, {0, 1, 1}, {-10, 0.5f, 0.5f}, {10, 0.5f, 0.5f}, 1.0f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        ObDraw object;
        object.SetCollisionModel(Box(c.min, c.max));
        U3DButton button;
        button.SetObject(&object);
        ASSERT_TRUE(button.IsShown());
        ASSERT_TRUE(button.RayHit(c.start, c.end));
        // Both start at -1, which no case expects, so an output that is left unwritten fails the
        // comparison.
        float u = -1, v = -1;
        // GetHitInfo reports on the RayHit just before it, so it has to come ahead of the missing
        // ray below. Outputs that are not wanted are passed as null.
        ASSERT_TRUE(
            button.GetHitInfo(nullptr, nullptr, nullptr, &u, &v, nullptr, nullptr, nullptr));
        EXPECT_NEAR(u, c.u, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
        EXPECT_FALSE(button.RayHit(MpVector3D(5, -10, 5), MpVector3D(5, 10, 5)));
        // The button lets go while the object still exists. The tests here that give a button an
        // object follow the same order.
        button.Detach(false);
    }
}

// Takes one button through its enabled, disabled, enabled again and hidden states, with the same
// ray throughout, so a changed result comes from the state and not from the geometry.
TEST_F(U3DControlTest, AHiddenOrDisabledControlIsNeverHit) {
    ObDraw object;
    object.SetCollisionModel(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1)));
    U3DButton button;
    button.SetObject(&object);
    button.SetCursorInteractive(true);
    const MpVector3D start(0, -10, 0), end(0, 10, 0);
    ClRay ray{};
    ray.start = start;
    ray.end = end;
    EXPECT_TRUE(button.HitTest(0, 0, &ray));
    // The result tells whether the state changed, which is why the same call gives false the
    // second time. Disabling also turns off the cursor interaction that was set above.
    EXPECT_TRUE(button.SetDisabled(true));
    EXPECT_FALSE(button.SetDisabled(true)); // unchanged
    EXPECT_FALSE(button.GetCursorInteractive());
    EXPECT_FALSE(button.RayHit(start, end));
    // Enabled again before it is hidden, so the HitTest miss further down is due to hiding alone.
    button.SetEnabled(true);
    EXPECT_TRUE(button.GetCursorInteractive());
    EXPECT_TRUE(button.SetShown(false, false));
    EXPECT_EQ(object.GetVisibility(), 0);
    EXPECT_FALSE(button.HitTest(0, 0, &ray));
    EXPECT_FALSE(button.ScreenHit(400, 300)); // and no channel camera either
    button.Detach(false);
}

// The expected position is start - forward * depth. With a forward of (0, 1, 0) and a depth of 5,
// y would go from 2 to -3. A depth of 0 must leave the object where it is, and going back to the
// up state must restore the start in both cases.
TEST_F(U3DControlTest, APressDepthMovesTheObjectAgainstItsForwardDirectionWhileDown) {
    for (float depth : {5.0f, 0.0f}) {
        SCOPED_TRACE(depth);
        ObDraw object;
        object.SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
        U3DButton button;
        button.SetObject(&object);
        button.SetStatePictures(-1, U3D_LOOK_MODE_1, U3D_LOOK_MODE_5, U3D_LOOK_MODE_1,
                                U3D_LOOK_MODE_1, depth);
        // Read from the object before the press, so the test does not depend on which way a new
        // object faces.
        const MpVector3D forward = object.GetOrientationAtVec();
        button.SetState(U3D_STATE_DOWN);
        const MpVector3D down = object.GetPositionVec(OB_SPACE_WORLD);
        EXPECT_NEAR(down.x, 1 - forward.x * depth, 1e-5f);
        EXPECT_NEAR(down.y, 2 - forward.y * depth, 1e-5f);
        EXPECT_NEAR(down.z, 3 - forward.z * depth, 1e-5f);
        button.SetState(U3D_STATE_UP);
        const MpVector3D up = object.GetPositionVec(OB_SPACE_WORLD);
        EXPECT_NEAR(up.x, 1, 1e-5f);
        EXPECT_NEAR(up.y, 2, 1e-5f);
        EXPECT_NEAR(up.z, 3, 1e-5f);
        button.Detach(false);
    }
}

namespace {

// One call to a tint service: the slot it was given, its first colour value, and which of the two
// services was called.
struct TintCall {
    int32_t slot;
    float grey;
    bool vertex;
};
// The services are plain functions with no access to a fixture, so their log sits at namespace
// scope. The test clears it before each case.
std::vector<TintCall> g_tints;
void Tint(ObDraw*, int32_t slot, float r, float, float, float) {
    g_tints.push_back({slot, r, false});
}
void VertexTint(ObDraw*, int32_t slot, float r, float, float, float) {
    g_tints.push_back({slot, r, true});
}

} // namespace

// Applies one look code per case to a model with two materials, then checks the mode of both slots
// and the tint calls that were made.
TEST_F(U3DControlTest, LookCodesSetModesOnTheSlotOrTheWholeModel) {
    // Zeroed, so only the two tint services below are set. The struct is local to the test, and
    // TearDown removes the pointer to it.
    R0ApplicationServices services{};
    services.SetModelMaterialColor = Tint;
    services.SetModelVertexColor = VertexTint;
    EngineSetApplicationServices(&services);
    std::vector<uint8_t> bytes = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    struct Case {
        int32_t slot;
        uint32_t code;
        uint32_t mode0, mode1;
        std::vector<float> tints; // greys given to the tint services
        bool vertex;
    };
    // Slot -1 reaches both materials, while slot 0 or 1 leaves the other at mode 0. The tint codes
    // set a mode and also make one service call: grey 4 gives mode 1 and 0.4, vertex grey 7 gives
    // mode 4 and 0.7.
    const Case cases[] = {
        {-1, U3D_LOOK_MODE_5, 5, 5, {}, false},
        {1, U3D_LOOK_MODE_5, 0, 5, {}, false},
        {-1, U3D_LOOK_MODE_6, 6, 6, {}, false},
        {0, U3D_LOOK_MODE_7, 7, 0, {}, false},
        {-1, U3D_LOOK_TINT_GREY4, 1, 1, {0.4f}, false},
        {1, U3D_LOOK_VERTEX_GREY7, 0, 4, {0.7f}, true},
        {-1, 0xFFF2, 0, 0, {}, false}, // names no look
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_tints.clear();
        ObDraw object;
        object.model = R0ModelCreate(reinterpret_cast<RsRecord*>(bytes.data()), nullptr);
        ASSERT_NE(object.model, nullptr);
        R0Material materials[2] = {};
        // Puts a list of two materials on the model so that slots 0 and 1 both exist. The list and
        // the materials are on this pass's stack.
        R0MaterialList shared{2, materials, uint8_t(R0MemGetCurrentHeap())};
        object.model->materials = &shared;
        U3DButton button;
        button.SetObject(&object);
        // The four states get the same code, so the button's current state makes no difference to
        // the expected look.
        button.SetStatePictures(c.slot, c.code, c.code, c.code, c.code, 0);
        button.ApplyLook(c.code);
        EXPECT_EQ(object.GetMaterialMode(0), c.mode0);
        EXPECT_EQ(object.GetMaterialMode(1), c.mode1);
        // This must be an ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ(g_tints.size(), c.tints.size());
        for (size_t i = 0; i < g_tints.size(); ++i) {
            EXPECT_EQ(g_tints[i].slot, c.slot);
            EXPECT_FLOAT_EQ(g_tints[i].grey, c.tints[i]);
            EXPECT_EQ(g_tints[i].vertex, c.vertex);
        }
        button.Detach(false);
        // The object is declared before the list and so is destroyed after it. Without this line
        // its model would still point at a list that is gone.
        object.model->materials = nullptr;
    }
}

// Sets the state through the screen rather than on the button, and checks that the linked item
// follows.
TEST_F(U3DControlTest, TheScreenHandsButtonStatesToTheButtonAndItsLinkedItem) {
    U3DInterface screen;
    ASSERT_EQ(screen.Open(-1, -1, 4), 0);
    auto* button = new U3DButton;
    ASSERT_TRUE(screen.GetInterface()->Add(button));
    button->SetCursorInteractive(true);
    UiItem linked;
    button->SetLinkedItem(&linked);
    EXPECT_EQ(button->GetState(), U3D_STATE_UP);
    EXPECT_EQ(screen.SetItemState(button, U3D_STATE_DOWN, false), U3D_STATE_DOWN);
    EXPECT_EQ(linked.GetState(), U3D_STATE_DOWN);
    screen.SetItemSelected(button, true);
    // Selection adds the bit 0x10000 to the state and keeps the down state beneath it.
    EXPECT_EQ(linked.GetState(), 0x10000 | U3D_STATE_DOWN);
    // The linked item is a local, while the button belongs to the screen's interface, so the link
    // is cut before the screen closes.
    button->SetLinkedItem(nullptr);
    // A button made from a resource that gives no object is still added.
    U3DButton* made = screen.CreateButton(0x0FF00001);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDrawObject(), nullptr);
    EXPECT_EQ(made->GetInterface(), screen.GetInterface());
    EXPECT_TRUE(made->GetVisibility());
    EXPECT_TRUE(made->GetCursorInteractive());
    screen.Close(true);
}

namespace {

// Labels drawn into a 64 x 32 texture on the headless device, with the
// texts the device context was given.
class U3DLabelTest : public TextureDeviceTest {
  protected:
    // With fixed metrics the size of a text depends only on its number of characters, so the tests
    // can expect exact pixel values.
    void SetUp() override {
        TextureDeviceTest::SetUp();
        HostFontReset();
        HostFontSetFixedMetrics(true); // cells of 8 x 16 pixels
        texture = R0TextureCreate("Label", 64, 32, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
        ASSERT_NE(texture, 0);
        button.SetTexture(texture, 0);
    }
    // Text colours are set globally, not per button. Setting white on black here keeps a label's
    // colours from carrying over into later tests.
    void TearDown() override {
        const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
        R0TextSetColors(white, black);
        HostFontReset();
        TextureDeviceTest::TearDown();
    }
    // The drawn texts with their colours (0x00BBGGRR).
    std::vector<std::pair<std::string, uint32_t>> Drawn() {
        // Calls with the CALCRECT flag only measure text, so they are left out. The log is cleared
        // at the end, so the next call returns only what was drawn after this one.
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const HostTextCall& call : HostTextLog())
            if ((call.format & HOST_DT_CALCRECT) == 0)
                out.push_back({std::string(call.text.c_str()), call.textColor});
        HostTextLogClear();
        return out;
    }
    U3DButton button;
    int32_t texture = 0;
};

// The float colours run red, green, blue, alpha, while the logged ones have blue in the high byte.
// kUpBlue {0, 0, 1, 1} is therefore logged as kBlue, 0xFF0000.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
const float kUpBlue[4] = {0, 0, 1, 1}, kBlack[4] = {0, 0, 0, 1}, kRedF[4] = {1, 0, 0, 1},
            kYellow[4] = {1, 1, 0, 1};

} // namespace

// The four numbers after the label position are left, right, top and bottom, the same order in
// which GetLabelRect returns them.
TEST_F(U3DLabelTest, AnEmptyRectangleTakesTheTexturesSizeAndHitsIncludeTheRightEdgeOnly) {
    button.SetLabel(UtString("Go"), 0, 0, 0, 0, 0, 0, nullptr, 0);
    int32_t left, right, top, bottom;
    button.GetLabelRect(&left, &right, &top, &bottom);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 64);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 32);
    struct Case {
        int32_t x, y;
        bool hit;
    };
    // On the 64 x 32 rectangle x 64 still hits and 65 does not, but y 32 already misses: the right
    // edge is inside, the bottom edge outside.
    const Case cases[] = {{0, 0, true},   {64, 0, true},  {65, 0, false}, {0, 31, true},
                          {0, 32, false}, {-1, 5, false}, {64, 31, true}};
    for (const Case& c : cases)
        EXPECT_EQ(button.LabelHit(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A rectangle given is kept, placed at the label position.
    button.SetLabel(UtString("Go"), 10, 5, 2, 20, 1, 9, nullptr, 0);
    // The rectangle's left 2 and top 1 are added to the position (10, 5), so the first pixel that
    // hits is (12, 6).
    EXPECT_TRUE(button.LabelHit(12, 6));
    EXPECT_FALSE(button.LabelHit(11, 6));
    button.SetState(U3D_STATE_DISABLED);
    EXPECT_FALSE(button.LabelHit(12, 6));
}

// The highlight comes from drawing ever shorter beginnings of the label over each other, with at
// most four draws. For "ABCDE" the last one is "AB" in blue, which leaves C red, D blue and E red.
TEST_F(U3DLabelTest, TheEndingHighlightAlternatesRedAndTheStateColourFromTheEnd) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, uint32_t>> drawn;
    };
    const Case cases[] = {
        {"ABC", {{"ABC", kRed}, {"AB", kBlue}, {"A", kRed}}},
        {"ABCDE", {{"ABCDE", kRed}, {"ABCD", kBlue}, {"ABC", kRed}, {"AB", kBlue}}},
        {"AB", {{"AB", kRed}, {"A", kBlue}}},
        {"A", {{"A", kRed}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        button.SetLabel(UtString(c.label), 0, 0, 0, 0, 0, 0, nullptr, 0);
        // The last argument turns on the ending highlight. The flag before the two numbers belongs
        // to the letter highlight, which stays off here.
        button.SetLabelColors(kUpBlue, kBlack, kRedF, kBlack, kYellow, false, 0, 0, true);
        // Cleared after the label is set up, so that only the calls made by DrawLabel are
        // compared.
        HostTextLogClear();
        button.DrawLabel();
        EXPECT_EQ(Drawn(), c.drawn);
    }
    // Outside the up state the whole label is drawn in the state's colour.
    button.SetLabel(UtString("ABC"), 0, 0, 0, 0, 0, 0, nullptr, 0);
    // The colours and the ending highlight of the last case are still set on the button, so a
    // single draw shows that the highlight applies in the up state only.
    button.SetState(U3D_STATE_DOWN);
    button.DrawLabel();
    EXPECT_EQ(Drawn(), (std::vector<std::pair<std::string, uint32_t>>{{"ABC", 0x000000}}));
}

// The whole label is drawn first and the highlighted letters after it in red. The first letter
// counts from 0: 1 and 2 pick "BC" from "ABCDE", 3 and 9 are cut to "DE", and 7 lies past the end
// and adds no second draw.
TEST_F(U3DLabelTest, TheLetterHighlightDrawsWhatExistsOfItsLetters) {
    struct Case {
        int32_t first, count;
        std::vector<std::pair<std::string, uint32_t>> drawn;
    };
    const Case cases[] = {
        {1, 2, {{"ABCDE", kBlue}, {"BC", kRed}}},
        {3, 9, {{"ABCDE", kBlue}, {"DE", kRed}}},
        {7, 2, {{"ABCDE", kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        button.SetLabel(UtString("ABCDE"), 0, 0, 0, 0, 0, 0, nullptr, 0);
        button.SetLabelColors(kUpBlue, kBlack, kRedF, kBlack, kYellow, true, c.first, c.count,
                              false);
        HostTextLogClear();
        button.DrawLabel();
        EXPECT_EQ(Drawn(), c.drawn);
    }
}

namespace {

// The red and green of the texture's pixel (x, y).
std::pair<int32_t, int32_t> RedGreen(int32_t handle, int32_t x, int32_t y) {
    // A failed lock gives {-1, -1}, which no real channel value can equal, so the caller's
    // comparison fails.
    R0LockedSurface lock{};
    if (R0TextureLock(handle, &lock) != 0 || lock.pixels == nullptr)
        return {-1, -1};
    int32_t r, g, b, a;
    // Rows are lock.pitch bytes apart and a pixel takes 4 bytes, as in the A8R8G8B8 textures these
    // tests create.
    R0PixelRead(lock.format, lock.pixels + y * lock.pitch + 4 * x, &r, &g, &b, &a);
    R0TextureUnlock(&lock);
    return {r, g};
}

} // namespace

// Reads pixels back from the texture to see what was painted, first with a plain fill and then
// with a source copied over it.
TEST_F(U3DLabelTest, FillingAndRedrawingPaintTheTextureAndKeepTheBlitFlags) {
    const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    button.FillTextures(green);
    EXPECT_EQ(RedGreen(texture, 10, 10), std::make_pair(0, 255));
    button.Redraw(); // without a source nothing is drawn
    EXPECT_EQ(RedGreen(texture, 10, 10), std::make_pair(0, 255));
    const int32_t source = R0TextureCreate("Source", 4, 4, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    ASSERT_NE(source, 0);
    R0TextureFill(source, red);
    button.SetSourceTexture(source, 4, 4);
    // The blit flags are shared by all texture copies, so Redraw has to leave them as it found
    // them.
    const uint32_t flags = R0TextureGetBlitFlags();
    button.Redraw();
    // Pixel (63, 31) is the last of the 64 x 32 texture and far outside 4 x 4, so it turns red
    // only if the source is stretched.
    EXPECT_EQ(RedGreen(texture, 63, 31), std::make_pair(255, 0)); // stretched over all of it
    EXPECT_EQ(R0TextureGetBlitFlags(), flags);
}

// Screen hits need the camera of channel 0. The same move and hit are tried without it and then
// with it.
TEST_F(U3DControlTest, MovedUnderAScreenPointTheControlIsHitThereThroughChannelZero) {
    GrManagerScope graphics;
    ObCamera camera;
    ASSERT_NE(camera.renderCamera, nullptr);
    // In a view of 800 x 600 the point (400, 300) is the centre, and (0, 0) is a corner well away
    // from the box.
    camera.SetViewport(0, 0, 800, 600, 1, 1000);
    ObDraw object;
    object.SetCollisionModel(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1)));
    U3DButton button;
    button.SetObject(&object);
    button.MoveToScreen(400, 300, 20); // without a channel camera nothing moves
    EXPECT_FALSE(button.ScreenHit(400, 300));
    GrTestSetChannelCamera(0, &camera);
    button.MoveToScreen(400, 300, 20);
    EXPECT_TRUE(button.ScreenHit(400, 300));
    EXPECT_FALSE(button.ScreenHit(0, 0));
    // A depth of 0 keeps the object's own depth.
    button.MoveToScreen(100, 100, 0);
    EXPECT_TRUE(button.ScreenHit(100, 100));
    EXPECT_FALSE(button.ScreenHit(400, 300));
    // The point hit just above now misses, although neither the object nor the camera has moved.
    button.SetDisabled(true);
    EXPECT_FALSE(button.ScreenHit(100, 100));
    // The camera is a local, so the channel must drop its pointer before the test returns.
    GrTestSetChannelCamera(0, nullptr);
    button.Detach(false);
}

// Follows a name through its steps: the archive's table turns the name's key into an id, and the
// object registered under that id is the one the button takes.
TEST_F(U3DControlTest, AnObjectIsFoundByTheNameOfItsInstance) {
    LocationSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready());
    ArchiveWriter archive;
    archive.BeginCat();
    archive.RawRecord("IdFm", ArchiveVersion(0, 0), RS_CLASS_GLOBAL_KEPT,
                      ArchiveNameTable({{UtDictKeyFromName("Sign"), 0x00100007u},
                                        {UtDictKeyFromName("Spot"), 0x00100008u}}));
    archive.EndChunk();
    // The file is saved in the sandbox's application folder, and the load below finds it there by
    // its bare name.
    ASSERT_TRUE(archive.Save(sandbox.App() + "/names.qvr"));
    ASSERT_GE(RsResourceManager::LoadResourceFile("names.qvr"), 0);
    ASSERT_EQ(RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()), 0);
    ObDraw sign;
    ObPosition spot; // not drawable
    // These ids match the table entries for "Sign" and "Spot". They are set before registration,
    // which files the objects by id.
    sign.instanceId = 0x00100007;
    spot.instanceId = 0x00100008;
    ASSERT_EQ(RsResourceManager::RegisterObject(&sign), 0);
    ASSERT_EQ(RsResourceManager::RegisterObject(&spot), 0);

    U3DButton button;
    button.SetObjectByName("Sign");
    EXPECT_EQ(button.GetDrawObject(), &sign);
    EXPECT_EQ(button.GetObject(), &sign);
    for (const char* name : {"Spot", "Nothing", ""}) {
        SCOPED_TRACE(name);
        // Sets a good object again on each pass, so that every failing name has an earlier object
        // to remove.
        button.SetObjectByName("Sign");
        button.SetObjectByName(name); // the earlier object goes in any case
        EXPECT_EQ(button.GetDrawObject(), nullptr);
    }
    button.Detach(false);
}

// The empty rectangle would otherwise take the texture's size. After measuring, "Hello" is 5 * 8 =
// 40 pixels wide and 16 high.
TEST_F(U3DLabelTest, MeasuringTheLabelFitsItsRectangleToTheText) {
    button.SetLabel(UtString("Hello"), 4, 2, 0, 0, 0, 0, nullptr, 0);
    button.MeasureLabel();
    int32_t left, right, top, bottom;
    button.GetLabelRect(&left, &right, &top, &bottom);
    EXPECT_EQ(right - left, 40); // five cells of 8 x 16
    EXPECT_EQ(bottom - top, 16);
    // Hits count from the label position (4, 2).
    EXPECT_TRUE(button.LabelHit(4 + right, 2 + top));
    EXPECT_FALSE(button.LabelHit(4 + right + 1, 2 + top));
    EXPECT_FALSE(button.LabelHit(4 + left, 2 + bottom));
    // Drawn leaves out calls that only measure, so an empty result means no text reached the
    // texture.
    EXPECT_TRUE(Drawn().empty()); // measured, nothing drawn
}

// The screen point becomes a ray from the channel camera, the ray's hit on the box gives u and v,
// and these give the texture pixel that is tested against the label. At the centre u and v are
// 0.5, which is pixel (32, 16) of 64 x 32, inside the label's 28 to 36 by 12 to 20.
TEST_F(U3DControlTest, AScreenPointHitsTheLabelWhereTheRayMeetsTheObjectsFace) {
    GrManagerScope graphics;
    ASSERT_EQ(R0TextureTableInit(0, 8), 0);
    // This fixture has no texture device. The entry is enough because the hit needs only the
    // texture's width and height.
    const int32_t texture = R0TextureMakeEntry("Label", 64, 32); // no device texture
    ASSERT_NE(texture, 0);
    ObCamera camera;
    ASSERT_NE(camera.renderCamera, nullptr);
    camera.SetViewport(0, 0, 800, 600, 1, 1000);
    ObDraw object;
    object.SetCollisionModel(Box(MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1)));
    U3DButton button;
    button.SetObject(&object);
    button.SetTexture(texture, 0);
    // The label covers the middle of the texture, where the screen centre
    // meets the face of the object moved under it.
    button.SetLabel(UtString("Go"), 0, 0, 28, 36, 12, 20, nullptr, 0);
    EXPECT_FALSE(button.ScreenLabelHit(400, 300)); // no channel camera
    GrTestSetChannelCamera(0, &camera);
    button.MoveToScreen(400, 300, 20);
    EXPECT_TRUE(button.ScreenLabelHit(400, 300));
    EXPECT_FALSE(button.ScreenLabelHit(0, 0));                     // misses the object
    button.SetLabel(UtString("Go"), 0, 0, 0, 8, 0, 4, nullptr, 0); // a corner
    EXPECT_FALSE(button.ScreenLabelHit(400, 300));
    // The label goes back to the middle, where it was hit before, so the miss that follows is due
    // to the disabled state alone.
    button.SetLabel(UtString("Go"), 0, 0, 28, 36, 12, 20, nullptr, 0);
    button.SetState(U3D_STATE_DISABLED);
    EXPECT_FALSE(button.ScreenLabelHit(400, 300));
    GrTestSetChannelCamera(0, nullptr);
    // The button gives up its texture before the table that holds the entry is freed.
    button.SetTexture(0, 0);
    button.Detach(false);
    R0TextureFreeAll();
}
