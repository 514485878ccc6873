// Model instances: creation from the record, destruction, type, levels of
// detail, colour and flip-book frames.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_pack.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile.h"
#include "engine/util/ut_debug.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Builds a model instance from a checked model record and takes it apart again, and holds the
// small state changes made in between. Creation prepares the record, works out its layout, loads
// the sections common to the kinds and then branches on the kind; a step that runs out of memory
// hands the half-built model to the destroy function. Level 0's object and character are kept
// apart from the ones shown, so that changing the level only swaps pointers. Flip-book frames are
// shared through the record until an instance changes one, which gives it a copy with texture
// references of its own.
constexpr uint32_t kHeader = sizeof(RsRecord);

// Copies the four bytes instead of casting the pointer, so the offset needs no alignment. It
// checks no bounds: the caller must have had the record's layout checked first.
uint32_t ReadWord(const uint8_t* bytes, uint32_t at) {
    uint32_t value;
    std::memcpy(&value, bytes + at, 4);
    return value;
}

// The native frames of the record's frame list, made the first time: each
// frame's texture is the one of its key (no reference held), the list's
// reserved word is 0 from then on.
R0ModelFrame* SharedFrames(uint8_t* record, const R0ModelRecordLayout& layout) {
    RsRecord* list = reinterpret_cast<RsRecord*>(record + layout.frameList);
    // Only a prepared list's native is its own: a record loaded again at a
    // freed one's address is read afresh.
    if (RsRecordIsPrepared(list))
        if (auto* frames = static_cast<R0ModelFrame*>(RsRecordGetNative(list)))
            return frames;
    if (layout.frameCount == 0)
        return nullptr;
    auto* frames = new (std::nothrow) R0ModelFrame[layout.frameCount];
    if (frames == nullptr)
        return nullptr;
    // The textures are resolved in this copy; the frames stored in the record keep their bytes.
    std::memcpy(frames, record + layout.frames, layout.frameCount * sizeof(R0ModelFrame));
    for (uint32_t i = 0; i < layout.frameCount; ++i)
        frames[i].texture = R0TextureFindByKey(frames[i].textureKey);
    const uint32_t zero = 0;
    std::memcpy(record + layout.frameList + kHeader + 4, &zero, 4);
    // The early return above needs both this mark and the native pointer. Without the mark, each
    // further model of the record would allocate and resolve its own list.
    reinterpret_cast<uint8_t*>(list)[offsetof(RsRecord, prepared)] = 1;
    RsRecordSetNative(list, frames);
    return frames;
}

// Value initialisation leaves the pointers null and the counts 0, which lets the destroy function
// run on a model at any stage of construction.
R0Model* NewModel() {
    R0Model* model = new (std::nothrow) R0Model{};
    if (model == nullptr)
        return nullptr;
    for (float& c : model->colour)
        c = 1;
    // Index 0 is a real controller, so having none needs a negative value.
    model->controller = -1;
    return model;
}

// Returns false only when the distance array cannot be allocated. What was loaded before that is
// already stored in the model, so the caller's destroy call can release it.
bool LoadSections(R0Model* model, uint8_t* record, const R0ModelRecordLayout& layout) {
    if (layout.texturePack != 0) {
        model->texturePack = reinterpret_cast<RsRecord*>(record + layout.texturePack);
        // The count is 0 only around the pack's load and goes back to 1 straight after, so that
        // textures made later are not affected.
        R0TextureSetNewRefCount(0);
        R0TexturePackLoad(model->texturePack, 2);
        R0TextureSetNewRefCount(1);
    }
    if (layout.materialList != 0) {
        model->materialRecord = reinterpret_cast<RsRecord*>(record + layout.materialList);
        R0MaterialLoadList(model->materialRecord, 2);
    }
    if (layout.levelCount > 0) {
        model->levelDistances = new (std::nothrow) float[layout.levelCount];
        if (model->levelDistances == nullptr)
            return false;
        for (uint32_t i = 0; i < layout.levelCount; ++i)
            model->levelDistances[i] = layout.levels[i].distance;
        // Set only once the array exists, so a failed allocation leaves the count at 0. The cast
        // loses nothing, because a checked layout has at most 255 levels.
        model->levelCount = uint8_t(layout.levelCount);
    }
    return true;
}

// Entity objects are named from the record's full address, so two records
// never share a name (the object cache keys them by their data's address).
void EntityName(char* out, size_t size, const uint8_t* record, int32_t level) {
    // The level is padded with a space, not a zero: a record at 0x1F00 gives "E1F00_ 1.PRM" for
    // level 1, while level 0 is named with a literal "00" by the caller.
    std::snprintf(out, size, "E%llX_%2d.PRM",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record)), level);
}

