// Character models: the character instance of each level, made from the
// character library data embedded in the record and registered under the
// record's name.
#include "engine/graphics/r0_model_character.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_math.h"
#include "engine/util/ut_debug.h"

#include <cstring>
#include <new>

namespace {

// A slot whose name is empty counts as unused, so an index within the capacity can still give
// null.
const CHR_Type* TypeOf(int32_t index) {
    if (CHR_Registry.types == nullptr || index < 0 || index >= CHR_Registry.capacity)
        return nullptr;
    const CHR_Type* type = &CHR_Registry.types[index];
    return type->name[0] != '\0' ? type : nullptr;
}

// Scale, then the rotation (degrees), then the offset.
PR_Matrix Placement(const CHR_Type& type, const CHR_Layer& layer) {
    PR_Matrix scale, rotation, offset;
    PR_ScaleMatrix(&scale, type.scale.x, type.scale.y, type.scale.z);
    PR_EulerMatrix(&rotation, type.rotation.x, type.rotation.y, type.rotation.z);
    PR_TranslateMatrix(&offset, layer.meshOffset.x, layer.meshOffset.y, layer.meshOffset.z);
    PR_Matrix m;
    PR_Math.matrixProduct(&rotation, &scale, &m);
    // The result is written over one of the operands, so the product function in use has to allow
    // that.
    PR_Math.matrixProduct(&offset, &m, &m);
    return m;
}

// Each segment of the bones object is one bone. The frames start with the rotation of the
// segment's initial matrix, no translation and unit scale. The bones entity must be set before the
// call. After a failure the arrays already made stay in the part, where R0CharacterFree finds
// them.
bool InitializeBones(R0CharacterPart& part, bool skinnedType) {
    const PR_Object* bones = part.bones->object;
    const int32_t count = bones != nullptr ? bones->segmentCount : 0;
    // The count is stored even when it is 0. Such a part succeeds without arrays, and
    // R0CharacterBonePart passes over it.
    part.boneCount = count;
    if (count <= 0)
        return true;
    part.boneFrames = new (std::nothrow) R0CharacterBoneFrame[size_t(count)];
    if (part.boneFrames == nullptr)
        return false;
    for (int32_t b = 0; b < count; ++b) {
        R0CharacterBoneFrame& frame = part.boneFrames[b];
        frame.translation = {0, 0, 0};
        frame.scale = {1, 1, 1};
        PR_MatrixToQuaternion(&bones->segments[b].initial, &frame.rotation);
    }
    if (skinnedType) {
        part.boneMatrices = new (std::nothrow) PR_Matrix[size_t(count)];
        if (part.boneMatrices == nullptr)
            return false;
        for (int32_t b = 0; b < count; ++b)
            PR_IdentityMatrix(&part.boneMatrices[b]);
    }
    return true;
}

// Registers the library data under the name (a use of the type) and makes
// the instance of the type so named, extension dropped. Null when the data
// gives no type.
R0Character* MakeInstance(R0Model* model, const uint8_t* name, const uint8_t* data, uint32_t size) {
    char text[R0_MODEL_NAME_SIZE];
    // The name is a fixed field, so all its bytes are copied whatever its length. The last byte is
    // then forced to zero, which shortens a name that fills the field.
    std::memcpy(text, name, sizeof text);
    text[sizeof text - 1] = '\0';
    const int32_t type = CHR_LoadCharacterType(text, data, size);
    if (type < 0) {
        UtDebugPrint("Character \"%s\" gives no type\n", text);
        return nullptr;
    }
    R0StripFileExtension(text);
    // The same cut names the type when it is registered, so the instance
    // finds this type and keeps the use just taken.
    R0Character* character = R0CharacterCreate(model, text);
    // Loading took one use of the type. On success the instance owns it and R0CharacterFree
    // returns it; here there is no instance, so it is returned directly.
    if (character == nullptr)
        CHR_ReleaseCharacterType(type);
    return character;
}

// Leaves the character on animation 0, at its first frame and with its pose marked for
// recomputing. A null character is accepted: the count is 0 and the selection does nothing.
void PrepareAnimations(R0Character* character) {
    const int32_t count = R0CharacterAnimationCount(character);
    for (int32_t i = 0; i < count; ++i)
        R0CharacterSelectAnimation(character, i);
    R0CharacterSelectAnimation(character, 0);
}

} // namespace

