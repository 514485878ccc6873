#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_photo.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_pets.h"
#include "game/creative/cr_build_mode.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_credits.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"
#include "tests/support/gs_standin_log.h"

#include "engine/platform/r0_memory.h"
#include "engine/scene/ob_base.h"

#include <gtest/gtest.h>

class GsStandinsTest : public ::testing::Test {
  protected:
    void SetUp() override { GsStandinLogStart(); }
    void TearDown() override { GsStandinLogStop(); }
};

TEST_F(GsStandinsTest, RecordTheCallAndAnswerTheAbsentValue) {
    ObBase object;
    // The log must give back the leading 5 as the call's argument and the address of info as its
    // subject.
    LevelInitInfo info{5, 0, 0};
    EXPECT_EQ(Init_Credits(&info), 0);
    CreditsBoardInit(&object, 4);
    // With no answer set, the default depends on the function: Init_Credits gives 0 and IsEngaged
    // false, but this one gives 1101.
    EXPECT_EQ(CreditsScrollProc(&object, 9), 1101);
    EngagementInterface engagement;
    EXPECT_FALSE(engagement.IsEngaged());
    const std::vector<std::string> expected = {
        "Init_Credits", "CreditsBoardInit", "CreditsScrollProc", "EngagementInterface::IsEngaged"};
    EXPECT_EQ(GsStandinLogNames(), expected);
    EXPECT_EQ(GsStandinLog()[0].subject, &info);
    EXPECT_EQ(GsStandinLog()[0].argument, 5);
    EXPECT_EQ(GsStandinLog()[1].subject, &object);
    EXPECT_EQ(GsStandinLog()[1].argument, 4);
    EXPECT_EQ(GsStandinLog()[2].argument, 9);
}

TEST_F(GsStandinsTest, AnswerWhatATestSet) {
    ObBase character;
    // Answers are stored as integers by function name, so a pointer has to be cast to intptr_t
    // first.
    GsStandinSetAnswer("GetCharacterAt", reinterpret_cast<intptr_t>(&character));
    GsStandinSetAnswer("EngagementInterface::IsEngaged", 1);
    GsStandinSetAnswer("Inventory::Save", -5);
    GsStandinSetAnswer("Inventory::Save", -7); // the last one set holds
    EXPECT_EQ(GetCharacterAt(0), &character);
    EXPECT_TRUE(EngagementInterface().IsEngaged());
    Inventory inventory;
    EXPECT_EQ(inventory.Save(), -7);
    // Answers hold for their own name only: nothing was set for this call, so it still gives its
    // default of 0.
    EXPECT_EQ(BuildObjectData().SaveObjects(), 0);
    GsStandinClearAnswers();
    EXPECT_EQ(GetCharacterAt(0), nullptr);
}

TEST_F(GsStandinsTest, TheObserverRunsOnHeapZero) {
    // Static, so the lambda can write it without a capture. 0xFF differs from the expected 0,
    // which proves that the observer ran.
    static R0HeapIndex seen = 0xFF;
    GsSetStandinObserver([](const GsStandinCall&) { seen = R0MemGetCurrentHeap(); });
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // With heap 1 current, a seen value of 0 can only come from a switch around the observer, and
    // the check after the call proves the switch is undone.
    R0MemSetCurrentHeap(1);
    GetPetWithAI(false);
    EXPECT_EQ(R0MemGetCurrentHeap(), 1);
    R0MemSetCurrentHeap(heap);
    EXPECT_EQ(seen, 0);
}

TEST(GsRunState, ResetsPutTheStartValuesBack) {
    LevelWorldVisible = false;
    LevelNoArrivalEffect = true;
    LevelHolidayRow = 2;
    MainInterfaceSoundsPlaying = 3;
    MainInterfaceRegistryPick = true;
    MainInterfaceDuckSwitch = true;
    QuestOfferMade = true;
    QuestRecessAnnounced = true;
    SigninIntroVideoEnds = 1;
    SigninQuit = true;
    SigninBirthdayMonth = 4;
    SigninBirthdayDay = 9;
    ArrivalCountdown = 3;
    ArrivalPendingCharacter = 0x20400095u;
    CameraLastMouseX = 320;
    CameraLastMouseY = 240;
    // Just a non-null address for the reset to clear; it is compared here and never read through.
    DebugCharacter = reinterpret_cast<AIEntity*>(&SigninQuit);

    LevelBaseResetRunState();
    MainInterfaceResetRunState();
    QuestManagerResetRunState();
    SigninResetRunState();
    ArrivalResetRunState();
    CamerasResetRunState();
    CharactersResetRunState();

    EXPECT_TRUE(LevelWorldVisible);
    EXPECT_FALSE(LevelNoArrivalEffect);
    EXPECT_EQ(LevelHolidayRow, -1);
    EXPECT_EQ(MainInterfaceSoundsPlaying, 0);
    EXPECT_FALSE(MainInterfaceRegistryPick);
    EXPECT_FALSE(MainInterfaceDuckSwitch);
    EXPECT_FALSE(QuestOfferMade);
    EXPECT_FALSE(QuestRecessAnnounced);
    EXPECT_EQ(SigninIntroVideoEnds, 0u);
    EXPECT_FALSE(SigninQuit);
    EXPECT_EQ(SigninBirthdayMonth, 0u);
    EXPECT_EQ(SigninBirthdayDay, 0u);
    EXPECT_EQ(ArrivalCountdown, 0u);
    EXPECT_EQ(ArrivalPendingCharacter, 0xFFFFFFFFu);
    EXPECT_EQ(CameraLastMouseX, 0);
    EXPECT_EQ(CameraLastMouseY, 0);
    EXPECT_EQ(DebugCharacter, nullptr);
}
