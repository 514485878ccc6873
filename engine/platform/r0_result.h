// Results shared by the platform layer's services: 0 is success, and a
// service whose only failure is that it could not be done answers
// R0_ERR_FAILED. Services with several ways to fail name their own codes in
// their headers.
#pragma once

#include <cstdint>

enum : int32_t {
    R0_OK = 0,
    R0_ERR_FAILED = -1,
};
