// The graphics manager: the engine's frame renderer with its graphics
// contexts, render channels and the interface lists shown in each channel.
//
// A context holds the render channels (one per active camera, each with its
// draw lists, mouse state and queued texts), the interface lists of the
// channels, the lights and particle emitters registered for rendering and
// the shadow settings. There are at most two: the main context, which the
// frame pass draws, and a loading context, which the level-loading thread
// builds and which the next level's activation promotes on the main thread.
//
// Operations marked (ctx) act on the loading context when the calling
// thread's current heap is the one that made it, else on the main context;
// the others always act on the main context.
#pragma once

#include <cstdint>

class ObCamera;
class ObDraw;
class ObLight;
class UiInterface;
class UtString;
struct R0Emitter;

// Results.
constexpr int32_t GR_TEXT_QUEUED = -7001;       // QueueText, whether queued or not
constexpr int32_t GR_ERR_LATE = -7002;          // a second loading context; map made
constexpr int32_t GR_ERR_CHANNEL_RANGE = -3008; // channel number out of range
constexpr int32_t GR_ERR_FULL = -6;             // no channel left; light or emitter table
constexpr int32_t GR_ERR_NOT_FOUND = -5;        // light, camera or anchor not found
constexpr int32_t GR_ERR_NOT_ATTACHED = -5;     // ReleaseCameraChannel: no channel holds it
constexpr int32_t GR_ERR_NO_MEMORY = -4;        // context, text entry
constexpr int32_t GR_MOUSE_TAKEN = 11001;       // an interface took the mouse
constexpr int32_t GR_MOUSE_FREE = 11002;        // no interface took it yet

// Channel capacities: the level records' count when they give none, and
// the most a context takes (channel masks are 32-bit words, one bit each).
constexpr int32_t GR_DEFAULT_CHANNEL_CAPACITY = 8;
constexpr int32_t GR_MAX_CHANNEL_CAPACITY = 32;
constexpr int32_t GR_LIGHT_CAPACITY = 8;
constexpr int32_t GR_EMITTER_CAPACITY = 256;
// The 64 render priorities (draw-list buckets) and the default split
// priority (every blend-list object draws before the shadow receivers).
constexpr int32_t GR_PRIORITY_COUNT = 64;
constexpr uint16_t GR_DEFAULT_SPLIT_PRIORITY = 64;

// Object flags the manager reads (the object layer's flags word).
constexpr uint32_t GR_FLAG_CASTS_SHADOW = 0x20; // on a light: a shadow light
constexpr uint32_t GR_FLAG_RECEIVES_SHADOW = 0x40;
constexpr uint32_t GR_FLAG_OVERLAY = 0x10000000;

// ---- Start-up and contexts ----

// Starts the graphics services and makes the default render camera (whole
// screen) current. 0.
int32_t GrGraphicsManagerStartup();
// Level activation (main thread): nothing when already initialised. Else
// the loading context becomes the main one, or a new context is made with
// the channel capacity (capped at 32) and the shadow settings of the old
// main context or the defaults. The default render camera is made current
// again and the 64-bit sorted-priority mask stored. 0, or -4 when the
// context cannot be made.
int32_t GrGraphicsManagerInit(int32_t channelCapacity, uint32_t sortMaskLow, uint32_t sortMaskHigh);
// Loader thread: the loading context for the thread's heap, with the main
// context's shadow settings. 0, -7002 when one exists, -4.
int32_t GrGraphicsManagerCreateContext(int32_t channelCapacity);
// Forgets the loading context (a failed load).
void GrGraphicsManagerDropLoadingContext();
// When initialised: destroys the render cameras of the cameras that hold a
// channel (their reference is cleared, so they do not destroy it again, and
// they hold no channel any more), makes the default render camera current,
// destroys the registered emitters, releases the shadow map when this
// context made it, stops the graphics services on the caller's heap and
// forgets the main context.
void GrGraphicsManagerDestroyContext();
// DestroyContext, then the default render camera goes.
void GrGraphicsManagerShutdown();
// Puts the module back as a fresh program has it: no context (the
// contexts are deleted), the default shadow settings, no default render
// camera, an empty sorted-priority mask.
void GrGraphicsManagerReset();

// ---- Shadow settings (ctx; without a context the defaults change) ----
int32_t GrGraphicsManagerSetShadowsEnabled(uint8_t enabled);
// -7002 when the context's shadow map exists already.
int32_t GrGraphicsManagerSetShadowMapSize(int32_t size);
int32_t GrGraphicsManagerSetShadowColor(float red, float green, float blue, float alpha);
int32_t GrGraphicsManagerSetShadowFar(float distance);
int32_t GrGraphicsManagerSetShadowRange(float range);
// The settings as they stand (ctx), for the callers that show them; the
// defaults of a new context when no context exists.
struct GrShadowSettings {
    uint8_t enabled = 0;
    int32_t mapSize = 1024;
    float depthOffset = 1.0f; // always 1.0
    float color[4] = {0, 0, 0, 1};
    float far = 20.0f;
    float range = 50.0f;
};
GrShadowSettings GrGraphicsManagerGetShadowSettings();
// The ambient colour of the current render camera: 0 (also without one).
int32_t GrGraphicsManagerSetAmbientColor(float red, float green, float blue, float alpha);

