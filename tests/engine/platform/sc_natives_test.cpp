/*
 * Runs the engine's script natives from both sides: directly through NativeCaller with hand-made
 * cells, and from script images executed by a script machine. The direct tests build a dictionary
 * or scene object, turn it into a 32-bit handle, pass that handle to a native by name and then
 * look at the C++ object behind it. The script tests assemble or read an image, load it into a
 * machine and judge it by the owner's dictionary, the return value or the number of live handles.
 * The handle table, the current heap and the global script machine are shared by the whole
 * process, so tests set the heap first, release handles before the objects die and call
 * ScScriptingManager::Init around scripts.
 */
#include "engine/platform/sc_natives.h"

#include "engine/platform/sc_natives_local.h"

#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/native_caller.h"
#include "tests/support/script_assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

class ScNativesTest : public ::testing::Test {
  protected:
    // The current heap outlives a test, and a dictionary made by a script native belongs to the
    // heap current at that moment, so it is set here instead of inherited from the test before.
    void SetUp() override { R0MemSetCurrentHeap(0); }
    // gtest calls this before the members are destroyed, so no handle is left pointing at a dead
    // dict_ or object_. It also runs for tests that made no handle, and a second release of the
    // same object is harmless.
    void TearDown() override {
        R0HandleReleaseObject(&dict_);
        R0HandleReleaseObject(&object_);
    }
    // Script cells are signed 32-bit values, hence the cast from the unsigned handle.
    int32_t DictHandle() { return static_cast<int32_t>(R0HandleCreateDict(&dict_)); }
    int32_t ObjectHandle() { return static_cast<int32_t>(R0HandleCreateObject(&object_)); }
    // Text, Vec and Alloc on it return addresses that natives take as cells; BAD_ADDRESS stands
    // for one that a native cannot turn into memory.
    NativeCaller n_;
    UtDict dict_;
    ObPosition object_;
};

TEST_F(ScNativesTest, TheTableHasEveryNameAndTheSharedFunctions) {
    uint32_t count = 0;
    const ScNativeRow* rows = ScEngineNativeRows(&count);
    ASSERT_EQ(count, SC_ENGINE_NATIVE_COUNT);
    std::map<std::string, int> names;
    for (uint32_t i = 0; i < count; ++i)
        ++names[rows[i].name];
    // The size is read before names[...] is used below, because operator[] would insert a missing
    // name and change the count. One name is expected on two rows, so there are more rows than
    // distinct names.
    EXPECT_EQ(names.size(), 171u);
    EXPECT_EQ(names["UiInterfaceGetItem"], 2);
    const char* shared[][2] = {
        {"ObObjectCreate", "RsResourceManagerCreateObject"},
        {"GrGraphicsManagerAddIntrBefore", "GrGraphicsManagerAddIntrBehind"},
        {"UiItemGetPriority", "UiInterfaceGetChannelID"},
    };
    for (auto& pair : shared) {
        // Both rows must exist before their function pointers are compared, since Row gives null
        // for an unknown name.
        ASSERT_NE(n_.Row(pair[0]), nullptr) << pair[0];
        ASSERT_NE(n_.Row(pair[1]), nullptr) << pair[1];
        EXPECT_EQ(n_.Row(pair[0])->function, n_.Row(pair[1])->function) << pair[0];
    }
    // Every native of the fixtures and the three constants are there.
    for (const char* name :
         {"UtGetDictKey", "UtDictSetS32", "UtDictGetS32", "UtDictSetF32", "UtDictSetString",
          "UtDictHasKey", "this", "R0_CAMERA_TEXT_TRANS_NONE"})
        EXPECT_NE(n_.Row(name), nullptr) << name;
    // The constants are natives without arguments whose result is the value itself.
    EXPECT_EQ(n_.Call("R0_CAMERA_TEXT_TRANS_FG", {}), 1);
    EXPECT_EQ(n_.Call("R0_CAMERA_TEXT_TRANS_BG", {}), 0);
    EXPECT_EQ(n_.Call("R0_CAMERA_TEXT_TRANS_NONE", {}), 2);
}

