// Drawable objects: a positioned object with a model.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObDraw : public ObPosition {
  public:
    ObDraw() { SetClassBits(OB_MASK_DRAW); }
    ObDraw(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    static constexpr int32_t MATERIALS = 4;
    uint32_t GetClass() const override { return OB_DRAW; }
    virtual uint8_t GetVisibility();
    virtual int32_t SetVisibility(bool visible);
    virtual uint8_t GetFaceCamera();
    virtual int32_t SetFaceCamera(uint32_t flags);
    virtual int32_t FindBoneID(const UtString& name, int32_t* index);
    virtual int32_t GetBoneWorldPosition(int32_t index, MpVector3D* out);
    // Texture handles (0 none).
    virtual int32_t GetTexture(int32_t material, uint8_t flag);
    virtual int32_t SetTexture(int32_t material, uint8_t flag, int32_t texture);
    virtual int32_t AttachToBone(ObPosition* child, int32_t bone);
    virtual int32_t AttachToBoneAt(ObDraw* child, int32_t bone, int32_t childBone);
    // Adds the child at the node (its parent bone): it inherits this object's
    // transform and sits at (0, 0, 0) in parent space. AddChild's result.
    virtual int32_t AttachChildToNode(ObPosition* child, uint32_t node);
    // The bone's world matrix: 0, -1300 without a model, -6 for a bone out
    // of range.
    int32_t GetBoneMatrix(int32_t bone, R0Matrix* out);

    bool visible = true;
    uint32_t faceCamera = 0;
    bool model = false; // has a model
    const char* const* boneNames = nullptr;
    int32_t boneCount = 0;
    int32_t textures[MATERIALS] = {};
    int32_t attachChildBone = -1; // its own bone at an attachment
};
