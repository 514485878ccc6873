// The game's level table: one row per area, with the bindings of the objects
// that the engine creates from the area's archives, and level 0's record form
// types.
//
// The rows are in the game's stored order; the engine sorts the rows and each
// binding table in place when it takes the table, so all of it is writable.
// An object is looked up in the current area's row and then, when its id has
// one of the top three bits set, in level 0's row: the interior areas' empty
// camera rows switch the global cameras' behaviour off there.
#pragma once

#include "engine/platform/r0_application.h"
#include "engine/platform/rs_form_type.h"

#include <cstdint>

// The areas: their level ids.
enum GsArea : uint16_t {
    GS_AREA_GLOBAL = 0,
    GS_AREA_AVCREATOR = 1,
    GS_AREA_ARTHOUSE = 2,
    GS_AREA_BEACH = 3,
    GS_AREA_CATACOMB = 4,
    GS_AREA_CREDITS = 5,
    GS_AREA_GROCERYSTORE = 6,
    GS_AREA_JUNGLE = 7,
    GS_AREA_LEARNINGHOUSE = 8,
    GS_AREA_LIBRARYHOUSE = 9,
    GS_AREA_MOUNTAINTAVI = 10,
    GS_AREA_MOVIEHOUSE = 11,
    GS_AREA_NEIGHBORHOOD = 12,
    GS_AREA_NEIGHBORHOOD2 = 13,
    GS_AREA_MDTOWN = 14,
    GS_AREA_PETHOUSE = 15,
    GS_AREA_ZIDODOR = 16,
    GS_AREA_SIGNIN = 17,
};

constexpr uint32_t GS_LEVEL_COUNT = 18;
extern LevelTableEntry GsLevelTable[GS_LEVEL_COUNT];

// Level 0's form types: "GlFm", "AiFm", "CIFm", "CPFm", "PPFm", "TkFm". All
// but "AiFm" (0.0) and "PPFm" (1.0) carry the version of the engine's
// data-record type "DaFm", filled in before the program starts.
extern RsFormTypeInfo GsLevelFormTypes[R0_LEVEL_FORM_TYPE_COUNT];

// The init callback that does nothing.
void NoOpObjectInit(ObBase* object, int32_t argument);
