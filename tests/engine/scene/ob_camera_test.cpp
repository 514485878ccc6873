// Camera objects: construction from the instance record and where it stops,
// the camera without render camera, the movement operations that move the
// render camera at once, the settings, the view, lines and texts, and the
// channel and camera list given back at destruction.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/platform/rs_object_res.h"
#include "engine/render/pr_state.h"
#include "engine/scene/ob_camera.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/gr_channels.h"
#include "tests/support/headless_screen.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The class data of a camera record, the built-in record's values first.
struct CameraRecord {
    // The bytes are zeroed before the defaults go in, so one the defaults leave alone reads as 0.
    // The last field the tests write is the colour at 140, whose four floats end at 140 + 16 =
    // 156, the size of the array.
    uint8_t data[156] = {};
    CameraRecord() { RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data); }
    // Copies the value in by bytes, so the offset needs no alignment. Nothing checks the range:
    // the caller keeps at + 2 within the 156 bytes. Returning the record itself lets the setters
    // be chained.
    CameraRecord& U16(uint32_t at, uint16_t v) {
        std::memcpy(data + at, &v, 2);
        return *this;
    }
    // Same contract as U16, with four bytes: at + 4 must stay within the data.
    CameraRecord& U32(uint32_t at, uint32_t v) {
        std::memcpy(data + at, &v, 4);
        return *this;
    }
    // A float gets its own setter because passing one to U32 would convert it to an integer
    // instead of storing its bit pattern.
    CameraRecord& F32(uint32_t at, float v) {
        std::memcpy(data + at, &v, 4);
        return *this;
    }
    // Four floats in the order r, g, b, a, four bytes apart. A colour at 116 fills 116 to 131, so
    // the next field starts at 132.
    CameraRecord& Colour(uint32_t at, float r, float g, float b, float a) {
        return F32(at, r).F32(at + 4, g).F32(at + 8, b).F32(at + 12, a);
    }
};

// Builds the camera directly rather than through the resource manager, so the test owns it and the
// unique_ptr destroys it.
std::unique_ptr<ObCamera> Make(const CameraRecord& record) {
    return std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, record.data, nullptr, nullptr);
}

// An allocate hook that refuses every request whatever its size, to drive a constructor down its
// out-of-memory path.
void* NoMemory(uint32_t) {
    return nullptr;
}

// A camera whose render camera could not be made.
std::unique_ptr<ObCamera> MakeWithoutRenderCamera() {
    // The hook is process-wide state, so it is saved here and put back as soon as the camera is
    // built.
    const PR_AllocateHook allocate = PR_Settings.allocate;
    PR_Settings.allocate = NoMemory;
    // Only this construction runs under the failing hook. The camera object itself still comes
    // out; its render camera is what stays null.
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    // Must come before the return: with the hook left in place, later allocations through it would
    // fail too.
    PR_Settings.allocate = allocate;
    return camera;
}

// Compares the four rows by their first three columns: rows 0 to 2 are the axes, row 3 the
// position. The fourth column is not looked at.
void ExpectNear(const R0Matrix& a, const R0Matrix& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "row " << i << " column " << j;
}

// The render camera looks from the object's world position along its at
// row with its up row.
void ExpectRenderCameraFollows(ObCamera* camera) {
    // The object's own world matrix is the reference, so the check holds for a camera under a
    // parent as well. The render camera must not be null here.
    R0Matrix world;
    // A failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(camera->ComputeWorldMatrix(&world), 0);
    ExpectNear(*R0CameraGetWorldMatrix(camera->renderCamera), world);
    const PR_Camera* lens = camera->renderCamera->camera;
    EXPECT_NEAR(lens->source.x, world.m[3][0], 1e-5f);
    EXPECT_NEAR(lens->source.y, world.m[3][1], 1e-5f);
    EXPECT_NEAR(lens->source.z, world.m[3][2], 1e-5f);
    // The target is a point one at-vector in front of the source: a camera at (1, 2, 3) looking
    // along (0, 0, 1) has its target at (1, 2, 4).
    EXPECT_NEAR(lens->target.x, world.m[3][0] + world.m[2][0], 1e-5f);
    EXPECT_NEAR(lens->target.z, world.m[3][2] + world.m[2][2], 1e-5f);
    EXPECT_NEAR(lens->up.y, world.m[1][1], 1e-5f);
}

