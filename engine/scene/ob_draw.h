// Drawable objects: a positioned object with something to draw.
//
// A drawable shows one model instance (owned; null for an object without
// one), which is also its collision mesh. Each update it offers itself to
// the graphics manager, which links it into the draw lists of the channels
// that may draw it through the drawable's own per-channel links; the frame
// pass then asks each channel's camera whether it sees the object and tells
// it to render. A new drawable is drawn by the first camera that asks,
// without a frustum test, so that it never misses its first frame.
//
// Most operations forward to the model: without one they answer -1300 (or
// the 0 the operation lists). Bones are those of a character model.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct GrRenderNode;
struct R0Model;
struct R0Material;
struct R0ModelVertexItem;
class ObCamera;
class ObDraw;

// Flags of drawables (the ObBase flags word).
enum : uint32_t {
    OB_FLAG_VISIBLE = 0x8,
    OB_FLAG_FACE_CAMERA = 0x10, // turns towards the camera's position
    OB_FLAG_CASTS_SHADOW = 0x20,
    OB_FLAG_RECEIVES_SHADOW = 0x40,
    OB_FLAG_FACE_SCREEN = 0x100,  // turns against the camera's view direction
    OB_FLAG_OVERLAY = 0x10000000, // drawn after the texts
};

// The object consulted around each draw of a drawable: PreRender answering
// false skips the draw and PostRender; PostRender follows the draw. Not
// owned by the drawable.
class ObRenderModule {
  public:
    virtual ~ObRenderModule() = default;
    virtual bool PreRender(ObDraw* object) = 0;
    virtual void PostRender(ObDraw* object) = 0;
};

// An object asked to adjust one bone's matrix (in world space) while the
// model computes its pose: a zero answer leaves the bone alone.
class ObBoneCallback {
  public:
    virtual ~ObBoneCallback() = default;
    virtual int32_t AdjustBone(ObDraw* object, int32_t bone, R0Matrix* matrix) = 0;
};

// Process-wide hooks run with every drawable: the created hook at the end of
// its construction, the destroyed hook first in its destruction.
using ObDrawHook = void (*)(ObDraw* object);
void ObDrawSetCreatedHook(ObDrawHook hook);
void ObDrawSetDestroyedHook(ObDrawHook hook);

class ObDraw : public ObPosition {
  public:
    // Without a record: visible, in every channel, without a model.
    ObDraw();
    // From the record as ObPosition takes it; the instance record adds the
    // drawable's flags (u16 at 0: 0x1 visible, 0x2 face the camera, 0x800
    // face the screen, 0x4 casts, 0x8 receives a shadow, 0x10 no culling),
    // the pose lock (76) and the channel mask (80). With two resource
    // references or more, the model is made from the second one's model
    // record and the first one's bounds.
    ObDraw(uint32_t typeId, void* element, const void* classData, void* subRecords,
           RsElementCache** cacheEntries);
    // The destroyed hook; the graphics manager forgets the object's links
    // into the current frame's draw lists; the buffers, the model, the bone
    // callback table and the attachment offset go.
    ~ObDraw() override;

    // Invisible at once (and no longer drawn as new), then ObBase's kill.
    int32_t Kill() override;
    uint32_t GetClass() const override { return OB_DRAW; }
    // -3 for null; a drawable child of this object leaves its attachment
    // bone and offset; then ObPosition's removal.
    int32_t RemoveChild(ObBase* child) override;
    // ObPosition's update; on success the drawn channels are cleared and the
    // object submits itself.
    int32_t Update(uint32_t frameArgument) override;

