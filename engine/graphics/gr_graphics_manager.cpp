// The graphics manager's module state, contexts, shadow settings, lights,
// emitters, channels with the camera assignment, and interface lists.
#include "engine/graphics/gr_graphics_manager.h"

#include "engine/graphics/gr_graphics_manager_local.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_particles.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_light.h"

#include <atomic>
#include <new>

namespace {

// The main thread's context selection reads the loading pointer while the
// loader thread sets it: both pointers are atomic.
std::atomic<GrGraphicsContext*> g_main{nullptr};
std::atomic<GrGraphicsContext*> g_loading{nullptr};
// Init sets it; DestroyContext, Reset and a reset of the main context's heap clear it. Init,
// DestroyContext and Update return early depending on it, so it has to change together with
// g_main.
bool g_initialised = false;
// Made once on heap 0 and kept across contexts, so it outlives the level heaps. Shutdown and Reset
// destroy it.
R0Camera* g_defaultCamera = nullptr;
// Serves both as the target of the shadow setters while no context is selected and as the carrier
// of the last settings from a destroyed context to the next one.
GrShadowSettings g_defaults;
// The room of a level's camera list (RsCameraList).
constexpr uint32_t kCameraListCapacity = 32;

// A context lives in the heap it was made on: a reset of that heap forgets
// it (its storage goes with the heap).
void ForgetHeap(uint32_t heap) {
    // Only the pointers are dropped and no destructor runs. Each context is checked by itself,
    // because the two can live on different heaps.
    GrGraphicsContext* main = g_main.load();
    if (main != nullptr && main->contextId == heap) {
        g_main.store(nullptr);
        // Without this the next Init would return at once and leave the module with no main
        // context.
        g_initialised = false;
    }
    GrGraphicsContext* loading = g_loading.load();
    if (loading != nullptr && loading->contextId == heap)
        g_loading.store(nullptr);
}

// Both pointers go to the visitor unchecked, null included.
void HeldContexts(R0MemHeldVisitor visit, void* context) {
    visit(g_main.load(), context);
    visit(g_loading.load(), context);
}

// Limits a requested capacity to 1..32: 0 or -3 gives 1, 8 stays 8, 40 gives 32. The test for less
// than 1 comes before the cast, since a negative number cast to unsigned would turn into a huge
// one.
uint32_t CappedCapacity(int32_t capacity) {
    if (capacity < 1)
        return 1;
    return capacity > GR_MAX_CHANNEL_CAPACITY ? uint32_t(GR_MAX_CHANNEL_CAPACITY)
                                              : uint32_t(capacity);
}

void CopyShadows(GrGraphicsContext* to, const GrGraphicsContext* from) {
    to->shadows = from != nullptr ? from->shadows : g_defaults;
}

// A new context on the caller's heap, or null without memory.
GrGraphicsContext* NewContext(int32_t capacity) {
    // The initialiser of a static local runs once even when two threads arrive together, so the
    // listener is registered a single time, whether the loader or the main thread makes the first
    // context.
    static const int32_t listening =
        R0MemAddResetListener("the graphics contexts", ForgetHeap, HeldContexts);
    (void)listening;
    const uint32_t room = CappedCapacity(capacity);
    GrGraphicsContext* context = new (std::nothrow) GrGraphicsContext(room);
    if (context == nullptr)
        return nullptr;
    // The nothrow new covers only the context object. An array inside it that could not get its
    // room shows up as a different capacity, and then the context is given up, so callers get
    // either full arrays or null.
    if (context->channelList.channels.GetCapacity() != room ||
        context->interfaces.GetCapacity() != room) {
        delete context;
        return nullptr;
    }
    return context;
}

// The context the operations marked (ctx) act on.
GrGraphicsContext* Selected() {
    // The pointer is read once into a local, so the heap test and the returned pointer concern the
    // same context even if the other thread changes g_loading in between. The result is null when
    // neither context applies.
    GrGraphicsContext* loading = g_loading.load();
    if (loading != nullptr && loading->contextId == R0MemGetCurrentHeap())
        return loading;
    return g_main.load();
}

// Bounds the number by the channels in use, not by the capacity: with capacity 8 and count 3,
// channel 3 gives null. Channels from the count upwards may never have been through Setup.
GrRenderChannel* ChannelAt(GrGraphicsContext* context, int32_t n) {
    if (context == nullptr || n < 0 || uint32_t(n) >= context->channelList.count)
        return nullptr;
    return &context->channelList.channels.At(uint32_t(n));
}

void MakeDefaultCameraCurrent() {
    // Before Startup and after Shutdown there is no default camera, and the current camera is then
    // left as it is.
    if (g_defaultCamera == nullptr)
        return;
    R0CameraSetViewportMode(g_defaultCamera, R0_VIEWPORT_WHOLE);
    R0CameraSetCurrent(g_defaultCamera);
}

// ---- The channel list ----

void ClearChannel(GrRenderChannel& channel) {
    channel.ClearTexts();
    channel.ClearLists();
}

// Attaches the camera: its requested channel when it has a render camera
// and asks for one, else the first free index. 0 or -6.
int32_t Attach(GrChannelList& list, ObCamera* camera) {
    // The camera must hold no channel yet, and a requested channel is taken without looking
    // whether another camera has it: Update evicts the holder first. A request below -1 becomes a
    // huge index through the cast and ends as GR_ERR_FULL.
    const uint32_t index = camera->renderCamera != nullptr && camera->requestedChannel != -1
                               ? uint32_t(camera->requestedChannel)
                               : list.firstFree;
    if (index >= list.channels.GetCapacity())
        return GR_ERR_FULL;
    // Grows the list up to the index and sets up each channel with its own number. With count 2
    // and a request for channel 5, channels 2 to 5 are set up and the count becomes 6; channels 2
    // to 4 stay without a camera. A channel trimmed away by Detach goes through Setup again here.
    while (list.count < index + 1) {
        GrRenderChannel& fresh = list.channels.At(list.count);
        fresh.Setup(int32_t(list.count));
        ++list.count;
    }
    list.channels.SetCount(list.count);
    GrRenderChannel& channel = list.channels.At(index);
    channel.camera = camera;
    // Texts and draw lists left from the channel's earlier use must not be drawn for the new
    // camera.
    ClearChannel(channel);
    camera->channelIndex = int32_t(index);
    // Channel 5 sets bit 0x20. Capacities are capped at 32, so each channel has its own bit.
    // Update takes a non-zero mask as the sign that the camera holds a channel.
    camera->channelMask |= 1u << (index % 32);
    // firstFree is the lowest channel without a camera, or the count when there is no gap. With
    // cameras in 0, 1 and 3, filling channel 2 moves it past 3 to 4. Taking a channel above the
    // first gap leaves it alone.
    if (index == list.firstFree) {
        uint32_t next = index + 1;
        while (next < list.count && list.channels.At(next).camera != nullptr)
            ++next;
        list.firstFree = next;
    }
    return 0;
}

// Empties the channel but leaves the camera's own index and mask alone; DetachCamera resets those.
// An index outside the list gives GR_ERR_FULL.
int32_t Detach(GrChannelList& list, uint32_t i) {
    if (i >= list.count)
        return GR_ERR_FULL;
    GrRenderChannel& channel = list.channels.At(i);
    channel.camera = nullptr;
    ClearChannel(channel);
    // The last channel in the list has to hold a camera, so the empty ones before it go too: with
    // cameras in 0 and 4 the count is 5, and detaching channel 4 brings it down to 1. A count of 0
    // tells Update that no camera is left.
    if (i == list.count - 1) {
        --list.count;
        while (list.count > 0 && list.channels.At(list.count - 1).camera == nullptr)
            --list.count;
        list.channels.SetCount(list.count);
    }
    // With channels 0 to 3 taken, firstFree is 4. Detaching channel 1 lowers it to 1, and the next
    // camera without a request fills that gap.
    if (i < list.firstFree)
        list.firstFree = i;
    if (list.firstFree > list.count)
        list.firstFree = list.count;
    return 0;
}

int32_t DetachCamera(GrChannelList& list, ObCamera* camera) {
    const int32_t index = camera->channelIndex;
    // The camera's index and the channel's pointer must agree. A stale index then yields
    // GR_ERR_NOT_FOUND instead of detaching another camera that has since taken the channel.
    if (index < 0 || uint32_t(index) >= list.count ||
        list.channels.At(uint32_t(index)).camera != camera)
        return GR_ERR_NOT_FOUND;
    const int32_t result = Detach(list, uint32_t(index));
    if (result == 0) {
        camera->channelIndex = -1;
        camera->channelMask = 0;
    }
    return result;
}

// ---- Interface lists ----

GrInterfaceList* ListAt(GrGraphicsContext* context, int32_t n) {
    // Bounded by the capacity, unlike ChannelAt: an interface list exists for each channel number,
    // with or without a camera there. The channel number -1 of an unlinked interface gives null.
    if (context == nullptr || n < 0 || uint32_t(n) >= context->interfaces.GetCapacity())
        return nullptr;
    return &context->interfaces.At(uint32_t(n));
}

bool Contains(const GrInterfaceList* list, const UiInterface* ui) {
    for (const r0listnode* node = list->list.head; node != nullptr; node = node->next)
        if (node == ui)
            return true;
    return false;
}

// The list that holds the interface (by its channel number), or null.
GrInterfaceList* HoldingList(GrGraphicsContext* context, UiInterface* ui) {
    // The number alone is not proof, since both contexts can have a list with that number. Only
    // walking the list shows whether this context holds the interface.
    GrInterfaceList* list = ListAt(context, ui->channelId);
    return list != nullptr && Contains(list, ui) ? list : nullptr;
}

void Unlink(GrGraphicsContext* context, GrInterfaceList* list, UiInterface* ui) {
    // The cursor has to step on while the interface's links are still intact. In a list A, B, C
    // with the cursor on B, unlinking B moves it to C in a forward pass and to A in a backward
    // one. The channel number is left to the caller.
    if (context->passCursor == ui)
        context->passCursor =
            static_cast<UiInterface*>(context->passBackwards ? ui->prev : ui->next);
    R0ListRemove(&list->list, ui);
}

// The layout the frame pass owes an interface added to the list it draws.
int32_t LaidOutWhenDrawn(GrGraphicsContext* context, GrInterfaceList* list, UiInterface* ui) {
    // Only the list the pass is working on counts. An interface in another list gets no layout
    // here and the result is 0.
    if (context->passInterfaces != list || context->passChannel == nullptr)
        return 0;
    return ui->Layout(context->passChannel->camera);
}

} // namespace

