// The device table: each device's init, poll and shutdown operation, and the
// list of rows the engine runs in order (mouse, keyboard, joypad, printers,
// cursors).
#pragma once

#include <cstdint>

struct R0DeviceOps {
    int32_t (*init)(uint32_t);
    int32_t (*poll)(uint32_t);
    int32_t (*shutdown)();
};

constexpr uint32_t R0_DEVICE_ROWS = 8;
constexpr uint32_t R0_DEVICE_COUNT = 5;
extern const R0DeviceOps R0DeviceOpsTable[R0_DEVICE_ROWS];
extern const uint32_t R0DeviceList[R0_DEVICE_COUNT];
