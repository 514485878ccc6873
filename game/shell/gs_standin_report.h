// Entry points of game parts not built yet are stand-ins (the folder's
// <prefix>_standins.cpp): each reports its call by its name to an observer
// that a test installs, and answers the value a test set for it, else the
// absent value (0, null, false).
#pragma once

#include <cstdint>

struct GsStandinCall {
    const char* name;    // the entry point's name ("QuestManager::SaveQuestState")
    const void* subject; // the object or record it was given, or null
    int32_t argument;    // a number it was given, or 0
};

// Called on heap 0 with the call.
using GsStandinObserver = void (*)(const GsStandinCall& call);
// Installs the observer (null: none) and returns the one it replaces.
GsStandinObserver GsSetStandinObserver(GsStandinObserver observer);
// Hands the call to the observer; nothing without one.
void GsStandinReport(const char* name, const void* subject = nullptr, int32_t argument = 0);

// What the stand-in of the name answers from now on (at most 32 names; the
// name is kept, not copied: a literal).
void GsStandinSetAnswer(const char* name, intptr_t value);
// The answer set for the name, else the absent value given.
intptr_t GsStandinAnswer(const char* name, intptr_t absent = 0);
// Forgets every answer set.
void GsStandinClearAnswers();
