// The headless mixer's test side: building devices, lines and controls,
// making single controls fail, and the log of values written.
#pragma once

#include "engine/host/host_mixer.h"

// Forgets every device and the write log.
void HostMixerReset();
uint32_t HostMixerAddDevice();
// A destination line with parent HOST_MIXER_NONE, else a source of that destination.
uint32_t HostMixerAddLine(uint32_t device, uint32_t parent, uint32_t kind, const char* name);
uint32_t HostMixerAddControl(uint32_t device, uint32_t line, uint32_t type, uint32_t valueCount,
                             uint32_t initialValue);
void HostMixerFailControl(uint32_t device, uint32_t control, bool failGet, bool failSet);

struct HostMixerWrite {
    uint32_t device;
    uint32_t control;
    HostVector<uint32_t> values;
};
const HostVector<HostMixerWrite>& HostMixerWriteLog();
