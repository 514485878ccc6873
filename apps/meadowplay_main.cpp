// The game program.
#include "apps/meadowplay_demo.h"

int main(int argc, char** argv) {
    return MeadowplayRun(argc, argv);
}
