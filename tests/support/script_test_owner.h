// A simple owner for running compiled test scripts: a keyed store standing
// in for the owner's dictionary, and the seven engine natives the script
// fixtures use (UtGetDictKey, UtDictSetS32, UtDictGetS32, UtDictSetF32,
// UtDictSetString, UtDictHasKey, this). Key ids are handed out per name.
#pragma once

#include "engine/host/host_script_machine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The user-data tag of the owner: "this", first letter lowest.
constexpr uint32_t SCRIPT_TEST_THIS_TAG = 0x73696874;

class ScriptTestOwner {
  public:
    ScriptTestOwner();
    ~ScriptTestOwner();
    ScriptTestOwner(const ScriptTestOwner&) = delete;
    ScriptTestOwner& operator=(const ScriptTestOwner&) = delete;

    // The value scripts see (a small integer handle).
    int32_t Handle() const { return handle_; }

    void SetInt(const std::string& key, int32_t value);
    bool Has(const std::string& key) const;
    int32_t GetInt(const std::string& key) const;

    // Every key with its value, in the order first set: name=value, floats
    // with 9 significant digits, texts in double quotes.
    std::vector<std::string> Lines() const;

    struct Value {
        std::string key;
        char kind; // 'i', 'f' or 's'
        int32_t i;
        float f;
        std::string s;
    };
    Value* Find(const std::string& key);
    Value& Slot(const std::string& key);

  private:
    int32_t handle_;
    std::vector<Value> values_;
};

// The seven natives, closed by a null name.
const HostScriptNativeInfo* ScriptTestNatives();

// How the natives find the owner of a dictionary argument; by default the
// handles of live ScriptTestOwner objects.
void SetScriptTestOwnerResolver(std::function<ScriptTestOwner*(int32_t)> resolver);