// ---- Channels and contexts: the records ----

void GrRenderChannel::Setup(int32_t number) {
    // Blend, opaque and overlay share the drawable's one draw link, so a drawable can be in only
    // one of these three lists of a channel at a time. Caster and receiver have links of their own
    // and can hold it as well.
    blend.Setup(GrLinkSlot::Draw, number);
    opaque.Setup(GrLinkSlot::Draw, number);
    caster.Setup(GrLinkSlot::Caster, number);
    receiver.Setup(GrLinkSlot::Receiver, number);
    overlay.Setup(GrLinkSlot::Draw, number);
}

void GrRenderChannel::ClearLists() {
    caster.Clear();
    blend.Clear();
    opaque.Clear();
    receiver.Clear();
    overlay.Clear();
}

void GrRenderChannel::ClearTexts() {
    texts.Clear();
    textsEmpty = 1;
}

GrGraphicsContext::GrGraphicsContext(uint32_t capacity)
    : contextId(R0MemGetCurrentHeap()), channelList(capacity), interfaces(capacity) {
    // The lists are initialised and counted up to the capacity at once, because interfaces may be
    // added before a camera takes the channel. The loop asks the array for its capacity rather
    // than using the parameter, so it stays in bounds when the allocation fell short.
    for (uint32_t i = 0; i < interfaces.GetCapacity(); ++i)
        R0ListInit(&interfaces.At(i).list);
    interfaces.SetCount(interfaces.GetCapacity());
}

