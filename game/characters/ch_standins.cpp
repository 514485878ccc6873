// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/characters/ch_areas.h"
#include "game/characters/ch_characters.h"
#include "game/shell/gs_standin_report.h"

#include "engine/scene/ob_results.h"

// ---- Characters ----

void CharacterObjectInit(ObBase* object, int32_t argument) {
    GsStandinReport("CharacterObjectInit", object, argument);
}

void CharacterObjectKill(ObBase* object, int32_t argument) {
    GsStandinReport("CharacterObjectKill", object, argument);
}

int32_t CharacterFrameProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CharacterFrameProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t AIUpdateCallback(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("AIUpdateCallback", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t CharacterIdleProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CharacterIdleProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// Elements stay as stored.
int32_t AIRecordResConvert(void* element, uint32_t length, const UtEndian*) {
    GsStandinReport("AIRecordResConvert", element, int32_t(length));
    return 0;
}

// ---- Pet house and Zidodor ----

int32_t Init_PetHouse(LevelInitInfo* info) {
    GsStandinReport("Init_PetHouse", info, info != nullptr ? info->levelId : 0);
    return 0;
}

int32_t Init_Zidodor(LevelInitInfo* info) {
    GsStandinReport("Init_Zidodor", info, info != nullptr ? info->levelId : 0);
    return 0;
}
