// The shadow map: its camera and render target, the settings, the caster
// and receiver passes.
#include "engine/graphics/r0_shadow_map.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_render_target.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_camera.h"
#include "engine/render/pr_segment.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"

#include <cmath>
#include <cstring>

namespace {

// The smallest map with a texel inside its 2-texel border.
constexpr int32_t kSmallestSize = 5;
// Texels along each edge that lie outside the caster viewport, so they keep the colour of the last
// clear of the whole map.
constexpr int32_t kBorder = 2;
constexpr uint8_t kCameraMode = PR_CAMERA_TARGET | PR_CAMERA_ORTHOGRAPHIC;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// What a caster pass changes and gives back at its end.
struct SavedView {
    PR_Camera* activeCamera = nullptr;
    HostMatrix view = {};
    HostMatrix projection = {};
    PR_Viewport viewport = {};        // the renderer's
    HostViewport current = {};        // the renderer's record of the device's
    HostViewport deviceViewport = {}; // as the device has it
    HostSurface* target = nullptr;    // references held during the pass
    HostSurface* depth = nullptr;
};

// Settings and live objects of the single map. Destroying it resets the camera, slot and created
// flag and ends an open pass; the range, far distance, depth offset, colour and light stay and
// apply to the next map.
struct ShadowMap {
    bool created = false;
    int32_t size = 0;
    int32_t slot = -1;
    PR_Camera* camera = nullptr;
    PR_Viewport viewport = {}; // the shadow viewport
    int32_t mode = R0_SHADOW_PASS_NORMAL;
    bool casterPassOpen = false;
    uint32_t clearColour = kWhite;
    float colour[4] = {0, 0, 0, 1};
    float depthOffset = 0;
    float farDistance = R0_SHADOW_FAR_DEFAULT;
    float range = R0_SHADOW_RANGE_DEFAULT;
    // The angle whose sine is range over light distance, so a range of half that distance gives 30
    // degrees, in radians. It has to change together with the range.
    float fieldOfView = std::asin(R0_SHADOW_RANGE_DEFAULT / R0_SHADOW_LIGHT_DISTANCE);
    MpVector3D lightDirection; // zero until a light is set
    MpVector3D focus;
    MpVector3D source;
    SavedView saved;
    R0Matrix4x4 textureProjection = {};
};
ShadowMap g_map;

HostRenderDevice* Device() {
    return PR_State.current.device;
}

// Clears the pointer as well, so releasing the same one twice is harmless.
void Release(HostSurface** surface) {
    if (*surface != nullptr)
        (*surface)->Release();
    *surface = nullptr;
}

// The map's slot while it still holds the map's texture (a slot freed and
// handed out again behind the map's back is not the map's).
R0TargetSlot* MapSlot() {
    R0TargetSlot* slot = R0TargetSlotGet(g_map.slot);
    // The kind is checked as well as the key, because for a surface target this field is just 1
    // and not the key of a name.
    if (slot == nullptr || slot->inUse != UtDictKeyFromName(R0_SHADOW_MAP_NAME) ||
        slot->kind != R0_TARGET_KIND_TEXTURE)
        return nullptr;
    return slot;
}

// An exact comparison with zero is enough: R0ShadowMapSetLight stores either a true zero vector or
// one as long as the light distance.
bool DirectionSet() {
    const MpVector3D& d = g_map.lightDirection;
    return d.x != 0.0f || d.y != 0.0f || d.z != 0.0f;
}

// Null before the map is created; the values then wait in g_map and R0ShadowMapCreate applies
// them. The box is symmetric about the view axis, which SetTextureProjection relies on.
void ApplyRange(PR_Camera* camera) {
    if (camera == nullptr)
        return;
    camera->fieldOfView = g_map.fieldOfView;
    camera->left = -g_map.range;
    camera->right = g_map.range;
    camera->bottom = -g_map.range;
    camera->top = g_map.range;
}

// The map's centre `far` in front of the camera, the source the light
// direction behind it.
void PlaceMap(R0Camera* camera) {
    // Row 3 of the world matrix is read as the position and row 2 as the forward axis. With the
    // camera at the origin, forward (0, 1, 0) and far 20, the focus is (0, 20, 0); a light
    // direction of (0, 0, -d) then puts the source at (0, 20, d).
    const R0Matrix* world = R0CameraGetWorldMatrix(camera);
    const MpVector3D position(world->m[3][0], world->m[3][1], world->m[3][2]);
    const MpVector3D forward(world->m[2][0], world->m[2][1], world->m[2][2]);
    g_map.focus = position + forward * g_map.farDistance;
    g_map.source = g_map.focus - g_map.lightDirection;
}

R0Matrix4x4 FromHost(const HostMatrix& m) {
    R0Matrix4x4 out;
    // The copy is byte for byte, so both matrix types must have the same size and element order.
    static_assert(sizeof out == sizeof m);
    std::memcpy(&out, &m, sizeof out);
    return out;
}

// Camera space of the main view -> world -> shadow view -> the map's
// orthographic box -> texture coordinates (0 to 1, y down) with the depth
// offset as z.
void SetTextureProjection(const HostMatrix& shadowView) {
    R0Matrix4x4 mainInverse;
    // Uses the view saved when the pass began, since by now the device holds the shadow camera's
    // view.
    const R0Matrix4x4 mainView = FromHost(g_map.saved.view);
    R0Matrix4x4Inverse(&mainView, &mainInverse);
    const PR_Camera& c = *g_map.camera;
    // Only scales, with no offset, because the box is centred on the axis. The zero third column
    // drops the depth, which the bias then replaces with a constant.
    R0Matrix4x4 ortho = {};
    ortho.m[0][0] = 2.0f / (c.right - c.left);
    ortho.m[1][1] = 2.0f / (c.top - c.bottom);
    ortho.m[3][3] = 1.0f;
    // Maps -1..1 to 0..1 and flips y. With a range of 10, a shadow-view point at x 5, y 5 becomes
    // 0.5, 0.5 after the box and 0.75, 0.25 as texture coordinates.
    R0Matrix4x4 bias = {};
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    bias.m[3][0] = 0.5f;
    bias.m[3][1] = 0.5f;
    bias.m[3][2] = g_map.depthOffset;
    bias.m[3][3] = 1.0f;
    const R0Matrix4x4 view = FromHost(shadowView);
    R0Matrix4x4 m;
    // Row-vector order: the leftmost matrix is applied first, so the main view is undone before
    // the shadow view is applied.
    R0Matrix4x4Multiply(&mainInverse, &view, &m);
    R0Matrix4x4Multiply(&m, &ortho, &m);
    R0Matrix4x4Multiply(&m, &bias, &m);
    g_map.textureProjection = m;
    HostMatrix host;
    std::memcpy(&host, &m, sizeof host);
    // The matrix stays on the device after the pass; R0ShadowMapEndCasters does not put the
    // earlier texture transform back.
    Device()->SetTransform(HOST_TS_TEXTURE0, &host);
}

// The caster pass's begin. A clearing pass runs while the light direction
// is still zero too, then without placing the map or aiming its camera.
int32_t BeginPass(bool clearing) {
    // Every check that can refuse the pass comes before the state is changed, except the binding
    // of the target, which undoes itself on failure. A pass already open is refused, since a
    // second one would overwrite the saved view.
    HostRenderDevice* device = Device();
    const R0TargetSlot* slot = MapSlot();
    if (g_map.camera == nullptr || g_map.casterPassOpen || device == nullptr || slot == nullptr)
        return R0_SHADOW_ERR_FAILED;
    const bool aim = DirectionSet();
    if (!aim && !clearing)
        return R0_SHADOW_ERR_FAILED;
    HostTexture* texture = nullptr;
    uint8_t stage = 0;
    HostSurface* level = nullptr;
    if (!R0TextureGetDevice(slot->texture, &texture, &stage) ||
        HostFailed(texture->GetSurfaceLevel(0, &level)))
        return R0_SHADOW_ERR_FAILED;

    // Saved before the target is switched, because binding a new target resets the device's
    // viewport.
    SavedView& saved = g_map.saved;
    saved.activeCamera = PR_GetActiveCamera();
    device->GetTransform(HOST_TS_VIEW, &saved.view);
    device->GetTransform(HOST_TS_PROJECTION, &saved.projection);
    saved.viewport = PR_State.segments.viewport;
    saved.current = PR_State.current.viewport;
    device->GetViewport(&saved.deviceViewport);
    // A successful get adds a reference, which is held until the end of the pass or until the
    // failure path below.
    if (HostFailed(device->GetRenderTarget(0, &saved.target)))
        saved.target = nullptr;
    if (HostFailed(device->GetDepthStencilSurface(&saved.depth)))
        saved.depth = nullptr;
    if (R0GraphicsSetTargetSurfaces(level, slot->depth) != 0) {
        // Back to what was bound; nothing else has changed yet.
        if (saved.target != nullptr)
            R0GraphicsSetTargetSurfaces(saved.target, saved.depth);
        Release(&saved.target);
        Release(&saved.depth);
        level->Release();
        return R0_SHADOW_ERR_FAILED;
    }
    level->Release(); // the device holds it while it is the target

    if (aim) {
        // Without a current camera the focus and source of the last placement are used again.
        if (R0Camera* current = R0CameraGetCurrent())
            PlaceMap(current);
    }
    g_map.mode = R0_SHADOW_PASS_CASTERS;
    g_map.casterPassOpen = true;
    // Has to follow the change of target, which put the device's viewport on the whole surface.
    PR_SetViewport(&g_map.viewport);
    if (aim) {
        PR_Camera* camera = g_map.camera;
        PR_PositionCameraSource(camera, g_map.source.x, g_map.source.y, g_map.source.z);
        PR_PositionCameraTarget(camera, g_map.focus.x, g_map.focus.y, g_map.focus.z);
        PR_SetCameraUp(camera, 0, 0, -1);
        PR_SetActiveCamera(camera);
        HostMatrix shadowView;
        // Reads the view back from the device once the shadow camera is active, so the texture
        // projection uses the matrix the casters are drawn with.
        device->GetTransform(HOST_TS_VIEW, &shadowView);
        SetTextureProjection(shadowView);
    }
    // A clear without rectangles is limited to the current viewport, so a normal pass leaves the
    // border alone and only ClearWholeMap reaches it.
    device->Clear(0, nullptr, HOST_CLEAR_TARGET, g_map.clearColour, 1.0f, 0);
    R0GraphicsBeginScene();
    return 0;
}

// The empty pass on the whole map, then the viewport inside the border.
void ClearWholeMap() {
    // For size 512 the clearing viewport runs from 0 to 511 and the caster viewport from 2 to 509;
    // for the smallest size, 5, the latter is the single texel 2.
    const int32_t last = g_map.size - 1;
    PR_OpenViewport(&g_map.viewport, 0, 0, last, last, 0);
    // The pass is ended only if it began. On failure the viewport is still moved inside the border
    // below.
    if (BeginPass(true) == 0)
        R0ShadowMapEndCasters();
    PR_OpenViewport(&g_map.viewport, kBorder, kBorder, last - kBorder, last - kBorder, 0);
}

} // namespace

