// Mouse cursors: the system cursors, a cache of named cursors loaded from the
// program's resources, and showing and hiding the cursor.
//
// A named cursor is looked up as a "CURSOR" resource first, then as an
// animated cursor of type "ANICURSORS". The cache holds 64 names for the
// whole run; entries are never removed.
#pragma once

#include <cstdint>

#include "engine/host/host_cursor.h"

constexpr int32_t R0_CURSOR_CACHE_SIZE = 64;
constexpr int32_t R0_CURSOR_NAME_SIZE = 64; // names must be shorter

// The program's own animated cursors, "IDC_CURSOR_ARROW", "IDC_CURSOR_BUILD",
// "IDC_CURSOR_DOOR", "IDC_CURSOR_DOWN", "IDC_CURSOR_INVALID",
// "IDC_CURSOR_LEFT", "IDC_CURSOR_NET", "IDC_CURSOR_RIGHT", "IDC_CURSOR_STAR",
// "IDC_CURSOR_TALK" and "IDC_CURSOR_WALK": resources of type "ANICURSORS"
// of the program file, put into the program's resource table before
// start-up.
constexpr int32_t R0_PROGRAM_CURSOR_COUNT = 11;
void R0CursorResourcesInstall();
// Their names in that order; null outside 0 to 10.
const char* R0ProgramCursorName(int32_t index);

// Device-table init: loads the arrow, wait, I-beam and cross cursors.
int32_t R0CursorsInit();

// The cached or newly loaded cursor of that name (case-sensitive), or 0 for
// a missing, too long or unknown name, or when the cache is full; a failed
// load leaves the cache unchanged.
HostCursor R0CursorLoad(const char* name);

// Makes the cursor the one of the main window's class and shows it at
// once. 0, or -1 for 0.
int32_t R0CursorSet(HostCursor cursor);

// Show the cursor when it is hidden, or hide it when it is shown. 0.
int32_t R0CursorShow();
int32_t R0CursorHide();
// True while the engine keeps the cursor hidden.
bool R0CursorIsHidden();

// Names held in the cache; forgetting the cache and the counter (tests).
int32_t R0CursorCacheCount();
void R0CursorCacheReset();
