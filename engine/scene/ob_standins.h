// Entry points of the collision and physics managers that are not built yet.
// Whoever builds the real function removes it here and from ob_standins.cpp.
#pragma once

#include "engine/scene/ob_base.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <string>
#include <vector>

int32_t ClCollisionManagerInit(uint32_t applicationValue);
void ClCollisionManagerShutDown();
int32_t MpPhysicsManagerReset(uint32_t applicationValue);
void MpPhysicsManagerResetLevel();
// The frame's collision step.
void ClCollisionManagerUpdate(uint32_t unused);
// Physics pass 1 or 2: that update operation of every module of the active
// module list, in list order; nothing without a list.
void MpPhysicsManagerUpdate(int32_t pass);
// Level set-up: collision at activation; physics builds the pending module
// list on the loader thread, makes it the active one at activation, or
// forgets it after a failed background load.
int32_t ClCollisionManagerSetupLevel();
int32_t MpPhysicsManagerSetupNextLevel();
int32_t MpPhysicsManagerSetupLevel();
void MpPhysicsManagerDiscardPending();

// Scene-object classes and collision queries the script natives call. Each
// stand-in keeps the state its operations touch, so callers can be checked
// against it; the scene-object issue replaces them.

class UiItem;
struct R0Texture;

// Results of the object layer.
enum : int32_t {
    OB_ERROR_MISSING = -3,
    OB_ERROR_NOT_FOUND = -6,
    OB_ERROR_NO_RENDER_CAMERA = -1100,
    OB_ERROR_NO_MODEL = -1300,
    OB_ERROR_NOT_ON_SPLINE = -1400,
    OB_ERROR_ANIM_STATE = -1004,
    OB_CAMERA_TEXT_QUEUED = -7001,
};

// The coordinate space of world positions.
constexpr int32_t OB_SPACE_WORLD = 2;

// Animation track states.
enum : uint8_t {
    OB_ANIM_STOPPED = 0,
    OB_ANIM_PLAYING = 1,
    OB_ANIM_PAUSED = 3,
};

class ObPosition : public ObBase {
  public:
    ObPosition() = default;
    // Channels and the listener that follow it let it go.
    ~ObPosition() override;
    uint32_t GetClass() const override { return OB_POSITION; }
    virtual int32_t SetPositionXYZ(float x, float y, float z, int32_t space);
    virtual int32_t GetPosition(MpVector3D* out, int32_t space);
    virtual int32_t MoveByXYZ(float x, float y, float z, int32_t space);
    virtual int32_t RotateAroundX(float angle);
    virtual int32_t RotateAroundY(float angle);
    virtual int32_t RotateAroundZ(float angle);
    virtual int32_t RotateAroundXY(float first, float second, MpVector3D vector);
    virtual int32_t RotateAroundXYZ(float x, float y, float z);
    virtual int32_t GetOrientationAt(MpVector3D* out);
    virtual MpVector3D GetOrientationUpVec();
    virtual int32_t SetOrientation(MpVector3D at, MpVector3D up);
    virtual int32_t GetScale(MpVector3D* out);
    // Own item, else the nearest positioned ancestor's.
    virtual UiItem* GetUiItem();
    // Place on the parent spline in unit 0, 1 or 2.
    virtual float GetPositionOnSpline(int32_t unit);
    virtual int32_t SetPositionOnSpline(float place, int32_t unit);
    virtual int32_t MoveOnSpline(float distance, int32_t mode);

    MpVector3D position{0, 0, 0};
    MpVector3D angles{0, 0, 0};
    MpVector3D at{0, 0, 1};
    MpVector3D up{0, 1, 0};
    MpVector3D scale{1, 1, 1};
    uint32_t uiItemHandle = 0; // its own item, kept by handle
    float splinePlace = 0;
    bool collisionModel = false;
    int32_t attachBone = -1;          // parent bone it hangs from
    int32_t attachChildBone = -1;     // its own bone at the attachment
    uint32_t attachNode = 0xFFFFFFFF; // parent node it hangs from
    bool inheritsTransform = false;   // follows its parent's node transform
};

