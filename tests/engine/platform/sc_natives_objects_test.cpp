// The natives of scene objects, collision, render channels, interface items
// and screens, against the services they call.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/render/pr_char_library.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_key.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/character_model_record.h"
#include "tests/support/gr_channels.h"
#include "tests/support/headless_screen.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/native_caller.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Natives that need the address answer -3 to it; one that does not, such as
// SnSoundManagerSet3DPosition when given an object, ignores it.
constexpr int32_t BAD = NativeCaller::BAD_ADDRESS;

// Handles of each class, as argument cells.
int32_t Obj(ObBase* object) {
    // Arguments are signed 32-bit cells, so the cast carries the handle's bits over and the tests
    // cast back to unsigned before resolving. Asking twice for one object gives the same handle;
    // comparisons such as UiItemGetObject against Obj(&holder) rely on that.
    return static_cast<int32_t>(R0HandleCreateObject(object));
}
int32_t H(UiInterface* ui) {
    return static_cast<int32_t>(R0HandleCreateUiInterface(ui));
}
// A pointer to a UiControl, UiText or UiEditControl converts to its UiItem base and lands here
// too, so these kinds share one class of handle.
int32_t H(UiItem* item) {
    return static_cast<int32_t>(R0HandleCreateUiItem(item));
}
int32_t H(ClContactInfo* contact) {
    return static_cast<int32_t>(R0HandleCreateContact(contact));
}
int32_t TextureHandle(int32_t texture) {
    return static_cast<int32_t>(R0HandleCreateTexture(texture));
}
int32_t H(R0Font* font) {
    return static_cast<int32_t>(R0HandleCreateFont(font));
}

// Fixture for the natives that need no sound system. A new instance per test gives a fresh
// NativeCaller, whose cells hold the vectors, texts and outputs passed by address. Record
// preparers and graphics channels outlive a test, so a test that sets one clears it again.
class ScObjectNativesTest : public ::testing::Test {
  protected:
    // An earlier test may have left another heap current: ContactRecordsAndRays selects heap 1
    // part way, and a failed ASSERT there returns before it switches back.
    void SetUp() override { R0MemSetCurrentHeap(0); }
    NativeCaller n_;
};

TEST_F(ScObjectNativesTest, IdentityOfAnyObject) {
    ObBase base;
    base.typeId = 12;
    base.typeKey = 0xABC;
    // Also the id asked of ObGetObject below, which still answers 0: setting the field does not
    // make an object findable.
    base.instanceId = 3;
    base.instanceKey = 0x99;
    int32_t b = Obj(&base);
    // Handle 0 is answered differently from native to native: 0xFFFF for the class, -1 for the
    // type, -3 for the parent. The last keeps "no object" apart from the 0 that an object without
    // a parent gives.
    EXPECT_EQ(n_.Call("ObObjectGetClass", {0}), 0xFFFF);
    EXPECT_EQ(n_.Call("ObObjectGetType", {0}), -1);
    EXPECT_EQ(n_.Call("ObObjectGetParent", {0}), -3);
    EXPECT_EQ(n_.Call("ObObjectGetClass", {b}), OB_BASE);
    EXPECT_EQ(n_.Call("ObObjectGetType", {b}), 12);
    EXPECT_EQ(n_.Call("ObObjectGetTypeKey", {b}), 0xABC);
    EXPECT_EQ(n_.Call("ObObjectGetID", {b}), 3);
    EXPECT_EQ(n_.Call("ObObjectGetIDKey", {b}), 0x99);
    EXPECT_EQ(n_.Call("ObObjectGetParent", {b}), 0);
    ObCamera camera;
    EXPECT_EQ(n_.Call("ObObjectGetClass", {Obj(&camera)}), OB_CAMERA);
    // No records yet: nothing to find or create.
    EXPECT_EQ(n_.Call("ObGetObject", {3}), 0);
    EXPECT_EQ(n_.Call("ObObjectCreate", {5}), 0);
    EXPECT_EQ(n_.Call("RsResourceManagerGetResourceID", {5}), -1);
}

TEST_F(ScObjectNativesTest, AKilledOrDestroyedObjectIsRefused) {
    ObPosition* object = new ObPosition();
    EvEventQueue queue; // queued, a kill waits for the next walk
    queue.AddObject(object);
    int32_t o = Obj(object);
    EXPECT_EQ(n_.Call("ObObjectSetPosition", {o, n_.Vec(1, 2, 3), 0}), 0);
    EXPECT_EQ(n_.Call("ObObjectDelete", {o}), 0);
    // The kill marks the object but leaves it in memory, so its handle still leads to it and the
    // natives have to look at the flag.
    EXPECT_NE(object->flags & OB_FLAG_DEAD, 0u);
    EXPECT_EQ(n_.Call("ObObjectSetPosition", {o, n_.Vec(4, 5, 6), 0}), -3);
    // The dictionary native answers 0 even for a dead object, so the refusal shows in the missing
    // key and not in the result.
    EXPECT_EQ(n_.Call("UtDictSetS32", {o, 1, 1}), 0);
    EXPECT_FALSE(object->HasKey(1));
    EXPECT_EQ(object->GetPositionVec(OB_SPACE_WORLD).x, 1.0f);
    delete object;
    // The destructor dropped the handle, so the old number now belongs to no class. Deleting
    // through it again answers 0, not an error.
    EXPECT_EQ(R0HandleGetClass(static_cast<uint32_t>(o)), R0_HANDLE_CLASS_NONE);
    EXPECT_EQ(n_.Call("ObObjectGetClass", {o}), 0xFFFF);
    EXPECT_EQ(n_.Call("ObObjectDelete", {o}), 0);
}

