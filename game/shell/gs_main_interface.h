// The in-world interface.
#pragma once

#include <cstdint>

class ObBase;

int32_t MainInterfaceWorldProc(ObBase* object, uint32_t frameArgument);

// Run state of the in-world interface, cleared at start-up: the sounds
// playing on the channels reporting to the sound-channel hook, the pick of
// an in-reach registry object and the duck switch.
extern uint16_t MainInterfaceSoundsPlaying;
extern bool MainInterfaceRegistryPick;
extern bool MainInterfaceDuckSwitch;
void MainInterfaceResetRunState();
