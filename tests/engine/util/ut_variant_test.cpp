/*
 * Checks how UtVariant guards its type. An empty value takes the type of its first non-const
 * access or setter, after which reads, writes and assignments of another type leave it unchanged.
 * Mismatched reads are answered with a default and traced, so the tests that compare trace text
 * create a TraceCapture before the accesses they watch. The remaining tests cover copies, type
 * changes, arithmetic, and how long and for which thread the default values stay valid.
 */
#include "engine/util/ut_variant.h"

#include "engine/platform/r0_memory.h"

#include "engine/util/ut_data.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "tests/support/string_text.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {
// Traces are compared whole, final newline included. This text is expected from GetU32 and
// GetU32Const alike, and also when a U32 value is assigned to a float variant.
const char* const kU32Text = "UtVariant GetU32(): type is not UT_TYPE_ULONG, returning 0\n";
const char* const kF32Text = "UtVariant GetF32(): type is not UT_TYPE_FLOAT, returning 0\n";
const char* const kStringText =
    "UtVariant GetUtString: type is not UT_TYPE_STRING, returning empty string\n";

UtVariant StringVariant(const char* text) {
    return UtVariant(UtString(text));
}

// The mismatch lines, without the size notes that building dictionaries and
// records (the first shared default of a record, for one) adds.
std::vector<std::string> Mismatches(const TraceCapture& trace) {
    std::vector<std::string> lines;
    for (const std::string& line : trace.Lines()) {
        if (line.find(" sizeof == ") == std::string::npos)
            lines.push_back(line);
    }
    return lines;
}
} // namespace

TEST(UtVariant, EmptyTakesTheTypeOfItsFirstNonConstAccess) {
    struct Case {
        uint32_t type;
        void (*access)(UtVariant&);
    } cases[] = {
        {UT_TYPE_ULONG, [](UtVariant& v) { EXPECT_EQ(v.GetU32(), 0u); }},
        {UT_TYPE_SLONG, [](UtVariant& v) { EXPECT_EQ(v.GetS32Value(), 0); }},
        {UT_TYPE_FLOAT, [](UtVariant& v) { EXPECT_EQ(v.GetF32(), 0.0f); }},
        {UT_TYPE_STRING, [](UtVariant& v) { EXPECT_EQ(StringText(v.GetUtString()), ""); }},
        {UT_TYPE_VECTOR3D, [](UtVariant& v) { EXPECT_EQ(v.GetMpVector3D().y, 0.0f); }},
        {UT_TYPE_UTDICT, [](UtVariant& v) { EXPECT_EQ(v.GetUtDict().GetCount(), 0u); }},
        {UT_TYPE_UTTABLE, [](UtVariant& v) { EXPECT_EQ(v.GetUtTable().GetColumnCount(), 0u); }},
        {UT_TYPE_UTDATA, [](UtVariant& v) { EXPECT_EQ(v.GetUtData().GetStatus(), 0); }},
        {UT_TYPE_VOIDPTR, [](UtVariant& v) { EXPECT_EQ(v.GetVoidPtrValue(), nullptr); }},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh variant because the first access fixes the type. A shared one
        // would stay UT_TYPE_ULONG after the first row and fail the second.
        UtVariant v;
        c.access(v);
        EXPECT_EQ(v.GetType(), c.type);
    }
}

TEST(UtVariant, ConstAccessOfEmptyTracesAndLeavesItEmpty) {
    TraceCapture trace;
    const UtVariant v;
    EXPECT_EQ(v.GetU32Const(), 0u);
    // A const read cannot adopt a type, so the variant is still empty after it, where the
    // non-const GetU32 would have made it UT_TYPE_ULONG.
    EXPECT_EQ(v.GetType(), UT_TYPE_NONE);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{kU32Text});
}

TEST(UtVariant, DictionaryAndRecordTraceTheirSizesWhenTaken) {
    TraceCapture trace;
    UtVariant dict;
    // The result is dropped on purpose: the access alone turns the empty variant into a dictionary
    // and traces the size line.
    dict.GetUtDict();
    UtVariant data;
    data.GetUtData();
    // The record's own "__schema" dictionary adds a second dictionary line.
    ASSERT_EQ(trace.Lines().size(), 3u);
    // The first number is computed with sizeof because it depends on the build, while 112 is fixed
    // text in the trace.
    EXPECT_EQ(trace.Lines()[0], "UtDict sizeof == " + std::to_string(sizeof(UtDict)) +
                                    ", current SIZEOF_UTDICT == 112\n");
    EXPECT_EQ(trace.Lines()[1], trace.Lines()[0]);
    EXPECT_EQ(trace.Lines()[2], "UtData sizeof == " + std::to_string(sizeof(UtData)) +
                                    ", current SIZEOF_UTDATA == 112\n");
}