// Handle arguments after the first are checked as well: one of another class
// is refused (or, where the argument is optional, taken as none) and nothing
// changes.
TEST_F(ScObjectNativesTest, FurtherHandleArgumentsOfAnotherClassAreRefused) {
    ObDraw draw;
    ObPosition target;
    // Gives the target something that counts as a collision model. Without one the ray native
    // answers -3 for the target itself, as it does for the bare object in ContactRecordsAndRays,
    // and the case with a drawable as contact record would prove nothing.
    const uint32_t model = 0;
    target.SetCollisionModel(&model);
    UiInterface* ui = new UiInterface();
    UiItem* item = new UiItem();
    ClContactInfo contact(1);
    int32_t d = Obj(&draw), t = Obj(&target);
    int32_t u = H(ui), i = H(item);
    // A live handle, so it is refused for its class and not for being stale. In the second ray
    // case a contact is what the argument calls for, so the drawable is the wrong handle there.
    int32_t wrong = H(&contact);
    int32_t start = n_.Vec(0, 0, 0), end = n_.Vec(1, 1, 1);
    // Argument counts differ from row to row, hence CallCells with a vector. UtDictSetDict reports
    // 0 though it stores nothing, which is why key 5 is looked up afterwards.
    const struct {
        const char* name;
        std::vector<int32_t> args;
        int32_t result;
    } cases[] = {
        {"ObObjectAddChild", {d, wrong, 0, -1, -1}, -3},
        {"ObObjectRemoveChild", {d, wrong}, -3},
        {"ObObjectSetTexture", {d, 1, 0, wrong}, -3},
        {"UiInterfaceAdd", {u, wrong}, -3},
        {"UiInterfaceRemove", {u, wrong}, -3},
        {"UiItemSetObject", {i, wrong}, -3},
        {"GrGraphicsManagerAddIntrBefore", {2, u, wrong}, -3},
        {"ClCollisionManagerGetRayContactInfo", {start, end, wrong, 0, 0}, -3},
        {"ClCollisionManagerGetRayContactInfo", {start, end, t, d, 0}, -3},
        {"UtDictSetDict", {d, 5, wrong}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(n_.CallCells(c.name, c.args), c.result) << c.name;
    // The codes alone do not show that nothing changed, so the targets are read back.
    EXPECT_EQ(n_.Call("UiInterfaceSizeOf", {u}), 0);
    EXPECT_EQ(n_.Call("UiItemGetObject", {i}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetTexture", {d, 1, 0}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), nullptr);
    EXPECT_FALSE(draw.HasKey(5));
    EXPECT_EQ(R0HandleResolveContact(static_cast<uint32_t>(wrong)), &contact);
    // The refused UiInterfaceAdd left the item outside the interface, so both are the test's to
    // delete.
    delete item;
    delete ui;
    R0HandleReleaseObject(&contact);
}

TEST_F(ScObjectNativesTest, PositionOrientationAndScale) {
    ObBase plain;
    ObPosition p;
    int32_t b = Obj(&plain), o = Obj(&p);
    EXPECT_EQ(n_.Call("ObObjectRotateAroundY", {b, FloatCell(1)}), -3);
    EXPECT_EQ(n_.Call("ObObjectSetPosition", {o, n_.Vec(1, 2, 3), 2}), 0);
    // The move is added to the position: (1, 2, 3) plus (1, 1, 1) gives z = 4 below. Setting,
    // moving and reading use the same space, so no conversion enters the result.
    EXPECT_EQ(n_.Call("ObObjectMove", {o, n_.Vec(1, 1, 1), 2}), 0);
    int32_t v = n_.Vec(0, 0, 0);
    EXPECT_EQ(n_.Call("ObObjectGetPosition", {o, v, 2}), 0);
    EXPECT_EQ(n_.ReadVec(v).z, 4.0f);
    EXPECT_EQ(n_.Call("ObObjectGetPosition", {o, BAD, 2}), -3);
    EXPECT_EQ(n_.Call("ObObjectRotateAroundY", {o, FloatCell(0.5f)}), 0);
    EXPECT_NEAR(p.GetOrientationAtVec().x, -std::sin(0.5f), 1e-6);
    // The three-angle native turns about each axis by its one angle.
    ObPosition same;
    // A second object goes through the same turns by direct method calls and serves as the
    // reference. The native gets one angle and uses it for three, so FloatCell(1) must match
    // RotateAroundXYZ(1, 1, 1).
    same.RotateAroundY(0.5f);
    same.RotateAroundXYZ(1, 1, 1);
    EXPECT_EQ(n_.Call("ObObjectRotateAroundXYZ", {o, FloatCell(1)}), 0);
    EXPECT_NEAR(p.GetOrientationAtVec().x, same.GetOrientationAtVec().x, 1e-6);
    EXPECT_NEAR(p.GetOrientationUpVec().z, same.GetOrientationUpVec().z, 1e-6);
    EXPECT_EQ(n_.Call("ObObjectRotateAroundXY", {o, FloatCell(2), FloatCell(3), n_.Vec(0, 0, 1)}),
              0);
    same.RotateAroundXY(2, 3, MpVector3D(0, 0, 1));
    EXPECT_NEAR(p.GetOrientationAtVec().y, same.GetOrientationAtVec().y, 1e-6);
    // Sets the orientation outright from two vectors at right angles, so they come back as given
    // whatever the earlier turns were.
    EXPECT_EQ(n_.Call("ObObjectSetOrientation", {o, n_.Vec(1, 0, 0), n_.Vec(0, 0, 1)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetOrientationAt", {o, v}), 0);
    EXPECT_EQ(n_.ReadVec(v).x, 1.0f);
    EXPECT_EQ(n_.Call("ObObjectGetOrientationUp", {o, v}), 0);
    EXPECT_EQ(n_.ReadVec(v).z, 1.0f);
    EXPECT_EQ(n_.Call("ObObjectGetScale", {o, v}), 0);
    // The up vector just read left y at 0 in the same cells, so a 1 here shows that the getter
    // wrote the scale.
    EXPECT_EQ(n_.ReadVec(v).y, 1.0f);
}

// Each single-axis native turns its own axis only, by the angle given.
TEST_F(ScObjectNativesTest, SingleAxisRotations) {
    const struct {
        const char* name;
        int row; // of the axis
    } cases[] = {
        {"ObObjectRotateAroundX", 0}, {"ObObjectRotateAroundY", 1}, {"ObObjectRotateAroundZ", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObPosition p;
        ObBase plain;
        EXPECT_EQ(n_.Call(c.name, {Obj(&p), FloatCell(0.25f)}), 0);
        EXPECT_EQ(n_.Call(c.name, {Obj(&p), FloatCell(0.5f)}), 0);
        // The same as one turn by the sum about that axis.
        ObPosition once;
        EXPECT_EQ(n_.Call(c.name, {Obj(&once), FloatCell(0.75f)}), 0);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(p.localMatrix.m[row][col], once.localMatrix.m[row][col], 1e-6);
        // The turned axis is the only one left in place.
        EXPECT_EQ(p.localMatrix.m[c.row][c.row], 1.0f);
        // The next axis does move: for Z (row 2) this is row 0, whose diagonal becomes cos 0.75,
        // about 0.73. Without this check a native that did nothing would pass.
        EXPECT_NE(p.localMatrix.m[(c.row + 1) % 3][(c.row + 1) % 3], 1.0f);
        EXPECT_EQ(n_.Call(c.name, {Obj(&plain), FloatCell(1)}), -3);
    }
}

TEST_F(ScObjectNativesTest, HierarchyAndSplines) {
    ObSpline spline;
    // A line 10 long along x, evenly parametrised (tangents of the chord).
    const float ends[] = {0, 0, 0, 10, 0, 0};
    const float parameters[] = {0, 1};
    spline.spline = R0SplineCreate(2, ends, nullptr, parameters, 0, 10);
    ASSERT_NE(spline.spline, nullptr);
    // Tangents equal to the chord make x grow evenly, as 10 times the parameter. The later numbers
    // count on it: 0.29 lies 2.9 along and 0.4 gives x = 4.
    for (uint32_t i = 0; i < 2; ++i)
        spline.spline->keys[i].position->inTangent = spline.spline->keys[i].position->outTangent =
            MpVector3D(10, 0, 0);
    ObPosition child, other;
    ObDraw draw, drawChild;
    ObPosition positioned;
    ObBase plain;
    int32_t s = Obj(&spline), c = Obj(&child), d = Obj(&draw), dc = Obj(&drawChild);
    // Bone -1 on a spline parent: at that parameter of the spline.
    EXPECT_EQ(n_.Call("ObObjectAddChild", {s, c, FloatCell(0.29f), -1, -1}), 1000);
    EXPECT_EQ(child.GetParent(), &spline);
    // The cursor keeps the parameter in hundred-thousandths, 0.29 as 29000. As a float 0.29 lies
    // slightly below that value, so cutting off the exact product would give 28999.
    EXPECT_EQ(child.GetSplineCursor()->parameter, 29000u);
    EXPECT_NEAR(child.GetPositionOnSpline(OB_SPLINE_DISTANCE), 2.9f, 1e-6f);
    EXPECT_EQ(n_.Call("ObObjectGetParent", {c}), s);
    // Kind 0 is the parameter, kind 1 the distance along the spline.
    EXPECT_EQ(n_.Call("ObObjectGetPositionOnSpline", {c, 1}), 2);
    // Setting takes a float while reading answers a truncated integer: 2.9 read as 2 above, 7.5
    // reads as 7, and after the move by 1 further down 8.5 reads as 8.
    EXPECT_EQ(n_.Call("ObObjectSetPositionOnSpline", {c, FloatCell(7.5f), 1}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetPositionOnSpline", {c, 1}), 7);
    // Two kinds of refusal: -6 for a place off the spline, before its start or past parameter 1,
    // and -3 for kind 7, which is neither parameter nor distance.
    EXPECT_EQ(n_.Call("ObObjectSetPositionOnSpline", {c, FloatCell(-1.5f), 1}), -6);
    EXPECT_EQ(n_.Call("ObObjectSetPositionOnSpline", {c, FloatCell(1.5f), 0}), -6);
    EXPECT_EQ(n_.Call("ObObjectSetPositionOnSpline", {c, FloatCell(1), 7}), -3);
    EXPECT_EQ(n_.Call("ObObjectGetPositionOnSpline", {c, 1}), 7); // unchanged
    EXPECT_EQ(n_.Call("ObObjectMoveOnSpline", {c, FloatCell(1), 1}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetPositionOnSpline", {c, 1}), 8);
    // A place no integer holds truncates to the nearest end.
    child.GetSplineCursor()->distance = 1e20f;
    EXPECT_EQ(n_.Call("ObObjectGetPositionOnSpline", {c, 1}), INT32_MAX);
    // A positioned object without a spline parent has no place on a spline, which is -1400 and not
    // a bad argument.
    EXPECT_EQ(n_.Call("ObObjectSetPositionOnSpline", {Obj(&other), FloatCell(1), 0}), -1400);
    EXPECT_EQ(n_.Call("ObObjectMoveOnSpline", {Obj(&other), FloatCell(1), 0}), -1400);
    int32_t v = n_.Vec(0, 0, 0);
    EXPECT_EQ(n_.Call("ObObjectGetPositionAt", {s, FloatCell(0.4f), v}), 0);
    EXPECT_NEAR(n_.ReadVec(v).x, 4.0f, 1e-5f);
    // A parameter beyond the end is reported by a positive 1, unlike the -6 of the setter, so a
    // caller that tests for negative results misses it.
    EXPECT_EQ(n_.Call("ObObjectGetPositionAt", {s, FloatCell(4), v}), 1); // beyond the end
    EXPECT_EQ(n_.Call("ObObjectGetPositionAt", {c, FloatCell(4), v}), -3);

    // Bones: the parent must be a drawable, an attachment bone needs a
    // drawable child.
    EXPECT_EQ(n_.Call("ObObjectAddChild", {Obj(&positioned), Obj(&other), 0, 2, -1}), -3);
    // The drawable has been given no model here, yet bone 2 is accepted and stored; the number is
    // not held against a skeleton at this point.
    EXPECT_EQ(n_.Call("ObObjectAddChild", {d, Obj(&other), 0, 2, -1}), 1000);
    EXPECT_EQ(other.parentBone, 2);
    ObPosition notDrawable;
    EXPECT_EQ(n_.Call("ObObjectAddChild", {d, Obj(&notDrawable), 0, 2, 1}), -3);
    EXPECT_EQ(n_.Call("ObObjectAddChild", {d, dc, 0, 2, 1}), 1000);
    EXPECT_EQ(drawChild.attachmentBone, 1);
    EXPECT_EQ(drawChild.parentBone, 2);
    // The child must be positioned, but the parent need not be when no bone is named: the same
    // ObBase is refused as a child here and accepted as a parent next.
    EXPECT_EQ(n_.Call("ObObjectAddChild", {d, Obj(&plain), 0, -1, -1}), -3); // not positioned
    EXPECT_EQ(n_.Call("ObObjectAddChild", {Obj(&plain), Obj(&notDrawable), 0, -1, -1}), 1000);

    // An ancestor never becomes a child of its descendant.
    ObPosition top, middle;
    EXPECT_EQ(n_.Call("ObObjectAddChild", {Obj(&top), Obj(&middle), 0, -1, -1}), 1000);
    // A loop would leave a walk up the parents without an end. An object as its own child is
    // refused for the same reason.
    EXPECT_EQ(n_.Call("ObObjectAddChild", {Obj(&middle), Obj(&top), 0, -1, -1}), -3);
    EXPECT_EQ(n_.Call("ObObjectAddChild", {Obj(&top), Obj(&top), 0, -1, -1}), -3);
    EXPECT_EQ(top.GetParent(), nullptr);

    // Removing needs a drawable parent.
    EXPECT_EQ(n_.Call("ObObjectRemoveChild", {s, c}), -3);
    EXPECT_EQ(n_.Call("ObObjectRemoveChild", {d, 0}), -3);
    // Success is 1001 here against 1000 for adding, and the attachment bone goes back to -1,
    // meaning none.
    EXPECT_EQ(n_.Call("ObObjectRemoveChild", {d, dc}), 1001);
    EXPECT_EQ(drawChild.attachmentBone, -1);
}

TEST_F(ScObjectNativesTest, DrawablesBonesAndTextures) {
    ObDraw draw;
    int32_t d = Obj(&draw);
    int32_t index = n_.Alloc(1);
    // Without a model the answer is -1300; once there is a model that lacks the bone it is -6.
    EXPECT_EQ(n_.Call("ObObjectFindBoneID", {d, n_.Text("head"), index}), -1300);
    // A model of two materials, without bones.
    std::vector<uint8_t> bytes = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    draw.model = R0ModelCreate(reinterpret_cast<RsRecord*>(bytes.data()), nullptr);
    ASSERT_NE(draw.model, nullptr);
    R0Material materials[2] = {};
    R0MaterialList shared{2, materials, uint8_t(R0MemGetCurrentHeap())};
    draw.model->materials = &shared;
    *n_.Cells(index) = 5;
    EXPECT_EQ(n_.Call("ObObjectFindBoneID", {d, n_.Text("head"), index}), -6);
    EXPECT_EQ(*n_.Cells(index), 5);
    // The address is bad and the bone is missing too; -3 shows that the address is looked at
    // first.
    EXPECT_EQ(n_.Call("ObObjectFindBoneID", {d, n_.Text("head"), BAD}), -3);
    int32_t v = n_.Vec(0, 0, 0);
    EXPECT_EQ(n_.Call("ObObjectGetBoneWorldPosition", {d, 0, v}), -6);

    EXPECT_EQ(n_.Call("ObObjectSetVisibility", {d, 0}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetVisibility", {d}), 0);
    // 5 reads back as 1: the setting is kept as a plain yes or no.
    EXPECT_EQ(n_.Call("ObObjectSetFaceCamera", {d, 5}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetFaceCamera", {d}), 1);

    const int32_t texture = 6; // a table index
    int32_t t = TextureHandle(texture);
    EXPECT_EQ(n_.Call("ObObjectSetTexture", {d, 1, 0, t}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetTexture", {d, 1, 0}), t);
    EXPECT_EQ(materials[1].texture, 0); // the instance's own list took it
    EXPECT_EQ(n_.Call("ObObjectGetTexture", {d, 9, 0}), 0);
    EXPECT_EQ(n_.Call("ObObjectSetTexture", {d, 1, 0, d}), -3); // not a texture
    R0HandleReleaseTexture(texture);
    // The stack list is destroyed before the drawable declared above it, so the model must not
    // point to it by then.
    draw.model->materials = nullptr;
}

// A character's bones: Root, Spine 5 above it, Head 3 above the spine.
TEST_F(ScObjectNativesTest, DrawableBonesOfACharacter) {
    // The screen and the graphics subsystems have to be up, and the character library registered,
    // before the character model is created. The drawable sits in a block of its own so that it is
    // gone before the subsystems are shut down.
    HeadlessScreen screen(true);
    ASSERT_TRUE(screen.Started());
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    CHR_RegisterLibraryExtensions();
    ModelRecordWriter writer(R0_MODEL_CHARACTER);
    writer.Name("hero.chr").Data(character_record::Library("HERO", character_record::Definition()));
    std::vector<uint8_t> record = writer.Bytes();
    {
        ObDraw draw;
        draw.model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        draw.SetPosition(MpVector3D(1, 0, 0), OB_SPACE_WORLD);
        int32_t d = Obj(&draw);
        int32_t index = n_.Alloc(1);
        EXPECT_EQ(n_.Call("ObObjectFindBoneID", {d, n_.Text("head"), index}), 0);
        // Bones count from 0 in the order root, spine, head, so the head is 2 and 3 is the first
        // index outside.
        EXPECT_EQ(*n_.Cells(index), 2);
        int32_t v = n_.Vec(0, 0, 0);
        EXPECT_EQ(n_.Call("ObObjectGetBoneWorldPosition", {d, 2, v}), 0);
        const MpVector3D head = n_.ReadVec(v);
        EXPECT_FLOAT_EQ(head.x, 1);
        // The bone offsets add up along the chain, 5 for the spine plus 3 for the head, while x =
        // 1 comes from the drawable's own position.
        EXPECT_FLOAT_EQ(head.y, 8);
        EXPECT_EQ(n_.Call("ObObjectGetBoneWorldPosition", {d, 3, v}), -6);
    }
    R0GraphicsSubsystemsShutDown();
}

TEST_F(ScObjectNativesTest, AnimationsAndTheirResume) {
    // A flip-book whose two animations keep their steps (its preparation
    // makes the controllers).
    RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
    AnimListWriter list;
    // The order fixes the ids used below: "walk" is 0, "jump" is 1, and 2 is the first that does
    // not exist.
    for (const char* name : {"walk", "jump"}) {
        AnimTemplateSpec animation;
        animation.kind = R0_ANIM_SPLINE;
        animation.name = name;
        animation.length = 100;
        animation.rate = 1;
        list.Controller(animation);
    }
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(1000, 0, 0).Animations(list.Bytes());
    std::vector<uint8_t> record = writer.Bytes();
    ObAnim anim;
    anim.model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
    ASSERT_EQ(R0ModelGetAnimCount(anim.model), 2);
    int32_t a = Obj(&anim);
    int32_t cell = n_.Alloc(1);
    // After the object come the id, the start offset, the loop count and the time scale. Of the
    // loop count 0x10003 the upper 16 bits are dropped, leaving 3.
    EXPECT_EQ(n_.Call("ObObjectStartAnim", {a, 1, FloatCell(0.5f), 0x10003, FloatCell(2)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimState", {a}), OB_ANIM_STARTING);
    // The getters answer a status and write the value to the cell, so a value cannot be mistaken
    // for an error code.
    EXPECT_EQ(n_.Call("ObObjectGetAnimID", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 1);
    EXPECT_EQ(n_.Call("ObObjectGetAnimLoopCount", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 3); // low 16 bits
    EXPECT_EQ(n_.Call("ObObjectGetAnimOffset", {a, cell}), 0);
    EXPECT_EQ(n_.ReadFloat(cell), 0.5f);
    EXPECT_EQ(n_.Call("ObObjectSetAnimTimeScale", {a, FloatCell(3)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimTimeScale", {a, cell}), 0);
    EXPECT_EQ(n_.ReadFloat(cell), 3.0f);
    EXPECT_EQ(n_.Call("ObObjectSetAnimLoopCount", {a, 7}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimLoopCount", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 7);
    EXPECT_EQ(n_.Call("ObObjectGetAnimKey", {a, BAD}), -3);
    EXPECT_EQ(n_.Call("ObObjectGetAnimKey", {a, cell}), 0);
    EXPECT_EQ(uint32_t(*n_.Cells(cell)), UtDictKeyFromName("jump"));
    EXPECT_EQ(n_.Call("ObObjectSetAnimOffset", {a, FloatCell(1.75f)}), -3);
    EXPECT_EQ(n_.Call("ObObjectSetAnimOffset", {a, FloatCell(0.25f)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimOffset", {a, cell}), 0);
    EXPECT_EQ(n_.ReadFloat(cell), 0.25f);

    // Id -1 resumes the current animation: a paused track plays on, the
    // other arguments are ignored; any other state is refused.
    EXPECT_EQ(n_.Call("ObObjectStartAnim", {a, -1, FloatCell(9), 9, FloatCell(9)}), -1004);
    // Stopping pauses the track and leaves its id and offset in place for the resume below to pick
    // up. The 9s must leave no trace: the id stays 1 and the offset 0.25.
    EXPECT_EQ(n_.Call("ObObjectStopAnim", {a}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimState", {a}), OB_ANIM_PAUSED);
    EXPECT_EQ(n_.Call("ObObjectStartAnim", {a, -1, FloatCell(9), 9, FloatCell(9)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimState", {a}), OB_ANIM_STARTING);
    EXPECT_EQ(n_.Call("ObObjectGetAnimID", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 1);
    EXPECT_EQ(n_.Call("ObObjectGetAnimOffset", {a, cell}), 0);
    EXPECT_EQ(n_.ReadFloat(cell), 0.25f);
    // With two animations id 2 is out of range. The refusal also clears the track, so the
    // animation that was running is gone and -1 finds nothing to resume in the call after.
    EXPECT_EQ(n_.Call("ObObjectStartAnim", {a, 2, 0, 0, FloatCell(1)}), -3);
    EXPECT_EQ(n_.Call("ObObjectGetAnimState", {a}), OB_ANIM_NONE);
    EXPECT_EQ(n_.Call("ObObjectStartAnim", {a, -1, 0, 0, 0}), -1004);
    // Without animation the getters write 0.
    *n_.Cells(cell) = 5;
    // The status is 0 and the cell goes from 5 to 0, which is also the id of the first animation.
    // A caller has to ask for the state to tell the two apart.
    EXPECT_EQ(n_.Call("ObObjectGetAnimID", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 0);

    // The texture track has its own state and goes through start, pause and resume while the
    // motion track stays without an animation.
    EXPECT_EQ(n_.Call("ObObjectStartTUVAnim", {a, -1, 0, 0, 0}), -1004);
    EXPECT_EQ(n_.Call("ObObjectStartTUVAnim", {a, 0, 0, 1, FloatCell(1)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetTUVAnimState", {a}), OB_ANIM_STARTING);
    EXPECT_EQ(n_.Call("ObObjectStopTUVAnim", {a}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetTUVAnimState", {a}), OB_ANIM_PAUSED);
    EXPECT_EQ(n_.Call("ObObjectStartTUVAnim", {a, -1, 0, 0, 0}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetTUVAnimState", {a}), OB_ANIM_STARTING);

    // The restart names answer as resume in every state.
    for (uint8_t state :
         {OB_ANIM_NONE, OB_ANIM_STARTING, OB_ANIM_PLAYING, OB_ANIM_PAUSED, OB_ANIM_FINISHED}) {
        // Two tracks in five states make ten combinations. The state is forced, Resume is called
        // and its effect noted; then the same state is forced again and Restart must give the same
        // answer and effect.
        for (uint8_t kind : {OB_TRACK_MOTION, OB_TRACK_TEXTURE}) {
            ObAnimTrack& track = anim.tracks[kind];
            track.state = state;
            const bool motion = kind == OB_TRACK_MOTION;
            const int32_t resumed = motion ? anim.ResumeAnim() : anim.ResumeTUVAnim();
            const uint8_t after = track.state;
            track.state = state;
            EXPECT_EQ(motion ? anim.RestartAnim() : anim.RestartTUVAnim(), resumed);
            EXPECT_EQ(track.state, after);
            EXPECT_EQ(resumed, state == OB_ANIM_PAUSED ? 0 : -1004);
        }
    }

    EXPECT_EQ(n_.Call("ObObjectChangeAnim", {a, 0, FloatCell(1), 25, 2, FloatCell(1)}), 0);
    EXPECT_EQ(n_.Call("ObObjectGetAnimID", {a, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 0);
    // The third argument tells how to read the second: 1 takes it as a number, 0 as the address of
    // a name. A miss is -5 in both forms.
    EXPECT_EQ(n_.Call("ObObjectFindAnimID", {a, 1, 1, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 1);
    EXPECT_EQ(n_.Call("ObObjectFindAnimID", {a, 2, 1, cell}), -5);
    EXPECT_EQ(n_.Call("ObObjectFindAnimID", {a, n_.Text("jump"), 0, cell}), 0);
    EXPECT_EQ(*n_.Cells(cell), 1);
    EXPECT_EQ(n_.Call("ObObjectFindAnimID", {a, n_.Text("swim"), 0, cell}), -5);
    EXPECT_EQ(n_.Call("ObObjectFindAnimID", {a, 1, 1, BAD}), -3);
    ObDraw draw;
    EXPECT_EQ(n_.Call("ObObjectStopAnim", {Obj(&draw)}), -3);
    // The preparer is shared by the process; left set, it would act on the model records of later
    // tests.
    RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
}

TEST_F(ScObjectNativesTest, EmittersAndCameras) {
    // Without a particle emitter to reset, the object stays off.
    ObEmitter bare;
    // The call answers 0 although the emitter stays off, so success says nothing about the state;
    // ObObjectEmitterIsOn has to be asked.
    EXPECT_EQ(n_.Call("ObObjectSetEmitterOnOff", {Obj(&bare), 1}), 0);
    EXPECT_EQ(n_.Call("ObObjectEmitterIsOn", {Obj(&bare)}), 0);
    ObEmitter emitter;
    emitter.started = 1; // reset before: switching on needs no emitter
    int32_t e = Obj(&emitter);
    EXPECT_EQ(n_.Call("ObObjectSetEmitterOnOff", {e, 1}), 0);
    EXPECT_EQ(n_.Call("ObObjectEmitterIsOn", {e}), 1);
    EXPECT_EQ(n_.Call("ObObjectSetEmitterOnOff", {e, 0}), 0);
    EXPECT_EQ(n_.Call("ObObjectEmitterIsOn", {e}), 0);

    ObCamera camera;
    int32_t c = Obj(&camera);
    int32_t red = n_.Floats({1, 0, 0, 1}), blue = n_.Floats({0, 0, 1, 0.5f});
    // Without its render camera the camera answers -1100 to all three.
    R0Camera* renderCamera = camera.renderCamera;
    ASSERT_NE(renderCamera, nullptr);
    camera.renderCamera = nullptr;
    EXPECT_EQ(n_.Call("ObObjectSetCameraOnOff", {c, 1}), -1100);
    EXPECT_EQ(n_.Call("ObObjectSetTextColor", {c, red, blue}), -1100);
    EXPECT_EQ(n_.Call("ObObjectDrawText", {c, n_.Text("hi"), 1, 2}), -1100);
    camera.renderCamera = renderCamera;
    EXPECT_EQ(n_.Call("ObObjectSetCameraOnOff", {c, 1}), 0);
    EXPECT_TRUE(camera.IsOn());
    EXPECT_EQ(n_.Call("ObObjectSetTextColor", {c, red, BAD}), -3);
    EXPECT_EQ(n_.Call("ObObjectSetTextColor", {c, red, blue}), 0);
    // The first colour goes to the text and the second to the background: red starts with 1 and
    // blue ends with 0.5.
    EXPECT_EQ(camera.textStyle.text[0], 1.0f);
    EXPECT_EQ(camera.textStyle.background[3], 0.5f);
    // A text needs the camera's channel; the queue answers -7001.
    EXPECT_EQ(n_.Call("ObObjectDrawText", {c, n_.Text("hi"), 10, 20}), -1100);
    // With a manager and a channel holding the camera, the call gets past the camera checks as far
    // as the text queue, whose code comes back unchanged.
    GrManagerScope graphics;
    GrTestSetChannelCamera(2, &camera);
    EXPECT_EQ(n_.Call("ObObjectDrawText", {c, n_.Text("hi"), 10, 20}), -7001);
    GrTestSetChannelCamera(2, nullptr);
}

TEST_F(ScObjectNativesTest, ContactRecordsAndRays) {
    uint32_t before = R0HandleCount();
    int32_t info = n_.Call("ClContactInfoCreate", {2});
    ASSERT_NE(info, 0);
    // Zero records is a valid size: the object exists and has a handle, but holds nothing to read.
    int32_t empty = n_.Call("ClContactInfoCreate", {0});
    ASSERT_NE(empty, 0);
    // Room for more records than a query can use is refused as no memory.
    EXPECT_EQ(n_.Call("ClContactInfoCreate", {4097}), 0);
    EXPECT_EQ(n_.Call("ClContactInfoCreate", {-1}), 0);
    EXPECT_EQ(n_.Call("ClContactInfoSetResultFlags", {info, 5}), 0);
    // The target's collision model: a sphere of radius 1 around (1, 2, 3),
    // prepared on level heap 1 (reset at the end).
    BoundsShape sphere;
    sphere.centre[0] = 1;
    sphere.centre[1] = 2;
    sphere.centre[2] = 3;
    sphere.radius = sphere.secondRadius = 1;
    sphere.kind = R0_BOUNDS_SPHERE;
    std::vector<uint8_t> bounds = BoundsRecordWriter(sphere).Bytes();
    RsRecord* record = reinterpret_cast<RsRecord*>(bounds.data());
    RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    // What the preparation allocates goes to heap 1, so the one reset at the end frees it. Heap 0
    // is selected again right after, to keep later allocations out of there.
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(R0BoundsPrepareRecord(record), 0);
    R0MemSetCurrentHeap(0);
    ObPosition target, bare;
    target.SetCollisionModel(record);
    // The ray starts 3 from the centre and runs along y straight to it, so it enters the sphere at
    // y = 2 + 1 = 3.
    int32_t start = n_.Vec(1, 5, 3), end = n_.Vec(1, 2, 3);
    // An object without a collision model cannot be tested and gives -3, as distinct from 6001 for
    // a ray that misses.
    EXPECT_EQ(n_.Call("ClCollisionManagerGetRayContactInfo", {start, end, Obj(&bare), info, 0}),
              -3);
    EXPECT_EQ(n_.Call("ClCollisionManagerGetRayContactInfo", {start, BAD, Obj(&target), info, 0}),
              -3);
    // The contact record is optional: with 0 a hit is still reported as 6002, just without
    // details.
    EXPECT_EQ(n_.Call("ClCollisionManagerGetRayContactInfo", {start, end, Obj(&target), 0, 0}),
              6002);
    // Moved to x = 3 the ray passes 2 from the centre, outside the radius of 1, and misses.
    EXPECT_EQ(n_.Call("ClCollisionManagerGetRayContactInfo",
                      {n_.Vec(3, 5, 3), n_.Vec(3, 2, 3), Obj(&target), info, 0}),
              6001);
    EXPECT_EQ(n_.Call("ClCollisionManagerGetRayContactInfo", {start, end, Obj(&target), info, 0}),
              6002);
    int32_t v = n_.Vec(0, 0, 0);
    EXPECT_EQ(n_.Call("ClContactInfoGetContactPoint", {info, 0, v}), 0);
    EXPECT_NEAR(n_.ReadVec(v).y, 3.0f, 1e-4f); // where the ray enters the sphere
    EXPECT_EQ(n_.ReadVec(v).z, 3.0f);
    // A known normal is written straight into the record, so the next call tests the getter and
    // not the collision arithmetic.
    R0HandleResolveContact(uint32_t(info))->GetContact(0)->normal = MpVector3D(0, 1, 0);
    EXPECT_EQ(n_.Call("ClContactInfoGetNormal", {info, v, 0}), 0); // vector before index
    EXPECT_EQ(n_.ReadVec(v).y, 1.0f);
    // Indexes outside the records, and the empty form, hold nothing.
    EXPECT_EQ(n_.Call("ClContactInfoGetContactPoint", {info, 2, v}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoGetContactPoint", {info, -1, v}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoGetNormal", {info, v, 2}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoGetNormal", {empty, v, 0}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoGetContactPoint", {info, 0, BAD}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoDelete", {info}), 0);
    // The second delete still answers 0, while using the same stale handle in another native gives
    // -3.
    EXPECT_EQ(n_.Call("ClContactInfoDelete", {info}), 0); // stale
    EXPECT_EQ(n_.Call("ClContactInfoSetResultFlags", {info, 5}), -3);
    EXPECT_EQ(n_.Call("ClContactInfoDelete", {empty}), 0);
    // The objects are still in scope, so their handles are dropped by hand before the count is
    // compared with the one taken at the start.
    R0HandleReleaseObject(&target);
    R0HandleReleaseObject(&bare);
    EXPECT_EQ(R0HandleCount(), before);
    RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
    R0MemHeapReset(1);
}

TEST_F(ScObjectNativesTest, EventsOfObjects) {
    ObBase object;
    EXPECT_EQ(n_.Call("EvEventManagerActivateObject", {0}), -3);
    // Queued once (when a manager exists), then refused as queued already.
    int32_t first = n_.Call("EvEventManagerActivateObject", {Obj(&object)});
    // The test sets up no manager of its own, so both answers are accepted.
    EXPECT_TRUE(first == 1000 || first == -1002) << first;
    EXPECT_EQ(n_.Call("EvEventManagerActivateObject", {Obj(&object)}), -1002);
    // A manager that took the object would keep pointing at the stack after the test, so it is
    // taken out again.
    if (first == 1000)
        EvEventManager::DeactivateObject(&object);
    EXPECT_EQ(static_cast<uint32_t>(n_.Call("EvEventManagerGetMilliseconds", {})),
              EvEventManager::GetMilliseconds());
    EXPECT_EQ(CellFloat(n_.Call("EvEventManagerGetSecondsDiff", {})),
              EvEventManager::GetSecondsDiff());
    EXPECT_EQ(n_.Call("UtTrace", {n_.Text("ignored"), 5}), 0);
    EXPECT_EQ(n_.Call("RsResourceManagerCreateTexture", {1}), 0); // no records yet
    // Compared with the handle table's own answer, so the check holds whether or not a world
    // object exists.
    EXPECT_EQ(n_.Call("RsResourceManagerGetWorldObject", {}),
              static_cast<int32_t>(R0HandleFind(RsResourceManager::GetWorldObject())));
}

// Fixture for the sound natives, over the audio and mixer fakes and a sound manager set up with
// four channels. The sound system comes up before the manager, and TearDown goes the other way
// round.
class ScSoundNativesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        R0MemSetCurrentHeap(0);
        // Shuts down a system that an earlier test may have left running, before the fakes are
        // reset under it.
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
        ASSERT_EQ(R0SoundSystemInit(0), 0);
        ASSERT_EQ(SnSoundManager::Init(4), 0);
        SnSoundManager::SetupLevel();
    }
    void TearDown() override {
        SnSoundManager::Shutdown();
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
    }
    NativeCaller n_;
};

TEST_F(ScSoundNativesTest, ChannelsPositionsAndPlaying) {
    EXPECT_EQ(n_.Call("SnSoundManagerStop", {100}), -8995);
    EXPECT_EQ(n_.Call("SnSoundManagerStop", {0x1FFFF}), 0); // every channel
    EXPECT_EQ(n_.Call("SnSoundManagerGetSoundID", {1}), -1);
    EXPECT_EQ(n_.Call("SnSoundManagerSet3DPosition", {1, n_.Vec(1, 2, 3), 0}), 0);
    EXPECT_EQ(SnSoundManager::GetChannel(1)->position.y, 2.0f);
    EXPECT_EQ(n_.Call("SnSoundManagerSet3DPosition", {1, BAD, 0}), -3);
    ObPosition* source = new ObPosition();
    source->SetPosition(MpVector3D(5, 6, 7), OB_SPACE_WORLD);
    // Given an object, the native takes the position from it and does not need the vector, so the
    // bad address does not matter.
    EXPECT_EQ(n_.Call("SnSoundManagerSet3DPosition", {2, BAD, Obj(source)}), 0);
    EXPECT_EQ(SnSoundManager::GetChannel(2)->object, source);
    EXPECT_EQ(SnSoundManager::GetChannel(2)->position.y, 6.0f); // its world position
    EXPECT_EQ(n_.Call("SnSoundManagerSet3DPosition", {9, n_.Vec(0, 0, 0), 0}), -8995);
    // The channel merely refers to the object, so the deletion has to clear that reference or the
    // channel would follow freed memory.
    delete source; // the channel lets it go
    EXPECT_EQ(SnSoundManager::GetChannel(2)->object, nullptr);

    EXPECT_EQ(n_.Call("SnSoundManagerPlaySound", {5, BAD, 0, 0, 0, 0}), -3);
    int32_t channel = n_.Alloc(1);
    *n_.Cells(channel) = 0xFFFF;
    uint16_t direct = 0xFFFF;
    // The test does not settle what sound 5 yields here, so the native is compared with a direct
    // call. The -1 passed to the native is the 0xFFFFFFFF here.
    int32_t expected = SnSoundManager::PlaySound(5, &direct, 0xFFFFFFFF, 0, true, nullptr);
    EXPECT_EQ(n_.Call("SnSoundManagerPlaySound", {5, channel, -1, 0, 1, 0}), expected);
    EXPECT_EQ(*n_.Cells(channel), direct); // the channel chosen comes back
}

namespace {
// Sound 5, a second of tone with default channel 3, served to the sound
// manager in place of the resource manager's records.
std::vector<uint8_t> g_tone;
// Each success makes a new sound, which ReleaseTone deletes. The description is passed as a
// pointer into g_tone, so g_tone has to be filled before a sound is asked for. Other ids give
// -3008 and leave the output alone.
int32_t CreateTone(uint32_t soundId, SnSound** out) {
    if (soundId != 5)
        return -3008;
    *out = new SnSound(soundId, 3, SN_SETTINGS_NONE, 0,
                       reinterpret_cast<const R0SoundDescription*>(g_tone.data()));
    return 0;
}
int32_t ReleaseTone(SnSound* sound) {
    delete sound;
    return 0;
}
// Refuses each request, so a -3008 for a known sound shows that its settings were asked for.
int32_t NoSettings(uint32_t, SnSoundSettings*) {
    return -3008;
}
void PositionOf(ObPosition* object, MpVector3D* position) {
    *position = object->GetPositionVec(OB_SPACE_LOCAL);
}
void FixedOrientation(ObPosition*, MpVector3D* forward, MpVector3D* up) {
    *forward = MpVector3D(1, 0, 0);
    *up = MpVector3D(0, 0, 1);
}
uint32_t NoTime() {
    return 0;
}
bool NoMixer() {
    return true;
}
} // namespace

// Every argument of the play native reaches the sound manager in its place.
TEST_F(ScSoundNativesTest, PlaySoundPassesEachArgument) {
    g_tone = TestSoundDescriptionBytes(TestWaveBuild(8000, 1, 8000));
    ASSERT_TRUE(R0SoundDescriptionPrepare(reinterpret_cast<R0SoundDescription*>(g_tone.data()),
                                          uint32_t(g_tone.size())));
    // Static, because the manager is given a pointer to the table and the table must outlast its
    // use.
    static const SnSoundManagerServices services = {
        CreateTone, ReleaseTone, NoSettings, PositionOf, FixedOrientation, NoTime, NoMixer};
    SnSoundManagerSetServices(&services);

    ObPosition source;
    source.SetPosition(MpVector3D(1, 2, 3), OB_SPACE_LOCAL);
    int32_t channel = n_.Alloc(1);
    *n_.Cells(channel) = 0xFFFE; // the sound's last channel
    // After the sound and the channel cell come the settings id, priority, detach flag and object.
    // Priority 2 and flag 0 differ, so swapped arguments would show below. With -1 no settings are
    // asked for; NoSettings would have made the call fail.
    EXPECT_EQ(n_.Call("SnSoundManagerPlaySound", {5, channel, -1, 2, 0, Obj(&source)}), 0);
    // CreateTone gives sound 5 the default channel 3, which replaces the 0xFFFE in the cell.
    EXPECT_EQ(*n_.Cells(channel), 3);
    EXPECT_EQ(n_.Call("SnSoundManagerGetSoundID", {3}), 5);
    SnChannel* played = SnSoundManager::GetChannel(3);
    EXPECT_EQ(played->sound->priority, 2);
    EXPECT_EQ(played->detachOnStop, 0);
    EXPECT_EQ(played->object, &source);
    EXPECT_EQ(played->position.z, 3.0f);
    EXPECT_EQ(played->playing, 1);
    // The settings id is asked for; its error passes through.
    EXPECT_EQ(n_.Call("SnSoundManagerPlaySound", {5, channel, 9, 2, 0, 0}), -3008);
    EXPECT_EQ(n_.Call("SnSoundManagerStop", {3}), 0);
    EXPECT_EQ(played->playing, 0);
    EXPECT_EQ(n_.Call("SnSoundManagerGetSoundID", {3}), 5); // kept: detach flag 0

    // The order matters: Reinit runs while the services are installed, so that a sound it gives up
    // goes to ReleaseTone, and the tone bytes are cleared last.
    SnSoundManager::Reinit();
    SnSoundManagerSetServices(nullptr);
    g_tone.clear();
}

TEST_F(ScObjectNativesTest, RenderChannels) {
    GrManagerScope graphics;
    ObCamera camera;
    GrTestSetChannelCamera(1, &camera);
    EXPECT_EQ(n_.Call("GrGraphicsManagerGetActiveCamera", {1}), Obj(&camera));
    EXPECT_EQ(n_.Call("GrGraphicsManagerGetActiveCamera", {99}), 0);
    GrTestSetChannelCamera(1, nullptr);

    // On the heap since UiInterfaceRemoveAndDelete frees one of them; the other stays with the
    // test and is deleted at the end.
    UiInterface* a = new UiInterface();
    UiInterface* b = new UiInterface();
    int32_t ha = H(a), hb = H(b);
    EXPECT_EQ(n_.Call("GrGraphicsManagerAddIntr", {2, ha}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceGetChannelID", {ha}), 2);
    // The new interface goes directly ahead of the one named: the list becomes b, a, and b is now
    // first.
    EXPECT_EQ(n_.Call("GrGraphicsManagerAddIntrBehind", {2, hb, ha}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), b);
    EXPECT_EQ(n_.Call("UiInterfaceNext", {hb}), ha);
    EXPECT_EQ(n_.Call("UiInterfacePrevious", {hb}), 0);
    // The next calls swap a list of two. From b, a: SetFront gives a, b; Backward b, a; Forward a,
    // b; SetBack b, a. Front thus means the first place in the list.
    EXPECT_EQ(n_.Call("UiInterfaceSetFront", {ha}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), a);
    EXPECT_EQ(n_.Call("UiInterfaceBackward", {ha}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), b);
    EXPECT_EQ(n_.Call("UiInterfaceForward", {ha}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), a);
    EXPECT_EQ(n_.Call("UiInterfaceSetBack", {ha}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), b);
    EXPECT_EQ(n_.Call("GrGraphicsManagerAddIntrBefore", {2, ha, 0}), -3);
    // Removal takes the interface out of its channel without deleting it, so its handle lives on
    // and reports channel -1.
    EXPECT_EQ(n_.Call("GrGraphicsManagerRemoveIntr", {ha}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceGetChannelID", {ha}), -1);
    EXPECT_EQ(n_.Call("UiInterfaceRemoveAndDelete", {hb}), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(2), nullptr);
    EXPECT_EQ(n_.Call("UiInterfaceGetType", {hb}), -3); // gone with its handle
    delete a;
}

TEST_F(ScObjectNativesTest, ItemsOfAnyClass) {
    UiInterface* ui = new UiInterface();
    UiItem* item = new UiItem();
    UiControl* control = new UiControl();
    item->typeId = 7;
    int32_t u = H(ui);
    int32_t i = H(item), c = H(control);
    // An item that is in an interface is deleted with it. The second add answers 1 too, so it is
    // the size of 2 further down that shows no duplicate was made.
    EXPECT_EQ(n_.Call("UiInterfaceAdd", {u, i}), 1);
    EXPECT_EQ(n_.Call("UiInterfaceAdd", {u, i}), 1); // already there: nothing changes
    EXPECT_EQ(n_.Call("UiInterfaceAdd", {u, 0}), -3);
    EXPECT_EQ(n_.Call("UiInterfaceAdd", {u, c}), 1);
    EXPECT_EQ(n_.Call("UiItemGetType", {i}), 7);
    EXPECT_EQ(n_.Call("UiItemGetInterface", {i}), u);
    EXPECT_EQ(n_.Call("UiInterfaceSizeOf", {u}), 2);
    EXPECT_EQ(n_.Call("UiInterfaceGetItem", {u, 7}), i);
    EXPECT_EQ(n_.Call("UiInterfaceGetItem", {u, 8}), 0);
    EXPECT_EQ(n_.Call("UiItemSetPriority", {i, 5}), 0);
    EXPECT_EQ(n_.Call("UiItemGetPriority", {i}), 5);
    EXPECT_EQ(n_.Call("UiInterfaceGetItemAt", {u, 0}), i); // re-sorted, highest first
    EXPECT_EQ(n_.Call("UiInterfaceGetItemAt", {u, 2}), 0);

    EXPECT_EQ(n_.Call("UiItemGetObject", {i}), 0);
    ObBase plain;
    ObPosition holder;
    EXPECT_EQ(n_.Call("UiItemSetObject", {i, Obj(&plain)}), -3);
    EXPECT_EQ(n_.Call("UiItemSetObject", {i, Obj(&holder)}), 0);
    EXPECT_EQ(n_.Call("UiItemGetObject", {i}), Obj(&holder));
    {
        ObPosition* shortLived = new ObPosition();
        EXPECT_EQ(n_.Call("UiItemSetObject", {c, Obj(shortLived)}), 0);
        delete shortLived; // the item no longer sees it
        EXPECT_EQ(n_.Call("UiItemGetObject", {c}), 0);
    }
    // Written by hand. The child added next gets no item handle of its own, so an answer for it
    // must come from its parent.
    holder.uiItemHandle = static_cast<uint32_t>(i);
    ObPosition inner;
    holder.AddChild(&inner);
    // An item counts while its object has an interface (its item's).
    const uint32_t bound = holder.uiInterfaceHandle;
    // Cleared for a moment to show that the item handle alone is not enough, then restored for the
    // checks after it.
    holder.uiInterfaceHandle = 0;
    EXPECT_EQ(n_.Call("ObObjectGetUiItem", {Obj(&inner)}), 0);
    holder.uiInterfaceHandle = bound;
    EXPECT_EQ(n_.Call("ObObjectGetUiItem", {Obj(&inner)}), i); // inherited
    EXPECT_EQ(n_.Call("ObObjectGetUiItem", {Obj(&holder)}), i);
    EXPECT_EQ(n_.Call("ObObjectGetUiItem", {Obj(&plain)}), -3);

    EXPECT_EQ(n_.Call("UiItemSetVisibility", {i, 0}), 0);
    EXPECT_EQ(n_.Call("UiItemGetVisibility", {i}), 0);
    EXPECT_EQ(n_.Call("UiItemSetCursorInteractive", {i, 1}), 0);
    EXPECT_EQ(n_.Call("UiItemGetCursorInteractive", {i}), 1);
    EXPECT_EQ(n_.Call("UiItemSetPixelAlphaCheck", {i, 1}), 0);
    EXPECT_EQ(n_.Call("UiItemGetPixelAlphaCheck", {i}), 1);
    EXPECT_EQ(n_.Call("UiItemSetPosition", {i, 3, 4}), 0);
    int32_t x = n_.Alloc(1), y = n_.Alloc(1);
    EXPECT_EQ(n_.Call("UiItemGetPosition", {i, x, y}), 0);
    EXPECT_EQ(*n_.Cells(y), 4);
    EXPECT_EQ(n_.Call("UiItemGetPosition", {i, x, BAD}), -3);

    // Marks need a control; states a control or an edit control.
    EXPECT_EQ(n_.Call("UiItemSetMark", {i, 1}), -3);
    // 0x101 comes back as 1, so the upper bits are not kept. State 9 likewise reads back as 1.
    EXPECT_EQ(n_.Call("UiItemSetMark", {c, 0x101}), 0);
    EXPECT_EQ(n_.Call("UiItemGetMark", {c}), 1);
    EXPECT_EQ(n_.Call("UiItemGetState", {i}), -3);
    EXPECT_EQ(n_.Call("UiItemSetState", {c, 9}), 0);
    EXPECT_EQ(n_.Call("UiItemGetState", {c}), 1);

    EXPECT_EQ(n_.Call("UiInterfaceSetOffset", {u, 5, 6}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceSetOffset", {0, 5, 6}), -3);
    EXPECT_EQ(n_.Call("UiInterfaceGetOffset", {u, x, y}), 0);
    EXPECT_EQ(*n_.Cells(y), 6);
    EXPECT_EQ(n_.Call("UiInterfaceSetNativeResolution", {u, 800, 600}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceGetNativeResolution", {u, x, y}), 0);
    EXPECT_EQ(*n_.Cells(x), 800);
    EXPECT_EQ(n_.Call("UiInterfaceGetNativeResolution", {u, BAD, y}), -3);
    EXPECT_EQ(n_.Call("UiInterfaceSetVisibility", {u, 0}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceGetVisibility", {u}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceSetCursorInteractive", {u, 1}), 0);
    EXPECT_EQ(n_.Call("UiInterfaceGetCursorInteractive", {u}), 1);
    EXPECT_EQ(n_.Call("UiInterfaceCreate", {3, 0}), 0); // no records yet

    // Once out of the interface, the item survives the delete below and is the test's to free; the
    // control is still inside and goes with the screen.
    EXPECT_EQ(n_.Call("UiInterfaceRemove", {u, i}), 0);
    EXPECT_EQ(n_.Call("UiItemGetInterface", {i}), 0);
    // Deleting the screen takes its items and their handles.
    EXPECT_EQ(n_.Call("UiInterfaceRemoveAndDelete", {u}), 0);
    EXPECT_EQ(n_.Call("UiItemGetMark", {c}), -3);
    holder.RemoveChild(&inner);
    item->SetObject(nullptr); // a deleted item kills its object
    delete item;
    EXPECT_EQ(n_.Call("ObObjectGetUiItem", {Obj(&holder)}), 0); // its item is gone
}

TEST_F(ScObjectNativesTest, TextItemsAndEditControls) {
    UiText text;
    UiEditControl edit(0, 0, 0, 19, 0, 99, 0u);
    UiControl control;
    int32_t t = H(&text), e = H(&edit);
    int32_t c = H(&control);
    EXPECT_EQ(n_.Call("UiItemSetText", {c, n_.Text("x")}), -3);
    EXPECT_EQ(n_.Call("UiItemSetText", {t, n_.Text("hello")}), 0);
    EXPECT_EQ(n_.Call("UiItemSetText", {e, n_.Text("typed")}), 0);
    UtString written;
    // Read through the objects themselves, so the setter is checked without relying on
    // UiItemGetText.
    text.GetText(&written);
    EXPECT_STREQ(UtStrGetChars(written.Buffer()), "hello");
    edit.GetText(&written);
    EXPECT_STREQ(UtStrGetChars(written.Buffer()), "typed");
    // Without a size nothing is written into the script's string.
    int32_t buffer = n_.Text("keep");
    // The answer is 0 although nothing is written, so a script cannot tell from it that the text
    // was left out.
    EXPECT_EQ(n_.Call("UiItemGetText", {t, buffer}), 0);
    EXPECT_EQ(n_.ReadText(buffer), "keep");
    EXPECT_EQ(n_.Call("UiItemGetText", {c, buffer}), -3);

    // 2 is kept but 1 reads back as 0, so the value set is not necessarily the value read.
    EXPECT_EQ(n_.Call("UiItemSetTransparency", {t, 2}), 0);
    EXPECT_EQ(n_.Call("UiItemGetTransparency", {t}), 2);
    EXPECT_EQ(n_.Call("UiItemSetTransparency", {t, 1}), 0);
    EXPECT_EQ(n_.Call("UiItemGetTransparency", {t}), 0);
    EXPECT_EQ(n_.Call("UiItemSetTransparency", {e, 2}), 0);
    EXPECT_EQ(n_.Call("UiItemGetTransparency", {e}), 2);

    R0Font font;
    int32_t f = H(&font);
    EXPECT_EQ(n_.Call("UiItemSetFontStyle", {t, f}), 0);
    EXPECT_EQ(n_.Call("UiItemGetFontStyle", {t}), f);
    // A text item's handle is no font and is refused, while 0 is accepted below and takes the font
    // away.
    EXPECT_EQ(n_.Call("UiItemSetFontStyle", {t, t}), -3);
    EXPECT_EQ(n_.Call("UiItemSetAlignmentFlags", {t, 0x3A}), 0);
    // Of 0x3A bits 4 and 5 are dropped and 0xA remains.
    EXPECT_EQ(n_.Call("UiItemGetAlignmentFlags", {t}), 0xA);
    EXPECT_EQ(n_.Call("UiItemSetFontStyle", {t, 0}), 0);

    // (x, y, width, height) is the inclusive rectangle from (x, y); a
    // clipping text keeps it as given.
    EXPECT_EQ(n_.Call("UiItemSetClipping", {t, 1}), 0);
    EXPECT_EQ(n_.Call("UiItemGetClipping", {t}), 1);
    EXPECT_EQ(n_.Call("UiItemGetClipping", {e}), 1); // an edit control always clips
    EXPECT_EQ(n_.Call("UiItemSetRect", {t, 1, 2, 30, 40}), 0);
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    // The object's own order is top, bottom, left, right. Inclusive edges make bottom 2 + 40 - 1 =
    // 41 and right 1 + 30 - 1 = 30.
    text.GetRect(&top, &bottom, &left, &right);
    EXPECT_EQ(std::vector<int32_t>({top, bottom, left, right}),
              std::vector<int32_t>({2, 41, 1, 30}));
    // One block of four cells; addresses count bytes, so the outputs lie 4 apart. The native turns
    // the edges back into x, y, width and height.
    int32_t r = n_.Alloc(4);
    EXPECT_EQ(n_.Call("UiItemGetRect", {t, r, r + 4, r + 8, r + 12}), 0);
    EXPECT_EQ(std::vector<int32_t>(n_.Cells(r, 4), n_.Cells(r, 4) + 4),
              std::vector<int32_t>({1, 2, 30, 40}));
    EXPECT_EQ(n_.Call("UiItemGetRect", {t, r, r + 4, BAD, r + 12}), -3);
    EXPECT_EQ(n_.Call("UiItemGetRenderRect", {t, r, r + 4, r + 8, r + 12}), 0);
    EXPECT_EQ(n_.Cells(r, 4)[0], 1); // measured from the rectangle's left and top
    EXPECT_EQ(n_.Cells(r, 4)[1], 2);
    EXPECT_EQ(n_.Call("UiItemGetRenderRect", {e, r, r + 4, r + 8, r + 12}), -3);
    EXPECT_EQ(n_.Call("UiItemFitRect", {e}), 0);

    // Four different values, so mixed-up components would show. The alpha of 0.1 makes the 1 read
    // back below recognisable as forced.
    int32_t color = n_.Floats({0.25f, 0.5f, 0.75f, 0.1f});
    EXPECT_EQ(n_.Call("UiItemSetTextColor", {t, color}), 0);
    EXPECT_EQ(n_.Call("UiItemSetTextColor", {e, color}), 0);
    EXPECT_EQ(n_.Call("UiItemSetTextColor", {t, BAD}), -3);
    int32_t out = n_.Alloc(4);
    EXPECT_EQ(n_.Call("UiItemGetTextColor", {t, out}), 0);
    EXPECT_EQ(CellFloat(n_.Cells(out, 4)[3]), 1.0f); // alpha forced
    EXPECT_EQ(n_.Call("UiItemGetTextColor", {e, out}), 0);
    EXPECT_EQ(CellFloat(n_.Cells(out, 4)[1]), 0.5f);
    EXPECT_EQ(CellFloat(n_.Cells(out, 4)[3]), 1.0f);
    EXPECT_EQ(n_.Call("UiItemSetBackgroundColor", {e, color}), 0);
    EXPECT_EQ(n_.Call("UiItemGetBackgroundColor", {e, out}), 0);
    EXPECT_EQ(CellFloat(n_.Cells(out, 4)[2]), 0.75f);
    EXPECT_EQ(n_.Call("UiItemGetBackgroundColor", {c, out}), -3);
    R0HandleReleaseObject(&font);
}

} // namespace
