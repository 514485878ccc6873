// Contact records: what a collision test or query hands back to its caller
// (the two objects involved, the details asked for and the contacts found).
//
// A record is reused: callers bind it (SetObjects) or reset it before each
// test. Objects A and B are plain pointers, valid while the test that bound
// them runs; the record hands them to no one after that (see
// docs/ARCHITECTURE.md, "Contact records").
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ObPosition;

// Result flags given by an object's collision group bits (the object flags'
// 0xF000000): every record asks for texture coordinates and opaque hits; each
// group bit adds a detail.
enum : uint32_t {
    CL_GROUP_BASE_RESULTS = CL_RESULT_TEXCOORDS | CL_RESULT_OPAQUE_ONLY,
    CL_GROUP_POINT = 0x1000000,     // adds CL_RESULT_POINT
    CL_GROUP_NORMAL = 0x2000000,    // adds CL_RESULT_NORMAL
    CL_GROUP_DEPTH = 0x4000000,     // adds CL_RESULT_DEPTH
    CL_GROUP_ALL_PARTS = 0x8000000, // adds CL_RESULT_PARTS and CL_RESULT_ALL_PARTS
};

// The most contacts a record holds (its capacity is 8 bits).
constexpr uint32_t CL_MAX_CONTACTS = 255;

class ClContactInfo {
  public:
    // No contact array and owning nothing; queries give such a record their
    // shared scratch contacts.
    ClContactInfo();
    // An array of capacity contacts (at most CL_MAX_CONTACTS; more is
    // clamped) from the current heap, owned by the record. When the
    // allocation fails, or capacity is 0, the record has no array.
    explicit ClContactInfo(uint32_t capacity);
    // Frees an owned array and releases the record's script handle.
    virtual ~ClContactInfo();
    ClContactInfo(const ClContactInfo&) = delete;
    ClContactInfo& operator=(const ClContactInfo&) = delete;

    // countOnly: the count drops to 0, nothing else changes. Otherwise the
    // objects, flags, count and parts are cleared; an owning record zeroes
    // its whole array and keeps it, another forgets its contacts pointer and
    // capacity. The results' owner is this record in both cases.
    void Reset(bool countOnly);
    // Reset (false), then binds a and b and takes the result flags from a's
    // collision group bits (from b's when a is null; 0 when both are).
    void SetObjects(ObPosition* a, ObPosition* b);
    void SetResultFlags(uint32_t flags) { results.resultFlags = flags; }
    void SetResultFlagsFromObject(uint32_t objectFlags);
    ClContactResults* GetResults() { return &results; }

    // Contact i counts from the results' contacts pointer. An index below 0
    // or at or beyond the capacity names no contact: the pointers are null,
    // the getters give 0 and the setters and out-forms write nothing. An
    // index below the capacity but at or beyond the count reads what the
    // array holds from earlier tests.
    uint8_t GetNumContacts() const { return results.count; }
    ClContact* GetContact(int32_t i);
    void GetContactPoint(MpVector3D* out, int32_t i);
    void GetNormal(MpVector3D* out, int32_t i);
    MpVector3D* GetNormalPtr(int32_t i);
    float GetDepth(int32_t i);
    float GetRayDistance(int32_t i);
    uint32_t GetSurfaceId(int32_t i);
    void SetSurfaceId(uint32_t id, int32_t i);
    float GetTexCoordU(int32_t i);
    float GetTexCoordV(int32_t i);
    void SetTexCoordU(float u, int32_t i);
    void SetTexCoordV(float v, int32_t i);
    // The key of the touching part of object A.
    int16_t GetHitPart() const { return results.partA; }

    ObPosition* objectA = nullptr; // the tested or moving object
    ObPosition* objectB = nullptr; // the other object or the world object
    uint8_t ownsContacts = 0;      // 1 when contactArray was allocated here
    ClContact* contactArray = nullptr;
    ClContactResults results{};
};
