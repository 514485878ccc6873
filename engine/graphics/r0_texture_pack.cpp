// Texture packs: a resource record of kind 7 holding a chain of stored
// textures, prepared once, loaded into the table and released again.
#include "engine/graphics/r0_texture_pack.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"

#include <cstring>

namespace {

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Calls visit (stored record, its bytes) for each entry of the chain. The
// chain's offsets count from the record's first byte; each must lie past
// the previous one and leave room for its next word inside the record,
// else the walk stops there. An entry's bytes run to the next entry, or to
// the record's end for the last one.
template <class Visit> void Walk(const RsRecord* record, Visit visit) {
    const uint64_t total = RsRecordClaimedBytes(record);
    if (total < sizeof(RsRecord) + 4)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    uint64_t previous = sizeof(RsRecord);
    uint64_t at = ReadU32(bytes + sizeof(RsRecord));
    while (at != 0 && at >= previous + 4 && at + 4 <= total) {
        const uint64_t next = ReadU32(bytes + at);
        const bool last = next == 0 || next < at + 4 || next + 4 > total;
        const uint64_t end = last ? total : next;
        visit(bytes + at + 4, uint32_t(end - at - 4));
        if (last)
            return;
        previous = at;
        at = next;
    }
}

} // namespace

int32_t R0TexturePackPrepare(RsRecord* record, uint32_t bytes) {
    if (record == nullptr || bytes < sizeof(RsRecord) + 4)
        return RS_ERR_CONVERT;
    return 0;
}

int32_t R0TexturePackLoad(RsRecord* record, uint32_t mode) {
    if (record == nullptr || mode < 1 || mode > 3)
        return RS_ERR_CONVERT;
    const int32_t prepared = RsRecordPrepare(record);
    if (prepared < 0)
        return prepared;
    if (mode == 1)
        R0TextureTableInit(0, 100);
    const uint8_t saved = R0TextureGetAllowDuplicates();
    R0TextureSetAllowDuplicates(mode == 3 ? 1 : 0);
    Walk(record,
         [](const uint8_t* stored, uint32_t size) { R0TextureCreateFromStored(stored, size); });
    R0TextureSetAllowDuplicates(saved);
    return 0;
}

int32_t R0TexturePackRelease(RsRecord* record) {
    if (record == nullptr)
        return 1;
    Walk(record, [](const uint8_t* stored, uint32_t size) {
        if (size >= 4)
            R0TextureReleaseKey(ReadU32(stored));
    });
    return 0;
}