// Every native: too few argument cells, a null handle and a handle of
// another class give the row's error result.
TEST_F(ScNativesTest, EveryNativeRefusesShortCallsAndBadHandles) {
    ClContactInfo contact(2);
    UtDict otherDict;
    uint32_t contactHandle = R0HandleCreateContact(&contact);
    uint32_t dictHandle = R0HandleCreateDict(&otherDict);
    uint32_t count = 0;
    const ScNativeRow* rows = ScEngineNativeRows(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const ScNativeRow& row = rows[i];
        // A row without arguments cannot be called short, and argCount - 1u would wrap to a huge
        // vector size for it.
        if (row.argCount > 0) {
            std::vector<int32_t> shortArgs(row.argCount - 1u, 0);
            EXPECT_EQ(n_.CallCells(row.name, shortArgs), row.errorResult) << row.name;
        }
        // handleArg counts from 1 and 0 means that the row takes no handle, so handleArg 3 is
        // args[2] below.
        if (row.handleArg == 0)
            continue;
        std::vector<int32_t> args(row.argCount, 0);
        EXPECT_EQ(n_.CallCells(row.name, args), row.errorResult) << row.name << " null";
        // A contact is the wrong class for the other rows, dictionary rows included. A scene
        // object would not do here, since it also passes as a dictionary. Rows that want a contact
        // get the dictionary instead.
        uint32_t wrong = row.handleClass == R0_HANDLE_CLASS_CONTACT ? dictHandle : contactHandle;
        args[row.handleArg - 1u] = static_cast<int32_t>(wrong);
        EXPECT_EQ(n_.CallCells(row.name, args), row.errorResult) << row.name << " wrong class";
        args[row.handleArg - 1u] = 0x7FFF0; // never handed out
        EXPECT_EQ(n_.CallCells(row.name, args), row.errorResult) << row.name << " made up";
    }
    // Nothing was freed or changed through the wrong handles.
    EXPECT_EQ(R0HandleResolveContact(contactHandle), &contact);
    EXPECT_EQ(R0HandleResolveDict(dictHandle), &otherDict);
    EXPECT_EQ(otherDict.GetCount(), 0u);
    R0HandleRelease(dictHandle);
}

// The body is a template argument of ScNativeEntry and so a plain function without captures; it
// reports through this counter. Its result 5 differs from the error result -9, so the two outcomes
// cannot be confused.
int g_bodyRuns = 0;
int32_t CountingBody(const ScArgs&) {
    ++g_bodyRuns;
    return 5;
}

// The entry checks a row's handle argument itself: a handle that does not
// resolve for the row's class never reaches the body.
TEST_F(ScNativesTest, TheEntryChecksTheHandleArgumentBeforeTheBody) {
    ObPosition killed;
    // A dead object can still be given a handle, but that handle is expected not to resolve,
    // neither as an object nor as a dictionary.
    killed.flags |= OB_FLAG_DEAD;
    ClContactInfo contact(1);
    UtDict released;
    const int32_t dict = DictHandle(), object = ObjectHandle();
    const int32_t dead = static_cast<int32_t>(R0HandleCreateObject(&killed));
    const int32_t other = static_cast<int32_t>(R0HandleCreateContact(&contact));
    const int32_t stale = static_cast<int32_t>(R0HandleCreateDict(&released));
    R0HandleRelease(static_cast<uint32_t>(stale));
    // Two argument cells, -9 as the error result, and the handle in argument 2. The two entries
    // differ in the handle class alone.
    HostScriptNative takesDict = &ScNativeEntry<CountingBody, 2, -9, 2, R0_HANDLE_CLASS_DICT>;
    HostScriptNative takesObject = &ScNativeEntry<CountingBody, 2, -9, 2, R0_HANDLE_CLASS_OBJECT>;
    // The relation is one-way: an object is accepted where a dictionary is wanted, a dictionary is
    // refused where an object is wanted.
    const struct {
        const char* what;
        HostScriptNative entry;
        int32_t handle;
        bool runs;
    } cases[] = {
        {"dictionary as dictionary", takesDict, dict, true},
        {"object as dictionary", takesDict, object, true},
        {"killed object as dictionary", takesDict, dead, false},
        {"contact as dictionary", takesDict, other, false},
        {"released dictionary", takesDict, stale, false},
        {"none", takesDict, 0, false},
        {"object as object", takesObject, object, true},
        {"dictionary as object", takesObject, dict, false},
        {"killed object", takesObject, dead, false},
    };
    for (const auto& c : cases) {
        g_bodyRuns = 0;
        // params[0] is the size of the arguments in bytes, so 8 means two cells; argument 1 is
        // params[1] and the handle is params[2].
        const int32_t params[] = {8, 0, c.handle};
        EXPECT_EQ(c.entry(nullptr, params), c.runs ? 5 : -9) << c.what;
        EXPECT_EQ(g_bodyRuns, c.runs ? 1 : 0) << c.what;
    }
    // The handle is checked at its own position, after the count.
    g_bodyRuns = 0;
    // A good handle in argument 1 does not help when argument 2 is 0. The short call declares 4
    // bytes, one cell, and its array has no params[2], so the count has to be tested before the
    // handle is read.
    const int32_t shifted[] = {8, dict, 0};
    const int32_t shortCall[] = {4, dict};
    EXPECT_EQ(takesDict(nullptr, shifted), -9);
    EXPECT_EQ(takesDict(nullptr, shortCall), -9);
    EXPECT_EQ(g_bodyRuns, 0);
    R0HandleRelease(static_cast<uint32_t>(other));
}

