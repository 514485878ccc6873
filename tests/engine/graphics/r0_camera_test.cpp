// Render cameras on the headless device: viewport modes, the current camera
// and what making it current sends, fog and ambient, the frame steps and the
// kept frame, the screen and world conversions and the screen size.
#include "engine/graphics/r0_camera.h"

#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/host/host_input_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_input.h"
#include "engine/render/pr_state.h"
#include "engine/scene/cl_intersect.h"
#include "tests/support/headless_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The call log keeps arguments as 32-bit words, so a float argument is compared by its bit
// pattern.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Calls of op with its first argument, as logged.
size_t Sent(const char* op, uint32_t first) {
    // For SetRenderState the first argument is the state, so this counts how often that one state
    // was sent, whatever its value.
    return HostRenderCountCalls(op, first);
}

// Starts a headless 800 x 600 screen for each test and destroys the cameras made through Make. The
// device, the current camera and the input devices are global, so TearDown has to bring them back
// for the next test.
class R0CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HostInputReset();
        screen_ = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen_->Started());
        // The rectangles and pixels in the tests are worked out for this size, so a screen of
        // another size stops the test here.
        ASSERT_EQ(R0Device.screen.width, 800);
        ASSERT_EQ(R0Device.screen.height, 600);
    }
    void TearDown() override {
        // Lets go of the current camera before the loop destroys the cameras.
        R0CameraSetCurrent(nullptr);
        for (R0Camera* camera : made_)
            R0CameraDestroy(camera);
        // The renderer's ambient colour is run-long state: back to none.
        R0Camera* any = R0CameraCreate();
        // The colour belongs to the device, but its setter takes a camera, so a short-lived one is
        // made. This has to happen while the screen is still up.
        const float none[4] = {0, 0, 0, 0};
        R0CameraSetAmbientColor(any, none);
        R0CameraDestroy(any);
        screen_.reset();
        PR_Input_ReleaseDevices();
        HostInputReset();
    }
    // The camera is destroyed by TearDown, so a test must not destroy it itself. A test that needs
    // to do so calls R0CameraCreate directly.
    R0Camera* Make() {
        R0Camera* camera = R0CameraCreate();
        EXPECT_NE(camera, nullptr);
        made_.push_back(camera);
        return camera;
    }
    static HostRenderDevice* Device() { return PR_State.current.device; }
    // Reads back what the device holds, which shows whether a camera's rectangle was really sent
    // and not just stored.
    static HostViewport DeviceViewport() {
        HostViewport viewport{};
        Device()->GetViewport(&viewport);
        return viewport;
    }

    std::unique_ptr<HeadlessScreen> screen_;
    std::vector<R0Camera*> made_;
};

TEST_F(R0CameraTest, ANewCameraHasTheDefaults) {
    R0Camera* camera = Make();
    ASSERT_NE(camera->camera, nullptr);
    EXPECT_EQ(camera->camera->mode, PR_CAMERA_TARGET);
    EXPECT_FLOAT_EQ(camera->camera->aspect, 1.6f);
    EXPECT_EQ(camera->viewportMode, R0_VIEWPORT_AS_SET);
    // No flag is raised, although fog, colours and matrices all have values: defaults do not count
    // as changes.
    EXPECT_EQ(camera->dirty, 0u);
    EXPECT_EQ(camera->fogEnable, 0);
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(camera->fogColor[i], white[i]);
        EXPECT_EQ(camera->ambientColor[i], black[i]);
    }
    R0Matrix identity;
    R0MatrixIdentity(&identity);
    EXPECT_TRUE(R0MatrixEquals(&camera->world, &identity));
    EXPECT_TRUE(R0MatrixEquals(&camera->view, &identity));
    EXPECT_EQ(camera->target, nullptr);
    EXPECT_EQ(R0CameraGetTarget(camera), nullptr); // the screen
    EXPECT_EQ(R0CameraGetCurrent(), nullptr);
}

