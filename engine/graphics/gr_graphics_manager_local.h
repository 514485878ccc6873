// The graphics manager's contexts, channels and lists, shared by its
// source files.
#pragma once

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/r0_list.h"
#include "engine/util/ut_array.h"
#include "engine/util/ut_list.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct R0Camera;

// The link slot of a drawable's per-channel entry that chains a list.
enum class GrLinkSlot : uint8_t { Draw, Caster, Receiver };

// The objects of one render priority in one list.
struct GrDrawBucket {
    GrLinkSlot slot = GrLinkSlot::Draw;
    int32_t channel = 0; // whose link entries chain it
    ObDraw* first = nullptr;
    ObDraw* last = nullptr;
};

class GrDrawList;
// The frame pass's walk over a draw list: `next` is fetched before the
// current object is drawn, so a drawable unlinked meanwhile moves it on.
struct GrDrawWalk {
    const GrDrawList* list = nullptr;
    ObDraw* next = nullptr;
};

// 64 buckets of intrusively linked drawables. Clearing resets the bucket
// heads only; no object is touched.
class GrDrawList {
  public:
    GrDrawList() = default;
    void Setup(GrLinkSlot slot, int32_t channel);
    void Clear();
    bool IsEmpty() const;
    // Appends at the end of the bucket of the object's priority; false
    // when it is that bucket's last object already.
    bool Append(ObDraw* object);
    // Takes the object out of the bucket that holds it; true when found.
    // A walk of this list whose next object it is moves on.
    bool Remove(ObDraw* object, GrDrawWalk* walk);
    // The successor's link of the object in this list.
    ObDraw*& NextOf(ObDraw* object) const;
    // Sorts bucket p back to front by the squared distance of each
    // object's bounding-sphere centre from the eye (stable).
    void SortBucket(int32_t p, const float eye[3]);
    GrDrawBucket buckets[GR_PRIORITY_COUNT];
};

// The bucket of an object: its priority, priorities above 63 in bucket 63.
int32_t GrBucketOf(const ObDraw* object);

struct GrTextRenderEntry {
    UtString text;
    GrTextStyle style;
    int32_t x = 0, y = 0;
    bool operator==(const GrTextRenderEntry& other) const { return this == &other; }
};

struct GrRenderChannel {
    ObCamera* camera = nullptr;
    int32_t mouseX = 0, mouseY = 0;
    uint32_t mouseFlags = 0;
    uint32_t lastRenderTime = 0;
    uint32_t listTime = 0; // the frame (engine milliseconds) the lists were gathered in
    uint16_t splitPriority = GR_DEFAULT_SPLIT_PRIORITY;
    GrDrawList blend, opaque, caster, receiver, overlay;
    UtList<GrTextRenderEntry> texts;
    uint8_t textsEmpty = 1;

    GrRenderChannel() = default;
    ~GrRenderChannel() { ClearTexts(); }
    GrRenderChannel(const GrRenderChannel&) = delete;
    GrRenderChannel& operator=(const GrRenderChannel&) = delete;
    // Gives the lists their link slots and channel number.
    void Setup(int32_t number);
    void ClearLists();
    void ClearTexts(); // frees the entries
};

struct GrInterfaceList {
    R0List list; // head = front
};

struct GrChannelList {
    explicit GrChannelList(uint32_t capacity) : channels(capacity) {}
    UtDynamicArray<GrRenderChannel> channels;
    uint32_t count = 0;
    uint32_t firstFree = 0;
};

struct GrGraphicsContext {
    explicit GrGraphicsContext(uint32_t capacity);
    ~GrGraphicsContext();
    uint8_t contextId = 0; // the heap of the thread that made it
    UtArray<ObLight*, GR_LIGHT_CAPACITY, 0> lights;
    UtArray<R0Emitter*, GR_EMITTER_CAPACITY, 0> emitters;
    UtArray<R0Emitter**, GR_EMITTER_CAPACITY, 0> emitterHolders; // in step with emitters
    GrChannelList channelList;
    UtDynamicArray<GrInterfaceList> interfaces;
    GrRenderChannel* passChannel = nullptr;
    GrInterfaceList* passInterfaces = nullptr;
    UiInterface* passCursor = nullptr;
    uint8_t passBackwards = 0;
    uint8_t shadowMapReady = 0;
    GrShadowSettings shadows; // enabled, map size, depth offset, colour, far, range
    uint32_t frameCount = 0;
    GrDrawWalk* walk = nullptr; // the draw-list walk of the running pass
};

// ---- Module state shared by the source files ----
bool GrGraphicsManagerIsInitialised();
GrGraphicsContext* GrMainContext();
GrGraphicsContext* GrSelectedContext(); // (ctx)
R0Camera* GrDefaultRenderCamera();
void GrSetSortedPriorityMask(uint64_t mask);
uint64_t GrGetSortedPriorityMask();