TEST_F(ScNativesTest, DictionaryKeysAndNumbers) {
    // Empty text and an unreadable address both give key 0.
    EXPECT_EQ(n_.Call("UtGetDictKey", {n_.Text("")}), 0);
    EXPECT_EQ(n_.Call("UtGetDictKey", {NativeCaller::BAD_ADDRESS}), 0);
    // The key is the CRC-32 of the text without its terminator, 9 bytes here. It is compared as
    // unsigned because the cell is signed.
    EXPECT_EQ(static_cast<uint32_t>(n_.Call("UtGetDictKey", {n_.Text("dkSoundID")})),
              UtCrc32("dkSoundID", 9));

    int32_t d = DictHandle();
    dict_[7].SetF32(2.5f);
    // A getter of another type yields 0 and neither converts nor replaces the stored float.
    EXPECT_EQ(n_.Call("UtDictGetU32", {d, 7}), 0);
    EXPECT_EQ(dict_[7].GetType(), UT_TYPE_FLOAT);
    EXPECT_EQ(dict_[7].GetF32(), 2.5f);
    // Reading a missing key changes the dictionary: the entry is created with the type of the
    // getter.
    EXPECT_EQ(n_.Call("UtDictGetU32", {d, 8}), 0); // added as 0
    EXPECT_EQ(dict_.GetType(8), UT_TYPE_ULONG);

    EXPECT_EQ(n_.Call("UtDictSetS32", {d, 9, -5}), 0);
    EXPECT_EQ(n_.Call("UtDictGetS32", {d, 9}), -5);
    // The result is 0 whether or not the value was stored, so the entry itself has to be examined.
    EXPECT_EQ(n_.Call("UtDictSetU32", {d, 9, 3}), 0); // another type: unchanged
    EXPECT_EQ(dict_[9].GetS32(), -5);
    EXPECT_EQ(n_.Call("UtDictSetF32", {d, 10, FloatCell(1.25f)}), 0);
    EXPECT_EQ(CellFloat(n_.Call("UtDictGetF32", {d, 10})), 1.25f);
    EXPECT_EQ(n_.Call("UtDictHasKey", {d, 10}), 1);
    EXPECT_EQ(n_.Call("UtDictErase", {d, 10}), 0);
    EXPECT_EQ(n_.Call("UtDictHasKey", {d, 10}), 0);
    EXPECT_EQ(n_.Call("UtDictHasKey", {0, 10}), 0);

    // A scene object is a dictionary.
    int32_t o = ObjectHandle();
    EXPECT_EQ(n_.Call("UtDictSetS32", {o, 1, 44}), 0);
    EXPECT_EQ(object_[1].GetS32(), 44);
}

