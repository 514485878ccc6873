// A rectangle in pixels, shared by the host services (windows, render
// surfaces): left and top inside, right and bottom outside.
#pragma once

#include <cstdint>

struct HostRect {
    int32_t left, top, right, bottom;
};
