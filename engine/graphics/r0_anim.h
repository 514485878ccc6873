// Animation controllers: what moves inside a model (a character's bone or
// morph animations, a flip-book's frames, a material clip, a spline's
// travel). A model instance owns its own list of controllers, copied from
// the templates of its record and bound to it.
#pragma once

#include <cstdint>

struct R0Model;
struct R0Character;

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

// Ownership.
enum : uint16_t {
    R0_ANIM_IN_RECORD = 0, // lives in a resource record, never freed
    R0_ANIM_OWNS_KEYS = 1,
    R0_ANIM_SHARES_KEYS = 2, // a copy
};

// A controller at run time (the record's templates are translated into
// this form; pointers are native).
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
    void* clip;     // material clip (kind 8)
    R0Model* owner; // null in records
    uint16_t ownership;
    uint16_t reserved;
    int32_t length; // steps
    float rate;     // frames per step
    void* eventData;
    int32_t eventKeyCount;
    void** eventKeys;
};

// A zeroed controller of the kind that owns its event keys (ownership 1),
// current step -1, stopped; null without memory.
R0AnimController* R0AnimCreate(int32_t kind);
// A copy sharing the event keys (ownership 2, no owner); null without memory.
R0AnimController* R0AnimCopy(const R0AnimController* controller);
// Frees by ownership: nothing for one in a record; its event data, keys and
// key array, then itself for an owner; only itself for a copy.
void R0AnimFree(R0AnimController* controller);
void R0AnimSetLength(R0AnimController* controller, int32_t steps);
// The event key crossed moving from step by delta (null: none), and in
// *outStep the step at which the move stops. A key starts with its step
// (u32); keys are in ascending step order.
void* R0AnimFindKey(const R0AnimController* controller, int32_t step, int32_t delta,
                    int32_t* outStep);

// Relocates a model record's animation list, `available` bytes from its
// first byte to the record's end, once. 0 or a negative code.
int32_t R0AnimListRelocate(void* list, uint32_t available);
// A model's own controllers: copies of the relocated list's controllers
// (null list: none). The array and its count; null and 0 when empty.
R0AnimController** R0AnimListCopy(const void* list, int32_t* outCount);
// Frees the copies and the array.
void R0AnimListFree(R0AnimController** list, int32_t count);
// Binds the controller to its model as the model's animation `index`.
void R0AnimBind(R0AnimController* controller, int32_t index, R0Model* model);
// Evaluates the character's pose at its time and moves the time on by
// `advance` frames; with `deform` the skin follows the bones. `creating`
// marks the one evaluation at time 0 when the character is made.
void R0AnimEvaluatePose(R0Model* model, R0Character* character, float advance, int32_t deform,
                        int32_t creating);
