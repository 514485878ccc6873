// The headless system mixer.
#include "engine/host/host_mixer_fake.h"

#include <algorithm>
#include <cstring>

// Devices, lines, controls and the write log take C-library memory: the
// mixer is set with a level heap current.
namespace {

// A destination has HOST_MIXER_NONE as parent; a source holds the index of its destination within
// the same device.
struct Line {
    uint32_t parent;
    uint32_t kind;
    HostString name;
};

// The number of values is fixed when the control is added, since reads and writes must pass
// exactly that count.
struct Control {
    uint32_t line;
    uint32_t type;
    HostVector<uint32_t> values;
    bool failGet = false;
    bool failSet = false;
};

struct Device {
    HostVector<Line> lines;
    HostVector<Control> controls;
};

// Devices, lines and controls are known by their position in these vectors. Entries are only
// appended, so an index stays good until HostMixerReset.
HostVector<Device> g_devices;
HostVector<HostMixerWrite> g_writes;

// The pointer reaches into g_devices, so it must not be kept across HostMixerAddDevice, which can
// move the elements.
Device* FindDevice(uint32_t device) {
    return device < g_devices.size() ? &g_devices[device] : nullptr;
}

// An unknown device and an unknown control both give null; callers that answer separate codes
// check the device first.
Control* FindControl(uint32_t device, uint32_t control) {
    Device* d = FindDevice(device);
    return (d && control < d->controls.size()) ? &d->controls[control] : nullptr;
}

} // namespace

uint32_t HostMixerGetDeviceCount() {
    return uint32_t(g_devices.size());
}

int32_t HostMixerGetDestination(uint32_t device, uint32_t kind, uint32_t* line) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_ERR_BADDEVICE;
    if (!line)
        return HOST_MIXER_ERR_BADPARAM;
    for (uint32_t i = 0; i < d->lines.size(); ++i) {
        if (d->lines[i].parent == HOST_MIXER_NONE && d->lines[i].kind == kind) {
            *line = i;
            return HOST_MIXER_OK;
        }
    }
    return HOST_MIXER_ERR_NOTFOUND;
}

int32_t HostMixerGetSourceCount(uint32_t device, uint32_t destination, uint32_t* count) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_ERR_BADDEVICE;
    // Only the range is checked. The index of a source line is accepted too and gives 0 unless
    // some line names it as parent.
    if (!count || destination >= d->lines.size())
        return HOST_MIXER_ERR_BADPARAM;
    *count = uint32_t(std::count_if(d->lines.begin(), d->lines.end(),
                                    [&](const Line& l) { return l.parent == destination; }));
    return HOST_MIXER_OK;
}

int32_t HostMixerGetSource(uint32_t device, uint32_t destination, uint32_t index,
                           HostMixerLineInfo* info) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_ERR_BADDEVICE;
    if (!info || destination >= d->lines.size())
        return HOST_MIXER_ERR_BADPARAM;
    for (uint32_t i = 0; i < d->lines.size(); ++i) {
        if (d->lines[i].parent != destination || index-- != 0)
            continue;
        info->line = i;
        info->kind = d->lines[i].kind;
        // Longer names are cut to leave room for the terminator: of 70 bytes, 63 are copied.
        size_t n = std::min(d->lines[i].name.size(), sizeof(info->name) - 1);
        std::memcpy(info->name, d->lines[i].name.data(), n);
        info->name[n] = '\0';
        return HOST_MIXER_OK;
    }
    return HOST_MIXER_ERR_NOTFOUND;
}

int32_t HostMixerGetControl(uint32_t device, uint32_t line, uint32_t type, uint32_t* control,
                            uint32_t* valueCount) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_ERR_BADDEVICE;
    if (!control || line >= d->lines.size())
        return HOST_MIXER_ERR_BADPARAM;
    // Controls are numbered across the whole device, not per line, so the index found here is
    // later used with the device alone.
    for (uint32_t i = 0; i < d->controls.size(); ++i) {
        if (d->controls[i].line == line && d->controls[i].type == type) {
            *control = i;
            if (valueCount)
                *valueCount = uint32_t(d->controls[i].values.size());
            return HOST_MIXER_OK;
        }
    }
    return HOST_MIXER_ERR_NOTFOUND;
}

int32_t HostMixerGetValues(uint32_t device, uint32_t control, uint32_t* values, uint32_t count) {
    if (!FindDevice(device))
        return HOST_MIXER_ERR_BADDEVICE;
    Control* c = FindControl(device, control);
    // The exact count means the copy fills the caller's array completely and never reads past the
    // stored values.
    if (!c || !values || count != c->values.size())
        return HOST_MIXER_ERR_BADPARAM;
    if (c->failGet)
        return HOST_MIXER_ERR_FAILED;
    std::copy(c->values.begin(), c->values.end(), values);
    return HOST_MIXER_OK;
}

int32_t HostMixerSetValues(uint32_t device, uint32_t control, const uint32_t* values,
                           uint32_t count) {
    if (!FindDevice(device))
        return HOST_MIXER_ERR_BADDEVICE;
    Control* c = FindControl(device, control);
    if (!c || !values || count != c->values.size())
        return HOST_MIXER_ERR_BADPARAM;
    // Refused before anything changes: the old values stay and the log gets no entry.
    if (c->failSet)
        return HOST_MIXER_ERR_FAILED;
    c->values.assign(values, values + count);
    // The log keeps its own copy of the values, so later writes to the control do not alter
    // earlier entries.
    g_writes.push_back({device, control, c->values});
    return HOST_MIXER_OK;
}

// Numbering starts again from 0, so indices held from before must be dropped.
void HostMixerReset() {
    g_devices.clear();
    g_writes.clear();
}

uint32_t HostMixerAddDevice() {
    g_devices.emplace_back();
    return uint32_t(g_devices.size() - 1);
}

uint32_t HostMixerAddLine(uint32_t device, uint32_t parent, uint32_t kind, const char* name) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_NONE;
    d->lines.push_back({parent, kind, name ? name : ""});
    return uint32_t(d->lines.size() - 1);
}

uint32_t HostMixerAddControl(uint32_t device, uint32_t line, uint32_t type, uint32_t valueCount,
                             uint32_t initialValue) {
    Device* d = FindDevice(device);
    if (!d)
        return HOST_MIXER_NONE;
    d->controls.push_back({line, type, HostVector<uint32_t>(valueCount, initialValue)});
    return uint32_t(d->controls.size() - 1);
}

void HostMixerFailControl(uint32_t device, uint32_t control, bool failGet, bool failSet) {
    // An unknown control is ignored. The flags last until they are set again, unlike a failure
    // that is used up by one call.
    if (Control* c = FindControl(device, control)) {
        c->failGet = failGet;
        c->failSet = failSet;
    }
}

const HostVector<HostMixerWrite>& HostMixerWriteLog() {
    return g_writes;
}
