// The build mode and the child's placed objects.
#pragma once

#include <cstdint>

class ObBase;

void BuildModeObjectInit(ObBase* object, int32_t argument);

// The build mode's two object lists: entry `index` of list 0 or 1 (a
// scene object whose type id names a kind of placed object, holding the
// objects of that kind as children), null past the end.
constexpr int32_t BUILD_MODE_LIST_COUNT = 2;
ObBase* BuildModeListEntry(int32_t list, int32_t index);

class UtString;

// The child's placed objects of an area.
class BuildObjectData {
  public:
    // Names the record and loads the child's saved record of that name when
    // there is one.
    int32_t Load(const UtString& name);
    int32_t LoadObjects(bool flag);
    // Stores the record in the child's record under its own name.
    int32_t SaveObjects();
};
