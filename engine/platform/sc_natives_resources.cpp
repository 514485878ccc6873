// Natives of the resource manager.
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_natives_local.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_ref.h"

namespace {

// Lets scripts call the resource manager: each wrapper reads its arguments from script cells
// numbered from 1, makes one manager call and returns one 32-bit cell. World objects, new objects
// and textures go back as handles, while the result of a level load and a resource ID go back as
// plain numbers. The rows bind the wrappers to their script names.
int32_t NatRsResourceManagerLoadLevel(const ScArgs& a) {
    return RsResourceManager::LoadLevel(static_cast<uint16_t>(a.U32(1)), nullptr);
}

int32_t NatRsResourceManagerGetWorldObject(const ScArgs&) {
    return ScHandleResult(ObHandleOf(RsResourceManager::GetWorldObject()));
}

int32_t NatRsResourceManagerCreateObject(const ScArgs& a) {
    return ScHandleResult(ObHandleOf(RsResourceManager::CreateObject(a.U32(1))));
}

int32_t NatRsResourceManagerCreateTexture(const ScArgs& a) {
    return ScHandleResult(R0HandleCreateTexture(RsResourceManager::CreateTexture(a.U32(1))));
}

int32_t NatRsResourceManagerGetResourceID(const ScArgs& a) {
    return static_cast<int32_t>(RsResourceManager::GetResourceID(a.U32(1)));
}

const ScNativeRow ROWS[] = {
    SC_NATIVE(RsResourceManagerLoadLevel, 1, -1, 0, 0),
    SC_NATIVE(RsResourceManagerGetWorldObject, 0, 0, 0, 0),
    SC_NATIVE(RsResourceManagerCreateObject, 1, 0, 0, 0),
    SC_NATIVE(RsResourceManagerCreateTexture, 1, 0, 0, 0),
    SC_NATIVE(RsResourceManagerGetResourceID, 1, -1, 0, 0),
};

} // namespace

SC_NATIVE_GROUP(ScResourceNatives, ROWS)

// ObObjectCreate answers with the same function.
HostScriptNative ScCreateObjectNative() {
    // The index picks the RsResourceManagerCreateObject row, so that row must stay third in ROWS.
    return ROWS[2].function;
}
