// The file service's test side: failing every changing call from a point on,
// as a crash leaves the disk, to show that what was on it before stays
// readable.
#pragma once

#include "engine/host/host_file.h"

#include <cstdint>

// Changing calls are creating opens (HOST_FILE_CREATE or HOST_FILE_TRUNCATE),
// writes, syncs, replaces, moves, links, removes and directory creations and
// removals. Each one is counted; with the switch set to n (1 or more), the
// n-th and every later one fails without changing anything. 0 switches it
// off. Setting the switch restarts the count.
void HostFileFailChangesFrom(uint64_t n);
// Changing calls made since the switch was last set.
uint64_t HostFileChangeCount();

// System calls the file service made on open files (reads, writes, seeks,
// size and position queries), counted from the start of the process: a
// benchmark reads it before and after a load.
uint64_t HostFileSystemCallCount();