TEST_F(ScNativesTest, DictionaryStringsAndVectors) {
    int32_t d = DictHandle();
    dict_[1].SetString(UtString("fifteen bytes..", R0_TEXT_ANSI));
    dict_[2].SetString(UtString("sixteen bytes...", R0_TEXT_ANSI));
    // Eight cells are reserved though the calls pass a size of 4, which leaves room to watch the
    // cell just past the buffer.
    int32_t out = n_.Alloc(8);
    // The size is in cells: 4 cells hold 16 bytes, which fits 15 characters and the terminator
    // exactly.
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 1, out, 4}), 0);
    EXPECT_EQ(n_.ReadText(out), "fifteen bytes..");
    *n_.Cells(out + 16) = 0x7777;
    // Sixteen characters and the terminator need 17 bytes. The text is not cut short; the buffer
    // becomes empty, and the marker at byte 16, the fifth cell, stays as it was.
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 2, out, 4}), 0);
    EXPECT_EQ(n_.ReadText(out), "");
    EXPECT_EQ(*n_.Cells(out + 16), 0x7777);
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 3, out, 4}), 0); // added empty
    EXPECT_EQ(dict_.GetType(3), UT_TYPE_STRING);
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 1, out, 0}), -1);
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 1, NativeCaller::BAD_ADDRESS, 4}), -1);
    EXPECT_EQ(n_.Call("UtDictGetString", {0, 1, out, 4}), -1);

    // Setting an empty text keeps the old one and still returns 0, so a script cannot clear a
    // string this way.
    EXPECT_EQ(n_.Call("UtDictSetString", {d, 1, n_.Text("")}), 0);
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 1, out, 8}), 0);
    EXPECT_EQ(n_.ReadText(out), "fifteen bytes..");
    EXPECT_EQ(n_.Call("UtDictSetString", {d, 1, n_.Text("new")}), 0);
    EXPECT_EQ(n_.Call("UtDictGetString", {d, 1, out, 8}), 0);
    EXPECT_EQ(n_.ReadText(out), "new");

    int32_t v = n_.Vec(1, 2, 3);
    EXPECT_EQ(n_.Call("UtDictSetVector", {d, 4, v}), 0);
    int32_t w = n_.Vec(0, 0, 0);
    EXPECT_EQ(n_.Call("UtDictGetVector", {d, 4, w}), 0);
    EXPECT_EQ(n_.ReadVec(w).y, 2.0f);
    EXPECT_EQ(n_.Call("UtDictGetVector", {d, 4, NativeCaller::BAD_ADDRESS}), -1);
    // An unreadable source still creates the entry with the vector type.
    EXPECT_EQ(n_.Call("UtDictSetVector", {d, 5, NativeCaller::BAD_ADDRESS}), 0);
    EXPECT_EQ(dict_.GetType(5), UT_TYPE_VECTOR3D);
    // w held (1, 2, 3) from the earlier read, so a y of 0 shows that the output was really
    // written.
    EXPECT_EQ(n_.Call("UtDictGetVector", {d, 1, w}), 0); // a string: the zero vector
    EXPECT_EQ(n_.ReadVec(w).y, 0.0f);
}

TEST_F(ScNativesTest, ScriptOwnedDictionaries) {
    // Taken before the test makes a handle, so the equal count at the end shows that each one was
    // given back.
    uint32_t before = R0HandleCount();
    int32_t d = n_.Call("UtDictCreate", {-1});
    ASSERT_NE(d, 0);
    EXPECT_EQ(n_.Call("UtDictSetS32", {d, 3, 9}), 0);
    EXPECT_EQ(n_.Call("UtDictSetDict", {d, 4, d}), 0); // a copy of itself
    // UtDictGetDict hands out a dictionary with a handle of its own, which the script has to
    // delete separately from d.
    int32_t copy = n_.Call("UtDictGetDict", {d, 4});
    ASSERT_NE(copy, 0);
    EXPECT_EQ(n_.Call("UtDictGetS32", {copy, 3}), 9);
    int32_t empty = n_.Call("UtDictGetDict", {d, 99}); // added as an empty entry
    EXPECT_EQ(n_.Call("UtDictHasKey", {d, 99}), 1);

    // Only what UtDictCreate and UtDictGetDict gave out is freed.
    int32_t o = ObjectHandle();
    // The object's handle was given out by C++ code, so the delete is ignored and the handle keeps
    // resolving.
    EXPECT_EQ(n_.Call("UtDictDelete", {o}), 0);
    EXPECT_EQ(R0HandleResolveObject(static_cast<uint32_t>(o)), &object_);
    EXPECT_EQ(n_.Call("UtDictDelete", {d}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {d}), 0); // stale: ignored
    EXPECT_EQ(n_.Call("UtDictHasKey", {d, 3}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {copy}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {empty}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {0x1234567}), 0);
    // This handle was made after the count was taken and would otherwise make the comparison fail.
    R0HandleReleaseObject(&object_);
    EXPECT_EQ(R0HandleCount(), before);
}

// Nesting by copying a dictionary into itself stops at 32 levels, so
// copies and destruction never recurse without bound.
TEST_F(ScNativesTest, SelfCopiesNestOnlySoDeep) {
    int32_t d = n_.Call("UtDictCreate", {-1});
    ASSERT_NE(d, 0);
    // Each copy puts the whole of d under its own key 1 and so adds a level: 2 after the first
    // call, 3 after the second, 32 after the 31st. The calls after that still return 0 but must
    // not deepen it.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(n_.Call("UtDictSetDict", {d, 1, d}), 0);
    UtDict* top = R0HandleResolveDict(static_cast<uint32_t>(d));
    ASSERT_NE(top, nullptr);
    uint32_t depth = 1;
    // Walks the stored dictionaries directly, since UtDictGetDict would give out a new handle at
    // each step. The count starts at 1 for d itself.
    for (const UtDict* at = top; at->HasKey(1); at = &at->Find(1)->second.GetUtDict())
        ++depth;
    EXPECT_EQ(depth, 32u);
    EXPECT_EQ(n_.Call("UtDictDelete", {d}), 0);
}

