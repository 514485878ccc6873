// The parents' tool program.
#include "apps/r0_headless.h"

int main(int argc, char** argv) {
    // The parents' tool's hooks and its one level join here with its screens.
    R0Application tool{};
    return R0RunHeadless(argc, argv, "parentdesk", &tool);
}
