// Animation clips: a model's materials animated by typed tracks, each aimed
// at one material by name. Type 5 swaps the material's texture through a
// timed list of frames, type 6 scrolls or rotates its texture coordinates at
// a constant speed, type 7 moves them along keyed offsets and angles. A
// controller of kind 8 (r0_anim.h) plays a clip on its owner model.
//
// Clips and single tracks are stored in resource records (little-endian,
// read through their offsets, which stay in the bytes): a clip's offsets
// count from the clip's first byte, a track's from the track's first byte.
// Preparing checks every count and offset against the record first (keys
// in ascending time), resolves frame textures and materials by key and
// keeps a native clip (R0Clip) with the clip's record; the only per-play
// state written into a record is a type-7 track's last applied offset and
// angle, its length cache and the frames' texture handles.
#pragma once

#include <cstddef>
#include <cstdint>

struct RsRecord;
struct R0AnimController;

// Track types.
enum : uint32_t {
    R0_CLIP_FRAMES = 5,
    R0_CLIP_MOTION = 6,
    R0_CLIP_KEYED = 7,
};

// Record state words.
enum : uint32_t {
    R0_CLIP_PREPARED = 0,
    R0_CLIP_RUN_TIME = 1,
};

// Type-6 flags.
enum : uint32_t {
    R0_CLIP_SCROLL = 0x1,
    R0_CLIP_ROTATE = 0x2,
};

// Bit 16 of a type-5 or type-7 flag word: the track flag.
constexpr uint32_t R0_CLIP_TRACK_FLAG = 0x10000;
// A run-time track length that does not grow its clip.
constexpr int32_t R0_CLIP_ENDLESS = 0x0FFFFFFF;

// Results.
constexpr int32_t R0_CLIP_ERR_RECORD = -3010;
constexpr int32_t R0_CLIP_ERR_ARGUMENT = -3;
constexpr int32_t R0_CLIP_ERR_NO_MEMORY = -4;

// ---- Stored layouts ----

struct R0ClipRecord {
    uint32_t state;
    uint32_t trackCount; // low 16 bits counted
    int32_t length;      // the largest track length, steps
    uint32_t table;      // offset of the track table
};
static_assert(sizeof(R0ClipRecord) == 16);

struct R0ClipTableEntry {
    uint32_t type;
    uint32_t track; // offset of the track record
    uint32_t materialKey;
    int16_t material; // material table index, -1 unresolved
    uint16_t reserved;
};
static_assert(sizeof(R0ClipTableEntry) == 16);

struct R0ClipFrame {
    uint32_t texture; // 0 until resolved
    uint32_t textureKey;
    uint32_t time;
};
static_assert(sizeof(R0ClipFrame) == 12);

struct R0ClipFramesTrack {
    uint32_t state;
    uint32_t flags;
    uint32_t frameCount;
    uint32_t frames; // offset
    int32_t length;
    float timeScale;
};
static_assert(sizeof(R0ClipFramesTrack) == 24);

struct R0ClipMotionTrack {
    uint32_t state;
    uint32_t flags;
    float centre[2];
    float uSpeed;
    float vSpeed;
    uint32_t reserved[2];
    float rotationSpeed;
    int32_t length;
};
static_assert(sizeof(R0ClipMotionTrack) == 40);
static_assert(offsetof(R0ClipMotionTrack, rotationSpeed) == 32);

struct R0ClipKeyedTrack {
    uint32_t state;
    uint32_t flags; // low byte: 0 linear, 1 and 2 hold
    float timeScale;
    float centre[2];
    int32_t length; // cache
    uint32_t offsetCount;
    uint32_t offsets; // offset of {u32 time, f32 u, f32 v} keys
    float lastU;
    float lastV;
    uint32_t angleCount;
    uint32_t angles; // offset of {u32 time, f32 angle} keys
    float lastAngle;
    uint32_t thirdCount;
    uint32_t third; // offset of 12-byte keys, first word the time
};
static_assert(sizeof(R0ClipKeyedTrack) == 60);
static_assert(offsetof(R0ClipKeyedTrack, lastU) == 32);
static_assert(offsetof(R0ClipKeyedTrack, angleCount) == 40);
static_assert(offsetof(R0ClipKeyedTrack, thirdCount) == 52);

