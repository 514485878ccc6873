/*
 * Holds the loading screen's textures and animation in one shared state, from Prepare through
 * repeated Draw calls to Release. Prepare fills the texture slots, Draw scales four pictures to
 * the viewport and advances the animation as progress grows, and a draw at progress exactly 1.0
 * releases everything. Creation and release both run with heap 0 current. A zero slot means that
 * no texture is held there.
 */
#include "game/shell/gs_loading_screen.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_draw.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"

namespace {

constexpr float kLayoutWidth = 800.0f;
constexpr float kLayoutHeight = 600.0f;
// Least progress between two animation steps.
constexpr float kFrameStep = 0.05f;

enum : uint32_t { kBackground = 0, kDestination = 1, kAlternate0 = 2, kAlternate1 = 3 };

struct Screen {
    // Only the first frameCount slots are used; the loops and the modulo in Draw stop there.
    // frameCount must stay above 0 for that modulo and within the array's size.
    int32_t frames[GS_LOADING_MAX_FRAMES] = {};
    uint32_t frameCount = GS_LOADING_FRAME_COUNT;
    int32_t pictures[GS_LOADING_PICTURE_COUNT] = {};
    uint32_t pictureCount = 0;
    uint32_t currentFrame = 0;
    // The progress that must be exceeded before the next animation step.
    float nextStep = 0.0f;
    LoadingScreenDrawFunction draw = nullptr;
};

// A function-local static is built on first use, so the state is ready whichever LoadingScreen
// function is called first.
Screen& TheScreen() {
    static Screen screen;
    return screen;
}

// Runs with heap 0 current and puts the caller's heap back.
class Heap0Scope {
  public:
    // The caller's heap is read in the initializer, before the body switches to heap 0; the
    // destructor restores it on every way out of the scope.
    Heap0Scope() : m_heap(R0MemGetCurrentHeap()) { R0MemSetCurrentHeap(0); }
    ~Heap0Scope() { R0MemSetCurrentHeap(m_heap); }
    Heap0Scope(const Heap0Scope&) = delete;
    Heap0Scope& operator=(const Heap0Scope&) = delete;

  private:
    uint32_t m_heap;
};

bool HoldsTextures(const Screen& screen) {
    for (int32_t texture : screen.pictures)
        if (texture != 0)
            return true;
    for (uint32_t i = 0; i < screen.frameCount; ++i)
        if (screen.frames[i] != 0)
            return true;
    return false;
}

// One picture of the 800 x 600 layout, scaled and truncated.
void DrawScaled(int32_t texture, float scaleX, float scaleY, int32_t left, int32_t right,
                int32_t top, int32_t bottom) {
    // The rectangle is in layout units. On a 1024 pixel wide viewport the scale is 1.28, so left
    // 58 becomes 74 (74.24) and right 742 becomes 949 (949.76).
    const LoadingScreenDrawFunction draw =
        TheScreen().draw != nullptr ? TheScreen().draw : R0TextureDraw;
    draw(texture, int32_t(float(left) * scaleX), int32_t(float(right) * scaleX),
         int32_t(float(top) * scaleY), int32_t(float(bottom) * scaleY));
}

} // namespace

uint32_t LoadingScreen::DestinationPicture(uint16_t level) {
    switch (level) {
    case 3: // Beach
        return 0x21D00022;
    case 7: // Jungle
        return 0x21D00025;
    case 12: // Neighborhood
        return 0x21D0002C;
    case 13: // Neighborhood2
        return 0x21D00023;
    case 14: // MdTown
        return 0x21D0002D;
    case 16: // Zidodor
        return 0x21D0002E;
    default:
        return GS_LOADING_DESTINATION_OTHER;
    }
}