// ---- Viewport modes ----

struct ModeCase {
    // All four edges are inclusive, so a width is right - left + 1.
    uint8_t mode;
    int32_t left, top, right, bottom;
};

TEST_F(R0CameraTest, ViewportModesLayTheRectangleOnTheTarget) {
    // On the 800 x 600 screen: W = 799, H = 599, halves 399 and 299.
    const ModeCase screen[] = {
        {1, 0, 0, 799, 599},   {2, 0, 0, 399, 599},   {3, 399, 0, 799, 599},
        {4, 0, 0, 799, 299},   {5, 0, 299, 799, 599}, {6, 0, 0, 399, 299},
        {7, 399, 0, 799, 299}, {8, 0, 299, 399, 599}, {9, 399, 299, 799, 599},
    };
    R0Camera* camera = Make();
    // The halves are 799 / 2 = 399 and 599 / 2 = 299, rounded down. Neighbouring parts share that
    // column or row: mode 2 ends at 399 and mode 3 starts there, which makes them 400 and 401
    // pixels wide.
    for (const ModeCase& c : screen) {
        ASSERT_EQ(R0CameraSetViewportMode(camera, c.mode), 0) << int(c.mode);
        int32_t top = -1, bottom = -1, left = -1, right = -1;
        R0CameraGetViewportRect(camera, &top, &bottom, &left, &right);
        EXPECT_EQ(left, c.left) << int(c.mode);
        EXPECT_EQ(top, c.top) << int(c.mode);
        EXPECT_EQ(right, c.right) << int(c.mode);
        EXPECT_EQ(bottom, c.bottom) << int(c.mode);
        // Applied at once.
        const HostViewport sent = DeviceViewport();
        EXPECT_EQ(sent.x, uint32_t(c.left));
        EXPECT_EQ(sent.width, uint32_t(c.right - c.left + 1));
    }
    // Mode 0 keeps the rectangle last set; other modes replace it when the
    // camera is made current.
    R0CameraSetViewport(camera, 10, 20, 100, 50, 0, 0);
    // Set from x 10 with width 100, the rectangle ends at the inclusive edge 10 + 100 - 1 = 109.
    ASSERT_EQ(R0CameraSetViewportMode(camera, R0_VIEWPORT_AS_SET), 0);
    int32_t left = 0, right = 0;
    // Outputs that are not wanted may be null.
    R0CameraGetViewportBounds(camera, &left, &right, nullptr, nullptr);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 109);
    EXPECT_EQ(DeviceViewport().height, 50u);
    R0CameraSetViewport(camera, 10, 20, 100, 50, 0, 0);
    // Writes the field directly, which lays out nothing. The rectangle changes from 10..109 to
    // 0..799 only through R0CameraSetCurrent below.
    camera->viewportMode = R0_VIEWPORT_WHOLE;
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    R0CameraGetViewportBounds(camera, &left, &right, nullptr, nullptr);
    // Packs two edges into one number: left 0 and right 799 give 799.
    EXPECT_EQ(left * 1000 + right, 799);
    ASSERT_EQ(R0CameraSetCurrent(nullptr), 0);

    // A render target of its own size: 64 x 32.
    R0RenderTarget target;
    target.width = 64;
    target.height = 32;
    R0CameraSetTarget(camera, &target);
    EXPECT_EQ(R0CameraGetTarget(camera), &target);
    ASSERT_EQ(R0CameraSetViewportMode(camera, R0_VIEWPORT_BOTTOM_RIGHT), 0);
    int32_t top = 0, bottom = 0;
    R0CameraGetViewportRect(camera, &top, &bottom, &left, &right);
    // With inclusive edges W = 63 and H = 31, so the halves are 31 and 15.
    EXPECT_EQ(left * 1000 + top, 31 * 1000 + 15);
    EXPECT_EQ(right * 1000 + bottom, 63 * 1000 + 31);
    // The target is a local variable and the camera lives until TearDown, so the camera must drop
    // the pointer here.
    R0CameraSetTarget(camera, nullptr);
}

