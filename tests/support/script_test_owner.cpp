/*
 * Runs the dictionary natives of compiled scripts against plain objects in the test. A script
 * turns a name into a key id, then passes a handle and that id to a setter or getter. Resolve and
 * KeyName turn them back into an owner and a name, and if either fails the native returns without
 * changing an owner. Key names, the handle table and the resolver are process-wide, so a name
 * keeps its id across scripts and tests in one program.
 */
#include "tests/support/script_test_owner.h"

#include "engine/platform/r0_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The key names and the owner table live as long as the program: they grow
// on heap 0 whatever heap the script runs on, or a level heap's reset would
// take their storage along.
class OnHeapZero {
  public:
    OnHeapZero() : previous_(R0MemGetCurrentHeap()) { R0MemSetCurrentHeap(0); }
    ~OnHeapZero() { R0MemSetCurrentHeap(previous_); }
    OnHeapZero(const OnHeapZero&) = delete;
    OnHeapZero& operator=(const OnHeapZero&) = delete;

  private:
    R0HeapIndex previous_;
};

std::map<int32_t, ScriptTestOwner*>& Owners() {
    static std::map<int32_t, ScriptTestOwner*> owners;
    return owners;
}

int32_t g_nextHandle = 1000;
std::vector<std::string> g_keyNames; // key id = index + 1
std::function<ScriptTestOwner*(int32_t)> g_resolver;

// An installed resolver replaces the handle table entirely: when it returns null, the table is not
// tried.
ScriptTestOwner* Resolve(int32_t handle) {
    if (g_resolver) {
        return g_resolver(handle);
    }
    auto it = Owners().find(handle);
    return it == Owners().end() ? nullptr : it->second;
}

// Ids run from 1, so the 0 that GetDictKey gives for an empty name is refused here.
const std::string* KeyName(int32_t key) {
    if (key < 1 || key > static_cast<int32_t>(g_keyNames.size())) {
        return nullptr;
    }
    return &g_keyNames[static_cast<size_t>(key - 1)];
}

std::string Text(HostScriptMachine* m, int32_t address) {
    char buffer[256];
    HostScriptGetString(m, address, buffer, sizeof(buffer));
    return buffer;
}

// Looks the name up and appends it if new: the first name gets 1, the second 2, and asking for the
// first again gives 1.
int32_t GetDictKey(HostScriptMachine* m, const int32_t* p) {
    std::string name = Text(m, p[1]);
    if (name.empty()) {
        return 0;
    }
    auto it = std::find(g_keyNames.begin(), g_keyNames.end(), name);
    if (it == g_keyNames.end()) {
        OnHeapZero heap;
        g_keyNames.push_back(name);
        return static_cast<int32_t>(g_keyNames.size());
    }
    return static_cast<int32_t>(it - g_keyNames.begin()) + 1;
}

// Resolves both arguments before Slot runs, so a bad handle or key returns -1 and creates no
// entry.
template <typename Set> int32_t Put(const int32_t* p, Set set) {
    ScriptTestOwner* owner = Resolve(p[1]);
    const std::string* key = KeyName(p[2]);
    if (owner == nullptr || key == nullptr) {
        return -1;
    }
    set(owner->Slot(*key));
    return 0;
}

int32_t SetS32(HostScriptMachine*, const int32_t* p) {
    return Put(p, [&](ScriptTestOwner::Value& v) {
        v.kind = 'i';
        v.i = p[3];
    });
}

int32_t SetF32(HostScriptMachine*, const int32_t* p) {
    return Put(p, [&](ScriptTestOwner::Value& v) {
        v.kind = 'f';
        // The cell carries the float's bits, so they are copied, not converted: 0x3F800000 becomes
        // 1.0.
        std::memcpy(&v.f, &p[3], 4);
    });
}

int32_t SetString(HostScriptMachine* m, const int32_t* p) {
    std::string text = Text(m, p[3]);
    return Put(p, [&](ScriptTestOwner::Value& v) {
        v.kind = 's';
        v.s = text;
    });
}