// Builds one part for each layer of the type. On failure the parts made so far stay on the
// character, and the caller frees them with R0CharacterFree. A type without layers succeeds with
// no parts.
int32_t R0CHR_InitializeCharacterData(R0Character* character, int32_t index) {
    const CHR_Type* type = TypeOf(index);
    if (character == nullptr || type == nullptr)
        return R0_CHARACTER_ERR_ARGUMENT;
    character->type = index;
    character->animation = 0;
    character->previousAnimation = -1;
    const int32_t count = type->layers != nullptr ? type->layerCount : 0;
    if (count <= 0)
        return 0;
    character->parts = new (std::nothrow) R0CharacterPart[size_t(count)]{};
    if (character->parts == nullptr)
        return R0_MODEL_ERR_NO_MEMORY;
    // Set as soon as the cleared array exists, so that cleaning up after a later failure can walk
    // all the parts; those not reached hold null pointers.
    character->partCount = count;
    // A separate pass is needed because one layer with bones gives matrices to all parts that have
    // a skeleton, including the parts before it.
    bool skinned = false;
    for (int32_t l = 0; l < count; ++l)
        skinned = skinned || type->layers[l].bones != nullptr;
    for (int32_t l = 0; l < count; ++l) {
        const CHR_Layer& layer = type->layers[l];
        R0CharacterPart& part = character->parts[l];
        part.entity = PR_CreateEntity(layer.mesh, "Character");
        if (part.entity == nullptr)
            PR_FatalError("Cannot create entity.  Object was probably not loaded",
                          "R0CHR_InitializeCharacterData");
        // The bones file name decides whether this part gets a skeleton.
        if (layer.bonesFile[0] != '\0') {
            part.bones = PR_CreateEntity(layer.bones, "Bones");
            if (part.bones == nullptr)
                PR_FatalError("Cannot create bones entity.  Bones Object was probably not loaded",
                              "R0CHR_InitializeCharacterData");
            part.skin = layer.skin;
            if (!InitializeBones(part, skinned))
                return R0_MODEL_ERR_NO_MEMORY;
        }
        part.placement = Placement(*type, layer);
        part.visible = layer.active != 0 ? 1 : 0;
    }
    return 0;
}

R0Character* R0CharacterCreate(R0Model* model, const char* name) {
    const int32_t index = CHR_FindCharacterType(name);
    if (index < 0)
        return nullptr;
    R0Character* character = new (std::nothrow) R0Character{};
    if (character == nullptr)
        return nullptr;
    // A type of -1 means that the instance holds no use of a type, and R0CharacterFree then
    // releases none. The initialisation stores the real index, so the failure paths below must set
    // -1 again; otherwise the use would be released here and once more by the caller.
    character->type = -1;
    if (R0CHR_InitializeCharacterData(character, index) != 0) {
        character->type = -1; // the use stays the caller's
        R0CharacterFree(character);
        return nullptr;
    }
    // These arrays receive the pose that a starting animation blends from. They have one entry per
    // bone of the first skeleton, and a character without bones has none.
    if (const R0CharacterPart* bones = R0CharacterBonePart(character)) {
        character->storedRotations = new (std::nothrow) PR_Quaternion[size_t(bones->boneCount)]{};
        character->storedPositions = new (std::nothrow) PR_Vector3[size_t(bones->boneCount)]{};
        if (character->storedRotations == nullptr || character->storedPositions == nullptr) {
            character->type = -1;
            R0CharacterFree(character);
            return nullptr;
        }
    }
    // Sets the time to the first frame of animation 0. The skinning choice follows, and the pose
    // is evaluated last, when both are in place.
    R0CharacterSelectAnimation(character, 0);
    const CHR_Type* type = TypeOf(index);
    character->hardwareSkinning =
        (type->flags & CHR_HARDWARE_SKINNING) != 0 && R0CharacterBonePart(character) != nullptr;
    R0AnimEvaluatePose(model, character, 0, 1, 1);
    return character;
}

// Also used for characters that were only partly built, so each pointer may be null. The type's
// use is released after the entities made from its layers.
void R0CharacterFree(R0Character* character) {
    if (character == nullptr)
        return;
    for (int32_t p = 0; character->parts != nullptr && p < character->partCount; ++p) {
        R0CharacterPart& part = character->parts[p];
        if (part.entity != nullptr)
            PR_FreeEntity(part.entity);
        if (part.bones != nullptr)
            PR_FreeEntity(part.bones);
        delete[] part.boneFrames;
        delete[] part.boneMatrices;
    }
    delete[] character->parts;
    delete[] character->storedRotations;
    delete[] character->storedPositions;
    if (character->type >= 0)
        CHR_ReleaseCharacterType(character->type);
    delete character;
}

