/*
 * Defines the global state of several shell modules and gives each module's group a function that
 * puts it back to its starting values. The same values stand at the definition and in the reset,
 * so a change to one has to be made in both. CheatFlags stands apart from these groups and none of
 * the resets touches it.
 */
#include "game/shell/gs_console.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"

bool LevelWorldVisible = true;
bool LevelNoArrivalEffect = false;
int32_t LevelHolidayRow = -1;

void LevelBaseResetRunState() {
    LevelWorldVisible = true;
    LevelNoArrivalEffect = false;
    LevelHolidayRow = -1;
}

uint16_t MainInterfaceSoundsPlaying = 0;
bool MainInterfaceRegistryPick = false;
bool MainInterfaceDuckSwitch = false;
float MainInterfaceDuckVolume = MAIN_INTERFACE_DUCK_VOLUME;

void MainInterfaceResetRunState() {
    MainInterfaceSoundsPlaying = 0;
    MainInterfaceRegistryPick = false;
    MainInterfaceDuckSwitch = false;
    MainInterfaceDuckVolume = MAIN_INTERFACE_DUCK_VOLUME;
}

bool QuestOfferMade = false;
bool QuestRecessAnnounced = false;

void QuestManagerResetRunState() {
    QuestOfferMade = false;
    QuestRecessAnnounced = false;
}

uint32_t SigninIntroVideoEnds = 0;
bool SigninQuit = false;
uint32_t SigninBirthdayMonth = 0;
uint32_t SigninBirthdayDay = 0;

void SigninResetRunState() {
    SigninIntroVideoEnds = 0;
    SigninQuit = false;
    SigninBirthdayMonth = 0;
    SigninBirthdayDay = 0;
}

uint32_t CheatFlags = 0;
