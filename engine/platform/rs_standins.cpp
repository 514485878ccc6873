// Stand-ins for functions of the resource records that are not built yet.
#include <cstdint>

struct RsRecord;

// Prepares nothing: no record kind has a preparation yet.
int32_t RsRecordPrepare(RsRecord* record) {
    (void)record;
    return 0;
}

// Engine natives: none yet, so a script that uses one is not set up.
#include "engine/host/host_script_machine.h"

int32_t ScRegisterEngineNatives(HostScriptMachine* machine) {
    static const HostScriptNativeInfo none[] = {{nullptr, nullptr}};
    return HostScriptRegister(machine, none, -1);
}

// Element handlers of the form types: elements stay as stored until their
// conversions are built.
#include "engine/platform/rs_record.h"

int32_t RsLevelResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsObjectResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsGroupResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsInterfaceResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsSoundResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsSoundSettingsResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsPhysicsResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsRecordPrepareResConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsFlatDictConvert(void*, uint32_t, const UtEndian*) { return 0; }
int32_t RsFlatTableConvert(void*, uint32_t, const UtEndian*) { return 0; }
