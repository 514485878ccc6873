// Mouse cursors: the system's cursors, cursors from the program's embedded
// resources (plain cursors and animated "ACON" cursors) and the cursor's
// display counter.
//
// The program's resources are an embedded table of (type, name, bytes); the
// headless host starts with an empty table that the program or a test
// fills (tests inspect the cursors through host_cursor_fake.h). An animated cursor is made from the
// bytes of a RIFF "ACON" file, which are checked chunk by chunk: a header ("anih") and at least one
// frame
// ("icon" inside a "LIST"/"fram") must be present and inside the data.
// Cursor handles are opaque; 0 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using HostCursor = uint64_t;

enum HostSystemCursor : int32_t {
    HOST_CURSOR_ARROW = 0,
    HOST_CURSOR_WAIT = 1,
    HOST_CURSOR_IBEAM = 2,
    HOST_CURSOR_CROSS = 3,
};

// The system cursor of that kind (0 for an unknown kind).
HostCursor HostCursorLoadSystem(HostSystemCursor kind);

// Adds a resource to the program's table (copied; replaces one of the same
// type and name). Names and types compare case-sensitively.
void HostResourceAdd(const std::string& type, const std::string& name, const void* bytes,
                     size_t size);
// The resource's bytes, or false when there is none.
bool HostResourceFind(const std::string& type, const std::string& name,
                      std::vector<uint8_t>* bytes);

// A cursor from a resource of type "CURSOR" with that name; 0 when none.
HostCursor HostCursorLoadResource(const std::string& name);
// An animated cursor from "ACON" bytes (version 0x30000 expected); 0 when
// the bytes are not a sound animated cursor.
HostCursor HostCursorCreateAnimated(const void* bytes, size_t size, uint32_t version);
// The bytes of an "ACON" image of those frames (each a cursor or icon
// file), shown in turn for the display rate (in 1/60 s) each.
std::vector<uint8_t> HostCursorWriteAnimated(const std::vector<std::vector<uint8_t>>& frames,
                                             uint32_t displayRate);

// Makes the cursor the one shown over the program's windows (recorded).
void HostCursorSetCurrent(HostCursor cursor);

// Raises (show) or lowers (hide) the display counter and returns the new
// value; the cursor is shown while the counter is 0 or more.
int32_t HostCursorShow(bool show);
int32_t HostCursorDisplayCount();