    // ---- Switches ----
    bool WasDrawn() const { return drawnChannels != 0; }
    virtual uint8_t GetVisibility();
    virtual int32_t SetVisibility(bool on);
    bool IsInChannel(int32_t channel) const;
    uint32_t GetChannelMask() const { return channelMask; }
    // Bits 0 to 31; another channel changes nothing.
    int32_t SetInChannel(int32_t channel, bool on);
    int32_t SetChannelMask(uint32_t mask);
    bool GetNoFog() const { return noFog != 0; }
    int32_t SetNoFog(bool on);
    bool GetNoCulling() const { return noCulling != 0; }
    int32_t SetNoCulling(bool on);
    bool IsOverlay() const { return (flags & OB_FLAG_OVERLAY) != 0; }
    int32_t SetOverlay(bool on);
    // The two facing modes exclude each other: switching one on switches
    // the other off.
    virtual uint8_t GetFaceCamera();
    virtual int32_t SetFaceCamera(bool on);
    uint8_t GetFaceScreen() const { return (flags & OB_FLAG_FACE_SCREEN) != 0 ? 1 : 0; }
    int32_t SetFaceScreen(bool on);
    bool GetCastsShadow() const { return (flags & OB_FLAG_CASTS_SHADOW) != 0; }
    int32_t SetCastsShadow(bool on);
    bool GetReceivesShadow() const { return (flags & OB_FLAG_RECEIVES_SHADOW) != 0; }
    int32_t SetReceivesShadow(bool on);

    // ---- Materials and textures (model forwards) ----
    // 0 none, 1 see-through, 2 fade; 0 without model.
    int32_t GetRenderMode();
    int32_t SetRenderMode(int32_t mode);
    // How the model is drawn while it stands between a camera and what the
    // camera follows (0 normally, 2 see-through); the model keeps it and
    // the renderer decides what it means. -1300 without model.
    int32_t SetOcclusionMode(int32_t mode);
    // 0 without model.
    int32_t GetOcclusionMode() const;
    uint32_t GetMaterialMode(int32_t material);
    int32_t OverrideMaterialMode(int32_t material, uint32_t mode);
    int32_t OverrideMaterialModeAll(uint32_t mode);
    int32_t SetMaterialMode(int32_t material, uint32_t mode);
    int32_t SetMaterialModeAll(uint32_t mode);
    // The active byte in the own list (made on first change), or in both
    // lists; the model then re-checks whether it animates.
    int32_t SetMaterialActive(int32_t material, bool on);
    int32_t SetMaterialsActive(bool on);
    int32_t SetSharedMaterialActive(int32_t material, bool on);
    int32_t SetSharedMaterialsActive(bool on);
    // The drawn object's render module (null: none); not owned.
    int32_t SetDrawFilter(ObRenderModule* filter);
    int32_t SetRenderModule(ObRenderModule* module) { return SetDrawFilter(module); }
    // RGBA tint; null sets white. 0 and nothing done without model.
    int32_t GetModelColor(float out[4]);
    int32_t SetModelColor(const float colour[4]);
    int32_t GetMaterialCount();
    // The index of the material of that name (compared in upper case): 0;
    // -1300 with index -1 when none (or without model).
    int32_t FindMaterialByName(const char* name, int32_t* index);
    // Entry i of the own list (made on demand) or of the shared list; null
    // without model or out of range.
    R0Material* GetOwnMaterial(int32_t material);
    R0Material* GetMaterial(int32_t material);
    // Texture handles (0 none). The material's texture, own list first (a
    // model without materials answers its single texture); 0 without model
    // or out of range.
    virtual int32_t GetTexture(int32_t material, uint8_t ignored);
    // In the own list; -1300 without model; an index out of range changes
    // nothing.
    virtual int32_t SetTexture(int32_t material, uint8_t ignored, int32_t texture);
    // In both lists; -1300 without model.
    int32_t SetSharedTexture(int32_t material, uint8_t ignored, int32_t texture);
    int32_t GetSharedTexture(int32_t material, uint8_t ignored);
    // The own material takes the shared material's texture again.
    int32_t ResetTexture(int32_t material, uint8_t ignored);
    // The model's level of detail: negative, or a model without levels,
    // changes nothing; 0 without model.
    int32_t GetDetailLevel();
    int32_t SetDetailLevel(int32_t level);
    R0Model* GetModel() const { return model; }