// Loads level 0's object and then the coarser ones through the object cache. False means only that
// the level array could not be allocated; a null level 0 object still returns true and leaves the
// model without entity and material list.
bool MakeEntity(R0Model* model, uint8_t* record, const R0ModelRecordLayout& layout) {
    char name[48];
    std::snprintf(name, sizeof name, "E%llX_00.PRM",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record)));
    PR_Object* object = PR_LoadObjectCached(name, record + layout.data, layout.size);
    model->object = object;
    model->levelObject = object;
    if (layout.levelCount > 0) {
        // Zeroed, because a level without data is skipped below and must stay null for the level
        // switch and the release loop.
        model->levelObjects = new (std::nothrow) PR_Object* [layout.levelCount] {};
        if (model->levelObjects == nullptr)
            return false;
        for (uint32_t i = 0; i < layout.levelCount; ++i) {
            const R0ModelLevelLayout& level = layout.levels[i];
            EntityName(name, sizeof name, record, int32_t(i + 1));
            if (level.size > 0)
                model->levelObjects[i] = PR_LoadObjectCached(name, record + level.data, level.size);
        }
    }
    if (object != nullptr) {
        // The shared list is found by the cache index of level 0's object, so models showing the
        // same cached object use the same materials.
        model->materials = R0ModelCacheGetList(R0_MODEL_CACHE_ENTITIES, PR_FindCachedObject(object),
                                               model->materialRecord);
        model->entity = PR_CreateEntity(object, name);
    }
    return true;
}

void FreeEntity(R0Model* model) {
    // The entity was created from the object, so it goes before the object's reference is given
    // up.
    if (model->entity != nullptr)
        PR_FreeEntity(model->entity);
    model->entity = nullptr;
    // Released through the level 0 pointer, not the shown one: after a level change the shown
    // pointer may equal an entry of the level array, which the loop below releases.
    if (model->levelObject != nullptr) {
        const int32_t index = PR_FindCachedObject(model->levelObject);
        // The material list is keyed by the cache index, so it must go while the object still
        // holds that index. Dropped later, it could not be found, and a new object at the index
        // could pick up the old list.
        if (index >= 0 && PR_IsLastCachedReference(index))
            R0ModelCacheDropList(R0_MODEL_CACHE_ENTITIES, index);
        PR_ReleaseObject(model->levelObject);
    }
    // The array test matters for texture-only models, whose level count comes from the record
    // while they have no level array.
    for (uint32_t i = 0; model->levelObjects != nullptr && i < model->levelCount; ++i)
        if (model->levelObjects[i] != nullptr)
            PR_ReleaseObject(model->levelObjects[i]);
    model->object = model->levelObject = nullptr;
}

} // namespace

// A null or refused record gives an empty model, not null, so callers must not take a non-null
// result as proof that anything was loaded.
R0Model* R0ModelCreate(RsRecord* record, RsRecord* boundsRecord) {
    R0Model* model = NewModel();
    if (model == nullptr || record == nullptr)
        return model;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(record);
    R0ModelRecordLayout layout;
    // The order counts: the kind is tested first, then the record is prepared, and only then is
    // its layout read.
    if (bytes[offsetof(RsRecord, kind)] != RS_RECORD_MODEL || RsRecordPrepare(record) < 0 ||
        !R0ModelRecordLayoutOf(record, &layout)) {
        UtDebugPrint("Model record refused: an empty model is made\n");
        return model;
    }

    // Bounds that cannot be prepared do not refuse the model; it simply has no volume.
    if (boundsRecord != nullptr && RsRecordPrepare(boundsRecord) >= 0) {
        model->bounds = R0BoundsFromRecord(boundsRecord);
        R0BoundsGetHeightfield(model->bounds); // loads a heightfield's grid
    }
    if (!LoadSections(model, bytes, layout)) {
        R0ModelDestroy(model);
        return nullptr;
    }

    switch (layout.kind) {
    case R0_MODEL_TEXTURE: {
        const uint32_t data = kHeader;
        model->levelCount = bytes[data + R0_MODEL_TEXTURE_LEVELS];
        model->texture = int32_t(ReadWord(bytes, data + R0_MODEL_TEXTURE_HANDLE));
        model->textureKey = ReadWord(bytes, data + R0_MODEL_TEXTURE_KEY);
        model->textureWords[0] = ReadWord(bytes, data + R0_MODEL_TEXTURE_WORDS);
        model->textureWords[1] = ReadWord(bytes, data + R0_MODEL_TEXTURE_WORDS + 4);
        // The key is looked up only when the stored handle is not positive; a positive handle is
        // kept as it is.
        if (model->textureKey != 0 && model->texture <= 0)
            model->texture = R0TextureFindByKey(model->textureKey);
        break;
    }
    case R0_MODEL_CHARACTER:
        if (!R0ModelMakeCharacter(model, bytes, layout)) {
            R0ModelDestroy(model);
            return nullptr;
        }
        break;
    case R0_MODEL_ENTITY:
        if (!MakeEntity(model, bytes, layout)) {
            R0ModelDestroy(model);
            return nullptr;
        }
        R0ModelMakeControllers(model, bytes, layout.animations);
        break;
    case R0_MODEL_FLIPBOOK:
        // Its frames first: binding knows a flip-book by them.
        model->frames = SharedFrames(bytes, layout);
        // The count follows the pointer, so a list that is empty or could not be made never leaves
        // a count without frames.
        model->frameCount = model->frames != nullptr ? layout.frameCount : 0;
        R0ModelMakeControllers(model, bytes, layout.animations);
        // Drawing skips a flip-book whose controller is negative, so the default of -1 has to be
        // replaced.
        model->controller = 0;
        break;
    default:
        break;
    }
    R0ModelIsAnimating(model);
    // Bone -1 with the enclosing sphere covers the whole model. Without an object or character the
    // outputs are untouched, and centre and radius keep their initial values.
    R0ModelComputeBounds(model, -1, &model->centre, &model->radius, 1);
    return model;
}

