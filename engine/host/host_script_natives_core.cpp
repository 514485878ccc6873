// The kit's core natives: arguments of the calling function, heap space,
// publics, characters, limits, random numbers and the per-machine property
// list.
#include "engine/host/host_random.h"
#include "engine/host/host_script_machine_local.h"

namespace {

// Frame of the script function that called the native: saved frame, return
// address, argument bytes, then the arguments.
constexpr int32_t FRAME_ARG_BYTES = 8;
constexpr int32_t FRAME_FIRST_ARG = 12;

bool ReadCell(const HostScriptMachine* m, int64_t address, int32_t& value) {
    if (address < INT32_MIN || address > INT32_MAX) {
        return false;
    }
    const uint8_t* p = HostScriptMemory(m, static_cast<int32_t>(address), 4);
    if (p == nullptr) {
        return false;
    }
    value = HostScriptReadCell(p);
    return true;
}

// Address of cell `offset` of variadic argument `index` (passed by reference).
bool ArgumentCell(const HostScriptMachine* m, int32_t index, int32_t offset, int32_t& address) {
    int32_t reference;
    if (!ReadCell(m, int64_t(m->frm) + FRAME_FIRST_ARG + int64_t(index) * 4, reference)) {
        return false;
    }
    int64_t a = int64_t(reference) + int64_t(offset) * 4;
    if (a < INT32_MIN || a > INT32_MAX ||
        HostScriptMemory(m, static_cast<int32_t>(a), 4) == nullptr) {
        return false;
    }
    address = static_cast<int32_t>(a);
    return true;
}

int32_t NumArgs(HostScriptMachine* m, const int32_t*) {
    int32_t bytes;
    return ReadCell(m, int64_t(m->frm) + FRAME_ARG_BYTES, bytes) ? bytes / 4 : 0;
}

int32_t GetArg(HostScriptMachine* m, const int32_t* params) {
    int32_t address;
    int32_t value = 0;
    if (ArgumentCell(m, params[1], params[2], address)) {
        ReadCell(m, address, value);
    }
    return value;
}

int32_t SetArg(HostScriptMachine* m, const int32_t* params) {
    int32_t address;
    if (!ArgumentCell(m, params[1], params[2], address)) {
        return 0;
    }
    HostScriptWriteCell(HostScriptMemory(m, address, 4), params[3]);
    return 1;
}

int32_t HeapSpace(HostScriptMachine* m, const int32_t*) {
    return m->stk - m->hea;
}

int32_t FuncIdx(HostScriptMachine* m, const int32_t* params) {
    std::string name;
    int32_t index = -1;
    if (HostScriptTextArg(m, params[1], name)) {
        HostScriptFindPublic(m, name.c_str(), &index);
    }
    return index;
}

int32_t SwapChars(HostScriptMachine*, const int32_t* params) {
    uint32_t c = static_cast<uint32_t>(params[1]);
    return static_cast<int32_t>((c >> 24) | ((c >> 8) & 0xFF00) | ((c << 8) & 0xFF0000) |
                                (c << 24));
}

int32_t ToLower(HostScriptMachine*, const int32_t* params) {
    int32_t c = params[1];
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int32_t ToUpper(HostScriptMachine*, const int32_t* params) {
    int32_t c = params[1];
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int32_t Min(HostScriptMachine*, const int32_t* params) {
    return std::min(params[1], params[2]);
}

int32_t Max(HostScriptMachine*, const int32_t* params) {
    return std::max(params[1], params[2]);
}

int32_t Clamp(HostScriptMachine*, const int32_t* params) {
    int32_t low = std::min(params[2], params[3]);
    int32_t high = std::max(params[2], params[3]);
    return std::clamp(params[1], low, high);
}

int32_t Random(HostScriptMachine*, const int32_t* params) {
    // The engine's own generator, shared with the rest of the program.
    int32_t value = HostRand();
    return params[1] > 0 ? value % params[1] : value;
}

// Properties: keyed by id and name, or by id and value when the name is
// empty; a property found by value carries its text in the name.
HostScriptProperty* FindProperty(HostScriptMachine* m, int32_t id, const std::string& name,
                                 int32_t value) {
    for (HostScriptProperty& p : m->side->properties) {
        if (p.id == id && (name.empty() ? p.value == value : p.name == name.c_str())) {
            return &p;
        }
    }
    return nullptr;
}

// The property named by arguments 1 to 3 (id, name, value), or null; name
// receives the name argument. A name not in valid memory stops the script.
HostScriptProperty* PropertyOf(HostScriptMachine* m, const int32_t* params, std::string& name) {
    if (!HostScriptTextArg(m, params[2], name)) {
        return nullptr;
    }
    return FindProperty(m, params[1], name, params[3]);
}

int32_t GetProperty(HostScriptMachine* m, const int32_t* params) {
    std::string name;
    HostScriptProperty* p = PropertyOf(m, params, name);
    if (p == nullptr) {
        return 0;
    }
    if (name.empty()) {
        // No size is passed: bounded by the valid memory at the address.
        HostScriptSetString(m, params[4], p->name.c_str(), true, UINT32_MAX);
    }
    return p->value;
}

int32_t SetProperty(HostScriptMachine* m, const int32_t* params) {
    std::string name;
    std::string text;
    HostScriptProperty* p = PropertyOf(m, params, name);
    if (m->pendingError != HOST_SCRIPT_ERR_NONE ||
        (name.empty() && !HostScriptTextArg(m, params[4], text))) {
        return 0;
    }
    int32_t previous = 0;
    try {
        if (p == nullptr) {
            const std::string& stored = name.empty() ? text : name;
            m->side->properties.push_back({params[1], params[3], HostString(stored.c_str())});
        } else {
            previous = p->value;
            p->value = params[3];
            if (name.empty()) {
                p->name = text.c_str();
            }
        }
    } catch (const std::bad_alloc&) {
        HostScriptRaiseError(m, HOST_SCRIPT_ERR_MEMORY);
    }
    return previous;
}

int32_t DeleteProperty(HostScriptMachine* m, const int32_t* params) {
    std::string name;
    HostScriptProperty* p = PropertyOf(m, params, name);
    if (p == nullptr) {
        return 0;
    }
    int32_t value = p->value;
    m->side->properties.erase(m->side->properties.begin() + (p - m->side->properties.data()));
    return value;
}

int32_t ExistProperty(HostScriptMachine* m, const int32_t* params) {
    std::string name;
    return PropertyOf(m, params, name) != nullptr ? 1 : 0;
}

const HostScriptNativeInfo kCoreNatives[] = {
    {"numargs", NumArgs},
    {"getarg", GetArg},
    {"setarg", SetArg},
    {"heapspace", HeapSpace},
    {"funcidx", FuncIdx},
    {"swapchars", SwapChars},
    {"tolower", ToLower},
    {"toupper", ToUpper},
    {"min", Min},
    {"max", Max},
    {"clamp", Clamp},
    {"random", Random},
    {"getproperty", GetProperty},
    {"setproperty", SetProperty},
    {"deleteproperty", DeleteProperty},
    {"existproperty", ExistProperty},
    {nullptr, nullptr},
};
static_assert(sizeof(kCoreNatives) / sizeof(kCoreNatives[0]) == 16 + 1);

} // namespace

int32_t HostScriptRegisterCoreNatives(HostScriptMachine* machine) {
    return HostScriptRegister(machine, kCoreNatives, -1);
}
