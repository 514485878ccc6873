// Entry points of utility parts that are not built yet. Whoever builds the
// real function removes it here and from ut_standins.cpp.
#pragma once

#include <cstdint>

int32_t FlFileManagerInit();

// Files, read only: opened at the first folder of a location.
struct FlFile;
FlFile* FlFileOpen(uint32_t location, const char* path, uint32_t mode);
void FlFileClose(FlFile* file); // null does nothing
// Whole items read.
uint32_t FlFileRead(FlFile* file, void* buffer, uint32_t itemSize, uint32_t count);
