// Character instances: one per shown level of a character model, made from
// a character type of the rendering layer's registry. Each part (a layer of
// the type) has its own mesh entity and, when skinned, a bones entity with
// one bone frame per bone; the type, its objects and skins stay shared.
#pragma once

#include "engine/render/pr_types.h"
#include "engine/util/r0_math.h"

#include <cstdint>

struct PR_Entity;
struct PR_Object;
struct PR_Skin;
struct R0Model;
struct R0ModelRecordLayout;

// A bone's local pose (translation, scale, rotation) as the animation
// writes it.
struct R0CharacterBoneFrame {
    PR_Vector3 translation;
    PR_Vector3 scale;
    PR_Quaternion rotation;
};

struct R0CharacterPart {
    PR_Entity* entity;                // the part's mesh
    PR_Entity* bones;                 // its bones, or null
    PR_Skin* skin;                    // the type's, or null
    R0CharacterBoneFrame* boneFrames; // one per bone of `bones`
    PR_Matrix* boneMatrices;          // one per bone (identity at start), skinned types
    int32_t boneCount;
    uint8_t visible;
    // The type's scale and rotation and the part's offset, applied before
    // the model's matrix.
    PR_Matrix placement;
};

struct R0Character {
    int32_t type; // registry index (one use held)
    int32_t partCount;
    R0CharacterPart* parts;
    int32_t animation;         // selected; -2 finished
    int32_t previousAnimation; // -1 none
    float time;                // frames
    uint8_t looping;
    uint8_t hardwareSkinning;
    // The pose last evaluated (deform flag, animation, time); valid clear
    // means it must be evaluated again.
    uint8_t poseValid;
    int32_t posedDeform;
    int32_t posedAnimation;
    float posedTime;
    // Bone results stored by the model's bone callbacks, taken over when an
    // animation starts (the blend towards them).
    PR_Quaternion* storedRotations;
    PR_Vector3* storedPositions;
};

// Fills a cleared instance from the type: per part an entity "Character"
// and, for a skinned part, its bone frames (translation 0, scale 1, the
// rotation of the bone's initial pose) and a bones entity; the placement;
// the visibility; identity bone matrices. A part that cannot be made ends
// the program ("Cannot create entity.  Object was probably not loaded",
// "Cannot create bones entity.  Bones Object was probably not loaded").
// 0, or -4 without memory (the instance keeps what was made, for
// R0CharacterFree).
constexpr int32_t R0_CHARACTER_ERR_ARGUMENT = -3; // no instance, or no such type
int32_t R0CHR_InitializeCharacterData(R0Character* character, int32_t type);

// An instance of the type registered under the name (no case; null when
// none): initialised, animation 0 selected, hardware skinning set when the
// layer reports it and the type has bones, and posed at time 0. The
// instance holds one use of the type, taken from the caller.
R0Character* R0CharacterCreate(R0Model* model, const char* name);
// Frees the entities, arrays and instance and releases the type's use
// (null ignored).
void R0CharacterFree(R0Character* character);
// Selects the animation (its first frame becomes the time).
void R0CharacterSelectAnimation(R0Character* character, int32_t animation);
// The number of animations of the character's type.
int32_t R0CharacterAnimationCount(const R0Character* character);

// The part whose bones entity is the model's bone list (the first part
// with bones), or null.
R0CharacterPart* R0CharacterBonePart(const R0Character* character);

// Kind 16: the character and its levels, the per-bone arrays and the shared
// material list. False without memory.
bool R0ModelMakeCharacter(R0Model* model, uint8_t* record, const R0ModelRecordLayout& layout);
// The model's own controllers from the record's animation list (offset 0:
// none), each bound to the model as its animation of that index.
void R0ModelMakeControllers(R0Model* model, uint8_t* record, uint32_t animations);

// Frees the level-0 and level instances (their types released; a type's
// shared material list goes with its last use).
void R0ModelFreeCharacters(R0Model* model);

// Walks each skinned part's bone hierarchy from its root bones in model
// space, writing every bone segment's world matrix, and calls the model's
// bone callbacks on the way (a changed matrix invalidates the pose).
void R0ModelUpdateBones(R0Model* model, R0Character* character);
// Brings the shown character's pose up to date for a draw (deform 1) or a
// query (deform 0): evaluated again when the pose differs or the model has
// bone callbacks.
void R0ModelUpdatePose(R0Model* model, int32_t deform);
// Records the shown character's time and animation as the pose its type's
// objects hold, evaluated for a draw (deform 1) or a query (0).
void R0ModelMarkPosed(R0Model* model, int32_t deform);

// The model's 4x3 matrix as the rendering layer's 4x4 one.
void R0ModelLayerMatrix(const R0Matrix& from, PR_Matrix* to);
// Places each part under the matrix (the model's scale folded in), brings
// the pose up to date and draws every visible part's segments in two
// passes with R0CurrentSkin and R0CurrentBoneSegments set to the part's
// skin and bones; both are null again afterwards. With saved textures
// (flag 0x10, R0ModelSaveTextures) every visible part is drawn once first
// with every material in mode 4.
void R0ModelDrawCharacter(R0Model* model, const R0Matrix& matrix, const int32_t* savedTextures,
                          bool ownApplied);

// The sphere of the type's box (bone -1) or of the skin vertices weighted
// above 0.3 for the bone. 0, 1 without a character.
int32_t R0ModelCharacterBounds(R0Model* model, int32_t bone, MpVector3D* outCentre,
                               float* outRadius, int32_t enclosing);

// The objects of the level shown: the entity's object, or each part's mesh
// of the character shown. Their number (at most `most`).
int32_t R0ModelShownObjects(const R0Model* model, PR_Object** out, int32_t most);
