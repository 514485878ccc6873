// The game's shared behaviour procedures, the ends of its behaviour lists.
//
// A list that repeats every frame ends with BehaviourEndProc and a null entry;
// a list without it runs once and stays at its null entry.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;

// 1102: the list starts again in the next frame.
int32_t BehaviourEndProc(ObBase* object, uint32_t frameArgument);
// 1103: the list goes on with the next procedure in the next frame.
int32_t BehaviourWaitProc(ObBase* object, uint32_t frameArgument);
// 1199: the update asks the program to end.
int32_t BehaviourQuitProc(ObBase* object, uint32_t frameArgument);

// The lists that code installs, each closed by BehaviourEndProc and null:
// the logic object of every outdoor area (QuestProc, QuestSpareProc,
// CursorIdleProc, MainInterfaceWorldProc, ConsoleKeyProc, TimedEventProc,
// AvatarArrivalProc, VoiceOverSkipProc) and of the interior areas (QuestProc,
// CursorIdleProc, ConsoleKeyProc, TimedEventProc); the art house's, the movie
// house's (each the interior list with its own last procedure), the
// catacomb's and the sign-in screen's; and every theme light's.
extern const ObjectBehaviour OutdoorBehaviourList[10];
extern const ObjectBehaviour InteriorBehaviourList[6];
extern const ObjectBehaviour ArtHouseBehaviourList[7];
extern const ObjectBehaviour MovieHouseBehaviourList[7];
extern const ObjectBehaviour CatacombBehaviourList[4];
extern const ObjectBehaviour SigninBehaviourList[6];
extern const ObjectBehaviour LightBehaviourList[6];
