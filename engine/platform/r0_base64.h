// Base64 encoding (standard alphabet, "=" padding), optionally broken into
// lines by line feeds.
#pragma once

#include <cstdint>

// Characters needed for count bytes: (count x 8) / 6 rounded up to a multiple
// of 4; with a line length (16 bits; rounded up to a multiple of 4), one line
// feed per line length characters is added.
uint32_t R0Base64EncodedSize(uint32_t count, uint32_t lineLength);

// Encodes count bytes into the buffer; with a line length a line feed (10)
// follows whenever that many characters have been written since the last
// break. The output is not terminated. Returns the characters written, or 0
// when count is 0 or less, an argument is missing, or the buffer is too
// small (nothing useful is left in it then).
int32_t R0Base64Encode(const void* bytes, int32_t count, uint32_t lineLength, char* buffer,
                       int32_t bufferSize);
