// Result codes of the utility library. 0 is success and a negative code says
// what failed; containers, tables, cells and data records share these codes
// (the data records' files add their own in ut_data.h, the file layer its
// own in fl_dir.h).
#pragma once

#include <cstdint>

enum : int32_t {
    UT_OK = 0,
    UT_ERR_NOT_FOUND = -1,  // no such row, element or node
    UT_ERR_VALUE_TYPE = -2, // a value of a type that cannot be stored there
    UT_ERR_WRONG_KIND = -3, // the container or column is of another kind
    UT_ERR_NO_MEMORY = -4,
    UT_ERR_NO_ENTRY = -5, // data records: no such entry, record or container
    UT_ERR_RANGE = -6,    // the container is full, or an index or row is past its end
};
