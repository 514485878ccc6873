// The Neighborhood and the child's house: the house's parts stand in the
// area, and its door opens the house-building screen.

#include "game/shell/gs_areas_outdoor.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_state.h"
#include "game/characters/ch_pets.h"
#include "game/creative/cr_house_builder.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor_local.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_quests.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_tutorial_manager.h"

#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"

#include <new>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint16_t kNever = 0xFFFF;
constexpr UtKeyId kBasePart = UtDictKeyConst("Base");
constexpr uint32_t kTutorialOptions = 1;

// With kNever and a null marker, no previous area sets an arrival marker here; kNone leaves out
// the group registry table.
constexpr OutdoorAreaFrame kNeighborhood = {"Neighborhood", kNever,    nullptr,   0x1C00020,
                                            0x1C00009,      kNone,     0x1C00007, 0x11A00019,
                                            0x1C0002A,      0x1C00005, 0x1C00003};

// The object of the house's "Base" part, the house's door, or null.
ObBase* HouseDoor() {
    // Asked of the builder at each use rather than remembered, so it gives the object that is the
    // "Base" part at that moment.
    return CurrentHouseBuilder != nullptr ? CurrentHouseBuilder->GetPartObject(kBasePart) : nullptr;
}

// Needed at the area's start and again after each building session, because MyHouseDoorClick takes
// the entry away.
void RegisterHouseDoor() {
    if (ObBase* door = HouseDoor())
        OutdoorRegister(door->GetID(), MyHouseDoorClick);
}

} // namespace

int32_t Init_Neighborhood(LevelInitInfo*) {
    // The area comes first, because Init_MyHouse looks up the anchor among the level's objects.
    // The door and the done callback follow, since both need the builder that Init_MyHouse makes.
    OutdoorAreaStart(kNeighborhood);
    Init_MyHouse();
    RegisterHouseDoor();
    if (CurrentHouseBuilder != nullptr)
        CurrentHouseBuilder->SetDoneCallback(MyHouseBuilderDone);
    OutdoorRegister(0x1000060, ClickOn_AvatarTent);
    OutdoorRegister(0x1000068, ClickOn_LibraryHouse);
    OutdoorRegister(0x1000067, ClickOn_LearningHouse);
    UtDebugPrint("Init_Neighborhood... Executed.\n");
    return 0;
}

void Init_MyHouse() {
    // The plain allocation failure gives null instead of an exception; the area then goes on
    // without a house or a door to click.
    HouseBuilder* builder = GsLevelScoped(&CurrentHouseBuilder, new (std::nothrow) HouseBuilder);
    if (builder == nullptr)
        return;
    // The parts exist only after the load, so counting and placing them has to wait for it.
    builder->Load();
    // Without the anchor the parts stay where they are.
    ObPosition* anchor = GsAsPosition(OutdoorObject(MYHOUSE_ANCHOR_ID));
    const uint32_t count = builder->GetPartCount();
    for (uint32_t i = 0; i < count; ++i) {
        ObBase* part = builder->GetPartObjectAt(i);
        // Every part that has a position gets the same one, the anchor's. Showing is a step of its
        // own below, so parts are shown even when there is no anchor.
        if (ObPosition* placed = GsAsPosition(part); placed != nullptr && anchor != nullptr)
            placed->SetPosition(anchor->GetPositionVec(OB_SPACE_WORLD), OB_SPACE_WORLD);
        if (ObDraw* shown = GsAsDraw(part))
            shown->SetVisibility(true);
    }
    UtDebugPrint("Init_MyHouse...");
}

// Opens the screen and takes the world away from the child: the interface, the avatar and the pet
// are hidden and the avatar is frozen. MyHouseBuilderDone undoes this, so a step added here needs
// its counterpart there.
bool MyHouseDoorClick() {
    HouseBuilder* builder = CurrentHouseBuilder;
    // The door can't be clicked a second time while the screen is open.
    if (ObBase* door = HouseDoor())
        RemoveClickObject(door->GetID());
    OutdoorPlaySound(OUTDOOR_DOOR_SOUND, OUTDOOR_CLICK_CHANNEL);
    if (builder != nullptr) {
        builder->Open(MYHOUSE_SCREEN_INTERFACE, MYHOUSE_SCREEN_DONE, MYHOUSE_SCREEN_HELP,
                      MYHOUSE_SCREEN_PREVIOUS, MYHOUSE_SCREEN_NEXT, MYHOUSE_SCREEN_MARKER,
                      MYHOUSE_SCREEN_SLOT_TYPE, MYHOUSE_SCREEN_CHOICES);
        builder->Populate();
    }
    ShowMainInterface(false);
    SetCursorImage(GsCursorHandle(GS_CURSOR_ARROW));
    SetAvatarState(AV_STATE_FROZEN, false);
    HideAvatarAndPet(true);
    if (ObPosition* anchor = GsAsPosition(OutdoorObject(MYHOUSE_ANCHOR_ID)))
        FocusCameraOnObject(anchor);
    if (TutorialManager* tutorials = CurrentTutorialManager) {
        // The first-time tutorial is tried first; only when it doesn't start does the revisit one
        // get its turn.
        if (!tutorials->StartTutorialByName(MYHOUSE_TUTORIAL_FIRST, true, kTutorialOptions))
            tutorials->StartTutorialByName(MYHOUSE_TUTORIAL_REVISIT, false, kTutorialOptions);
    }
    // Without the place the avatar stays where it is.
    if (AvatarAnim != nullptr && OutdoorObject(MYHOUSE_AVATAR_PLACE_ID) != nullptr) {
        // The avatar moves before the pet, as the pet is placed relative to it.
        AppPlaceObjectAt(AvatarAnim, MYHOUSE_AVATAR_PLACE_ID);
        PlacePetNearAvatar(true, false);
    }
    return true;
}

void MyHouseBuilderDone() {
    HouseBuilder* builder = CurrentHouseBuilder;
    if (builder != nullptr) {
        // The house is saved while the screen is still open, then closed. The steps after it give
        // the world back even when there is no builder.
        builder->Save();
        builder->Close();
    }
    ShowMainInterface(true);
    HideAvatarAndPet(false);
    SetAvatarState(AV_STATE_READY, false);
    SelectCamera(GameCameraIndex);
    ResetCameraSettings(true, false);
    // The quest manager hears of a building only when something changed, so opening and closing
    // the screen doesn't count as one.
    if (builder != nullptr && builder->HasChanged())
        OutdoorNotifyQuests(GsQuestKeys::Build, kNone, MYHOUSE_ANCHOR_ID, -1, true);
    // The door is looked up afresh, so the click goes to the present "Base" part even if the child
    // exchanged it while building.
    RegisterHouseDoor();
}
