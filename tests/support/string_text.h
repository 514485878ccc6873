// The text of an engine string as a std::string (8-bit text).
#pragma once

#include "engine/util/ut_string.h"

#include <string>

inline std::string StringText(const UtString& s) {
    return UtStrGetChars(s.Buffer());
}
