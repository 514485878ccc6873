// Drawable objects: construction from the instance record, switches, the
// update's submission, kill and destruction, children and their attachments.
#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_draw.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks drawables without rendering a picture: what they take from a loaded record, what their
// setters and getters answer with and without a model, and when they are submitted, hidden,
// unlinked and detached. The fixture registers the record preparers, a test may write an archive
// into a sandbox and load it, and objects are then created by record id; other tests build
// drawables directly and put a model in by hand. Graphics calls are counted through a call log
// that can be restarted in mid-test. The hook results live in globals, because the hooks are plain
// functions. Queued drawables are destroyed by the frame after their kill, so those tests run one
// more frame.
constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared

// A drawable's element: header, class data (base, position, drawable) and
// the resource references.
ArchiveBytes DrawElement(uint16_t drawFlags, uint32_t channelMask,
                         const std::vector<uint32_t>& references, int32_t poseLock = 1) {
    ArchiveBytes e;
    // The reference count is written here, ahead of the references themselves, so it has to equal
    // the number of triples the loop at the end appends. The fields are read by position: adding
    // or dropping one shifts all that follow it.
    e.U16(RS_OBJ_DRAW).U16(0).U16(uint16_t(references.size())).U16(0).U32(0).U32(0);
    // Base: flags, priority, category mask, scripts, dictionary.
    e.U16(drawFlags).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.U32(0xFFFFFFFFu);
    // Position: orientation, position, scale, sector, module, two words.
    e.F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).F32(1).F32(1).F32(1);
    e.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    e.U32(uint32_t(poseLock)).U32(channelMask);
    // Each reference takes three words: the form code, the record id and a zero. Their order
    // matters, since the first one becomes the collision model and the second the drawn model.
    for (uint32_t id : references)
        e.FourCC("PtFm").U32(id).U32(0);
    return e;
}

ArchiveBytes Native(const std::vector<uint8_t>& bytes) {
    // The record writers have already laid these bytes out, so they are appended raw instead of
    // field by field.
    ArchiveBytes raw(false);
    raw.Raw(bytes);
    return raw;
}

// What a hook saw is copied at the moment it runs, because the drawable may be gone when the test
// looks. The pointer is kept untyped and serves only for comparing addresses. The values outlive a
// test, so one that depends on a fresh value clears it first.
void* g_hookSeen = nullptr;
uint32_t g_hookMask = 0;
bool g_hookSawModel = false;
// Starts at -1, which no count can be, so a destroyed hook that never ran cannot pass for one that
// ran before the first unlink.
int32_t g_hookUnlinksBefore = -1;
void CreatedHook(ObDraw* object) {
    g_hookSeen = object;
    g_hookMask = object->GetClassMask();
    g_hookSawModel = object->GetModel() != nullptr;
}
void DestroyedHook(ObDraw* object) {
    g_hookSeen = object;
    g_hookSawModel = object->GetModel() != nullptr;
    // Taken inside the hook to fix the order: 0 here and 1 after the destruction means the hook
    // came before the unlink.
    g_hookUnlinksBefore = GrCallLogCount("unlinkdrawable");
}

class ObDrawTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Starting the log again drops the calls noted so far, which lets a test count from a
        // chosen point.
        GrCallLogStart();
        // The preparers have to be in place before an archive is loaded, since the "PtFm" records
        // are used in their prepared form.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    }
    void TearDown() override {
        // Hooks, preparers and the call observer are global settings, so they are taken back here;
        // otherwise the next test would run with them.
        ObDrawSetCreatedHook(nullptr);
        ObDrawSetDestroyedHook(nullptr);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        GrSetCallObserver(nullptr);
        SceneTest::TearDown();
    }

    // Loads the drawable elements and the records ("PtFm": a bounds record,
    // then a texture-only model) from one archive.
    void LoadArchive(const std::vector<ArchiveElement>& elements) {
        // A failed ASSERT leaves only this helper, not the test that called it. The tests
        // therefore check the pointer from Made before they use it.
        ASSERT_TRUE(sandbox.Ready());
        BoundsShape sphere;
        sphere.kind = 1;
        sphere.radius = 2;
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           elements);
        // The order in this list gives the record numbers: kRecords is the sphere's bounds and
        // kRecords | 1 the texture model.
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {Native(BoundsRecordWriter(sphere).Bytes()),
                            Native(ModelRecordWriter(R0_MODEL_TEXTURE).Bytes())});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    ObDraw* Made(uint32_t n) {
        ObBase* object = nullptr;
        // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
        // value. If the creation fails, object stays null and so does the result of the cast.
        EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects | n, nullptr, &object), 0);
        return dynamic_cast<ObDraw*>(object);
    }
    static const void* Record(uint32_t n) {
        // The request is released at once and only the address is handed out. That suffices here,
        // as the tests compare it and do not read through it, and the records are of the kept
        // class.
        RsResourceRequest request{RsFourCC("PtFm"), kRecords | n, nullptr, 0};
        if (RsResourceManager::GetResource(&request) != 0)
            return nullptr;
        RsResourceManager::ReleaseResource(&request);
        return request.data;
    }

    LocationSandbox sandbox;
};

TEST_F(ObDrawTest, TheInstanceRecordGivesSwitchesMaskAndModel) {
    // Set before the first Made, since the hook runs during the creation.
    ObDrawSetCreatedHook(CreatedHook);
    // The record's bits are not the live flags. In the second element 0x8 makes the drawable a
    // shadow receiver and leaves it invisible, while in GetFlags 0x8 is the visibility and 0x40
    // the shadow receiver. Likewise 0x10 asks for no culling in the record but is the camera
    // facing in the live flags.
    LoadArchive({DrawElement(0x1 | 0x2 | 0x800 | 0x4 | 0x10, 0x5, {kRecords, kRecords | 1}),
                 DrawElement(0x8 | 0x10, 0xFFFFFFFFu, {kRecords}, 7)});
    ObDraw* drawable = Made(0);
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->GetClassMask(), 0x30u);
    EXPECT_EQ(drawable->GetClass(), OB_DRAW);
    EXPECT_EQ(drawable->GetPriority(), 5);
    EXPECT_EQ(drawable->GetVisibility(), 1);
    // Both facing bits: the screen facing wins.
    EXPECT_EQ(drawable->GetFaceCamera(), 0);
    EXPECT_EQ(drawable->GetFaceScreen(), 1);
    EXPECT_TRUE(drawable->GetCastsShadow());
    EXPECT_FALSE(drawable->GetReceivesShadow());
    EXPECT_TRUE(drawable->GetNoCulling());
    EXPECT_FALSE(drawable->GetNoFog());
    // 0x5 is bits 0 and 2, so channel 2 is in the mask and channel 1 is not.
    EXPECT_EQ(drawable->GetChannelMask(), 0x5u);
    EXPECT_TRUE(drawable->IsInChannel(2));
    EXPECT_FALSE(drawable->IsInChannel(1));
    EXPECT_EQ(drawable->GetPositionVec(OB_SPACE_WORLD).z, 3.0f);
    // The model from the second reference, the bounds of the first; the
    // first is the collision model too.
    ASSERT_NE(drawable->GetModel(), nullptr);
    EXPECT_EQ(R0ModelGetType(drawable->GetModel()), R0_MODEL_TYPE_TEXTURE);
    EXPECT_NE(drawable->GetModel()->bounds, nullptr);
    EXPECT_EQ(drawable->collisionMesh, drawable->GetModel());
    EXPECT_EQ(drawable->GetCollisionModel(), Record(0));
    EXPECT_EQ(drawable->GetRenderMode(), R0_MODEL_RENDER_NORMAL);
    EXPECT_EQ(drawable->firstDrawPending, 1);
    EXPECT_EQ(drawable->attachmentBone, -1);
    EXPECT_EQ(drawable->drawLinkCapacity, uint32_t(GrGraphicsManagerGetChannelCapacity()));
    EXPECT_EQ(drawable->drawnChannels, 0u);
    // The created hook ran once the drawable was whole.
    EXPECT_EQ(g_hookSeen, drawable);
    EXPECT_EQ(g_hookMask, 0x30u);
    EXPECT_TRUE(g_hookSawModel);
    // Never activated, so the event queue does not hold it and it can be deleted directly.
    delete drawable;

    // One reference: no model, and the no-culling bit needs one.
    ObDraw* plain = Made(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetModel(), nullptr);
    // The first reference is the collision model whether or not a second one brings a model to
    // draw.
    EXPECT_EQ(plain->GetCollisionModel(), Record(0));
    EXPECT_FALSE(plain->GetNoCulling());
    EXPECT_EQ(plain->GetVisibility(), 0);
    EXPECT_TRUE(plain->GetReceivesShadow());
    EXPECT_EQ(plain->GetChannelMask(), 0xFFFFFFFFu);
    delete plain;
}