GrGraphicsContext::~GrGraphicsContext() {
    // The interfaces stay alive (their owners delete them): they only
    // leave the lists.
    for (uint32_t i = 0; i < interfaces.GetCapacity(); ++i) {
        R0List& list = interfaces.At(i).list;
        // Each removal brings up a new head, so the loop ends with an empty list. The channel
        // number -1 keeps a later RemoveInterface from searching for a list.
        while (list.head != nullptr) {
            auto* ui = static_cast<UiInterface*>(list.head);
            R0ListRemove(&list, ui);
            ui->channelId = -1;
        }
    }
}

// ---- Start-up and contexts ----

int32_t GrGraphicsManagerStartup() {
    R0GraphicsSubsystemsInit();
    // A repeated start keeps the existing camera. The caller's heap is put back after the
    // creation.
    if (g_defaultCamera == nullptr) {
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0); // it lasts the whole run
        g_defaultCamera = R0CameraCreate();
        R0MemSetCurrentHeap(heap);
    }
    MakeDefaultCameraCurrent();
    return 0;
}

int32_t GrGraphicsManagerInit(int32_t channelCapacity, uint32_t sortMaskLow,
                              uint32_t sortMaskHigh) {
    if (g_initialised)
        return 0;
    // The exchange takes the loading context out of its slot before it becomes the main one, so
    // the two pointers never own the same context and it cannot be deleted twice. In this branch
    // the channel capacity argument plays no part, as the context was built with its own.
    GrGraphicsContext* loading = g_loading.exchange(nullptr);
    if (loading != nullptr) {
        g_main.store(loading);
    } else {
        GrGraphicsContext* context = NewContext(channelCapacity);
        if (context == nullptr)
            return GR_ERR_NO_MEMORY;
        // After DestroyContext there is no main context, so this takes g_defaults, where the
        // destroyed context's settings were saved.
        CopyShadows(context, g_main.load());
        g_main.store(context);
    }
    MakeDefaultCameraCurrent();
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Low 1 and high 2 give 0x200000001.
    GrSetSortedPriorityMask((uint64_t(sortMaskHigh) << 32) | sortMaskLow);
    g_initialised = true;
    return 0;
}

