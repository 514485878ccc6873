/*
 * Checks how a spline object places points and attached children in world space, and how a child's
 * cursor travels along the spline. Most cases use a straight line of length 10, so parameter 0.25,
 * distance 2.5 and cursor step 25000 name the same place. A child gets its cursor position on
 * attaching, moves by distance, parameter or seconds, and goes back to 0 when removed. The event
 * tests load a small hand-assembled script, hang event keys on the line and count script runs
 * through a key stored on the child.
 */
#include "engine/graphics/r0_anim.h"
#include "engine/host/host_script_machine.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_key.h"
#include "tests/support/native_caller.h"
#include "tests/support/script_assembler.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The assembled script writes this key and the fixture's Count() reads it back, so both must use
// the same id.
constexpr UtKeyId kCount = 0x5A17;

// An event key: its step and its script's reference.
struct EventKey {
    uint32_t step;
    ScScriptRef script;
};
// The controller gets these keys as untyped pointers, so their layout has to match what the event
// walk reads: a 4-byte step followed by an 8-byte script reference.
static_assert(sizeof(EventKey) == 12);

// A line along x, evenly parametrised: its tangents are set to the chord
// (the made ones are half of it, which slows the ends).
R0Spline* Line(float length, uint32_t flags = 0) {
    const float positions[] = {0, 0, 0, length, 0, 0};
    const float parameters[] = {0, 1};
    R0Spline* spline = R0SplineCreate(2, positions, nullptr, parameters, flags, length);
    // With both tangents equal to the chord, the cubic Hermite terms cancel and x is length * t,
    // so parameter 0.5 on a line of 10 is exactly halfway at 5. A failed creation skips the loop
    // and returns null to the caller.
    for (uint32_t i = 0; spline != nullptr && i < 2; ++i)
        spline->keys[i].position->inTangent = spline->keys[i].position->outTangent =
            MpVector3D(length, 0, 0);
    return spline;
}

TEST(ObSpline, PointsAndKeysInWorldSpace) {
    ObSpline object;
    EXPECT_EQ(object.GetClassMask() & OB_MASK_SPLINE, OB_MASK_SPLINE);
    MpVector3D p;
    EXPECT_EQ(object.GetPositionAt(0.5f, &p), -1400);
    object.spline = Line(10);
    ASSERT_EQ(object.GetPositionAt(0.5f, &p), 0);
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    object.SetPosition(MpVector3D(5, 1, 0), OB_SPACE_WORLD);
    ASSERT_EQ(object.GetPositionAt(0.5f, &p), 0);
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    float t = -1;
    // The query point is in world space. With the object at (5, 1, 0) it lies at (6, 2, 0) on the
    // line's own axes, so the nearest place is x = 6, parameter 0.6. The margin allows for the
    // search precision of 0.01.
    EXPECT_EQ(object.FindNearestParameter(MpVector3D(11, 3, 0), 0.01f, &t), 1);
    EXPECT_NEAR(t, 0.6f, 0.011f);
    // A scale applies before the object's own matrix.
    object.SetScaleXYZ(2, 2, 2);
    ASSERT_EQ(object.GetPositionAt(0.5f, &p), 0);
    EXPECT_NEAR(p.x, 15.0f, 1e-5f);
    // Key 1 is the far end: 10 scaled by 2 and moved by 5 gives 25. The length checked below stays
    // 10, so it is measured without the object's scale.
    ASSERT_EQ(object.GetKeyPosition(1, &p), 0);
    EXPECT_NEAR(p.x, 25.0f, 1e-5f);
    R0Matrix m;
    ASSERT_EQ(object.GetMatrixAt(0, &m), 0);
    EXPECT_NEAR(m.m[3][0], 5.0f, 1e-5f);
    EXPECT_EQ(object.GetKeyMatrix(2, &m), -6);
    EXPECT_EQ(object.GetKeyCount(), 2u);
    EXPECT_NEAR(object.GetLength(), 10.0f, 1e-5f);
    // A parameter past the end gives the positive result 1, unlike the missing key above, which
    // gives the error -6.
    EXPECT_EQ(object.GetMatrixAt(1.5f, &m), 1);
}