TEST_F(ScNativesTest, DictionariesOfALevelHeapDieWithIt) {
    R0MemSetCurrentHeap(1);
    int32_t d = n_.Call("UtDictCreate", {-1});
    // Restored before the ASSERT, which leaves the function on failure and would keep heap 1
    // current.
    R0MemSetCurrentHeap(0);
    ASSERT_NE(d, 0);
    R0HandleReleaseHeap(1); // what a reset of heap 1 does first
    // For this native 0 is the result for a dead handle as well as for success; the point is that
    // the stale handle is refused without touching the released dictionary.
    EXPECT_EQ(n_.Call("UtDictSetS32", {d, 1, 1}), 0);
    EXPECT_EQ(n_.Call("UtDictHasKey", {d, 1}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {d}), 0);
}

TEST_F(ScNativesTest, Vectors) {
    // out starts as (9, 9, 9), so a native that wrote nothing would be noticed.
    int32_t a = n_.Vec(1, 0, 0), b = n_.Vec(0, 1, 0), out = n_.Vec(9, 9, 9);
    EXPECT_EQ(CellFloat(n_.Call("R0VectorDot", {a, b})), 0.0f);
    EXPECT_EQ(n_.Call("R0VectorDot", {a, NativeCaller::BAD_ADDRESS}), 0);
    EXPECT_EQ(n_.Call("R0VectorCross", {a, b, out}), 0);
    EXPECT_EQ(n_.ReadVec(out).z, 1.0f);
    EXPECT_EQ(n_.Call("R0VectorCross", {a, b, NativeCaller::BAD_ADDRESS}), -3);
    EXPECT_EQ(n_.Call("R0VectorAdd", {a, b, out}), 0);
    EXPECT_EQ(n_.ReadVec(out).x + n_.ReadVec(out).y, 2.0f);
    // (1, 0, 0) - (0, 1, 0) = (1, -1, 0); y also shows the order of the operands.
    EXPECT_EQ(n_.Call("R0VectorSubtract", {a, b, out}), 0);
    EXPECT_EQ(n_.ReadVec(out).y, -1.0f);
    EXPECT_EQ(n_.Call("R0VectorScale", {a, FloatCell(3), out}), 0);
    EXPECT_EQ(n_.ReadVec(out).x, 3.0f);
    EXPECT_EQ(n_.Call("R0VectorNegate", {a, out}), 0);
    EXPECT_EQ(n_.ReadVec(out).x, -1.0f);
    EXPECT_EQ(CellFloat(n_.Call("R0VectorLength", {n_.Vec(3, 4, 0)})), 5.0f);

    int32_t zero = n_.Vec(0, 0, 0), kept = n_.Vec(7, 8, 9);
    // A zero vector has no direction: the result is 1 and the output keeps (7, 8, 9).
    EXPECT_EQ(n_.Call("R0VectorNormalize", {zero, kept}), 1);
    EXPECT_EQ(n_.ReadVec(kept).x, 7.0f);
    EXPECT_EQ(n_.ReadVec(kept).z, 9.0f);
    EXPECT_EQ(n_.Call("R0VectorNormalize", {n_.Vec(0, 2, 0), kept}), 0);
    EXPECT_EQ(n_.ReadVec(kept).y, 1.0f);
    // The output address is checked ahead of the length, so this gives -3 and not the 1 of a zero
    // vector.
    EXPECT_EQ(n_.Call("R0VectorNormalize", {zero, NativeCaller::BAD_ADDRESS}), -3);
    int32_t r = n_.Call("R0Rand", {});
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 32767);
}

TEST_F(ScNativesTest, ScriptsByObjectOrByFile) {
    int32_t none = n_.Text("");
    // Without a usable object the native needs both a location and a file name. The first call has
    // -1 as location, the second an empty name, and the third pairs an empty name with a handle
    // that does not resolve.
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {0, 0, none, -1, n_.Text("a.amx")}), -3);
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {0, 0, none, 0x40000001, none}), -3);
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {0x7FFF0, 0, none, 0x40000001, none}), -3);
    // The global machine is shared between tests; Init leaves it without a script.
    ScScriptingManager::Init();
    int32_t o = ObjectHandle();
    // The global machine holds no script: not run.
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript",
                      {o, static_cast<int32_t>(0x80000000), none, -1, none}),
              SC_ERROR_NOT_RUN);
}

