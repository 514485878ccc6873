/*
 * Ties each area of the game to its init function and to the callbacks for the objects created
 * there, keyed by object id. Each binding table feeds one row of GsLevelTable, which keeps a
 * pointer and a size taken from the array, so later changes to a table show through its row.
 * Behaviour lists are shared between bindings and between areas. Almost all of this is data; the
 * one step that runs by itself is the constructor of g_dataRecordVersions, which writes versions
 * into GsLevelFormTypes during static initialization and so has to finish before the engine takes
 * level 0's row.
 */
#include "game/shell/gs_level_table.h"

#include "game/avatar/av_cameras.h"
#include "game/characters/ch_areas.h"
#include "game/characters/ch_characters.h"
#include "game/creative/cr_build_mode.h"
#include "game/minigames/mn_grocery_store.h"
#include "game/minigames/mn_mountain.h"
#include "game/shell/gs_areas_indoor.h"
#include "game/shell/gs_areas_outdoor.h"
#include "game/shell/gs_behaviours.h"
#include "game/shell/gs_credits.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_learning_houses.h"
#include "game/shell/gs_level_base.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_signin.h"

#include "engine/platform/rs_record.h"
#include "engine/util/rs_dict_res.h"

#include <iterator>

// Fills the init slot of rows that need no setup. The catacomb doors pair it with a behaviour
// list, so the work bound to them is all in CatacombDoorProc; the global, credits and mountain
// tables use it with no list at all.
void NoOpObjectInit(ObBase*, int32_t) {}

// The two numbers after the tag are the major and minor version. The zeros of "GlFm", "CIFm",
// "CPFm" and "TkFm" are only starting values that g_dataRecordVersions overwrites, while the other
// two rows keep what is written here. That step matches rows by tag, not by position. A new row
// would get the "DaFm" version as well, unless its tag is added to the ones the constructor skips.
RsFormTypeInfo GsLevelFormTypes[R0_LEVEL_FORM_TYPE_COUNT] = {
    {RsFourCC("GlFm"), 0, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("AiFm"), 0, 0, RS_FORM_ELEMENTS, AIRecordResConvert},
    {RsFourCC("CIFm"), 0, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("CPFm"), 0, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("PPFm"), 1, 0, RS_FORM_ELEMENTS, RsArchiveListResConvert},
    {RsFourCC("TkFm"), 0, 0, RS_FORM_ELEMENTS, RsDictResConvert},
};

