// The loading screen drawn while ChangeLevel's level loads: a background, a
// picture of the destination, an animation frame and one of two alternating
// pictures, laid out for 800 x 600 and scaled to the camera's viewport.
//
// Its eight textures are made with heap 0 current (they outlive the level
// heaps) from Prepare until a draw at progress 1.0, or a refused request,
// releases them.
#pragma once

#include <cstdint>

struct R0Camera;

constexpr uint32_t GS_LOADING_MAX_FRAMES = 64;
constexpr uint32_t GS_LOADING_FRAME_COUNT = 4;
constexpr uint32_t GS_LOADING_PICTURE_COUNT = 4;

constexpr uint32_t GS_LOADING_BACKGROUND = 0x21D00021;
constexpr uint32_t GS_LOADING_ALTERNATE_0 = 0x21D0002A;
constexpr uint32_t GS_LOADING_ALTERNATE_1 = 0x21D0002B;
constexpr uint32_t GS_LOADING_FIRST_FRAME = 0x21D00026;
constexpr uint32_t GS_LOADING_DESTINATION_OTHER = 0x21D00024;

// Draws a texture into a screen rectangle (left, right, top, bottom).
using LoadingScreenDrawFunction = int32_t (*)(int32_t texture, int32_t left, int32_t right,
                                              int32_t top, int32_t bottom);

class LoadingScreen {
  public:
    // Hides the cursor, turns the engine's progress display on, starts the
    // animation and makes the textures (heap 0 current, the caller's heap
    // restored). Textures still held from an earlier Prepare go first.
    static void Prepare(uint16_t destination);
    // The engine's load-progress hook; the level argument is not used.
    static void Draw(R0Camera* camera, uint16_t level, float progress);
    // Releases the textures (heap 0 current) and starts the animation again.
    static void Release();

    // The destination picture's texture id of a level.
    static uint32_t DestinationPicture(uint16_t level);

    // What draws the pictures (null: R0TextureDraw); tests record them.
    static void SetDrawFunction(LoadingScreenDrawFunction draw);

    // State, as tests and the demo read it.
    static uint32_t CurrentFrame();
    static float NextStepProgress();
    static uint32_t PictureCount();
    static uint32_t FrameCount();
    // Textures held (0 to 8).
    static uint32_t TexturesHeld();
};