TEST(ObSpline, ChildrenSitOnTheSplineAndLeaveItAtZero) {
    ObSpline object;
    object.spline = Line(10);
    object.SetPosition(MpVector3D(0, 0, 5), OB_SPACE_WORLD);
    ObPosition child;
    ASSERT_GE(object.AttachChildOnSpline(&child, 0.25f), 0);
    EXPECT_EQ(child.GetParent(), &object);
    EXPECT_TRUE(child.InheritsTransform());
    // The cursor stores its parameter in whole steps, 100000 to the full spline, so 0.25 becomes
    // 25000.
    EXPECT_EQ(child.GetSplineCursor()->parameter, 25000u);
    EXPECT_FLOAT_EQ(child.GetPositionOnSpline(OB_SPLINE_DISTANCE), 2.5f);
    const MpVector3D at = child.GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(at.x, 2.5f, 1e-5f);
    EXPECT_NEAR(at.z, 5.0f, 1e-5f);
    EXPECT_EQ(object.RemoveChild(&child), 1001);
    EXPECT_EQ(child.GetSplineCursor()->parameter, 0u);
    EXPECT_EQ(child.GetSplineCursor()->distance, 0.0f);
    // AttachChildAt puts the child at parameter 0.
    ASSERT_GE(object.AttachChildAt(&child, MpVector3D(0, 1, 0)), 0);
    EXPECT_EQ(child.GetSplineCursor()->parameter, 0u);
    // Removal comes before the next attach, so that the refused place below is tried on a child
    // without a parent.
    EXPECT_EQ(object.RemoveChild(&child), 1001);
    // A place beyond the end is refused; the child hangs at 0.
    EXPECT_EQ(object.AttachChildOnSpline(&child, 1.5f), -6);
    EXPECT_EQ(child.GetParent(), &object);
    EXPECT_EQ(object.RemoveChild(&child), 1001);
}

// One row of the move table. On the line of 10 a distance of 1 is 10000 steps, so the last two
// fields state the same expected place in two units.
struct MoveCase {
    float start; // distance
    float amount;
    int32_t kind;
    bool wrap;
    float distance;
    uint32_t parameter;
};

TEST(ObSpline, CursorMoves) {
    // Wrapping takes the target modulo the length: 8 - 25 is -17, and two laps of 10 bring it to
    // 3. Without it the cursor stops at the end it would pass, even though the line is flagged
    // closed. Seconds on this untimed line count as distance, so 1 + 2.5 gives 3.5.
    const MoveCase cases[] = {
        {0, -3, OB_SPLINE_DISTANCE, true, 7, 70000},
        {0, -3, OB_SPLINE_DISTANCE, false, 0, 0},
        {8, 5, OB_SPLINE_DISTANCE, true, 3, 30000},
        {8, 5, OB_SPLINE_DISTANCE, false, 10, 100000},
        {8, -25, OB_SPLINE_DISTANCE, true, 3, 30000},
        {0, 0.3f, OB_SPLINE_PARAMETER, false, 3, 30000},
        {5, 0.75f, OB_SPLINE_PARAMETER, true, 2.5f, 25000},
        {5, 0.75f, OB_SPLINE_PARAMETER, false, 10, 100000},
        {1, 2.5f, OB_SPLINE_SECONDS, false, 3.5f, 35000},
        {1, 2.5f, 7, false, 1, 10000}, // other kinds move nothing
    };
    for (const MoveCase& c : cases) {
        ObSpline object;
        object.spline = Line(10, R0_SPLINE_CLOSED);
        ObPosition child;
        ASSERT_GE(object.AttachChildOnSpline(&child, 0), 0);
        ASSERT_EQ(child.SetPositionOnSpline(c.start, OB_SPLINE_DISTANCE), 0);
        child.SetSplineWrap(c.wrap);
        const std::string what = std::to_string(c.start) + " by " + std::to_string(c.amount) +
                                 " kind " + std::to_string(c.kind) + (c.wrap ? " wrap" : "");
        EXPECT_EQ(child.MoveOnSpline(c.amount, c.kind), 0) << what;
        EXPECT_NEAR(child.GetPositionOnSpline(OB_SPLINE_DISTANCE), c.distance, 1e-4f) << what;
        EXPECT_EQ(child.GetSplineCursor()->parameter, c.parameter) << what;
        object.RemoveChild(&child);
    }
}

