// Entry points of utility parts that are not built yet. Whoever builds the
// real function removes it here and from ut_standins.cpp.
#pragma once

#include <cstdint>

class UtString;

int32_t FlFileManagerInit();

// The full path of (location, relative path): mustBeFile asks for an existing
// file, otherwise an existing folder. Only the first folder of a location is
// tried, and R0_LOC_NATIVEPATH_ID takes a path starting with "/".
bool R0LocResolvePath(uint32_t location, const UtString& relative, bool mustBeFile, UtString* out);

// Files, read only: opened at the first folder of a location.
struct FlFile;
FlFile* FlFileOpen(uint32_t location, const char* path, uint32_t mode);
void FlFileClose(FlFile* file); // null does nothing
// Whole items read.
uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count);
