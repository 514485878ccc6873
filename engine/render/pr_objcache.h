// Loaded objects: creation, release and the shared object cache.
//
// The cache keeps every object loaded through it with a reference count,
// the heap current when it was added and a key, so that a second request
// for the same source returns the same object. Two kinds of key:
//  - a block key, the address of the block the object was read from (the
//    graphics runtime's resource records, which stay alive with their heap);
//  - a name key, "LIBRARY|MEMBER", for objects read from library members,
//    whose blocks are freed after each load: an address can come back for
//    another file, so those loads are never keyed by address.
// The item array comes from heap 0 and only grows.
#pragma once

#include "engine/render/pr_segment.h"

#include <cstdint>

// A zeroed object from the layer's allocator (current heap); null without
// memory.
PR_Object* PR_NewObject();
// Frees a segment's name, faces, vertices, screen vertices, key arrays and
// extra channel arrays (each when present) and clears the pointers.
void PR_FreeSegmentArrays(PR_Segment* segment);
// Frees the object's hardware buffer records and clears its reference.
void PR_FreeBufferRecords(PR_Object* object);
// Frees the buffer records, every segment's arrays, the segment array, the
// name and the object. Null is ignored.
void PR_DeleteObject(PR_Object* object);

// Creates the cache with count items (a cache held before is freed first).
void PR_InitObjectCache(int32_t count);
// Heap 0: deletes every cached object and the cache; 0. Another heap:
// clears that heap's items only, keeping the cache; the number of items not
// cleared. An object is deleted once no item holds it. 0 without a cache.
int32_t PR_FreeObjectCache();

// Puts the object into the first free item (references 1, current heap,
// key); a full cache grows by 100 items. Nothing without a cache.
void PR_AddCachedObject(PR_Object* object, uintptr_t key);
// The same with a name key (copied upper-cased).
void PR_AddCachedObjectNamed(PR_Object* object, const char* name);
// Item index of the first item holding the object in the current heap;
// PR_OBJECT_NOT_CACHED.
constexpr int32_t PR_OBJECT_NOT_CACHED = -1;
int32_t PR_FindCachedObject(const PR_Object* object);
// The object of the first item with this non-zero block key; its reference
// count is increased. Null for key 0, no match or no cache.
PR_Object* PR_FindCachedObjectByKey(uintptr_t key);
// The object of the first item of the current heap with this name key
// (compared without case); its reference count is increased. Null otherwise.
PR_Object* PR_FindCachedObjectByName(const char* name);
// 1 when index is an item of the cache with reference count 1, else 0.
int32_t PR_IsLastCachedReference(int32_t index);
// Drops one reference of every item holding the object and clears the items
// that reach 0; when no item holds the object any more it is deleted and 0
// returned. 1 otherwise (also without a cache).
int32_t PR_ReleaseCachedObject(PR_Object* object);
int32_t PR_ReleaseObject(PR_Object* object);
