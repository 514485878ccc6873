// Animation controllers: what moves inside a model (a character's bone or
// morph animations, a flip-book's frames, a material clip, a spline's
// travel). A controller maps an integer step count onto the frames of one
// animation, clamps at the ends, reports the event keys crossed on the way
// and applies the resulting frame to its owner model.
//
// Records hold controller templates of 72 bytes (R0AnimTemplate) whose
// offsets count from the template's first byte; an animation list
// {u32 count, u32 offset of an array of template offsets} counts its
// offsets from the list's first byte. The record's bytes keep their
// offsets: relocating a list translates its templates once into native
// controllers of ownership 0, kept with the list (RsRecordSetNative), and
// every model instance gets copies of them (ownership 2) bound to itself.
//
// An event key starts with its step (u32); keys are in ascending step
// order. The word at byte 8 of the event data and of each key stays as
// stored: it is handed to the data-record hook (RsRecordRelocateData).
#pragma once

#include <cstddef>
#include <cstdint>

struct R0Model;
struct R0Character;
struct R0Clip;

// Controller kinds.
enum : int32_t {
    R0_ANIM_UNBOUND = 0,
    R0_ANIM_BONES = 1,
    R0_ANIM_MORPH = 2,
    R0_ANIM_FRAMES = 3,
    R0_ANIM_SPLINE = 4,
    R0_ANIM_CLIP = 8,
};

// State word: the low byte holds the option bits set by the object layer.
constexpr uint32_t R0_ANIM_RUNNING = 0x10000;
constexpr uint32_t R0_ANIM_OPTIONS = 0xFF;
// Stopping ANDs the state with this mask.
constexpr uint32_t R0_ANIM_STOP_MASK = 0x11101111;

// Ownership.
enum : uint16_t {
    R0_ANIM_IN_RECORD = 0,   // made from a record's template, never freed
    R0_ANIM_OWNS_KEYS = 1,   // made at run time: its event data and keys are its own
    R0_ANIM_SHARES_KEYS = 2, // a copy
};

// A track index with this bit set names no single track of a clip.
constexpr int32_t R0_ANIM_ALL_TRACKS = 0x8000;

// Results.
constexpr int32_t R0_ANIM_NOT_FOUND = -1;
constexpr int32_t R0_ANIM_ERR_RECORD = -3010; // a list or clip that does not fit its record
constexpr int32_t R0_ANIM_ERR_NO_MEMORY = -4;

// ---- Stored layout ----

// A controller template in a record (little-endian).
struct R0AnimTemplate {
    int32_t kind;
    uint32_t index; // low byte used
    uint32_t nameKey;
    uint32_t state;
    float blendIn;
    float firstFrame;
    float lastFrame;
    float currentFrame;
    int32_t currentStep;
    int32_t lastDelta;
    uint32_t clip;  // kind 8: offset of an embedded record holding the clip
    uint32_t owner; // 0
    uint16_t ownership;
    uint16_t reserved;
    int32_t length;
    float rate;
    uint32_t eventData; // offset, 0 none
    int32_t eventKeyCount;
    uint32_t eventKeys; // offset of an array of key offsets
};
static_assert(sizeof(R0AnimTemplate) == 72);
static_assert(offsetof(R0AnimTemplate, clip) == 40);
static_assert(offsetof(R0AnimTemplate, ownership) == 48);
static_assert(offsetof(R0AnimTemplate, length) == 52);
static_assert(offsetof(R0AnimTemplate, eventData) == 60);
static_assert(offsetof(R0AnimTemplate, eventKeys) == 68);

// The least bytes of event data and of an event key (their word at byte 8
// included).
constexpr uint32_t R0_ANIM_EVENT_RECORD = 12;

// ---- Run time ----

// A controller at run time (templates are translated into this form).
struct R0AnimController {
    int32_t kind;
    int32_t index;    // which animation of the model (low byte)
    uint32_t nameKey; // key id of the animation's name
    uint32_t state;
    float blendIn; // frames
    float firstFrame;
    float lastFrame;
    float currentFrame;
    int32_t currentStep; // -1 none
    int32_t lastDelta;
    R0Clip* clip;   // material clip (kind 8)
    R0Model* owner; // null until bound
    uint16_t ownership;
    uint16_t reserved;
    int32_t length; // steps
    float rate;     // frames per step
    void* eventData;
    int32_t eventKeyCount;
    void** eventKeys; // each key starts with its step (u32)
};

// A zeroed, stopped controller of the kind that owns its data: current step
// -1, option bits 0. Its event data, keys and key array, when a caller gives
// it some, are blocks of std::malloc. Null without memory.
R0AnimController* R0AnimCreate(int32_t kind);
// A whole copy that shares the event keys: ownership 2, no owner. Null for
// null or without memory.
R0AnimController* R0AnimCopy(const R0AnimController* controller);
// By ownership: 0 nothing; 1 the event data, each key and the key array,
// then the controller; 2 the controller only. Null ignored.
void R0AnimFree(R0AnimController* controller);

