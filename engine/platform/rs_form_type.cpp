/*
 * Answers two questions about archive data: how records of a form type are versioned, stored and
 * converted, and which form type a resource id addresses. The engine's table is sorted once, on
 * first access through RsFormTypeGetTable, and the binary search in RsFormTypeFind depends on that
 * order. RsFormTypeGetVersion goes through both. RsFormTypeGetResourceType works from the id's
 * bits and a separate code array, without the sorted table.
 */
#include "engine/platform/rs_form_type.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_material.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/util/rs_dict_res.h"

#include <algorithm>
#include <mutex>

namespace {

// Stored in this order; sorted on first use.
RsFormTypeInfo g_engineTable[] = {
    {RsFourCC("DtFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("TbFm"), 1, 0, RS_FORM_ELEMENTS, RsTableResConvert},
    {RsFourCC("DaFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("LvFm"), 2, 0, RS_FORM_ELEMENTS, RsLevelResConvert},
    {RsFourCC("LiFm"), 0, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("IdFm"), 0, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("ObFm"), 2, 0, RS_FORM_ELEMENTS, RsObjectResConvert},
    {RsFourCC("InFm"), 1, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("GrFm"), 2, 0, RS_FORM_ELEMENTS, RsGroupResConvert},
    {RsFourCC("PhFm"), 1, 0, RS_FORM_ELEMENTS, RsPhysicsResConvert},
    {RsFourCC("IfFm"), 2, 0, RS_FORM_ELEMENTS, RsInterfaceResConvert},
    {RsFourCC("SnFm"), 2, 0, RS_FORM_ELEMENTS, RsSoundResConvert},
    {RsFourCC("SsFm"), 2, 0, RS_FORM_ELEMENTS, RsSoundSettingsResConvert},
    {RsFourCC("ScFm"), 1, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("MlFm"), 1, 0, RS_FORM_ELEMENTS, R0MlFmRecordConvert},
    {RsFourCC("PtFm"), 10, 0, RS_FORM_ELEMENTS, RsRecordPrepareResConvert},
    {RsFourCC("StFm"), 0, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("TxFm"), 0, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("MtFm"), 0, 0, RS_FORM_RAW, nullptr},
    {RsFourCC("TrFm"), 1, 0, RS_FORM_ELEMENTS, R0StoredTextureResConvert},
    {RsFourCC("MkFm"), 1, 0, RS_FORM_ELEMENTS, nullptr},
    {RsFourCC("FtFm"), 1, 0, RS_FORM_ELEMENTS, R0FontRecordConvert},
};
constexpr uint32_t kEngineCount = sizeof g_engineTable / sizeof g_engineTable[0];
// A row added to or removed from the table must be matched here.
static_assert(kEngineCount == 22);

// Threads that ask for the table during the first sort wait until it is finished, so none searches
// a half-sorted table.
std::once_flag g_sorted;

// Form types of the type codes 25 to 38 (code 25 first); 0 where none.
constexpr uint32_t kCodeTypes[] = {
    RsFourCC("DtFm"),
    RsFourCC("SnFm"),
    RsFourCC("SsFm"),
    RsFourCC("TbFm"),
    RsFourCC("TrFm"),
    RsFourCC("MkFm"),
    RsFourCC("IfFm"),
    0,
    0,
    0,
    RsFourCC("FtFm"),
    RsFourCC("ScFm"),
    RsFourCC("PhFm"),
    RsFourCC("GrFm"),
};
// Ties the array to codes 25 to 38, which keeps the index code - 25 in range.
static_assert(sizeof kCodeTypes / sizeof kCodeTypes[0] == 38 - 25 + 1);

} // namespace

void RsFormTypeSort(RsFormTypeInfo* rows, uint32_t count) {
    if (rows == nullptr)
        return;
    std::stable_sort(rows, rows + count, [](const RsFormTypeInfo& a, const RsFormTypeInfo& b) {
        return a.formType < b.formType;
    });
}

RsFormTypeInfo* RsFormTypeGetTable() {
    std::call_once(g_sorted, [] { RsFormTypeSort(g_engineTable, kEngineCount); });
    return g_engineTable;
}

uint32_t RsFormTypeGetCount() {
    return kEngineCount;
}

int32_t RsFormTypeFind(const RsFormTypeInfo* rows, uint32_t count, uint32_t formType,
                       const RsFormTypeInfo** outRow) {
    if (rows == nullptr)
        return RS_ERR_NOT_FOUND;
    // The match, if there is one, lies in [low, high). For "PhFm" in the 22 sorted rows, the
    // middles are 11 ("MtFm"), 17 ("SsFm"), 14 ("PtFm") and 13, the match.
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (rows[middle].formType < formType)
            low = middle + 1;
        else if (rows[middle].formType > formType)
            high = middle;
        else {
            if (outRow != nullptr)
                *outRow = &rows[middle];
            return 0;
        }
    }
    return RS_ERR_NOT_FOUND;
}

uint32_t RsFormTypeGetVersion(uint32_t formType) {
    const RsFormTypeInfo* row = nullptr;
    if (RsFormTypeFind(RsFormTypeGetTable(), kEngineCount, formType, &row) != 0)
        return 0;
    // A required version is at least 0x10000000, so the 0 above cannot be mistaken for one. "ObFm"
    // with major version 2 gives 0x10000200.
    return RsFormTypeRequiredVersion(*row);
}

uint32_t RsFormTypeGetResourceType(uint32_t resourceId) {
    // This id has bit 16 set and code 127, so without the early return it would be taken for
    // "PtFm".
    if (resourceId == 0xFFFFFFFFu)
        return RS_FORM_NONE;
    // For example, 0x01900005 has code 25 and so addresses "DtFm".
    const uint32_t code = (resourceId >> 20) & 0x7F;
    if (code >= 1 && code <= 12)
        return RsFourCC("ObFm");
    if (code >= 13 && code <= 24)
        return RsFourCC("InFm");
    // Codes 32 to 34 have no type and fall through to the bit 16 test below.
    if (code >= 25 && code <= 38 && kCodeTypes[code - 25] != 0)
        return kCodeTypes[code - 25];
    return (resourceId & 0x10000) ? RsFourCC("PtFm") : RS_FORM_NONE;
}
