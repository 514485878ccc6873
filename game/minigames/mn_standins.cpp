// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/minigames/mn_games.h"
#include "game/minigames/mn_grid_game.h"
#include "game/minigames/mn_grocery_store.h"
#include "game/minigames/mn_mountain.h"
#include "game/minigames/mn_parades.h"
#include "game/shell/gs_standin_report.h"

#include "engine/scene/ob_results.h"

#include <new>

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

// ---- Outdoor areas: click games, hide-and-seek, parades, grid games ----

// The game table is the call's number, the kind its subject (a number).
void StartClickGame(uint32_t, uint32_t, uint32_t gameTableId, uint32_t kind) {
    GsStandinReport("StartClickGame", reinterpret_cast<const void*>(uintptr_t(kind)),
                    int32_t(gameTableId));
}

void StartHideAndSeek(ObBase* picked) {
    GsStandinReport("StartHideAndSeek", picked);
}

SubmarineParade::SubmarineParade(ParadeEndCallback onEnd) : onEnd(onEnd) {
    GsStandinReport("SubmarineParade::SubmarineParade", this);
}

SubmarineParade::~SubmarineParade() {
    GsStandinReport("SubmarineParade::~SubmarineParade", this);
}

// The marker's name is the call's subject, the vehicle its number.
void SubmarineParade::Start(uint32_t vehicleId, uint32_t, uint32_t, uint32_t,
                            const char* endMarker) {
    GsStandinReport("SubmarineParade::Start", endMarker, int32_t(vehicleId));
}

void SubmarineParade::Stop() {
    GsStandinReport("SubmarineParade::Stop", this);
}

TruckParade* CurrentTruckParade = nullptr;

// The interface is the call's number.
void TruckParade::SetUp(uint32_t interfaceId, uint32_t, uint32_t) {
    GsStandinReport("TruckParade::SetUp", this, int32_t(interfaceId));
}

// The marker's name is the call's subject, the vehicle its number.
void TruckParade::StartRide(uint32_t vehicleId, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                            uint32_t, uint32_t, const char* endMarker) {
    GsStandinReport("TruckParade::StartRide", endMarker, int32_t(vehicleId));
}

// A plain game record the caller owns.
GridGame* GridGameCreate() {
    GridGame* game = new (std::nothrow) GridGame;
    GsStandinReport("GridGameCreate", game);
    return game;
}

void GridGameUpdate(GridGame* game) {
    GsStandinReport("GridGameUpdate", game);
}

void GridGameLateUpdate(GridGame* game) {
    GsStandinReport("GridGameLateUpdate", game);
}

// The level table is the call's number.
void GridGameStart(GridGame* game, uint32_t levelTableId, uint32_t, uint32_t) {
    GsStandinReport("GridGameStart", game, int32_t(levelTableId));
}

uint32_t GridGameBoardState(const GridGame* game) {
    GsStandinReport("GridGameBoardState", game);
    return uint32_t(GsStandinAnswer("GridGameBoardState"));
}
