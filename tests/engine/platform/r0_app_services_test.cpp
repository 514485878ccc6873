/*
 * Checks the table of application services that the engine calls into the game through. With no
 * table installed each entry tried here has a default that does nothing or returns an empty value,
 * and an installed table replaces only the entries it fills in. The form type table is data and
 * not a function, but it falls back in the same way.
 */
#include "engine/platform/r0_application.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_record.h"
#include "engine/util/rs_dict_res.h"

#include <gtest/gtest.h>

namespace {

// Starts at a value the test never passes, so a 7 can only come from the replaced entry.
int32_t g_level = -100;
void RecordLevel(int32_t area) {
    g_level = area;
}
uint32_t Flying() {
    return 0x4;
}

TEST(R0AppServices, DefaultsDoTheLeastAndFakesReplaceSingleEntries) {
    EngineSetApplicationServices(nullptr);
    // Taken while the defaults are in force. After the table is changed the test fetches the
    // services anew and does not reuse this reference.
    const R0ApplicationServices& d = R0AppServices();
    EXPECT_EQ(d.ButtonRolloverHandler(nullptr), nullptr);
    EXPECT_EQ(d.CreateIconItem(1, 2, 3, -1, true), nullptr);
    EXPECT_EQ(d.CreateObjectItem(nullptr, 1, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(d.DeveloperFlags(), 0u);
    EXPECT_EQ(d.GlobalInputHook(1, 2, 1, nullptr, 0), 0);
    EXPECT_EQ(d.AppPhysics(), nullptr);
    EXPECT_EQ(d.AvatarObject(), nullptr);
    EXPECT_EQ(d.AvatarStatusGetLevel(), 0);
    EXPECT_EQ(d.AvatarStatusGetExperience(), 0);
    EXPECT_EQ(d.AvatarStatusGetExperienceTarget(), 0);
    EXPECT_EQ(d.GetAvatarState(), 0u);
    // These entries return nothing, so the check is only that they can be called, even with -1 or
    // null.
    d.ChangeLevel(-1);
    d.Init_Scene();
    d.TutorialManagerOnClick(-1, -1);
    d.VoicePromptQueueStop(nullptr);
    d.UpdateAvatarHeightMapStamp();
    EXPECT_EQ(d.PreviousLevelId(), 0xFFFF);
    d.SetArrivalMarkerName("NS_MdTown.Marker_Start");
    EXPECT_EQ(d.AvatarVoicePromptQueue(), nullptr);
    EXPECT_EQ(d.CurrentQuestManager(), nullptr);
    EXPECT_EQ(d.FindMarkerObject("NS_MdTown.Marker_Start"), nullptr);
    EXPECT_EQ(d.AreaLogicObject(), nullptr);
    for (ObjectBehaviour procedure :
         {d.QuestProc, d.CursorIdleProc, d.ConsoleKeyProc, d.TimedEventProc})
        EXPECT_EQ(procedure(nullptr, 0), 1101);

    // The game's six extra form types: "AiFm" at 0.0, the rest at 1.0; the
    // content records with their converters, the others without handlers
    // until their parts are built.
    const char* names[] = {"GlFm", "AiFm", "CIFm", "CPFm", "PPFm", "TkFm"};
    // In the order of the names above, so entry 2 is the handler of "CIFm".
    const RsFormHandler handlers[] = {
        nullptr, nullptr, RsDictResConvert, RsDictResConvert, RsArchiveListResConvert, nullptr};
    for (uint32_t i = 0; i < R0_LEVEL_FORM_TYPE_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        const RsFormTypeInfo& row = d.LevelFormTypeTable[i];
        EXPECT_EQ(row.formType, RsFourCC(names[i]));
        // Index 1 is "AiFm", the only row with major version 0.
        EXPECT_EQ(row.majorVersion, i == 1 ? 0 : 1);
        EXPECT_EQ(row.minorVersion, 0);
        EXPECT_EQ(row.handler, handlers[i]);
    }

    // The braces set every entry to null, and null means that the default is used.
    R0ApplicationServices fakes{};
    fakes.ChangeLevel = RecordLevel;
    fakes.DeveloperFlags = Flying;
    EngineSetApplicationServices(&fakes);
    R0AppServices().ChangeLevel(7);
    EXPECT_EQ(g_level, 7);
    EXPECT_EQ(R0AppServices().DeveloperFlags(), 0x4u);
    EXPECT_EQ(R0AppServices().AvatarObject(), nullptr); // left null: the default
    EXPECT_EQ(R0AppServices().LevelFormTypeTable, R0AppServiceDefaults().LevelFormTypeTable);
    // Puts the defaults back, so the fakes do not reach later tests.
    EngineSetApplicationServices(nullptr);
    EXPECT_EQ(R0AppServices().DeveloperFlags(), 0u);
}

} // namespace
