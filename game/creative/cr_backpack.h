// The backpack panel: what the child owns, six to a page.
#pragma once

#include <cstdint>

// Called with the panel's argument and the slot of the item the child chose.
using BackpackItemCallback = int32_t (*)(void* argument, int32_t slot);
// Called when the child closes the panel.
using BackpackClosedCallback = void (*)();

class CBackpack {
  public:
    // Sets the panel up on its interface resource.
    int32_t Init(uint32_t interfaceId);
    // Opens (true) or closes the panel.
    void Show(bool show);
    // The large panel of the gift (true), or the normal size.
    void SetExpanded(bool expanded);
    void SetItemCallback(BackpackItemCallback callback);
    void ClearItemCallback();
    void SetClosedCallback(BackpackClosedCallback callback);

    BackpackItemCallback itemCallback = nullptr;
    BackpackClosedCallback closedCallback = nullptr;
};

// The area's backpack panel (level scope), or null.
extern CBackpack* GlobalBackpack;