// Relocates the animation list at `list`, `available` bytes from its first
// byte to its record's end, once (when its model or spline record is
// prepared): every count, offset and key order is checked first, kind-8
// clips are prepared, and the native controllers are kept with the list.
// 0, or -3010 for a list that does not fit (nothing kept, a trace says why),
// -4 without memory.
int32_t R0AnimListRelocate(void* list, uint32_t available);
// The relocated controllers of the list (null when it was never relocated)
// and their count.
R0AnimController* const* R0AnimListControllers(const void* list, int32_t* outCount);
// A model's own controllers: a new array of copies of the relocated list's
// controllers, owner cleared (the caller binds them). Null and 0 when the
// list was not relocated or holds none.
R0AnimController** R0AnimListCopy(const void* list, int32_t* outCount);
// Frees each controller by its ownership, then the array.
void R0AnimListFree(R0AnimController** list, int32_t count);

// Binds the controller to its model as the model's animation `index`:
// owner and index recorded, a rate of 0 becomes 0.01, current step -1; a
// controller without a kind takes one from the model (a character's
// animation of that index: kind 1 for bone animations, 2 for morphs, length
// (last - first - 1) / rate, at least 0; a flip-book: kind 3, length
// (last - first + 1) / rate).
void R0AnimBind(R0AnimController* controller, int32_t index, R0Model* model);

// The running bit: starting sets the state to 0x10000, stopping ANDs it
// with R0_ANIM_STOP_MASK.
void R0AnimStart(R0AnimController* controller);
void R0AnimStop(R0AnimController* controller);
bool R0AnimIsRunning(const R0AnimController* controller);
// Replaces the option bits (the state's low byte).
void R0AnimSetOptions(R0AnimController* controller, uint32_t bits);

// The length in steps; for a clip and a track index without bit 15 the
// track's length.
int32_t R0AnimGetLength(const R0AnimController* controller, int32_t track);
void R0AnimSetLength(R0AnimController* controller, int32_t length);
// A clip's track count, else 1 (0 for null).
int32_t R0AnimGetTrackCount(const R0AnimController* controller);
// A clip track's type (5, 6 or 7), else 0.
int32_t R0AnimGetTrackType(const R0AnimController* controller, int32_t track);
// Clip tracks of types 5 and 7: bit 16 of the track's flag word; type 6: 1;
// else 0.
int32_t R0AnimGetTrackFlag(const R0AnimController* controller, int32_t track);
void* R0AnimGetEventData(const R0AnimController* controller);

// The event key crossed by moving from `step` by `delta` (null when none)
// and, in outStep, the step where the move must stop: forward the first key
// at or after the step that lies before min(step + delta, length), stopping
// at the key after it (or the target); backward the last key at or before
// the step that lies after the target (0 at the lowest), stopping at the key
// before it (or the target).
void* R0AnimFindKey(const R0AnimController* controller, int32_t step, int32_t delta,
                    int32_t* outStep);

// Applies the controller to its owner at step + delta (clamped to 0 and the
// length, which stops the controller) and returns the resulting step; a
// delta of 0 positions it at the step and returns 0. `deform` is 1 while
// the model is drawn (the skin follows the bones), 0 for queries. Without
// owner nothing happens (0); an unbound controller only stores the step.
int32_t R0AnimApply(R0AnimController* controller, int32_t step, int32_t delta, int32_t deform);
// R0AnimApply with deform 0.
int32_t R0AnimSetTime(R0AnimController* controller, int32_t step, int32_t delta);
// For a clip and a track index without bit 15: step + delta bounded by that
// track's length, only that track applied; otherwise R0AnimApply. The new
// step.
int32_t R0AnimStepTrack(R0AnimController* controller, int32_t track, int32_t step, int32_t delta);

// The index of the list's controller with that name key (by name: the
// name's key id); -1.
int32_t R0AnimFindByKey(R0AnimController* const* list, int32_t count, uint32_t key);
int32_t R0AnimFindByName(R0AnimController* const* list, int32_t count, const char* name);

// ---- Character poses ----

// Morph data of a character part (the layer's `morph`): channels whose two
// targets are set to the keys around the character's time.
struct R0MorphChannel {
    int32_t keyCount;
    const float* times; // ascending, frames
    void* const* keys;  // each key's target
    void* targets[2];   // written: keys k and k + 1
};
struct R0MorphSet {
    int32_t channelCount;
    R0MorphChannel* channels;
};
// The vertex-shader register that receives a morph's weights (u, 1 - u).
constexpr uint32_t R0_ANIM_MORPH_REGISTER = 9;

// The key index of a morph channel at time t: 0 for fewer than 2 keys,
// else one before the first key above t (at most the one before the last).
int32_t R0AnimKeyIndex(const float* times, int32_t count, float t);

// Evaluates the character's pose at its time and moves the time on by
// `advance` frames; with `deform` the skin follows the bones. `creating`
// marks the one evaluation at time 0 when the character is made.
void R0AnimEvaluatePose(R0Model* model, R0Character* character, float advance, int32_t deform,
                        int32_t creating);
