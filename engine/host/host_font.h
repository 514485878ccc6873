// Fonts of the system's text output: a font is made from a character width,
// height and style and lives until it is deleted.
//
// The headless host keeps the live fonts in a table with what each was made
// from, and a test can make creation fail
// (host_font_fake.h). Handles are opaque; 0 is none.
#pragma once

#include <cstdint>

using HostFont = uint64_t;

// A new font, or 0 when the host refuses.
HostFont HostFontCreate(int32_t width, int32_t height, uint32_t style);
// False for a font that is not live (deleted already, or never made).
bool HostFontDelete(HostFont font);