namespace {

// The lists that the bindings give their objects.
const ObjectBehaviour g_overviewCameraList[] = {CameraKeyboardProc, CameraMouseCheatProc,
                                                FreeCameraTurnProc, FreeCameraMoveProc,
                                                BehaviourEndProc,   nullptr};
// A binding holds only a pointer to its list and no length, so the closing nullptr marks the end
// and has to stay last. This list shares CameraKeyboardProc with the overview list but has none of
// the mouse cheat or free camera procs.
const ObjectBehaviour g_followCameraList[] = {CameraKeyboardProc, FollowCameraProc,
                                              BehaviourEndProc, nullptr};
// Shared by the seven global rows that use CharacterObjectInit, so a change here reaches all of
// those ids at once. A proc meant for just one of them needs a separate list and a changed row.
const ObjectBehaviour g_characterList[] = {CharacterFrameProc, AIUpdateCallback, CharacterIdleProc,
                                           BehaviourEndProc, nullptr};
// Bound to 0x20400094 in the global table and again in several area tables, with the same FishInit
// each time. Areas without that row, such as the jungle, therefore end up with the same pair
// through level 0.
const ObjectBehaviour g_fishList[] = {FishProc, BehaviourEndProc, nullptr};
const ObjectBehaviour g_rotateList[] = {RotateProc, BehaviourEndProc, nullptr};
const ObjectBehaviour g_craftSoundList[] = {CraftSoundProc, BehaviourEndProc, nullptr};
// Used by the water rows of the beach, both neighborhoods and zidodor. The two jungle water rows
// pass nullptr instead, so an edit to this list does not touch them.
const ObjectBehaviour g_waterWaveList[] = {WaterWaveProc, BehaviourEndProc, nullptr};
const ObjectBehaviour g_textureScrollList[] = {TextureScrollProc, BehaviourEndProc, nullptr};
// Both 0x10400018 and 0x10400014 of the mountain table are bound to this list, so each of the two
// procs is attached to two objects, not one.
const ObjectBehaviour g_mountainList[] = {MountainAreaProc, MountainCanoeSteerProc,
                                          BehaviourEndProc, nullptr};
const ObjectBehaviour g_catacombDoorList[] = {CatacombDoorProc, BehaviourEndProc, nullptr};
const ObjectBehaviour g_creditsScrollList[] = {CreditsScrollProc, BehaviourEndProc, nullptr};

// Level 0's bindings, the fallback for ids with one of the top three bits set. 0x205000B1 shifted
// right by 29 gives 1, so this table can answer for it in any area that does not bind it first.
// 0x10400014 shifted right by 29 gives 0, so such an id has to be bound in the area's own table.
// Keep to ids whose first hex digit is 2 or more here: the fallback would never reach a lower one.
ObjectBinding g_globalBindings[] = {
    {0x40100000, NoOpObjectInit, nullptr, 0, nullptr},
    {0x40200001, NoOpObjectInit, nullptr, 0, nullptr},
    {0x40600004, NoOpObjectInit, nullptr, 0, nullptr},
    {0x20200001, AttachAIEntity, nullptr, 0, nullptr},
    {0x205000B1, InitOverviewCamera, nullptr, 0, g_overviewCameraList},
    {0x205000AF, InitFollowCamera, nullptr, 0, g_followCameraList},
    {0x205000B0, InitTrackingCamera, nullptr, 0, nullptr},
    {0x205000B2, InitViewpointCamera, nullptr, 0, g_overviewCameraList},
    {0x2040008F, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400093, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400095, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400096, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400097, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400098, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400099, CharacterObjectInit, CharacterObjectKill, 0, g_characterList},
    {0x20400094, FishInit, nullptr, 0, g_fishList},
    {0x2040009A, JumpPadInit, nullptr, 0, nullptr},
};
// Pins the number of rows, so one lost or added by accident stops the build. The level table takes
// its count from std::size and not from this number, so after an intended change only the assert
// needs updating. It can't notice a wrong or repeated id.
static_assert(std::size(g_globalBindings) == 17);

// These rows carry no callbacks, and their presence alone does the work. Were the first one
// deleted, the lookup of 0x205000B1 would go on to level 0 and give the object InitOverviewCamera
// and g_overviewCameraList in this area.
ObjectBinding g_avcreatorBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
    {0x205000B2, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_avcreatorBindings) == 4);

// 0x205000B2 has no row, so unlike the other three cameras it still reaches level 0 and gets
// InitViewpointCamera with g_overviewCameraList. The learning and library tables leave out the
// same id.
ObjectBinding g_arthouseBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_arthouseBindings) == 3);

// Rows are grouped by callback and not by id: 0x10A0002D comes after 0x10A00032. Since the engine
// sorts the table before using it, the written order carries no priority, and an id should have
// one row only.
ObjectBinding g_beachBindings[] = {
    {0x10300009, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x20400094, FishInit, nullptr, 0, g_fishList},
    {0x1040001D, WaterSurfaceInit, nullptr, 0, g_waterWaveList},
    {0x1040001C, MovieHousePosterInit, nullptr, 0, nullptr},
    {0x10400015, GatewayDoorInit, nullptr, 0, nullptr},
    {0x10400014, GatewayDoorInit, nullptr, 0, nullptr},
    {0x10A0002B, BeachSplineWalkerInit, nullptr, 0, nullptr},
    {0x10A0002C, BeachSplineWalkerInit, nullptr, 0, nullptr},
    {0x10A00031, BeachSplineRidersInit, nullptr, 0, nullptr},
    {0x10A00032, BeachSplineRidersInit, nullptr, 0, nullptr},
    {0x10A0002D, FishSpawnInit, nullptr, 0, nullptr},
    {0x10A0002E, FishSpawnInit, nullptr, 0, nullptr},
    {0x10A0002F, FishSpawnInit, nullptr, 0, nullptr},
    {0x10A00030, FishSpawnInit, nullptr, 0, nullptr},
    {0x10300000, AddWalkOverObject, nullptr, 0, nullptr},
};
static_assert(std::size(g_beachBindings) == 28);

// These ids have their top three bits clear, so level 0 can't stand in for a deleted row. The
// scroll list belongs to the board, 0x00400001; the camera row has an init callback and no
// behaviours.
ObjectBinding g_creditsBindings[] = {
    {0x00700000, NoOpObjectInit, nullptr, 0, nullptr},
    {0x00400001, CreditsBoardInit, nullptr, 0, g_creditsScrollList},
    {0x00500002, CreditsCameraInit, nullptr, 0, nullptr},
};
static_assert(std::size(g_creditsBindings) == 3);