    // ---- Bones ----
    // 0 with the bone's index; -6 when the model has no bone of that name.
    virtual int32_t FindBoneID(const UtString& name, int32_t* index);
    // The bone's position in model space, times the scale when that is not
    // (1, 1, 1): 0, -1300 without model, -6 for a bone at or above the bone
    // count.
    int32_t GetBonePosition(int32_t bone, MpVector3D* out);
    // The same point in world space.
    virtual int32_t GetBoneWorldPosition(int32_t bone, MpVector3D* out);
    // The bone's matrix in model space x (scale x world matrix), or x world
    // matrix when the object is not scaled; the same errors. Children that
    // follow the bone are placed by it.
    int32_t GetBoneMatrix(int32_t bone, R0Matrix* out);
    // The callback (null: none) is asked to adjust the bone whenever the
    // model computes it: the bone's matrix goes to it in world space and
    // comes back into model space. 0, -1300 without model, -6 for a bone at
    // or above the bone count, -4 without memory for the callback table.
    int32_t SetBoneCallback(int32_t bone, ObBoneCallback* callback);

    // ---- Vertices and texture coordinates ----
    // (segment -1: all; material: a material table index, -1 all; level: a
    // level of detail, negative the level shown. Vertex records are 40
    // bytes: position, normal, colour channels, the fields the mask picks.)
    // The model's vertex count over all segments; 0 without model.
    int32_t GetVertexTotal();
    // The count of the selection, or with use last and an own buffer the
    // count of the latest read; 0 without model.
    int32_t GetVertexCount(int32_t segment, int32_t material, int32_t level, bool useLast);
    int32_t GetTexCoordCount(int32_t segment, int32_t ignored, int32_t level);
    // Reads the selection's vertices into *buffer. With use own, an own
    // buffer and a null *buffer: *buffer becomes the own buffer and *count
    // the latest read's count, the model is not asked; 0. Else a null
    // *buffer gets the own buffer (made on first use with room for all the
    // model's vertices; -4 and *count 0 when it cannot be); a given buffer
    // needs *count at least the selection's count (-6 and *count 0). Then
    // *count is the number read. -1300 without model.
    int32_t GetVertices(R0ModelVertexItem** buffer, int32_t* count, uint32_t mask, int32_t segment,
                        int32_t material, int32_t level, bool useOwn);
    // The same for coordinate set n into float pairs, with the own
    // texture-coordinate buffer.
    int32_t GetTexCoords(float** buffer, int32_t* count, int32_t set, int32_t segment,
                         int32_t material, int32_t level);
    // Writes the records back into the model (a null buffer: the own one,
    // -3 when there is none); -6 when the capacity (the own buffer's room
    // for a null buffer) is below the selection's count; -1300.
    int32_t SetVertices(const R0ModelVertexItem* buffer, int32_t capacity, uint32_t mask,
                        int32_t segment, int32_t material, int32_t level);
    int32_t SetTexCoords(const float* buffer, int32_t capacity, int32_t set, int32_t segment,
                         int32_t material, int32_t level);

    // ---- Attachments ----
    // ObPosition's AddChild; the child follows the bone (its parent bone),
    // inherits this object's transform and sits at the position in parent
    // space.
    int32_t AttachChildAtBone(ObPosition* child, const MpVector3D& position, int32_t bone);
    int32_t AttachChildAtBone(ObPosition* child, int32_t bone);
    // AttachChildAtBone at the parent bone; on success the child's own bone
    // is aligned with it (UpdateBoneAttachment; a child that cannot align
    // stays attached at the bone). The attachment's result.
    int32_t AttachChildToBone(ObDraw* child, int32_t parentBone, int32_t childBone);
    // The same, the child keeping a copy of the offset applied to its bone.
    int32_t AttachChildToBoneWithOffset(ObDraw* child, int32_t parentBone, int32_t childBone,
                                        const R0Matrix& offset);
    // Names kept for their callers.
    int32_t AttachToBone(ObPosition* child, int32_t bone) { return AttachChildAtBone(child, bone); }
    int32_t AttachToBoneAt(ObDraw* child, int32_t bone, int32_t childBone) {
        return AttachChildToBone(child, bone, childBone);
    }
    int32_t AttachChildToNode(ObPosition* child, uint32_t node) {
        return AttachChildAtBone(child, int32_t(node));
    }
    // For a child attached with its own bone to a parent bone: its local
    // matrix becomes the rigid inverse of its bone's matrix (translation
    // times its scale, after the offset), so that its bone sits on the
    // parent's bone. 0 (nothing to do when not so attached), -1300, -6.
    int32_t UpdateBoneAttachment();