TEST(ObSpline, ZeroLengthsAndBadAmountsMoveNothing) {
    ObSpline object;
    // Both keys lie on the same point, which makes a spline that has parameters but no length to
    // divide by.
    const float point[] = {1, 2, 3, 1, 2, 3};
    const float parameters[] = {0, 1};
    object.spline = R0SplineCreate(2, point, nullptr, parameters, 0, 0);
    ASSERT_NE(object.spline, nullptr);
    EXPECT_EQ(object.spline->length, 0.0f);
    ObPosition child;
    ASSERT_GE(object.AttachChildOnSpline(&child, 0.5f), 0);
    EXPECT_EQ(child.MoveOnSpline(1, OB_SPLINE_DISTANCE), -6);
    EXPECT_EQ(child.MoveOnSpline(1, OB_SPLINE_SECONDS), -6);
    // A non-finite amount gives -3 even where the zero length would give -6, so the amount is
    // checked before the length.
    EXPECT_EQ(child.MoveOnSpline(NAN, OB_SPLINE_PARAMETER), -3);
    EXPECT_EQ(child.MoveOnSpline(INFINITY, OB_SPLINE_DISTANCE), -3);
    // None of the refused moves may have touched the cursor, which still stands at the 0.5 it was
    // attached with.
    EXPECT_EQ(child.GetSplineCursor()->parameter, 50000u);
    EXPECT_EQ(child.SetPositionOnSpline(0, OB_SPLINE_DISTANCE), 0);
    EXPECT_EQ(child.GetSplineCursor()->parameter, 0u);
    EXPECT_TRUE(std::isfinite(child.GetPositionOnSpline(OB_SPLINE_DISTANCE)));
    const MpVector3D at = child.GetPositionVec(OB_SPACE_WORLD);
    EXPECT_EQ(at.x, 1.0f);
    float distance = 0;
    EXPECT_EQ(ObSpline::RunSplineScripts(&child, object.spline, &distance, 1, false), -6);
    EXPECT_EQ(distance, 0.0f);
    object.RemoveChild(&child);

    // A timed spline of one key lasts nothing.
    ObSpline timed;
    timed.spline = R0SplineCreate(1, point, nullptr, parameters, R0_SPLINE_TIMED, 0);
    ASSERT_GE(timed.AttachChildOnSpline(&child, 0), 0);
    EXPECT_EQ(child.MoveOnSpline(1, OB_SPLINE_SECONDS), -6);
    EXPECT_EQ(child.GetPositionOnSpline(OB_SPLINE_SECONDS), 0.0f);
    timed.RemoveChild(&child);

    // The child has just been removed, and its cursor is passed here with no spline at all.
    EXPECT_EQ(MoveAlongSpline(child.GetSplineCursor(), &child, nullptr, 1, 0, false), -1400);
    EXPECT_EQ(ObSpline::RunSplineScripts(&child, nullptr, &distance, 1, false), -1400);
    R0Spline* line = Line(10);
    // A start distance before the spline's beginning is refused with -6, while a bad delta from a
    // valid start gives -3.
    distance = -1;
    EXPECT_EQ(ObSpline::RunSplineScripts(&child, line, &distance, 1, false), -6);
    distance = 1;
    EXPECT_EQ(ObSpline::RunSplineScripts(&child, line, &distance, NAN, false), -3);
    // This line was never given to an object, so the test destroys it itself.
    R0SplineDestroy(line);
}

