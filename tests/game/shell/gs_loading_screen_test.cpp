/*
 * Checks the static LoadingScreen without a renderer: the fixture installs a draw function that
 * records rectangles, so animation, layout and picture choice can be compared as plain data.
 * SetDrawFunction comes before the first Draw, and Release comes before the function is taken away
 * again. Prepare sets up the frames, Draw advances them by progress, and a Draw at 1.0 ends the
 * run and leaves no pictures.
 */
#include "game/shell/gs_loading_screen.h"

#include "engine/graphics/r0_camera.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Rect = std::array<int32_t, 4>; // left, right, top, bottom
std::vector<Rect> g_drawn;

int32_t RecordDraw(int32_t, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    g_drawn.push_back(Rect{left, right, top, bottom});
    return 0;
}

class LoadingScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_drawn.clear();
        LoadingScreen::SetDrawFunction(RecordDraw);
    }
    void TearDown() override {
        LoadingScreen::Release();
        LoadingScreen::SetDrawFunction(nullptr);
        // Prepare hides the cursor and the heap choice is global, so both are put back for the
        // next test.
        if (R0CursorIsHidden())
            R0CursorShow();
        R0MemSetCurrentHeap(0);
    }
};

} // namespace

TEST_F(LoadingScreenTest, TheAnimationStepsWhenTheProgressPassesTheNextStep) {
    LoadingScreen::Prepare(4);
    EXPECT_EQ(LoadingScreen::PictureCount(), 4u);
    EXPECT_EQ(LoadingScreen::FrameCount(), 4u);
    struct Step {
        float progress;
        uint32_t frame;
        float next;
    };
    // A step sets the next threshold to the progress plus 0.05: 0.02 gives 0.07, so 0.06 keeps
    // frame 1 and 0.2 moves to frame 2.
    const Step steps[] = {
        {0.0f, 0, 0.0f},  {0.02f, 1, 0.07f}, {0.06f, 1, 0.07f},
        {0.2f, 2, 0.25f}, {0.3f, 3, 0.35f},  {0.4f, 0, 0.45f}, // wraps after the last frame
        {1.0f, 0, 0.0f},                                       // done: back to the start
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.progress);
        LoadingScreen::Draw(nullptr, 0, step.progress);
        EXPECT_EQ(LoadingScreen::CurrentFrame(), step.frame);
        EXPECT_FLOAT_EQ(LoadingScreen::NextStepProgress(), step.next);
    }
    EXPECT_EQ(LoadingScreen::PictureCount(), 0u);
    // The finishing draw still records its four rectangles, so the pictures go only after they are
    // drawn.
    EXPECT_EQ(g_drawn.size(), 4u * 7u);
}

TEST_F(LoadingScreenTest, TheLayoutIsScaledToTheViewportAndTruncated) {
    R0Camera* camera = R0CameraCreate();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(R0CameraSetViewport(camera, 0, 0, 1024, 768, 0.0f, 0.0f), 0);
    LoadingScreen::Prepare(3);
    LoadingScreen::Draw(camera, 0, 0.5f);
    // Both axes scale by 1.28 (1024 / 800, 768 / 600): right 742 becomes 949.76 and is cut to 949,
    // where rounding would give 950.
    const std::vector<Rect> expected = {
        {0, 1024, 0, 768},    // background
        {74, 949, 0, 655},    // destination
        {512, 839, 670, 752}, // animation frame
        {128, 455, 670, 752}, // alternating picture
    };
    EXPECT_EQ(g_drawn, expected);
    // An 800 x 600 screen takes the layout as it stands.
    g_drawn.clear();
    LoadingScreen::Draw(nullptr, 0, 0.6f);
    ASSERT_EQ(g_drawn.size(), 4u);
    EXPECT_EQ(g_drawn[1], (Rect{58, 742, 0, 512}));
    R0CameraDestroy(camera);
}

TEST_F(LoadingScreenTest, PrepareHidesTheCursorAndKeepsTheCallersHeap) {
    R0MemSetCurrentHeap(2);
    LoadingScreen::Prepare(7);
    EXPECT_EQ(R0MemGetCurrentHeap(), 2u);
    EXPECT_TRUE(R0CursorIsHidden());
    LoadingScreen::Draw(nullptr, 0, 1.0f);
    EXPECT_EQ(R0MemGetCurrentHeap(), 2u);
}

TEST_F(LoadingScreenTest, DestinationPictures) {
    // Levels 4, 17, 0 and 0xFFFF share one picture, so a number with no special case still gets an
    // id.
    const std::pair<uint16_t, uint32_t> cases[] = {
        {3, 0x21D00022},  {7, 0x21D00025}, {12, 0x21D0002C}, {13, 0x21D00023}, {14, 0x21D0002D},
        {16, 0x21D0002E}, {4, 0x21D00024}, {17, 0x21D00024}, {0, 0x21D00024},  {0xFFFF, 0x21D00024},
    };
    for (const auto& [level, picture] : cases)
        EXPECT_EQ(LoadingScreen::DestinationPicture(level), picture) << level;
}