struct R0ClipOffsetKey {
    uint32_t time;
    float u;
    float v;
};
static_assert(sizeof(R0ClipOffsetKey) == 12);
struct R0ClipAngleKey {
    uint32_t time;
    float angle;
};
static_assert(sizeof(R0ClipAngleKey) == 8);

// ---- Native clips ----

struct R0ClipTrack {
    uint32_t type;
    uint8_t* record; // the track record (stored layout)
    uint32_t materialKey;
    int16_t material; // material table index, -1 unresolved
    uint8_t owned;    // the record is a block of the clip's (std::free)
};

struct R0Clip {
    uint32_t state; // R0_CLIP_PREPARED from a record, R0_CLIP_RUN_TIME
    uint32_t trackCount;
    int32_t length;
    R0ClipTrack* tracks;
};

// The kind-16 preparation (a record holding one track, its type in the
// header's second byte): the track is checked and prepared (an unknown type
// is left as it is). 0, or -3010 for a track that does not fit its record
// (the record is then left unprepared).
int32_t R0AnimClipPrepare(RsRecord* record, uint32_t bytes);
// Prepares the clip of an embedded clip record lying in `available` bytes
// and marks the record prepared; a prepared record keeps its clip. 0, -3010
// for a clip that does not fit, -4 without memory.
int32_t R0ClipPrepare(RsRecord* record, uint32_t available);
// The clip kept with a prepared clip record, or null.
R0Clip* R0ClipOf(const RsRecord* record);

// The low 16 bits of the track count (0 for null).
int32_t R0ClipGetTrackCount(const R0Clip* clip);
// A track's length in steps: types 5 and 6 their length field, type 7 the
// largest last key time of its lists divided by its time scale (0 for a
// scale of 0), cached in the record. 0 for an unknown type.
int32_t R0ClipTrackLength(uint32_t type, uint8_t* track);

// Applies every track of the controller's clip to its owner (delta and
// position in steps), in table order.
void R0ClipApply(R0AnimController* controller, int32_t delta, int32_t position);
// Applies one track (nothing for an index out of range, an unknown type, or
// a material that is not resolved or that the model does not list).
void R0ClipApplyTrack(R0AnimController* controller, int32_t track, int32_t delta, int32_t position);
// The texture a type-5 track shows at the position (a frame whose texture is
// 0 is resolved by its key now); 0 without frames.
int32_t R0ClipFrameAt(uint8_t* track, int32_t position);

// A run-time clip of `trackCount` empty tracks (state 1, length 0); null
// without memory or for a negative count.
R0Clip* R0ClipCreate(int32_t trackCount);
// Sets track `index`: type and record (not owned), the material by name
// (upper-cased): its table index and key when the table has it, else -1
// and the key of the upper-cased name. The clip's length grows to the
// track's (R0_CLIP_ENDLESS ignored). 0, or -3 for a bad index or null.
int32_t R0ClipSetTrack(R0Clip* clip, int32_t index, uint32_t type, uint8_t* track,
                       const char* materialName);
// Self-contained copies of a track record (state 1, its keys after it,
// offsets counted from the copy's first byte), blocks of std::malloc; null
// without memory.
uint8_t* R0ClipCopyFramesTrack(const uint8_t* track);
uint8_t* R0ClipCopyMotionTrack(const uint8_t* track);
uint8_t* R0ClipCopyKeyedTrack(const uint8_t* track);
// A run-time clip owning copies of every track of the clip (unknown types
// stay empty); null without memory.
R0Clip* R0ClipDuplicate(const R0Clip* clip);
// Frees a run-time clip and the track records it owns (a prepared clip is
// the record's and is ignored; null ignored).
void R0ClipFree(R0Clip* clip);
