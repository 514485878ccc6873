// The handle table. Slots live in C-library memory, outside the engine
// heaps, so a heap reset cannot take the table with it; a map from object to
// slot keeps one handle per object.
#include "engine/platform/r0_handle.h"

#include "engine/host/host_allocator.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_result.h"
#include "engine/scene/ob_base.h"

#include <unordered_map>
#include <vector>

namespace {

// The 19 index bits and 12 generation bits fill bits 0 to 30 and leave bit 31 clear, so changing
// one width means changing the other constants and R0_HANDLE_MAX_SLOTS with it.
constexpr uint32_t INDEX_BITS = 19;
constexpr uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
constexpr uint32_t GENERATION_MASK = 0xFFF; // 12 bits above the index
// Far above the largest index, 0x7FFFF, so it can mark the end of the free list without clashing
// with a real slot.
constexpr uint32_t NO_SLOT = 0xFFFFFFFF;
constexpr uint32_t HEAP_COUNT = 3;

// The class relation: each class and the class it derives from.
struct ClassRow {
    R0HandleClass objectClass;
    R0HandleClass base;
};
constexpr ClassRow CLASS_TABLE[] = {
    {R0_HANDLE_CLASS_DICT, R0_HANDLE_CLASS_NONE},
    {R0_HANDLE_CLASS_OBJECT, R0_HANDLE_CLASS_DICT},
    {R0_HANDLE_CLASS_UI_ITEM, R0_HANDLE_CLASS_NONE},
    {R0_HANDLE_CLASS_UI_INTERFACE, R0_HANDLE_CLASS_NONE},
    {R0_HANDLE_CLASS_TEXTURE, R0_HANDLE_CLASS_NONE},
    {R0_HANDLE_CLASS_FONT, R0_HANDLE_CLASS_NONE},
    {R0_HANDLE_CLASS_CONTACT, R0_HANDLE_CLASS_NONE},
};
// R0_HANDLE_CLASS_COUNT is 8 and NONE has no row, so seven rows are needed. Only the number is
// compared; which classes the rows name is up to the editor.
static_assert(sizeof(CLASS_TABLE) / sizeof(CLASS_TABLE[0]) == R0_HANDLE_CLASS_COUNT - 1,
              "every class has a row");

// A class without a row gives NONE, the same answer as a root class, so the walk in
// R0HandleClassIsA ends there.
R0HandleClass BaseOf(R0HandleClass objectClass) {
    for (const ClassRow& row : CLASS_TABLE) {
        if (row.objectClass == objectClass) {
            return row.base;
        }
    }
    return R0_HANDLE_CLASS_NONE;
}

// One table entry. A live slot holds either an object or a texture index, and objectClass tells
// which; TakeSlot and FreeSlot move it between the live state and the free list.
struct Slot {
    void* object = nullptr; // null for a texture, which is keyed by its table index
    int32_t texture = 0;
    uint32_t nextFree = NO_SLOT;
    // Runs from 1 to 4095. It survives a release, since it is what tells old handles from new
    // ones.
    uint16_t generation = 1;
    R0HandleClass objectClass = R0_HANDLE_CLASS_NONE; // NONE = free
    uint8_t heap = 0;
    bool retired = false;
};

struct Table {
    // The 1 is an element count, because an int does not convert to a Slot.
    std::vector<Slot, HostAllocator<Slot>> slots{1}; // slot 0 is never used: handle 0 is none
    std::unordered_map<const void*, uint32_t, std::hash<const void*>, std::equal_to<const void*>,
                       HostAllocator<std::pair<const void* const, uint32_t>>>
        byObject;
    std::unordered_map<int32_t, uint32_t, std::hash<int32_t>, std::equal_to<int32_t>,
                       HostAllocator<std::pair<const int32_t, uint32_t>>>
        byTexture;
    // Head of a last-in, first-out list of released slots, linked through nextFree.
    uint32_t firstFree = NO_SLOT;
    uint32_t live = 0;
};

// Declared ahead because TheTable registers it, while its body calls TheTable.
void HeldByHandles(R0MemHeldVisitor visit, void* context);

// Registered as a reset listener with its first use: a heap's reset
// releases the handles made while it was current.
Table& TheTable() {
    static Table table;
    static const int32_t listening =
        R0MemAddResetListener("the handle table", R0HandleReleaseHeap, HeldByHandles);
    (void)listening;
    return table;
}

// Reports the pointer of each live handle to the visitor. Texture slots are passed over because
// they store an index and no pointer.
void HeldByHandles(R0MemHeldVisitor visit, void* context) {
    for (const Slot& slot : TheTable().slots) {
        if (slot.objectClass != R0_HANDLE_CLASS_NONE && slot.object != nullptr) {
            visit(slot.object, context);
        }
    }
}

// Slot 5 in generation 1 gives (1 << 19) | 5 = 0x80005; after one release the same slot gives
// 0x100005.
uint32_t HandleOf(uint32_t index, const Slot& slot) {
    return (static_cast<uint32_t>(slot.generation) << INDEX_BITS) | index;
}

// The live slot a handle names, or null.
Slot* LiveSlot(uint32_t handle) {
    Table& t = TheTable();
    uint32_t index = handle & INDEX_MASK;
    if (handle == 0 || (handle >> 31) != 0 || index == 0 || index >= t.slots.size()) {
        return nullptr;
    }
    Slot& slot = t.slots[index];
    // Rebuilding the handle compares the generation too: 0x80005 fails once slot 5 has moved to
    // generation 2. The class test is still needed, because a free slot already carries its next
    // generation and a handle with that number would otherwise match.
    if (slot.objectClass == R0_HANDLE_CLASS_NONE || HandleOf(index, slot) != handle) {
        return nullptr;
    }
    return &slot;
}

// The index must name a live slot, or live would be counted down twice and the slot linked twice;
// the callers check this first.
void FreeSlot(uint32_t index) {
    Table& t = TheTable();
    Slot& slot = t.slots[index];
    // The map entry goes first, while the slot still holds the key it is filed under.
    if (slot.objectClass == R0_HANDLE_CLASS_TEXTURE)
        t.byTexture.erase(slot.texture);
    else
        t.byObject.erase(slot.object);
    slot.object = nullptr;
    slot.texture = 0;
    slot.objectClass = R0_HANDLE_CLASS_NONE;
    --t.live;
    // A slot serves 4095 generations. At the last one it returns before the free-list link below,
    // which is what keeps it from being handed out again.
    if (slot.generation == GENERATION_MASK) {
        slot.retired = true; // its handles could come back: never reuse it
        return;
    }
    ++slot.generation;
    slot.nextFree = t.firstFree;
    t.firstFree = index;
}

// A free slot's index, or NO_SLOT when the table is full.
uint32_t TakeSlot() {
    Table& t = TheTable();
    uint32_t index = t.firstFree;
    if (index != NO_SLOT) {
        t.firstFree = t.slots[index].nextFree;
    } else {
        // The size includes unused slot 0, so growth stops at 524288 elements, whose last index,
        // 524287, just fits INDEX_MASK. Retired slots keep their place and count towards this
        // limit.
        if (t.slots.size() > R0_HANDLE_MAX_SLOTS) {
            return NO_SLOT;
        }
        t.slots.emplace_back();
        index = static_cast<uint32_t>(t.slots.size() - 1);
    }
    Slot& slot = t.slots[index];
    slot.heap = R0MemGetCurrentHeap();
    slot.nextFree = NO_SLOT;
    ++t.live;
    return index;
}

// Shared by the creators of pointer-keyed classes; textures are refused because they are filed in
// byTexture.
uint32_t Create(void* object, R0HandleClass objectClass) {
    if (object == nullptr || objectClass == R0_HANDLE_CLASS_NONE ||
        objectClass >= R0_HANDLE_CLASS_COUNT || objectClass == R0_HANDLE_CLASS_TEXTURE) {
        return 0;
    }
    Table& t = TheTable();
    auto found = t.byObject.find(object);
    if (found != t.byObject.end()) {
        // An object that already has a handle keeps it, along with the heap recorded when the slot
        // was taken, even if another heap is current now.
        const Slot& slot = t.slots[found->second];
        return slot.objectClass == objectClass ? HandleOf(found->second, slot) : 0;
    }
    const uint32_t index = TakeSlot();
    if (index == NO_SLOT) {
        return 0;
    }
    // Taken only after TakeSlot, which may have moved the slots.
    Slot& slot = t.slots[index];
    slot.object = object;
    slot.objectClass = objectClass;
    t.byObject[object] = index;
    return HandleOf(index, slot);
}

// The stored pointer of a live handle of `wanted` or a class derived from it.
void* Resolve(uint32_t handle, R0HandleClass wanted) {
    Slot* slot = LiveSlot(handle);
    return slot != nullptr && R0HandleClassIsA(slot->objectClass, wanted) ? slot->object : nullptr;
}

} // namespace

