// The Catacomb, the hub of the grid games: the screen stays dark for its
// first frames, then the grid game starts at the child's level, and the
// doors of the grid move while the board says so.

#include "game/shell/gs_areas_outdoor.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/minigames/mn_games.h"
#include "game/minigames/mn_grid_game.h"
#include "game/shell/gs_areas_outdoor_local.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "learning/tr_tutrec.h"

#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <algorithm>

CatacombState Catacomb;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint16_t kJungle = 7;
constexpr uint16_t kCatacomb = 4;
constexpr uint16_t kLoopForever = 0xFFFF;
constexpr int32_t kDoorAnimation = 0;
constexpr float kDarkFogStart = 1.0f;
constexpr float kDarkFogEnd = 2.0f;
constexpr float kDarkFogColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr const char* kTaskFields = "tsTask";

// The grid level the child reached after the area the Catacomb was entered
// from: a stored u32, 0 when absent.
uint32_t StoredGridLevel(bool afterJungle) {
    TUTREC* keeper = GetGlobalTUTREC();
    UtVariant stored;
    // A missing keeper, a missing value and a value of another type all count as level 0, the
    // lowest grid. The type is tested last because the lookup fills the variant.
    if (keeper == nullptr ||
        !keeper->GetUserValue(UtString(""),
                              UtString(afterJungle ? "GridLevelJungle" : "GridLevelBeach"), stored,
                              -1, false) ||
        stored.GetType() != UT_TYPE_ULONG)
        return 0;
    return stored.GetU32Const();
}

void StartGridGame() {
    // Set before the game is made, so CatacombStartProc makes one attempt per visit and doesn't
    // try again each frame when the creation fails.
    Catacomb.created = true;
    GridGame* game = GsLevelScoped(&CurrentGridGame, GridGameCreate());
    if (game != nullptr) {
        // The mode, record and table have to be in the game before GridGameStart runs below.
        game->mode = CATACOMB_GRID_MODE;
        game->gridData = Catacomb.gridData;
        game->tableId = Catacomb.tableId;
    }
    const uint32_t level = StoredGridLevel(Catacomb.levelOffset == CATACOMB_OFFSET_JUNGLE);
    // Init_Catacomb switched the camera off; it comes back on here even when there is no game.
    if (CurrentCamera != nullptr)
        CurrentCamera->SetOnOff(true);
    // Five stored levels make one grid step, and the step is capped at 4. After the Jungle, level
    // 12 gives 12 / 5 = 2 and so 0x1C00009; level 20 and everything above it give 0x1C0000B.
    if (game != nullptr)
        GridGameStart(game,
                      Catacomb.levelOffset +
                          std::min(level / CATACOMB_GRID_LEVEL_STEP, CATACOMB_GRID_LEVEL_HIGHEST),
                      0, 0);
}

// The name key of the grid the task's objective names: "tfObjectiveMood"
// of the "tsObjective" record in row 0 of the task's "tsTask" fields, -1
// when absent.
uint32_t ObjectiveGrid(UtData* record) {
    UtDict* task = record->GetContainerByPath(UtString(kTaskFields));
    // Each lookup depends on the one before it, so a record without task fields, objective or grid
    // falls through as null and ends as kNone.
    UtData* objective =
        task != nullptr ? UtDataGetDataPtr(record, task, GsQuestKeys::tsObjective, 0) : nullptr;
    const uint32_t* grid =
        objective != nullptr ? UtDataGetU32Ptr(objective, nullptr, GsQuestKeys::tfObjectiveMood, 0)
                             : nullptr;
    return grid != nullptr ? *grid : kNone;
}

} // namespace

