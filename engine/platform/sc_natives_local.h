// What the native groups share: the argument block, handle resolution and the
// rows of each group.
#pragma once

#include "engine/platform/r0_handle.h"
#include "engine/platform/sc_natives.h"
#include "engine/util/r0_math.h"
#include "engine/util/ut_string.h"

#include <cstdint>
#include <cstring>

class ObBase;
class UtDict;

// Error results of the calling form.
constexpr int32_t SC_NATIVE_MISSING = -3;  // missing object, reference or class
constexpr int32_t SC_NATIVE_BAD_DICT = -1; // dictionary natives' bad arguments

// The argument block of one call.
struct ScArgs {
    HostScriptMachine* machine;
    const int32_t* params;
    uint32_t count; // argument cells passed

    int32_t Int(uint32_t i) const { return params[i]; }
    uint32_t U32(uint32_t i) const { return static_cast<uint32_t>(params[i]); }
    bool Bool(uint32_t i) const { return params[i] != 0; }
    float Float(uint32_t i) const {
        float f;
        std::memcpy(&f, &params[i], sizeof f);
        return f;
    }
    // `cells` cells at the address in argument i, or null when they do not
    // all lie in valid script memory.
    int32_t* Ref(uint32_t i, uint32_t cells = 1) const {
        return HostScriptGetAddr(machine, params[i], cells);
    }
    float* FloatRef(uint32_t i, uint32_t cells) const {
        return reinterpret_cast<float*>(Ref(i, cells));
    }
    // A vector argument copied out; false when the reference is missing.
    bool GetVector(uint32_t i, MpVector3D* out) const;
    // Writes a vector back; false when the reference is missing.
    bool PutVector(uint32_t i, const MpVector3D& v) const;
    UtString Text(uint32_t i) const;
};

// Float results travel as their bits.
inline int32_t ScFloatResult(float f) {
    int32_t cell;
    std::memcpy(&cell, &f, sizeof cell);
    return cell;
}

// Handles of the script's view of engine objects, through the typed
// resolvers of r0_handle.h.
UtDict* ScResolveDict(uint32_t handle);   // a dictionary or a live object's
ObBase* ScResolveObject(uint32_t handle); // live, not killed
template <class T> T* ScResolveObjectAs(uint32_t handle) {
    return dynamic_cast<T*>(ScResolveObject(handle));
}
// The class of a row whose one function serves an item and an interface
// (UiItemGetPriority, UiInterfaceGetChannelID): a handle of either fits.
constexpr R0HandleClass SC_HANDLE_CLASS_ITEM_OR_INTERFACE = 0x100;
// True when the handle resolves for the class as the natives take it (an
// object handle also for a dictionary; a killed object for neither).
bool ScHandleFits(uint32_t handle, R0HandleClass wanted);
// A handle as a result cell (handles never have bit 31 set).
inline int32_t ScHandleResult(uint32_t handle) {
    return static_cast<int32_t>(handle);
}

using ScNativeBody = int32_t (*)(const ScArgs& args);

// The entry point the machine calls: checks the argument count and the
// row's handle argument (position HandleArg, 1 = the first; 0 for none)
// against its class, then runs the body. A failed check answers Error and
// the body never runs.
template <ScNativeBody Body, uint32_t Args, int32_t Error, uint32_t HandleArg,
          R0HandleClass HandleClass>
int32_t ScNativeEntry(HostScriptMachine* machine, const int32_t* params) {
    static_assert(HandleArg <= Args, "the handle argument is one of the counted arguments");
    static_assert((HandleArg == 0) == (HandleClass == R0_HANDLE_CLASS_NONE),
                  "a handle argument has a class and only a handle argument has one");
    if (params[0] < 0 || static_cast<uint32_t>(params[0]) / 4 < Args)
        return Error;
    const ScArgs args{machine, params, static_cast<uint32_t>(params[0]) / 4};
    if constexpr (HandleArg != 0) {
        if (!ScHandleFits(args.U32(HandleArg), HandleClass))
            return Error;
    }
    return Body(args);
}

// A row: SC_NATIVE(name, argument count, error result, handle position,
// handle class) for the body Nat<name>.
#define SC_NATIVE_AS(name, body, args, error, handleArg, handleClass)                              \
    ScNativeRow {                                                                                  \
        name, &ScNativeEntry<body, args, static_cast<int32_t>(error), handleArg, handleClass>,     \
            args, static_cast<int32_t>(error), handleArg, handleClass                              \
    }
#define SC_NATIVE(name, args, error, handleArg, handleClass)                                       \
    SC_NATIVE_AS(#name, Nat##name, args, error, handleArg, handleClass)

// Each group's rows, in table order.
struct ScNativeGroup {
    const ScNativeRow* rows;
    uint32_t count;
};
ScNativeGroup ScValueNatives();
ScNativeGroup ScScriptNatives();
ScNativeGroup ScSoundNatives();
ScNativeGroup ScEventNatives();
ScNativeGroup ScResourceNatives();
ScNativeGroup ScCollisionNatives();
ScNativeGroup ScGraphicsNatives();
ScNativeGroup ScObjectNatives();
ScNativeGroup ScItemNatives();
// The function of RsResourceManagerCreateObject, which ObObjectCreate shares.
HostScriptNative ScCreateObjectNative();

#define SC_NATIVE_GROUP(function, rows)                                                            \
    ScNativeGroup function() {                                                                     \
        return {rows, sizeof(rows) / sizeof(rows[0])};                                             \
    }
