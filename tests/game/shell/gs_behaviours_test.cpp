#include "game/shell/gs_behaviours.h"

#include <gtest/gtest.h>

TEST(GsBehaviours, Results) {
    EXPECT_EQ(BehaviourEndProc(nullptr, 0), 1102);
    EXPECT_EQ(BehaviourWaitProc(nullptr, 7), 1103);
    EXPECT_EQ(BehaviourQuitProc(nullptr, 0), 1199);
}
