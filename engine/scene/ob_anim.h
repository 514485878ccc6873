// Animated objects: a drawable that plays animations of its model on two
// tracks, one for the model's motion and one for its texture (UV)
// animation.
//
// Each track runs a small state machine in engine milliseconds times its
// time scale: started (1), playing (2) from its first update, paused (3),
// finished (4) at an end with no loops left, none (0) after a reset. A track
// wraps its loops, runs the scripts of the animation's events as its time
// passes them, and poses the model only while the object is seen (drawn in
// the last frame, or shown through a UI item). With its propagate switch on,
// a command is handed on to the direct children that are animated objects:
// start, prepare and change to the child's animation of the same key; offset,
// loops, time scale, resume and stop to the children playing that key; reset
// to every animated child.
//
// Events fire once per pass: a move takes the events strictly beyond the
// time it starts from up to where it ends (strictly before it, backwards),
// so a track that stopped on an event goes on past it; a track that has just
// started, or started over after a loop, also takes an event at its start
// time once. A script that resets the track, sets its time or starts it
// again ends that update.
//
// Operations answer a track without animation (state 0) with -1004 where
// they say so; -3 for an animation id the model lacks, an offset outside 0 to
// 1 or a time scale that is not a finite number; -5 for an unknown index,
// name or key.
#pragma once

#include "engine/scene/ob_draw.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct R0AnimController;
class ObAnim;

// Track states.
enum : uint8_t {
    OB_ANIM_NONE = 0,
    OB_ANIM_STARTING = 1, // plays from its next update
    OB_ANIM_PLAYING = 2,
    OB_ANIM_PAUSED = 3,
    OB_ANIM_FINISHED = 4,
};

// Track kinds.
enum : uint8_t {
    OB_TRACK_MOTION = 0,
    OB_TRACK_TEXTURE = 1,
};

// Loop count of a track that loops for ever.
constexpr int16_t OB_ANIM_LOOP_FOREVER = -1;
// The length of an animation whose model gives none.
constexpr uint32_t OB_ANIM_DEFAULT_LENGTH = 100000;

// The instance record's fields after a drawable's: per track the animation
// id (-1 none), start fraction, loop count (u16) and time scale.
enum : uint32_t {
    OB_ANIM_RECORD_MOTION_AT = 84,
    OB_ANIM_RECORD_TEXTURE_AT = 100,
};

struct ObAnimTrack {
    uint8_t kind = OB_TRACK_MOTION;
    uint8_t state = OB_ANIM_NONE;
    int16_t loops = 0; // still to play after this pass; -1 for ever
    int32_t id = 0;    // the model's animation index
    float scale = 1;   // negative plays backwards
    uint32_t length = 0;
    uint32_t time = 0;           // 0 to length
    uint32_t* offsets = nullptr; // texture track: one position per sub-track
    int32_t offsetCount = 0;     //
    R0AnimController* controller = nullptr;
    ObAnim* owner = nullptr;
    // Counts the settings of state and time made by commands, so an update
    // knows when an event script changed the track under it.
    uint32_t settings = 0;
};