    // ---- Drawing ----
    // Offers the object to the graphics manager unless it is invisible or
    // inside a UI interface; the bounding sphere is computed anew. 0.
    int32_t Submit();
    // The channels whose cameras may see it: the channel mask while its
    // first draw is pending; 0 when invisible; in a world sector the drawn
    // channels; else the channels whose camera's frustum meets its bounds
    // (every camera's with no culling); always within the channel mask.
    uint32_t GetVisibleChannels();
    // Asked by the frame pass with the matrix it will be drawn at: a
    // pending first draw and no culling pass without a test (the first
    // draw then is done); in a world sector its sector must have been seen
    // by the camera's channel in this frame; else the bounding sphere must
    // meet the camera's frustum. A camera that sees it is added to the
    // drawn channels.
    bool IsVisibleToCamera(ObCamera* camera, const R0Matrix& matrix);
    // The model at the world matrix (turned to face the camera or the
    // screen when asked; a camera at the object, or looking along its up
    // row, keeps the object's rotation) with the object's scale, when the
    // camera sees it; a no-fog object switches the camera's fog off for the
    // draw; the draw filter may skip it. 0, -3 for a null camera, or the
    // world matrix's error.
    virtual int32_t Render(ObCamera* camera);
    // The matrix Render draws at for the camera: the world matrix, its
    // rotation turned to face the camera or the screen when asked.
    int32_t ComputeRenderMatrix(ObCamera* camera, R0Matrix* out);
    // For shadow receivers: the model, when visible and not facing the
    // camera, if the box around its bounding sphere meets the shadow map's
    // volume. 0, or the world matrix's error.
    virtual int32_t RenderShadowMap(ObCamera* camera);
    // The model takes the level of detail for the squared distance from the
    // camera's render camera (null, or a camera without one: the current
    // render camera) to the object. 0, or the world matrix's error.
    int32_t UpdateDetailLevel(ObCamera* camera);
    // The world-space sphere of the model's bounds through the matrix and
    // the scale (a point at the matrix's translation without model); the
    // bounds are valid.
    void ComputeBoundingSphere(const R0Matrix& matrix, MpVector3D* centre, float* radius);

    // The link of the channel in the graphics manager's draw lists (clamped
    // to the capacity; raises the used count); null without links.
    GrRenderNode* GetDrawLink(int32_t channel);

    // Fields, in order.
    GrRenderNode* drawLinks = nullptr; // one per channel of the capacity
    uint32_t drawLinkCapacity = 0;
    uint32_t drawLinkCount = 0;
    uint32_t drawnChannels = 0; // channels that drew it this frame
    uint32_t channelMask = 0xFFFFFFFF;
    MpVector3D boundingCentre;
    float boundingRadius = 0;
    R0Model* model = nullptr;
    R0ModelVertexItem* vertexBuffer = nullptr; // 40-byte records
    float* texCoordBuffer = nullptr;           // (u, v) pairs
    uint32_t vertexCount = 0;                  // of the latest vertex read
    ObBoneCallback** boneCallbacks = nullptr;
    int32_t boneCallbackCount = 0;
    uint8_t firstDrawPending = 1;
    uint8_t noCulling = 0;
    uint8_t boundsValid = 0;
    uint8_t noFog = 0;
    int32_t attachmentBone = -1; // its own bone aligned with the parent's
    R0Matrix* attachmentOffset = nullptr;
    ObRenderModule* drawFilter = nullptr;
    // Bookkeeping of the own buffers: the items each has room for.
    uint32_t vertexRoom = 0;
    uint32_t texCoordRoom = 0;

  private:
    void InitDraw(const void* classData);
    // The sphere of the model's bounds at the matrix, not kept.
    void WorldSphere(const R0Matrix& matrix, MpVector3D* centre, float* radius) const;
    // Whether its sector was seen in this frame by a camera of the bit.
    bool SectorSeenBy(uint32_t channelBit) const;
    void CreateModel();
    int32_t Switch(uint32_t bit, bool on) {
        flags = on ? flags | bit : flags & ~bit;
        return OB_OK;
    }
};