TEST(UtVariant, MismatchedAccessIsTracedAndAnsweredWithDefault) {
    TraceCapture trace;
    UtVariant v = StringVariant("seed");
    EXPECT_EQ(v.GetU32(), 0u);
    // GetF32Value reports a mismatch with the same text as GetF32, hence kF32Text below.
    EXPECT_EQ(v.GetF32Value(), 0.0f);
    EXPECT_EQ(v.GetUtDict().GetCount(), 0u);
    EXPECT_EQ(v.GetMpVector3D().x, 0.0f);
    EXPECT_EQ(v.GetType(), UT_TYPE_STRING);
    EXPECT_EQ(StringText(v.GetUtString()), "seed");
    std::vector<std::string> expected = {
        kU32Text, kF32Text,
        "UtVariant GetUtDict: type is not UT_TYPE_UTDICT, returning empty dict\n",
        "UtVariant GetMpVector3D: type is not UT_TYPE_VECTOR3D, returning zero vector\n"};
    // Four mismatched reads give four lines in call order. The matching GetUtString adds none,
    // which also shows that "seed" survived the reads.
    EXPECT_EQ(Mismatches(trace), expected);

    trace.Clear();
    // Reading through a const reference picks the const overloads, whose trace wording differs:
    // "MpVector3D" here against "GetMpVector3D" above.
    const UtVariant& c = v;
    c.GetMpVector3D();
    c.GetUtTable();
    c.GetUtData();
    expected = {"UtVariant MpVector3D: type is not UT_TYPE_VECTOR3D, returning zero vector\n",
                "UtVariant UtTable: type is not UT_TYPE_UTTABLE, returning empty table\n",
                "UtVariant UtData: type is not UT_TYPE_UTDATA, returning empty data\n"};
    EXPECT_EQ(Mismatches(trace), expected);
}

// Writes aimed at a mismatched value must reach nobody: not the value, not
// the defaults a later mismatched read gets.
TEST(UtVariant, MismatchedWritesLeaveDefaultsIntact) {
    TraceCapture trace;
    UtVariant text = StringVariant("keep");
    text.SetU32(5);
    EXPECT_EQ(StringText(text.GetUtString()), "keep");

    UtVariant number(7u);
    // Assignment does not retype a filled variant, so the 7 stays and the string is dropped.
    number = StringVariant("intruder");
    EXPECT_EQ(number.GetType(), UT_TYPE_ULONG);
    EXPECT_EQ(number.GetU32(), 7u);
    // A mismatched non-const read still returns a writable reference, but to a scratch value.
    // These writes land there and not in the variant.
    number.GetUtString() = UtString("scribble");
    number.GetUtDict()[1].SetU32(9);

    UtVariant f(1.5f);
    f.GetU32() = 99;
    EXPECT_EQ(f.GetF32(), 1.5f);

    // A second variant repeats the reads just scribbled on. If scratch were not restored for each
    // read, 99, "scribble" or a dictionary with one entry would show up here.
    UtVariant other(2.5f);
    EXPECT_EQ(other.GetU32(), 0u);
    EXPECT_EQ(other.GetU32Value(), 0u);
    EXPECT_EQ(StringText(other.GetUtString()), "");
    EXPECT_EQ(other.GetUtDict().GetCount(), 0u);
    const UtVariant& c = other;
    EXPECT_EQ(c.GetU32Const(), 0u);
    EXPECT_EQ(StringText(c.GetUtString()), "");
}

TEST(UtVariant, ScratchValuesAreKeptPerThread) {
    UtVariant here(1.0f);
    uint32_t& mine = here.GetU32();
    mine = 41;
    // Starts at 1 so that the 0 expected later can only come from the other thread's read.
    uint32_t seen = 1;
    // Joining before the checks orders the write to seen ahead of its read. The 41 must neither
    // leak into that thread nor be reset by its mismatched access.
    std::thread([&] {
        UtVariant there(2.0f);
        seen = there.GetU32();
    }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(mine, 41u);
}

TEST(UtVariant, SettersTakeEmptyOrSameTypeOnly) {
    UtVariant v;
    v.SetS32(-4);
    EXPECT_EQ(v.GetType(), UT_TYPE_SLONG);
    // Setters return the variant and can be chained. SetF32 meets an SLONG value and is ignored,
    // leaving -5.
    v.SetS32(-5).SetF32(3.0f);
    EXPECT_EQ(v.GetS32(), -5);

    UtVariant s;
    s.SetString(UtString("abc"));
    EXPECT_EQ(StringText(s.GetUtString()), "abc");
    s.SetMpVector3D(MpVector3D(1, 2, 3));
    EXPECT_EQ(s.GetType(), UT_TYPE_STRING);

    UtVariant p;
    int target = 0;
    p.SetVoidPtr(&target);
    EXPECT_EQ(p.GetVoidPtr(), &target);
}

TEST(UtVariant, AssignmentCopiesIntoEmptyOrSameType) {
    TraceCapture trace;
    UtVariant f(2.0f);
    f = UtVariant(3u);
    EXPECT_EQ(f.GetF32(), 2.0f);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{kU32Text});

    trace.Clear();
    UtVariant target;
    // Unlike a mismatched value, an empty source has its own trace, and that text ends without a
    // newline.
    target = UtVariant();
    EXPECT_EQ(target.GetType(), UT_TYPE_NONE);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{
                  "UtVariant operator =, value of UtVariant is of type UT_TYPE_NONE"});

    UtVariant dict;
    dict.GetUtDict()[10].SetU32(1);
    UtVariant copy;
    // The copy must own its dictionary: writing 2 under key 10 of the copy leaves the 1 in the
    // original.
    copy = dict;
    copy.GetUtDict()[10].GetU32() = 2;
    EXPECT_EQ(dict.GetUtDict()[10].GetU32(), 1u);

    UtVariant text = StringVariant("a");
    text = StringVariant("b");
    EXPECT_EQ(StringText(text.GetUtString()), "b");
}