TEST_F(ObDrawTest, TheFacingModesExcludeEachOther) {
    ObDraw drawable;
    EXPECT_EQ(drawable.SetFaceScreen(true), 0);
    EXPECT_EQ(drawable.SetFaceCamera(true), 0);
    EXPECT_EQ(drawable.GetFaceScreen(), 0);
    EXPECT_EQ(drawable.GetFaceCamera(), 1);
    EXPECT_EQ(drawable.SetFaceScreen(true), 0);
    EXPECT_EQ(drawable.GetFaceCamera(), 0);
    EXPECT_EQ(drawable.GetFaceScreen(), 1);
    // Switching one off leaves the other as it is.
    EXPECT_EQ(drawable.SetFaceCamera(false), 0);
    EXPECT_EQ(drawable.GetFaceScreen(), 1);
    // Looks at both facing bits at once: 0x100 is the screen facing, and 0x10, the camera facing,
    // has to be clear.
    EXPECT_EQ(drawable.GetFlags() & (0x10u | 0x100u), 0x100u);
}

TEST_F(ObDrawTest, SwitchesAndChannelsWithoutAModel) {
    ObDraw drawable;
    EXPECT_EQ(drawable.GetClassMask(), 0x30u);
    EXPECT_EQ(drawable.GetVisibility(), 1);
    EXPECT_EQ(drawable.SetInChannel(3, false), 0);
    // The mask starts with all bits set; clearing bit 3 (0x8) leaves 0xFFFFFFF7.
    EXPECT_EQ(drawable.GetChannelMask(), 0xFFFFFFF7u);
    EXPECT_EQ(drawable.SetInChannel(40, false), 0); // no such bit: nothing
    EXPECT_EQ(drawable.SetChannelMask(0x2), 0);
    // Adds bit 0 to the 0x2 just set, which gives 0x3.
    EXPECT_EQ(drawable.SetInChannel(0, true), 0);
    EXPECT_EQ(drawable.GetChannelMask(), 0x3u);
    const struct {
        uint32_t bit;
        int32_t (ObDraw::*set)(bool);
    } flagSwitches[] = {{0x8, &ObDraw::SetVisibility},
                        {0x20, &ObDraw::SetCastsShadow},
                        {0x40, &ObDraw::SetReceivesShadow},
                        {0x10000000, &ObDraw::SetOverlay}};
    // Each switch is turned on and then off again, so the drawable leaves this loop invisible. The
    // bit is printed on failure to tell which row of the table it was.
    for (const auto& s : flagSwitches) {
        EXPECT_EQ((drawable.*s.set)(true), 0);
        EXPECT_EQ(drawable.GetFlags() & s.bit, s.bit);
        EXPECT_EQ((drawable.*s.set)(false), 0);
        EXPECT_EQ(drawable.GetFlags() & s.bit, 0u) << s.bit;
    }
    EXPECT_EQ(drawable.SetNoFog(true), 0);
    EXPECT_TRUE(drawable.GetNoFog());

    // The model forwards: -1300, or the 0 they list.
    const UtString head("head");
    // The odd starting values show whether a failing call wrote to its output: the bone calls
    // leave v at 7.
    int32_t index = 9;
    MpVector3D v(7, 7, 7);
    R0Matrix m;
    EXPECT_EQ(drawable.FindBoneID(head, &index), -1300);
    EXPECT_EQ(drawable.GetBonePosition(0, &v), -1300);
    EXPECT_EQ(drawable.GetBoneWorldPosition(0, &v), -1300);
    EXPECT_EQ(drawable.GetBoneMatrix(0, &m), -1300);
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(drawable.SetRenderMode(1), -1300);
    EXPECT_EQ(drawable.GetRenderMode(), 0);
    EXPECT_EQ(drawable.SetOcclusionMode(2), -1300);
    EXPECT_EQ(drawable.GetOcclusionMode(), 0);
    EXPECT_EQ(drawable.OverrideMaterialModeAll(3), -1300);
    EXPECT_EQ(drawable.SetMaterialsActive(true), -1300);
    EXPECT_EQ(drawable.SetSharedMaterialActive(0, true), -1300);
    EXPECT_EQ(drawable.SetTexture(0, 0, 5), -1300);
    EXPECT_EQ(drawable.SetSharedTexture(0, 0, 5), -1300);
    EXPECT_EQ(drawable.ResetTexture(0, 0), -1300);
    EXPECT_EQ(drawable.GetTexture(0, 0), 0);
    EXPECT_EQ(drawable.GetSharedTexture(0, 0), 0);
    EXPECT_EQ(drawable.GetMaterialCount(), 0);
    EXPECT_EQ(drawable.GetMaterial(0), nullptr);
    EXPECT_EQ(drawable.GetOwnMaterial(0), nullptr);
    // Unlike a failed bone search, which leaves the index alone, a failed material search sets it
    // to -1.
    EXPECT_EQ(drawable.FindMaterialByName("GRASS", &index), -1300);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(drawable.GetDetailLevel(), 0);
    // The detail level and the model colour accept the call without a model and answer 0.
    // GetModelColor then writes nothing, so the array still holds its 5.
    EXPECT_EQ(drawable.SetDetailLevel(2), 0);
    float colour[4] = {5, 5, 5, 5};
    EXPECT_EQ(drawable.SetModelColor(nullptr), 0);
    EXPECT_EQ(drawable.GetModelColor(colour), 0);
    EXPECT_EQ(colour[0], 5.0f);
}

