// The load progress shown while levels and extensions load: a text line and
// a bar of 25 cells on the current camera, or the application's hook.
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/platform/r0_text.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_string.h"

#include <cstring>

namespace {

// Turns loading steps into a fraction, a percent text and a drawn frame, all from one shared
// Progress state. SetLoadProgressRange first gives the stretch of the whole that a load covers;
// StepLoadProgress then maps its position into that stretch, writes the text and draws it. Drawing
// needs a current camera, and a hook, when set, replaces the text line and the bar but not the
// frame around them.
constexpr int32_t kCharWidth = 8;
constexpr int32_t kCells = 25;
constexpr int32_t kCellWidth = 16;
constexpr int32_t kBarGap = 10;

struct Progress {
    bool show = true;
    RsLoadProgressHook hook = nullptr;
    UtStrFixed<256> text;
    // A step's fraction is base + span * walked / total, so a span of 0 turns the steps off.
    float base = 0;
    float span = 0;
    uint32_t entries = 0; // instance entries counted while shown
};

Progress& State() {
    // Built on the first call, so it is ready whichever method is used first.
    static Progress progress;
    return progress;
}

const float kBackground[4] = {0, 0, 1, 1};
const float kText[4] = {1, 1, 0, 1};
const float kFilled[4] = {1, 1, 0, 1};
const float kEmpty[4] = {0, 0, 0, 1};

} // namespace

int32_t RsResourceManager::SetShowLoadProgress(bool show) {
    State().show = show;
    return 0;
}

int32_t RsResourceManager::SetLoadProgressHook(RsLoadProgressHook hook) {
    State().hook = hook;
    return 0;
}

const UtString& RsResourceManager::GetLoadProgressText() {
    return State().text;
}

void RsResourceManager::SetLoadProgressRange(float base, float span) {
    State().base = base;
    State().span = span;
    // The count starts again with each new range.
    State().entries = 0;
}

void RsResourceManager::StepLoadProgress(uint32_t walked, uint32_t total) {
    Progress& state = State();
    if (state.span == 0.0f || total == 0)
        return;
    ++state.entries;
    // With base 0.5 and span 0.25, step 1 of 2 gives 0.625.
    const float fraction = state.base + state.span * (float(walked) / float(total));
    // The text has to be written first, because the draw call reads it from the state.
    SetLoadProgressText(fraction);
    DrawLoadProgress(state.text, fraction);
}

uint32_t RsResourceManager::GetLoadProgressEntries() {
    return State().entries;
}

void RsResourceManager::SetLoadProgressText(float fraction) {
    Progress& state = State();
    if (!state.show)
        return;
    // The percent is written on its own: the text is never a format.
    const float percent = fraction * 100.0f;
    // A negative percent becomes 0, as converting it to unsigned would be undefined. The rest is
    // cut, not rounded: 0.625 gives 62.
    const uint32_t whole = percent > 0.0f ? uint32_t(percent) : 0;
    UtStrFixed<256> text("Loading resources ", R0_TEXT_ANSI);
    text.Append(UtString(whole));
    text.AppendText("% complete.");
    state.text = text;
}

void RsResourceManager::DrawLoadProgress(const UtString& text, float fraction) {
    Progress& state = State();
    if (!state.show)
        return;
    R0Camera* camera = R0CameraGetCurrent();
    if (camera == nullptr)
        return;
    R0CameraClear(3, kBackground);
    R0CameraBeginFrame();
    if (state.hook != nullptr) {
        state.hook(camera, ActiveSlot().levelNumber, fraction);
    } else {
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        R0CameraGetViewportRect(camera, &top, &bottom, &left, &right);
        // Edges 0 and 639 give a width of 640.
        const int32_t width = right - left + 1; // the edges are inclusive
        const int32_t height = bottom - top + 1;
        char line[256];
        const uint32_t bytes = UtStrCopyToBuffer(line, sizeof line, R0_TEXT_ANSI, text.Buffer());
        if (bytes == 0)
            line[0] = '\0';
        const int32_t length = int32_t(std::strlen(line));
        const int32_t y = height / 2;
        R0TextSetColors(kText, kBackground);
        R0TextSetBitmapFont(1);
        // Centred by character count: 31 characters take 248 pixels, so in a width of 640 the line
        // starts at 196.
        R0TextDraw(line, (width - kCharWidth * length) / 2, y);

        R0TextSetBitmapFont(2);
        const float cells = fraction * float(kCells);
        // Clamped to 0 to 25 cells, with a part cell dropped: 0.625 gives 15.625, so 15 are
        // filled.
        const int32_t filled = cells > 0.0f ? (cells < float(kCells) ? int32_t(cells) : kCells) : 0;
        const int32_t x = (width - kCells * kCellWidth) / 2;
        for (int32_t i = 0; i < kCells; ++i) {
            R0TextSetColors(kEmpty, i < filled ? kFilled : kEmpty);
            // A cell is two spaces, so only the background colour set above shows.
            R0TextDraw("  ", x + i * kCellWidth, y + kBarGap);
        }
    }
    R0CameraEndScene();
    R0CameraEndFrame();
}
