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
