// Animated objects: a drawable with animation tracks.
#pragma once

#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"

#include <cstdint>

// Animation track states.
enum : uint8_t {
    OB_ANIM_STOPPED = 0,
    OB_ANIM_PLAYING = 1,
    OB_ANIM_PAUSED = 3,
};

class ObAnim : public ObDraw {
  public:
    ObAnim() { SetClassBits(ObClassMaskBit(OB_ANIM)); }
    ObAnim(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    uint32_t GetClass() const override { return OB_ANIM; }
    virtual void GetAnimID(int32_t* out);
    virtual void GetAnimKey(int32_t* out);
    virtual void GetAnimOffset(float* out);
    virtual void GetAnimLoopCount(int32_t* out);
    virtual void GetAnimTimeScale(float* out);
    virtual int32_t SetAnimOffset(float offset);
    virtual int32_t SetAnimLoopCount(int32_t count);
    virtual int32_t SetAnimTimeScale(float scale);
    virtual uint32_t GetAnimState();
    virtual uint32_t GetTUVAnimState();
    virtual int32_t StartAnim(int32_t id, float offset, uint16_t loops, float scale);
    // Resumes the current animation: a paused track plays on, any other
    // state gives -1004.
    virtual int32_t RestartAnim();
    virtual int32_t ChangeAnim(int32_t id, float offset, int32_t transition, uint16_t loops,
                               float scale);
    virtual int32_t StopAnim();
    virtual int32_t StartTUVAnim(int32_t id, float offset, uint16_t loops, float scale);
    virtual int32_t RestartTUVAnim();
    virtual int32_t StopTUVAnim();
    // By number: ids 0 to the animation count - 1; by name: the animation
    // names. 0 with the id written, -6 when none matches.
    virtual int32_t FindAnimID(int32_t number, int32_t* id);
    virtual int32_t FindAnimID(const UtString& name, int32_t* id);

    int32_t animId = -1;
    int32_t animKey = 0;
    float animOffset = 0;
    int32_t loopCount = 0;
    float timeScale = 1;
    int32_t transition = 0;
    uint8_t animState = OB_ANIM_STOPPED;
    int32_t tuvId = -1;
    uint8_t tuvState = OB_ANIM_STOPPED;
    const char* const* animNames = nullptr;
    int32_t animCount = 0;
};
