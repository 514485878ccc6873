// Contact records: binding, reset and the accessors of their contacts.
#include "engine/scene/cl_contact_info.h"

#include "engine/platform/r0_handle.h"
#include "engine/scene/ob_position.h"

#include <cstring>
#include <new>
#include <type_traits>

// Reset zeroes an owned array bytewise.
static_assert(std::is_trivially_copyable_v<ClContact>);

ClContactInfo::ClContactInfo() {
    // ownsContacts is still 0 here, so the reset leaves the contacts pointer null and the capacity
    // 0, and GetContact rejects every index.
    Reset(false);
}

ClContactInfo::ClContactInfo(uint32_t capacity) {
    // Done before the allocation, so that either early return below leaves a valid record with its
    // owner set and no array.
    Reset(false);
    // The capacity is 8 bits: a larger array would be addressed modulo 256.
    if (capacity > CL_MAX_CONTACTS)
        capacity = CL_MAX_CONTACTS;
    if (capacity == 0)
        return;
    // The trailing parentheses value-initialise the array, so an entry read before the first test
    // holds zeros.
    contactArray = new (std::nothrow) ClContact[capacity]();
    if (contactArray == nullptr)
        return;
    // Set only once the allocation has succeeded: Reset and the destructor zero or free
    // contactArray on the strength of this flag.
    ownsContacts = 1;
    results.capacity = static_cast<uint8_t>(capacity);
    results.contacts = contactArray;
}

ClContactInfo::~ClContactInfo() {
    R0HandleReleaseObject(this);
    // Contacts lent to a non-owning record sit in results.contacts alone and are not freed here.
    if (ownsContacts != 0)
        delete[] contactArray;
}

void ClContactInfo::Reset(bool countOnly) {
    if (countOnly) {
        results.count = 0;
        return;
    }
    objectA = nullptr;
    objectB = nullptr;
    // Saved before the next line wipes it; an owning record needs it to size the memset and to put
    // it back.
    const uint8_t capacity = ownsContacts != 0 ? results.capacity : 0;
    results = ClContactResults{};
    if (ownsContacts != 0) {
        // The whole capacity is cleared, not just the counted entries, because GetContact also
        // hands out entries beyond the count.
        std::memset(static_cast<void*>(contactArray), 0, sizeof(ClContact) * capacity);
        results.contacts = contactArray;
        results.capacity = capacity;
    }
    results.owner = this;
}

void ClContactInfo::SetObjects(ObPosition* a, ObPosition* b) {
    // Must come first: a full reset nulls both objects and clears the result flags set below.
    Reset(false);
    objectA = a;
    objectB = b;
    // With two objects only a's bits count; b's are not merged in.
    if (a != nullptr)
        SetResultFlagsFromObject(a->GetFlags());
    else if (b != nullptr)
        SetResultFlagsFromObject(b->GetFlags());
}

void ClContactInfo::SetResultFlagsFromObject(uint32_t objectFlags) {
    // For example, group bits 0x3000000 (point and normal) give 0x28 | 0x4 | 0x1 = 0x2D.
    uint32_t flags = CL_GROUP_BASE_RESULTS;
    if ((objectFlags & CL_GROUP_POINT) != 0)
        flags |= CL_RESULT_POINT;
    if ((objectFlags & CL_GROUP_NORMAL) != 0)
        flags |= CL_RESULT_NORMAL;
    if ((objectFlags & CL_GROUP_DEPTH) != 0)
        flags |= CL_RESULT_DEPTH;
    if ((objectFlags & CL_GROUP_ALL_PARTS) != 0)
        flags |= CL_RESULT_PARTS | CL_RESULT_ALL_PARTS;
    results.resultFlags = flags;
}

ClContact* ClContactInfo::GetContact(int32_t i) {
    // The accessors below rely on this one check for their bounds.
    if (i < 0 || i >= results.capacity || results.contacts == nullptr)
        return nullptr;
    return &results.contacts[i];
}

void ClContactInfo::GetContactPoint(MpVector3D* out, int32_t i) {
    const ClContact* contact = GetContact(i);
    if (contact != nullptr && out != nullptr)
        *out = contact->point;
}

void ClContactInfo::GetNormal(MpVector3D* out, int32_t i) {
    const ClContact* contact = GetContact(i);
    if (contact != nullptr && out != nullptr)
        *out = contact->normal;
}

MpVector3D* ClContactInfo::GetNormalPtr(int32_t i) {
    ClContact* contact = GetContact(i);
    return contact != nullptr ? &contact->normal : nullptr;
}

float ClContactInfo::GetDepth(int32_t i) {
    const ClContact* contact = GetContact(i);
    // A 0 does not tell a missing contact from a stored depth of 0; GetNumContacts does.
    return contact != nullptr ? contact->depth : 0.0f;
}

float ClContactInfo::GetRayDistance(int32_t i) {
    const ClContact* contact = GetContact(i);
    return contact != nullptr ? contact->distance : 0.0f;
}

uint32_t ClContactInfo::GetSurfaceId(int32_t i) {
    const ClContact* contact = GetContact(i);
    return contact != nullptr ? contact->surfaceId : 0;
}

void ClContactInfo::SetSurfaceId(uint32_t id, int32_t i) {
    if (ClContact* contact = GetContact(i))
        contact->surfaceId = id;
}

float ClContactInfo::GetTexCoordU(int32_t i) {
    const ClContact* contact = GetContact(i);
    return contact != nullptr ? contact->texU : 0.0f;
}

float ClContactInfo::GetTexCoordV(int32_t i) {
    const ClContact* contact = GetContact(i);
    return contact != nullptr ? contact->texV : 0.0f;
}

void ClContactInfo::SetTexCoordU(float u, int32_t i) {
    if (ClContact* contact = GetContact(i))
        contact->texU = u;
}

void ClContactInfo::SetTexCoordV(float v, int32_t i) {
    if (ClContact* contact = GetContact(i))
        contact->texV = v;
}