int32_t GrGraphicsManagerCreateContext(int32_t channelCapacity) {
    if (g_loading.load() != nullptr)
        return GR_ERR_LATE;
    GrGraphicsContext* context = NewContext(channelCapacity);
    if (context == nullptr)
        return GR_ERR_NO_MEMORY;
    CopyShadows(context, g_main.load());
    // Stored last, so a thread that reads the pointer finds the shadow settings already copied.
    g_loading.store(context);
    return 0;
}

void GrGraphicsManagerDropLoadingContext() {
    // The slot is emptied before the destructor runs, and deleting null does nothing, so a call
    // without a loading context is harmless.
    delete g_loading.exchange(nullptr);
}

void GrGraphicsManagerDestroyContext() {
    // A loading context is not touched here, so a following Init can still promote it.
    if (!g_initialised)
        return;
    GrGraphicsContext* context = g_main.load();
    if (context != nullptr) {
        GrChannelList& list = context->channelList;
        for (uint32_t i = 0; i < list.count; ++i) {
            ObCamera* camera = list.channels.At(i).camera;
            if (camera == nullptr)
                continue;
            R0CameraDestroy(camera->renderCamera);
            camera->renderCamera = nullptr;
            camera->channelIndex = -1;
            camera->channelMask = 0;
        }
    }
    // One of the render cameras just destroyed may have been the current one, so the default
    // camera takes over before anything else is torn down.
    MakeDefaultCameraCurrent();
    if (context != nullptr) {
        // emitters and emitterHolders run in parallel: entry i of one belongs to entry i of the
        // other. The holder is null when the owner gave none.
        for (uint32_t i = 0; i < context->emitters.GetCount(); ++i) {
            R0EmitterDestroy(context->emitters.GetData()[i]);
            if (R0Emitter** holder = context->emitterHolders.GetData()[i])
                *holder = nullptr;
        }
        context->emitters.Clear();
        context->emitterHolders.Clear();
        // The map goes while the graphics subsystems are still running.
        if (context->shadowMapReady) {
            R0ShadowMapDestroy();
            context->shadowMapReady = 0;
        }
    }
    R0GraphicsSubsystemsShutDown();
    // The next context made without a loading one starts from these.
    if (context != nullptr)
        g_defaults = context->shadows;
    // Cleared before the delete, so Selected cannot return a context that is being destroyed.
    g_main.store(nullptr);
    delete context;
    g_initialised = false;
}

