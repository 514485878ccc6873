// Trace output of the engine.
//
// Every component traces through UtDebugPrint with a printf-style format. The
// delivered programs discard the text; a program or a test may install a sink
// to see it (the headless run prints it with --trace, tests record it).
#pragma once

#include <cstdarg>

#if defined(__GNUC__)
#define UT_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define UT_PRINTF_FORMAT(fmt, args)
#endif

// Receives one formatted trace text (as formatted, line feed included).
using UtDebugSink = void (*)(const char* text, void* user);

// Formats and hands the text to the installed sink; does nothing without one.
void UtDebugPrint(const char* format, ...) UT_PRINTF_FORMAT(1, 2);
void UtDebugPrintV(const char* format, va_list args);

// Installs the sink (null removes it). Returns the previous one.
UtDebugSink UtDebugSetSink(UtDebugSink sink, void* user);