// A missing key and a key of another kind both give 0, the same as a stored 0; HasKey tells a
// missing key apart.
int32_t GetS32(HostScriptMachine*, const int32_t* p) {
    ScriptTestOwner* owner = Resolve(p[1]);
    const std::string* key = KeyName(p[2]);
    if (owner == nullptr || key == nullptr) {
        return 0;
    }
    ScriptTestOwner::Value* v = owner->Find(*key);
    return v != nullptr && v->kind == 'i' ? v->i : 0;
}

int32_t HasKey(HostScriptMachine*, const int32_t* p) {
    ScriptTestOwner* owner = Resolve(p[1]);
    const std::string* key = KeyName(p[2]);
    return owner != nullptr && key != nullptr && owner->Find(*key) != nullptr ? 1 : 0;
}

// The user data under the tag must hold an owner's handle for the result to work as a dictionary
// argument. The value starts at 0 so that it is defined even if the call stores nothing.
int32_t This(HostScriptMachine* m, const int32_t*) {
    uintptr_t value = 0;
    HostScriptGetUserData(m, SCRIPT_TEST_THIS_TAG, &value);
    return static_cast<int32_t>(value);
}

const HostScriptNativeInfo kNatives[] = {
    {"UtGetDictKey", GetDictKey},
    {"UtDictSetS32", SetS32},
    {"UtDictGetS32", GetS32},
    {"UtDictSetF32", SetF32},
    {"UtDictSetString", SetString},
    {"UtDictHasKey", HasKey},
    {"this", This},
    {nullptr, nullptr},
};

} // namespace

// Handles count up from 1000 and are not reused, so the handle of a destroyed owner finds nothing
// in the table.
ScriptTestOwner::ScriptTestOwner() : handle_(g_nextHandle++) {
    OnHeapZero heap;
    Owners()[handle_] = this;
}

ScriptTestOwner::~ScriptTestOwner() {
    Owners().erase(handle_);
}

ScriptTestOwner::Value* ScriptTestOwner::Find(const std::string& key) {
    for (Value& v : values_) {
        if (v.key == key) {
            return &v;
        }
    }
    return nullptr;
}

// Adding a key may move the vector's storage, so pointers from Find and references from Slot must
// not be kept across a new key.
ScriptTestOwner::Value& ScriptTestOwner::Slot(const std::string& key) {
    Value* v = Find(key);
    if (v != nullptr) {
        return *v;
    }
    values_.push_back({key, 'i', 0, 0.0f, {}});
    return values_.back();
}

void ScriptTestOwner::SetInt(const std::string& key, int32_t value) {
    Value& v = Slot(key);
    v.kind = 'i';
    v.i = value;
}

bool ScriptTestOwner::Has(const std::string& key) const {
    return const_cast<ScriptTestOwner*>(this)->Find(key) != nullptr;
}

int32_t ScriptTestOwner::GetInt(const std::string& key) const {
    const Value* v = const_cast<ScriptTestOwner*>(this)->Find(key);
    return v != nullptr && v->kind == 'i' ? v->i : 0;
}

std::vector<std::string> ScriptTestOwner::Lines() const {
    std::vector<std::string> lines;
    for (const Value& v : values_) {
        char buffer[64];
        if (v.kind == 'i') {
            std::snprintf(buffer, sizeof(buffer), "%d", v.i);
            lines.push_back(v.key + "=" + buffer);
        } else if (v.kind == 'f') {
            // Nine significant digits are enough to tell any two different floats apart.
            std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(v.f));
            lines.push_back(v.key + "=" + buffer);
        } else {
            lines.push_back(v.key + "=\"" + v.s + "\"");
        }
    }
    return lines;
}

const HostScriptNativeInfo* ScriptTestNatives() {
    return kNatives;
}

void SetScriptTestOwnerResolver(std::function<ScriptTestOwner*(int32_t)> resolver) {
    g_resolver = std::move(resolver);
}