TEST_F(R0CameraTest, ARefusedModeClearsTheFlagsAndKeepsThePreviousCamera) {
    R0Camera* first = Make();
    ASSERT_EQ(R0CameraSetViewportMode(first, R0_VIEWPORT_WHOLE), 0);
    ASSERT_EQ(R0CameraSetCurrent(first), 0);
    R0Camera* second = Make();
    // Raises a flag on the second camera, so that the refused mode has something to clear.
    R0CameraSetFogEnable(second, 1);
    ASSERT_NE(second->dirty, 0u);
    EXPECT_EQ(R0CameraSetViewportMode(second, R0_VIEWPORT_MODE_COUNT), -1);
    EXPECT_EQ(second->dirty, 0u);
    // Making the camera current fails as well while its mode is refused. The first camera then
    // stays current both here and in the renderer.
    EXPECT_EQ(R0CameraSetCurrent(second), -1);
    EXPECT_EQ(R0CameraGetCurrent(), first);
    EXPECT_EQ(PR_GetActiveCamera(), first->camera);
}

// ---- The current camera ----

TEST_F(R0CameraTest, MakingACameraCurrentSendsOnlyWhatChanged) {
    R0Camera* camera = Make();
    R0CameraSetViewport(camera, 0, 0, 320, 200, 5, 5000);
    const float colour[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    R0CameraSetFog(camera, colour, 100, 900);
    R0CameraSetFogEnable(camera, 1);
    EXPECT_TRUE(R0CameraIsViewDirty(camera));
    // Clears out what the setup sent, so the counts below belong to R0CameraSetCurrent alone.
    HostRenderClearCallLog();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    EXPECT_EQ(R0CameraGetCurrent(), camera);
    EXPECT_EQ(camera->dirty, 0u);
    EXPECT_EQ(PR_GetActiveCamera(), camera->camera);
    EXPECT_EQ(DeviceViewport().width, 320u);
    EXPECT_FLOAT_EQ(camera->camera->nearPlane, 5.0f);
    // The fog colour with truncated bytes and alpha forced opaque.
    EXPECT_EQ(Sent("SetRenderState", HOST_RS_FOGCOLOR), 1u);
    // 0.5 * 255 = 127.5 becomes 7F, 0.25 * 255 = 63.75 becomes 3F and 1 becomes FF. The given
    // alpha of 0 is replaced by FF.
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_FOGCOLOR], 0xFF7F3FFFu);
    EXPECT_EQ(PR_State.textures.fogEnable, 1);
    EXPECT_EQ(PR_State.textures.fogStart, 100.0f);

    // Current and unchanged: nothing at all reaches the device.
    HostRenderClearCallLog();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    EXPECT_TRUE(HostRenderCallLog().empty());

    // Only the fog changed: applied again without a new viewport; the same
    // colour is not sent twice.
    R0CameraSetFogEnable(camera, 0);
    // The camera is already current, yet the call is not skipped, because the fog flag is raised.
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    EXPECT_EQ(HostRenderCountCalls("SetViewport"), 0u);
    EXPECT_EQ(PR_State.textures.fogEnable, 0);
    R0CameraSetFogEnable(camera, 1);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    // The fog was applied again, but its colour matches the one the device already has, so that
    // state is left out.
    EXPECT_EQ(Sent("SetRenderState", HOST_RS_FOGCOLOR), 0u);
    // Colour and range alone mark nothing.
    R0CameraSetFogColor(camera, colour);
    R0CameraSetFogRange(camera, 1, 2);
    // With no flag raised, making the current camera current again sends nothing, as seen above. A
    // new colour or range alone therefore does not reach the device that way.
    EXPECT_EQ(camera->dirty, 0u);

    // Null: no current camera, the screen is the target.
    EXPECT_EQ(R0CameraSetCurrent(nullptr), 0);
    EXPECT_EQ(R0CameraGetCurrent(), nullptr);
    // With a null camera this asks for the target in use, and a null answer stands for the screen.
    EXPECT_EQ(R0CameraGetTarget(nullptr), nullptr);
}

