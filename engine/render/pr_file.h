// The rendering layer's file access and its name helpers.
//
// Loaders read whole files into memory files. A handler registered for an
// extension (".CHR", ".CHM") can take over: while a file of its extension
// is selected, every load by name asks the handler for the data instead of
// the disk. The extension table lives in PR_Settings.files and survives
// PR_Initialize. A handler's load hook hands out a block from R0MemAlloc
// whose size its size hook gives; the memory file then owns it.
#pragma once

#include "engine/render/pr_state.h"

#include <cstdint>

struct R0MemFile;

// Copies at most limit characters of source upper-cased; the terminator is
// written only when fewer than limit characters were copied.
void PR_CopyUpper(char* destination, const char* source, int32_t limit);
// -1, 0 or 1, comparing upper-cased characters; a text that ends first is
// the smaller.
int32_t PR_CompareNoCase(const char* a, const char* b);

// Appends a handler (the extension with its dot, at most 4 characters, kept
// upper-cased); with 32 handlers present nothing happens.
void PR_RegisterFileExtension(const char* extension, PR_FileSelectHook select, PR_FileSizeHook size,
                              PR_FileLoadHook load, PR_FileDoneHook done, PR_FileCountHook count,
                              PR_FileEntryHook entry);
// Selects the handler of the name's extension (from its last "."), calling
// its select hook with the name; a name without a handler selects none.
void PR_FileSelect(const char* name);
// The whole file as an owned memory file: from the selected handler, else
// from the disk (a path starting with "/" is a full path, anything else is
// taken in the current directory). Null when the file is missing, cannot be
// read whole, or memory runs out.
R0MemFile* PR_FileLoad(const char* name);
// Ends the selection, calling the selected handler's done hook.
void PR_FileDone();