// Blanks the same four ids as the avcreator, movie and signin tables. Each area has its own array
// all the same, so one of them can gain rows without changing the others.
ObjectBinding g_groceryBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
    {0x205000B2, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_groceryBindings) == 4);

// With three blanks, 0x205000B2 is the one global camera that keeps its callbacks in this area.
ObjectBinding g_learningBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_learningBindings) == 3);

ObjectBinding g_libraryBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_libraryBindings) == 3);

ObjectBinding g_movieBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
    {0x205000B2, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_movieBindings) == 4);

// An id with the top bits clear has a meaning only within its area: 0x10400014 gets
// GatewayDoorInit on the beach but g_mountainList here, so rows can't be copied between areas by
// id. The fish spawn rows skip 0x00A00008 and 0x00A0000C, which have no binding in this table and
// no fallback in level 0. The canoe is the only row here with a kill callback, so its init and
// kill should be changed as a pair.
ObjectBinding g_mountainBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x40100000, NoOpObjectInit, nullptr, 0, nullptr},
    {0x01300000, NoOpObjectInit, nullptr, 0, nullptr},
    {0x10300001, MountainCanoeInit, MountainCanoeKill, 0, nullptr},
    {0x10400018, nullptr, nullptr, 0, g_mountainList},
    {0x10400014, nullptr, nullptr, 0, g_mountainList},
    {0x00A00001, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00002, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00003, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00004, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00005, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00006, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00007, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00009, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000A, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000B, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000D, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000E, FishSpawnInit, nullptr, 0, nullptr},
};
static_assert(std::size(g_mountainBindings) == 26);

// The creature variant is a template argument, so each variant is a separate function that fits
// the plain init slot with no extra column. This table uses SPLINE_CREATURE_FIRST, the mountain
// and jungle tables SPLINE_CREATURE_SECOND. The id doesn't tell the kind of object: 0x00A00002 is
// bound to FishSpawnInit here and to a spline creature in the mountain table.
ObjectBinding g_neighborhoodBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x20400094, FishInit, nullptr, 0, g_fishList},
    {0x10400006, WaterSurfaceInit, nullptr, 0, g_waterWaveList},
    {0x1040000C, ScrollingTextureInit, nullptr, 0, g_textureScrollList},
    {0x1040000A, MovieHousePosterInit, nullptr, 0, nullptr},
    {0x10400005, GatewayDoorInit, nullptr, 0, nullptr},
    {0x00A00001, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A00002, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00003, FishSpawnInit, nullptr, 0, nullptr},
    {0x10300000, AddWalkOverObject, nullptr, 0, nullptr},
};
static_assert(std::size(g_neighborhoodBindings) == 23);

// The first fifteen rows match those of the neighborhood and mdtown tables. They are written out
// again because a lookup goes from the current area to level 0 and never to another area. Of these
// ids only 0x20400094 is also bound globally, so dropping one of the other fourteen would leave
// that object without callbacks here, and a change to a common row has to be repeated in each area
// that needs it.
ObjectBinding g_neighborhood2Bindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x20400094, FishInit, nullptr, 0, g_fishList},
    {0x00400002, WaterSurfaceInit, nullptr, 0, g_waterWaveList},
    {0x10400004, ScrollingTextureInit, nullptr, 0, g_textureScrollList},
    {0x10400003, GatewayDoorInit, nullptr, 0, nullptr},
    {0x00A00006, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A00007, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A00008, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A00009, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A0000A, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A0000B, SplineFlyerInit, nullptr, 0, nullptr},
    {0x00A00003, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A00004, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A00005, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A0000C, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000D, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000E, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000F, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00010, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00011, FishSpawnInit, nullptr, 0, nullptr},
};
static_assert(std::size(g_neighborhood2Bindings) == 33);

// The door ids run without a gap from 0x10400042 to 0x10400055. 0x55 - 0x42 is 19, which makes 20
// doors, and the fog row brings the table to 21. A binding covers a single id and not a range, so
// a further door needs its own row even when its id follows on.
ObjectBinding g_catacombBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x10400042, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400043, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400044, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400045, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400046, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400047, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400048, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400049, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004A, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004B, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004C, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004D, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004E, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x1040004F, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400050, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400051, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400052, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400053, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400054, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
    {0x10400055, NoOpObjectInit, nullptr, 0, g_catacombDoorList},
};
static_assert(std::size(g_catacombBindings) == 21);

