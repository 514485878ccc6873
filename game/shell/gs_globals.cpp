/*
 * Gives the start-up globals their storage and fills them from one list of defaults.
 * GsResetGlobals holds that list: g_startValues runs it once during static initialisation, and a
 * later call puts the same texts and numbers back. The definition order matters, because objects
 * in one source file are constructed from top to bottom and the strings must exist before they are
 * written. Static initialisers in other source files may run earlier, so they can't count on these
 * values.
 */
#include "game/shell/gs_globals.h"

#include "engine/graphics/u3d_movie_player.h"

#include <cstring>

GsFolderName GsSaveFolder;
GsFolderName GsSaveImageFolder;
GsFolderName GsSaveRecordingFolder;
GsFolderName GsPhotoImportFolder;
GsFolderName GsPromoFolder;
GsFolderName GsMovieFolder;
GsFolderName GsMusicMovieFolder;
GsFolderName GsExtensionsFolder;
GsFolderName GsCompanyName;

U3DMoviePlayer GsMoviePlayer;
GsFolderName GsThisProduct;

UtStrFixed<32> GsLastLevelUnlockedName;
UtStrFixed<32> GsTaskTableName;
UtStrFixed<32> GsVoiceGroupName;

UtStrFixed<256> GsConsoleHistory[GS_CONSOLE_HISTORY_COUNT];

const float GsBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

UtStrFixed<256> GsFloatNames[GS_FLOAT_NAME_ROOM];
uint32_t GsFloatNameCount = 0;
UtStrFixed<256> GsFloatNameBuffer;

LightThemeRow GsLightRows[LIGHT_THEME_ROW_COUNT] = {};

namespace {

// Writing through the UtString base lets one helper serve both capacities; "LastLevelUnlocked",
// for instance, takes 17 characters of its 32.
void Set(UtString* global, const char* text) {
    UtStrSetText(global->Buffer(), text, R0_TEXT_ANSI);
}

// Runs during static initialisation, after the globals above are made.
struct StartValues {
    StartValues() { GsResetGlobals(); }
} g_startValues;

} // namespace

void GsResetGlobals() {
    Set(&GsSaveFolder, "Brenlow Zeridezav");
    Set(&GsSaveImageFolder, "Saved Images");
    Set(&GsSaveRecordingFolder, "Saved Recording");
    Set(&GsPhotoImportFolder, "Imported Photos");
    Set(&GsPromoFolder, "Promo");
    Set(&GsMovieFolder, "Movies");
    Set(&GsMusicMovieFolder, "Movies/Music");
    Set(&GsExtensionsFolder, "Extensions");
    Set(&GsCompanyName, "Vantorel");
    Set(&GsThisProduct, "");
    Set(&GsLastLevelUnlockedName, "LastLevelUnlocked");
    Set(&GsTaskTableName, "tsTask");
    Set(&GsVoiceGroupName, "Dialog");
    for (UtStrFixed<256>& line : GsConsoleHistory)
        Set(&line, "");
    for (UtStrFixed<256>& name : GsFloatNames)
        Set(&name, "---");
    GsFloatNameCount = 0;
    Set(&GsFloatNameBuffer, "");
    for (LightThemeRow& row : GsLightRows)
        row = LightThemeRow{};
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // Copies four floats, so LightThemeAmbient must keep room for at least four.
    std::memcpy(LightThemeAmbient, ambient, sizeof(ambient));
}
