// Reporting and the error path of the rendering layer.
#include "engine/render/pr_core.h"

#include "engine/host/host_process.h"
#include "engine/util/ut_debug.h"

#include <cstdarg>
#include <cstdio>

// Formats the layer's trace lines, carries errors to the handler or to a fatal exit, and answers
// the argument checks. Everything written goes through PR_Log to UtDebugPrint. PR_Error gives
// control back only when a handler is installed; otherwise PR_FatalError shuts the layer down,
// shows a box and ends the process. The argument checks and PR_FatalError look at the debug switch
// before they log, while PR_Log and the two result loggers do not, so their callers must.
void PR_Log(int32_t kind, const char* format, ...) {
    // The message has 1023 characters of room; the line adds prefix and end.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
    va_end(args);
    const char* prefix = kind == PR_LOG_INFO      ? "PR: (INFO) "
                         : kind == PR_LOG_WARNING ? "PR: (WARNING) "
                                                  : "PR: (ERROR) ";
    // 32 extra bytes are enough: the longest prefix has 14 characters, so 14 + 1023 + newline +
    // terminator is 1039 of 1056.
    char line[sizeof message + 32];
    std::snprintf(line, sizeof line, "%s%s\n", prefix, message);
    // Passed as an argument and not as the format, so a percent sign in the message is printed as
    // it is.
    UtDebugPrint("%s", line);
}

int32_t PR_Error(int32_t code, const char* text, const char* caption) {
    // PR_FatalError does not return, so the handler call below is reached only with a handler set.
    if (PR_Settings.errorHandler == nullptr)
        PR_FatalError(text, caption);
    PR_Settings.errorHandler(code);
    return code;
}

void PR_FatalError(const char* text, const char* caption) {
    // A failure while shutting down on the way out must not come back here.
    static bool inFatalPath = false;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_ERROR, "%s %s", text != nullptr ? text : "",
               caption != nullptr ? caption : "");
    // PR_Shutdown may fail and lead back here. The nested call finds the flag set, skips the
    // shutdown and goes straight to the box and the exit, which stops the recursion.
    if (!inFatalPath) {
        inFatalPath = true;
        PR_Shutdown();
        if (PR_Settings.debug)
            PR_Log(PR_LOG_INFO, "Shutting down the rendering layer");
    }
    HostMessageBoxA(PR_State.window.window, text != nullptr ? text : "", caption,
                    HOST_MB_ICONERROR | HOST_MB_SYSTEMMODAL | HOST_MB_SETFOREGROUND);
    inFatalPath = false;
    HostExitProcess(1);
}

const char* PR_D3DErrorString(HostResult result) {
    // The row count is written out, so adding a code means raising 22 as well.
    static const struct {
        HostResult code;
        const char* name;
    } kNames[22] = {
        {HOST_OK, "DD_OK"},
        {HOST_ERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {HOST_ERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
        {HOST_ERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
        {HOST_ERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
        {HOST_ERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
        {HOST_ERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
        {HOST_ERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
        {HOST_ERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
        {HOST_ERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
        {HOST_ERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
        {HOST_ERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
        {HOST_ERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
        {HOST_ERR_NOTFOUND, "D3DERR_NOTFOUND"},
        {HOST_ERR_MOREDATA, "D3DERR_MOREDATA"},
        {HOST_ERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {HOST_ERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {HOST_ERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {HOST_ERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {HOST_ERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
        {HOST_ERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {HOST_ERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
    };
    for (const auto& row : kNames)
        if (row.code == result)
            return row.name;
    return "Unknown Error Code";
}

// The answer does not depend on the debug switch; only the log line does. Callers can therefore
// return on 1 in every build.
int32_t PR_ArgumentIsNull(const char* operation, int32_t index, const void* pointer) {
    if (pointer != nullptr)
        return 0;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_ERROR, "%s Parameter %i is NULL", operation, index);
    return 1;
}

int32_t PR_ArgumentOutOfRange(const char* operation, int32_t index, int32_t value, int32_t low,
                              int32_t high) {
    // Both bounds are inclusive: with 0 to 7, a value of 7 passes and 8 is refused.
    if (value >= low && value <= high)
        return 0;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_ERROR, "%s Parameter %i is out of range (%i to %i). Value was %i", operation,
               index, low, high, value);
    return 1;
}

void PR_LogResult(const char* source, int32_t line, HostResult result) {
    PR_Log(PR_LOG_ERROR, "File: %s\nLine: %d\nError: %s\n", source, line,
           PR_D3DErrorString(result));
}

// The result is printed as a signed decimal, so failure codes with the top bit set come out
// negative: 0x8876086C appears as -2005530516.
void PR_LogSceneResult(const char* source, int32_t line, HostResult result) {
    PR_Log(PR_LOG_ERROR, "%i File: %s\nLine: %d\nError: %s\n", int32_t(result), source, line,
           PR_D3DErrorString(result));
}