TEST_F(ObDrawTest, AModelWithoutBonesOrMaterials) {
    // Declared before the drawable and so destroyed after it: the record stays in memory for as
    // long as the model made from it.
    std::vector<uint8_t> bytes = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    ObDraw drawable;
    drawable.model = R0ModelCreate(reinterpret_cast<RsRecord*>(bytes.data()), nullptr);
    ASSERT_NE(drawable.model, nullptr);
    int32_t index = 9;
    MpVector3D v;
    R0Matrix m;
    // With a model the error changes from -1300 (no model) to -6 (no such bone), and a negative
    // bone index gets the same answer as one past the end.
    EXPECT_EQ(drawable.FindBoneID(UtString("head"), &index), -6);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(drawable.GetBonePosition(0, &v), -6);
    EXPECT_EQ(drawable.GetBoneWorldPosition(-1, &v), -6);
    EXPECT_EQ(drawable.GetBoneMatrix(0, &m), -6);
    // An index out of range changes nothing, and no own list is made.
    EXPECT_EQ(drawable.SetTexture(0, 0, 5), 0);
    EXPECT_EQ(drawable.model->ownMaterials, nullptr);
    EXPECT_EQ(drawable.GetTexture(0, 0), 0);
    // A model without a material list answers -1300 here, just as a missing model does, and not
    // the -6 of the bone search.
    EXPECT_EQ(drawable.FindMaterialByName("GRASS", &index), -1300);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(drawable.SetRenderMode(2), 0);
    EXPECT_EQ(drawable.GetRenderMode(), 2);
    // The occlusion mode is the model's own, apart from the render mode.
    EXPECT_EQ(drawable.GetOcclusionMode(), 0);
    EXPECT_EQ(drawable.SetOcclusionMode(2), 0);
    EXPECT_EQ(drawable.GetOcclusionMode(), 2);
    EXPECT_EQ(drawable.model->occlusionMode, 2);
    EXPECT_EQ(drawable.GetRenderMode(), 2);
    EXPECT_EQ(drawable.SetOcclusionMode(0), 0);
    EXPECT_EQ(drawable.GetOcclusionMode(), 0);
    const float red[4] = {1, 0, 0, 0.5f};
    float colour[4] = {};
    EXPECT_EQ(drawable.SetModelColor(red), 0);
    EXPECT_EQ(drawable.GetModelColor(colour), 0);
    EXPECT_EQ(colour[3], 0.5f);
    // Null is a reset, not an error: the second component goes from the 0 of the colour above back
    // to 1.
    EXPECT_EQ(drawable.SetModelColor(nullptr), 0);
    EXPECT_EQ(drawable.GetModelColor(colour), 0);
    EXPECT_EQ(colour[1], 1.0f);
}

