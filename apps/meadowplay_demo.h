// The game program on the demo content, run headless.
//
// Its level table has a row for each playable demo level. When a level is
// activated, the row's init hook plays the level's tune (the sound named
// "Tune" in the level's names) through the sound manager and prints the
// tune's channel events as the frames raise them. With
//
//   --level NAME      the level of that name (the names of the global
//                     archive, "Meadow", "Outdoor" or "Pond")
//
// on the command line, the program asks for that level once the outdoor
// area's tune is over, as the game's ChangeLevel does, and prints each step
// of the change: loading, loaded, activated, and the old level's heap reset.
// The start level is the game's sign-in area: a scripted child clicks
// through its logos and types its name (meadowplay_demo_signin.h), and once
// the start level's tune is over presses Enter, which signs it in and takes
// it to the outdoor area through the game's own ChangeLevel.
// Every other argument is the headless run's (r0_headless.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs the program: the exit code, 2 for a bad command line.
int32_t MeadowplayRun(int argc, char** argv);

// One line the demo printed, with the engine clock when it was printed.
struct MeadowplayDemoLine {
    uint32_t milliseconds;
    std::string text;
};
// Prints a line of the demo (printf's format) and keeps it in the log.
void MeadowplayDemoPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The lines of the last run (for tests).
std::vector<MeadowplayDemoLine> MeadowplayDemoLog();