TEST(UtVariant, AssignmentFromAValueNestedInsideTheTarget) {
    UtVariant outer;
    UtDict& top = outer.GetUtDict();
    top[1].GetUtDict()[2].SetU32(22);
    top[3].SetU32(3);
    // The source lives inside the dictionary that the assignment replaces, so its content has to
    // be taken before the old dictionary goes. Key 3 then disappears and key 2 still gives 22.
    outer = top[1];
    EXPECT_FALSE(outer.GetUtDict().HasKey(3));
    EXPECT_EQ(outer.GetUtDict()[2].GetU32(), 22u);
}

TEST(UtVariant, CopyOfEmptyIsSilent) {
    TraceCapture trace;
    UtVariant empty;
    UtVariant copy(empty);
    EXPECT_EQ(copy.GetType(), UT_TYPE_NONE);
    EXPECT_TRUE(trace.Lines().empty());

    // Braces keep this a variable; with parentheses it would be parsed as a function declaration.
    UtVariant data{UtData()};
    UtVariant dataCopy(data);
    EXPECT_EQ(dataCopy.GetType(), UT_TYPE_UTDATA);
}

TEST(UtVariant, ChangeType) {
    TraceCapture trace;
    UtVariant v;
    v.ChangeType(3);
    EXPECT_EQ(v.GetType(), UT_TYPE_NONE);
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"ChangeType: unsupported type, shouldn't get here"});
    v.ChangeType(19);
    EXPECT_EQ(v.GetType(), UT_TYPE_NONE);

    UtVariant s = StringVariant("gone");
    s.ChangeType(UT_TYPE_VECTOR3D);
    EXPECT_EQ(s.GetType(), UT_TYPE_VECTOR3D);
    EXPECT_EQ(s.GetMpVector3D().z, 0.0f);

    UtVariant n(5u);
    // Changing to the type already held keeps the value, whereas the string above was replaced by
    // a zero vector.
    n.ChangeType(UT_TYPE_ULONG);
    EXPECT_EQ(n.GetU32(), 5u);
    n.ChangeType(UT_TYPE_NONE);
    EXPECT_EQ(n.GetType(), UT_TYPE_NONE);
    n.ChangeType(UT_TYPE_UTTABLE);
    EXPECT_EQ(n.GetType(), UT_TYPE_UTTABLE);
    n.Reset();
    EXPECT_EQ(n.GetType(), UT_TYPE_NONE);
}

TEST(UtVariant, ComparisonsAndArithmetic) {
    UtVariant u(3u);
    EXPECT_TRUE(u.IsEqualU32(3));
    EXPECT_TRUE(u.IsNotEqualU32(4));
    EXPECT_TRUE(u.IsLessF32(2.0f)); // a number of another type compares as 0.0
    EXPECT_TRUE(u.IsGreaterF32(-1.0f));

    UtVariant f;
    // An empty variant counts as 0.0 and becomes a float, so the sum is 1.5. The ULONG below
    // ignores AddF32 and stays 3.
    f.AddF32(1.5f);
    EXPECT_EQ(f.GetType(), UT_TYPE_FLOAT);
    EXPECT_EQ(f.GetF32(), 1.5f);
    f.SubtractF32(0.5f);
    EXPECT_EQ(f.GetF32(), 1.0f);
    u.AddF32(10.0f);
    EXPECT_EQ(u.GetU32(), 3u);
}

// Defaults and scratch values are built on heap 0, so a level heap that was
// current when they were handed out can be reset under them.
TEST(UtVariant, DefaultsOutliveALevelHeapReset) {
    R0HeapIndex previous = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    UtVariant number(1u);
    const UtVariant& view = number;
    EXPECT_EQ(view.GetUtData().GetRootContainer().GetCount(), 4u);
    EXPECT_EQ(number.GetUtData().GetRootContainer().GetCount(), 4u);
    // Heap 1 stops being current before it is reset. The repeated reads then cover both the const
    // default and the non-const scratch record.
    R0MemSetCurrentHeap(previous);
    R0MemHeapReset(1);
    EXPECT_EQ(view.GetUtData().GetRootContainer().GetCount(), 4u);
    EXPECT_EQ(number.GetUtData().GetRootContainer().GetCount(), 4u);
}