class ObCameraTest : public SceneTest {
  protected:
    void TearDown() override {
        // The current camera is global and may belong to a camera the test has already destroyed,
        // so it is cleared before the scene is taken down and does not carry over into the next
        // test.
        R0CameraSetCurrent(nullptr);
        SceneTest::TearDown();
    }
    // As a member it is constructed before SetUp runs and destroyed after TearDown, so it spans
    // the whole test body.
    GrManagerScope graphics;
};

TEST_F(ObCameraTest, TheBuiltInRecordGivesAnOffCameraThatTheLevelLists) {
    // Made through the resource manager, since this is the path that puts the camera into the
    // level's list. No unique_ptr holds it; Kill ends it below.
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClass(), OB_CAMERA);
    EXPECT_EQ(camera->GetClassMask(), 0x90u);
    ASSERT_NE(camera->renderCamera, nullptr);
    EXPECT_FALSE(camera->IsOn());
    // -1 stands for no channel, both for the one asked for and for the one held; 0 is a real
    // channel.
    EXPECT_EQ(camera->GetRequestedChannel(), -1);
    EXPECT_EQ(camera->GetChannelIndex(), -1);
    EXPECT_EQ(camera->channelMask, 0u);
    EXPECT_EQ(camera->renderCamera->viewportMode, R0_VIEWPORT_WHOLE);
    EXPECT_FALSE(camera->GetFogEnable());
    EXPECT_EQ(camera->worldCollision, 0);
    EXPECT_EQ(camera->GetCameraModule(), nullptr);
    EXPECT_EQ(camera->postRenderCallback, nullptr);
    // The sphere swept for the eye: radius 1.8 at the origin.
    ASSERT_NE(camera->collisionSphere, nullptr);
    float radius = 0, second = 0;
    // Starts away from the origin, so the zeros expected below can only come from the call having
    // written them.
    MpVector3D centre(9, 9, 9);
    EXPECT_EQ(
        R0BoundsGetSphere(camera->collisionSphere, R0_BOUNDS_WHOLE, &radius, &second, &centre), 0);
    EXPECT_EQ(R0BoundsGetKind(camera->collisionSphere, R0_BOUNDS_WHOLE), R0_BOUNDS_SPHERE);
    EXPECT_FLOAT_EQ(radius, 1.8f);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);

    ObCamera** cameras = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(RsResourceManager::GetCameraList(&cameras, &count), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(cameras[0], camera);
    // A destroyed camera leaves the list.
    EXPECT_EQ(camera->Kill(), 0);
    // The list is fetched again after the kill; neither the earlier array nor the camera pointer
    // is used from here on.
    RsResourceManager::GetCameraList(&cameras, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(ObCameraTest, TheRecordSetsUpTheRenderCamera) {
    CameraRecord record;
    // U16 at 0 replaces the whole flag word. From 80 on the record holds left, top, width and
    // height, then near, far, and the horizontal and vertical field of view.
    record.U16(0, OB_CAMERA_RECORD_ON | OB_CAMERA_RECORD_FOG)
        .U32(OB_CAMERA_REQUESTED_CHANNEL_AT, 3)
        .U32(80, 10)
        .U32(84, 20)
        .U32(88, 300)
        .U32(92, 200)
        .F32(96, 2.0f)
        .F32(100, 500.0f)
        .F32(104, 1.0f)
        .F32(108, 0.5f);
    record.data[OB_CAMERA_VIEWPORT_MODE_AT] = R0_VIEWPORT_AS_SET;
    // The fog colour is at 116, followed by the fog start at 132 and the fog end at 136; the
    // background colour follows at 140.
    record.Colour(116, 0.25f, 0.5f, 0.75f, 1.0f).F32(132, 40.0f).F32(136, 90.0f);
    record.Colour(140, 0.1f, 0.2f, 0.3f, 0.4f);
    std::unique_ptr<ObCamera> camera = Make(record);
    ASSERT_NE(camera->renderCamera, nullptr);
    EXPECT_TRUE(camera->IsOn());
    EXPECT_EQ(camera->GetRequestedChannel(), 3);
    EXPECT_EQ(camera->GetChannelIndex(), -1);
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    // The getter's order is top, bottom, left, right, unlike the record's. All four are plain
    // integers, so a mix-up would compile.
    EXPECT_EQ(camera->GetViewportRect(&top, &bottom, &left, &right), 0);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
    // The record gives a size, the getter the last pixel inside: 10 + 300 - 1 = 309 across and 20
    // + 200 - 1 = 219 down.
    EXPECT_EQ(right, 309);
    EXPECT_EQ(bottom, 219);
    float nearPlane = 0, farPlane = 0, horizontal = 0, vertical = 0;
    EXPECT_EQ(camera->GetClipPlanes(&nearPlane, &farPlane), 0);
    EXPECT_EQ(nearPlane, 2.0f);
    EXPECT_EQ(farPlane, 500.0f);
    EXPECT_EQ(camera->GetFieldOfView(&horizontal, &vertical), 0);
    EXPECT_FLOAT_EQ(horizontal, 1.0f);
    EXPECT_FLOAT_EQ(vertical, 0.5f);
    EXPECT_TRUE(camera->GetFogEnable());
    EXPECT_EQ(camera->renderCamera->fogColor[1], 0.5f);
    EXPECT_EQ(camera->renderCamera->fogStart, 40.0f);
    EXPECT_EQ(camera->renderCamera->fogEnd, 90.0f);
    EXPECT_EQ(camera->backgroundColor[3], 0.4f);
    EXPECT_EQ(camera->lineColor[0], 0.0f);
    // The first view: the frustum of that projection, placed at the origin.
    EXPECT_FLOAT_EQ(camera->frustum.horizontalFov, 1.0f);
    EXPECT_FLOAT_EQ(camera->frustum.verticalFov, 0.5f);
    EXPECT_EQ(camera->frustum.nearDistance, 2.0f);
    EXPECT_EQ(camera->frustum.farDistance, 500.0f);
    // With no position or turn applied yet, the camera looks along positive z.
    EXPECT_EQ(camera->frustum.forward.z, 1.0f);
    EXPECT_NE(camera->collisionSphere, nullptr);

    // Bit 0x400 asks for the whole screen whatever the mode byte says.
    record.U16(0, OB_CAMERA_RECORD_WHOLE);
    record.data[OB_CAMERA_VIEWPORT_MODE_AT] = R0_VIEWPORT_BOTTOM;
    EXPECT_EQ(Make(record)->renderCamera->viewportMode, R0_VIEWPORT_WHOLE);
    // With the flag word at 0 the mode byte decides again. The rest of the record stays as set
    // above, because each Make reads the same bytes.
    record.U16(0, 0);
    EXPECT_EQ(Make(record)->renderCamera->viewportMode, R0_VIEWPORT_BOTTOM);
    // One zero field of view keeps the render camera's own.
    record.F32(108, 0.0f);
    // The record still asks for 1.0 horizontally, but the pair is taken only when both are
    // non-zero. The variable also still holds 1.0 from the earlier read, so the check fails if
    // this call writes nothing. A null output is skipped.
    Make(record)->GetFieldOfView(&horizontal, nullptr);
    EXPECT_NE(horizontal, 1.0f);
}

// Shows the order of the set-up: the on state comes before the viewport mode, while field of view,
// fog, first view and collision sphere come after it and are missing when the mode is refused.
TEST_F(ObCameraTest, AViewportModeFailureEndsTheSetUpThere) {
    CameraRecord record;
    record.U16(0, OB_CAMERA_RECORD_ON | OB_CAMERA_RECORD_FOG).F32(104, 1.0f).F32(108, 0.5f);
    // The count is one past the last valid mode, the smallest value that must be refused.
    record.data[OB_CAMERA_VIEWPORT_MODE_AT] = R0_VIEWPORT_MODE_COUNT; // no such mode
    std::unique_ptr<ObCamera> camera = Make(record);
    ASSERT_NE(camera->renderCamera, nullptr);
    EXPECT_TRUE(camera->IsOn()); // set before the viewport
    float horizontal = 0;
    camera->GetFieldOfView(&horizontal, nullptr);
    EXPECT_NE(horizontal, 1.0f);
    EXPECT_FALSE(camera->GetFogEnable());
    EXPECT_EQ(camera->frustum.farDistance, 0.0f); // no first view
    EXPECT_EQ(camera->collisionSphere, nullptr);
    // It still works as a camera.
    EXPECT_EQ(camera->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD), 0);
    ExpectRenderCameraFollows(camera.get());
    // Update has to cope with the missing collision sphere and still answer 0.
    EXPECT_EQ(camera->Update(0), 0);
}

TEST_F(ObCameraTest, WithoutRenderCameraEveryOperationAnswersMinus1100) {
    std::unique_ptr<ObCamera> camera = MakeWithoutRenderCamera();
    ASSERT_EQ(camera->renderCamera, nullptr);
    EXPECT_EQ(camera->GetClassMask(), 0x90u);
    EXPECT_EQ(camera->collisionSphere, nullptr);
    const float colour[4] = {1, 1, 1, 1};
    float f = 0;
    int32_t i = 0;
    MpVector3D v;
    // A table of calls lets one loop check them all. The lambdas capture by reference, so the
    // camera and the shared outputs above must outlive the loop.
    const std::function<int32_t()> operations[] = {
        [&] { return camera->SetOnOff(true); },
        [&] { return camera->SetFogEnable(true); },
        [&] { return camera->SetFogColor(colour); },
        [&] { return camera->SetFogRange(1, 2); },
        [&] { return camera->SetViewport(0, 0, 10, 10, 1, 2); },
        [&] { return camera->SetFieldOfView(0, 0); },
        [&] { return camera->GetFieldOfView(&f, &f); },
        [&] { return camera->GetClipPlanes(&f, &f); },
        [&] { return camera->GetViewportRect(&i, &i, &i, &i); },
        [&] { return camera->SetLineColor(colour); },
        [&] { return camera->SetBackgroundColor(colour); },
        [&] { return camera->SetTextColor(colour, colour); },
        [&] { return camera->SetTextColors(colour, colour); },
        [&] { return camera->SetPostRenderCallback(nullptr); },
        [&] { return camera->SetCameraModule(nullptr); },
        [&] { return camera->SetRenderTarget(nullptr); },
        [&] { return camera->WorldToScreen(v, &i, &i, &f); },
        [&] { return camera->ScreenToWorld(1, 2, 3, &v); },
        [&] { return camera->CopyToTexture(0, 0, 1, 1, 0, 0, 1, 0, 0); },
        [&] { return camera->DrawLine(v, v); },
        [&] { return camera->DrawText(UtString("hi"), 1, 2); },
        [&] { return camera->PushToRenderCamera(); },
        [&] { return camera->UpdateView(); },
        [&] { return camera->Update(0); },
    };
    // The message gives the zero-based place in the table: operation 5 is SetFieldOfView. Its zero
    // angles would give -3 on a complete camera, so -1100 also shows that the render camera is
    // checked first.
    for (size_t n = 0; n < std::size(operations); ++n)
        EXPECT_EQ(operations[n](), -1100) << "operation " << n;
    // The table called SetLineColor with ones and SetOnOff with true; the old values here show
    // that a refused call stores nothing.
    EXPECT_EQ(camera->lineColor[0], 0.0f);
    EXPECT_FALSE(camera->IsOn());
    EXPECT_FALSE(camera->GetFogEnable());
    EXPECT_EQ(camera->GetChannelIndex(), -1);
    EXPECT_EQ(camera->GetRequestedChannel(), -1);
    EXPECT_EQ(camera->GetRenderTarget(), nullptr);
    // This variant returns a vector and has no separate result, so the error code travels in x
    // with y and z at 0.
    const MpVector3D none = camera->ScreenPointToWorld(10, 10, 5);
    EXPECT_EQ(none.x, -1100.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    // These keep their values without render camera.
    EXPECT_EQ(camera->SetWorldCollision(true), 0);
    EXPECT_EQ(camera->worldCollision, 1);
    EXPECT_EQ(camera->SetFocusPoint(MpVector3D(4, 5, 6)), 0);
    EXPECT_EQ(camera->focusPoint.y, 5.0f);
    // Movement answers as a positioned object does.
    EXPECT_EQ(camera->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD), 0);
    EXPECT_EQ(camera->GetPositionVec(OB_SPACE_WORLD).z, 3.0f);
    // 7 is no valid space, so the answer is the positioned object's -2, not -1100.
    EXPECT_EQ(camera->SetPosition(MpVector3D(1, 2, 3), 7), -2);
}

TEST_F(ObCameraTest, ACameraWithoutRenderCameraStopsTheWalkOfItsSubtree) {
    const PR_AllocateHook allocate = PR_Settings.allocate;
    PR_Settings.allocate = NoMemory;
    // Created by the resource manager, as this camera must take part in the scene's frame; the
    // failing hook covers just this call.
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    PR_Settings.allocate = allocate;
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->renderCamera, nullptr);
    ObPosition* child = Position();
    ASSERT_GE(camera->AddChild(child), 0);
    ASSERT_GE(EvEventManager::ActivateObject(camera), 0);
    EXPECT_EQ(Frame(), -1100);
    // 0xFFFFFFFF is the stamp of an object no frame has reached. The camera is stamped even though
    // its update fails, so the walk did arrive at it.
    EXPECT_NE(camera->frameStamp, 0xFFFFFFFFu);
    EXPECT_EQ(child->frameStamp, 0xFFFFFFFFu); // never walked
    // The failure is not a one-off: the next frame stops at the camera again and the child is
    // still not reached.
    EXPECT_EQ(Frame(), -1100);
    EXPECT_EQ(child->frameStamp, 0xFFFFFFFFu);
}

