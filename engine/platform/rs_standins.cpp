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
