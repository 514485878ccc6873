// The graphics manager's frame pass: for every channel with a camera the
// shadow map, the scene's lists, particles, interfaces, texts and overlay.
#include "engine/graphics/gr_graphics_manager.h"

#include "engine/graphics/gr_graphics_manager_local.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_world.h"

namespace {

// The module of cameras that have none: every hook does nothing.
class GrCameraModule : public ObCameraModule {
  public:
    void BeginFrame(ObCamera*) override {}
    void EndFrame(ObCamera*) override {}
    void BeginInterfaces(ObCamera*) override {}
    void EndInterfaces(ObCamera*) override {}
    void BeforeInterface(ObCamera*, UiInterface*) override {}
    void AfterInterface(ObCamera*, UiInterface*) override {}
};

GrCameraModule g_module;

using DrawStep = int32_t (*)(ObDraw* object, ObCamera* camera);

int32_t DrawObject(ObDraw* object, ObCamera* camera) {
    return object->Render(camera);
}

int32_t DrawReceiver(ObDraw* object, ObCamera* camera) {
    return object->RenderShadowMap(camera);
}

// Draws buckets `from` to `to` of the list, sorting those of the sorted-
// priority mask first when asked. 0, or the first negative result.
int32_t DrawBuckets(GrGraphicsContext* context, GrDrawList& list, int32_t from, int32_t to,
                    bool sort, ObCamera* camera, DrawStep draw) {
    GrDrawWalk walk;
    walk.list = &list;
    context->walk = &walk;
    int32_t result = 0;
    const uint64_t mask = GrGetSortedPriorityMask();
    for (int32_t p = from; p <= to && result >= 0; ++p) {
        if (list.buckets[p].first == nullptr)
            continue;
        if (sort && ((mask >> p) & 1) != 0) {
            MpVector3D eye(0, 0, 0);
            if (const R0Camera* current = R0CameraGetCurrent())
                R0CameraGetEyePosition(current, &eye);
            const float at[3] = {eye.x, eye.y, eye.z};
            list.SortBucket(p, at);
        }
        for (ObDraw* object = list.buckets[p].first; object != nullptr; object = walk.next) {
            walk.next = list.NextOf(object);
            result = draw(object, camera);
            if (result < 0)
                break;
        }
    }
    context->walk = nullptr;
    return result < 0 ? result : 0;
}

// The shadow map of the casters for every shadow light: true when drawn.
// A failing caster's result goes to *failure.
bool DrawShadowMap(GrGraphicsContext* context, GrRenderChannel& channel, ObCamera* camera,
                   int32_t* failure) {
    if (!context->shadows.enabled || channel.caster.IsEmpty() || channel.receiver.IsEmpty())
        return false;
    if (!context->shadowMapReady) {
        if (R0ShadowMapCreate(context->shadows.mapSize) < 0)
            return false; // tried again next frame
        context->shadowMapReady = 1;
    }
    R0ShadowMapSetDepthOffset(context->shadows.depthOffset);
    R0ShadowMapSetColor(context->shadows.color);
    R0ShadowMapSetFar(context->shadows.far);
    R0ShadowMapSetRange(context->shadows.range);
    // Without a map or a light direction no pass begins: no casters and no
    // receivers this frame, but the lights are still set for the next one.
    const bool begun = R0ShadowMapBeginCasters() == 0;
    bool drawn = false;
    for (uint32_t i = 0; i < context->lights.GetCount(); ++i) {
        ObLight* light = context->lights.GetData()[i];
        if (light == nullptr || (light->GetFlags() & GR_FLAG_CASTS_SHADOW) == 0)
            continue;
        R0ShadowMapSetLight(light->GetWorldMatrix());
        if (!begun)
            continue;
        const int32_t result = DrawBuckets(context, channel.caster, 0, GR_PRIORITY_COUNT - 1, false,
                                           camera, DrawObject);
        if (result < 0) {
            *failure = result;
            break;
        }
        drawn = true;
    }
    if (begun)
        R0ShadowMapEndCasters();
    return drawn && *failure == 0;
}

// Lays out and hit-tests the channel's interfaces from the front.
void ProcessInterfaces(GrGraphicsContext* context, GrRenderChannel& channel, ObCamera* camera) {
    context->passBackwards = 0;
    int32_t mouse = GR_MOUSE_FREE;
    for (auto* ui = static_cast<UiInterface*>(context->passInterfaces->list.head); ui != nullptr;
         ui = context->passCursor) {
        context->passCursor = ui->Next();
        ui->Layout(camera);
        if (ui->flags & UI_INTERFACE_DELETE_PENDING) {
            ui->RemoveAndDelete();
            continue;
        }
        mouse = ui->ProcessMouse(mouse, channel.mouseX, channel.mouseY, channel.mouseFlags);
        if (ui->flags & UI_INTERFACE_DELETE_PENDING)
            ui->RemoveAndDelete();
    }
    context->passCursor = nullptr;
}

// Draws the channel's interfaces from the back, inside the module's hooks.
void DrawInterfaces(GrGraphicsContext* context, ObCamera* camera, ObCameraModule* module) {
    context->passBackwards = 1;
    for (auto* ui = static_cast<UiInterface*>(context->passInterfaces->list.tail); ui != nullptr;
         ui = context->passCursor) {
        context->passCursor = ui->Previous();
        ui->flags |= UI_INTERFACE_PROCESSING;
        module->BeforeInterface(camera, ui);
        ui->flags &= ~UI_INTERFACE_PROCESSING;
        if (ui->flags & UI_INTERFACE_DELETE_PENDING) {
            ui->RemoveAndDelete();
            continue;
        }
        ui->Draw(camera);
        module->AfterInterface(camera, ui);
        if (ui->flags & UI_INTERFACE_DELETE_PENDING)
            ui->RemoveAndDelete();
    }
    context->passCursor = nullptr;
    context->passBackwards = 0;
}

void DrawTexts(GrRenderChannel& channel) {
    for (GrTextRenderEntry& entry : channel.texts) {
        R0TextSetColors(entry.style.text, entry.style.background);
        R0TextSetBitmapFont(entry.style.bitmapFont);
        R0TextDraw(UtStrGetChars(entry.text.Buffer()), entry.x, entry.y);
    }
}

// Steps 2 to 23 for one channel with a camera: 0, or the negative result
// of the drawing step that failed.
int32_t DrawChannel(GrGraphicsContext* context, GrRenderChannel& channel, ObWorld* world) {
    ObCamera* camera = channel.camera;
    // A camera without a view (no render camera) has nothing to draw into.
    if (camera->UpdateView() < 0 || camera->renderCamera == nullptr)
        return 0;
    R0CameraSetCurrent(camera->renderCamera);
    R0CameraSetFocusPoint(camera->renderCamera, &camera->focusPoint);
    ObCameraModule* module = camera->cameraModule != nullptr ? camera->cameraModule : &g_module;
    if (world != nullptr)
        world->CollectVisibleSectors(camera);

    int32_t failure = 0;
    const bool shadowsDrawn = DrawShadowMap(context, channel, camera, &failure);
    if (failure < 0)
        return failure;

    R0CameraBeginFrame();
    R0CameraClear(3, camera->backgroundColor); // colour and depth
    module->BeginFrame(camera);
    ProcessInterfaces(context, channel, camera);

    const int32_t last = GR_PRIORITY_COUNT - 1;
    const int32_t split = channel.splitPriority < last ? channel.splitPriority : last;
    int32_t result = DrawBuckets(context, channel.opaque, 0, last, false, camera, DrawObject);
    if (result >= 0)
        result = DrawBuckets(context, channel.blend, 0, split, true, camera, DrawObject);
    if (result >= 0 && shadowsDrawn) {
        R0ShadowMapBeginReceivers();
        result = DrawBuckets(context, channel.receiver, 0, last, false, camera, DrawReceiver);
        R0ShadowMapEndReceivers();
    }
    if (result >= 0) {
        R0ParticlesUpdateAndDraw();
        result = DrawBuckets(context, channel.blend, split + 1, last, true, camera, DrawObject);
    }
    if (result < 0) {
        R0CameraEndScene(); // the device is not left inside a scene
        return result;
    }
    R0DebugFlushLines();
    module->BeginInterfaces(camera);
    DrawInterfaces(context, camera, module);
    module->EndInterfaces(camera);
    DrawTexts(channel);
    if (!channel.overlay.IsEmpty()) {
        R0CameraClear(2, nullptr); // depth only
        result = DrawBuckets(context, channel.overlay, 0, last, false, camera, DrawObject);
        if (result < 0) {
            R0CameraEndScene();
            return result;
        }
    }
    if (camera->postRenderCallback != nullptr)
        camera->postRenderCallback(camera);
    module->EndFrame(camera);
    R0CameraEndScene();
    R0CameraEndFrame();
    channel.ClearTexts();
    return 0;
}

// The level's world object while it is shown, else null.
ObWorld* VisibleWorld() {
    ObWorld* world = dynamic_cast<ObWorld*>(RsResourceManager::GetWorldObject());
    return world != nullptr && world->GetVisibility() ? world : nullptr;
}

} // namespace