void GrGraphicsManagerShutdown() {
    // The context goes first because its destruction makes the default camera current, which must
    // still exist then. The camera is destroyed on heap 0, where it was made.
    GrGraphicsManagerDestroyContext();
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    R0CameraDestroy(g_defaultCamera);
    g_defaultCamera = nullptr;
    R0MemSetCurrentHeap(heap);
}

void GrGraphicsManagerReset() {
    // Unlike DestroyContext, this deletes the contexts without destroying the render cameras,
    // emitters or shadow map and without stopping the graphics subsystems. It also works when the
    // manager is not initialised.
    delete g_loading.exchange(nullptr);
    delete g_main.exchange(nullptr);
    g_initialised = false;
    g_defaults = GrShadowSettings{};
    GrSetSortedPriorityMask(0);
    if (g_defaultCamera != nullptr) {
        const R0HeapIndex heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(0);
        R0CameraDestroy(g_defaultCamera);
        g_defaultCamera = nullptr;
        R0MemSetCurrentHeap(heap);
    }
}

bool GrGraphicsManagerIsInitialised() {
    return g_initialised;
}

GrGraphicsContext* GrMainContext() {
    return g_main.load();
}

GrGraphicsContext* GrSelectedContext() {
    return Selected();
}

R0Camera* GrDefaultRenderCamera() {
    return g_defaultCamera;
}

// ---- Shadow settings ----

namespace {
// The settings the shadow setters change.
GrShadowSettings& ChosenShadows() {
    // The reference points into the selected context, so it must be used at once and not kept
    // beyond that context's life.
    GrGraphicsContext* context = Selected();
    return context != nullptr ? context->shadows : g_defaults;
}
} // namespace

int32_t GrGraphicsManagerSetShadowsEnabled(uint8_t enabled) {
    ChosenShadows().enabled = enabled;
    return 0;
}

int32_t GrGraphicsManagerSetShadowMapSize(int32_t size) {
    GrGraphicsContext* context = Selected();
    // Once the map exists its size is fixed for this context, while the other shadow settings can
    // still change. Without a context the new size goes into the defaults.
    if (context != nullptr && context->shadowMapReady)
        return GR_ERR_LATE;
    ChosenShadows().mapSize = size;
    return 0;
}

int32_t GrGraphicsManagerSetShadowColor(float red, float green, float blue, float alpha) {
    float* color = ChosenShadows().color;
    color[0] = red;
    color[1] = green;
    color[2] = blue;
    color[3] = alpha;
    return 0;
}

int32_t GrGraphicsManagerSetShadowFar(float distance) {
    ChosenShadows().far = distance;
    return 0;
}

