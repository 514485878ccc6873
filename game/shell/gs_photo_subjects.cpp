/*
 * Keeps a packed array of object references without duplicates. The two hooks filter by key and
 * pass the object to PhotoSubjectAdd or PhotoSubjectRemove, which both search with IndexOf. The
 * entries below the count are the list, so every removal closes its gap.
 */
#include "game/shell/gs_photo_subjects.h"

#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_ref.h"

namespace {

struct Subjects {
    ObRef entries[GS_PHOTO_SUBJECT_CAPACITY];
    uint32_t count = 0;
};

Subjects& List() {
    static Subjects subjects;
    return subjects;
}

// The index of the object's entry, or the count when it has none. A key test
// that never inserts: a typed read would give every drawable the key.
uint32_t IndexOf(const Subjects& list, const ObBase* object) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.entries[i].Get() == object)
            return i;
    return list.count;
}

} // namespace

uint32_t PhotoSubjectAdd(ObBase* object) {
    if (object == nullptr)
        return 0;
    Subjects& list = List();
    const uint32_t at = IndexOf(list, object);
    if (at < list.count)
        return at;
    // Tested after the search, so a full list still answers the index of an object it holds.
    if (list.count >= GS_PHOTO_SUBJECT_CAPACITY)
        return 0;
    list.entries[list.count].Set(object);
    return list.count++;
}

void PhotoSubjectRemove(ObBase* object) {
    if (object == nullptr)
        return;
    Subjects& list = List();
    const uint32_t at = IndexOf(list, object);
    if (at >= list.count)
        return;
    // Removing index 1 of 4 moves entries 2 and 3 down to 1 and 2; slot 3 is then cleared.
    for (uint32_t i = at + 1; i < list.count; ++i)
        list.entries[i - 1] = list.entries[i];
    list.entries[--list.count].Clear();
}

void OnDrawObjectCreated(ObDraw* object) {
    if (object != nullptr && object->HasKey(GS_PHOTO_SUBJECT_KEY))
        PhotoSubjectAdd(object);
}

// Relies on the key still being in the dictionary at destruction.
void OnDrawObjectDestroyed(ObDraw* object) {
    if (object != nullptr && object->HasKey(GS_PHOTO_SUBJECT_KEY))
        PhotoSubjectRemove(object);
}

uint32_t PhotoSubjectCount() {
    return List().count;
}

ObBase* PhotoSubjectAt(uint32_t index) {
    const Subjects& list = List();
    return index < list.count ? list.entries[index].Get() : nullptr;
}

void PhotoSubjectsClear() {
    Subjects& list = List();
    for (uint32_t i = 0; i < list.count; ++i)
        list.entries[i].Clear();
    list.count = 0;
}