int32_t GrGraphicsManagerRender() {
    GrGraphicsContext* context = GrMainContext();
    if (!GrGraphicsManagerIsInitialised() || context == nullptr)
        return 0;
    R0ParticlesSetFrameTime(int32_t(EvEventManager::GetMillisecondsDiff()));

    GrChannelList& list = context->channelList;
    const uint32_t count = list.count;
    const uint32_t now = EvEventManager::GetMilliseconds();
    // A camera released during the pass may shrink the list.
    for (uint32_t i = 0; i < count && i < list.count; ++i) {
        GrRenderChannel& channel = list.channels.At(i);
        context->passChannel = &channel;
        context->passInterfaces = &context->interfaces.At(i);
        // Looked up for each channel: an object updated by a sector pass
        // may have destroyed the world.
        const int32_t result =
            channel.camera != nullptr ? DrawChannel(context, channel, VisibleWorld()) : 0;
        if (result < 0) {
            // What this pass did not draw is dropped: stale links in the
            // lists would chain next frame's submissions into themselves.
            for (uint32_t j = i; j < count && j < list.count; ++j) {
                list.channels.At(j).ClearTexts();
                list.channels.At(j).ClearLists();
            }
            context->passChannel = nullptr;
            context->passInterfaces = nullptr;
            return result;
        }
        channel.lastRenderTime = now;
        channel.ClearLists();
    }
    context->passChannel = nullptr;
    context->passInterfaces = nullptr;
    ++context->frameCount;
    return 0;
}
