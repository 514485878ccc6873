// The query layer's shared state: packed parts, the current results with
// the scratch contacts, the query scratch state and the per-contact
// callback.
#include "engine/scene/cl_query.h"

namespace {

ClContact g_scratchContacts[CL_SCRATCH_CONTACTS];
ClContactResults g_defaultResults{};
ClQueryScratch g_scratch{};
ClContactCallback g_contactCallback = nullptr;

} // namespace

uint32_t ClPackParts(int32_t partA, int32_t partB) {
    return (uint32_t(partA + 2) & 0xFFFFu) << 16 | (uint32_t(partB + 2) & 0xFFFFu);
}

int32_t ClHitPartA(uint32_t packed) {
    return int32_t(packed >> 16) - 2;
}

int32_t ClHitPartB(uint32_t packed) {
    return int32_t(packed & 0xFFFFu) - 2;
}

ClContactResults* ClBeginResults(ClContactResults* results, uint32_t extraFlags) {
    if (results == nullptr) {
        // Flags asked for by an earlier query are not carried into this one.
        results = &g_defaultResults;
        results->resultFlags = 0;
        results->contacts = nullptr;
        results->owner = nullptr;
    }
    if (results->contacts == nullptr) {
        results->capacity = uint8_t(CL_SCRATCH_CONTACTS);
        results->contacts = g_scratchContacts;
    }
    results->resultFlags |= extraFlags & 0xFFFFu;
    return results;
}

ClQueryScratch* ClGetQueryScratch() {
    return &g_scratch;
}

void ClSetContactCallback(ClContactCallback callback) {
    g_contactCallback = callback;
}

ClContactCallback ClGetContactCallback() {
    return g_contactCallback;
}

bool ClDispatchContacts(ClContactResults* results) {
    ClContactCallback callback = g_contactCallback;
    if (results == nullptr || callback == nullptr)
        return false;
    ClContact* const contacts = results->contacts;
    const uint8_t capacity = results->capacity;
    const uint8_t count = results->count;
    for (uint8_t i = 0; i < count && i < capacity; ++i) {
        // Index 0 is the contact being dispatched; the room left shrinks
        // with it, so no accessor reaches past the array.
        results->contacts = contacts + i;
        results->capacity = uint8_t(capacity - i);
        callback(results);
    }
    results->contacts = contacts;
    results->capacity = capacity;
    return false;
}