TEST_F(ObCameraTest, EveryMovementOperationMovesTheRenderCameraAtOnce) {
    struct Move {
        const char* name;
        std::function<int32_t(ObCamera*)> run;
    };
    R0Matrix placed;
    // The rotation is built first and the position then written into row 3 on top of it.
    R0MatrixRotateY(&placed, 0.5f);
    placed.m[3][0] = 7;
    placed.m[3][2] = -2;
    // The moves run one after another on the same camera with no reset, so each starts from the
    // pose the one before left. The last entry captures the matrix above by reference.
    const Move moves[] = {
        {"SetPosition", [](ObCamera* c) { return c->SetPosition(MpVector3D(1, 2, 3), 2); }},
        {"SetPositionXYZ", [](ObCamera* c) { return c->SetPositionXYZ(3, 2, 1, 1); }},
        {"MoveBy", [](ObCamera* c) { return c->MoveBy(MpVector3D(0, 0, 4), 0); }},
        {"MoveByXYZ", [](ObCamera* c) { return c->MoveByXYZ(1, 0, 0, 2); }},
        {"RotateAroundAxis",
         [](ObCamera* c) { return c->RotateAroundAxis(MpVector3D(1, 1, 0), 0.3f); }},
        {"RotateAroundX", [](ObCamera* c) { return c->RotateAroundX(0.2f); }},
        {"RotateAroundY", [](ObCamera* c) { return c->RotateAroundY(0.4f); }},
        {"RotateAroundZ", [](ObCamera* c) { return c->RotateAroundZ(0.6f); }},
        {"RotateAroundXYZ", [](ObCamera* c) { return c->RotateAroundXYZ(0.1f, 0.2f, 0.3f); }},
        {"ResetOrientation", [](ObCamera* c) { return c->ResetOrientation(); }},
        {"SetOrientation",
         [](ObCamera* c) { return c->SetOrientation(MpVector3D(1, 0, 1), MpVector3D(0, 1, 0)); }},
        {"SetWorldMatrix", [&](ObCamera* c) { return c->SetWorldMatrix(placed); }},
    };
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    ObPosition parent;
    // The parent is both shifted and turned, so local and world matrix differ in the second round;
    // passing the local matrix to the render camera would be caught.
    parent.SetPosition(MpVector3D(0, 10, 0), OB_SPACE_WORLD);
    parent.RotateAroundY(1.0f);
    for (bool inherits : {false, true}) {
        if (inherits) {
            ASSERT_GE(parent.AddChild(camera.get()), 0);
            // Set together with the new parent, so that the parent's placement counts in the
            // camera's world matrix.
            camera->SetInheritFlag(OB_FLAG_INHERITS);
        }
        for (const Move& move : moves) {
            SCOPED_TRACE(std::string(move.name) + (inherits ? " under a parent" : ""));
            EXPECT_EQ(move.run(camera.get()), 0);
            ExpectRenderCameraFollows(camera.get());
        }
    }
    // The positioned object's failure is passed on; nothing moves.
    EXPECT_EQ(camera->SetOrientation(MpVector3D(0, 1, 0), MpVector3D(0, 1, 0)), -3);
    EXPECT_EQ(camera->MoveBy(MpVector3D(1, 1, 1), 9), -2);
    ExpectRenderCameraFollows(camera.get());
    // Detached before the locals go out of scope: the parent was declared after the camera and is
    // destroyed first.
    parent.RemoveChild(camera.get());
}