// ---- Life ----

int32_t R0ShadowMapCreate(int32_t size) {
    if (R0ConfigHas(R0_CONFIG_DISABLE_SHADOWS) || R0TextureTableCount() <= 0 ||
        size < kSmallestSize)
        return R0_SHADOW_ERR_FAILED;
    // Ends an open pass and frees the earlier camera and target; without a map it does nothing.
    R0ShadowMapDestroy();
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // The slot records the heap current when it is made, and R0TargetSlotFreeHeap frees slots by
    // that record. Heap 0 keeps the map from going with the heap of the caller, which is put back
    // before returning.
    R0MemSetCurrentHeap(0);
    PR_Camera* camera = PR_AllocCamera();
    if (camera != nullptr) {
        PR_InitializeCamera(camera);
        PR_SetCameraMode(camera, kCameraMode);
        camera->aspect = 1.0f;
        PR_SetCameraUp(camera, 0, 0, -1);
        // Source and target are only starting values; a pass with a light direction set aims the
        // camera before it draws.
        PR_PositionCameraSource(camera, 0, 0, 0);
        PR_PositionCameraTarget(camera, 0, 0, 0);
        ApplyRange(camera);
        // The camera and size must be in place before R0ShadowMapCreateTarget, which reads both.
        g_map.camera = camera;
        g_map.size = size;
        g_map.clearColour = kWhite;
        g_map.slot = -1;
        if (R0ShadowMapCreateTarget() == 0) {
            g_map.created = true;
        } else {
            // Without a target the camera is of no use, and a null camera makes later passes fail
            // and clears do nothing.
            PR_FreeCamera(camera);
            g_map.camera = nullptr;
        }
    }
    R0MemSetCurrentHeap(heap);
    return g_map.created ? 0 : -1;
}