TEST_F(R0CameraTest, TheAmbientColourIsDeviceStateSentOnChange) {
    R0Camera* first = Make();
    R0Camera* second = Make();
    ASSERT_EQ(R0CameraSetCurrent(first), 0);
    const float grey[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    HostRenderClearCallLog();
    R0CameraSetAmbientColor(first, grey);
    R0CameraSetAmbientColor(first, grey);
    // The second call with the same colour is dropped, so one send is logged for two calls.
    EXPECT_EQ(Sent("SetRenderState", HOST_RS_AMBIENT), 1u);
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_AMBIENT], 0xFF7F3FFFu);
    EXPECT_EQ(R0LightsGetAmbient(), 0xFF7F3FFFu);
    // The camera keeps its own copy of the colour as well as sending it.
    EXPECT_EQ(first->ambientColor[1], 0.25f);
    // Another camera made current keeps the device's ambient.
    ASSERT_EQ(R0CameraSetCurrent(second), 0);
    // The second camera still has the default black in its own ambientColor. Making it current
    // does not send that, so the colour set through the first one stays.
    EXPECT_EQ(PR_State.devices.renderStates[HOST_RS_AMBIENT], 0xFF7F3FFFu);
}

TEST_F(R0CameraTest, DestroyingTheCurrentCameraLeavesNone) {
    // Created without Make, because the test destroys the camera itself and TearDown would destroy
    // it again.
    R0Camera* camera = R0CameraCreate();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    R0CameraDestroy(camera);
    EXPECT_EQ(R0CameraGetCurrent(), nullptr);
    // The renderer must let go too, or it would keep a pointer to the destroyed camera's lens.
    EXPECT_EQ(PR_GetActiveCamera(), nullptr);
}

// ---- Frame steps ----

TEST_F(R0CameraTest, ClearFillsTheViewportInclusiveOfItsEdges) {
    R0Camera* camera = Make();
    R0CameraSetViewport(camera, 10, 20, 100, 50, 0, 0); // 10..109, 20..69
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    HostRenderClearCallLog();
    EXPECT_EQ(R0CameraBeginFrame(), 0);
    // Flag 1 is the colour and 2 the depth, so 3 clears both. A null colour stands for opaque
    // blue, FF0000FF.
    R0CameraClear(3, nullptr);
    ASSERT_EQ(HostRenderCountCalls("Clear"), 1u);
    for (const HostRenderCall& call : HostRenderCallLog())
        if (call.op == "Clear") {
            EXPECT_EQ(call.args[0], 1u); // one rectangle
            EXPECT_EQ(call.args[1], 3u);
            EXPECT_EQ(call.args[2], 0xFF0000FFu);
            // Depth is cleared to 1, the far end of the range, and the stencil value in the next
            // argument to 0.
            EXPECT_EQ(call.args[3], Bits(1.0f));
            EXPECT_EQ(call.args[4], 0u);
        }
    const float green[4] = {0, 1, 0, 0.5f};
    R0CameraClear(2, green); // depth only: the colour stays blue
    R0CameraEndScene();
    R0CameraEndFrame();
    EXPECT_EQ(HostRenderPresentCount(), 1u);
    // The two corner pixels of the viewport are filled, and the pixels one step outside it keep 0.
    // An off-by-one at an inclusive edge would show here.
    EXPECT_EQ(HostRenderFramePixel(10, 20), 0xFF0000FFu);
    EXPECT_EQ(HostRenderFramePixel(109, 69), 0xFF0000FFu);
    EXPECT_EQ(HostRenderFramePixel(110, 69), 0u);
    EXPECT_EQ(HostRenderFramePixel(109, 70), 0u);
    EXPECT_EQ(HostRenderFramePixel(9, 20), 0u);
    // The colour as A, R, G, B bytes.
    R0CameraClear(1, green);
    // Alpha 0.5 is sent as 7F, unlike the fog colour, whose alpha is forced to FF.
    EXPECT_EQ(HostRenderCallLog().back().args[2], 0x7F00FF00u);
}

