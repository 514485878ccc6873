// Animation lists of model and spline records: checked and translated once
// into native controllers kept with the list, and copied per instance.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_anim_local.h"
#include "engine/graphics/r0_clip.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_debug.h"

#include <cstring>
#include <new>

namespace {

// What a relocated list keeps: its controllers and their key arrays.
struct ListNative {
    int32_t count;
    // Entry i points at controllers[i]. This gives the list the same pointer-array form as a
    // model's own copies, so lookups such as R0AnimFindByKey accept either.
    R0AnimController** pointers;
    // One block for all controllers, so they are released together by FreeNative and never one by
    // one.
    R0AnimController* controllers;
};

// Makes no bounds check of its own; the range must have passed Fits first. memcpy allows any
// alignment.
uint32_t ReadWord(const uint8_t* bytes, uint64_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// The 64-bit sum keeps stored 32-bit offsets from wrapping: 0xFFFFFFF0 plus 72 would become 56 in
// 32 bits and seem to fit.
bool Fits(uint64_t at, uint64_t size, uint32_t available) {
    return at + size <= available;
}

// Also handles a half-built list: either array may be null, and controllers not yet translated
// have null key arrays. The keys themselves are bytes of the record and are not freed.
void FreeNative(ListNative* native) {
    if (native == nullptr)
        return;
    for (int32_t i = 0; native->controllers != nullptr && i < native->count; ++i)
        delete[] native->controllers[i].eventKeys;
    delete[] native->controllers;
    delete[] native->pointers;
    delete native;
}

// The list is not itself an RsRecord; its address merely serves as the key under which the native
// data is stored and found.
const RsRecord* KeyOf(const void* list) {
    return static_cast<const RsRecord*>(list);
}

// The template at `at` (from the list), checked whole: its event data, key
// array and keys (ascending) and its clip record lie inside the list's
// bytes. Null when it fits, else what does not.
const char* CheckTemplate(const uint8_t* list, uint32_t at, uint32_t available) {
    if (!Fits(at, sizeof(R0AnimTemplate), available))
        return "a controller passes the record's end";
    R0AnimTemplate t;
    std::memcpy(&t, list + at, sizeof t);
    // Offsets count from the template, so its own position is added before the check; 0 means no
    // event data.
    if (t.eventData != 0 && !Fits(uint64_t(at) + t.eventData, R0_ANIM_EVENT_RECORD, available))
        return "event data pass the record's end";
    if (t.eventKeyCount < 0)
        return "a negative event key count";
    if (t.eventKeyCount > 0) {
        const uint64_t keys = uint64_t(at) + t.eventKeys;
        if (t.eventKeys == 0 || !Fits(keys, uint64_t(t.eventKeyCount) * 4, available))
            return "the event key array passes the record's end";
        uint32_t previous = 0;
        for (int32_t k = 0; k < t.eventKeyCount; ++k) {
            // Each array entry is again an offset from the template, not from the key array.
            const uint64_t key = uint64_t(at) + ReadWord(list, keys + 4 * uint64_t(k));
            if (!Fits(key, R0_ANIM_EVENT_RECORD, available))
                return "an event key passes the record's end";
            const uint32_t step = ReadWord(list, key);
            // Equal steps pass; only a descending one is refused. R0AnimFindKey's scans from
            // either end depend on this order.
            if (k > 0 && step < previous)
                return "event keys out of order";
            previous = step;
        }
    }
    if (t.kind == R0_ANIM_CLIP && t.clip != 0) {
        const uint64_t clip = uint64_t(at) + t.clip;
        const char* why = "the clip record passes the record's end";
        // The size test must come first: it guarantees that the clip lies within the list's bytes,
        // so available - clip cannot go below zero.
        if (!Fits(clip, sizeof(RsRecord), available) ||
            !R0ClipRecordFits(reinterpret_cast<const RsRecord*>(list + clip),
                              uint32_t(available - clip), &why))
            return why;
    }
    return nullptr;
}

// The native form of a checked template; its clip prepared.
bool Translate(uint8_t* list, uint32_t at, uint32_t available, R0AnimController* out) {
    R0AnimTemplate t;
    std::memcpy(&t, list + at, sizeof t);
    uint8_t* base = list + at;
    *out = R0AnimController{};
    out->kind = t.kind;
    // Only the low byte counts: a stored 0x0103 becomes 3.
    out->index = int32_t(t.index & 0xFF);
    out->nameKey = t.nameKey;
    out->state = t.state;
    out->blendIn = t.blendIn;
    out->firstFrame = t.firstFrame;
    out->lastFrame = t.lastFrame;
    out->currentFrame = t.currentFrame;
    out->currentStep = t.currentStep;
    out->lastDelta = t.lastDelta;
    // Set regardless of the ownership stored in the template, so R0AnimFree leaves these
    // controllers alone. Their event data and keys point into the record, which has to stay in
    // place while they are used.
    out->ownership = R0_ANIM_IN_RECORD;
    out->length = t.length;
    out->rate = t.rate;
    if (t.eventData != 0) {
        out->eventData = base + t.eventData;
        RsRecordRelocateData(out->eventData);
    }
    if (t.eventKeyCount > 0) {
        out->eventKeys = new (std::nothrow) void*[size_t(t.eventKeyCount)];
        if (out->eventKeys == nullptr)
            return false;
        // Stored only once the array exists, so the count never describes a missing array.
        out->eventKeyCount = t.eventKeyCount;
        for (int32_t k = 0; k < t.eventKeyCount; ++k) {
            out->eventKeys[k] = base + ReadWord(base, t.eventKeys + 4 * uint64_t(k));
            RsRecordRelocateData(out->eventKeys[k]);
        }
    }
    if (t.kind == R0_ANIM_CLIP && t.clip != 0) {
        RsRecord* clip = reinterpret_cast<RsRecord*>(base + t.clip);
        if (R0ClipPrepare(clip, uint32_t(available - (uint64_t(at) + t.clip))) < 0)
            return false;
        out->clip = R0ClipOf(clip);
    }
    return true;
}

} // namespace

int32_t R0AnimListRelocate(void* list, uint32_t available) {
    if (list == nullptr)
        return R0_ANIM_ERR_RECORD;
    uint8_t* bytes = static_cast<uint8_t*>(list);
    // A list seen before at this address belonged to a record that went.
    FreeNative(static_cast<ListNative*>(RsRecordGetNative(KeyOf(list))));
    // Cleared at once, so that a refusal or failure below does not leave the freed data
    // registered.
    RsRecordSetNative(KeyOf(list), nullptr);
    const char* why = nullptr;
    uint32_t count = 0, array = 0;
    if (!Fits(0, 8, available)) {
        why = "the list header passes the record's end";
    } else {
        count = ReadWord(bytes, 0);
        array = ReadWord(bytes, 4);
        // The count is kept as int32_t, hence the upper limit.
        if (count > 0 && (count > 0x7FFFFFFF || !Fits(array, uint64_t(count) * 4, available)))
            why = "the controller array passes the record's end";
        // Every template is checked before the first is translated, so a refused list never
        // reaches RsRecordRelocateData or R0ClipPrepare.
        for (uint32_t i = 0; why == nullptr && i < count; ++i)
            why =
                CheckTemplate(bytes, ReadWord(bytes, uint64_t(array) + 4 * uint64_t(i)), available);
    }
    if (why != nullptr) {
        UtDebugPrint("Animation list refused: %s\n", why);
        return R0_ANIM_ERR_RECORD;
    }
    // An empty list succeeds with nothing kept; R0AnimListControllers then returns null and 0, as
    // for a list that was never relocated.
    if (count == 0)
        return 0;
    ListNative* native = new (std::nothrow) ListNative{};
    if (native == nullptr)
        return R0_ANIM_ERR_NO_MEMORY;
    native->pointers = new (std::nothrow) R0AnimController* [count] {};
    native->controllers = new (std::nothrow) R0AnimController[count]{};
    if (native->pointers == nullptr || native->controllers == nullptr) {
        FreeNative(native);
        return R0_ANIM_ERR_NO_MEMORY;
    }
    native->count = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadWord(bytes, uint64_t(array) + 4 * uint64_t(i));
        if (!Translate(bytes, at, available, &native->controllers[i])) {
            // A clip that fails to prepare ends here too and is reported with the same code as
            // missing memory.
            FreeNative(native);
            return R0_ANIM_ERR_NO_MEMORY;
        }
        native->pointers[i] = &native->controllers[i];
    }
    // Registered last, so lookups never see a half-translated list.
    RsRecordSetNative(KeyOf(list), native);
    return 0;
}

