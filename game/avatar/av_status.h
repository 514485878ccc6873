// The player's status: the child's level (the mission the child is on), the
// experience earned within it and the number of the next photo, kept in the
// child's record.
#pragma once

#include <cstdint>

class AvatarStatus {
  public:
    AvatarStatus();
    virtual ~AvatarStatus();
    // Reads the saved status (a new player's when there is none): true when
    // a saved record was found.
    bool LoadAvatarStatus();
    uint32_t GetLevel() const;
    uint32_t GetExperience() const;
    // Makes the badge item of the current level anew.
    void RebuildBadgeItem();
};

// The player's status, made and loaded by InitAvatar for each area (level
// scope); null before.
extern AvatarStatus* CurrentAvatarStatus;