TEST_F(R0CameraTest, ARenderTargetCameraDrawsIntoItsSurfaceAndPresentsNothing) {
    HostSurface* surface = nullptr;
    ASSERT_EQ(Device()->CreateRenderTarget(64, 64, HOST_FMT_X8R8G8B8, 0, 0, 1, &surface), HOST_OK);
    R0RenderTarget target;
    target.surface = surface;
    target.width = target.height = 64;
    R0Camera* camera = Make();
    R0CameraSetTarget(camera, &target);
    ASSERT_EQ(R0CameraSetViewportMode(camera, R0_VIEWPORT_WHOLE), 0);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    // A null camera stands for the current one, so its target comes back.
    EXPECT_EQ(R0CameraGetTarget(nullptr), &target);
    R0CameraBeginFrame();
    HostSurface* bound = nullptr;
    ASSERT_EQ(Device()->GetRenderTarget(0, &bound), HOST_OK);
    EXPECT_EQ(bound, surface);
    // GetRenderTarget hands out a reference of its own, which has to be released after each query.
    bound->Release();
    R0CameraEndScene();
    R0CameraEndFrame();
    // Ending the frame of a camera with its own target puts nothing on the screen.
    EXPECT_EQ(HostRenderPresentCount(), 0u);
    // Back to the screen.
    ASSERT_EQ(R0CameraSetCurrent(nullptr), 0);
    ASSERT_EQ(Device()->GetRenderTarget(0, &bound), HOST_OK);
    EXPECT_EQ(bound, R0Device.savedBackBuffer);
    bound->Release();
    surface->Release();
}

TEST_F(R0CameraTest, TheKeptFrameIsCopiedBackIntoTheRectangleOnly) {
    R0Camera* camera = Make();
    ASSERT_EQ(R0CameraSetViewportMode(camera, R0_VIEWPORT_WHOLE), 0);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const float red[4] = {1, 0, 0, 1};
    R0CameraBeginFrame();
    R0CameraClear(1, red);
    R0CameraEndScene();
    R0CameraEndFrame(); // keeps the red frame
    R0CameraBeginFrame();
    // Turns the new frame blue, so any red pixel found later must come from the kept frame.
    R0CameraClear(1, nullptr);
    const int32_t rect[4] = {100, 50, 199, 149}; // left, top, right, bottom
    // The copy is made before the frame ends, because ending it keeps and presents whatever was
    // drawn up to then.
    R0CameraCopyBackBuffer(camera, rect);
    R0CameraEndScene();
    R0CameraEndFrame();
    EXPECT_EQ(HostRenderFramePixel(100, 50), 0xFFFF0000u);
    // The right and bottom edges are inclusive: 199, 149 is still red and column 200 is blue.
    EXPECT_EQ(HostRenderFramePixel(199, 149), 0xFFFF0000u);
    EXPECT_EQ(HostRenderFramePixel(200, 149), 0xFF0000FFu);
    EXPECT_EQ(HostRenderFramePixel(99, 50), 0xFF0000FFu);
    // A rectangle past the screen is cut to it.
    const int32_t past[4] = {-20, -20, 5000, 5000};
    R0CameraCopyBackBuffer(camera, past);
}

// ---- Transform, screen and world ----

R0Matrix Turned(float angle, float x, float y, float z) {
    // Turns first and moves last, so the position row is exactly (x, y, z). The tests read the eye
    // back from it and compare without a tolerance.
    R0Matrix m;
    R0MatrixIdentity(&m);
    R0MatrixRotateY(&m, angle);
    const MpVector3D at(x, y, z);
    R0MatrixTranslate(&m, &at);
    return m;
}

