// The graphics manager's draw lists: submission into a channel's lists, the
// buckets' sort, the unlinking of a destroyed drawable, and queued texts.
#include "engine/graphics/gr_graphics_manager.h"

#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager_local.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"

namespace {

// Bit p set means bucket p of a list drawn with sorting, which the frame pass asks for with the
// blend lists only, is sorted back to front first. With the initial 0 objects are drawn in the
// order they were submitted.
uint64_t g_sortMask = 0;

// Submissions and unlinks are reported ("submit", "unlinkdrawable" with the
// drawable) for the tests of their callers.
void Report(const char* what, const ObDraw* drawable) {
    GrCall call;
    call.what = what;
    call.subject = drawable;
    GrCallReport(call);
}

// One transparent material is enough to put the whole object on the blend list. An object without
// a model counts as not blending and goes with the opaque ones.
bool ModelBlends(const R0Model* model) {
    if (model == nullptr)
        return false;
    if (R0ModelGetRenderMode(model) == R0_MODEL_RENDER_FADE)
        return true;
    const int32_t count = R0ModelGetMaterialCount(model);
    for (int32_t i = 0; i < count; ++i) {
        const R0Material* material = R0ModelGetMaterial(model, i);
        if (material != nullptr && R0MaterialIsTransparent(material))
            return true;
    }
    return false;
}

// The squared distance of the object's bounding-sphere centre from the eye.
float SquaredDistance(ObDraw* object, const float eye[3]) {
    const R0Matrix* world = object->GetWorldMatrix();
    // The world matrix's translation row stands in as the centre for objects that have no model.
    MpVector3D centre(world->m[3][0], world->m[3][1], world->m[3][2]);
    if (object->model != nullptr) {
        float radius = 0;
        R0ModelGetBoundingSphere(object->model, world, &centre, &radius);
    }
    const float dx = centre.x - eye[0], dy = centre.y - eye[1], dz = centre.z - eye[2];
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

void GrSetSortedPriorityMask(uint64_t mask) {
    g_sortMask = mask;
}

uint64_t GrGetSortedPriorityMask() {
    return g_sortMask;
}

int32_t GrBucketOf(const ObDraw* object) {
    const int32_t priority = object->GetPriority();
    return priority < GR_PRIORITY_COUNT ? priority : GR_PRIORITY_COUNT - 1;
}

// ---- Draw lists ----

void GrDrawList::Setup(GrLinkSlot slot, int32_t channel) {
    // Every bucket gets the same slot and channel, which NextOf relies on when it reads them from
    // bucket 0 alone.
    for (GrDrawBucket& bucket : buckets) {
        bucket.slot = slot;
        bucket.channel = channel;
        bucket.first = bucket.last = nullptr;
    }
}

// The drawables keep their old next pointers. That does no harm because
// GrGraphicsManagerSubmitToChannel nulls all three before it appends a drawable again.
void GrDrawList::Clear() {
    for (GrDrawBucket& bucket : buckets)
        bucket.first = bucket.last = nullptr;
}

bool GrDrawList::IsEmpty() const {
    for (const GrDrawBucket& bucket : buckets)
        if (bucket.first != nullptr)
            return false;
    return true;
}

// Returns a reference, so callers both follow the chain and rewrite it through this one method. A
// drawable has separate draw, caster and receiver links per channel, which lets it sit in a shadow
// list and a draw list at the same time.
ObDraw*& GrDrawList::NextOf(ObDraw* object) const {
    GrRenderNode* link = object->GetDrawLink(buckets[0].channel);
    switch (buckets[0].slot) {
    case GrLinkSlot::Caster:
        return link->nextCaster;
    case GrLinkSlot::Receiver:
        return link->nextReceiver;
    case GrLinkSlot::Draw:
        break;
    }
    return link->nextDraw;
}

bool GrDrawList::Append(ObDraw* object) {
    GrDrawBucket& bucket = buckets[GrBucketOf(object)];
    // Linking the last object behind itself would make it its own successor and the walk endless.
    // An object further up the chain is not noticed here; the stamp test at submission keeps those
    // out.
    if (bucket.last == object)
        return false;
    NextOf(object) = nullptr;
    if (bucket.last != nullptr)
        NextOf(bucket.last) = object;
    else
        bucket.first = object;
    bucket.last = object;
    return true;
}

// Searches every bucket instead of asking for the object's priority, so it is found even if the
// priority changed after it was appended. A list that does not hold the object is left as it was.
bool GrDrawList::Remove(ObDraw* object, GrDrawWalk* walk) {
    for (GrDrawBucket& bucket : buckets) {
        ObDraw* previous = nullptr;
        for (ObDraw* current = bucket.first; current != nullptr; current = NextOf(current)) {
            if (current != object) {
                previous = current;
                continue;
            }
            ObDraw* next = NextOf(object);
            if (previous != nullptr)
                NextOf(previous) = next;
            else
                bucket.first = next;
            // For a bucket's only object previous is null, so first and last both become null and
            // the bucket is empty again.
            if (bucket.last == object)
                bucket.last = previous;
            NextOf(object) = nullptr;
            // With A, B, C chained and A being drawn, the walk already holds B. If B is removed
            // now, the walk goes on with C instead of following B's cleared link to an early end.
            if (walk != nullptr && walk->list == this && walk->next == object)
                walk->next = next;
            return true;
        }
    }
    return false;
}

// An insertion sort on the links themselves, without allocation. Its cost grows with the square of
// the bucket's length, and a bucket already in back-to-front order is the slowest case, since each
// object then walks past all those placed before it.
void GrDrawList::SortBucket(int32_t p, const float eye[3]) {
    GrDrawBucket& bucket = buckets[p];
    // Distances are worked out once and kept in the link entries, so the comparisons below need no
    // matrix or bounding sphere.
    for (ObDraw* object = bucket.first; object != nullptr; object = NextOf(object))
        object->GetDrawLink(bucket.channel)->distance = SquaredDistance(object, eye);
    // Each object, in the old order, goes before the first placed one that
    // is strictly nearer: farthest first, equal distances in their order.
    ObDraw* first = nullptr;
    ObDraw* last = nullptr;
    ObDraw* object = bucket.first;
    while (object != nullptr) {
        // Fetched before the object's link is overwritten, or the rest of the old chain would be
        // lost.
        ObDraw* following = NextOf(object);
        const float distance = object->GetDrawLink(bucket.channel)->distance;
        ObDraw* before = nullptr;
        ObDraw* at = first;
        // For distances 4, 9, 4 the 9 stops at once and goes in front; the second 4 passes both
        // the 9 and the equal 4 and ends up last, giving 9, 4, 4.
        while (at != nullptr && at->GetDrawLink(bucket.channel)->distance >= distance) {
            before = at;
            at = NextOf(at);
        }
        NextOf(object) = at;
        if (before != nullptr)
            NextOf(before) = object;
        else
            first = object;
        if (at == nullptr)
            last = object;
        object = following;
    }
    bucket.first = first;
    bucket.last = last;
}

// ---- Submission ----

int32_t GrGraphicsManagerSubmit(ObDraw* drawable) {
    if (drawable == nullptr)
        return 0;
    Report("submit", drawable);
    GrGraphicsContext* context = GrMainContext();
    if (context == nullptr)
        return 0;
    // The drawable goes to each channel whose camera shares at least one mask bit with it: mask 4
    // matches a camera mask of 5 but not one of 3. It may therefore be gathered for several
    // cameras in one frame.
    const uint32_t mask = drawable->GetChannelMask();
    GrChannelList& list = context->channelList;
    for (uint32_t i = 0; i < list.count; ++i) {
        const ObCamera* camera = list.channels.At(i).camera;
        if (camera != nullptr && (camera->channelMask & mask) != 0)
            GrGraphicsManagerSubmitToChannel(camera->channelIndex, drawable);
    }
    return 0;
}

void GrGraphicsManagerSubmitToChannel(int32_t n, ObDraw* drawable) {
    GrGraphicsContext* context = GrMainContext();
    if (context == nullptr || drawable == nullptr || n < 0 ||
        uint32_t(n) >= context->channelList.count)
        return;
    // Entry n of a drawable with fewer links would be another channel's.
    if (uint32_t(n) >= drawable->drawLinkCapacity)
        return;
    GrRenderChannel& channel = context->channelList.channels.At(uint32_t(n));
    const uint32_t now = EvEventManager::GetMilliseconds();
    // The frame pass sets lastRenderTime once a channel is done and then empties its lists, so an
    // object arriving later at the same time is dropped.
    if (now == channel.lastRenderTime)
        return;
    // Lists gathered in a frame that was not drawn are stale.
    if (channel.listTime != now) {
        channel.ClearLists();
        channel.listTime = now;
    }
    GrRenderNode* link = drawable->GetDrawLink(n);
    // Once per frame: a second submission would cut its bucket's chain.
    if (link->stamp == now && link->linked)
        return;
    link->stamp = now;
    link->linked = 1;
    link->nextDraw = link->nextCaster = link->nextReceiver = nullptr;
    const uint32_t flags = drawable->GetFlags();
    // Exactly one of these three lists takes the drawable, so one nextDraw per channel is enough.
    // The overlay flag wins over blending.
    if (flags & GR_FLAG_OVERLAY)
        channel.overlay.Append(drawable);
    else if (ModelBlends(drawable->model))
        channel.blend.Append(drawable);
    else
        channel.opaque.Append(drawable);
    // The shadow lists come on top of the draw list chosen above, and a drawable may be in both.
    if (context->shadows.enabled) {
        if (flags & GR_FLAG_CASTS_SHADOW)
            channel.caster.Append(drawable);
        if (flags & GR_FLAG_RECEIVES_SHADOW)
            channel.receiver.Append(drawable);
    }
}

// Has to run while the drawable's link entries still exist, because the chains are repaired
// through them. It may be called in the middle of a draw pass: the running walk is handed to
// Remove, which moves it on when needed.
void GrGraphicsManagerUnlinkDrawable(ObDraw* drawable) {
    if (drawable == nullptr)
        return;
    Report("unlinkdrawable", drawable);
    GrGraphicsContext* context = GrMainContext();
    if (context == nullptr || drawable->drawLinkCount == 0)
        return;
    GrChannelList& list = context->channelList;
    for (uint32_t i = 0; i < list.count && i < drawable->drawLinkCapacity; ++i) {
        GrRenderChannel& channel = list.channels.At(i);
        for (GrDrawList* lists : {&channel.blend, &channel.opaque, &channel.caster,
                                  &channel.receiver, &channel.overlay})
            lists->Remove(drawable, context->walk);
        drawable->drawLinks[i].linked = 0;
    }
}

// ---- Texts ----

int32_t GrGraphicsManagerQueueText(ObCamera* camera, const UtString& text, const GrTextStyle& style,
                                   int32_t x, int32_t y) {
    GrGraphicsContext* context = GrMainContext();
    // A camera that cannot show the text gives the same result as a queued one; only a failed
    // append is reported as an error.
    if (camera == nullptr || context == nullptr || camera->channelMask == 0 ||
        camera->channelIndex < 0 || uint32_t(camera->channelIndex) >= context->channelList.count)
        return GR_TEXT_QUEUED;
    GrRenderChannel& channel = context->channelList.channels.At(uint32_t(camera->channelIndex));
    GrTextRenderEntry entry;
    entry.text = text;
    entry.style = style;
    entry.x = x;
    entry.y = y;
    if (channel.texts.Append(entry) < 0)
        return GR_ERR_NO_MEMORY;
    channel.textsEmpty = 0;
    return GR_TEXT_QUEUED;
}
