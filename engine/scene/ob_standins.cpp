/*
 * Keeps an object's animation settings as plain fields, which the getters read back; nothing here
 * advances the offset or key. The main track and the TUV track each have their own id and state,
 * so starting or stopping one leaves the other alone. A start moves a track to playing from any
 * state, while a restart works only from paused. Names or numbers are turned into ids by a
 * separate lookup, and starting does not check the id against the animation count.
 */
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"

#include <cstring>
#include <new>

void ObAnim::GetAnimID(int32_t* out) {
    *out = animId;
}
void ObAnim::GetAnimKey(int32_t* out) {
    *out = animKey;
}
void ObAnim::GetAnimOffset(float* out) {
    *out = animOffset;
}
void ObAnim::GetAnimLoopCount(int32_t* out) {
    *out = loopCount;
}
void ObAnim::GetAnimTimeScale(float* out) {
    *out = timeScale;
}
int32_t ObAnim::SetAnimOffset(float offset) {
    animOffset = offset;
    return 0;
}
int32_t ObAnim::SetAnimLoopCount(int32_t count) {
    loopCount = count;
    return 0;
}
int32_t ObAnim::SetAnimTimeScale(float scale) {
    timeScale = scale;
    return 0;
}
uint32_t ObAnim::GetAnimState() {
    return animState;
}
uint32_t ObAnim::GetTUVAnimState() {
    return tuvState;
}
int32_t ObAnim::StartAnim(int32_t id, float offset, uint16_t loops, float scale) {
    animId = id;
    animOffset = offset;
    loopCount = loops;
    timeScale = scale;
    animState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::RestartAnim() {
    // A stopped track is refused as well as a playing one, so after StopAnim only StartAnim or
    // ChangeAnim gets it playing again.
    if (animState != OB_ANIM_PAUSED)
        return OB_ERROR_ANIM_STATE;
    animState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::ChangeAnim(int32_t id, float offset, int32_t value, uint16_t loops, float scale) {
    // Stored apart from the start: a later plain StartAnim leaves this value in place.
    transition = value;
    return StartAnim(id, offset, loops, scale);
}
int32_t ObAnim::StopAnim() {
    animState = OB_ANIM_STOPPED;
    return 0;
}
// Only the id is kept; offset, loop count and time scale are ignored, and the main track's values
// stay as they were.
int32_t ObAnim::StartTUVAnim(int32_t id, float, uint16_t, float) {
    tuvId = id;
    tuvState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::RestartTUVAnim() {
    if (tuvState != OB_ANIM_PAUSED)
        return OB_ERROR_ANIM_STATE;
    tuvState = OB_ANIM_PLAYING;
    return 0;
}
int32_t ObAnim::StopTUVAnim() {
    tuvState = OB_ANIM_STOPPED;
    return 0;
}
int32_t ObAnim::FindAnimID(int32_t number, int32_t* id) {
    // With animCount 3, numbers 0 to 2 pass and 3 fails, leaving *id unwritten.
    if (number < 0 || number >= animCount)
        return OB_ERROR_OUT_OF_RANGE;
    *id = number;
    return 0;
}
int32_t ObAnim::FindAnimID(const UtString& name, int32_t* id) {
    UtString copy(name);
    const char* text = UtStrGetChars(copy.Buffer());
    // The first exact, case-sensitive match wins, so a duplicate name yields the lower id. With a
    // count of 0 animNames is never read and may be null.
    for (int32_t i = 0; i < animCount; ++i) {
        if (std::strcmp(animNames[i], text) == 0) {
            *id = i;
            return 0;
        }
    }
    return OB_ERROR_OUT_OF_RANGE;
}

// The base constructor takes the record arguments first; the class's own bit is set after it.
#define OB_RECORD_CONSTRUCTOR(Class, Base, bit)                                                    \
    Class::Class(uint32_t typeId, void* element, const void* classData, void* subRecords,          \
                 RsElementCache** cacheEntries)                                                    \
        : Base(typeId, element, classData, subRecords, cacheEntries) {                             \
        SetClassBits(bit);                                                                         \
    }
OB_RECORD_CONSTRUCTOR(ObAnim, ObDraw, ObClassMaskBit(OB_ANIM))
#undef OB_RECORD_CONSTRUCTOR
