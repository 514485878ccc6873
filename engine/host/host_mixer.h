// The system mixer.
//
// A machine has mixer devices; each device has destination lines (the
// speakers, the recording input) with source lines feeding them (the wave
// output, the microphone, ...), and every line may carry controls (volume,
// mute, input selector). Any of these may be missing. Control values are
// 32-bit: a volume 0 to 65535, a mute 0 or 1, and one 0-or-1 item per input
// of a selector.
//
// The headless mixer starts with no devices; tests build devices, lines and
// controls, make single controls fail, and read the log of values written
// (host_mixer_fake.h).
#pragma once

#include "engine/host/host_allocator.h"

#include <cstdint>
#include <vector>

enum : int32_t {
    HOST_MIXER_OK = 0,
    HOST_MIXER_ERR_BADDEVICE = 1,
    HOST_MIXER_ERR_NOTFOUND = 2, // no such line or control
    HOST_MIXER_ERR_BADPARAM = 3,
    HOST_MIXER_ERR_FAILED = 4, // the driver refused
};

// Line kinds.
enum : uint32_t {
    HOST_MIXER_DST_SPEAKERS = 1,
    HOST_MIXER_DST_WAVEIN = 2,
    HOST_MIXER_SRC_WAVEOUT = 3,
    HOST_MIXER_SRC_MICROPHONE = 4,
    HOST_MIXER_SRC_OTHER = 5,
};

// Control types.
enum : uint32_t {
    HOST_MIXER_CONTROL_VOLUME = 0x50030001,
    HOST_MIXER_CONTROL_MUTE = 0x20010002,
    HOST_MIXER_CONTROL_MUX = 0x70010001,
};

constexpr uint32_t HOST_MIXER_NONE = 0xFFFFFFFF;

struct HostMixerLineInfo {
    uint32_t line;
    uint32_t kind;
    char name[64];
};

uint32_t HostMixerGetDeviceCount();
// The first destination line of that kind.
int32_t HostMixerGetDestination(uint32_t device, uint32_t kind, uint32_t* line);
int32_t HostMixerGetSourceCount(uint32_t device, uint32_t destination, uint32_t* count);
int32_t HostMixerGetSource(uint32_t device, uint32_t destination, uint32_t index,
                           HostMixerLineInfo* info);
// The line's first control of that type and its number of values.
int32_t HostMixerGetControl(uint32_t device, uint32_t line, uint32_t type, uint32_t* control,
                            uint32_t* valueCount);
// count must equal the control's number of values.
int32_t HostMixerGetValues(uint32_t device, uint32_t control, uint32_t* values, uint32_t count);
int32_t HostMixerSetValues(uint32_t device, uint32_t control, const uint32_t* values,
                           uint32_t count);