// With an object the native runs the script id on it; without one, the file.
TEST_F(ScNativesTest, RunScriptReachesTheOwnersScriptOrTheFile) {
    // Go: UtDictSetS32(this(), 7, 42); main does nothing.
    ScriptAssembler a;
    // AddNative returns the index that SYSREQ_C later uses to call the native.
    int32_t self = a.AddNative("this");
    int32_t setS32 = a.AddNative("UtDictSetS32");
    int32_t owner = a.AddData({0});
    a.AddPublic("Go", a.Here());
    a.Emit(HOST_OP_PROC);
    // Arguments are pushed last to first, followed by their size in bytes. this() has none, so the
    // size is 0 and STACK drops just that one cell, 4 bytes.
    a.Emit(HOST_OP_PUSH_C, {0});
    a.Emit(HOST_OP_SYSREQ_C, {self});
    a.Emit(HOST_OP_STACK, {4});
    // A native leaves its result in PRI, which the next call overwrites, so the handle is kept in
    // a data cell.
    a.Emit(HOST_OP_STOR_PRI, {owner});
    a.Emit(HOST_OP_PUSH_C, {42});
    a.Emit(HOST_OP_PUSH_C, {7});
    a.Emit(HOST_OP_PUSH, {owner});
    // Three arguments take 12 bytes; with the size cell, STACK has to drop 16 afterwards.
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {setS32});
    a.Emit(HOST_OP_STACK, {16});
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    a.SetMain(a.Here());
    a.Emit(HOST_OP_PROC);
    a.Emit(HOST_OP_ZERO_PRI);
    a.Emit(HOST_OP_RETN);
    std::vector<uint8_t> image = a.Build();

    ScScriptingManager::Init();
    ScriptBlock block = MakeScriptBlock(image);
    ASSERT_EQ(ScScriptingManager::LoadScript(block.data(), block.size()), 0);
    int32_t index = -1;
    ASSERT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(), "Go", &index), 0);
    int32_t o = ObjectHandle();
    // The top bit marks a public of the global machine and the low bits are its index, so index 0
    // becomes 0x80000000.
    int32_t id = static_cast<int32_t>(0x80000000u | uint32_t(index));
    // The location -1 and the empty file name could not run anything, so success means the
    // object's script was used.
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {o, id, n_.Text("unused"), -1, n_.Text("")}),
              0);
    // The 42 arrives only if this() gave the script a handle to the owner and UtDictSetS32
    // accepted it as a dictionary.
    EXPECT_EQ(object_[7].GetS32(), 42);

    LocationSandbox sandbox;
    ASSERT_TRUE(sandbox.Ready());
    sandbox.Tree().WriteFile("app/go.amx", std::string(image.begin(), image.end()));
    const int32_t appDir = static_cast<int32_t>(R0_LOC_APPDIR_ID);
    const int32_t none = n_.Text("");
    // FileLoads is a running total, so it is compared with its value before the call.
    uint32_t loads = ScScriptingManager::FileLoads();
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {0, 0, none, appDir, n_.Text("go.amx")}), 0);
    EXPECT_EQ(ScScriptingManager::FileLoads(), loads + 1);
    EXPECT_EQ(n_.Call("ScScriptingManagerRunScript", {0, 0, none, appDir, n_.Text("gone.amx")}),
              SC_ERROR_NOT_RUN);
    // Empties the global machine while block still exists, so a later test does not find this
    // script loaded.
    ScScriptingManager::Init();
}

// The fixture scripts, run on an owner object through the scripting manager
// with the engine's own natives; what each public leaves in the owner's
// dictionary is compared with the reference results.
struct Expected {
    std::string file, publicName;
    // Key names and numbers put into the owner before the run.
    std::vector<std::pair<std::string, int32_t>> presets;
    // Stays 0 when the reference block has no exec line; another value means the script is
    // expected to stop with an error.
    int32_t exec = 0;
    // Values are kept as text in the form that Shown produces, strings with their quotes.
    std::vector<std::pair<std::string, std::string>> keys;
};

