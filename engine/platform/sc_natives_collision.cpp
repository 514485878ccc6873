// Natives of collision queries.
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_position.h"

#include <new>

namespace {

// Lets scripts create contact records, run a ray query against an object and read the resulting
// points and normals. A script creates a record, may set its result flags, passes its handle to
// the ray query, then reads contacts by index and deletes the record. Handles are resolved anew on
// each call, and ROWS gives the argument and handle checks for each native.
constexpr uint16_t CONTACT = R0_HANDLE_CLASS_CONTACT;
// Most contact records a script may ask room for; more is answered as no
// memory rather than a block of the script's choosing. A record holds at
// most CL_MAX_CONTACTS, so a request between the two gets that many.
constexpr uint32_t MAX_CONTACTS = 4096;

ClContactInfo* Contact(const ScArgs& a, uint32_t i) {
    return R0HandleResolveContact(a.U32(i));
}

int32_t NatClContactInfoCreate(const ScArgs& a) {
    uint32_t capacity = a.U32(1);
    if (capacity > MAX_CONTACTS)
        return 0;
    // A capacity of 0 selects the default constructor, which is why the missing array below is a
    // failure only when room was asked for.
    ClContactInfo* info = capacity != 0 ? new (std::nothrow) ClContactInfo(capacity)
                                        : new (std::nothrow) ClContactInfo();
    if (info == nullptr)
        return 0;
    if (capacity != 0 && info->contactArray == nullptr) { // no memory
        delete info;
        return 0;
    }
    uint32_t handle = R0HandleCreateContact(info);
    // Without a handle no script could reach or delete the record, so it is freed here and the
    // script gets 0, as for the other failures.
    if (handle == 0)
        delete info;
    return static_cast<int32_t>(handle);
}

int32_t NatClContactInfoDelete(const ScArgs& a) {
    delete Contact(a, 1); // its handle goes with it
    return 0;
}

int32_t NatClContactInfoSetResultFlags(const ScArgs& a) {
    ClContactInfo* info = Contact(a, 1);
    if (info == nullptr)
        return SC_NATIVE_MISSING;
    info->SetResultFlags(a.U32(2));
    return 0;
}

int32_t NatClContactInfoGetContactPoint(const ScArgs& a) {
    ClContactInfo* info = Contact(a, 1);
    // The index comes straight from the script; one without a contact is answered as missing when
    // GetContact gives null.
    ClContact* contact = info != nullptr ? info->GetContact(a.Int(2)) : nullptr;
    if (contact == nullptr || !a.PutVector(3, contact->point))
        return SC_NATIVE_MISSING;
    return 0;
}

int32_t NatClContactInfoGetNormal(const ScArgs& a) {
    ClContactInfo* info = Contact(a, 1);
    // Here the vector is argument 2 and the index argument 3, the reverse of the contact point
    // native.
    MpVector3D* normal = info != nullptr ? info->GetNormalPtr(a.Int(3)) : nullptr;
    if (normal == nullptr || !a.PutVector(2, *normal))
        return SC_NATIVE_MISSING;
    return 0;
}

int32_t NatClCollisionManagerGetRayContactInfo(const ScArgs& a) {
    MpVector3D start, end;
    ObPosition* object = ScResolveObjectAs<ObPosition>(a.U32(3));
    if (!a.GetVector(1, &start) || !a.GetVector(2, &end) || object == nullptr)
        return SC_NATIVE_MISSING;
    ClContactInfo* info = Contact(a, 4);
    // Handle 0 means the caller wants no contact record and the query runs with null. A nonzero
    // handle that does not resolve is an error.
    if (info == nullptr && a.U32(4) != 0)
        return SC_NATIVE_MISSING;
    return ClCollisionManager::GetRayContactInfo(start, end, object, info, a.U32(5));
}

// The numbers are the argument count, the error result, and the position and class of the first
// handle. The ray query's first handle is argument 3, after its two vectors.
const ScNativeRow ROWS[] = {
    SC_NATIVE(ClContactInfoCreate, 1, 0, 0, 0),
    SC_NATIVE(ClContactInfoDelete, 1, 0, 1, CONTACT),
    SC_NATIVE(ClContactInfoSetResultFlags, 2, SC_NATIVE_MISSING, 1, CONTACT),
    SC_NATIVE(ClContactInfoGetContactPoint, 3, SC_NATIVE_MISSING, 1, CONTACT),
    SC_NATIVE(ClContactInfoGetNormal, 3, SC_NATIVE_MISSING, 1, CONTACT),
    SC_NATIVE(ClCollisionManagerGetRayContactInfo, 5, SC_NATIVE_MISSING, 3, R0_HANDLE_CLASS_OBJECT),
};

} // namespace

SC_NATIVE_GROUP(ScCollisionNatives, ROWS)
