// The art house's paint manager: the painting activities of the art house,
// kept in the child's record under the product's name.
#pragma once

#include "engine/util/ut_string.h"

#include <cstdint>

class QVUser;

class BrvCraftPaintManager {
  public:
    // appName: the product's application name; record: the child's record
    // (null without a signed-in child).
    BrvCraftPaintManager(const UtString& appName, QVUser* record);
    virtual ~BrvCraftPaintManager();
    BrvCraftPaintManager(const BrvCraftPaintManager&) = delete;
    BrvCraftPaintManager& operator=(const BrvCraftPaintManager&) = delete;
};
