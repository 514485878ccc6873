// Entry points of the learning parts that are not built yet, in the form the
// record keeper calls them. Each stand-in does the least its callers need:
// there is no content and no lessons. Whoever builds the real class or
// function removes its declaration here and its body from tr_standins.cpp.
#pragma once

#include <cstdint>

class UtString;

// The managed content.
class ContentManager {
  public:
    // Opens the content data (location, sub path or none, name); 0 or a
    // negative result. Stand-in: no content data (-5).
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       bool openOnly);
    void Shutdown();
    void SetTextEncoding(uint32_t encoding);
};

// Loads the content archives; -3008 when their list is missing (stand-in:
// always).
int32_t LoadContentResources();

// The lessons.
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

// A running learning activity's connection to the record keeper.
class CMActivityConnection;