int32_t R0ShadowMapCreateTarget() {
    if (g_map.camera == nullptr)
        return R0_SHADOW_ERR_FAILED;
    // Calling this again while the slot still holds the map keeps the texture and its contents. A
    // new slot is made only when the old one was freed or handed to another target.
    if (MapSlot() != nullptr)
        return 0;
    const uint32_t side = uint32_t(g_map.size);
    g_map.slot = R0TargetSlotCreate(side, side, R0_SHADOW_MAP_NAME, 1);
    if (g_map.slot < 0)
        return R0_SHADOW_ERR_FAILED;
    // A new texture has undefined contents, so the border gets its colour here, before the first
    // caster pass.
    ClearWholeMap();
    return 0;
}

void R0ShadowMapClear() {
    if (g_map.camera != nullptr)
        ClearWholeMap();
}

int32_t R0ShadowMapDestroy() {
    if (!g_map.created)
        return 1;
    // Must come first: it binds the earlier target again, so the map's texture is not the render
    // target when its slot is freed.
    R0ShadowMapEndCasters();
    PR_FreeCamera(g_map.camera);
    // The check keeps a slot that has since gone to another target from being freed.
    if (MapSlot() != nullptr)
        R0TargetSlotFree(g_map.slot, 1);
    g_map.camera = nullptr;
    g_map.slot = -1;
    g_map.created = false;
    return 0;
}

