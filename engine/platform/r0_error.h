// The fatal-error table and message boxes.
//
// Twelve fatal codes, each with a key in the ini section "R0ErrorMessages" of
// the program's ini file and a built-in text used until the file locations
// are ready or when the key is missing.
#pragma once

#include <cstdint>

// The fatal codes, one a row of the table.
enum : int32_t {
    R0_FATAL_UNKNOWN = -1,
    R0_FATAL_RESOURCE_IO = -2,
    R0_FATAL_RESOURCE_NOT_FOUND = -3,
    R0_FATAL_GRAPHICS_DEVICE = -4,
    R0_FATAL_SOUND_DEVICE = -5,
    R0_FATAL_NETWORK_DEVICE = -6,
    R0_FATAL_FILE_SYSTEM = -7,
    R0_FATAL_MEMORY_MANAGER = -8,
    R0_FATAL_UNICODE_SUPPORT = -9,
    R0_FATAL_INPUT_DEVICE = -10,
    R0_FATAL_USER_SETTINGS = -11,
    R0_FATAL_GRAPHICS_VERSION = -12,
};

struct R0ErrorMessage {
    int32_t code;
    const char* key;
    const char* defaultText;
};

constexpr uint32_t R0_ERROR_MESSAGE_COUNT = 12;
extern const R0ErrorMessage R0ErrorMessages[R0_ERROR_MESSAGE_COUNT];

// Message-box kinds.
enum : uint32_t {
    R0_MB_INFORMATION = 0,
    R0_MB_WARNING = 1,
    R0_MB_ERROR = 2,
};

// The row of a code, or the row of -1 when the code is not in the table.
const R0ErrorMessage* R0ErrorFind(int32_t code);

// Shows the error box of the code's row and returns the box's result. Does
// not end the program.
int32_t R0ErrorShow(int32_t code);

// Number of error boxes shown so far (start-up uses it to tell a fatal
// failure from a quiet one).
uint32_t R0ErrorShownCount();

// A box of the kind with the program's name as caption (empty before the
// file locations are ready). 8-bit Windows-1252 text, or UTF-16 text.
int32_t R0MessageBox(uint32_t kind, const char* text);
int32_t R0MessageBoxW(uint32_t kind, const char16_t* text);

// Shows the code's error box, restores the system settings and ends the
// program with exit code 1. A fatal error raised while one is shown ends the
// program at once.
[[noreturn]] void R0ErrorFatal(int32_t code);

// The handler given to the rendering layer: maps its code (-15 input, -14
// version, -12 files, others graphics) and ends the program as above.
void R0PR_ErrorHandler(int32_t rendererCode);
