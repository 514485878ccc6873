// Fuzz targets: one per reader of outside data. Each takes one input of any
// bytes and hands it to its reader the way the program would; a target ends
// the process (abort) when the reader breaks a rule that no sanitizer sees
// (a heap warning, a record in the wrong heap, an element that reads
// differently after a level load). The same functions are libFuzzer targets
// (scripts/fuzz) and are replayed over their seeds and regression inputs by
// the ordinary tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

using FzEntry = int (*)(const uint8_t* data, size_t size);

struct FzTarget {
    const char* name; // also the folder of its seeds and regression inputs
    FzEntry entry;
};

// Every target, in a fixed order; count out.
const FzTarget* FzTargets(uint32_t* count);
const FzTarget* FzFindTarget(const std::string& name); // null when unknown

// ---- Shared by the targets ----

// The heaps and a sandbox of file locations (made once per process, removed
// at its end); heap traces that report misuse end the process.
void FzStart();
// Writes the input into the sandbox's program folder: the file's name there.
std::string FzWriteAppFile(const char* name, const uint8_t* data, size_t size);
std::string FzAppFolder(); // the sandbox's program folder, a full path
// Ends the process with a message naming the broken rule.
[[noreturn]] void FzFail(const char* what);

int FzArchive(const uint8_t* data, size_t size);
int FzResources(const uint8_t* data, size_t size);
int FzLevel(const uint8_t* data, size_t size);
int FzDictRecord(const uint8_t* data, size_t size);
int FzTableRecord(const uint8_t* data, size_t size);
int FzIdMapRecord(const uint8_t* data, size_t size);
int FzScript(const uint8_t* data, size_t size);
int FzIni(const uint8_t* data, size_t size);
int FzObject(const uint8_t* data, size_t size);
int FzCharLibrary(const uint8_t* data, size_t size);
int FzMotion(const uint8_t* data, size_t size);
int FzSoundDescription(const uint8_t* data, size_t size);
int FzWave(const uint8_t* data, size_t size);
int FzBase64(const uint8_t* data, size_t size);
int FzText(const uint8_t* data, size_t size);