class ObAnim : public ObDraw {
  public:
    ObAnim();
    // ObDraw's construction; then each track is started from the instance
    // record when its id is one of the model's animations.
    ObAnim(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    ~ObAnim() override;
    uint32_t GetClass() const override { return OB_ANIM; }
    // ObPosition's update, the tracks, the bone attachments of the children
    // while it animates (or has just stopped), then the drawable's
    // submission.
    int32_t Update(uint32_t frameArgument) override;

    // ---- Motion track ----
    virtual uint8_t GetAnimPropagate();
    // Recursive: the same switch on every animated descendant.
    virtual int32_t SetAnimPropagate(bool on, bool recursive);
    virtual int32_t GetAnimID(int32_t* out);
    // The key id of the playing animation's name.
    virtual int32_t GetAnimKey(int32_t* out);
    // Starts the track paused.
    virtual int32_t PrepareAnim(int32_t id, float fraction, uint16_t loops, float scale);
    // No animation, time scale 1. 0.
    virtual int32_t ResetAnim();
    // Time / length.
    virtual int32_t GetAnimOffset(float* out);
    // Time = fraction x length.
    virtual int32_t SetAnimOffset(float fraction);
    virtual int32_t GetAnimLoopCount(int32_t* out);
    virtual int32_t SetAnimLoopCount(int32_t count);
    virtual int32_t GetAnimTimeScale(float* out);
    // Values within 0.00001 of 0 become 0.
    virtual int32_t SetAnimTimeScale(float scale);
    virtual uint32_t GetAnimState();
    // The fraction (0 to 1; another value starts at 0), loops after the
    // first pass (0xFFFF for ever) and time scale.
    virtual int32_t StartAnim(int32_t id, float fraction, uint16_t loops, float scale);
    // A paused track plays on; -1004 in any other state.
    virtual int32_t ResumeAnim();
    int32_t RestartAnim() { return ResumeAnim(); }
    // Starts afresh when the track is inactive or has never played; else the
    // model blends into the new animation over the blend time (steps).
    virtual int32_t ChangeAnim(int32_t id, float fraction, int32_t blend, uint16_t loops,
                               float scale);
    // A started or playing track pauses. 0.
    virtual int32_t StopAnim();

    // ---- Texture track (the same) ----
    virtual uint8_t GetTUVPropagate();
    virtual int32_t SetTUVPropagate(bool on, bool recursive);
    virtual int32_t GetTUVAnimID(int32_t* out);
    virtual int32_t GetTUVAnimKey(int32_t* out);
    virtual int32_t PrepareTUVAnim(int32_t id, float fraction, uint16_t loops, float scale);
    virtual int32_t ResetTUVAnim();
    virtual int32_t GetTUVAnimOffset(float* out);
    virtual int32_t SetTUVAnimOffset(float fraction);
    virtual int32_t GetTUVAnimLoopCount(int32_t* out);
    virtual int32_t SetTUVAnimLoopCount(int32_t count);
    virtual int32_t GetTUVAnimTimeScale(float* out);
    virtual int32_t SetTUVAnimTimeScale(float scale);
    virtual uint32_t GetTUVAnimState();
    virtual int32_t StartTUVAnim(int32_t id, float fraction, uint16_t loops, float scale);
    virtual int32_t ResumeTUVAnim();
    int32_t RestartTUVAnim() { return ResumeTUVAnim(); }
    virtual int32_t StopTUVAnim();

    // ---- The model's animations ----
    virtual int32_t GetAnimCount();
    // Whether the animation is a clip (controller kinds 5 to 8); -5 for an
    // invalid index.
    virtual int32_t IsClipAnim(int32_t index, bool* out);
    // -5 (out -1) when none has the key.
    virtual int32_t FindAnimIDByKey(uint32_t key, int32_t* out);
    // By name: -5 when none. By number: the number itself when it is an
    // index of the model's animations, else -5.
    virtual int32_t FindAnimID(const UtString& name, int32_t* out);
    virtual int32_t FindAnimID(int32_t number, int32_t* out);
    // Clears the animating flag, then updates every active track. 0.
    virtual int32_t UpdateTracks();

    // Fields, in order.
    uint8_t restartPending = 1; // until the motion track first plays
    uint8_t propagateMotion = 0;
    uint8_t propagateTexture = 0;
    ObAnimTrack tracks[2];

  private:
    void InitAnim(const uint8_t* record);
    // The command of the track, handed on when the track's switch is on.
    int32_t Start(ObAnimTrack* track, uint8_t state, int32_t id, float fraction, int32_t blend,
                  uint16_t loops, float scale);
    int32_t Change(int32_t id, float fraction, int32_t blend, uint16_t loops, float scale);
    int32_t Resume(ObAnimTrack* track);
    int32_t Stop(ObAnimTrack* track);
    int32_t Reset(ObAnimTrack* track);
    int32_t SetOffset(ObAnimTrack* track, float fraction);
    int32_t SetLoops(ObAnimTrack* track, int32_t count);
    int32_t SetScale(ObAnimTrack* track, float scale);
    int32_t SetPropagate(uint8_t kind, bool on, bool recursive);
    // Which children a command reaches.
    enum class Reach : uint8_t;
    // Hands the command to the direct animated children (see the top).
    template <typename Command> void Propagate(const ObAnimTrack* track, Reach reach, Command c);
};