TEST_F(R0CameraTest, LookAtPlacesTheRendererCameraAndInvertsTheMatrix) {
    R0Camera* camera = Make();
    const R0Matrix world = Turned(0.7f, 10, 20, -30);
    ASSERT_EQ(R0CameraLookAt(camera, &world), 0);
    EXPECT_NE(camera->dirty & R0_CAMERA_DIRTY_TRANSFORM, 0u);
    EXPECT_TRUE(R0MatrixEquals(R0CameraGetWorldMatrix(camera), &world));
    MpVector3D eye;
    R0CameraGetEyePosition(camera, &eye);
    // Checks three coordinates in one comparison: 100000 + 2000 - 30 = 101970.
    EXPECT_EQ(eye.x * 10000 + eye.y * 100 + eye.z, 10 * 10000 + 20 * 100 - 30);
    const PR_Camera& lens = *camera->camera;
    EXPECT_FLOAT_EQ(lens.source.z, -30.0f);
    // The renderer camera looks from the eye along the matrix's third row and takes its up vector
    // from the second row.
    EXPECT_FLOAT_EQ(lens.target.x, 10.0f + world.m[2][0]);
    EXPECT_FLOAT_EQ(lens.up.y, world.m[1][1]);
    // The view matrix takes the eye to the origin.
    MpVector3D seen;
    // The view matrix is the inverse of the world matrix, so the eye goes to the origin, within
    // rounding.
    R0MatrixTransformPoint(&camera->view, &eye, &seen);
    EXPECT_NEAR(seen.x, 0, 1e-4);
    EXPECT_NEAR(seen.z, 0, 1e-4);

    const MpVector3D focus(1, 2, 3);
    R0CameraSetFocusPoint(camera, &focus);
    MpVector3D back;
    R0CameraGetFocusPoint(camera, &back);
    EXPECT_EQ(back.y, 2.0f);
}

TEST_F(R0CameraTest, ScreenAndWorldConvertBothWays) {
    R0Camera* camera = Make();
    R0CameraSetViewport(camera, 0, 0, 800, 600, 0, 0);
    // The two angles are stored separately. Setting one does not derive the other.
    R0CameraSetFieldOfView(camera, 1.2f, 0.9f);
    float fov = 0, vertical = 0;
    R0CameraGetFieldOfView(camera, &fov, &vertical);
    EXPECT_FLOAT_EQ(fov, 1.2f);
    EXPECT_FLOAT_EQ(vertical, 0.9f);
    const R0Matrix world = Turned(0.7f, 10, 20, -30);
    R0CameraLookAt(camera, &world);

    MpVector3D point;
    // At depth 0 every pixel's line meets in the eye, so the result equals the eye exactly,
    // whichever pixel is given.
    R0CameraScreenToWorld(camera, 123, 456, 0, &point);
    MpVector3D eye;
    R0CameraGetEyePosition(camera, &eye);
    EXPECT_EQ(point.x, eye.x);
    EXPECT_EQ(point.y, eye.y);
    EXPECT_EQ(point.z, eye.z);

    // A point at a pixel's centre gives that pixel back, any other point
    // one within a pixel (both ways truncate).
    const float pixels[][2] = {{0, 0}, {399, 299}, {400, 300}, {799, 599}, {17, 580}, {650, 3}};
    for (const auto& p : pixels) {
        for (float depth : {1.0f, 250.0f, 4000.0f}) {
            // The half pixel keeps the point away from the pixel's edges, so a small rounding
            // error cannot tip the truncation into the neighbour.
            R0CameraScreenToWorld(camera, p[0] + 0.5f, p[1] + 0.5f, depth, &point);
            int32_t x = -1, y = -1;
            float seen = 0;
            ASSERT_EQ(R0CameraWorldToScreen(camera, &point, &x, &y, &seen), 0);
            EXPECT_EQ(x, int32_t(p[0])) << p[0] << ", " << p[1] << " at " << depth;
            EXPECT_EQ(y, int32_t(p[1])) << p[0] << ", " << p[1] << " at " << depth;
            // The tolerance grows with the depth, as float error does: 0.04 at a depth of 4000.
            EXPECT_NEAR(seen, depth, depth * 1e-5f);
            R0CameraScreenToWorld(camera, p[0], p[1], depth, &point);
            ASSERT_EQ(R0CameraWorldToScreen(camera, &point, &x, &y, nullptr), 0);
            // This point lies on the pixel's corner, where rounding either way may give the
            // neighbouring pixel.
            EXPECT_LE(std::abs(x - int32_t(p[0])), 1);
            EXPECT_LE(std::abs(y - int32_t(p[1])), 1);
        }
    }
}

