// Stand-ins for functions of the resource records that are not built yet.
#include <cstdint>

struct RsRecord;

// Prepares nothing: no record kind has a preparation yet.
int32_t RsRecordPrepare(RsRecord* record) {
    (void)record;
    return 0;
}

// Resource services the script natives call.
#include "engine/platform/r0_standins.h"

int32_t RsResourceManager::LoadDictCleared(uint32_t, UtDict*) { return -3008; }
ObBase* RsResourceManager::GetObject(int32_t) { return nullptr; }
ObBase* RsResourceManager::GetWorldObject() { return nullptr; }
ObBase* RsResourceManager::CreateObject(uint32_t) { return nullptr; }
R0Texture* RsResourceManager::CreateTexture(uint32_t) { return nullptr; }
uint32_t RsResourceManager::GetResourceID(uint32_t) { return 0xFFFFFFFF; }
UiInterface* RsResourceManager::CreateUiInterface(uint32_t, int32_t) { return nullptr; }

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
