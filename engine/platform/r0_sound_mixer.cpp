// Saving and restoring the machine's mixer levels around a run.
//
// For each of the first five mixer devices: the speaker line's volume and
// mute, the "Wave" source's volume and mute and the microphone's mute on the
// speaker line; the recording line's volume, mute and input selector, and the
// microphone's recording volume and mute. A missing or failing device, line
// or control is skipped, and a restore writes back only what was saved.
#include "engine/host/host_mixer.h"
#include "engine/platform/r0_sound.h"

#include <cctype>

namespace {

constexpr uint32_t kMaxDevices = 5;
constexpr uint32_t kMaxSelectorItems = 25;

enum Item : uint32_t {
    SPEAKER_VOLUME,
    SPEAKER_MUTE,
    WAVE_VOLUME,
    WAVE_MUTE,
    MICROPHONE_MUTE,
    RECORDING_VOLUME,
    RECORDING_MUTE,
    RECORDING_SELECTOR,
    MICROPHONE_RECORDING_VOLUME,
    MICROPHONE_RECORDING_MUTE,
    ITEM_COUNT
};

struct SavedItem {
    bool saved;
    uint32_t control;
    uint32_t count;
    uint32_t values[kMaxSelectorItems];
};

struct DeviceRecord {
    SavedItem items[ITEM_COUNT];
};

DeviceRecord g_devices[kMaxDevices];

bool IsWaveName(const char* name) {
    const char* wave = "wave";
    for (; *name && *wave; ++name, ++wave)
        if (std::tolower(static_cast<unsigned char>(*name)) != *wave)
            return false;
    return *name == '\0' && *wave == '\0';
}

// The first source of the destination of that kind (and named "Wave" for
// the wave output).
bool FindSource(uint32_t device, uint32_t destination, uint32_t kind, uint32_t* line) {
    uint32_t count = 0;
    if (HostMixerGetSourceCount(device, destination, &count) != HOST_MIXER_OK)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        HostMixerLineInfo info{};
        if (HostMixerGetSource(device, destination, i, &info) != HOST_MIXER_OK)
            continue;
        if (info.kind != kind)
            continue;
        if (kind == HOST_MIXER_SRC_WAVEOUT && !IsWaveName(info.name))
            continue;
        *line = info.line;
        return true;
    }
    return false;
}

void SaveItem(uint32_t device, uint32_t line, uint32_t type, SavedItem* item) {
    uint32_t control = 0, count = 0;
    if (HostMixerGetControl(device, line, type, &control, &count) != HOST_MIXER_OK)
        return;
    if (count == 0 || count > kMaxSelectorItems)
        return;
    if (HostMixerGetValues(device, control, item->values, count) != HOST_MIXER_OK)
        return;
    item->control = control;
    item->count = count;
    item->saved = true;
}

void SaveDevice(uint32_t device, DeviceRecord* record) {
    *record = DeviceRecord{};
    uint32_t speakers = 0, recording = 0, source = 0;
    if (HostMixerGetDestination(device, HOST_MIXER_DST_SPEAKERS, &speakers) == HOST_MIXER_OK) {
        SaveItem(device, speakers, HOST_MIXER_CONTROL_VOLUME, &record->items[SPEAKER_VOLUME]);
        SaveItem(device, speakers, HOST_MIXER_CONTROL_MUTE, &record->items[SPEAKER_MUTE]);
        if (FindSource(device, speakers, HOST_MIXER_SRC_WAVEOUT, &source)) {
            SaveItem(device, source, HOST_MIXER_CONTROL_VOLUME, &record->items[WAVE_VOLUME]);
            SaveItem(device, source, HOST_MIXER_CONTROL_MUTE, &record->items[WAVE_MUTE]);
        }
        if (FindSource(device, speakers, HOST_MIXER_SRC_MICROPHONE, &source))
            SaveItem(device, source, HOST_MIXER_CONTROL_MUTE, &record->items[MICROPHONE_MUTE]);
    }
    if (HostMixerGetDestination(device, HOST_MIXER_DST_WAVEIN, &recording) == HOST_MIXER_OK) {
        SaveItem(device, recording, HOST_MIXER_CONTROL_VOLUME, &record->items[RECORDING_VOLUME]);
        SaveItem(device, recording, HOST_MIXER_CONTROL_MUTE, &record->items[RECORDING_MUTE]);
        SaveItem(device, recording, HOST_MIXER_CONTROL_MUX, &record->items[RECORDING_SELECTOR]);
        if (FindSource(device, recording, HOST_MIXER_SRC_MICROPHONE, &source)) {
            SaveItem(device, source, HOST_MIXER_CONTROL_VOLUME,
                     &record->items[MICROPHONE_RECORDING_VOLUME]);
            SaveItem(device, source, HOST_MIXER_CONTROL_MUTE,
                     &record->items[MICROPHONE_RECORDING_MUTE]);
        }
    }
}

} // namespace

void R0SoundSystemMixer(int32_t save) {
    uint32_t devices = HostMixerGetDeviceCount();
    for (uint32_t device = 0; device < kMaxDevices; ++device) {
        DeviceRecord& record = g_devices[device];
        if (save) {
            if (device < devices)
                SaveDevice(device, &record);
            else
                record = DeviceRecord{};
            continue;
        }
        for (const SavedItem& item : record.items)
            if (item.saved)
                HostMixerSetValues(device, item.control, item.values, item.count);
    }
}