TEST_F(R0CameraTest, AScreenRayRunsFromTheEyeThroughThePixel) {
    R0Camera* camera = Make();
    R0CameraSetViewport(camera, 0, 0, 800, 600, 0, 0);
    const R0Matrix world = Turned(-0.4f, 5, 6, 7);
    R0CameraLookAt(camera, &world);
    ClRay ray;
    R0CameraScreenRay(camera, 600.5f, 100.5f, &ray);
    EXPECT_EQ(ray.start.x * 100 + ray.start.y * 10 + ray.start.z, 5 * 100 + 6 * 10 + 7);
    MpVector3D far;
    // The ray ends at the pixel's point at depth 1000, so it has a finite length and does not
    // reach beyond that.
    R0CameraScreenToWorld(camera, 600.5f, 100.5f, 1000, &far);
    EXPECT_FLOAT_EQ(ray.end.x, far.x);
    EXPECT_FLOAT_EQ(ray.end.z, far.z);
    // Every point of it is seen at the pixel.
    MpVector3D on;
    // A quarter of the way along, the point must still project to the pixel. 600.5 and 100.5
    // truncate to 600 and 100.
    ClRayPoint(&ray, ray.length * 0.25f, &on);
    int32_t x = 0, y = 0;
    ASSERT_EQ(R0CameraWorldToScreen(camera, &on, &x, &y, nullptr), 0);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 100);
}