int32_t Init_Catacomb(LevelInitInfo*) {
    // The old task is cleared before Init_Level, never after it: CatacombTakeTask may store the
    // new one during that call, and a later reset would lose it.
    Catacomb.gridData = nullptr;
    Catacomb.tableId = kNone;
    Catacomb.frameCount = 0;
    CurrentGridGame = nullptr;
    // The quest manager's task set-up may hand a grid task over meanwhile.
    Init_Level(kNone, kNone, kNone, kNone);
    if (CurrentCamera != nullptr)
        CurrentCamera->SetOnOff(false);
    SetAvatarEffectsVisible(false);
    Catacomb.created = false;
    // Chosen once at entry; StartGridGame later reads the offset again to know which stored level
    // applies.
    Catacomb.levelOffset =
        GsPreviousLevelId() == kJungle ? CATACOMB_OFFSET_JUNGLE : CATACOMB_OFFSET_OTHER;
    // This object only carries the behaviour list, whose procedures count the dark frames, start
    // the game and then update it.
    if (ObBase* logic = RsResourceManager::CreateBaseObject()) {
        logic->SetBehaviourList(CatacombBehaviourList);
        EvEventManager::ActivateObject(logic);
    }
    ShowMainInterface(false);
    SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
    UtDebugPrint("Init_Catacomb... Executed.");
    return 0;
}

// Has nothing to do during the dark frames, as CurrentGridGame is null until StartGridGame. It
// stands before CatacombStartProc in the list, so a new game gets its first update in the frame
// after its start.
int32_t CatacombGameProc(ObBase*, uint32_t) {
    if (CurrentGridGame != nullptr)
        GridGameUpdate(CurrentGridGame);
    return OB_RESULT_GO_ON;
}

int32_t CatacombStartProc(ObBase*, uint32_t) {
    ++Catacomb.frameCount;
    // Stands before the check of the created flag, since the late update has to go on for as long
    // as the game runs.
    if (CurrentGridGame != nullptr)
        GridGameLateUpdate(CurrentGridGame);
    if (Catacomb.created)
        return OB_RESULT_GO_ON;
    // The counter was raised above, so frames 1 to 3 stay dark and the game starts in frame 4.
    if (Catacomb.frameCount > CATACOMB_DARK_FRAMES) {
        StartGridGame();
    } else if (CurrentCamera != nullptr) {
        CurrentCamera->SetFogRange(kDarkFogStart, kDarkFogEnd);
        CurrentCamera->SetFogColor(kDarkFogColour);
    }
    return OB_RESULT_GO_ON;
}

// Only the pointer is kept, so the record must stay alive while the game uses it. StartGridGame
// copies both values into the game; a task handed over after that doesn't reach the running game.
void CatacombTakeTask(UtData* taskRecord) {
    if (taskRecord == nullptr)
        return;
    const uint32_t grid = ObjectiveGrid(taskRecord);
    // The objective holds a name key, while the game wants a resource id. Without a grid the table
    // stays kNone, but the record is still taken.
    const uint32_t tableId = grid != kNone ? RsResourceManager::GetResourceID(grid) : kNone;
    if (RsResourceManager::GetCurrentLevelID() != kCatacomb)
        return;
    Catacomb.gridData = taskRecord;
    Catacomb.tableId = tableId;
}

// Each door compares its own texture animation with the board state and acts only where they
// differ, so a moving door isn't started anew every frame.
int32_t CatacombDoorProc(ObBase* object, uint32_t) {
    GridGame* game = CurrentGridGame;
    ObAnim* door = GsAsAnim(object);
    if (game == nullptr || door == nullptr)
        return OB_RESULT_GO_ON;
    const bool running = door->GetTUVAnimState() == OB_ANIM_PLAYING;
    if (GridGameBoardState(game) == CATACOMB_DOOR_MOVING) {
        if (!running)
            door->StartTUVAnim(kDoorAnimation, Catacomb.doorPosition, kLoopForever, 1.0f);
    } else if (running) {
        float position = 0.0f;
        // The position is read before the stop and kept only when the query succeeds. Stopped at
        // 0.4, the doors go on from 0.4 the next time they move, without a jump in the texture. As
        // the value is shared, the last door to stop decides it.
        if (door->GetTUVAnimOffset(&position) == 0)
            Catacomb.doorPosition = position;
        door->StopTUVAnim();
    }
    return OB_RESULT_GO_ON;
}