// ---- Settings ----

void R0ShadowMapSetDepthOffset(float offset) {
    g_map.depthOffset = offset;
}

void R0ShadowMapSetColor(const float colour[4]) {
    for (int i = 0; colour != nullptr && i < 4; ++i)
        g_map.colour[i] = colour[i];
}

void R0ShadowMapGetColor(float colour[4]) {
    for (int i = 0; colour != nullptr && i < 4; ++i)
        colour[i] = g_map.colour[i];
}

void R0ShadowMapSetFar(float distance) {
    g_map.farDistance = distance;
}

int32_t R0ShadowMapSetRange(float range) {
    // Also refuses a range that is not a number.
    if (!(range > 0.0f && range <= R0_SHADOW_LIGHT_DISTANCE))
        return R0_SHADOW_ERR_FAILED;
    // The bound above keeps the quotient within 0 to 1, where asin is defined. ApplyRange gives a
    // live camera the new box at once; the texture projection follows at the next aimed pass.
    g_map.range = range;
    g_map.fieldOfView = std::asin(range / R0_SHADOW_LIGHT_DISTANCE);
    ApplyRange(g_map.camera);
    return 0;
}

void R0ShadowMapSetLight(const R0Matrix* lightWorld) {
    if (lightWorld == nullptr)
        return;
    const MpVector3D forward(lightWorld->m[2][0], lightWorld->m[2][1], lightWorld->m[2][2]);
    const float squared = R0Vec3LengthSquared(&forward);
    // Squared length below 1e-10 means a vector shorter than 1e-5, too short to give a direction.
    // Written as a negated comparison, the test also catches a value that is not a number. The
    // zero stored then makes R0ShadowMapBeginCasters fail.
    if (!(squared >= 1e-10f) || !std::isfinite(squared)) {
        g_map.lightDirection = MpVector3D();
        return;
    }
    // Scales to the light distance whatever the matrix scale: forward (0, 0, -2) has squared
    // length 4, so the factor is half the distance and the result is (0, 0, -distance).
    g_map.lightDirection = forward * (R0_SHADOW_LIGHT_DISTANCE / std::sqrt(squared));
}

