// The child's house builder: the house's parts with their objects in the
// Neighborhood and the building screen the child changes them on.
#pragma once

#include <cstdint>

class ObBase;

class HouseBuilder {
  public:
    // Loads the child's saved house and makes its part objects.
    void Load();
    // The house's part objects, by index (null beyond the last).
    uint32_t GetPartCount() const;
    ObBase* GetPartObjectAt(uint32_t index) const;
    // The object of the part of that kind (the key id of "Base" or another
    // part's name), or null.
    ObBase* GetPartObject(uint32_t partKind) const;
    // Opens the building screen: its interface resource, done, help,
    // previous-page, next-page and marker items, the type of the choice
    // slots and the choices per page.
    void Open(uint32_t interfaceId, uint32_t doneId, uint32_t helpId, uint32_t previousId,
              uint32_t nextId, uint32_t markerId, uint32_t choiceSlotType, uint32_t choicesPerPage);
    // Fills the screen's catalogue with the parts the child may choose.
    void Populate();
    // What the screen's done button calls.
    void SetDoneCallback(void (*callback)());
    // Stores the house in the child's record.
    void Save();
    // Closes the building screen.
    void Close();
    // Whether the child changed the house since it was loaded.
    bool HasChanged() const;
};

// The Neighborhood's house builder (level scope), or null.
extern HouseBuilder* CurrentHouseBuilder;
