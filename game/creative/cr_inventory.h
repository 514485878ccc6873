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
};

// The player's inventory ("AvatarInv"), made with the avatar; null before.
extern Inventory* AvatarInventory;
