// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/minigames/mn_games.h"
#include "game/minigames/mn_grocery_store.h"
#include "game/minigames/mn_mountain.h"
#include "game/shell/gs_standin_report.h"

#include "engine/scene/ob_results.h"

// ---- Grid and catch games ----

GridGame* CurrentGridGame = nullptr;
ObGroup* CatchTableGroup = nullptr;

// ---- Hide-and-seek ----

// Until the game exists the fish show unless a test says otherwise.
bool FishVisible() {
    GsStandinReport("FishVisible");
    return GsStandinAnswer("FishVisible hidden") == 0;
}

// ---- Grocery store ----

int32_t Init_GroceryStore(LevelInitInfo* info) {
    GsStandinReport("Init_GroceryStore", info, info != nullptr ? info->levelId : 0);
    return 0;
}

// ---- Mountain games ----

int32_t Init_MountainTavi(LevelInitInfo* info) {
    GsStandinReport("Init_MountainTavi", info, info != nullptr ? info->levelId : 0);
    return 0;
}

void MountainCanoeInit(ObBase* object, int32_t argument) {
    GsStandinReport("MountainCanoeInit", object, argument);
}

void MountainCanoeKill(ObBase* object, int32_t argument) {
    GsStandinReport("MountainCanoeKill", object, argument);
}

int32_t MountainAreaProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("MountainAreaProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t MountainCanoeSteerProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("MountainCanoeSteerProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}
