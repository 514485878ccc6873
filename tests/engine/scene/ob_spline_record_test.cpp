// Spline objects from archive records: the spline is the second resource
// reference's spline record, prepared once when the archive is read, with
// the events stored in the record.
#include "engine/graphics/r0_anim.h"
#include "engine/host/host_script_machine.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_key.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/script_assembler.h"
#include "tests/support/spline_record_writer.h"
#include "tools/content/archive_writer.h"

#include <vector>

namespace {

// Writes an archive of spline records and spline objects, loads it, and checks which spline an
// object gets and when its events run. The order in SetUp matters: the script is loaded to learn
// the number of its public function, the events store that number, and the preparer is registered
// before the archive is read. Objects point at the prepared spline inside the record instead of
// copying it. Events are watched through a counter that the script keeps on the moved child.
constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared
constexpr UtKeyId kCount = 0x5A17;

// A spline object's element: header, class data (base, position, the
// spline's word) and the resource references.
ArchiveBytes SplineElement(const std::vector<uint32_t>& references) {
    ArchiveBytes e;
    // The header is 16 bytes, with the number of references at byte 4; each reference adds 12
    // bytes at the end: type, id and a zero word.
    e.U16(RS_OBJ_SPLINE).U16(0).U16(uint16_t(references.size())).U16(0).U32(0).U32(0);
    e.U16(0).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    e.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    e.U32(0);
    for (uint32_t id : references)
        e.FourCC("PtFm").U32(id).U32(0);
    return e;
}

ArchiveBytes Native(const std::vector<uint8_t>& bytes) {
    ArchiveBytes raw(false);
    raw.Raw(bytes);
    return raw;
}

// A line along x with a key at each end. For length 10, b has 10 at indexes 0, 3 and 6, while a
// keeps its default at index 0, and parameter 0.5 comes out at x 5.
SplineRecordLayout Straight(float length) {
    SplineRecordLayout layout;
    layout.length = length;
    SplineRecordKey a, b;
    a.position[3] = a.position[6] = length;
    b.position[0] = length;
    b.position[3] = b.position[6] = length;
    b.parameter = 1;
    layout.keys = {a, b};
    return layout;
}

// A script image whose public "Count" adds 1 to its owner's key kCount.
std::vector<uint8_t> CountingScript() {
    ScriptAssembler a;
    const int32_t self = a.AddNative("this");
    const int32_t get = a.AddNative("UtDictGetS32");
    const int32_t set = a.AddNative("UtDictSetS32");
    const int32_t owner = a.AddData({0});
    a.AddPublic("Count", a.Here());
    a.Emit(HOST_OP_PROC);
    // Each native call pushes its arguments last first, then their size in bytes, and STACK
    // removes both afterwards. Here there are no arguments, so 0 is pushed and 4 bytes come off;
    // two arguments make 8 and 12.
    a.Emit(HOST_OP_PUSH_C, {0});
    a.Emit(HOST_OP_SYSREQ_C, {self});
    a.Emit(HOST_OP_STACK, {4});
    a.Emit(HOST_OP_STOR_PRI, {owner});
    a.Emit(HOST_OP_PUSH_C, {int32_t(kCount)});
    a.Emit(HOST_OP_PUSH, {owner});
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {get});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_INC_PRI);
    a.Emit(HOST_OP_PUSH_PRI);
    a.Emit(HOST_OP_PUSH_C, {int32_t(kCount)});
    a.Emit(HOST_OP_PUSH, {owner});
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {set});
    a.Emit(HOST_OP_STACK, {16});
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    // Main is a separate procedure that only returns 0, so running it leaves the counter alone.
    a.SetMain(a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    return a.Build();
}

// Records: 0 a line 4 long, 1 a line 10 long, 2 the same line with events
// at steps 30000 and 70000 that run "Count". Objects: 0 on record 1, 1
// without a spline, 2 on record 2.
class ObSplineRecordTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ScScriptingManager::Init();
        script = MakeScriptBlock(CountingScript());
        ASSERT_EQ(ScScriptingManager::LoadScript(script.data(), script.size()), 0);
        int32_t count = -1;
        ASSERT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), "Count", &count), 0);
        // A script id is the public's index with the top bit set, so index 0 becomes 0x80000000.
        const int32_t countId = int32_t(0x80000000u | uint32_t(count));
        AnimTemplateSpec events;
        events.kind = R0_ANIM_SPLINE;
        // These steps span the whole line, so on a length of 10 step 30000 lies at 30000 / 100000
        // * 10 = 3 and step 70000 at 7.
        events.length = 100000;
        events.keySteps = {30000, 70000};
        events.keyScripts = {countId, countId};
        SplineRecordLayout withEvents = Straight(10);
        withEvents.events = AnimListWriter().Controller(events).Bytes();

        RsRecordSetPreparer(RS_RECORD_SPLINE, R0SplinePrepare);
        ASSERT_TRUE(sandbox.Ready());
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {SplineElement({kRecords, kRecords | 1}), SplineElement({kRecords}),
                            SplineElement({kRecords, kRecords | 2})});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {Native(WriteSplineRecord(Straight(4)).bytes),
                            Native(WriteSplineRecord(Straight(10)).bytes),
                            Native(WriteSplineRecord(withEvents).bytes)});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    void TearDown() override {
        // The preparer is global, so it is cleared to keep it from acting on records loaded by
        // later tests.
        RsRecordSetPreparer(RS_RECORD_SPLINE, nullptr);
        SceneTest::TearDown();
        ScScriptingManager::Init();
    }
    ObSpline* Made(uint32_t n) {
        ObBase* object = nullptr;
        EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects | n, nullptr, &object), 0);
        // Null when creation failed or the object is not a spline object; the expectation above
        // does not stop the test, so callers check the result.
        return dynamic_cast<ObSpline*>(object);
    }
    static RsRecord* Record(uint32_t n) {
        RsResourceRequest request{RsFourCC("PtFm"), kRecords | n, nullptr, 0};
        if (RsResourceManager::GetResource(&request) != 0)
            return nullptr;
        // The request is released at once, yet the record stays usable because its class keeps it
        // loaded.
        RsResourceManager::ReleaseResource(&request);
        return static_cast<RsRecord*>(request.data);
    }

    LocationSandbox sandbox;
    ScriptBlock script;
};