TEST_F(ObCameraTest, SettingsReachTheRenderCamera) {
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    float horizontal = 0, vertical = 0;
    // The starting values are kept, so that the refused calls can be compared exactly.
    camera->GetFieldOfView(&horizontal, &vertical);
    // A zero field of view is refused and changes nothing.
    EXPECT_EQ(camera->SetFieldOfView(0, 0.7f), -3);
    EXPECT_EQ(camera->SetFieldOfView(0.9f, 0), -3);
    float h = 0, v = 0;
    camera->GetFieldOfView(&h, &v);
    EXPECT_EQ(h, horizontal);
    EXPECT_EQ(v, vertical);
    EXPECT_EQ(camera->SetFieldOfView(1.2f, 0.8f), 0);
    camera->GetFieldOfView(&h, &v);
    EXPECT_FLOAT_EQ(h, 1.2f);
    EXPECT_FLOAT_EQ(v, 0.8f);
    // Near and far count only both positive.
    EXPECT_EQ(camera->SetViewport(0, 0, 64, 32, 3, -1), 0);
    float nearPlane = 0, farPlane = 0;
    camera->GetClipPlanes(&nearPlane, &farPlane);
    EXPECT_NE(nearPlane, 3.0f);
    EXPECT_EQ(camera->SetViewport(0, 0, 64, 32, 3, 300), 0);
    camera->GetClipPlanes(&nearPlane, &farPlane);
    EXPECT_EQ(nearPlane, 3.0f);
    EXPECT_EQ(farPlane, 300.0f);
    // The changed view rebuilds the frustum, placed at the camera.
    camera->SetPosition(MpVector3D(5, 0, 0), OB_SPACE_WORLD);
    // The setters above changed the projection; this call carries the field of view, the far plane
    // and the position over into the frustum.
    EXPECT_EQ(camera->UpdateView(), 0);
    EXPECT_FLOAT_EQ(camera->frustum.horizontalFov, 1.2f);
    EXPECT_EQ(camera->frustum.farDistance, 300.0f);
    EXPECT_EQ(camera->frustum.eye.x, 5.0f);
    EXPECT_EQ(camera->GetFrustum(), &camera->frustum);

    const float fog[4] = {0.5f, 0.25f, 0, 1};
    EXPECT_EQ(camera->SetFogEnable(true), 0);
    EXPECT_TRUE(camera->GetFogEnable());
    EXPECT_EQ(camera->SetFogColor(fog), 0);
    EXPECT_EQ(camera->SetFogRange(5, 50), 0);
    EXPECT_EQ(camera->renderCamera->fogColor[1], 0.25f);
    EXPECT_EQ(camera->renderCamera->fogEnd, 50.0f);
    EXPECT_EQ(camera->SetFogEnable(false), 0);
    EXPECT_FALSE(camera->GetFogEnable());

    // Each colour has its 1 in a different component (line red, clear blue, text green), so the
    // index checked below tells them apart if two were swapped.
    const float line[4] = {1, 0, 0, 1}, clear[4] = {0, 0, 1, 1}, text[4] = {0, 1, 0, 1};
    EXPECT_EQ(camera->SetLineColor(line), 0);
    EXPECT_EQ(camera->SetBackgroundColor(clear), 0);
    EXPECT_EQ(camera->SetTextColor(text, clear), 0);
    EXPECT_EQ(camera->lineColor[0], 1.0f);
    EXPECT_EQ(camera->backgroundColor[2], 1.0f);
    EXPECT_EQ(camera->textStyle.text[1], 1.0f);
    EXPECT_EQ(camera->textStyle.background[2], 1.0f);
    EXPECT_EQ(camera->SetOnOff(true), 0);
    EXPECT_TRUE(camera->IsOn());

    auto callback = [](ObCamera*) {};
    EXPECT_EQ(camera->SetPostRenderCallback(callback), 0);
    // The unary plus turns the captureless lambda into a plain function pointer, the type the
    // camera stores.
    EXPECT_EQ(camera->postRenderCallback, +callback);
    // Just a distinct address, that of a float. It may be stored and compared, but nothing may
    // call through it.
    ObCameraModule* module = reinterpret_cast<ObCameraModule*>(&horizontal);
    EXPECT_EQ(camera->SetCameraModule(module), 0);
    EXPECT_EQ(camera->GetCameraModule(), module);
    // A local declared after the camera and so destroyed before it, which is why the target is set
    // back to null below.
    R0RenderTarget target{};
    EXPECT_EQ(camera->SetRenderTarget(&target), 0);
    EXPECT_EQ(camera->GetRenderTarget(), &target);
    EXPECT_EQ(camera->SetRenderTarget(nullptr), 0);
    // A copy that fails (no texture to write to) answers -3.
    EXPECT_EQ(camera->CopyToTexture(0, 0, 8, 8, 0, 0, 0, 0, 0), -3);
    // A point in the camera's plane has no pixel.
    int32_t x = 7, y = 7;
    // The camera stands at (5, 0, 0) and looks along z, so the point (6, 1, 0) has depth 0 and
    // there is nothing to divide by in the projection.
    EXPECT_EQ(camera->WorldToScreen(MpVector3D(6, 1, 0), &x, &y, nullptr), -1);
    // x started at 7: the output is cleared even though the call fails.
    EXPECT_EQ(x, 0);
    // The focus point reaches the render camera at once.
    EXPECT_EQ(camera->SetFocusPoint(MpVector3D(1, 2, 3)), 0);
    // Read straight from the render camera, with no Update in between.
    MpVector3D focus;
    R0CameraGetFocusPoint(camera->renderCamera, &focus);
    EXPECT_EQ(focus.y, 2.0f);
}

