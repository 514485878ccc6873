// Operations used across the game: the quest level parameters, a spline's
// end point beside its path, the interactive state of house objects and
// the jump pads' targets of a group.

#include "game/shell/gs_object_behaviours.h"

#include "game/shell/gs_object_behaviours_local.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"
#include "game/shell/gs_user_folders.h"

#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <vector>

using namespace GsBehaviourKeys;

namespace {

// These helpers look up game data or the player's record and hand the result back through an
// output argument or an object's keys. The quest parameters and the spline end leave their outputs
// untouched when they have nothing to work on, while CheckInteractiveState takes a missing record
// as not interactive. SetJumpPadTargets stores the numbers that JumpPadInit later reads as child
// indexes, so it has to run before that init.
constexpr const char* kLevelDataFile = "levelData.utd";
constexpr const char* kQuestLevelTable = "tsQuestLevel";
constexpr const char* kStatusValue = "AvatarStatus";
constexpr const char* kInteractivePath = "Interactive";
constexpr UtKeyId dkLevel = UtDictKeyConst("dkLevel");
// The two points of a spline's end that give its direction.
constexpr float kBeforeEnd = 0.99f;

// The player's level kept in the child's status record, 0 without one.
int32_t PlayerLevel() {
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant value;
    if (keeper == nullptr ||
        !keeper->GetUserValue(UtString(""), UtString(kStatusValue), value, -1, false) ||
        value.GetType() != UT_TYPE_UTDATA)
        return 0;
    UtData status = value.GetUtData();
    UtVariant level;
    status.GetValue(nullptr, dkLevel, level, -1);
    // Any other type, including a value GetValue did not fill in as an unsigned number, counts as
    // level 0.
    return level.GetType() == UT_TYPE_ULONG ? int32_t(level.GetU32Const()) : 0;
}

} // namespace

// A level of 0 or less asks for the player's own; if that is 0 too, the call fails. Levels count
// from 1 and rows from 0: level 3 reads row 2, and in a table of ten rows level 11 gives row 10
// and returns false.
bool LoadQuestLevelParams(UtData& out, UtKeyId column, int32_t level) {
    if (level <= 0)
        level = PlayerLevel();
    if (level < 1)
        return false;
    UtData data;
    if (AppLoadDataFile(data, UtString(kLevelDataFile)) != 0)
        return false;
    UtDict* table = data.FindContainer(nullptr, UtString(kQuestLevelTable));
    const uint32_t row = uint32_t(level - 1);
    if (table == nullptr || row >= data.GetRowCount(table))
        return false;
    UtVariant cell;
    data.GetValue(table, column, cell, int32_t(row));
    if (cell.GetType() != UT_TYPE_UTDATA)
        return false;
    out = cell.GetUtData();
    return true;
}

void SplineEndPointWithOffset(MpVector3D& out, ObSpline* spline, float offset,
                              MpVector3D& direction) {
    if (spline == nullptr)
        return;
    MpVector3D before, end;
    spline->GetPositionAt(kBeforeEnd, &before);
    spline->GetPositionAt(1.0f, &end);
    // The height difference is dropped, so the direction stays level even where the spline climbs.
    MpVector3D along(end.x - before.x, 0.0f, end.z - before.z);
    if (R0Vec3Normalize(&along, &direction) != 0)
        direction = MpVector3D(0, 0, 1);
    const MpVector3D up(0, 1, 0);
    // A positive offset goes to the side given by up x direction: with direction (0, 0, 1) that is
    // (1, 0, 0), so an end at (10, 2, 5) and an offset of 3 give (13, 2, 5).
    const MpVector3D right = up.Cross(direction);
    out = MpVector3D(end.x + right.x * offset, end.y + right.y * offset, end.z + right.z * offset);
}

void CheckInteractiveState(ObBase* object) {
    if (object == nullptr)
        return;
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant value;
    const bool on = keeper != nullptr &&
                    keeper->GetUserValueById(UtString(kInteractivePath), object->GetIDKey(), value,
                                             -1, false) &&
                    ((value.GetType() == UT_TYPE_ULONG && value.GetU32Const() != 0) ||
                     (value.GetType() == UT_TYPE_SLONG && value.GetS32Const() != 0));
    // The key is only ever switched off here; a non-zero record leaves it as the object has it.
    if (!on) {
        UtVariant& interactive = (*object)[dkInteractive];
        interactive.Clear();
        interactive.SetU32(0);
    }
}

void SetJumpPadTargets(ObBase* group) {
    if (group == nullptr || !group->HasKey(dkJumpPadTarget))
        return;
    UtTable table;
    if (RsResourceManager::LoadTable(uint32_t(GsKeyNumber(group, dkJumpPadTarget, -1)), &table) < 0)
        return;
    const uint32_t count = group->GetChildCount();
    std::vector<ObBase*> children(count);
    if (count == 0 || group->GetChildren(children.data(), count) != 0)
        return;
    for (uint32_t row = 0; row < table.GetRowCount(); ++row) {
        uint32_t name = 0, target = 0;
        if (UtTable::GetU32(&table, row, 0, &name) != 0 ||
            UtTable::GetU32(&table, row, 1, &target) != 0)
            continue;
        // Every child with the row's name key gets the target, and when two rows carry the same
        // name the later one wins.
        for (ObBase* child : children)
            if (child->GetIDKey() == name) {
                UtVariant& stored = (*child)[dkJumpPadTarget];
                stored.Clear();
                stored.SetU32(target);
            }
    }
}