// Reads headings such as "## go.amx Go level=3", which give file go.amx, public Go and preset
// level = 3, and the name=value lines of the fenced block that follows. A file that cannot be
// opened gives an empty list.
std::vector<Expected> ReadExpected() {
    std::ifstream in(std::string(MEADOW_FIXTURES_DIR) + "/scripts/EXPECTED.md");
    std::vector<Expected> all;
    std::string line;
    Expected* current = nullptr;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            std::istringstream words(line.substr(3));
            Expected e;
            std::string word;
            words >> e.file >> e.publicName;
            while (words >> word) {
                size_t eq = word.find('=');
                // The first word without an equals sign ends the presets, so remarks may follow
                // them in the heading.
                if (eq == std::string::npos)
                    break;
                e.presets.push_back({word.substr(0, eq), std::stoi(word.substr(eq + 1))});
            }
            all.push_back(e);
            // push_back may move the elements, so the pointer is taken anew after each one.
            current = &all.back();
            continue;
        }
        // Only a line of exactly three backticks switches the state; lines outside a block are
        // skipped as prose.
        if (line == "```") {
            inBlock = !inBlock;
            continue;
        }
        if (!inBlock || current == nullptr)
            continue;
        // Tested before the general split, or exec would be recorded as a dictionary key.
        if (line.rfind("exec=", 0) == 0) {
            current->exec = std::stoi(line.substr(5));
            continue;
        }
        // Splits at the first equals sign, so a value may contain others.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            current->keys.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return all;
}

std::string Shown(const UtVariant& value) {
    char text[64];
    switch (value.GetType()) {
    case UT_TYPE_SLONG:
        return std::to_string(value.GetS32Const());
    case UT_TYPE_FLOAT:
        // Nine significant digits tell any two floats apart; 0.1f appears as 0.100000001.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value.GetF32Const()));
        return text;
    case UT_TYPE_STRING: {
        UtString copy(value.GetUtString());
        return std::string("\"") + UtStrGetChars(copy.Buffer()) + "\"";
    }
    default:
        // Other types, unsigned numbers included, give a text that does not match an expected
        // number or string.
        return "?";
    }
}

TEST(ScNativesFixtures, TheFixtureScriptsRunWithTheEngineNatives) {
    R0MemSetCurrentHeap(0);
    std::vector<Expected> all = ReadExpected();
    int ran = 0;
    for (const Expected& e : all) {
        // main is not a public; the benchmark and the refused script are
        // the scripting manager's tests.
        if (e.publicName == "-1" || e.file == "bench.amx" || e.file == "unknown.amx")
            continue;
        for (const char* variant : {"", "_plain"}) {
            // Drops the four characters of ".amx" before adding the variant: go.amx is run as
            // go.amx and as go_plain.amx, both against the same expected results.
            std::string file = e.file.substr(0, e.file.size() - 4) + variant + ".amx";
            std::vector<uint8_t> image =
                ReadScriptFile(std::string(MEADOW_FIXTURES_DIR) + "/scripts/" + file);
            ASSERT_FALSE(image.empty()) << file;
            ScriptBlock block = MakeScriptBlock(image);
            // Each variant starts from an empty global machine and a newly read image, so data
            // changed by the previous run cannot leak in.
            ScScriptingManager::Init();
            ASSERT_EQ(ScScriptingManager::LoadScript(block.data(), block.size()), 0) << file;
            int32_t index = -1;
            ASSERT_EQ(HostScriptFindPublic(ScScriptingManager::GlobalMachine(),
                                           e.publicName.c_str(), &index),
                      0)
                << e.publicName;
            // A new owner for each run, so its keys come from the presets or from this script.
            ObBase owner;
            for (auto& preset : e.presets)
                owner[UtDictKeyFromName(preset.first.c_str())].SetS32(preset.second);
            int32_t result = ScScriptingManager::RunScript(&owner, 0x80000000u | uint32_t(index));
            // RunScript reports a script error as SC_ERROR_NOT_RUN, so the exact exec number is
            // not compared. The keys are checked in that case too, as the script may have written
            // them before it stopped.
            EXPECT_EQ(result, e.exec == 0 ? 0 : SC_ERROR_NOT_RUN) << file << " " << e.publicName;
            for (auto& key : e.keys) {
                UtKeyId id = UtDictKeyFromName(key.first.c_str());
                // HasKey comes first because owner[id] would create a missing entry.
                ASSERT_TRUE(owner.HasKey(id)) << file << " " << e.publicName << " " << key.first;
                EXPECT_EQ(Shown(owner[id]), key.second)
                    << file << " " << e.publicName << " " << key.first;
            }
            ++ran;
        }
    }
    ScScriptingManager::Init();
    // Without this the test would pass with nothing run if the reference file were absent or
    // misread. Each accepted section counts twice, so ten are enough.
    EXPECT_GE(ran, 20);
}

