#include "game/shell/gs_behaviours.h"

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
