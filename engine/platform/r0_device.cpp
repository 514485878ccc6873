/*
 * Binds each device row to three operations, using empty functions where a device has none, so
 * start-up and shutdown can call a slot without testing for null. The list picks rows 1 to 5; rows
 * 0, 6 and 7 do nothing.
 */
#include "engine/platform/r0_device.h"

#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_print.h"

namespace {
int32_t NoInit(uint32_t) {
    return 0;
}
int32_t NoPoll(uint32_t) {
    return 0;
}
int32_t NoShutdown() {
    return 0;
}
// Drops the table's argument, which the printer list does not take.
int32_t PrintersInit(uint32_t) {
    return R0PrinterListInit();
}
int32_t CursorsInit(uint32_t) {
    return R0CursorsInit();
}
} // namespace

const R0DeviceOps R0DeviceOpsTable[R0_DEVICE_ROWS] = {
    {NoInit, NoPoll, NoShutdown},
    {R0MouseInit, R0MousePoll, R0MouseShutdown},
    {R0KeyboardInit, R0KeyboardPoll, R0KeyboardShutdown},
    {R0JoyPadInit, R0JoyPadPoll, R0JoyPadShutdown},
    {PrintersInit, NoPoll, R0PrinterListRelease},
    {CursorsInit, NoPoll, NoShutdown},
    {NoInit, NoPoll, NoShutdown},
    {NoInit, NoPoll, NoShutdown},
};

const uint32_t R0DeviceList[R0_DEVICE_COUNT] = {1, 2, 3, 4, 5};
