#include "game/shell/gs_level_base.h"

#include <gtest/gtest.h>

TEST(LevelDateRows, RangesIncludeBothEndsAndWrapOverTheNewYear) {
    struct Case {
        uint32_t from[2], to[2], today[2];
        bool active;
    };
    const Case cases[] = {
        {{12, 20}, {1, 5}, {12, 20}, true},    {{12, 20}, {1, 5}, {12, 31}, true},
        {{12, 20}, {1, 5}, {1, 1}, true},      {{12, 20}, {1, 5}, {1, 5}, true},
        {{12, 20}, {1, 5}, {1, 6}, false},     {{12, 20}, {1, 5}, {12, 19}, false},
        {{12, 20}, {1, 5}, {6, 15}, false},    {{10, 31}, {10, 31}, {10, 31}, true},
        {{10, 31}, {10, 31}, {10, 30}, false}, {{10, 31}, {10, 31}, {11, 1}, false},
        {{2, 1}, {2, 28}, {2, 14}, true},      {{2, 1}, {2, 28}, {3, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from[0] << "/" << c.from[1] << "-" << c.to[0] << "/"
                                        << c.to[1] << " on " << c.today[0] << "/" << c.today[1]);
        EXPECT_EQ(
            LevelDateRowActive(c.from[0], c.from[1], c.to[0], c.to[1], c.today[0], c.today[1]),
            c.active);
    }
}
