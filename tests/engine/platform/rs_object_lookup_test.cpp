/*
 * Right after a reset, typed creation and typed lookup must both answer null for ids that name no
 * element or no registered object, -1 included.
 */
#include "engine/platform/rs_object_lookup.h"

#include "engine/platform/rs_resource_manager.h"

#include <gtest/gtest.h>

namespace {

TEST(RsObjectLookup, NothingMadeOrFoundGivesNull) {
    RsResourceManager::Reset();
    EXPECT_EQ(RsCreateObjectAsObDraw(0x80000005u), nullptr);
    EXPECT_EQ(RsCreateObjectAsObAnim(RS_NO_RESOURCE), nullptr);
    EXPECT_EQ(RsCreateObjectAsObEmitter(0x80000005u), nullptr);
    EXPECT_EQ(ObGetObjectAsObDraw(12), nullptr);
    EXPECT_EQ(ObGetObjectAsObAnim(-1), nullptr);
    EXPECT_EQ(ObGetObjectAsObPosition(12), nullptr);
}

} // namespace