int32_t R0CharacterAnimationCount(const R0Character* character) {
    const CHR_Type* type = character != nullptr ? TypeOf(character->type) : nullptr;
    if (type == nullptr || type->layers == nullptr || type->layerCount <= 0)
        return 0;
    // The first layer's motion table stands for the whole character, here and in
    // R0CharacterSelectAnimation.
    const CHR_MotionTable* motions = type->layers[0].motions;
    return motions != nullptr ? motions->count : 0;
}

void R0CharacterSelectAnimation(R0Character* character, int32_t animation) {
    if (character == nullptr)
        return;
    // The index is stored unchecked. The time moves to the motion's first frame only when the
    // table has that index; otherwise it keeps its value. The pose is marked invalid either way.
    character->animation = animation;
    const CHR_Type* type = TypeOf(character->type);
    const CHR_MotionTable* motions =
        type != nullptr && type->layers != nullptr && type->layerCount > 0 ? type->layers[0].motions
                                                                           : nullptr;
    if (motions != nullptr && animation >= 0 && animation < motions->count)
        character->time = float(motions->motions[animation].firstFrame);
    character->poseValid = 0;
}

// Gives the first part with at least one bone, so callers may size arrays by its bone count
// without testing for 0.
R0CharacterPart* R0CharacterBonePart(const R0Character* character) {
    for (int32_t p = 0; character != nullptr && p < character->partCount; ++p)
        if (character->parts[p].bones != nullptr && character->parts[p].boneCount > 0)
            return &character->parts[p];
    return nullptr;
}

// False means that memory ran out, with what was already made left on the model. Data that gives
// no character is not a failure: the model simply stays empty, without controllers or materials.
bool R0ModelMakeCharacter(R0Model* model, uint8_t* record, const R0ModelRecordLayout& layout) {
    R0Character* character =
        MakeInstance(model, record + layout.name, record + layout.data, layout.size);
    model->character = character;
    model->levelCharacter = character;
    if (character == nullptr)
        return true; // nothing to show: an empty model
    R0ModelMakeControllers(model, record, layout.animations);
    if (layout.levelCount > 0) {
        // The array is cleared first, so levels not yet made read as null. R0ModelFreeCharacters
        // walks it by the model's own level count, which must therefore agree with the layout's.
        model->levelCharacters = new (std::nothrow) R0Character* [layout.levelCount] {};
        if (model->levelCharacters == nullptr)
            return false;
        for (uint32_t i = 0; i < layout.levelCount; ++i) {
            const R0ModelLevelLayout& level = layout.levels[i];
            R0Character* far =
                MakeInstance(model, record + level.name, record + level.data, level.size);
            // A level that gives no character keeps its null entry, and loading goes on with the
            // next one.
            model->levelCharacters[i] = far;
            PrepareAnimations(far);
        }
    }
    const R0CharacterPart* bones = R0CharacterBonePart(character);
    if (bones != nullptr) {
        const size_t count = size_t(bones->boneCount);
        // One entry per bone of the full-detail character. The 16-byte records hold the rotations
        // that TakeBoneResults later copies, and the positions beside them use the same bone
        // index.
        model->boneRecords = new (std::nothrow) uint8_t[count][16]{};
        model->bonePositions = new (std::nothrow) MpVector3D[count]{};
        model->boneWorldPositions = new (std::nothrow) MpVector3D[count]{};
        if (model->boneRecords == nullptr || model->bonePositions == nullptr ||
            model->boneWorldPositions == nullptr)
            return false;
    }
    model->materials =
        R0ModelCacheGetList(R0_MODEL_CACHE_CHARACTERS, character->type, model->materialRecord);
    return true;
}

void R0ModelFreeCharacters(R0Model* model) {
    // The shared material list is the type's: it goes with the type's last
    // use, before the registry may give the index to another type.
    auto free = [](R0Character* character) {
        if (character == nullptr)
            return;
        // The test must come before R0CharacterFree, which gives up the use being tested. If two
        // levels share a type with two uses in all, the first one freed leaves the list alone and
        // the second drops it.
        if (character->type >= 0 && CHR_IsLastReference(character->type))
            R0ModelCacheDropList(R0_MODEL_CACHE_CHARACTERS, character->type);
        R0CharacterFree(character);
    };
    free(model->levelCharacter);
    for (uint32_t i = 0; model->levelCharacters != nullptr && i < model->levelCount; ++i)
        free(model->levelCharacters[i]);
    // The current character is not freed separately: R0ModelMakeCharacter sets it to the same
    // instance as the level character, so that would free it twice. Both pointers are cleared so
    // that neither outlives the instance.
    model->character = model->levelCharacter = nullptr;
    delete[] model->boneRecords;
    delete[] model->bonePositions;
    delete[] model->boneWorldPositions;
    model->boneRecords = nullptr;
    model->bonePositions = model->boneWorldPositions = nullptr;
}
