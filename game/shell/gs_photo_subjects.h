// The possible subjects of a photo: every drawable whose dictionary holds
// PhotoSubjectKey while it exists, in the order they were made.
//
// The draw-object hooks that Init_Engine installs keep the list. Entries are
// checked references: an object that went with its level heap (never
// destroyed one by one) reads as gone. The list lives in static storage and
// is emptied at every change of area.
#pragma once

#include <cstdint>

class ObBase;
class ObDraw;

constexpr uint32_t GS_PHOTO_SUBJECT_KEY = 0x19A7FCBA; // PhotoSubjectKey
constexpr uint32_t GS_PHOTO_SUBJECT_CAPACITY = 512;

// The draw-object hooks: a subject is appended unless the list is full or
// holds it already; a destroyed subject leaves it, the others keeping their
// order.
void OnDrawObjectCreated(ObDraw* object);
void OnDrawObjectDestroyed(ObDraw* object);

// The list itself, whatever the object's dictionary: an object already
// listed answers its index, a full list 0 and nothing is added; a new one is
// appended. Removing takes out the first place that holds the object.
uint32_t PhotoSubjectAdd(ObBase* object);
void PhotoSubjectRemove(ObBase* object);

// Entries held, the ones whose object is gone included.
uint32_t PhotoSubjectCount();
// The object of an entry: null when it is gone or the index is not below the
// count.
ObBase* PhotoSubjectAt(uint32_t index);
void PhotoSubjectsClear();
