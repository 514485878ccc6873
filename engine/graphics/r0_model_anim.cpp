// A model's animation controllers: made from the record's animation list,
// found by index, name or key, started, and a flip-book's frame textures.
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_texture.h"
#include "engine/util/ut_key.h"

#include <cstring>

namespace {

// Every lookup by index in these functions passes through this check. A null result covers both an
// index out of range and a slot in the list that holds no controller, so callers test only the
// pointer.
R0AnimController* ControllerAt(const R0Model* model, int32_t i) {
    if (model == nullptr || model->controllers == nullptr || i < 0 || i >= model->controllerCount)
        return nullptr;
    return model->controllers[i];
}

// Stopped, with no current time.
void Reset(R0AnimController* controller) {
    controller->state &= ~R0_ANIM_RUNNING;
    controller->currentStep = -1;
}

// The bone results the model's bone callbacks stored, handed to the
// character for the blend into the starting animation.
void TakeBoneResults(const R0Model* model, R0Character* character) {
    const R0CharacterPart* part = R0CharacterBonePart(model->levelCharacter);
    if (character == nullptr || part == nullptr || model->boneRecords == nullptr ||
        character->storedRotations == nullptr || character->storedPositions == nullptr)
        return;
    const R0CharacterPart* own = R0CharacterBonePart(character);
    const int32_t count =
        own != nullptr && own->boneCount < part->boneCount ? own->boneCount : part->boneCount;
    for (int32_t b = 0; b < count; ++b) {
        std::memcpy(&character->storedRotations[b], model->boneRecords[b], sizeof(PR_Quaternion));
        const MpVector3D& p = model->bonePositions[b];
        character->storedPositions[b] = {p.x, p.y, p.z};
    }
}

} // namespace

void R0ModelMakeControllers(R0Model* model, uint8_t* record, uint32_t animations) {
    if (model == nullptr || record == nullptr || animations == 0)
        return;
    // The list is a copy made from the record, and its length is written straight into the model.
    // When the copy fails the count is forced to 0, so the loop below and later lookups see an
    // empty list.
    model->controllers = R0AnimListCopy(record + animations, &model->controllerCount);
    if (model->controllers == nullptr)
        model->controllerCount = 0;
    for (int32_t i = 0; i < model->controllerCount; ++i)
        if (model->controllers[i] != nullptr)
            R0AnimBind(model->controllers[i], i, model);
}

int32_t R0ModelGetAnimCount(const R0Model* model) {
    return model != nullptr && model->controllers != nullptr ? model->controllerCount : 0;
}

bool R0ModelIsAnimIndexValid(const R0Model* model, int32_t i) {
    return ControllerAt(model, i) != nullptr;
}

// This is more than a lookup: the controller found is also stopped and its step set to -1. Use
// R0ModelIsAnimIndexValid to test an index without disturbing a running animation.
R0AnimController* R0ModelGetAnimController(R0Model* model, int32_t i) {
    R0AnimController* controller = ControllerAt(model, i);
    if (controller != nullptr)
        Reset(controller);
    return controller;
}

R0AnimController* R0ModelStartAnim(R0Model* model, int32_t i, int32_t ignored, int32_t blendSteps) {
    (void)ignored;
    R0AnimController* controller = ControllerAt(model, i);
    if (controller == nullptr)
        return nullptr;
    // The bone results are taken before the controller is marked running, so that the blend starts
    // from the pose last stored. The coarsest level gets them as well, unless it is the character
    // already served.
    TakeBoneResults(model, model->character);
    R0Character* coarsest = model->levelCharacters != nullptr && model->levelCount > 0
                                ? model->levelCharacters[model->levelCount - 1]
                                : model->levelCharacter;
    if (coarsest != model->character)
        TakeBoneResults(model, coarsest);
    // The option bits stay; the controller runs from no current time.
    controller->state |= R0_ANIM_RUNNING;
    controller->currentStep = -1;
    // The blend length is scaled by the controller's own rate: 10 steps at a rate of 0.5 store
    // 5.0, and 0 steps store 0.
    controller->blendIn = float(blendSteps) * controller->rate;
    return controller;
}

int32_t R0ModelFindAnimByKey(const R0Model* model, uint32_t key) {
    if (model == nullptr)
        return R0_MODEL_NOT_FOUND;
    // The count comes from R0ModelGetAnimCount, which gives 0 when there is no list, so a null
    // list is passed with a matching length.
    return R0AnimFindByKey(model->controllers, R0ModelGetAnimCount(model), key);
}

int32_t R0ModelFindAnim(const R0Model* model, const char* name) {
    if (name == nullptr)
        return R0_MODEL_NOT_FOUND;
    return R0ModelFindAnimByKey(model, UtDictKeyFromName(name));
}

int32_t R0ModelGetAnimLength(const R0Model* model, int32_t i) {
    const R0AnimController* controller = ControllerAt(model, i);
    return controller != nullptr ? controller->length : 0;
}

int32_t R0ModelGetFrameTexture(R0Model* model, int32_t i, int32_t offset) {
    // Fetching the controller this way also stops it, so asking for a frame's texture halts that
    // animation.
    R0AnimController* controller = R0ModelGetAnimController(model, i);
    if (controller == nullptr)
        return 0;
    const R0ModelFrame* frame =
        R0ModelGetTextureEntry(model, int32_t(controller->firstFrame) + offset);
    if (frame == nullptr || frame->texture <= 0)
        return 0;
    // The texture is returned with a reference added for the caller, who has to give it back. A
    // result of 0 carries no reference.
    R0TextureAddRef(frame->texture);
    return frame->texture;
}
