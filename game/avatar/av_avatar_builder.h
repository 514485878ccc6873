// The dress-up screen of the avatar creator: the child picks clothes and
// face parts by category and page, and the preview avatar wears them at
// once; the done button saves the outfit as "MyAvatar" and runs the done
// callback.
#pragma once

#include "game/avatar/av_build_activity.h"
#include "game/avatar/av_outfit.h"

#include <cstdint>

class AvatarBuilder : public BuildActivity<AvatarPartInfo> {
  public:
    AvatarBuilder();
    ~AvatarBuilder() override;
    AvatarBuilder(const AvatarBuilder&) = delete;
    AvatarBuilder& operator=(const AvatarBuilder&) = delete;

    // Fills the catalogue for the child's level, loads the outfit and shows
    // the screen; once, after Open and SetDoneCallback.
    void Populate();
};

// The dress-up screen of the current area (level scope), or null.
extern AvatarBuilder* CurrentAvatarBuilder;