TEST_F(ObDrawTest, MaterialsOfTheOwnAndTheSharedList) {
    std::vector<uint8_t> bytes = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    ObDraw drawable;
    drawable.model = R0ModelCreate(reinterpret_cast<RsRecord*>(bytes.data()), nullptr);
    ASSERT_NE(drawable.model, nullptr);
    R0Material materials[2] = {};
    R0MaterialList shared{2, materials, uint8_t(R0MemGetCurrentHeap())};
    // The list is put straight into the model and both it and the materials are locals of this
    // test, which is why the pointer is taken out again at the end.
    drawable.model->materials = &shared;
    EXPECT_EQ(drawable.GetMaterialCount(), 2);
    EXPECT_EQ(drawable.GetMaterial(1), &materials[1]);
    EXPECT_EQ(drawable.GetMaterial(2), nullptr);

    // The instance's own switch: the own list is made, the shared one kept.
    EXPECT_EQ(drawable.SetMaterialActive(1, true), 0);
    ASSERT_NE(drawable.model->ownMaterials, nullptr);
    EXPECT_EQ(drawable.GetOwnMaterial(1)->active, 1);
    EXPECT_EQ(materials[1].active, 0);
    EXPECT_TRUE(drawable.model->flags & R0_MODEL_ANIMATING);
    // Both lists, and the animating flag follows.
    EXPECT_EQ(drawable.SetSharedMaterialActive(0, true), 0);
    EXPECT_EQ(materials[0].active, 1);
    EXPECT_EQ(drawable.GetOwnMaterial(0)->active, 1);
    EXPECT_EQ(drawable.SetSharedMaterialActive(5, true), 0); // out of range: nothing
    // Switches off both lists. With no active material left in the instance's own list, the
    // animating flag goes too.
    EXPECT_EQ(drawable.SetSharedMaterialsActive(false), 0);
    EXPECT_EQ(drawable.GetOwnMaterial(1)->active, 0);
    EXPECT_EQ(materials[0].active, 0);
    EXPECT_FALSE(drawable.model->flags & R0_MODEL_ANIMATING);

    // Textures: the own list, both lists, and back to the shared one.
    EXPECT_EQ(drawable.SetSharedTexture(0, 0, 7), 0);
    EXPECT_EQ(drawable.GetSharedTexture(0, 0), 7);
    EXPECT_EQ(drawable.GetTexture(0, 0), 7);
    EXPECT_EQ(drawable.SetTexture(1, 0, 9), 0);
    EXPECT_EQ(drawable.GetTexture(1, 0), 9);
    EXPECT_EQ(drawable.GetSharedTexture(1, 0), 0);
    // Copies the shared entry over the own one: texture 9 goes back to the shared list's 0.
    EXPECT_EQ(drawable.ResetTexture(1, 0), 0);
    EXPECT_EQ(drawable.GetTexture(1, 0), 0);
    EXPECT_EQ(drawable.GetTexture(2, 0), 0);
    // The list and the materials were declared after the drawable and are destroyed before it.
    // Without this line the drawable's destructor would meet a model that points at dead memory.
    drawable.model->materials = nullptr;
}