int32_t GrGraphicsManagerSetShadowRange(float range) {
    ChosenShadows().range = range;
    return 0;
}

GrShadowSettings GrGraphicsManagerGetShadowSettings() {
    return ChosenShadows();
}

int32_t GrGraphicsManagerSetAmbientColor(float red, float green, float blue, float alpha) {
    const float color[4] = {red, green, blue, alpha};
    // The colour is stored in the camera and not in this module, so a camera made current later
    // does not receive it from here.
    if (R0Camera* camera = R0CameraGetCurrent())
        R0CameraSetAmbientColor(camera, color);
    return 0;
}

// ---- Lights and emitters ----

int32_t GrGraphicsManagerAddLight(ObLight* light) {
    GrGraphicsContext* context = Selected();
    // Add signals a full table with a negative result. Duplicates are not looked for: a light
    // added twice takes two entries, and RemoveLight takes out one per call.
    if (context == nullptr || context->lights.Add(light) < 0)
        return GR_ERR_FULL;
    return 0;
}

int32_t GrGraphicsManagerRemoveLight(ObLight* light) {
    GrGraphicsContext* context = Selected();
    for (uint32_t i = 0; context != nullptr && i < context->lights.GetCount(); ++i) {
        if (context->lights.GetData()[i] == light) {
            context->lights.RemoveAt(i);
            return 0;
        }
    }
    return GR_ERR_NOT_FOUND;
}

int32_t GrGraphicsManagerGetLightCount() {
    const GrGraphicsContext* context = Selected();
    return context != nullptr ? int32_t(context->lights.GetCount()) : 0;
}

int32_t GrGraphicsManagerAddEmitter(R0Emitter* emitter, R0Emitter** holder) {
    GrGraphicsContext* context = Selected();
    // The limit is tested before either Add, so both arrays grow together.
    if (context == nullptr || context->emitters.GetCount() >= GR_EMITTER_CAPACITY)
        return GR_ERR_FULL;
    context->emitters.Add(emitter);
    context->emitterHolders.Add(holder);
    return 0;
}

int32_t GrGraphicsManagerRemoveEmitter(R0Emitter* emitter) {
    GrGraphicsContext* context = Selected();
    for (uint32_t i = 0; context != nullptr && i < context->emitters.GetCount(); ++i) {
        if (context->emitters.GetData()[i] == emitter) {
            // Both arrays drop the same index, or the later emitters would be paired with the
            // wrong holders. The emitter is only unregistered, not destroyed, and an unknown one
            // still gives 0.
            context->emitters.RemoveAt(i);
            context->emitterHolders.RemoveAt(i);
            break;
        }
    }
    return 0;
}

int32_t GrGraphicsManagerGetEmitterCount() {
    const GrGraphicsContext* context = Selected();
    return context != nullptr ? int32_t(context->emitters.GetCount()) : 0;
}

// ---- Channels ----

int32_t GrGraphicsManagerGetChannelCapacity() {
    const GrGraphicsContext* context = Selected();
    return context != nullptr ? int32_t(context->channelList.channels.GetCapacity())
                              : GR_MAX_CHANNEL_CAPACITY;
}

int32_t GrGraphicsManagerGetChannelCount() {
    const GrGraphicsContext* context = Selected();
    return context != nullptr ? int32_t(context->channelList.count) : 0;
}

ObCamera* GrGraphicsManagerGetChannelCamera(int32_t channel) {
    GrRenderChannel* found = ChannelAt(Selected(), channel);
    return found != nullptr ? found->camera : nullptr;
}

ObCamera* GrGraphicsManagerGetFirstCamera() {
    GrGraphicsContext* context = Selected();
    for (uint32_t i = 0; context != nullptr && i < context->channelList.count; ++i)
        if (ObCamera* camera = context->channelList.channels.At(i).camera)
            return camera;
    return nullptr;
}

