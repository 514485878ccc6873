// The dress-up screen of the avatar creator: the child picks clothes and
// face parts by category and page, and the preview avatar wears them at
// once; the done button saves the outfit as "MyAvatar" and runs the done
// callback.
#pragma once

#include <cstdint>

class AvatarBuilder {
  public:
    AvatarBuilder();
    virtual ~AvatarBuilder();
    AvatarBuilder(const AvatarBuilder&) = delete;
    AvatarBuilder& operator=(const AvatarBuilder&) = delete;

    // Makes the screen from the interface resource and finds its buttons
    // (ids of -1 are not looked up); the choice list holds choicesPerPage
    // icons over the slots of choiceSlotType.
    void Open(uint32_t interfaceResourceId, int32_t doneButtonId, int32_t helpButtonId,
              int32_t previousPageId, int32_t nextPageId, int32_t markerId, uint32_t choiceSlotType,
              uint32_t choicesPerPage);
    // What runs when the child is done (after the outfit is saved).
    void SetDoneCallback(void (*callback)());
    // Fills the catalogue for the child's level, loads the outfit and shows
    // the screen; once, after Open and SetDoneCallback.
    void Populate();
};

// The dress-up screen of the current area (level scope), or null.
extern AvatarBuilder* CurrentAvatarBuilder;
