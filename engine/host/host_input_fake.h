// The headless input's test side: key states, key events sent through the
// installed hooks, fake devices with their objects and queued readings,
// the record of what the kit was asked for each device, failure injection
// and the reset.
#pragma once

#include "engine/host/host_input.h"

// ---- Keyboard state and hook -------------------------------------------

void HostKeySetDown(uint32_t virtualKey, bool down);
void HostKeyReset();
// Sends a key event through the installed hooks; true when a hook swallowed
// it (it would not reach any program).
bool HostKeyboardHookSend(const HostKeyEvent& event);
void HostKeyboardHookFailNextInstall();
int32_t HostKeyboardHookCount();

// ---- Fake devices ------------------------------------------------------

bool HostInputIsOpen();

struct HostFakeInputDevice {
    HostInputDeviceType type;
    HostString name; // kept by the kit, like the rest of the description
    HostVector<HostInputObject> objects;
    bool forceFeedback;
    bool attached;
};

// What the kit was asked to do with a created device.
struct HostInputDeviceRecord {
    uint32_t instance;
    HostInputFormat format;
    uint32_t cooperativeLevel;
    HostWindow window;
    bool acquired;
    bool released;
    uint32_t deadZone;
    bool autoCentre;
    HostVector<std::pair<HostInputObject, std::pair<int32_t, int32_t>>> ranges;
    uint32_t acquireCount;
};

void HostInputSetKitMissing(bool missing);
void HostInputSetOpenResult(int32_t result);                    // HOST_INPUT_OK by default
uint32_t HostInputAddDevice(const HostFakeInputDevice& device); // the instance
void HostInputFailCreate(uint32_t instance);
// Queues readings; a device with nothing queued reads zero motion and its
// last buttons. A result other than HOST_INPUT_OK is answered once, in turn.
void HostInputQueueMouse(uint32_t instance, const HostMouseState& state);
void HostInputQueueJoystick(uint32_t instance, const HostJoystickState& state);
void HostInputQueueKeyboard(uint32_t instance, const uint8_t keys[256]);
void HostInputQueueResult(uint32_t instance, int32_t result);
// The record of the device created from an instance, or null.
const HostInputDeviceRecord* HostInputDeviceLog(uint32_t instance);
uint32_t HostInputOpenVersion();
int32_t HostInputCreatedCount(); // devices created and not released
void HostInputReset();