int32_t GrGraphicsManagerSetChannelMouse(int32_t channel, int32_t x, int32_t y, uint32_t flags) {
    GrRenderChannel* found = ChannelAt(g_main.load(), channel);
    if (found == nullptr)
        return GR_ERR_CHANNEL_RANGE;
    found->mouseX = x;
    found->mouseY = y;
    found->mouseFlags = flags;
    return 0;
}

uint32_t GrGraphicsManagerGetChannelMouseFlags(int32_t channel) {
    const GrRenderChannel* found = ChannelAt(g_main.load(), channel);
    return found != nullptr ? found->mouseFlags : 0;
}

int32_t GrGraphicsManagerSetSplitPriority(int32_t channel, uint16_t priority) {
    GrRenderChannel* found = ChannelAt(g_main.load(), channel);
    if (found == nullptr)
        return GR_ERR_CHANNEL_RANGE;
    found->splitPriority = priority;
    return 0;
}

int32_t GrGraphicsManagerReleaseCameraChannel(ObCamera* camera) {
    GrGraphicsContext* context = g_main.load();
    if (camera == nullptr || context == nullptr)
        return GR_ERR_NOT_ATTACHED;
    // The camera's on state is untouched, so a camera that is still on and in the level's camera
    // list gets a channel again at the next Update.
    return DetachCamera(context->channelList, camera) == 0 ? 0 : GR_ERR_NOT_ATTACHED;
}

uint32_t GrGraphicsManagerGetFrameCount() {
    const GrGraphicsContext* context = Selected();
    return context != nullptr ? context->frameCount : 0;
}

void GrGraphicsManagerUpdate() {
    GrGraphicsContext* context = g_main.load();
    if (!g_initialised || context == nullptr)
        return;
    GrChannelList& list = context->channelList;
    ObCamera** cameras = nullptr;
    uint32_t count = 0;
    RsResourceManager::GetCameraList(&cameras, &count);
    ObCamera* retry[kCameraListCapacity];
    uint32_t retries = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ObCamera* camera = cameras[i];
        if (camera == nullptr)
            continue;
        // Acts only where the on state and the mask disagree: on without a channel attaches, off
        // with a channel detaches. A camera whose state has not changed keeps its channel.
        if (camera->IsOn() && camera->channelMask == 0) {
            const int32_t wanted = camera->requestedChannel;
            // Attach takes the requested channel only with a render camera.
            if (camera->renderCamera != nullptr && wanted >= 0 && uint32_t(wanted) < list.count) {
                if (ObCamera* holder = list.channels.At(uint32_t(wanted)).camera) {
                    // The newcomer wins: if A holds channel 2 and B is switched on asking for 2, A
                    // is switched off and B gets the channel. Detaching A without switching it off
                    // would let it claim a channel again in this loop or in the next Update.
                    holder->SetOnOff(false);
                    DetachCamera(list, holder);
                }
            }
            // The list can be full only because a camera further on has yet to give its channel
            // back. With capacity 1, B on and listed before A, which is off but holds channel 0, B
            // fails at first, A is detached, and the second loop gives B channel 0.
            if (Attach(list, camera) == GR_ERR_FULL && retries < kCameraListCapacity)
                retry[retries++] = camera;
        } else if (!camera->IsOn() && camera->channelMask != 0) {
            DetachCamera(list, camera);
        }
    }
    for (uint32_t i = 0; i < retries; ++i)
        if (retry[i]->channelMask == 0)
            Attach(list, retry[i]);
    if (list.count == 0)
        MakeDefaultCameraCurrent();
}

// ---- Interface lists ----

int32_t GrGraphicsManagerAddInterface(int32_t channel, UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = ListAt(context, channel);
    if (list == nullptr || ui == nullptr)
        return GR_ERR_CHANNEL_RANGE;
    // The arguments are checked first, so a bad channel leaves the interface where it was. The
    // result is ignored, because being in no list is normal for a new interface.
    GrGraphicsManagerRemoveInterface(ui);
    R0ListAddHead(&list->list, ui);
    ui->channelId = channel;
    return LaidOutWhenDrawn(context, list, ui);
}

