// The date-driven decoration of the outdoor areas: holidays, the child's
// birthday and snow in winter.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_user_folders.h"

namespace {

using GsLevelBaseKeys::dkThemeObject;

// All three tables keep their date range in columns 0 to 3, so RowActiveToday serves them alike;
// from column 4 on the same number means something else in each table.
enum : uint32_t {
    kStartMonth = 0,
    kStartDay = 1,
    kEndMonth = 2,
    kEndDay = 3,
    // holiday table
    kTextureTable = 4,
    kThemeTable = 5,
    kHolidayKey = 6,
    // texture table
    kTextureObject = 4,
    kTextureSlotKey = 5,
    kTextureResource = 6,
    // theme object table
    kThemeTarget = 4,
    kThemeHideTarget = 5,
    kThemeResource = 6,
};
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kWorldSpace = 2;
constexpr float kEnlargedScale = 2.0f;

// A cell of a 32-bit integer column, stored signed or unsigned; -1 when
// missing.
uint32_t Cell(const UtTable& table, uint32_t row, uint32_t column) {
    // The signed read goes first, so a stored -1 comes back as 0xFFFFFFFF, the same as a missing
    // cell, and kNone covers both. A row whose four date cells are missing gives 4294967195 as
    // start and end in LevelDateRowActive; no date reaches that, so the row stays inactive.
    int32_t signedValue = 0;
    if (UtTable::GetS32(&table, row, column, &signedValue) >= 0)
        return uint32_t(signedValue);
    uint32_t value = kNone;
    if (UtTable::GetU32(&table, row, column, &value) >= 0)
        return value;
    return kNone;
}

bool RowActiveToday(const UtTable& table, uint32_t row) {
    const R0LocalDate& today = GsStartDate();
    return LevelDateRowActive(Cell(table, row, kStartMonth), Cell(table, row, kStartDay),
                              Cell(table, row, kEndMonth), Cell(table, row, kEndDay),
                              uint32_t(today.month), uint32_t(today.day));
}

// The material of the object's model whose name has the key id, or -1.
int32_t MaterialOfKey(ObDraw* object, uint32_t key) {
    R0Model* model = object->GetModel();
    if (model == nullptr)
        return -1;
    const int32_t count = R0ModelGetMaterialCount(model);
    for (int32_t i = 0; i < count; ++i) {
        const R0Material* material = object->GetMaterial(i);
        const PR_Material* entry =
            material != nullptr ? R0MaterialAt(material->entryIndex) : nullptr;
        // A slot without a material or entry is passed over and the first match wins, so of two
        // materials with one name the lower index is given.
        if (entry != nullptr && UtDictKeyFromName(entry->name) == key)
            return i;
    }
    return -1;
}

// Puts the new theme object where the target stands and retires the
// target's earlier theme object; the target itself is hidden (or, when it
// cannot be, killed) last, since a kill may end it at once.
void ThemeTarget(ObDraw* theme, ObBase* target, bool hide) {
    if (ObPosition* place = GsAsPosition(target)) {
        theme->SetPosition(place->GetPositionVec(kWorldSpace), kWorldSpace);
        theme->SetScale(place->GetScaleVec());
        theme->SetOrientation(place->GetOrientationAtVec(), place->GetOrientationUpVec());
    }
    // This comes after the target's scale was copied, so that the copy cannot undo it.
    if (target->GetType() == LEVEL_ENLARGED_TARGET_TYPE)
        theme->SetScaleUniform(kEnlargedScale);
    // Two active rows may name one target, as may a holiday and a birthday table: the later theme
    // object then kills the earlier one, so the last row applied is the one that stays. The key
    // goes even when the earlier object is already gone.
    const int64_t earlier = GsKeyNumber(target, dkThemeObject, -1);
    if (earlier != -1) {
        if (ObBase* old = RsResourceManager::GetObject(int32_t(earlier)))
            old->Kill();
        target->Erase(dkThemeObject);
    }
    (*target)[dkThemeObject] = UtVariant(uint32_t(theme->GetID()));
    if (!hide)
        return;
    if (ObDraw* drawable = GsAsDraw(target))
        drawable->SetVisibility(false);
    else
        target->Kill();
}

// Loads the table into a local and hands it to the row function while it lives; an id of kNone, or
// a table that fails to load, changes nothing.
void ApplyTable(uint32_t tableId, void (*apply)(const UtTable&)) {
    if (tableId == kNone)
        return;
    UtTable table;
    if (RsResourceManager::LoadTable(tableId, &table) >= 0)
        apply(table);
}

bool IsWinter(int32_t month) {
    return month == 12 || month == 1 || month == 2;
}

} // namespace