class ObDraw : public ObPosition {
  public:
    static constexpr int32_t MATERIALS = 4;
    uint32_t GetClass() const override { return OB_DRAW; }
    virtual uint8_t GetVisibility();
    virtual int32_t SetVisibility(bool visible);
    virtual uint8_t GetFaceCamera();
    virtual int32_t SetFaceCamera(uint32_t flags);
    virtual int32_t FindBoneID(const UtString& name, int32_t* index);
    virtual int32_t GetBoneWorldPosition(int32_t index, MpVector3D* out);
    virtual R0Texture* GetTexture(int32_t material, uint8_t flag);
    virtual int32_t SetTexture(int32_t material, uint8_t flag, R0Texture* texture);
    virtual int32_t AttachToBone(ObPosition* child, int32_t bone);
    virtual int32_t AttachToBoneAt(ObDraw* child, int32_t bone, int32_t childBone);
    // Adds the child at the node: it keeps the node, inherits this object's
    // transform and sits at (0, 0, 0) in parent space. AddChild's result.
    virtual int32_t AttachChildToNode(ObPosition* child, uint32_t node);

    bool visible = true;
    uint32_t faceCamera = 0;
    bool model = false; // has a model
    const char* const* boneNames = nullptr;
    int32_t boneCount = 0;
    R0Texture* textures[MATERIALS] = {};
};

class ObAnim : public ObDraw {
  public:
    uint32_t GetClass() const override { return OB_ANIM; }
    virtual void GetAnimID(int32_t* out);
    virtual void GetAnimKey(int32_t* out);
    virtual void GetAnimOffset(float* out);
    virtual void GetAnimLoopCount(int32_t* out);
    virtual void GetAnimTimeScale(float* out);
    virtual int32_t SetAnimOffset(float offset);
    virtual int32_t SetAnimLoopCount(int32_t count);
    virtual int32_t SetAnimTimeScale(float scale);
    virtual uint32_t GetAnimState();
    virtual uint32_t GetTUVAnimState();
    virtual int32_t StartAnim(int32_t id, float offset, uint16_t loops, float scale);
    // Resumes the current animation: a paused track plays on, any other
    // state gives -1004.
    virtual int32_t RestartAnim();
    virtual int32_t ChangeAnim(int32_t id, float offset, int32_t transition, uint16_t loops,
                               float scale);
    virtual int32_t StopAnim();
    virtual int32_t StartTUVAnim(int32_t id, float offset, uint16_t loops, float scale);
    virtual int32_t RestartTUVAnim();
    virtual int32_t StopTUVAnim();
    // By number: ids 0 to the animation count - 1; by name: the animation
    // names. 0 with the id written, -6 when none matches.
    virtual int32_t FindAnimID(int32_t number, int32_t* id);
    virtual int32_t FindAnimID(const UtString& name, int32_t* id);

    int32_t animId = -1;
    int32_t animKey = 0;
    float animOffset = 0;
    int32_t loopCount = 0;
    float timeScale = 1;
    int32_t transition = 0;
    uint8_t animState = OB_ANIM_STOPPED;
    int32_t tuvId = -1;
    uint8_t tuvState = OB_ANIM_STOPPED;
    const char* const* animNames = nullptr;
    int32_t animCount = 0;
};

class ObSpline : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_SPLINE; }
    // The point at the parameter: a straight spline along x.
    virtual int32_t GetPositionAt(float parameter, MpVector3D* out);
    // Adds the child at that offset along the spline.
    virtual int32_t AddChild(ObPosition* child, float offset);
    using ObBase::AddChild;
    // Adds the child at a position along the spline with a zero offset.
    virtual int32_t AttachChildAtPosition(ObPosition* child, float place);
};

// A level's world: a drawn object whose record also holds the world's
// own fields.
class ObWorld : public ObDraw {
  public:
    uint32_t GetClass() const override { return OB_WORLD; }
};

