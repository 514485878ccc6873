/*
 * Holds the procedures that end or pause a behaviour list, and the ready-made lists for the game's
 * areas, sign-in screen and lights. A list's entries take their turns in array order, and the
 * result of each decides whether the next one follows in the same frame. The lists here all close
 * with BehaviourEndProc, so their procedures must return OB_RESULT_GO_ON for the later entries to
 * be reached in that frame.
 */
#include "game/shell/gs_behaviours.h"

#include "game/avatar/av_arrival.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_timed_events.h"

#include "engine/scene/ob_results.h"

namespace {
// Any code other than the engine's own goes on with the next procedure in the
// next frame.
constexpr int32_t GS_BEHAVIOUR_WAIT = 1103;
} // namespace

int32_t BehaviourEndProc(ObBase*, uint32_t) {
    return OB_RESULT_RESTART;
}

int32_t BehaviourWaitProc(ObBase*, uint32_t) {
    return GS_BEHAVIOUR_WAIT;
}

int32_t BehaviourQuitProc(ObBase*, uint32_t) {
    return OB_RESULT_STOP;
}

// The size counts both closing entries: eight procedures, BehaviourEndProc and null make 10. The
// header declares the same size, so a new procedure needs both numbers raised.
const ObjectBehaviour OutdoorBehaviourList[10] = {
    QuestProc,      QuestSpareProc,    CursorIdleProc,    MainInterfaceWorldProc, ConsoleKeyProc,
    TimedEventProc, AvatarArrivalProc, VoiceOverSkipProc, BehaviourEndProc,       nullptr};
const ObjectBehaviour InteriorBehaviourList[6] = {QuestProc,      CursorIdleProc,   ConsoleKeyProc,
                                                  TimedEventProc, BehaviourEndProc, nullptr};
const ObjectBehaviour ArtHouseBehaviourList[7] = {
    QuestProc,         CursorIdleProc,   ConsoleKeyProc, TimedEventProc,
    VoiceOverSkipProc, BehaviourEndProc, nullptr};
const ObjectBehaviour MovieHouseBehaviourList[7] = {
    QuestProc,      CursorIdleProc,   ConsoleKeyProc, TimedEventProc,
    MovieHouseProc, BehaviourEndProc, nullptr};
// The order matters: the game's update comes before the late update that CatacombStartProc makes
// in the same frame.
const ObjectBehaviour CatacombBehaviourList[4] = {CatacombGameProc, CatacombStartProc,
                                                  BehaviourEndProc, nullptr};
const ObjectBehaviour SigninBehaviourList[6] = {CursorIdleProc, ConsoleKeyProc,   SigninLeaveProc,
                                                SigninQuitProc, BehaviourEndProc, nullptr};
const ObjectBehaviour LightBehaviourList[6] = {LightStrobeProc,  LightRotateProc,
                                               LightPulseProc,   LightColorCycleProc,
                                               BehaviourEndProc, nullptr};
