// Typed forms of object creation and lookup: the object as the scene-object
// class the caller expects, or null.
#pragma once

#include <cstdint>

#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"

class ObAnim;
class ObDraw;
class ObEmitter;
class ObPosition;

// A new object from the object record as class T, or null. An object of
// another class is killed and, since no queue holds it yet, destroyed at once.
template <typename T> T* RsCreateObjectAs(uint32_t objectId) {
    ObBase* object = RsResourceManager::CreateObject(objectId);
    if (object == nullptr)
        return nullptr;
    if (T* typed = dynamic_cast<T*>(object))
        return typed;
    RsResourceManager::DiscardObject(object);
    return nullptr;
}

ObDraw* RsCreateObjectAsObDraw(uint32_t objectId);
ObAnim* RsCreateObjectAsObAnim(uint32_t objectId);
ObEmitter* RsCreateObjectAsObEmitter(uint32_t objectId);

// The caller's level's object with that instance id; an object of another
// class gives null and is left alone.
ObDraw* ObGetObjectAsObDraw(int32_t instanceId);
ObAnim* ObGetObjectAsObAnim(int32_t instanceId);
ObPosition* ObGetObjectAsObPosition(int32_t instanceId);
