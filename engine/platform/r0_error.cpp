/*
 * Turns fatal codes into message boxes and, for the fatal path, ends the process. A code is looked
 * up in the table, its text may be replaced from the ini file, and the box is shown with the
 * program's name as caption. Ini texts, caption and wide text each depend on a ready flag in the
 * system state, so errors can be reported early in start-up with the built-in texts. Two atomics
 * carry the shared state: the count of boxes and the mark that a fatal error is in progress.
 */
#include "engine/platform/r0_error.h"

#include "engine/host/host_process.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_window.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include <atomic>

// The unknown row must stay first, because R0ErrorFind falls back to index 0. Keep the count in
// the header in step with the rows.
const R0ErrorMessage R0ErrorMessages[R0_ERROR_MESSAGE_COUNT] = {
    {R0_FATAL_UNKNOWN, "Unknown", "General system error."},
    {R0_FATAL_RESOURCE_IO, "ResourceIO", "Resource I/O error."},
    {R0_FATAL_RESOURCE_NOT_FOUND, "ResourceNotFound", "Resource not found error."},
    {R0_FATAL_GRAPHICS_DEVICE, "GraphicsDevice", "Graphics device error."},
    {R0_FATAL_SOUND_DEVICE, "SoundDevice", "Sound device error."},
    {R0_FATAL_NETWORK_DEVICE, "NetworkDevice", "Network device error."},
    {R0_FATAL_FILE_SYSTEM, "FileSystem", "File system error."},
    {R0_FATAL_MEMORY_MANAGER, "MemoryManager", "Memory manager error."},
    {R0_FATAL_UNICODE_SUPPORT, "UnicodeSupport", "Unicode support error."},
    {R0_FATAL_INPUT_DEVICE, "InputDevice", "Input device error."},
    {R0_FATAL_USER_SETTINGS, "UserSettings", "User OS settings error."},
    {R0_FATAL_GRAPHICS_VERSION, "GraphicsVersion", "Invalid D3D version error."},
};

namespace {
std::atomic<uint32_t> g_shown{0};
std::atomic<bool> g_inFatal{false};

bool Ready(uint32_t flag) {
    return (R0SystemGetState()->flags & flag) != 0;
}

// Each box is system-modal and brought to the front; the kind only adds an icon, and an unknown
// kind gets none.
uint32_t StyleOf(uint32_t kind) {
    uint32_t style = HOST_MB_SYSTEMMODAL | HOST_MB_SETFOREGROUND;
    switch (kind) {
    case R0_MB_INFORMATION:
        return style | HOST_MB_ICONINFORMATION;
    case R0_MB_WARNING:
        return style | HOST_MB_ICONWARNING;
    case R0_MB_ERROR:
        return style | HOST_MB_ICONERROR;
    default:
        return style;
    }
}

// The program's name once the locations are ready, else empty.
UtString Caption() {
    UtString name;
    if (!Ready(R0_STATE_LOCATIONS_READY) || !R0LocGetApplicationFileName(true, &name))
        return UtString();
    return name;
}

// The 8-bit characters of a string (empty when it has none).
const char* AnsiChars(UtString& text) {
    // Converts the string in place, which is why it is taken by non-const reference. Callers keep
    // it in a local variable while the box uses the characters.
    UtStrSetEncoding(text.Buffer(), R0_TEXT_ANSI);
    const char* chars = UtStrGetRawChars(text.Buffer(), nullptr);
    return chars ? chars : "";
}

// Clears the fatal mark also when the exit hook leaves by unwinding.
struct FatalMark {
    ~FatalMark() { g_inFatal.store(false); }
};
} // namespace

const R0ErrorMessage* R0ErrorFind(int32_t code) {
    for (const R0ErrorMessage& row : R0ErrorMessages)
        if (row.code == code)
            return &row;
    return &R0ErrorMessages[0];
}

int32_t R0ErrorShow(int32_t code) {
    const R0ErrorMessage* row = R0ErrorFind(code);
    UtString text(row->defaultText);
    if (Ready(R0_STATE_LOCATIONS_READY)) {
        // A separate copy of the default serves as fallback, since the read writes its answer into
        // text.
        const UtString fallback(row->defaultText);
        R0ConfigReadString(UtString("R0ErrorMessages"), UtString(row->key), &fallback, &text);
    }
    // Counted before the box opens, so a box still on screen is already included.
    g_shown.fetch_add(1);
    return R0MessageBox(R0_MB_ERROR, AnsiChars(text));
}

uint32_t R0ErrorShownCount() {
    return g_shown.load();
}

int32_t R0MessageBox(uint32_t kind, const char* text) {
    UtString caption = Caption();
    return HostMessageBoxA(R0SystemGetState()->mainWindow, text ? text : "", AnsiChars(caption),
                           StyleOf(kind));
}

int32_t R0MessageBoxW(uint32_t kind, const char16_t* text) {
    UtString wide(text ? static_cast<const void*>(text) : u"", R0_TEXT_UTF16);
    // Without wide support the text is converted to 8-bit and takes the other route, where
    // characters that the 8-bit encoding lacks cannot be kept.
    if (!Ready(R0_STATE_WIDE_TEXT_READY)) {
        return R0MessageBox(kind, AnsiChars(wide));
    }
    UtString caption = Caption();
    UtStrSetEncoding(caption.Buffer(), R0_TEXT_UTF16);
    const char* captionChars = UtStrGetRawChars(caption.Buffer(), nullptr);
    return HostMessageBoxW(
        R0SystemGetState()->mainWindow,
        reinterpret_cast<const char16_t*>(UtStrGetRawChars(wide.Buffer(), nullptr)),
        captionChars ? reinterpret_cast<const char16_t*>(captionChars) : u"", StyleOf(kind));
}

void R0ErrorFatal(int32_t code) {
    // The exchange tests and sets the mark in one step, so of two threads failing together just
    // one shows its box. The other, or a fatal error raised from within the box, exits here.
    if (g_inFatal.exchange(true))
        HostExitProcess(1);
    {
        // The inner block ends the mark's life before the final exit call. Settings are restored
        // only after the box has been closed.
        FatalMark mark;
        R0ErrorShow(code);
        R0SystemRestoreSettings();
        R0WindowsShutDown(); // the program's windows go with it
    }
    HostExitProcess(1);
}

void R0PR_ErrorHandler(int32_t rendererCode) {
    // The cases need no break because R0ErrorFatal does not return. For example, renderer code -15
    // ends as -10, the input device error, and an unlisted -3 ends as -4, the graphics device
    // error.
    switch (rendererCode) {
    case -15:
        R0ErrorFatal(-10);
    case -14:
        R0ErrorFatal(-12);
    case -12:
        R0ErrorFatal(-7);
    default:
        R0ErrorFatal(-4);
    }
}
