// The game program.
#include "engine/platform/r0_headless.h"

int main(int argc, char** argv) {
    // The game's hooks and level table join here with the game shell.
    R0Application game{};
    return R0RunHeadless(argc, argv, "meadowplay", &game);
}