// A group: its members, listed in the "GrFm" record named by its
// sub-record list, become its children when it is made.
class ObGroup : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_GROUP; }
};

class ObEmitter : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_EMITTER; }
    virtual int32_t SetEmitterOnOff(bool on);
    virtual bool EmitterIsOn();
    bool emitting = false;
};

class ObCamera : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_CAMERA; }
    virtual int32_t SetOnOff(bool on);
    // Foreground and background text colours, RGBA.
    virtual int32_t SetTextColors(const float first[4], const float second[4]);
    // Hands the text to the camera-text drawing: 0, or -1100 without a
    // render camera.
    virtual int32_t DrawText(const UtString& text, int32_t x, int32_t y);

    bool renderCamera = false;
    bool on = false;
    float textColors[2][4] = {};
    UtString lastText;
    int32_t textX = 0, textY = 0;
};

class ObLight : public ObPosition {
  public:
    uint32_t GetClass() const override { return OB_LIGHT; }
    // Switches the light; never on while "DisableLights" is set.
    virtual int32_t SetOn(bool on);
    bool lit = false;
};

struct ClContact {
    MpVector3D point;
    MpVector3D normal;
};

class ClContactInfo {
  public:
    ClContactInfo() = default;
    explicit ClContactInfo(uint32_t capacity);
    virtual ~ClContactInfo();
    ClContactInfo(const ClContactInfo&) = delete;
    ClContactInfo& operator=(const ClContactInfo&) = delete;
    void SetResultFlags(uint32_t flags) { resultFlags = flags; }
    // Record i, null outside the records.
    ClContact* GetContact(int32_t i);
    // The normal of record i, null outside the records.
    MpVector3D* GetNormal(int32_t i);

    uint32_t resultFlags = 0;
    uint32_t capacity = 0;
    uint32_t count = 0;
    ClContact* contacts = nullptr;
};

class ClCollisionManager {
  public:
    // 6002 hit (the contact info, when given, gets the end point with an up
    // normal), 6001 miss, -3 without collision model.
    static int32_t GetRayContactInfo(const MpVector3D& start, const MpVector3D& end,
                                     ObPosition* object, ClContactInfo* info, int32_t mode);
};

enum : int32_t {
    CL_RAY_HIT = 6002,
    CL_RAY_MISS = 6001,
};

// The rigid-body entity as the resource manager's physics settings reach
// it; each setter returns 0. The stand-in records the calls in order.
class MpPhysicsEntity {
  public:
    virtual ~MpPhysicsEntity() = default;
    virtual int32_t SetConstantForce(const MpVector3D& force) { return Note("force", force.x); }
    virtual int32_t SetGravity(int32_t on) { return Note("gravity", float(on)); }
    virtual int32_t SetMass(float value) { return Note("mass", value); }
    virtual int32_t SetDensity(float value) { return Note("density", value); }
    virtual int32_t SetExtraParameter1(float value) { return Note("extra1", value); }
    virtual int32_t SetExtraParameter2(float value) { return Note("extra2", value); }
    virtual int32_t SetExtraParameter3(float value) { return Note("extra3", value); }
    virtual int32_t SetExtraParameter4(float value) { return Note("extra4", value); }
    virtual int32_t ResetFriction() { return Note("resetfriction", 0); }
    virtual int32_t SetFriction(float value) { return Note("friction", value); }
    virtual int32_t SetRestitution(float value) { return Note("restitution", value); }
    virtual int32_t SetLinearDamping(float value) { return Note("lineardamping", value); }
    virtual int32_t SetAngularDamping(float value) { return Note("angulardamping", value); }
    virtual int32_t SetVelocity(const MpVector3D& v) { return Note("velocity", v.x); }
    virtual int32_t SetAngularVelocity(const MpVector3D& v) { return Note("angularvelocity", v.x); }

    struct Call {
        std::string what;
        float value;
    };
    std::vector<Call> calls;

  protected:
    int32_t Note(const char* what, float value) {
        calls.push_back(Call{what, value});
        return 0;
    }
};
