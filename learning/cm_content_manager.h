// The managed content: the content data of the learning activities (problem
// sources, operator symbols, content items) and the archives that carry it.
#pragma once

#include <cstdint>

class UtString;

class ContentManager {
  public:
    // Opens the content data (location, sub path or none, name); 0, or a
    // negative result when there is no content data.
    int32_t Initialize(uint32_t locationId, const UtString* subPath, const UtString& name,
                       bool openOnly);
    void Shutdown();
    // Converts the texts of the operator symbols to the given text encoding.
    void SetTextEncoding(uint32_t encoding);
};

// Loads the content archives; -3008 when their list is missing, else the
// result of the last load.
int32_t LoadContentResources();