// A script that makes a dictionary, fills it, copies it, frees both and then
// frees a made-up number.
TEST(ScNativesScript, AScriptFreesWhatItMadeAndNothingElse) {
    // A plain TEST has no fixture SetUp, so the heap is chosen here.
    R0MemSetCurrentHeap(0);
    ScriptAssembler a;
    int32_t create = a.AddNative("UtDictCreate");
    int32_t setS32 = a.AddNative("UtDictSetS32");
    int32_t setDict = a.AddNative("UtDictSetDict");
    int32_t getDict = a.AddNative("UtDictGetDict");
    int32_t getS32 = a.AddNative("UtDictGetS32");
    int32_t erase = a.AddNative("UtDictDelete");
    // Data cells serve as the script's globals; AddData returns the address that STOR_PRI and PUSH
    // use.
    int32_t d = a.AddData({0});
    int32_t c = a.AddData({0});
    int32_t result = a.AddData({0});
    a.AddPublic("Go", a.Here());
    a.Emit(HOST_OP_PROC);
    // d = UtDictCreate(-1)
    a.Emit(HOST_OP_PUSH_C, {-1});
    // One argument is 4 bytes, so STACK drops 8: the argument and its size cell.
    a.Emit(HOST_OP_PUSH_C, {4});
    a.Emit(HOST_OP_SYSREQ_C, {create});
    a.Emit(HOST_OP_STACK, {8});
    a.Emit(HOST_OP_STOR_PRI, {d});
    // UtDictSetS32(d, 5, 77)
    a.Emit(HOST_OP_PUSH_C, {77});
    a.Emit(HOST_OP_PUSH_C, {5});
    a.Emit(HOST_OP_PUSH, {d});
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {setS32});
    a.Emit(HOST_OP_STACK, {16});
    // UtDictSetDict(d, 6, d)
    a.Emit(HOST_OP_PUSH, {d});
    a.Emit(HOST_OP_PUSH_C, {6});
    a.Emit(HOST_OP_PUSH, {d});
    a.Emit(HOST_OP_PUSH_C, {12});
    a.Emit(HOST_OP_SYSREQ_C, {setDict});
    a.Emit(HOST_OP_STACK, {16});
    // c = UtDictGetDict(d, 6)
    a.Emit(HOST_OP_PUSH_C, {6});
    a.Emit(HOST_OP_PUSH, {d});
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {getDict});
    a.Emit(HOST_OP_STACK, {12});
    a.Emit(HOST_OP_STOR_PRI, {c});
    // result = UtDictGetS32(c, 5)
    a.Emit(HOST_OP_PUSH_C, {5});
    a.Emit(HOST_OP_PUSH, {c});
    a.Emit(HOST_OP_PUSH_C, {8});
    a.Emit(HOST_OP_SYSREQ_C, {getS32});
    a.Emit(HOST_OP_STACK, {12});
    // Kept in a data cell because the deletes below overwrite PRI.
    a.Emit(HOST_OP_STOR_PRI, {result});
    // UtDictDelete(d), UtDictDelete(c), UtDictDelete(c), UtDictDelete(0x2468ACE)
    for (int32_t which : {d, c, c, -1}) {
        // Data addresses are not negative, so -1 can mark the made-up number. The second c is
        // already stale when it is deleted again.
        if (which < 0)
            a.Emit(HOST_OP_PUSH_C, {0x2468ACE});
        else
            a.Emit(HOST_OP_PUSH, {which});
        a.Emit(HOST_OP_PUSH_C, {4});
        a.Emit(HOST_OP_SYSREQ_C, {erase});
        a.Emit(HOST_OP_STACK, {8});
    }
    // PRI is what the public returns, so the host receives 77 although both dictionaries are gone
    // by then.
    a.Emit(HOST_OP_LOAD_PRI, {result});
    a.Emit(HOST_OP_RETN);

    ScriptBlock block = MakeScriptBlock(a.Build());
    HostScriptMachine machine{};
    ASSERT_EQ(ScScriptingManager::InitMachine(&machine, block.data(), block.size()), 0);
    // Counted before the script runs: an equal count afterwards means that d and c were both freed
    // and that the extra deletes took nothing else.
    uint32_t before = R0HandleCount();
    int32_t ret = 0;
    // Go is the one public of this image, so its index is 0.
    EXPECT_EQ(HostScriptExec(&machine, &ret, 0), 0);
    EXPECT_EQ(ret, 77);
    EXPECT_EQ(R0HandleCount(), before);
    HostScriptRelease(&machine);
}

} // namespace