// ---- Lights and emitters (ctx) ----
// Appends: 0, -6 when 8 are registered (or without a context).
int32_t GrGraphicsManagerAddLight(ObLight* light);
// The first match: 0, -5 when absent.
int32_t GrGraphicsManagerRemoveLight(ObLight* light);
int32_t GrGraphicsManagerGetLightCount();
// Appends: 0, -6 when 256 are registered (or without a context). The
// context's destruction destroys the emitters registered in it; with a
// holder (the owner's pointer to the emitter) it also clears the holder,
// so that the owner does not destroy the emitter a second time.
int32_t GrGraphicsManagerAddEmitter(R0Emitter* emitter, R0Emitter** holder = nullptr);
// The first match. 0.
int32_t GrGraphicsManagerRemoveEmitter(R0Emitter* emitter);
int32_t GrGraphicsManagerGetEmitterCount();

// ---- Channels ----
// The channel capacity of the context (ctx), the number of links a new
// drawable keeps: the largest capacity without a context.
int32_t GrGraphicsManagerGetChannelCapacity();
int32_t GrGraphicsManagerGetChannelCount(); // (ctx)
// The channel's camera, null when n is not below the count (ctx).
ObCamera* GrGraphicsManagerGetChannelCamera(int32_t channel);
// The camera of the lowest channel that has one, or null (ctx).
ObCamera* GrGraphicsManagerGetFirstCamera();
// The mouse state the interfaces of the channel get: 0, -3008 when n is
// not below the count.
int32_t GrGraphicsManagerSetChannelMouse(int32_t channel, int32_t x, int32_t y, uint32_t flags);
// The flags word; 0 for a bad channel.
uint32_t GrGraphicsManagerGetChannelMouseFlags(int32_t channel);
// Blend-list objects above this priority draw after the shadow receivers
// and the particles: 0, -3008 when n is not below the count.
int32_t GrGraphicsManagerSetSplitPriority(int32_t channel, uint16_t priority);
// Detaches the camera from the channel that holds it: its channel index
// becomes -1 and its channel mask 0. 0, or -5 when no channel holds it.
int32_t GrGraphicsManagerReleaseCameraChannel(ObCamera* camera);
uint32_t GrGraphicsManagerGetFrameCount(); // (ctx)

// ---- Interface lists (ctx) ----
// The front of a list is drawn last and gets the mouse first. Linking an
// interface first takes it out of the list it is in.
//
// Links it at the front of list n and gives it the channel number. When
// list n is the one the frame pass is drawing, it is laid out at once and
// that result is returned; else 0. -3008 for a bad n.
int32_t GrGraphicsManagerAddInterface(int32_t channel, UiInterface* ui);
// Links it directly in front of the anchor, as AddInterface does. -3008 for
// a bad n, -5 when the anchor is not in list n (or is the interface).
int32_t GrGraphicsManagerInsertInterface(int32_t channel, UiInterface* anchor, UiInterface* ui);
// Unlinks it from its channel's list (the frame pass's cursor moves on
// first) and sets its channel number to -1: 0, -5 when it is in none.
int32_t GrGraphicsManagerRemoveInterface(UiInterface* ui);
// Reorder within the interface's own list; nothing when it is in none.
void GrGraphicsManagerMoveInterfaceToFront(UiInterface* ui);
void GrGraphicsManagerMoveInterfaceToBack(UiInterface* ui);
void GrGraphicsManagerMoveInterfaceForward(UiInterface* ui);  // one place to the front
void GrGraphicsManagerMoveInterfaceBackward(UiInterface* ui); // one place to the back
UiInterface* GrGraphicsManagerGetFirstInterface(int32_t channel);
int32_t GrGraphicsManagerGetInterfaceCount(int32_t channel);

// ---- Drawing ----

// A drawable's link in the draw lists of one channel (each drawable keeps one
// per channel number): its squared distance from the camera, written when its
// bucket is sorted, and the next object in the draw, caster and receiver
// lists; the engine milliseconds of the frame it was linked in, and whether
// it still is.
struct GrRenderNode {
    float distance;
    ObDraw* nextDraw;
    ObDraw* nextCaster;
    ObDraw* nextReceiver;
    uint32_t stamp;
    uint8_t linked;
};

// The frame's camera assignment: the level's switched-on cameras get
// channels, switched-off ones give theirs back.
void GrGraphicsManagerUpdate();
// Offers the visible drawable to every channel whose camera's channel mask
// shares a bit with the drawable's. 0.
int32_t GrGraphicsManagerSubmit(ObDraw* drawable);
// Appends the drawable to the channel's lists of this frame: nothing when
// the channel was drawn in this frame already, or the drawable keeps no
// link for the channel or is its bucket's last object already.
void GrGraphicsManagerSubmitToChannel(int32_t channel, ObDraw* drawable);
// Takes the drawable out of every channel's lists of the current frame (a
// drawable destroyed between its submission and the frame pass).
void GrGraphicsManagerUnlinkDrawable(ObDraw* drawable);

// The style a text is queued with: text and background RGBA and the bitmap
// font number.
struct GrTextStyle {
    float text[4];
    float background[4];
    uint16_t bitmapFont = 0;
};
// Appends a copy of the text and style at the pixel to the texts of the
// camera's channel when it holds one; the next frame pass draws them.
// -7001 whether queued or not, -4 when the entry cannot be made.
int32_t GrGraphicsManagerQueueText(ObCamera* camera, const UtString& text, const GrTextStyle& style,
                                   int32_t x, int32_t y);
// The frame pass: every channel's shadow map, scene, particles, interfaces,
// texts and overlay. The last step's result; a drawing step's negative
// result ends the pass (the frame count stays) and is returned.
int32_t GrGraphicsManagerRender();
