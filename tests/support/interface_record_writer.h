// Interface records ("IfFm" elements) for tests: a screen of plain items
// (without an object) and text items, as the resource manager reads them.
#pragma once

#include "tools/content/archive_writer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TestInterfaceItem {
    uint32_t id; // the item's type id
    int32_t x;   // its place on the screen
    int32_t y;
    bool text;            // a text item, else a plain one
    std::string words;    // a text item's text
    uint32_t flags = 0x3; // bit 1 visible, bit 0 cursor-interactive
};
inline TestInterfaceItem TestPlainItem(uint32_t id, int32_t x = 0, int32_t y = 0) {
    return TestInterfaceItem{id, x, y, false, std::string()};
}
inline TestInterfaceItem TestTextItem(uint32_t id, const std::string& words, int32_t x = 0,
                                      int32_t y = 0) {
    return TestInterfaceItem{id, x, y, true, words};
}

// The element of a screen of that id (visible and cursor-interactive, 800 x
// 600) holding the items in order.
ArchiveBytes TestInterfaceRecord(uint32_t screenId, const std::vector<TestInterfaceItem>& items);

// Writes an archive of one "IfFm" record of the screens (id, element), kept
// in memory by the engine's manager (ids of class 8, such as 0x81F00005), as
// the file at the path.
bool TestWriteInterfaceArchive(const std::string& path,
                               const std::vector<std::pair<uint32_t, ArchiveBytes>>& screens);
