// The handle table: 32-bit handles for engine objects that scripts hold.
//
// Script cells are 32 bits, so a script never sees an object's address; it
// sees a handle. A handle is a slot index (low 19 bits) and the slot's
// generation (next 12 bits); bit 31 is always clear, so a handle is never
// negative, and 0 is no handle. Releasing a slot advances its generation, so
// a stale handle never resolves again; a slot whose generation would wrap is
// retired for good.
//
// Each handle carries a class id; resolving asks for a class and succeeds
// for that class or a class derived from it (a scene object is a
// dictionary). Each handle also records the heap that was current when it
// was made: resetting that heap releases it with everything else in it.
//
// Main thread only, like the objects it hands out.
#pragma once

#include <cstdint>

using R0HandleClass = uint16_t;

// Classes of handed-out objects. Add a class here and its base in the class
// table of r0_handle.cpp.
enum : R0HandleClass {
    R0_HANDLE_CLASS_NONE = 0,
    R0_HANDLE_CLASS_DICT = 1,   // UtDict
    R0_HANDLE_CLASS_OBJECT = 2, // scene object (a dictionary)
    R0_HANDLE_CLASS_UI_ITEM = 3,
    R0_HANDLE_CLASS_UI_INTERFACE = 4, // screen
    R0_HANDLE_CLASS_TEXTURE = 5,
    R0_HANDLE_CLASS_FONT = 6,
    R0_HANDLE_CLASS_CONTACT = 7, // collision contact record
    R0_HANDLE_CLASS_COUNT
};

// Handles of at most this many live objects.
constexpr uint32_t R0_HANDLE_MAX_SLOTS = (1u << 19) - 1;

class ClContactInfo;
class ObBase;
class UiInterface;
class UiItem;
class UtDict;
struct R0Font;

// The handle of an object: its existing live handle when it has one of the
// same class, else a new one. 0 for a null object, an object already handed
// out under another class, or a full table. There is one function per class,
// so the pointer stored is always the class's own pointer (never a derived
// class's address taken as void*), which the resolvers below rely on.
uint32_t R0HandleCreateDict(UtDict* dict);
uint32_t R0HandleCreateObject(ObBase* object);
uint32_t R0HandleCreateUiItem(UiItem* item);
uint32_t R0HandleCreateUiInterface(UiInterface* ui);
// A texture is keyed by its table index (entries move when the table grows):
// the handle of index 0 or less is 0.
uint32_t R0HandleCreateTexture(int32_t texture);
uint32_t R0HandleCreateFont(R0Font* font);
uint32_t R0HandleCreateContact(ClContactInfo* contact);

// The object of a live handle of the class or of a class derived from it;
// null for 0, a stale or released handle, or a handle of another class.
// These are the only way from a handle to a pointer: each converts from
// what was stored to the type asked for, in one lookup.
//
// A scene object is a dictionary: R0HandleResolveDict gives an object
// handle's dictionary part, converted through ObBase (it need not share the
// object's address). R0HandleResolveObject gives killed objects too; the
// natives refuse them.
UtDict* R0HandleResolveDict(uint32_t handle);
ObBase* R0HandleResolveObject(uint32_t handle);
UiItem* R0HandleResolveUiItem(uint32_t handle);
UiInterface* R0HandleResolveUiInterface(uint32_t handle);
int32_t R0HandleResolveTexture(uint32_t handle); // the table index, 0 for none
R0Font* R0HandleResolveFont(uint32_t handle);
ClContactInfo* R0HandleResolveContact(uint32_t handle);

// The class of a live handle, R0_HANDLE_CLASS_NONE otherwise.
R0HandleClass R0HandleGetClass(uint32_t handle);

// The live handle of an object, 0 when it has none.
uint32_t R0HandleFind(const void* object);

// 0, or -1 when the handle is not live.
int32_t R0HandleRelease(uint32_t handle);

// Releases the handle of a texture table index (freeing the entry calls
// this, so a stale handle never reaches a later texture in that entry).
void R0HandleReleaseTexture(int32_t texture);

// Releases the handle of an object (its destructor calls this); no effect
// when it has none.
void R0HandleReleaseObject(const void* object);

// Releases every handle made while `heap` was current. Called when the heap
// is reset; an index of 3 or more is ignored.
void R0HandleReleaseHeap(uint32_t heap);

// True when `objectClass` is `wanted` or derives from it.
bool R0HandleClassIsA(R0HandleClass objectClass, R0HandleClass wanted);

// Live handles (for checks that a level left nothing behind).
uint32_t R0HandleCount();
uint32_t R0HandleCountInHeap(uint32_t heap);