TEST_F(ObCameraTest, UpdatePlacesTheRenderCameraAndTheFrustum) {
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    // Moved behind the render camera's back.
    R0MatrixRotateY(&camera->localMatrix, 0.25f);
    // Writing the matrix directly skips the movement methods and their push, so until Update runs
    // the render camera still has the old pose.
    camera->localMatrix.m[3][1] = 4;
    EXPECT_EQ(camera->Update(0), 0);
    ExpectRenderCameraFollows(camera.get());
    EXPECT_EQ(camera->frustum.eye.y, 4.0f);
    EXPECT_NEAR(camera->frustum.forward.x, camera->localMatrix.m[2][0], 1e-5f);
    // Keeps the comparison above meaningful: without a turn both sides would be 0 and agree.
    EXPECT_NE(camera->frustum.forward.x, 0.0f);
}

TEST_F(ObCameraTest, LinesAndTextsNeedAChannel) {
    HeadlessScreen screen(true);
    ASSERT_TRUE(screen.Started());
    // One vertex takes 16 bytes: three floats of position, 12 in all, then a 4-byte colour.
    R0VertexListInit(&R0LineList, 16, HOST_FVF_XYZ | HOST_FVF_DIFFUSE, R0_VERTEX_LIST_DOUBLES, 512);
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    ASSERT_EQ(R0CameraSetCurrent(camera->renderCamera), 0);
    const float red[4] = {1, 0, 0, 1}, white[4] = {1, 1, 1, 1}, blue[4] = {0, 0, 1, 0.5f};
    // The debug colour differs from the line colour, so the test can tell whether DrawLine
    // restores it.
    R0DebugSetColor(white);
    camera->SetLineColor(red);
    camera->SetTextColor(red, blue);
    const MpVector3D a(0, 0, 0), b(1, 1, 1);
    // The same code as for a missing render camera, though this camera has one; here the channel
    // is what is lacking.
    EXPECT_EQ(camera->DrawLine(a, b), -1100);
    EXPECT_EQ(camera->DrawText(UtString("hello"), 4, 5), -1100);

    GrTestSetChannelCamera(5, camera.get());
    EXPECT_EQ(camera->GetChannelIndex(), 5);
    GrCallLogStart();
    EXPECT_EQ(camera->DrawLine(a, b), 0);
    // One line is two vertices. The list started empty, so the refused call above added none.
    ASSERT_EQ(R0LineList.count, 2);
    uint32_t colour = 0;
    // Skips the 12 bytes of position to reach the first vertex's colour.
    std::memcpy(&colour, R0LineList.vertices + 12, 4);
    EXPECT_EQ(colour, 0xFFFF0000u); // the line colour, A R G B
    float after[4];
    R0DebugGetColor(after);
    // Green is the component to look at: 1 in the white set before, 0 in the red line colour.
    EXPECT_EQ(after[1], 1.0f); // the debug colour is put back
    // The answer is no longer -1100, so the text got past the channel check.
    EXPECT_EQ(camera->DrawText(UtString("hello"), 4, 5), -7001);

    // Destroyed, the camera gives its channel back.
    camera.reset();
    // The channel must not go on pointing at a destroyed camera.
    EXPECT_EQ(GrGraphicsManagerGetChannelCamera(5), nullptr);
    // The line list is global and outlives the test, so it is freed here, while the screen
    // declared first is still up.
    R0VertexListFree(&R0LineList);
}

TEST_F(ObCameraTest, ReleasingAChannelClearsTheCamerasIndexAndMask) {
    std::unique_ptr<ObCamera> camera = Make(CameraRecord());
    // A camera that holds no channel has nothing to release and gets -5.
    EXPECT_EQ(GrGraphicsManagerReleaseCameraChannel(camera.get()), -5);
    // Channel 0 is the edge case: a valid index that must not be taken for none. Its mask is the
    // lowest bit, 1.
    GrTestSetChannelCamera(0, camera.get());
    EXPECT_EQ(camera->channelMask, 1u);
    EXPECT_EQ(GrGraphicsManagerReleaseCameraChannel(camera.get()), 0);
    EXPECT_EQ(camera->GetChannelIndex(), -1);
    EXPECT_EQ(camera->channelMask, 0u);
    EXPECT_EQ(GrGraphicsManagerGetChannelCamera(0), nullptr);
}

} // namespace