// Scripts for the events: "Count" adds 1 to the owner's key kCount, "Jump"
// places the owner on its spline at parameter 0.9.
class ObSplineEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ScScriptingManager::Init();
        ScriptAssembler a;
        const int32_t self = a.AddNative("this");
        const int32_t get = a.AddNative("UtDictGetS32");
        const int32_t set = a.AddNative("UtDictSetS32");
        const int32_t place = a.AddNative("ObObjectSetPositionOnSpline");
        // One data cell shared by both scripts. Each stores the result of "this" here, because the
        // primary register is overwritten by the next native call.
        const int32_t owner = a.AddData({0});
        a.AddPublic("Count", a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_SYSREQ_C, {self});
        a.Emit(HOST_OP_STACK, {4});
        a.Emit(HOST_OP_STOR_PRI, {owner});
        // Arguments are pushed last to first, followed by their size in bytes. The caller then
        // drops both: two arguments are 8 bytes plus the 4-byte size, hence 12 after this call and
        // 16 after the one with three.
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
        a.AddPublic("Jump", a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_SYSREQ_C, {self});
        a.Emit(HOST_OP_STACK, {4});
        a.Emit(HOST_OP_STOR_PRI, {owner});
        a.Emit(HOST_OP_PUSH_C, {0});
        a.Emit(HOST_OP_PUSH_C, {FloatCell(0.9f)});
        a.Emit(HOST_OP_PUSH, {owner});
        a.Emit(HOST_OP_PUSH_C, {12});
        a.Emit(HOST_OP_SYSREQ_C, {place});
        a.Emit(HOST_OP_STACK, {16});
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        a.SetMain(a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
        // The block is a member, so the script's bytes stay in place for the whole test.
        block_ = MakeScriptBlock(a.Build());
        ASSERT_EQ(ScScriptingManager::LoadScript(block_.data(), block_.size()), 0);
        count_ = Public("Count");
        jump_ = Public("Jump");

        object_.spline = Line(10, R0_SPLINE_CLOSED);
        // The spline's own event controller is freed before its pointer is replaced, or nothing
        // would refer to it any more.
        R0AnimFree(object_.spline->events);
        events_.kind = R0_ANIM_SPLINE;
        events_.ownership = R0_ANIM_IN_RECORD; // the test's own
        events_.length = R0_SPLINE_STEPS;
        object_.spline->events = &events_;
        ASSERT_GE(object_.AttachChildOnSpline(&child_, 0), 0);
    }
    void TearDown() override {
        object_.RemoveChild(&child_);
        ScScriptingManager::Init();
    }

    static int32_t Public(const char* name) {
        int32_t index = -1;
        EXPECT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), name, &index), 0);
        // A reference to a public is its index with the top bit set, so index 1 becomes
        // 0x80000001. A failed lookup leaves -1, which the bit does not change.
        return int32_t(0x80000000u | uint32_t(index));
    }
    // Events at the steps, in order, running the scripts.
    void Events(std::vector<EventKey> keys) {
        // The pointers lead into keys_, so they are taken only after the vector has its final
        // storage. Changing keys_ later without rebuilding them could leave them dangling.
        keys_ = std::move(keys);
        pointers_.clear();
        for (EventKey& key : keys_)
            pointers_.push_back(&key);
        events_.eventKeys = pointers_.data();
        events_.eventKeyCount = int32_t(pointers_.size());
    }
    int32_t Count() { return child_[kCount].GetS32(); }
    uint32_t Parameter() { return child_.GetSplineCursor()->parameter; }

    ScriptBlock block_;
    int32_t count_ = 0, jump_ = 0;
    // Members are destroyed in reverse order, so the controller and its keys, declared before
    // object_, outlive the spline that points at them.
    R0AnimController events_{};
    std::vector<EventKey> keys_;
    std::vector<void*> pointers_;
    ObSpline object_;
    ObPosition child_;
};