bool LevelDateRowActive(uint32_t startMonth, uint32_t startDay, uint32_t endMonth, uint32_t endDay,
                        uint32_t month, uint32_t day) {
    // Days stay below 100, so these numbers sort as the calendar does. For a range from 24
    // December to 6 January start is 1224 and end 106: 31 December (1231) passes the first test of
    // the wrapped case, 5 January (105) the second, and 1 March (301) neither.
    const uint32_t start = startMonth * 100 + startDay;
    const uint32_t end = endMonth * 100 + endDay;
    const uint32_t today = month * 100 + day;
    if (start <= end)
        return today >= start && today <= end;
    return today >= start || today <= end; // over the new year
}

void ApplyDateTextureRows(const UtTable& table) {
    for (uint32_t row = 0; row < table.GetRowCount(); ++row) {
        if (!RowActiveToday(table, row))
            continue;
        ObDraw* object =
            GsAsDraw(RsResourceManager::GetObject(int32_t(Cell(table, row, kTextureObject))));
        if (object == nullptr)
            continue;
        const int32_t slot = MaterialOfKey(object, Cell(table, row, kTextureSlotKey));
        if (slot < 0)
            continue;
        // A texture that cannot be made leaves the material's own.
        const int32_t texture =
            RsResourceManager::CreateTexture(Cell(table, row, kTextureResource));
        if (texture != 0)
            object->SetTexture(slot, 0, texture);
    }
}

void ApplyThemeObjectRows(const UtTable& table) {
    for (uint32_t row = 0; row < table.GetRowCount(); ++row) {
        if (!RowActiveToday(table, row))
            continue;
        // The object is made before the target is looked up: a row without a target, or whose
        // target is not found, still shows its theme object where it was made.
        ObBase* made = RsResourceManager::CreateObject(Cell(table, row, kThemeResource));
        ObDraw* theme = GsAsDraw(made);
        if (theme == nullptr) {
            // Nothing of a theme object that cannot be drawn is used.
            if (made != nullptr)
                made->Kill();
            continue;
        }
        EvEventManager::ActivateObject(theme);
        theme->SetVisibility(true);
        const uint32_t targetId = Cell(table, row, kThemeTarget);
        ObBase* target =
            targetId != kNone ? RsResourceManager::GetObject(int32_t(targetId)) : nullptr;
        if (target != nullptr)
            ThemeTarget(theme, target, Cell(table, row, kThemeHideTarget) != 0);
    }
}

void ApplyDateTextures(uint32_t tableId) {
    ApplyTable(tableId, ApplyDateTextureRows);
}

void ApplyThemeObjects(uint32_t tableId) {
    ApplyTable(tableId, ApplyThemeObjectRows);
}

void ApplyHolidayRows(const UtTable& holidays, uint32_t birthdayTextureTableId,
                      uint32_t birthdayThemeTableId) {
    // Several rows can be active at once. They apply in table order and LevelHolidayRow ends as
    // the last of them: with rows 2 and 5 active it is 5. Without an active row it keeps its
    // earlier value, as nothing here sets it back to -1.
    for (uint32_t row = 0; row < holidays.GetRowCount(); ++row) {
        if (!IsHolidayEnabled(Cell(holidays, row, kHolidayKey)) || !RowActiveToday(holidays, row))
            continue;
        LevelHolidayRow = int32_t(row);
        // Textures come second, so their rows look up objects after the themes have hidden or
        // killed their targets.
        ApplyThemeObjects(Cell(holidays, row, kThemeTable));
        ApplyDateTextures(Cell(holidays, row, kTextureTable));
    }
    if (IsBirthdaySoon()) {
        ApplyThemeObjects(birthdayThemeTableId);
        ApplyDateTextures(birthdayTextureTableId);
    }
    if (IsWinter(GsStartDate().month)) {
        // With a holiday row set the weather follows GsWeatherChosen; without one the shown state
        // stays as it was, and the snow goes by that.
        if (LevelHolidayRow != -1)
            GsSetWeatherShown(GsWeatherChosen());
        if (GsWeatherShown())
            SetCameraEmitter(LEVEL_SNOW_EMITTER);
    } else {
        GsSetWeatherShown(false);
    }
}

void ApplyHolidayThemes(uint32_t holidayTableId, uint32_t birthdayTextureTableId,
                        uint32_t birthdayThemeTableId) {
    // No table id ends everything here, birthday and snow included, unlike an id whose table fails
    // to load.
    if (holidayTableId == kNone)
        return;
    // A missing table has no rows: the birthday and the snow still apply.
    UtTable holidays;
    if (RsResourceManager::LoadTable(holidayTableId, &holidays) < 0) {
        const UtTable none;
        ApplyHolidayRows(none, birthdayTextureTableId, birthdayThemeTableId);
        return;
    }
    ApplyHolidayRows(holidays, birthdayTextureTableId, birthdayThemeTableId);
}