void R0ModelDestroy(R0Model* model) {
    if (model == nullptr)
        return;
    FreeEntity(model);
    R0ModelFreeCharacters(model);
    R0AnimListFree(model->controllers, model->controllerCount);
    R0ModelFreeOwnMaterials(model);
    R0BoundsDestroy(model->bounds);
    // Only the instance's own copy is released and freed. The shared list stays, since the
    // record's native pointer and other models may still use it.
    if (model->ownFrames != nullptr) {
        for (uint32_t i = 0; i < model->ownFrameCount; ++i)
            R0TextureRelease(model->ownFrames[i].texture);
        delete[] model->ownFrames;
    }
    if (model->texturePack != nullptr)
        R0TexturePackRelease(model->texturePack);
    for (R0BoneCallbackNode* node = model->boneCallbacks; node != nullptr;) {
        // The link is read before the node that holds it is deleted.
        R0BoneCallbackNode* next = node->next;
        delete node;
        node = next;
    }
    delete[] model->levelDistances;
    delete[] model->levelObjects;
    delete[] model->levelCharacters;
    delete model;
}

int32_t R0ModelGetType(const R0Model* model) {
    if (model == nullptr)
        return R0_MODEL_TYPE_TEXTURE;
    // Frames are tested first, and an empty model falls through to the texture type. A flip-book
    // record whose frame list is empty or could not be made therefore also reports the texture
    // type.
    if (model->frames != nullptr || model->ownFrames != nullptr)
        return R0_MODEL_TYPE_FLIPBOOK;
    if (model->character != nullptr)
        return R0_MODEL_TYPE_CHARACTER;
    if (model->object != nullptr)
        return R0_MODEL_TYPE_ENTITY;
    return R0_MODEL_TYPE_TEXTURE;
}

void R0ModelSetRenderMode(R0Model* model, int32_t mode) {
    if (model == nullptr)
        return;
    // Both bits are cleared before one is set, so the two modes are never on together through this
    // function.
    model->flags &= ~(R0_MODEL_FADE | R0_MODEL_SEE_THROUGH);
    if (mode == R0_MODEL_RENDER_SEE_THROUGH)
        model->flags |= R0_MODEL_SEE_THROUGH;
    else if (mode == R0_MODEL_RENDER_FADE)
        model->flags |= R0_MODEL_FADE;
}

int32_t R0ModelGetRenderMode(const R0Model* model) {
    if (model == nullptr)
        return R0_MODEL_RENDER_NORMAL;
    if (model->flags & R0_MODEL_SEE_THROUGH)
        return R0_MODEL_RENDER_SEE_THROUGH;
    if (model->flags & R0_MODEL_FADE)
        return R0_MODEL_RENDER_FADE;
    return R0_MODEL_RENDER_NORMAL;
}

int32_t R0ModelSelectLod(const R0Model* model, const R0Camera* camera, const R0Matrix* matrix) {
    if (model == nullptr || camera == nullptr || matrix == nullptr ||
        model->levelDistances == nullptr)
        return 0;
    MpVector3D eye;
    R0CameraGetEyePosition(camera, &eye);
    const MpVector3D at(matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]);
    // Both sides of the comparison are squared, which saves a square root. With stored distances
    // 100 and 400, a model 15 units away gives 225: 100 is not greater, 400 is, so the result is
    // 1. At 30 units, 900 passes both and the result is the count, 2. An exact match moves on to
    // the next level.
    const float distance = R0Vec3DistanceSquared(&eye, &at);
    for (int32_t i = 0; i < model->levelCount; ++i)
        if (model->levelDistances[i] > distance)
            return i;
    return model->levelCount;
}

