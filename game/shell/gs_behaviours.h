// The game's shared behaviour procedures, the ends of its behaviour lists.
//
// A list that repeats every frame ends with BehaviourEndProc and a null entry;
// a list without it runs once and stays at its null entry.
#pragma once

#include <cstdint>

class ObBase;

// 1102: the list starts again in the next frame.
int32_t BehaviourEndProc(ObBase* object, uint32_t frameArgument);
// 1103: the list goes on with the next procedure in the next frame.
int32_t BehaviourWaitProc(ObBase* object, uint32_t frameArgument);
// 1199: the update asks the program to end.
int32_t BehaviourQuitProc(ObBase* object, uint32_t frameArgument);