void LoadingScreen::Prepare(uint16_t destination) {
    Screen& screen = TheScreen();
    // Filling the slots again without this would lose the old texture handles, and nothing could
    // release them.
    if (HoldsTextures(screen))
        Release();
    R0CursorHide();
    RsResourceManager::SetShowLoadProgress(true);
    screen.currentFrame = 0;
    screen.nextStep = 0.0f;
    // Opened after the cursor and progress calls, so those still run on the caller's heap. It
    // lasts to the end of the function and covers all the texture creation below.
    Heap0Scope heap;
    screen.pictures[kBackground] = RsResourceManager::CreateTexture(GS_LOADING_BACKGROUND);
    screen.pictures[kDestination] =
        RsResourceManager::CreateTexture(DestinationPicture(destination));
    screen.pictures[kAlternate0] = RsResourceManager::CreateTexture(GS_LOADING_ALTERNATE_0);
    screen.pictures[kAlternate1] = RsResourceManager::CreateTexture(GS_LOADING_ALTERNATE_1);
    screen.pictureCount = GS_LOADING_PICTURE_COUNT;
    // The frames have consecutive resource ids: with four frames, 0x21D00026 to 0x21D00029.
    for (uint32_t i = 0; i < screen.frameCount; ++i)
        screen.frames[i] = RsResourceManager::CreateTexture(GS_LOADING_FIRST_FRAME + i);
}

void LoadingScreen::Draw(R0Camera* camera, uint16_t, float progress) {
    Screen& screen = TheScreen();
    float scaleX = 1.0f, scaleY = 1.0f;
    if (camera != nullptr) {
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        R0CameraGetViewportRect(camera, &top, &bottom, &left, &right);
        scaleX = float(right - left + 1) / kLayoutWidth; // the edges are inclusive
        scaleY = float(bottom - top + 1) / kLayoutHeight;
    }
    // Painted back to front: the background fills the layout and the later pictures lie on top of
    // it.
    DrawScaled(screen.pictures[kBackground], scaleX, scaleY, 0, 800, 0, 600);
    DrawScaled(screen.pictures[kDestination], scaleX, scaleY, 58, 742, 0, 512);
    DrawScaled(screen.frames[screen.currentFrame], scaleX, scaleY, 400, 656, 524, 588);
    // The parity of the frame picks the picture, so the two swap at every step; this relies on an
    // even frameCount when the animation wraps to 0.
    const uint32_t alternate = screen.currentFrame % 2 == 0 ? kAlternate0 : kAlternate1;
    DrawScaled(screen.pictures[alternate], scaleX, scaleY, 100, 356, 524, 588);
    // At most one step per draw, seen from the next draw on. Progress 0 does not step, as 0 < 0
    // fails; 0.01 moves to frame 1 and sets the mark to 0.06, so 0.04 keeps the frame and 0.07
    // moves to frame 2.
    if (screen.nextStep < progress) {
        screen.currentFrame = (screen.currentFrame + 1) % screen.frameCount;
        screen.nextStep = progress + kFrameStep;
    }
    // An exact comparison: only a progress of precisely 1.0 frees the textures.
    if (progress == 1.0f)
        Release();
}

void LoadingScreen::Release() {
    Screen& screen = TheScreen();
    screen.currentFrame = 0;
    screen.nextStep = 0.0f;
    Heap0Scope heap;
    for (int32_t& texture : screen.pictures) {
        R0TextureRelease(texture);
        // Zeroing each slot keeps a second Release from passing the same handle again and lets
        // HoldsTextures report empty.
        texture = 0;
    }
    screen.pictureCount = 0;
    for (uint32_t i = 0; i < screen.frameCount; ++i) {
        R0TextureRelease(screen.frames[i]);
        screen.frames[i] = 0;
    }
}

void LoadingScreen::SetDrawFunction(LoadingScreenDrawFunction draw) {
    TheScreen().draw = draw;
}

uint32_t LoadingScreen::CurrentFrame() {
    return TheScreen().currentFrame;
}
float LoadingScreen::NextStepProgress() {
    return TheScreen().nextStep;
}
uint32_t LoadingScreen::PictureCount() {
    // The full count between Prepare and Release and 0 otherwise; unlike TexturesHeld it does not
    // look at the slots.
    return TheScreen().pictureCount;
}
uint32_t LoadingScreen::FrameCount() {
    return TheScreen().frameCount;
}
uint32_t LoadingScreen::TexturesHeld() {
    const Screen& screen = TheScreen();
    uint32_t held = 0;
    for (int32_t texture : screen.pictures)
        held += texture != 0 ? 1 : 0;
    for (uint32_t i = 0; i < screen.frameCount; ++i)
        held += screen.frames[i] != 0 ? 1 : 0;
    return held;
}