void R0ModelSetLod(R0Model* model, int32_t level) {
    if (model == nullptr || level < 0 || model->levelCount == 0)
        return;
    // Level 0 is not in the arrays, so the highest valid level equals the count and level n sits
    // at index n - 1.
    const int32_t shown = std::min<int32_t>(level, model->levelCount);
    model->level = uint8_t(shown);
    if (shown == 0) {
        if (model->levelObject != nullptr)
            model->object = model->levelObject;
        if (model->levelCharacter != nullptr)
            model->character = model->levelCharacter;
        return;
    }
    // When the level has no object, the one shown so far stays, although the level number has
    // already been stored.
    if (model->levelObjects != nullptr && model->levelObjects[shown - 1] != nullptr)
        model->object = model->levelObjects[shown - 1];
    if (model->levelCharacters != nullptr && model->levelCharacters[shown - 1] != nullptr)
        model->character = model->levelCharacters[shown - 1];
}

int32_t R0ModelGetLod(const R0Model* model) {
    return model != nullptr ? model->level : 0;
}

void R0ModelSetColor(R0Model* model, const float colour[4]) {
    if (model == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        model->colour[i] = colour != nullptr ? colour[i] : 1.0f;
}

void R0ModelGetColor(const R0Model* model, float out[4]) {
    if (model == nullptr || out == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        out[i] = model->colour[i];
}

// ---- Flip-book frames ----

R0ModelFrame* R0ModelGetTextures(R0Model* model, uint32_t* outCount) {
    R0ModelFrame* frames = nullptr;
    uint32_t count = 0;
    if (model != nullptr && model->ownFrames != nullptr) {
        frames = model->ownFrames;
        count = model->ownFrameCount;
    } else if (model != nullptr && model->frames != nullptr) {
        frames = model->frames;
        count = model->frameCount;
    }
    if (outCount != nullptr)
        *outCount = count;
    return frames;
}

R0ModelFrame* R0ModelGetTextureEntry(R0Model* model, int32_t i) {
    uint32_t count = 0;
    R0ModelFrame* frames = R0ModelGetTextures(model, &count);
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned
    // number.
    if (frames == nullptr || i < 0 || uint32_t(i) >= count)
        return nullptr;
    return &frames[i];
}

int32_t R0ModelSetTexture(R0Model* model, int32_t i, int32_t handle) {
    if (R0ModelGetTextureEntry(model, i) == nullptr)
        return 1;
    if (model->ownFrames == nullptr) {
        model->ownFrames = new (std::nothrow) R0ModelFrame[model->frameCount];
        if (model->ownFrames == nullptr)
            return 1;
        std::memcpy(model->ownFrames, model->frames, model->frameCount * sizeof(R0ModelFrame));
        model->ownFrameCount = model->frameCount;
        // The shared frames hold no references, so each copied texture takes one here to match the
        // release on destruction.
        for (uint32_t f = 0; f < model->ownFrameCount; ++f)
            R0TextureAddRef(model->ownFrames[f].texture);
    }
    R0ModelFrame& frame = model->ownFrames[i];
    R0TextureRelease(frame.texture);
    R0TextureAddRef(handle);
    frame.texture = handle;
    // Zero in both sizes means not measured, so the next size query goes through the frames again.
    model->largestWidth = 0;
    model->largestHeight = 0;
    return 0;
}

void R0ModelSetFrame(R0Model* model, int32_t i) {
    if (model == nullptr)
        return;
    uint32_t count = 0;
    R0ModelGetTextures(model, &count);
    // With 8 frames, 12 becomes 7 and -3 becomes 0. Without frames the result is 0, which also
    // avoids computing a count of 0 minus 1.
    if (i < 0 || count == 0)
        i = 0;
    else if (uint32_t(i) >= count)
        i = int32_t(count - 1);
    model->frame = i;
}

void R0ModelGetMaxFrameSize(R0Model* model, uint32_t* outWidth, uint32_t* outHeight) {
    uint32_t count = 0;
    R0ModelFrame* frames = R0ModelGetTextures(model, &count);
    // Frames are null for a null model, so this test also guards the reads of the model after it.
    if (frames != nullptr && model->largestWidth == 0 && model->largestHeight == 0) {
        // Width and height are maximised separately: frames of 64x16 and 32x48 give 64x48, a size
        // that no single frame needs to have.
        for (uint32_t i = 0; i < count; ++i) {
            model->largestWidth =
                std::max(model->largestWidth, R0TextureGetWidth(frames[i].texture));
            model->largestHeight =
                std::max(model->largestHeight, R0TextureGetHeight(frames[i].texture));
        }
    }
    if (outWidth != nullptr)
        *outWidth = model != nullptr ? model->largestWidth : 0;
    if (outHeight != nullptr)
        *outHeight = model != nullptr ? model->largestHeight : 0;
}
