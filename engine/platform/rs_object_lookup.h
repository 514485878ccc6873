// Typed forms of object creation and lookup: the object as the scene-object
// class the caller expects, or null.
#pragma once

#include <cstdint>

class ObAnim;
class ObDraw;
class ObEmitter;
class ObPosition;

// A new object from the object record; an object of another class is killed
// and null is returned.
ObDraw* RsCreateObjectAsObDraw(uint32_t objectId);
ObAnim* RsCreateObjectAsObAnim(uint32_t objectId);
ObEmitter* RsCreateObjectAsObEmitter(uint32_t objectId);

// The caller's level's object with that instance id; an object of another
// class gives null and is left alone.
ObDraw* ObGetObjectAsObDraw(int32_t instanceId);
ObAnim* ObGetObjectAsObAnim(int32_t instanceId);
ObPosition* ObGetObjectAsObPosition(int32_t instanceId);
