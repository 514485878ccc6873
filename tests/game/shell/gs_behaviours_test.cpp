/*
 * Runs short behaviour lists on a bare object and reads from a shared log which procedures ran in
 * which frame, then compares the installed lists of seven places and objects entry by entry with
 * the expected order. The probe procedures only log a letter and let the list go on, so the log
 * shows where a run stopped and where the next one resumed. A test that runs a list has to clear
 * the log first, because it outlives the test.
 */
#include "game/shell/gs_behaviours.h"

#include "game/avatar/av_arrival.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_light_themes.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_timed_events.h"

#include "engine/scene/ob_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands outside the unnamed namespace on purpose: declared inside it, the name would mean another
// function, and the list comparison below would not link.
int32_t CursorIdleProc(ObBase* object, uint32_t frameArgument);

namespace {

std::vector<std::string> g_ran;

// 1101 lets the list go on to the next entry within the same call, so several probes can log in
// one frame.
int32_t A(ObBase*, uint32_t) {
    g_ran.push_back("A");
    return 1101;
}
int32_t B(ObBase*, uint32_t) {
    g_ran.push_back("B");
    return 1101;
}

} // namespace

// The literal numbers pin the result codes themselves. The null object shows that these procedures
// decide without looking at their object.
TEST(GsBehaviours, Results) {
    EXPECT_EQ(BehaviourEndProc(nullptr, 0), 1102);
    EXPECT_EQ(BehaviourWaitProc(nullptr, 7), 1103);
    EXPECT_EQ(BehaviourQuitProc(nullptr, 0), 1199);
}

TEST(GsBehaviours, AWaitResumesAtTheNextEntryOneFrameLater) {
    const ObjectBehaviour list[] = {A, BehaviourWaitProc, B, BehaviourEndProc, nullptr};
    ObBase object;
    object.SetBehaviourList(list);
    g_ran.clear();
    // Frame 0 logs A and stops at the wait, frame 1 resumes at B and meets the end, and frame 2
    // starts over at A.
    object.RunBehaviourList(0);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"A"}));
    object.RunBehaviourList(1);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"A", "B"}));
    object.RunBehaviourList(2);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"A", "B", "A"}));
}

TEST(GsBehaviours, AListWithoutTheEndRunsOnceAndStays) {
    const ObjectBehaviour list[] = {A, B, nullptr};
    ObBase object;
    object.SetBehaviourList(list);
    g_ran.clear();
    // Frame 0 reaches the closing null and the position stays there, so frames 1 and 2 log nothing
    // more.
    for (uint32_t frame = 0; frame < 3; ++frame)
        object.RunBehaviourList(frame);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"A", "B"}));
}

TEST(GsBehaviours, TheQuitProcedureEndsTheProgram) {
    const ObjectBehaviour list[] = {BehaviourQuitProc, A, nullptr};
    ObBase object;
    object.SetBehaviourList(list);
    g_ran.clear();
    // The list run does not hand on the procedure's own 1199 but gives -2001, and A after it is
    // not reached.
    EXPECT_EQ(object.RunBehaviourList(0), -2001);
    EXPECT_TRUE(g_ran.empty());
}

TEST(GsBehaviours, InstalledListsInOrderClosedByTheEnd) {
    struct Case {
        const char* name;
        const ObjectBehaviour* list;
        size_t size;
        // Holds only the working procedures; the end procedure and the closing null are checked
        // apart, so "outdoor" with 8 here needs 10 entries.
        std::vector<ObjectBehaviour> procedures;
    } cases[] = {
        {"outdoor",
         OutdoorBehaviourList,
         std::size(OutdoorBehaviourList),
         {QuestProc, QuestSpareProc, CursorIdleProc, MainInterfaceWorldProc, ConsoleKeyProc,
          TimedEventProc, AvatarArrivalProc, VoiceOverSkipProc}},
        {"interior",
         InteriorBehaviourList,
         std::size(InteriorBehaviourList),
         {QuestProc, CursorIdleProc, ConsoleKeyProc, TimedEventProc}},
        {"art house",
         ArtHouseBehaviourList,
         std::size(ArtHouseBehaviourList),
         {QuestProc, CursorIdleProc, ConsoleKeyProc, TimedEventProc, VoiceOverSkipProc}},
        {"movie house",
         MovieHouseBehaviourList,
         std::size(MovieHouseBehaviourList),
         {QuestProc, CursorIdleProc, ConsoleKeyProc, TimedEventProc, MovieHouseProc}},
        {"catacomb",
         CatacombBehaviourList,
         std::size(CatacombBehaviourList),
         {CatacombGameProc, CatacombStartProc}},
        {"sign-in",
         SigninBehaviourList,
         std::size(SigninBehaviourList),
         {CursorIdleProc, ConsoleKeyProc, SigninLeaveProc, SigninQuitProc}},
        {"light",
         LightBehaviourList,
         std::size(LightBehaviourList),
         {LightStrobeProc, LightRotateProc, LightPulseProc, LightColorCycleProc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be an ASSERT: the loop and the two checks after it index the list by these sizes.
        // A mismatch ends the whole test, leaving the later lists unchecked.
        ASSERT_EQ(c.size, c.procedures.size() + 2);
        for (size_t i = 0; i < c.procedures.size(); ++i)
            EXPECT_EQ(c.list[i], c.procedures[i]) << i;
        EXPECT_EQ(c.list[c.size - 2], BehaviourEndProc);
        EXPECT_EQ(c.list[c.size - 1], nullptr);
    }
}
