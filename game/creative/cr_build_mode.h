// The build mode and the child's placed objects.
#pragma once

#include <cstdint>

class ObBase;

void BuildModeObjectInit(ObBase* object, int32_t argument);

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