TEST_F(ObDrawTest, AnUpdateClearsTheDrawnChannelsAndSubmitsWhatIsShown) {
    ObDraw* shown = new ObDraw;
    ObDraw* hidden = new ObDraw;
    hidden->SetVisibility(false);
    ObDraw* onScreen = new ObDraw;
    UiInterface ui;
    onScreen->SetUiInterface(&ui);
    for (ObDraw* d : {shown, hidden, onScreen}) {
        // Stale values from an imagined earlier frame, so that a cleared field can be told from
        // one that was never set.
        d->drawnChannels = 0x3;
        d->boundsValid = 1;
        EvEventManager::ActivateObject(d);
    }
    GrCallLogStart();
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(GrCallLogCount("submit"), 1);
    // Guards the loop below, which would pass on an empty log without checking anything.
    ASSERT_FALSE(GrCallLog().empty());
    for (const GrLoggedCall& call : GrCallLog()) {
        if (call.what == "submit") {
            EXPECT_EQ(call.subject, shown);
        }
    }
    // The drawn channels are cleared for the hidden drawable too, but the bounds are invalidated
    // only for the submitted one.
    EXPECT_EQ(shown->drawnChannels, 0u);
    EXPECT_EQ(shown->boundsValid, 0);
    EXPECT_EQ(hidden->drawnChannels, 0u);
    EXPECT_EQ(hidden->boundsValid, 1); // not submitted
    EXPECT_FALSE(shown->WasDrawn());
    onScreen->SetUiInterface(nullptr);
    // Kill only queues these objects; the frame that follows destroys them. That is why they are
    // made with new and not on the stack.
    for (ObDraw* d : {shown, hidden, onScreen})
        d->Kill();
    Frame();
}

TEST_F(ObDrawTest, KillHidesAQueuedDrawableAtOnceAndDestructionUnlinksIt) {
    ObDrawSetDestroyedHook(DestroyedHook);
    ObDraw* drawable = new ObDraw;
    EvEventManager::ActivateObject(drawable);
    ASSERT_EQ(Frame(), 0);
    GrCallLogStart();
    EXPECT_EQ(drawable->Kill(), 1000);
    EXPECT_EQ(drawable->GetVisibility(), 0);
    // A pending first draw would let the next camera draw the object without culling, so the kill
    // takes that away together with the visibility.
    EXPECT_EQ(drawable->firstDrawPending, 0);
    // Submitting a killed drawable is not an error: it answers 0 and sends nothing to the graphics
    // manager.
    EXPECT_EQ(drawable->Submit(), 0);
    EXPECT_EQ(GrCallLogCount("submit"), 0);
    g_hookSeen = nullptr;
    Frame(); // the walk finishes the kill
    EXPECT_EQ(g_hookSeen, drawable);
    EXPECT_EQ(g_hookUnlinksBefore, 0); // the hook runs first
    ASSERT_EQ(GrCallLogCount("unlinkdrawable"), 1);
    // The drawable is gone by now; the logged pointer is compared as an address and not followed.
    // Being the last entry, the unlink is also the last graphics call of the destruction.
    EXPECT_EQ(GrCallLog().back().subject, static_cast<const void*>(drawable));
}