TEST_F(ObSplineEventsTest, EventsFireOnceAsTheCursorPassesThem) {
    Events({{20000, {count_, 0}}, {60000, {count_, 0}}});
    EXPECT_EQ(child_.MoveOnSpline(0.3f, OB_SPLINE_PARAMETER), 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Parameter(), 30000u);
    // Onto an event: it fires on arrival...
    EXPECT_EQ(child_.MoveOnSpline(0.3f, OB_SPLINE_PARAMETER), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Parameter(), 60000u);
    // ...and not again when the cursor leaves it.
    EXPECT_EQ(child_.MoveOnSpline(0.1f, OB_SPLINE_PARAMETER), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Parameter(), 70000u);
    // Backwards over both.
    EXPECT_EQ(child_.MoveOnSpline(-5.5f, OB_SPLINE_DISTANCE), 0);
    EXPECT_EQ(Count(), 4);
    EXPECT_NEAR(child_.GetPositionOnSpline(OB_SPLINE_DISTANCE), 1.5f, 1e-5f);
}

TEST_F(ObSplineEventsTest, AScriptThatMovesTheCursorEndsTheMove) {
    // The first event names no script it can run; the second moves the
    // cursor.
    Events({{30000, {-1, 7}}, {40000, {jump_, 0}}, {95000, {count_, 0}}});
    // The move would end at 6, but the script at step 40000 puts the cursor at 9. The rest of the
    // move is dropped, so the event at 95000 does not run. The unusable reference at 30000 neither
    // stops the walk nor makes it fail.
    EXPECT_EQ(child_.MoveOnSpline(6, OB_SPLINE_DISTANCE), 0);
    EXPECT_EQ(Parameter(), 90000u);
    EXPECT_NEAR(child_.GetPositionOnSpline(OB_SPLINE_DISTANCE), 9.0f, 1e-5f);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ObSplineEventsTest, AWrapCountsTheNewStartOnce) {
    Events({{0, {count_, 0}}, {100000 - 1, {count_, 0}}});
    child_.SetSplineWrap(true);
    ASSERT_EQ(child_.SetPositionOnSpline(0.9f, OB_SPLINE_PARAMETER), 0);
    // 0.9 + 0.2 wraps to 0.1 and passes steps 99999 and 0, one run each.
    EXPECT_EQ(child_.MoveOnSpline(0.2f, OB_SPLINE_PARAMETER), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Parameter(), 10000u);
    // Two laps backwards pass each event twice, the start of each lap once.
    EXPECT_EQ(child_.MoveOnSpline(-2.0f, OB_SPLINE_PARAMETER), 0);
    EXPECT_EQ(Count(), 6);
    EXPECT_EQ(Parameter(), 10000u);
}

TEST_F(ObSplineEventsTest, TheWalkerRunsScriptsBetweenDistances) {
    Events({{20000, {count_, 0}}, {50000, {count_, 0}}});
    float distance = 1;
    // The walker works on the caller's distance: from 1 by 3 it covers steps 10000 to 40000 and
    // meets only the event at 20000.
    EXPECT_EQ(ObSpline::RunSplineScripts(&child_, object_.spline, &distance, 3, false), 0);
    EXPECT_EQ(Count(), 1);
    EXPECT_NEAR(distance, 4.0f, 1e-5f);
    // 4 + 7.5 is 11.5, which wraps to 1.5. The event at 50000 runs, but the new lap stops at step
    // 15000, short of the one at 20000.
    EXPECT_EQ(ObSpline::RunSplineScripts(&child_, object_.spline, &distance, 7.5f, true), 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_NEAR(distance, 1.5f, 1e-5f);
    // Capture starts here so that only the next call's output is counted. A delta of 1e-7 on a
    // length of 10 is a thousandth of a step, so the call warns yet still returns 0.
    TraceCapture trace;
    EXPECT_EQ(ObSpline::RunSplineScripts(&child_, object_.spline, &distance, 1e-7f, false), 0);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "WARNING: ObSpline::RunSplineScripts -> Delta too small for "
                                "scripting resolution: 0.000000.\n");
    EXPECT_NEAR(distance, 1.5f, 1e-5f);
}

} // namespace
