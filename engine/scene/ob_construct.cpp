/*
 * Turns a class number from a record into a live scene object, by way of a table of constructors,
 * and answers null for an unknown class or when memory runs out.
 */
#include "engine/platform/r0_memory.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_emitter.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_sphere.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/ob_world.h"

#include <new>

namespace {
template <typename T>
ObBase* Make(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries) {
    return new (std::nothrow) T(typeId, element, classData, subRecords, cacheEntries);
}
} // namespace

ObBase* ObConstructFromRecord(uint16_t objectClass, uint32_t typeId, void* element,
                              const void* classData, void* subRecords,
                              RsElementCache** cacheEntries) {
    using Maker = ObBase* (*)(uint32_t, void*, const void*, void*, RsElementCache**);
    // Indexed by class number, so the order is fixed: 0 makes an ObBase, 2 an ObDraw, 10 an
    // ObGroup.
    static const Maker makers[OB_CLASS_COUNT] = {
        Make<ObBase>,    Make<ObPosition>, Make<ObDraw>,  Make<ObAnim>,
        Make<ObCamera>,  Make<ObLight>,    Make<ObWorld>, Make<ObSphere>,
        Make<ObEmitter>, Make<ObSpline>,   Make<ObGroup>,
    };
    if (objectClass >= OB_CLASS_COUNT)
        return nullptr;
    ObBase* object = makers[objectClass](typeId, element, classData, subRecords, cacheEntries);
    // The heap is looked up from the finished object's address and kept in eight bits; a failed
    // allocation has none to look up.
    if (object != nullptr)
        object->blockHeap = uint8_t(R0MemGetBlockHeap(object));
    return object;
}