uint32_t R0HandleCreateDict(UtDict* dict) {
    return Create(dict, R0_HANDLE_CLASS_DICT);
}
uint32_t R0HandleCreateObject(ObBase* object) {
    return Create(object, R0_HANDLE_CLASS_OBJECT);
}
uint32_t R0HandleCreateUiItem(UiItem* item) {
    return Create(item, R0_HANDLE_CLASS_UI_ITEM);
}
uint32_t R0HandleCreateUiInterface(UiInterface* ui) {
    return Create(ui, R0_HANDLE_CLASS_UI_INTERFACE);
}
uint32_t R0HandleCreateTexture(int32_t texture) {
    // Index 0 has to be refused because R0HandleResolveTexture uses 0 to mean none.
    if (texture <= 0) {
        return 0;
    }
    Table& t = TheTable();
    auto found = t.byTexture.find(texture);
    if (found != t.byTexture.end()) {
        return HandleOf(found->second, t.slots[found->second]);
    }
    const uint32_t index = TakeSlot();
    if (index == NO_SLOT) {
        return 0;
    }
    Slot& slot = t.slots[index];
    slot.texture = texture;
    slot.objectClass = R0_HANDLE_CLASS_TEXTURE;
    t.byTexture[texture] = index;
    return HandleOf(index, slot);
}
uint32_t R0HandleCreateFont(R0Font* font) {
    return Create(font, R0_HANDLE_CLASS_FONT);
}
uint32_t R0HandleCreateContact(ClContactInfo* contact) {
    return Create(contact, R0_HANDLE_CLASS_CONTACT);
}

