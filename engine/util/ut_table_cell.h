// Single cells of a UtTable.
//
// Every function takes the table, the row, the column, the element index
// (array cells only), then the value or the place for the result, and checks
// in one order: the column exists (else the failure result), the column is
// exactly the instance of the function's element type (else the failure
// result), then the row (readers: below the row count, else -6; writers: add
// rows until it exists) and the element index. Nothing is converted between
// types, and a failing call changes nothing.
//
// Results: 0 done; -3 no such column or another type (also a null table);
// -6 row or element missing (readers), or a row or element index at or above
// UT_TABLE_INDEX_LIMIT (writers); -4 writers without memory for the rows or
// elements; -1 row finders: no match, a start row past the rows, or no such
// column. Pointer accessors give null and array-size readers 0 on failure.
// Pointers into cells stay valid until the column's element count changes.
#pragma once

#include "engine/util/ut_table.h"

#include <cstdint>

// Writers refuse rows and element indexes from here on: a "not found" -1
// passed as a row must not mean four billion rows.
constexpr uint32_t UT_TABLE_INDEX_LIMIT = 0x80000000u;

// Readers (out unchanged on failure). The same functions are UtTable::GetU32
// and the other static readers of UtTable.
inline int32_t UtTableGetU32(const UtTable* t, uint32_t row, uint32_t column, uint32_t* out) {
    return UtTable::GetU32(t, row, column, out);
}
inline int32_t UtTableGetS32(const UtTable* t, uint32_t row, uint32_t column, int32_t* out) {
    return UtTable::GetS32(t, row, column, out);
}
inline int32_t UtTableGetF32(const UtTable* t, uint32_t row, uint32_t column, float* out) {
    return UtTable::GetF32(t, row, column, out);
}
// Replaces out's text by a copy of the cell's.
inline int32_t UtTableGetString(const UtTable* t, uint32_t row, uint32_t column, UtString* out) {
    return UtTable::GetString(t, row, column, out);
}
inline int32_t UtTableGetVector(const UtTable* t, uint32_t row, uint32_t column, MpVector3D* out) {
    return UtTable::GetVector(t, row, column, out);
}
// Data-record assignment from the cell (tree, location, path).
inline int32_t UtTableGetData(const UtTable* t, uint32_t row, uint32_t column, UtData* out) {
    return UtTable::GetData(t, row, column, out);
}

// Addresses of cells, or null.
uint32_t* UtTableGetU32Ptr(UtTable* t, uint32_t row, uint32_t column);
int32_t* UtTableGetS32Ptr(UtTable* t, uint32_t row, uint32_t column);
float* UtTableGetF32Ptr(UtTable* t, uint32_t row, uint32_t column);
UtString* UtTableGetStringPtr(UtTable* t, uint32_t row, uint32_t column);
MpVector3D* UtTableGetVectorPtr(UtTable* t, uint32_t row, uint32_t column);
UtData* UtTableGetDataPtr(UtTable* t, uint32_t row, uint32_t column);

// Writers: add rows (each column's fill value) until the row exists, then
// copy the value into the cell.
int32_t UtTableSetU32(UtTable* t, uint32_t row, uint32_t column, uint32_t value);
int32_t UtTableSetS32(UtTable* t, uint32_t row, uint32_t column, int32_t value);
int32_t UtTableSetF32(UtTable* t, uint32_t row, uint32_t column, float value);
int32_t UtTableSetString(UtTable* t, uint32_t row, uint32_t column, const UtString& value);
int32_t UtTableSetVector(UtTable* t, uint32_t row, uint32_t column, const MpVector3D& value);
int32_t UtTableSetData(UtTable* t, uint32_t row, uint32_t column, const UtData& value);

// Array cells: element index of the cell's array.
int32_t UtTableGetU32ArrayElement(const UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  uint32_t* out);
int32_t UtTableGetS32ArrayElement(const UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  int32_t* out);
int32_t UtTableGetVectorArrayElement(const UtTable* t, uint32_t row, uint32_t column,
                                     uint32_t index, MpVector3D* out);
int32_t UtTableGetStringArrayElement(const UtTable* t, uint32_t row, uint32_t column,
                                     uint32_t index, UtString* out);
uint32_t* UtTableGetU32ArrayElementPtr(UtTable* t, uint32_t row, uint32_t column, uint32_t index);
int32_t* UtTableGetS32ArrayElementPtr(UtTable* t, uint32_t row, uint32_t column, uint32_t index);
// Element count of the cell, 0 on failure.
uint32_t UtTableGetU32ArraySize(const UtTable* t, uint32_t row, uint32_t column);
uint32_t UtTableGetS32ArraySize(const UtTable* t, uint32_t row, uint32_t column);
uint32_t UtTableGetF32ArraySize(const UtTable* t, uint32_t row, uint32_t column);
uint32_t UtTableGetVectorArraySize(const UtTable* t, uint32_t row, uint32_t column);
uint32_t UtTableGetStringArraySize(const UtTable* t, uint32_t row, uint32_t column);
// Adds rows until the row exists; an index below the cell's count replaces
// that element, otherwise the cell is filled up to the index (the cell's fill
// value) and the value appended.
int32_t UtTableSetU32ArrayElement(UtTable* t, uint32_t row, uint32_t column, uint32_t index,
                                  uint32_t value);

// Lowest row from start whose cell equals the value (strings: exact,
// case-sensitive), or -1.
int32_t UtTableFindRowU32(const UtTable* t, uint32_t start, uint32_t column, uint32_t value);
int32_t UtTableFindRowString(const UtTable* t, uint32_t start, uint32_t column,
                             const UtString& value);

// Append an empty column (no default element) filled to the row count, with
// the tag; the new column's index, or -4 without memory (nothing changed).
int32_t UtTableAddColumnU32(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnS32(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnF32(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnString(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnVector(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnData(UtTable* t, uint32_t tag);
int32_t UtTableAddColumnU32Array(UtTable* t, uint32_t tag);
// The same for any column type code (2 to 17); -3 for another code.
int32_t UtTableAddColumn(UtTable* t, uint32_t type, uint32_t tag);
