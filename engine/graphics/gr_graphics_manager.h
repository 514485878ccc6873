// The graphics manager: the engine's frame renderer with its graphics
// contexts, render channels and the interface lists shown in each channel.
#pragma once

#include <cstdint>

class ObCamera;
class UiInterface;
class UtString;

constexpr int32_t GR_CHANNEL_COUNT = 8;

// Start-up and shutdown of the graphics manager (engine start-up and
// shutdown steps). The start-up starts the graphics services: 0.
int32_t GrGraphicsManagerStartUp(uint8_t* flag);
void GrGraphicsManagerShutDown();
// The frame's graphics steps and the level switch's reset.
void GrGraphicsManagerUpdate();
void GrGraphicsManagerRender();
void GrGraphicsManagerResetLevel();

class ObDraw;
// A drawable's link in the draw lists of one channel (each drawable keeps one
// per channel number): its squared distance from the camera, written when its
// bucket is sorted, and the next object in the draw, caster and receiver
// lists.
struct GrRenderNode {
    float distance;
    ObDraw* nextDraw;
    ObDraw* nextCaster;
    ObDraw* nextReceiver;
};
// The channel capacity of the context: the number of links a new drawable
// keeps.
int32_t GrGraphicsManagerGetChannelCapacity();
// Offers the visible drawable to every channel whose camera's channel mask
// shares a bit with the drawable's. 0.
int32_t GrGraphicsManagerSubmit(ObDraw* drawable);
// Takes the drawable out of the current frame's draw lists (a drawable
// destroyed between its submission and the frame pass).
void GrGraphicsManagerUnlinkDrawable(ObDraw* drawable);

// A level's render settings as level loading hands them over.
struct GrLevelSettings {
    uint32_t count = 8;
    uint64_t value = 0;
    bool hasFloats = false;
    float floats[4] = {};
};
// The pending graphics context of the level being loaded (loader thread): 0.
int32_t GrGraphicsManagerCreateContext(const GrLevelSettings* settings);
// Level set-up at activation: 0.
int32_t GrGraphicsManagerInit(const GrLevelSettings* settings);
int32_t GrGraphicsManagerSetAmbientColor(float red, float green, float blue, float alpha);
// Forgets the pending context after a failed background load.
void GrGraphicsManagerDiscardPending();

// The channel's camera, or null for a bad channel.
ObCamera* GrGraphicsManagerGetChannelCamera(int32_t channel);
// Detaches the camera from the channel that holds it: its channel index
// becomes -1 and its channel mask 0. 0, or -5 when no channel holds it.
int32_t GrGraphicsManagerReleaseCameraChannel(ObCamera* camera);

// The style a text is queued with: text and background RGBA.
struct GrTextStyle {
    float text[4];
    float background[4];
};
// Appends a copy of the text and style at the pixel to the texts of the
// camera's channel when it holds one; the next frame pass draws them.
// -7001 whether queued or not, -4 when the entry cannot be made.
constexpr int32_t GR_TEXT_QUEUED = -7001;
// A bad channel, or an interface in no channel (or not in the one named).
constexpr int32_t GR_ERR_CHANNEL = -1;
// ReleaseCameraChannel: no channel holds the camera.
constexpr int32_t GR_ERR_NOT_ATTACHED = -5;
int32_t GrGraphicsManagerQueueText(ObCamera* camera, const UtString& text, const GrTextStyle& style,
                                   int32_t x, int32_t y);

// Appends the interface to the channel's list and gives it the channel id:
// 0, or -1 for a bad channel.
int32_t GrGraphicsManagerAddInterface(int32_t channel, UiInterface* ui);
// Inserts the interface before the other one in the channel's list: 0, or
// -1 for a bad channel or another that is not in it.
int32_t GrGraphicsManagerInsertInterface(int32_t channel, UiInterface* ui, UiInterface* other);
// Unlinks the interface from its channel: 0, or -1 when it is in none.
int32_t GrGraphicsManagerRemoveInterface(UiInterface* ui);