TEST_F(ObDrawTest, ADrawableDestroyedAfterItsUpdateIsTracedAndUnlinked) {
    ObDraw* drawable = new ObDraw;
    EvEventManager::ActivateObject(drawable);
    ASSERT_EQ(Frame(), 0);
    ASSERT_EQ(GrCallLogCount("submit"), 1);
    TraceCapture trace;
    GrCallLogStart();
    // Taken out of the queue first, or the queue would keep a pointer to the deleted object. This
    // also goes round the normal kill, leaving an object that dies in the same frame as its
    // update.
    EvEventManager::GetActive()->queue.RemoveObject(drawable);
    delete drawable;
    EXPECT_EQ(GrCallLogCount("unlinkdrawable"), 1);
    bool traced = false;
    for (const std::string& line : trace.Lines())
        traced = traced || line.find("destroyed after its update") != std::string::npos;
    EXPECT_TRUE(traced);

    // One not updated in this frame goes without the trace.
    trace.Clear();
    // Even a drawable that was never activated is unlinked. The log was not restarted, so the
    // count goes from 1 to 2.
    delete new ObDraw;
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_EQ(GrCallLogCount("unlinkdrawable"), 2);
}

TEST_F(ObDrawTest, RemovingADrawableChildResetsOnlyThatChildsAttachment) {
    ObDraw top, parent, child, stranger;
    // Three rows of identity rotation and a fourth row that moves by 1 along y.
    const R0Matrix offset = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}}};
    // Two bone numbers are in play. The argument becomes parentBone, a bone of the parent;
    // attachmentBone is the bone of the child itself that is aligned with it.
    ASSERT_EQ(top.AttachChildAtBone(&parent, 4), 1000);
    parent.attachmentBone = 3;
    // Made with new because the drawable takes the matrix over; the test does not free it.
    parent.attachmentOffset = new R0Matrix(offset);
    ASSERT_EQ(parent.AttachChildAtBone(&child, 2), 1000);
    child.attachmentBone = 1;
    child.attachmentOffset = new R0Matrix(offset);
    stranger.attachmentBone = 6;

    // Three refusals: a null child gives -3, an object that is not among the children gives -1001,
    // and a drawable with no children at all gives -3 again.
    EXPECT_EQ(parent.RemoveChild(nullptr), -3);
    EXPECT_EQ(parent.RemoveChild(&stranger), -1001);
    EXPECT_EQ(child.RemoveChild(&stranger), -3);
    EXPECT_EQ(stranger.attachmentBone, 6);
    EXPECT_EQ(parent.RemoveChild(&child), 1001);
    EXPECT_EQ(child.attachmentBone, -1);
    EXPECT_EQ(child.attachmentOffset, nullptr);
    EXPECT_EQ(child.parentBone, -1);
    EXPECT_EQ(child.GetParent(), nullptr);
    // The parent's own attachment to its parent stays.
    EXPECT_EQ(parent.attachmentBone, 3);
    ASSERT_NE(parent.attachmentOffset, nullptr);
    EXPECT_EQ(parent.parentBone, 4);
    EXPECT_EQ(parent.GetParent(), &top);

    // A child of another parent keeps its attachment.
    ObDraw other;
    ASSERT_EQ(other.AttachChildAtBone(&child, 0), 1000);
    child.attachmentBone = 5;
    // The wrong parent has to refuse before it touches the child; the bone number 5 set above
    // shows that it did.
    EXPECT_EQ(parent.RemoveChild(&child), -1001);
    EXPECT_EQ(child.attachmentBone, 5);
    EXPECT_EQ(other.RemoveChild(&child), 1001);
    EXPECT_EQ(top.RemoveChild(&parent), 1001);
}

