/*
 * Creates or looks up scene objects and returns them as the class asked for. The casts are
 * instantiated here, where the scene classes are fully defined, so callers can work with the
 * header's forward declarations.
 */
#include "engine/platform/rs_object_lookup.h"

#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_position.h"

namespace {

// A null object passes through the cast as null, so a missing object and one of another class look
// alike.
template <typename T> T* GetAs(int32_t instanceId) {
    return dynamic_cast<T*>(RsResourceManager::GetObject(instanceId));
}

} // namespace

ObDraw* RsCreateObjectAsObDraw(uint32_t objectId) {
    return RsCreateObjectAs<ObDraw>(objectId);
}
ObAnim* RsCreateObjectAsObAnim(uint32_t objectId) {
    return RsCreateObjectAs<ObAnim>(objectId);
}
ObEmitter* RsCreateObjectAsObEmitter(uint32_t objectId) {
    return RsCreateObjectAs<ObEmitter>(objectId);
}
ObDraw* ObGetObjectAsObDraw(int32_t instanceId) {
    return GetAs<ObDraw>(instanceId);
}
ObAnim* ObGetObjectAsObAnim(int32_t instanceId) {
    return GetAs<ObAnim>(instanceId);
}
ObPosition* ObGetObjectAsObPosition(int32_t instanceId) {
    return GetAs<ObPosition>(instanceId);
}
