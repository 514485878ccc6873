// Texture packs: resource records of kind 7 whose data starts with the
// offset of the first entry; each entry is {u32 offset of the next entry,
// stored-texture record}. Offsets count from the record's first byte
// (header included); 0 ends the chain. A walk stops at an offset that does
// not lie past the previous entry or leaves no room inside the record.
#pragma once

#include <cstdint>

struct RsRecord;

// The kind-7 preparation (installed with RsRecordSetPreparer when the
// graphics services start): the record keeps its offsets; -3010 for a
// record too short for its first offset.
int32_t R0TexturePackPrepare(RsRecord* record, uint32_t bytes);
// Prepares the record, then loads every entry as a stored texture: mode 1
// first re-initialises the whole table (100 entries), mode 2 keeps an
// existing texture of a name, mode 3 replaces it in place. The caller's
// allow-duplicates flag is restored. 0, or a negative code for a record
// that cannot be prepared or a mode out of range.
int32_t R0TexturePackLoad(RsRecord* record, uint32_t mode);
// Releases one reference of every texture whose key is in the pack. 0, or
// 1 for a null record.
int32_t R0TexturePackRelease(RsRecord* record);