TEST_F(R0CameraTest, WorldToScreenOfPointsInOrNearTheCameraPlane) {
    R0Camera* camera = Make();
    // The camera has no transform set, so it sits at the origin looking along z, and z is directly
    // the depth of the points below.
    R0CameraSetViewport(camera, 0, 0, 800, 600, 0, 0);
    int32_t x = -1, y = -1;
    float depth = -1;
    // In the plane: no pixel, the depth still given.
    const MpVector3D side(5, 3, 0);
    // Dividing by a depth of 0 gives no pixel, so the call returns -1, but it still writes all
    // outputs: 0 for the pixel and the true depth.
    EXPECT_EQ(R0CameraWorldToScreen(camera, &side, &x, &y, &depth), -1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(depth, 0.0f);
    // Just in front, off the axis: saturated, not wrapped.
    const MpVector3D right(1, 0, 1e-30f);
    ASSERT_EQ(R0CameraWorldToScreen(camera, &right, &x, &y, &depth), 0);
    // 1 / 1e-30 is far beyond an int32_t, and converting such a float is undefined in C++, so the
    // value has to be limited before the conversion.
    EXPECT_EQ(x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(y, 300);
    const MpVector3D below(0, -1, 1e-30f);
    ASSERT_EQ(R0CameraWorldToScreen(camera, &below, &x, &y, nullptr), 0);
    // Screen y grows downwards, so a point below the axis goes to the largest value, not the
    // smallest.
    EXPECT_EQ(y, std::numeric_limits<int32_t>::max());
    const MpVector3D left(-1, 0, 1e-30f);
    ASSERT_EQ(R0CameraWorldToScreen(camera, &left, &x, &y, nullptr), 0);
    EXPECT_EQ(x, std::numeric_limits<int32_t>::min());
}

// ---- Screen size ----

TEST_F(R0CameraTest, AWindowedResizeResetsTheDeviceAndCarriesTheAspectRatio) {
    // The mouse must be present before the input devices are initialised, or PR_Input_FindDevice
    // would not find it.
    HostInputAddDevice({HOST_INPUT_TYPE_MOUSE, "Mouse", {{HOST_INPUT_OBJECT_X, 0}}, false, true});
    PR_Input_SetDeferCreation(0);
    PR_Input_InitializeDevices();
    const PR_InputDevice* mouse = PR_Input_FindDevice(PR_INPUT_KIND_MOUSE);
    ASSERT_NE(mouse, nullptr);
    R0Camera* camera = Make();
    ASSERT_EQ(R0CameraSetViewportMode(camera, R0_VIEWPORT_WHOLE), 0);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const float aspect = camera->camera->aspect;
    EXPECT_EQ(R0GraphicsResizeScreen(800, 400), 0);
    // The ratio goes from 800 / 600 to 800 / 400, from 1.333 to 2, so the camera's aspect is
    // multiplied by 1.5.
    EXPECT_FLOAT_EQ(camera->camera->aspect, aspect * 1.5f);
    EXPECT_EQ(HostRenderCountCalls("Reset"), 1u);
    EXPECT_EQ(R0Device.screen.height, 400); // the new back buffer
    EXPECT_EQ(PR_State.devices.mode.client[1].bottom, 400);
    // The whole-screen mode is laid out again for the new size, with the bottom edge at 400 - 1.
    EXPECT_EQ(camera->viewport.bottom, 399);
    // The mouse limits are the size itself, 800 and 400, not the last pixel.
    EXPECT_EQ(mouse->clampMaxX * 1000 + mouse->clampMaxY, 800 * 1000 + 400); // bounded to it
    // A size of 0 is no size; full screen the screen is not resized.
    EXPECT_EQ(R0GraphicsResizeScreen(0, 300), 0);
    // This setting is global, so it goes back to 1 right after the call. The refused sizes return
    // 0 like a real resize, and only the unchanged Reset count tells them apart.
    PR_Settings.windowed = 0;
    EXPECT_EQ(R0GraphicsResizeScreen(640, 480), 0);
    PR_Settings.windowed = 1;
    EXPECT_EQ(HostRenderCountCalls("Reset"), 1u);
    EXPECT_FLOAT_EQ(camera->camera->aspect, aspect * 1.5f);
    // Without an active renderer camera only the size changes.
    ASSERT_EQ(R0CameraSetCurrent(nullptr), 0);
    // Clears the renderer's own camera as well, since it is that one the resize looks for.
    PR_SetActiveCamera(nullptr);
    EXPECT_EQ(R0GraphicsResizeScreen(400, 300), 0);
    EXPECT_EQ(R0Device.screen.width, 400);
    // The count is still 1 from the first resize: the stored width became 400 without a reset.
    EXPECT_EQ(HostRenderCountCalls("Reset"), 1u);
}

TEST_F(R0CameraTest, ADisplayModeRequestRestoresOnlyARunningDevice) {
    // Clears only the flag. The device itself still exists, so any call that gets through would be
    // logged.
    R0Device.running = 0;
    HostRenderClearCallLog();
    EXPECT_EQ(R0GraphicsRequestDisplayMode(0, 0), 0);
    EXPECT_EQ(HostRenderCountCalls("GetBackBuffer"), 0u);
    // Has to be set again before TearDown as well, which takes down a running screen.
    R0Device.running = 1;
    EXPECT_EQ(R0GraphicsRequestDisplayMode(0, 0), 0);
    EXPECT_EQ(HostRenderCountCalls("GetBackBuffer"), 1u); // the screen record taken again
}

} // namespace
