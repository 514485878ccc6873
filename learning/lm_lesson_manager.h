// The lessons: the product's lesson packs, the signed-in child's position in
// them and the mastery rule.
#pragma once

#include <cstdint>

class UtString;

class LessonManager {
  public:
    // 0, or negative when the lessons data cannot be had; gives the lessons'
    // mastery percentage and replaces appName by their product name.
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       uint32_t* masteryPercentage, UtString* appName);
    // The position of the signed-in child, read again / written.
    bool RestoreState();
    bool SaveState();
    // The text encoding of the current pack's first lesson packet's
    // "Description".
    uint32_t GetDescriptionEncoding();
};