// 0x1040000A shows how ids are reused: it gets GatewayDoorInit here, MovieHousePosterInit in the
// neighborhood and AddWalkOverObject in zidodor.
ObjectBinding g_mdtownBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x20400094, FishInit, nullptr, 0, g_fishList},
    {0x1040000A, GatewayDoorInit, nullptr, 0, nullptr},
    {0x00A00002, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A00003, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x00A00006, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00007, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00008, FishSpawnInit, nullptr, 0, nullptr},
    {0x10300000, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10300001, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10300002, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10300003, AddWalkOverObject, nullptr, 0, nullptr},
};
static_assert(std::size(g_mdtownBindings) == 25);

// The top three bits of this id are clear, so the row overrides nothing in level 0. With no camera
// rows either, the four global cameras keep their callbacks in this area.
ObjectBinding g_pethouseBindings[] = {
    {0x00400007, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_pethouseBindings) == 1);

// There is no row for 0x20400094, which level 0 covers. One of the two walk-over ids starts with
// 0x103 and the other with 0x104, so it is the callback in the row, not the form of the id, that
// decides how an object is treated.
ObjectBinding g_zidodorBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x10400009, WaterSurfaceInit, nullptr, 0, g_waterWaveList},
    {0x10300005, AddWalkOverObject, nullptr, 0, nullptr},
    {0x1040000A, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10A0000E, SplineCreatureInit<SPLINE_CREATURE_FIRST>, nullptr, 0, nullptr},
    {0x10A0000F, SplineFlyerInit, nullptr, 0, nullptr},
    {0x10400008, GatewayDoorInit, nullptr, 0, nullptr},
};
static_assert(std::size(g_zidodorBindings) == 20);

// The longest binding table. Ids 0x00A00001 to 0x00A0000D are thirteen spline creatures, and the
// next two, 0x00A0000E and 0x00A0000F, are fish spawns. A new id after those has to be given its
// callback explicitly, as neither run extends by itself.
ObjectBinding g_jungleBindings[] = {
    {0x20300067, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300068, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009B, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009C, NoFogObjectInit, nullptr, 0, nullptr},
    {0x2040009D, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20300069, NoFogObjectInit, nullptr, 0, nullptr},
    {0x20400090, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400091, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x20400092, RotatingObjectInit, nullptr, 0, g_rotateList},
    {0x2040007F, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400082, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x20400083, BuildModeObjectInit, nullptr, 0, nullptr},
    {0x2040006A, DecorObjectInit, nullptr, 0, g_craftSoundList},
    {0x20300010, ClickAnimObjectInit, nullptr, 0, nullptr},
    {0x1040000B, WaterSurfaceInit, nullptr, 0, nullptr},
    {0x1040000C, WaterSurfaceInit, nullptr, 0, nullptr},
    {0x10400007, GatewayDoorInit, nullptr, 0, nullptr},
    {0x00A0000E, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A0000F, FishSpawnInit, nullptr, 0, nullptr},
    {0x00A00001, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00002, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00003, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00004, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00005, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00006, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00007, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00008, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A00009, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A0000A, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A0000B, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A0000C, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x00A0000D, SplineCreatureInit<SPLINE_CREATURE_SECOND>, nullptr, 0, nullptr},
    {0x10300000, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10300001, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10300002, AddWalkOverObject, nullptr, 0, nullptr},
    {0x10400005, AddWalkOverObject, nullptr, 0, nullptr},
};
static_assert(std::size(g_jungleBindings) == 36);

// All four global cameras are blanked, so none of them gets an init callback or behaviours from
// level 0 during sign-in.
ObjectBinding g_signinBindings[] = {
    {0x205000B1, nullptr, nullptr, 0, nullptr},
    {0x205000AF, nullptr, nullptr, 0, nullptr},
    {0x205000B0, nullptr, nullptr, 0, nullptr},
    {0x205000B2, nullptr, nullptr, 0, nullptr},
};
static_assert(std::size(g_signinBindings) == 4);

