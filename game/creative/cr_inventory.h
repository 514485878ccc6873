// The player's inventory.
#pragma once

#include <cstdint>

class Inventory {
  public:
    virtual ~Inventory() = default;
    // Writes the inventory into the child's record.
    virtual int32_t Save();
    // Adds count items of the type.
    virtual void AddItem(uint32_t type, int32_t count);
    // The row of the item, -1 when it is not held.
    virtual int32_t FindItem(uint32_t item);
    // Takes one of the item out: 0, -5 when it is not held.
    virtual int32_t RemoveItem(uint32_t item);
    // The row of the photo of that name in the photo list (imported false)
    // or the imported list; a new row at the end when there is none.
    virtual int32_t AddPhoto(const char* name, bool imported);
    // Grants the items of every level up to the player's current one (a
    // child who skipped levels gets them all).
    void GrantLevelItems();
};

// The player's inventory ("AvatarInv"), made with the avatar; null before.
extern Inventory* AvatarInventory;
