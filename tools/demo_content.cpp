// Writes the project's demo content into a folder (see demo_content.h).
//
//   meadow_demo_content FOLDER
#include "tools/demo_content.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string failed;
    if (!DemoContentWrite(argv[1], &failed)) {
        std::fprintf(stderr, "%s: cannot write \"%s\" into \"%s\"\n", argv[0], failed.c_str(),
                     argv[1]);
        return 1;
    }
    return 0;
}
