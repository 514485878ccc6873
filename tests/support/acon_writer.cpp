/*
 * Makes frames of five bytes, frame i holding i to i + 4, and has the host cursor code wrap them.
 */
#include "tests/support/acon_writer.h"

#include "engine/host/host_cursor.h"

std::vector<uint8_t> WriteAnimatedCursor(int frames) {
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> file;
        for (int b = 0; b < 5; ++b)
            file.push_back(uint8_t(i + b));
        files.push_back(file);
    }
    return HostCursorWriteAnimated(files, 10);
}
