// Natives of values, dictionaries, vectors and random numbers.
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_random.h"

#include <new>
#include <vector>

namespace {

// Gives scripts dictionaries, string keys, three-float vectors, random numbers and their own
// owner. A dictionary native resolves the handle in argument 1, then reads or writes the entry
// under the key in argument 2. Dictionaries made here belong to the script until UtDictDelete, and
// nested ones are copied in and out, so a script never holds a handle into an entry. Vector
// natives compute in local variables and write the result back to script cells last.
constexpr uint16_t DICT = R0_HANDLE_CLASS_DICT;

// Also accepts the handle of a live object, which is a dictionary itself; this is how scripts
// reach an object's own entries.
UtDict* Dict(const ScArgs& a) {
    return ScResolveDict(a.U32(1));
}

int32_t NatUtTrace(const ScArgs&) {
    return 0;
}

int32_t NatUtGetDictKey(const ScArgs& a) {
    UtString name = a.Text(1);
    // An empty or unreadable name gives key 0 without hashing anything.
    if (UtStrGetLength(name.Buffer()) == 0)
        return 0;
    return static_cast<int32_t>(UtDictKeyFromString(name));
}

// A dictionary the script owns: released with its handle by UtDictDelete.
int32_t NewDictHandle(UtDict* dict) {
    // Takes ownership of the dictionary. If no handle can be made it is deleted here, so callers
    // must not use the pointer after this call.
    uint32_t handle = R0HandleCreateDict(dict);
    if (handle == 0)
        delete dict;
    return static_cast<int32_t>(handle);
}

int32_t NatUtDictCreate(const ScArgs& a) {
    UtDict* dict = new (std::nothrow) UtDict();
    if (dict == nullptr)
        return 0;
    // An ID of -1 asks for an empty dictionary. For other IDs the load result is not checked, and
    // the script gets a handle either way.
    if (a.Int(1) != -1)
        RsResourceManager::LoadDictCleared(a.U32(1), dict);
    return NewDictHandle(dict);
}

int32_t NatUtDictDelete(const ScArgs& a) {
    // Only dictionaries handed out by UtDictCreate and UtDictGetDict; an
    // object's dictionary, a stale or a made-up handle is left alone.
    uint32_t handle = a.U32(1);
    if (R0HandleGetClass(handle) != DICT)
        return 0;
    UtDict* dict = R0HandleResolveDict(handle);
    // The handle is resolved before it is released, and released before the delete, so at no point
    // does it name freed memory.
    R0HandleRelease(handle);
    delete dict;
    return 0;
}

int32_t NatUtDictHasKey(const ScArgs& a) {
    UtDict* dict = Dict(a);
    // Asks HasKey instead of indexing, because indexing would add the key being tested for.
    return dict != nullptr && dict->HasKey(a.U32(2)) ? 1 : 0;
}

int32_t NatUtDictErase(const ScArgs& a) {
    if (UtDict* dict = Dict(a))
        dict->Erase(a.U32(2));
    return 0;
}

// A read through the non-const accessor adds a missing key with the
// accessor's type and leaves an entry of another type as it is.
int32_t NatUtDictGetU32(const ScArgs& a) {
    UtDict* dict = Dict(a);
    return dict != nullptr ? static_cast<int32_t>((*dict)[a.U32(2)].GetU32()) : 0;
}

int32_t NatUtDictGetS32(const ScArgs& a) {
    UtDict* dict = Dict(a);
    return dict != nullptr ? (*dict)[a.U32(2)].GetS32() : 0;
}

int32_t NatUtDictGetF32(const ScArgs& a) {
    UtDict* dict = Dict(a);
    return dict != nullptr ? ScFloatResult((*dict)[a.U32(2)].GetF32()) : 0;
}

int32_t NatUtDictSetU32(const ScArgs& a) {
    if (UtDict* dict = Dict(a))
        (*dict)[a.U32(2)].SetU32(a.U32(3));
    return 0;
}

int32_t NatUtDictSetS32(const ScArgs& a) {
    if (UtDict* dict = Dict(a))
        (*dict)[a.U32(2)].SetS32(a.Int(3));
    return 0;
}

int32_t NatUtDictSetF32(const ScArgs& a) {
    if (UtDict* dict = Dict(a))
        (*dict)[a.U32(2)].SetF32(a.Float(3));
    return 0;
}

int32_t NatUtDictGetString(const ScArgs& a) {
    UtDict* dict = Dict(a);
    // The size counts cells, not characters; a cell holds four characters.
    int32_t size = a.Int(4);
    // Everything is checked before the entry is touched, so a refused call adds no key.
    if (dict == nullptr || size <= 0 || a.Ref(3) == nullptr)
        return SC_NATIVE_BAD_DICT;
    // Works on a copy, so the change to ANSI leaves the stored text in its own encoding.
    UtString copy((*dict)[a.U32(2)].GetUtString());
    uint32_t encoding = R0_TEXT_ANSI;
    UtStrSetEncoding(copy.Buffer(), R0_TEXT_ANSI);
    const char* chars = UtStrGetRawChars(copy.Buffer(), &encoding);
    // Only a text that fits whole; otherwise an empty string.
    if (chars == nullptr || encoding != R0_TEXT_ANSI ||
        UtStrGetLength(copy.Buffer()) >= 4u * static_cast<uint32_t>(size))
        chars = "";
    // With a size of 8 cells there are 32 bytes: a text of 31 characters fits with its terminator,
    // while one of 32 was replaced by the empty string above.
    HostScriptSetString(a.machine, a.Int(3), chars, true, static_cast<uint32_t>(size));
    return 0;
}

int32_t NatUtDictSetString(const ScArgs& a) {
    UtDict* dict = Dict(a);
    if (dict == nullptr)
        return 0;
    UtVariant& entry = (*dict)[a.U32(2)];
    UtString text = a.Text(3);
    if (UtStrGetLength(text.Buffer()) == 0)
        entry.GetUtString(); // adds a missing key, keeps an old text
    else
        entry.SetString(text);
    return 0;
}

int32_t NatUtDictGetVector(const ScArgs& a) {
    UtDict* dict = Dict(a);
    // All three destination cells are checked up front, so no key is added for a result that could
    // not be delivered.
    if (dict == nullptr || a.Ref(3, 3) == nullptr)
        return SC_NATIVE_BAD_DICT;
    a.PutVector(3, (*dict)[a.U32(2)].GetMpVector3D());
    return 0;
}

int32_t NatUtDictSetVector(const ScArgs& a) {
    UtDict* dict = Dict(a);
    if (dict == nullptr)
        return 0;
    UtVariant& entry = (*dict)[a.U32(2)];
    MpVector3D v;
    // If the vector cannot be read, the entry is still accessed as a vector: a missing key
    // appears, but an existing value is not overwritten.
    if (a.GetVector(3, &v))
        entry.SetMpVector3D(v);
    else
        entry.GetMpVector3D();
    return 0;
}

int32_t NatUtDictGetDict(const ScArgs& a) {
    UtDict* dict = Dict(a);
    if (dict == nullptr)
        return 0;
    // The script gets its own copy: changes to it do not reach the entry until UtDictSetDict
    // stores it back, and the script must delete it.
    UtDict* copy = new (std::nothrow) UtDict();
    if (copy == nullptr)
        return 0;
    // Copying allocates and may throw. The half-made copy has no handle yet, so it must be deleted
    // here.
    try {
        *copy = (*dict)[a.U32(2)].GetUtDict();
    } catch (const std::bad_alloc&) {
        delete copy;
        return 0;
    }
    return NewDictHandle(copy);
}

// Dictionaries nested deeper than this are not copied into an entry: copies
// and destruction recurse once a level, and a script repeating
// UtDictSetDict(d, k, d) would otherwise nest without bound.
constexpr uint32_t MAX_NESTING = 32;

// True when the dictionary holds no dictionaries nested more than `limit`
// levels deep (itself counted as level 1). Walks without recursion.
bool NestingWithin(const UtDict& top, uint32_t limit) {
    // A dictionary still to be visited, with its level counted from the top one.
    struct Level {
        const UtDict* dict;
        uint32_t depth;
    };
    // This vector serves as the stack, so a deep nest costs heap memory instead of call depth.
    std::vector<Level> pending{{&top, 1}};
    while (!pending.empty()) {
        Level level = pending.back();
        pending.pop_back();
        // With a limit of 31, a chain of 31 dictionaries passes; the 32nd is pushed with depth 32
        // and ends the walk with false.
        if (level.depth > limit)
            return false;
        // The stack keeps pointers into the dictionaries, which stay valid because the walk only
        // reads them.
        for (const auto& entry : *level.dict)
            if (entry.second.GetType() == UT_TYPE_UTDICT)
                pending.push_back({&entry.second.GetUtDict(), level.depth + 1});
    }
    return true;
}

int32_t NatUtDictSetDict(const ScArgs& a) {
    UtDict* dict = Dict(a);
    UtDict* source = ScResolveDict(a.U32(3));
    // The source lands one level below the target, so it may have at most 31 levels itself: 31
    // plus the target makes 32.
    if (dict == nullptr || source == nullptr || !NestingWithin(*source, MAX_NESTING - 1))
        return 0;
    try {
        (*dict)[a.U32(2)].GetUtDict() = *source;
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

int32_t Natthis(const ScArgs& a) {
    uintptr_t owner = 0;
    // The owner is stored as user data of the running machine, so the same script gives a
    // different answer on another object's machine. With none stored the script gets 0.
    if (HostScriptGetUserData(a.machine, SC_USERDATA_THIS, &owner) != 0)
        return 0;
    return static_cast<int32_t>(owner);
}

// Vectors.

int32_t NatR0VectorDot(const ScArgs& a) {
    MpVector3D x, y;
    if (!a.GetVector(1, &x) || !a.GetVector(2, &y))
        return 0;
    return ScFloatResult(R0Vec3Dot(&x, &y));
}

// Shared body of the two-operand natives: inputs in arguments 1 and 2, result in argument 3. The
// operation is a template argument, so each wrapper names only its function.
template <void (*Op)(const MpVector3D*, const MpVector3D*, MpVector3D*)>
int32_t Binary(const ScArgs& a) {
    MpVector3D x, y, out;
    if (!a.GetVector(1, &x) || !a.GetVector(2, &y) || a.Ref(3, 3) == nullptr)
        return SC_NATIVE_MISSING;
    // The result goes to a local first, so a script may pass one array as both input and output.
    // Written straight to the cells, a cross product would overwrite components it still has to
    // read.
    Op(&x, &y, &out);
    a.PutVector(3, out);
    return 0;
}

int32_t NatR0VectorCross(const ScArgs& a) {
    return Binary<R0Vec3Cross>(a);
}
int32_t NatR0VectorAdd(const ScArgs& a) {
    return Binary<R0Vec3Add>(a);
}
int32_t NatR0VectorSubtract(const ScArgs& a) {
    return Binary<R0Vec3Subtract>(a);
}

int32_t NatR0VectorLength(const ScArgs& a) {
    MpVector3D v;
    return a.GetVector(1, &v) ? ScFloatResult(R0Vec3Length(&v)) : 0;
}

int32_t NatR0VectorNegate(const ScArgs& a) {
    MpVector3D v, out;
    if (!a.GetVector(1, &v) || a.Ref(2, 3) == nullptr)
        return SC_NATIVE_MISSING;
    R0Vec3Negate(&v, &out);
    a.PutVector(2, out);
    return 0;
}

int32_t NatR0VectorNormalize(const ScArgs& a) {
    MpVector3D v, out;
    // The destination is read as well, so that out starts with its old contents and the write
    // below restores them if nothing was computed.
    if (!a.GetVector(1, &v) || !a.GetVector(2, &out))
        return SC_NATIVE_MISSING;
    int32_t result = R0Vec3Normalize(&v, &out);
    a.PutVector(2, out); // untouched by a refused normalisation
    return result;
}

int32_t NatR0VectorScale(const ScArgs& a) {
    MpVector3D v, out;
    if (!a.GetVector(1, &v) || a.Ref(3, 3) == nullptr)
        return SC_NATIVE_MISSING;
    // The factor in argument 2 is a single float cell, which is why the result is in argument 3
    // here but in argument 2 for negate and normalize.
    R0Vec3Scale(&v, a.Float(2), &out);
    a.PutVector(3, out);
    return 0;
}

int32_t NatR0Rand(const ScArgs&) {
    return UtRand();
}

// The name in a row is the wrapper's name without Nat, as in this for Natthis. The first number
// matches the highest argument cell the wrapper reads, and the next value is the one it returns
// when it refuses a call, so both must follow any change to a wrapper.
const ScNativeRow ROWS[] = {
    SC_NATIVE(UtTrace, 0, 0, 0, 0),
    SC_NATIVE(UtGetDictKey, 1, 0, 0, 0),
    SC_NATIVE(UtDictCreate, 1, 0, 0, 0),
    SC_NATIVE(UtDictDelete, 1, 0, 1, DICT),
    SC_NATIVE(UtDictHasKey, 2, 0, 1, DICT),
    SC_NATIVE(UtDictErase, 2, 0, 1, DICT),
    SC_NATIVE(UtDictGetU32, 2, 0, 1, DICT),
    SC_NATIVE(UtDictSetU32, 3, 0, 1, DICT),
    SC_NATIVE(UtDictGetS32, 2, 0, 1, DICT),
    SC_NATIVE(UtDictSetS32, 3, 0, 1, DICT),
    SC_NATIVE(UtDictGetF32, 2, 0, 1, DICT),
    SC_NATIVE(UtDictSetF32, 3, 0, 1, DICT),
    SC_NATIVE(UtDictGetString, 4, SC_NATIVE_BAD_DICT, 1, DICT),
    SC_NATIVE(UtDictSetString, 3, 0, 1, DICT),
    SC_NATIVE(UtDictGetVector, 3, SC_NATIVE_BAD_DICT, 1, DICT),
    SC_NATIVE(UtDictSetVector, 3, 0, 1, DICT),
    SC_NATIVE(UtDictGetDict, 2, 0, 1, DICT),
    SC_NATIVE(UtDictSetDict, 3, 0, 1, DICT),
    SC_NATIVE(this, 0, 0, 0, 0),
    SC_NATIVE(R0VectorDot, 2, 0, 0, 0),
    SC_NATIVE(R0VectorCross, 3, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0VectorLength, 1, 0, 0, 0),
    SC_NATIVE(R0VectorNegate, 2, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0VectorNormalize, 2, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0VectorAdd, 3, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0VectorSubtract, 3, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0VectorScale, 3, SC_NATIVE_MISSING, 0, 0),
    SC_NATIVE(R0Rand, 0, 0, 0, 0),
};

} // namespace

// TheTable collects this group first, so these rows open the engine's native list.
SC_NATIVE_GROUP(ScValueNatives, ROWS)
