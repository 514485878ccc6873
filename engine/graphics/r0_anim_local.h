// Shared by the animation runtime's files (controllers, lists, poses and
// clips); not an interface of the graphics runtime.
#pragma once

#include <cstdint>
#include <cstring>

struct R0AnimController;
struct R0Model;
struct RsRecord;

// A motion whose type is this takes its part's (or its type's) default.
constexpr int32_t R0_ANIM_TYPE_DEFAULT = 1024;

// The controller whose pose is being evaluated for the model: the one
// being applied, else the model's current controller of kind 1 or 2; null.
const R0AnimController* R0AnimPosingController(const R0Model* model);

// True when the embedded clip record lies whole in `available` bytes and
// every table entry, track record, frame and key list of its clip fits it
// with keys in ascending time; `why` names the first fault.
bool R0ClipRecordFits(const RsRecord* record, uint32_t available, const char** why);

// Stored fields may lie at any byte of a record: read and written bytewise.
template <class T> T R0AnimLoad(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <class T> void R0AnimStore(uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

// The material table index of a name key (0: none), -1 when the table
// lacks it.
int16_t R0ClipMaterialOf(uint32_t key);
