/*
 * Checks the start values of the shell's global strings, then overwrites several of them and
 * checks that one reset call brings back both the texts and the name count.
 */
#include "game/shell/gs_globals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const UtString& s) {
    return UtStrGetChars(s.Buffer());
}

} // namespace

TEST(GsGlobals, StartValuesAndTheirReset) {
    GsResetGlobals();
    // The table holds addresses and not copies, so the loop reads what the reset really left in
    // the globals. The longer arrays are sampled at their first and last elements, which shows
    // that the reset reaches both ends.
    struct Case {
        const UtString* global;
        const char* start;
    } cases[] = {
        {&GsSaveFolder, "Brenlow Zeridezav"},
        {&GsSaveImageFolder, "Saved Images"},
        {&GsSaveRecordingFolder, "Saved Recording"},
        {&GsPhotoImportFolder, "Imported Photos"},
        {&GsPromoFolder, "Promo"},
        {&GsMovieFolder, "Movies"},
        {&GsMusicMovieFolder, "Movies/Music"},
        {&GsExtensionsFolder, "Extensions"},
        {&GsCompanyName, "Vantorel"},
        {&GsThisProduct, ""},
        {&GsLastLevelUnlockedName, "LastLevelUnlocked"},
        {&GsTaskTableName, "tsTask"},
        {&GsVoiceGroupName, "Dialog"},
        {&GsConsoleHistory[0], ""},
        {&GsConsoleHistory[GS_CONSOLE_HISTORY_COUNT - 1], ""},
        {&GsFloatNames[0], "---"},
        {&GsFloatNames[GS_FLOAT_NAME_ROOM - 1], "---"},
        {&GsFloatNameBuffer, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(*c.global), c.start);

    UtStrSetText(GsCompanyName.Buffer(), "Another Maker", R0_TEXT_ANSI);
    UtStrSetText(GsConsoleHistory[3].Buffer(), "load beach", R0_TEXT_ANSI);
    UtStrSetText(GsFloatNames[7].Buffer(), "Bubble", R0_TEXT_ANSI);
    // Index 7 is the eighth name, hence 8. The count must return to zero together with the text.
    GsFloatNameCount = 8;
    GsResetGlobals();
    EXPECT_EQ(Text(GsFloatNames[7]), "---");
    EXPECT_EQ(GsFloatNameCount, 0u);
    EXPECT_EQ(Text(GsCompanyName), "Vantorel");
    EXPECT_EQ(Text(GsConsoleHistory[3]), "");
}
