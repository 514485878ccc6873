// Contact results of the collision queries.
#pragma once

#include "engine/scene/cl_contact.h"
#include "engine/util/r0_math.h"

#include <cstdint>

class ClContactInfo {
  public:
    ClContactInfo() = default;
    explicit ClContactInfo(uint32_t capacity);
    virtual ~ClContactInfo();
    ClContactInfo(const ClContactInfo&) = delete;
    ClContactInfo& operator=(const ClContactInfo&) = delete;
    void SetResultFlags(uint32_t flags) { resultFlags = flags; }
    // Record i, null outside the records.
    ClContact* GetContact(int32_t i);
    // The normal of record i, null outside the records.
    MpVector3D* GetNormal(int32_t i);

    uint32_t resultFlags = 0;
    uint32_t capacity = 0;
    uint32_t count = 0;
    ClContact* contacts = nullptr;
};
