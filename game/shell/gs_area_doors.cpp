// The door callbacks of the areas' click registries: each plays the door
// sound on the clicks channel and changes to the area behind the door.

#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_level_table.h"

#include "engine/platform/sn_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/util/ut_debug.h"

namespace {

bool GoThroughDoor(int32_t area) {
    uint16_t channel = GS_CLICK_CHANNEL;
    SnSoundManager::PlaySound(GS_DOOR_SOUND, &channel, SN_SETTINGS_OF_SOUND, SN_PRIORITY_OF_SOUND,
                              true, nullptr);
    ChangeLevel(area);
    return true;
}

} // namespace

bool ClickOn_AvatarTent() {
    UtDebugPrint("ClickOn_AvatarTent...");
    return GoThroughDoor(GS_AREA_AVCREATOR);
}

bool ClickOn_MovieHouse() {
    UtDebugPrint("ClickOn_MovieHouse...");
    return GoThroughDoor(GS_AREA_MOVIEHOUSE);
}

bool ClickOn_LibraryHouse() {
    return GoThroughDoor(GS_AREA_LIBRARYHOUSE);
}

bool ClickOn_LearningHouse() {
    return GoThroughDoor(GS_AREA_LEARNINGHOUSE);
}

bool ClickOn_ArtHouse() {
    return GoThroughDoor(GS_AREA_ARTHOUSE);
}

bool ClickOn_MountainTavi() {
    return GoThroughDoor(GS_AREA_MOUNTAINTAVI);
}

bool ClickOn_GroceryStore() {
    return GoThroughDoor(GS_AREA_GROCERYSTORE);
}

bool ClickOn_Catacomb() {
    return GoThroughDoor(GS_AREA_CATACOMB);
}