int32_t GrGraphicsManagerInsertInterface(int32_t channel, UiInterface* anchor, UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = ListAt(context, channel);
    if (list == nullptr || ui == nullptr)
        return GR_ERR_CHANNEL_RANGE;
    // The interface cannot be its own anchor, since it is unlinked before the insertion. All
    // refusals come before that step, so a failed call changes nothing.
    if (anchor == nullptr || anchor == ui || !Contains(list, anchor))
        return GR_ERR_NOT_FOUND;
    GrGraphicsManagerRemoveInterface(ui);
    R0ListInsertBefore(&list->list, anchor, ui);
    ui->channelId = channel;
    return LaidOutWhenDrawn(context, list, ui);
}

int32_t GrGraphicsManagerRemoveInterface(UiInterface* ui) {
    if (ui == nullptr)
        return GR_ERR_NOT_FOUND;
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = HoldingList(context, ui);
    if (list == nullptr) {
        // An interface deleted on the other thread's side (one of the
        // loader's, destroyed on the main thread) must not stay linked.
        GrGraphicsContext* main = g_main.load();
        // Switches to the context not yet searched: the loading one if the main one was selected,
        // else the main one. Either may be null, which HoldingList answers with null.
        context = context == main ? g_loading.load() : main;
        list = HoldingList(context, ui);
    }
    if (list == nullptr)
        return GR_ERR_NOT_FOUND;
    // This must be the context in which the list was found, as its pass cursor may stand on the
    // interface.
    Unlink(context, list, ui);
    ui->channelId = -1;
    return 0;
}

void GrGraphicsManagerMoveInterfaceToFront(UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    // Only the selected context is searched, unlike in RemoveInterface, so an interface in the
    // other context stays where it is. The move keeps the channel number and causes no layout.
    GrInterfaceList* list = ui != nullptr ? HoldingList(context, ui) : nullptr;
    if (list == nullptr)
        return;
    Unlink(context, list, ui);
    R0ListAddHead(&list->list, ui);
}

void GrGraphicsManagerMoveInterfaceToBack(UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = ui != nullptr ? HoldingList(context, ui) : nullptr;
    if (list == nullptr)
        return;
    Unlink(context, list, ui);
    R0ListAddTail(&list->list, ui);
}

void GrGraphicsManagerMoveInterfaceForward(UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = ui != nullptr ? HoldingList(context, ui) : nullptr;
    if (list == nullptr || ui->prev == nullptr)
        return;
    // The neighbour is noted before unlinking, while the link still tells where the interface
    // stood. In A, B, C, moving C forward notes B and gives A, C, B. An interface without a
    // predecessor is already at the front.
    r0listnode* before = ui->prev;
    Unlink(context, list, ui);
    R0ListInsertBefore(&list->list, before, ui);
}

void GrGraphicsManagerMoveInterfaceBackward(UiInterface* ui) {
    GrGraphicsContext* context = Selected();
    GrInterfaceList* list = ui != nullptr ? HoldingList(context, ui) : nullptr;
    if (list == nullptr || ui->next == nullptr)
        return;
    // The mirror case: in A, B, C, moving A backward notes B and gives B, A, C.
    r0listnode* after = ui->next;
    Unlink(context, list, ui);
    R0ListInsertAfter(&list->list, after, ui);
}

UiInterface* GrGraphicsManagerGetFirstInterface(int32_t channel) {
    GrInterfaceList* list = ListAt(Selected(), channel);
    return list != nullptr ? static_cast<UiInterface*>(list->list.head) : nullptr;
}

int32_t GrGraphicsManagerGetInterfaceCount(int32_t channel) {
    GrInterfaceList* list = ListAt(Selected(), channel);
    return list != nullptr ? int32_t(list->list.count) : 0;
}
