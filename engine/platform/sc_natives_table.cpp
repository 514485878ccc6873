// The engine's native table, the argument helpers and handle resolution.
#include "engine/host/host_allocator.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_dict.h"

#include <vector>

// Turns raw script cells into engine values and builds the single list of natives that is
// registered with a script machine. The argument helpers report an unreadable cell as false or an
// empty string, and handle resolution gives null for an object flagged dead. On first use the row
// groups of the natives files are gathered into one table; one function exposes its full rows, the
// other hands names and functions to a machine.
bool ScArgs::GetVector(uint32_t i, MpVector3D* out) const {
    const float* cells = FloatRef(i, 3);
    if (cells == nullptr)
        return false;
    *out = MpVector3D(cells[0], cells[1], cells[2]);
    return true;
}

bool ScArgs::PutVector(uint32_t i, const MpVector3D& v) const {
    // All three cells are checked together before the first write, so a vector is stored whole or
    // not at all.
    float* cells = FloatRef(i, 3);
    if (cells == nullptr)
        return false;
    cells[0] = v.x;
    cells[1] = v.y;
    cells[2] = v.z;
    return true;
}

UtString ScArgs::Text(uint32_t i) const {
    UtString text;
    // The cell's value is the address of the text inside the machine, not the text itself.
    ScGetString(machine, params[i], &text);
    return text;
}

void ScGetString(HostScriptMachine* machine, int32_t textCell, UtString* out) {
    *out = UtString();
    // The output was emptied first, so every early return below leaves an empty string rather than
    // old text.
    int32_t length = 0;
    if (HostScriptStrLen(machine, textCell, &length) != 0 || length <= 0)
        return;
    // One extra byte holds the terminator: a text of 5 characters needs a buffer of 6.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    if (HostScriptGetString(machine, textCell, buffer.data(),
                            static_cast<uint32_t>(buffer.size())) != 0)
        return;
    *out = UtString(buffer.data(), R0_TEXT_ANSI);
}

UtDict* ScResolveDict(uint32_t handle) {
    // An object handle names the object: a killed one is refused as a
    // dictionary too.
    if (ObBase* object = R0HandleResolveObject(handle))
        return (object->flags & OB_FLAG_DEAD) != 0 ? nullptr : object;
    return R0HandleResolveDict(handle);
}

ObBase* ScResolveObject(uint32_t handle) {
    ObBase* object = R0HandleResolveObject(handle);
    if (object == nullptr || (object->flags & OB_FLAG_DEAD) != 0)
        return nullptr;
    return object;
}

bool ScHandleFits(uint32_t handle, R0HandleClass wanted) {
    switch (wanted) {
    case R0_HANDLE_CLASS_DICT:
        return ScResolveDict(handle) != nullptr;
    case R0_HANDLE_CLASS_OBJECT:
        return ScResolveObject(handle) != nullptr;
    case R0_HANDLE_CLASS_UI_ITEM:
        return R0HandleResolveUiItem(handle) != nullptr;
    case R0_HANDLE_CLASS_UI_INTERFACE:
        return R0HandleResolveUiInterface(handle) != nullptr;
    // This class accepts either kind of UI handle, for natives that work on both.
    case SC_HANDLE_CLASS_ITEM_OR_INTERFACE:
        return R0HandleResolveUiItem(handle) != nullptr ||
               R0HandleResolveUiInterface(handle) != nullptr;
    case R0_HANDLE_CLASS_TEXTURE:
        return R0HandleResolveTexture(handle) != 0;
    case R0_HANDLE_CLASS_FONT:
        return R0HandleResolveFont(handle) != nullptr;
    case R0_HANDLE_CLASS_CONTACT:
        return R0HandleResolveContact(handle) != nullptr;
    // A class not listed here fits no handle, so a new handle class needs its own case.
    default:
        return false;
    }
}

namespace {

// Built once, outside the engine heaps: a level heap reset must not take it.
struct Table {
    std::vector<ScNativeRow, HostAllocator<ScNativeRow>> rows;
    std::vector<HostScriptNativeInfo, HostAllocator<HostScriptNativeInfo>>
        infos; // closed by a null name
};

const Table& TheTable() {
    // The static local is filled by the first caller and not changed afterwards, so the row and
    // info pointers handed out stay valid.
    static const Table table = [] {
        Table t;
        for (ScNativeGroup (*group)() :
             {ScValueNatives, ScScriptNatives, ScSoundNatives, ScEventNatives, ScResourceNatives,
              ScCollisionNatives, ScGraphicsNatives, ScObjectNatives, ScItemNatives}) {
            ScNativeGroup g = group();
            t.rows.insert(t.rows.end(), g.rows, g.rows + g.count);
        }
        // The infos are derived from the rows, which keeps both lists in the same order with
        // matching indexes.
        for (const ScNativeRow& row : t.rows)
            t.infos.push_back({row.name, row.function});
        // This closing entry exists only in infos; the count reported by ScEngineNativeRows comes
        // from rows and leaves it out.
        t.infos.push_back({nullptr, nullptr});
        return t;
    }();
    return table;
}

} // namespace

const ScNativeRow* ScEngineNativeRows(uint32_t* count) {
    const Table& t = TheTable();
    if (count != nullptr)
        *count = static_cast<uint32_t>(t.rows.size());
    return t.rows.data();
}

int32_t ScRegisterEngineNatives(HostScriptMachine* machine) {
    // With -1 in place of a count, the end of the list is found by its null name.
    return HostScriptRegister(machine, TheTable().infos.data(), -1);
}