R0AnimController* const* R0AnimListControllers(const void* list, int32_t* outCount) {
    const ListNative* native =
        list != nullptr ? static_cast<const ListNative*>(RsRecordGetNative(KeyOf(list))) : nullptr;
    if (outCount != nullptr)
        *outCount = native != nullptr ? native->count : 0;
    return native != nullptr ? native->pointers : nullptr;
}

R0AnimController** R0AnimListCopy(const void* list, int32_t* outCount) {
    int32_t count = 0;
    R0AnimController* const* controllers = R0AnimListControllers(list, &count);
    // Zeroed up front, so each failing return reports 0 along with null.
    if (outCount != nullptr)
        *outCount = 0;
    if (controllers == nullptr || count <= 0)
        return nullptr;
    R0AnimController** copies = new (std::nothrow) R0AnimController* [size_t(count)] {};
    if (copies == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        copies[i] = R0AnimCopy(controllers[i]);
        if (copies[i] == nullptr) {
            // Only the first i copies exist. They share their keys with the list, so freeing them
            // leaves the list's controllers intact.
            R0AnimListFree(copies, i);
            return nullptr;
        }
    }
    if (outCount != nullptr)
        *outCount = count;
    return copies;
}

// Safe for null, since delete[] ignores it; null entries are ignored by R0AnimFree.
void R0AnimListFree(R0AnimController** list, int32_t count) {
    for (int32_t i = 0; list != nullptr && i < count; ++i)
        R0AnimFree(list[i]);
    delete[] list;
}
