// The sign-in screen.
#pragma once

#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;

int32_t Init_Signin(LevelInitInfo* info);
int32_t SigninLeaveProc(ObBase* object, uint32_t frameArgument);
int32_t SigninQuitProc(ObBase* object, uint32_t frameArgument);

class R0NativeControl;

// The intro video's media item while it plays, else null.
extern R0NativeControl* SigninIntroVideo;

// Run state of the sign-in screen, cleared at start-up: the intro video's
// end counter, the quit flag and the signed-in child's birthday.
extern uint32_t SigninIntroVideoEnds;
extern bool SigninQuit;
extern uint32_t SigninBirthdayMonth;
extern uint32_t SigninBirthdayDay;
void SigninResetRunState();
