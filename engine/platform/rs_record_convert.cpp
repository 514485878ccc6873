// Handlers of the level, level-list, sound, sound-settings, physics and
// prepared-record form types.
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_endian.h"

#include <cstdint>

namespace {
// Converts level, archive-list, level-list, sound, sound-settings and physics elements to native
// byte order in place, and passes prepared records on to RsRecordPrepareChecked. List counts are
// read through local copies and the embedded names checked first, so the swapping loops cannot
// stop halfway. Nothing here marks an element as converted: a second call with a swapping
// converter would turn the words back, so callers keep that state. Converting a level record also
// numbers it in the resource manager, which makes the order of conversion matter.
uint8_t* Bytes(void* element) {
    return static_cast<uint8_t*>(element);
}
} // namespace

int32_t RsLevelResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(element);
    if (length < RS_LEVEL_FILES)
        return RS_ERR_CONVERT;
    uint32_t count = RsReadU32(bytes + 32);
    converter->SwapU32(&count);
    // Summed in 64 bits, because a 32-bit product could wrap and pass. A count of 15339169 times
    // 280 is 4294967320, which would shrink to 24 and let an element of 60 bytes through. A count
    // of 3 needs 36 + 840 = 876 bytes.
    if (uint64_t(RS_LEVEL_FILES) + uint64_t(count) * RS_LEVEL_FILE_SIZE > length)
        return RS_ERR_CONVERT;
    // Every name must be a whole 280-byte record before anything changes.
    for (uint32_t i = 0; i < count; ++i)
        if (RsStringRecordCheck(bytes + RS_LEVEL_FILES + i * RS_LEVEL_FILE_SIZE, RS_LEVEL_FILE_SIZE,
                                converter) != RS_LEVEL_FILE_SIZE)
            return RS_ERR_CONVERT;
    for (uint32_t i = 0; i < count; ++i)
        UtEndianSwapStringRecord(bytes + RS_LEVEL_FILES + i * RS_LEVEL_FILE_SIZE,
                                 RS_LEVEL_FILE_SIZE, converter);
    for (uint32_t offset : {32u, 0u, 4u, 8u, 12u})
        RsSwapU32(bytes + offset, converter);
    for (uint32_t offset = 16; offset <= 28; offset += 4)
        RsSwapF32(bytes + offset, converter);
    // The flags are read only after the swap above, since NumberLevelRecord tests their bits in
    // native order.
    RsResourceManager::NumberLevelRecord(RsReadU32(bytes));
    return 0;
}

int32_t RsArchiveListResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(element);
    if (length < 4)
        return RS_ERR_CONVERT;
    uint32_t count = RsReadU32(bytes);
    converter->SwapU32(&count);
    if (4 + uint64_t(count) * RS_ARCHIVE_LIST_NAME_SIZE > length)
        return RS_ERR_CONVERT;
    // Demanding exactly 280 fixes each capacity at 256; a smaller record would fit but break the
    // fixed stride.
    for (uint32_t i = 0; i < count; ++i)
        if (RsStringRecordCheck(bytes + 4 + i * RS_ARCHIVE_LIST_NAME_SIZE,
                                RS_ARCHIVE_LIST_NAME_SIZE, converter) != RS_ARCHIVE_LIST_NAME_SIZE)
            return RS_ERR_CONVERT;
    for (uint32_t i = 0; i < count; ++i)
        UtEndianSwapStringRecord(bytes + 4 + i * RS_ARCHIVE_LIST_NAME_SIZE,
                                 RS_ARCHIVE_LIST_NAME_SIZE, converter);
    RsSwapU32(bytes, converter);
    return 0;
}

int32_t RsLevelListResConvert(void* record, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(record);
    // The string goes first because it is the one step that can fail, and it changes nothing when
    // it does. The length test before it keeps length - 8 from wrapping.
    if (length < 8 || UtEndianSwapStringRecord(bytes + 8, length - 8, converter) == 0)
        return RS_ERR_CONVERT;
    RsSwapU16(bytes, converter);
    RsSwapU16(bytes + 2, converter);
    RsSwapU32(bytes + 4, converter);
    return 0;
}

// The sound's description (from offset 20) is converted with it, and so is
// the size word of its event track; the description is then prepared.
int32_t RsSoundResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(element);
    constexpr uint32_t kDescription = 20;
    if (length < kDescription + sizeof(R0SoundDescription))
        return RS_ERR_CONVERT;
    RsIdFieldConvertAs(bytes, RsFourCC("SsFm"), converter);
    RsSwapU16(bytes + 4, converter);
    RsSwapU16(bytes + 6, converter);
    RsSwapU16(bytes + 8, converter);
    RsSwapU32(bytes + 12, converter);
    uint8_t* description = bytes + kDescription;
    // The whole description is swapped word by word before trackSize and trackOffset are read from
    // it.
    for (uint32_t offset = 0; offset < sizeof(R0SoundDescription); offset += 4)
        RsSwapU32(description + offset, converter);
    const uint32_t available = length - kDescription;
    const uint32_t trackSize = RsReadU32(description + offsetof(R0SoundDescription, trackSize));
    const uint32_t trackOffset = RsReadU32(description + offsetof(R0SoundDescription, trackOffset));
    // Comparing against available - trackOffset avoids a sum that could overflow, and the test
    // before it keeps that subtraction from wrapping. With 100 bytes available, a track of 8 at
    // offset 96 is passed over, as 8 > 4.
    if (trackSize >= sizeof(RsRecord) && trackOffset <= available &&
        trackSize <= available - trackOffset)
        RsSwapU32(description + trackOffset + 4, converter);
    // Checks the data and track against the element and prepares the track once.
    if (!R0SoundDescriptionPrepare(reinterpret_cast<R0SoundDescription*>(description), available))
        return RS_ERR_CONVERT;
    return 0;
}

int32_t RsSoundSettingsResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(element);
    if (length < 28)
        return RS_ERR_CONVERT;
    for (uint32_t offset = 0; offset <= 6; offset += 2)
        RsSwapU16(bytes + offset, converter);
    RsSwapF32(bytes + 8, converter);
    RsSwapF32(bytes + 12, converter);
    return 0;
}

int32_t RsPhysicsResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = Bytes(element);
    if (length < 108)
        return RS_ERR_CONVERT;
    RsSwapU32(bytes, converter);
    for (uint32_t offset = 4; offset < 108; offset += 4)
        RsSwapF32(bytes + offset, converter);
    return 0;
}

int32_t RsRecordPrepareResConvert(void* element, uint32_t length, const UtEndian*) {
    // An already prepared record gives 1 here, which becomes 0 because row handlers answer 0 or a
    // negative code.
    const int32_t result = RsRecordPrepareChecked(static_cast<RsRecord*>(element), length);
    return result < 0 ? result : 0;
}