// Record form types of the engine's data records, "DaFm": their version is the
// game's "GlFm", "CIFm", "CPFm" and "TkFm" version.
struct DataRecordVersions {
    // Runs during static initialization, so RsFormTypeGetVersion has to be able to answer for
    // "DaFm" before any engine start-up code has been called. GsLevelFormTypes is defined higher
    // up in the same source, which means its rows are already filled in at this point and can't
    // overwrite the versions afterwards. The object holds no data; it exists for this constructor.
    DataRecordVersions() {
        const uint32_t version = RsFormTypeGetVersion(RsFourCC("DaFm"));
        for (RsFormTypeInfo& row : GsLevelFormTypes) {
            // These are also the two rows that don't use RsDictResConvert. Another tag with a
            // version of its own has to be added to this test, or the loop replaces its numbers.
            if (row.formType == RsFourCC("AiFm") || row.formType == RsFourCC("PPFm"))
                continue;
            // The version is packed with the major number in bits 8 to 15 and the minor in bits 0
            // to 7: 0x0203 gives major 2 and minor 3. Anything above bit 15 is dropped.
            row.majorVersion = uint8_t((version >> 8) & 0xFF);
            row.minorVersion = uint8_t(version & 0xFF);
        }
    }
} g_dataRecordVersions;

} // namespace

// A row's position is not its level id: the fifth row is level 5 and level 4 stands thirteenth, so
// indexing with a GsArea value before the engine has sorted the table can give the wrong area.
// Only level 0 brings form types; the other rows pass nullptr and 0. The array size is fixed, so a
// surplus row fails to compile, but a missing one would silently leave a zero-filled row at the
// end that also claims level id 0.
LevelTableEntry GsLevelTable[GS_LEVEL_COUNT] = {
    {0, LoadGlobalResources, g_globalBindings, uint32_t(std::size(g_globalBindings)), nullptr, 0,
     GsLevelFormTypes, R0_LEVEL_FORM_TYPE_COUNT},
    {1, Init_AVCreator, g_avcreatorBindings, uint32_t(std::size(g_avcreatorBindings)), nullptr, 0,
     nullptr, 0},
    {2, Init_ArtHouse, g_arthouseBindings, uint32_t(std::size(g_arthouseBindings)), nullptr, 0,
     nullptr, 0},
    {3, Init_Beach, g_beachBindings, uint32_t(std::size(g_beachBindings)), nullptr, 0, nullptr, 0},
    {5, Init_Credits, g_creditsBindings, uint32_t(std::size(g_creditsBindings)), nullptr, 0,
     nullptr, 0},
    {6, Init_GroceryStore, g_groceryBindings, uint32_t(std::size(g_groceryBindings)), nullptr, 0,
     nullptr, 0},
    {8, Init_LearningHouse, g_learningBindings, uint32_t(std::size(g_learningBindings)), nullptr, 0,
     nullptr, 0},
    {9, Init_LibraryHouse, g_libraryBindings, uint32_t(std::size(g_libraryBindings)), nullptr, 0,
     nullptr, 0},
    {11, Init_MovieHouse, g_movieBindings, uint32_t(std::size(g_movieBindings)), nullptr, 0,
     nullptr, 0},
    {10, Init_MountainTavi, g_mountainBindings, uint32_t(std::size(g_mountainBindings)), nullptr, 0,
     nullptr, 0},
    {12, Init_Neighborhood, g_neighborhoodBindings, uint32_t(std::size(g_neighborhoodBindings)),
     nullptr, 0, nullptr, 0},
    {13, Init_Neighborhood2, g_neighborhood2Bindings, uint32_t(std::size(g_neighborhood2Bindings)),
     nullptr, 0, nullptr, 0},
    {4, Init_Catacomb, g_catacombBindings, uint32_t(std::size(g_catacombBindings)), nullptr, 0,
     nullptr, 0},
    {14, Init_MdTown, g_mdtownBindings, uint32_t(std::size(g_mdtownBindings)), nullptr, 0, nullptr,
     0},
    {15, Init_PetHouse, g_pethouseBindings, uint32_t(std::size(g_pethouseBindings)), nullptr, 0,
     nullptr, 0},
    {16, Init_Zidodor, g_zidodorBindings, uint32_t(std::size(g_zidodorBindings)), nullptr, 0,
     nullptr, 0},
    {7, Init_Jungle, g_jungleBindings, uint32_t(std::size(g_jungleBindings)), nullptr, 0, nullptr,
     0},
    {17, Init_Signin, g_signinBindings, uint32_t(std::size(g_signinBindings)), nullptr, 0, nullptr,
     0},
};
