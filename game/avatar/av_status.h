// The player's status: the child's level (the mission the child is on), the
// experience earned within it and the number of the next photo, kept in the
// child's record under "AvatarStatus" in the product's own container.
//
// The status knows the experience the current level needs and the level's
// badge from the level table ("levelData.utd", container "tsQuestLevel",
// row level - 1). Its panel shows the badge, which fills up with the
// experience: the badge object's texture slot 3 (the coloured badge) is
// drawn over slot 0 (the grey one) through the mask of the experience
// reached, and whole once the experience reaches the need. The panel is on
// screen only while the level reward shows.
#pragma once

#include "engine/graphics/ui_interface.h"
#include "engine/util/ut_data.h"

#include <cstdint>

class ObBase;
class UiItem;

// Results of CanStartMissionPack and SetLevel.
constexpr int32_t AV_STATUS_ERR_NO_LEVEL_ROW = -102;    // the level table is shorter
constexpr int32_t AV_STATUS_ERR_PACK_INCOMPLETE = -103; // the pack before is not complete

constexpr uint32_t AV_STATUS_FIRST_LEVEL = 1;
// Levels from 2 to 13 need the curriculum pack before them.
constexpr uint32_t AV_STATUS_FIRST_PACK_LEVEL = 2;
constexpr uint32_t AV_STATUS_LAST_PACK_LEVEL = 13;
// The badge fills up to this level; above it experience draws nothing.
constexpr uint32_t AV_STATUS_LAST_BADGE_LEVEL = 12;

constexpr uint32_t AV_STATUS_PANEL_CAPACITY = 32;
constexpr int32_t AV_STATUS_PANEL_WIDTH = 800, AV_STATUS_PANEL_HEIGHT = 600;
constexpr uint32_t AV_STATUS_FRAME_OBJECT = 0x20C000BD;
constexpr int32_t AV_STATUS_FRAME_X = 138, AV_STATUS_FRAME_Y = 45;
constexpr int32_t AV_STATUS_FRAME_PRIORITY = 100;
constexpr int32_t AV_STATUS_BADGE_X = 208, AV_STATUS_BADGE_Y = 100;
constexpr int32_t AV_STATUS_BADGE_PRIORITY = 40;
constexpr float AV_STATUS_BADGE_SCALE = 1.5f;
// The fill mask of experience e is the mask resource base + e.
constexpr uint32_t AV_STATUS_MASK_BASE = 0x21DFFFFF;
constexpr uint32_t AV_STATUS_BADGE_GREY_SLOT = 0;
constexpr uint32_t AV_STATUS_BADGE_COLOUR_SLOT = 3;
constexpr uint32_t AV_STATUS_BADGE_BLIT_FLAGS = 0x10000;
// The fill waits this long (more than) after the badge is asked to fill.
constexpr uint32_t AV_STATUS_BADGE_DELAY_MS = 500;
constexpr uint32_t AV_STATUS_REWARD_SOUND = 0x21A00139;
constexpr uint32_t AV_STATUS_REWARD_SPEAKER = 0x20400095; // when the quest names none
constexpr uint16_t AV_STATUS_REWARD_PRIORITY = 50;
constexpr uint32_t AV_STATUS_NO_BADGE = 0xFFFFFFFF;

class AvatarStatus : public UiEventListener {
  public:
    // The empty record, the panel (800 x 600, listened to by the status)
    // and its frame item; no badge item yet.
    AvatarStatus();
    // Deletes the panel with its items.
    ~AvatarStatus() override;
    AvatarStatus(const AvatarStatus&) = delete;
    AvatarStatus& operator=(const AvatarStatus&) = delete;

    // Item events go to the 3D-button handler; nothing else happens.
    void HandleEvent(UiEvent* event) override;
    void Update() override {}

    // Reads the saved record (without one, or without a child, a new
    // player's: level 1, experience 0, photo number 1, not saved until the
    // next change), then the current level's parameters. True when a saved
    // record was found.
    bool LoadAvatarStatus();
    // Stores the record in the child's record: true when the record keeper
    // took it.
    bool SaveAvatarStatus();

    uint32_t GetLevel() const;
    uint32_t GetExperience() const;
    // The experience the current level needs (its "tfExp").
    uint32_t GetExperienceNeeded() const { return experienceNeeded; }
    // The resource id of the current level's badge object, or
    // AV_STATUS_NO_BADGE.
    uint32_t GetBadge() const { return badge; }
    // The number for the next photo: 1 when the record has none.
    uint32_t GetPhotoNum() const;
    // Store and save.
    void SetPhotoNum(uint32_t number);
    void SetExperience(uint32_t experience);
    // Adds the points (saved); up to level 12 the badge fills after a delay.
    void AddExperience(uint32_t points);
    // Moves to the level when it may begin (CanStartMissionPack), with the
    // new level's parameters and no experience: 0, or that result with the
    // level unchanged. "LastCompletedMission" = level - 1 is written under
    // "Online:World" either way.
    int32_t SetLevel(uint32_t level);
    // Shows the reward panel (avatar frozen, in-world interface hidden, the
    // quest's reward line queued) or takes it away again.
    void ShowLevelReward(bool show);
    // Makes the badge item anew from the current badge and fills it.
    void RebuildBadgeItem();
    // Experience 0 and a new badge item.
    void ResetExperience();
    // Fills the badge to the experience: at once, or (later) through
    // BadgeDelayProc on the badge item's object.
    void UpdateBadge(bool later);

    // Fields in the game's order.
    UtData record;                       // dkLevel, dkExperience, dkPhotoNum (u32)
    uint32_t experienceNeeded = 0;       // "tfExp" of the current level
    uint32_t badge = AV_STATUS_NO_BADGE; // resource id of the badge object
    UiInterface* panel = nullptr;        // shown only with the reward
    UiItem* frameItem = nullptr;         // the panel's frame
    UiItem* badgeItem = nullptr;         // made by RebuildBadgeItem

  private:
    void LoadLevelParameters();
    void SetRecordValue(uint32_t key, uint32_t value);
};

// Whether the level may begin: 0; AV_STATUS_ERR_PACK_INCOMPLETE when a
// level from 2 to 13 finds the child's "PackComplete<level - 1>" absent or 0
// in "Curriculum"; AV_STATUS_ERR_NO_LEVEL_ROW when the level table has
// fewer rows than the level.
int32_t CanStartMissionPack(uint32_t level);

// The badge item's object's behaviour while the badge waits to fill: it
// notes the time of its first run (dkNextTime) and, once more than 500 ms
// have passed, leaves the object and fills the current status's badge.
// Always 1101.
int32_t BadgeDelayProc(ObBase* object, uint32_t frameArgument);

// The application services' readings (0 without a status, between areas).
int32_t AvatarStatusLevelService();
int32_t AvatarStatusExperienceService();
int32_t AvatarStatusExperienceNeededService();

// The player's status, made and loaded by InitAvatar for each area (level
// scope); null before.
extern AvatarStatus* CurrentAvatarStatus;