// ---- Passes ----

int32_t R0ShadowMapBeginCasters() {
    return BeginPass(false);
}

void R0ShadowMapEndCasters() {
    if (!g_map.casterPassOpen)
        return;
    // Cleared before anything is restored, so a second call returns at once and the saved view is
    // used only once.
    g_map.casterPassOpen = false;
    g_map.mode = R0_SHADOW_PASS_NORMAL;
    R0GraphicsEndScene();
    SavedView& saved = g_map.saved;
    // When the earlier target could not be read at the start, the screen's surface takes its
    // place.
    HostSurface* target = saved.target != nullptr ? saved.target : R0Device.screen.surface;
    if (target != nullptr)
        R0GraphicsSetTargetSurfaces(target, saved.depth);
    // The references taken at the start are dropped only after the surfaces are bound again.
    Release(&saved.target);
    Release(&saved.depth);
    // Activating a camera sets the device's view, so the saved matrices are needed only when none
    // was active. The renderer's record is then cleared too, or it would still name the shadow
    // camera.
    if (saved.activeCamera != nullptr) {
        PR_SetActiveCamera(saved.activeCamera);
    } else if (HostRenderDevice* device = Device()) {
        PR_State.view.activeCamera = nullptr;
        device->SetTransform(HOST_TS_VIEW, &saved.view);
        device->SetTransform(HOST_TS_PROJECTION, &saved.projection);
    }
    // Setting the target put the device's viewport on the whole target.
    PR_State.segments.viewport = saved.viewport;
    // The renderer's records are written directly and the device's viewport is set after them, so
    // all three match the state before the pass.
    PR_State.current.viewport = saved.current;
    if (HostRenderDevice* device = Device())
        device->SetViewport(&saved.deviceViewport);
    saved.activeCamera = nullptr;
}

void R0ShadowMapBeginReceivers() {
    g_map.mode = R0_SHADOW_PASS_RECEIVERS;
}

void R0ShadowMapEndReceivers() {
    g_map.mode = R0_SHADOW_PASS_NORMAL;
}

int32_t R0ShadowMapGetMode() {
    return g_map.mode;
}

int32_t R0ShadowMapGetTexture() {
    // Gives 0 as well while R0ShadowMapCreate is still running and after the slot has passed to
    // another target.
    const R0TargetSlot* slot = g_map.created ? MapSlot() : nullptr;
    return slot != nullptr ? slot->texture : 0;
}

void R0BoundsSetFromWorld(MpVector3D* outMin, MpVector3D* outMax) {
    // A cube around the focus of the last placed pass, using the current range: focus (10, 0, 5)
    // with range 4 gives (6, -4, 1) to (14, 4, 9). Before any placement it is centred on the
    // initial focus.
    const MpVector3D extent(g_map.range, g_map.range, g_map.range);
    if (outMin != nullptr)
        *outMin = g_map.focus - extent;
    if (outMax != nullptr)
        *outMax = g_map.focus + extent;
}