TEST_F(ObSplineRecordTest, TheSecondReferenceGivesTheSharedSpline) {
    RsRecord* record = Record(1);
    ASSERT_NE(record, nullptr);
    // Prepared when the archive was read, once.
    EXPECT_TRUE(RsRecordIsPrepared(record));
    // Asking again reports 1, while running the spline preparer directly on prepared data is
    // refused with -1.
    EXPECT_EQ(RsRecordPrepare(record), 1);
    EXPECT_EQ(R0SplinePrepare(record, 8 + record->size), -1);
    ObSpline* first = Made(0);
    ObSpline* second = Made(0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetClassMask() & OB_MASK_SPLINE, OB_MASK_SPLINE);
    ASSERT_NE(first->GetSpline(), nullptr);
    EXPECT_EQ(first->GetSpline(), R0SplineFromResource(record));
    EXPECT_EQ(second->GetSpline(), first->GetSpline());
    EXPECT_EQ(first->GetSpline()->flags & R0_SPLINE_ENGINE_MADE, 0u);
    MpVector3D p;
    ASSERT_EQ(first->GetPositionAt(0.5f, &p), 0);
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    // One reference: no spline.
    ObSpline* plain = Made(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSpline(), nullptr);
    // Objects going leave the record's spline.
    first->flags |= OB_FLAG_DEAD;
    EXPECT_EQ(RsResourceManager::UnregisterObject(first), 0);
    EXPECT_EQ(second->GetSpline(), R0SplineFromResource(record));
    EXPECT_EQ(second->GetSpline()->keyCount, 2u);
}

TEST_F(ObSplineRecordTest, EventsStoredWithTheRecordFireWhereTheCursorPassesThem) {
    ObSpline* object = Made(2);
    ASSERT_NE(object, nullptr);
    const R0Spline* spline = object->GetSpline();
    ASSERT_NE(spline, nullptr);
    ASSERT_NE(spline->events, nullptr);
    EXPECT_EQ(spline->events->kind, R0_ANIM_SPLINE);
    EXPECT_EQ(spline->events->eventKeyCount, 2);
    ObPosition* child = Position();
    ASSERT_NE(child, nullptr);
    ASSERT_GE(object->AttachChildOnSpline(child, 0), 0);
    // The events lie at distances 3 and 7 of the line.
    struct Step {
        float by;
        int32_t count; // events run so far
    };
    // The running sums are 2.9, 3.1, 6.9, 7.1, 2.1 and -0.9. The step back of 5 passes both 7 and
    // 3, so events fire in either direction and the count goes from 2 to 4; the last step passes
    // neither.
    const Step steps[] = {{2.9f, 0}, {0.2f, 1}, {3.8f, 1}, {0.2f, 2}, {-5.0f, 4}, {-3.0f, 4}};
    float at = 0;
    for (const Step& step : steps) {
        at += step.by;
        SCOPED_TRACE(at);
        EXPECT_EQ(child->MoveOnSpline(step.by, OB_SPLINE_DISTANCE), 0);
        // The cursor stops at the start of the line while the sum goes on to -0.9. This works only
        // because that step is the last; after it the two would no longer agree.
        EXPECT_NEAR(child->GetPositionOnSpline(OB_SPLINE_DISTANCE), at < 0 ? 0 : at, 1e-4f);
        // The count is on the child, so the script's owner is the object that moves, not the
        // spline object.
        EXPECT_EQ((*child)[kCount].GetS32(), step.count);
    }
    // A spline record without events has none.
    ObSpline* plain = Made(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSpline()->events, nullptr);
    // The child leaves the spline first, so the objects are no longer attached when they are
    // killed one by one.
    EXPECT_EQ(object->RemoveChild(child), 1001);
    for (ObBase* o : std::vector<ObBase*>{child, object, plain})
        o->Kill();
}

} // namespace