UtDict* R0HandleResolveDict(uint32_t handle) {
    Slot* slot = LiveSlot(handle);
    if (slot == nullptr) {
        return nullptr;
    }
    // What was stored is the class's own pointer: an object's dictionary is
    // reached through ObBase, a plain dictionary is itself.
    if (R0HandleClassIsA(slot->objectClass, R0_HANDLE_CLASS_OBJECT)) {
        return static_cast<ObBase*>(slot->object);
    }
    // Objects were handled above, so an exact match is enough here.
    return slot->objectClass == R0_HANDLE_CLASS_DICT ? static_cast<UtDict*>(slot->object) : nullptr;
}
ObBase* R0HandleResolveObject(uint32_t handle) {
    return static_cast<ObBase*>(Resolve(handle, R0_HANDLE_CLASS_OBJECT));
}
UiItem* R0HandleResolveUiItem(uint32_t handle) {
    return static_cast<UiItem*>(Resolve(handle, R0_HANDLE_CLASS_UI_ITEM));
}
UiInterface* R0HandleResolveUiInterface(uint32_t handle) {
    return static_cast<UiInterface*>(Resolve(handle, R0_HANDLE_CLASS_UI_INTERFACE));
}
int32_t R0HandleResolveTexture(uint32_t handle) {
    Slot* slot = LiveSlot(handle);
    return slot != nullptr && slot->objectClass == R0_HANDLE_CLASS_TEXTURE ? slot->texture : 0;
}
R0Font* R0HandleResolveFont(uint32_t handle) {
    return static_cast<R0Font*>(Resolve(handle, R0_HANDLE_CLASS_FONT));
}
ClContactInfo* R0HandleResolveContact(uint32_t handle) {
    return static_cast<ClContactInfo*>(Resolve(handle, R0_HANDLE_CLASS_CONTACT));
}

bool R0HandleClassIsA(R0HandleClass objectClass, R0HandleClass wanted) {
    if (wanted == R0_HANDLE_CLASS_NONE) {
        return false;
    }
    // The relation is a short chain; the bound guards a mistaken table.
    for (int step = 0; step < R0_HANDLE_CLASS_COUNT && objectClass != R0_HANDLE_CLASS_NONE;
         ++step) {
        if (objectClass == wanted) {
            return true;
        }
        objectClass = BaseOf(objectClass);
    }
    return false;
}

R0HandleClass R0HandleGetClass(uint32_t handle) {
    Slot* slot = LiveSlot(handle);
    // The explicit type keeps both arms an R0HandleClass; a bare enumerator would widen the result
    // to int.
    return slot != nullptr ? slot->objectClass : R0HandleClass{R0_HANDLE_CLASS_NONE};
}

// Searches byObject only, so texture handles are not found this way.
uint32_t R0HandleFind(const void* object) {
    Table& t = TheTable();
    auto found = t.byObject.find(object);
    return found == t.byObject.end() ? 0 : HandleOf(found->second, t.slots[found->second]);
}

int32_t R0HandleRelease(uint32_t handle) {
    // The full handle is checked before it is cut down to an index, so releasing the same handle
    // twice fails the second time and leaves the slot's next owner alone.
    if (LiveSlot(handle) == nullptr) {
        return R0_ERR_FAILED;
    }
    FreeSlot(handle & INDEX_MASK);
    return 0;
}

void R0HandleReleaseTexture(int32_t texture) {
    Table& t = TheTable();
    auto found = t.byTexture.find(texture);
    if (found != t.byTexture.end()) {
        FreeSlot(found->second);
    }
}

void R0HandleReleaseObject(const void* object) {
    Table& t = TheTable();
    auto found = t.byObject.find(object);
    if (found != t.byObject.end()) {
        FreeSlot(found->second);
    }
}

void R0HandleReleaseHeap(uint32_t heap) {
    if (heap >= HEAP_COUNT) {
        return;
    }
    Table& t = TheTable();
    // FreeSlot never resizes the vector, so releasing during the walk is fine. Freed slots are
    // pushed in rising order: if 3 and 7 are released, 7 is reused first.
    for (uint32_t i = 1; i < t.slots.size(); ++i) {
        if (t.slots[i].objectClass != R0_HANDLE_CLASS_NONE && t.slots[i].heap == heap) {
            FreeSlot(i);
        }
    }
}

uint32_t R0HandleCount() {
    return TheTable().live;
}

// Walks the whole table, unlike R0HandleCount, which reads a kept counter. Slot 0 has no class and
// so adds nothing.
uint32_t R0HandleCountInHeap(uint32_t heap) {
    uint32_t count = 0;
    for (const Slot& slot : TheTable().slots) {
        count += slot.objectClass != R0_HANDLE_CLASS_NONE && slot.heap == heap ? 1 : 0;
    }
    return count;
}
