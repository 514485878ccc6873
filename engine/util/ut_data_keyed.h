// Single fields of data records reached in place.
//
// Each function takes the record, a container (null: the root), a key id and
// a row, and applies the field rule of the record: row -1 is the container's
// own entry, another row the key's column cell of "__table". Getters hand
// out the address of the stored value, or null; finders a row, or -1;
// setters write the value (0) or return -3 when the entry or column holds
// another type. Dynamic containers hold no fields: there getters and finders
// give null or -1 and setters -3, and nothing is created. Addresses stay
// valid until the entry is replaced or the column's row count changes.
#pragma once

#include "engine/util/ut_data.h"

#include <cstdint>

// Row -1: the 32-bit value of an unsigned, signed or float entry (the same
// four bytes whichever of the three it is); null for another type.
uint32_t* UtDataGetU32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
int32_t* UtDataGetS32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
float* UtDataGetF32Ptr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
// Row -1: an empty entry becomes an empty value of the type; null for
// another type.
UtString* UtDataGetStringPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
MpVector3D* UtDataGetVectorPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
UtData* UtDataGetDataPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row);
// Always null for row -1.
uint32_t* UtDataGetU32ArrayElementPtr(UtData* data, UtDict* container, UtKeyId key, int32_t row,
                                      uint32_t index);

// First row from start whose cell in the key's column equals the value.
int32_t UtDataFindRowU32(UtData* data, UtDict* container, int32_t start, UtKeyId key,
                         const uint32_t* value);
int32_t UtDataFindRowString(UtData* data, UtDict* container, int32_t start, UtKeyId key,
                            const UtString& text);

// Other rows: the key's column is added (tag 0) when missing, then the cell
// writer's result.
int32_t UtDataSetU32(UtData* data, UtDict* container, UtKeyId key, const uint32_t* value,
                     int32_t row);
int32_t UtDataSetS32(UtData* data, UtDict* container, UtKeyId key, const int32_t* value,
                     int32_t row);
int32_t UtDataSetF32(UtData* data, UtDict* container, UtKeyId key, const float* value, int32_t row);
int32_t UtDataSetString(UtData* data, UtDict* container, UtKeyId key, const UtString* value,
                        int32_t row);
int32_t UtDataSetData(UtData* data, UtDict* container, UtKeyId key, const UtData* value,
                      int32_t row);
// One element of the key's unsigned 32-bit array cell in a row: -2 for row
// -1; the column of arrays is added when missing; rows are added until the
// row exists; an element past the end of the array extends it (new elements
// 0) and is appended. -3 for a dynamic container or a column that is not of
// unsigned arrays; 0 on success; -6 / -4 from the cell writer.
int32_t UtDataSetU32ArrayElement(UtData* data, UtDict* container, UtKeyId key, uint32_t value,
                                 int32_t row, uint32_t element);