TEST_F(ObDrawTest, ChildrenAttachedAtABoneOrNodeFollowItInParentSpace) {
    ObDraw parent;
    ObPosition* child = Position();
    ObDraw* drawn = new ObDraw;
    ObPosition* node = Position();
    child->SetPosition(MpVector3D(5, 5, 5), OB_SPACE_LOCAL);
    // The position passed in replaces the child's earlier local one, so y goes from 5 to 2. The
    // overload for a node takes no position and puts the object at the origin.
    ASSERT_EQ(parent.AttachChildAtBone(child, MpVector3D(1, 2, 3), 7), 1000);
    EXPECT_EQ(child->parentBone, 7);
    EXPECT_TRUE(child->InheritsTransform());
    EXPECT_EQ(child->GetPositionVec(OB_SPACE_LOCAL).y, 2.0f);
    EXPECT_EQ(parent.AttachChildAtBone(child, 1), -1002); // parented already

    node->SetPosition(MpVector3D(5, 5, 5), OB_SPACE_LOCAL);
    ASSERT_EQ(parent.AttachChildToNode(node, 2), 1000);
    EXPECT_EQ(node->parentBone, 2);
    EXPECT_TRUE(node->InheritsTransform());
    EXPECT_EQ(node->GetPositionVec(OB_SPACE_LOCAL).x, 0.0f);

    // Aligning the child's own bone needs its model: without one it stays
    // at the bone.
    EXPECT_EQ(parent.AttachToBoneAt(drawn, 3, 1), 1000);
    EXPECT_EQ(drawn->parentBone, 3);
    EXPECT_EQ(drawn->attachmentBone, 1);
    // The attaching itself succeeded; only the alignment needs the child's model and reports that
    // it is missing.
    EXPECT_EQ(drawn->UpdateBoneAttachment(), -1300);
    EXPECT_EQ(parent.RemoveChild(drawn), 1001);
    // Removal set attachmentBone back to -1, so there is nothing to align and the missing model no
    // longer matters.
    EXPECT_EQ(drawn->UpdateBoneAttachment(), 0); // no longer attached
    const R0Matrix offset = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}}};
    EXPECT_EQ(parent.AttachChildToBoneWithOffset(drawn, 3, 0, offset), 1000);
    ASSERT_NE(drawn->attachmentOffset, nullptr);
    EXPECT_EQ(drawn->attachmentOffset->m[3][1], 1.0f);
    EXPECT_EQ(parent.AttachToBone(drawn, 3), -1002);
    // The pointers have different types, so each is cast to ObBase* to make one list. All are
    // detached before the first is killed, and the parent, a local, then goes without children.
    for (ObBase* o :
         {static_cast<ObBase*>(child), static_cast<ObBase*>(drawn), static_cast<ObBase*>(node)})
        parent.RemoveChild(o);
    for (ObBase* o :
         {static_cast<ObBase*>(child), static_cast<ObBase*>(drawn), static_cast<ObBase*>(node)})
        o->Kill();
}

TEST_F(ObDrawTest, DrawLinksAreClampedToTheCapacity) {
    ObDraw drawable;
    // With room for a single link, index 1 would already be clamped and the checks below would
    // mean something else.
    ASSERT_GT(drawable.drawLinkCapacity, 1u);
    EXPECT_EQ(drawable.drawLinkCount, 0u);
    EXPECT_EQ(drawable.GetDrawLink(1), &drawable.drawLinks[1]);
    // The count is the highest index asked for plus one, so asking for link 1 also brings link 0
    // into use.
    EXPECT_EQ(drawable.drawLinkCount, 2u);
    GrRenderNode* last = &drawable.drawLinks[drawable.drawLinkCapacity - 1];
    // Index 1000 is cut to the last link, and the count stops at the capacity instead of becoming
    // 1001. The last link's nextDraw is null, so a walk along the links ends inside the array.
    EXPECT_EQ(drawable.GetDrawLink(1000), last);
    EXPECT_EQ(drawable.drawLinkCount, drawable.drawLinkCapacity);
    EXPECT_EQ(last->nextDraw, nullptr);
}

} // namespace
