// Expansion of the compact encoding.
//
// A compact image stores its code and data from the code offset to the end
// of the file as a stream of variable-length cells: seven bits a byte, most
// significant group first, bit 7 set on every byte but a cell's last, and bit
// 6 of a cell's first byte giving its sign. The stream must decode to exactly
// the cells from the code offset to the heap start. Cells are decoded into a
// scratch buffer first, so a bad stream leaves the block untouched.
#include "engine/host/host_script_machine_local.h"

#include <new>

bool HostScriptExpand(uint8_t* block, int32_t cod, int32_t compactEnd, int32_t expandedEnd) {
    size_t cells = static_cast<size_t>(expandedEnd - cod) / 4;
    std::vector<int32_t> out;
    try {
        out.reserve(cells);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint8_t* p = block + cod;
    const uint8_t* end = block + compactEnd;
    while (p < end) {
        if (out.size() == cells) {
            return false;
        }
        uint32_t value = (*p & 0x40) != 0 ? ~0u : 0u;
        int bytes = 0;
        for (;;) {
            if (p == end || ++bytes > 5) {
                return false;
            }
            uint8_t byte = *p++;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        out.push_back(static_cast<int32_t>(value));
    }
    if (out.size() != cells) {
        return false;
    }
    if (cells != 0) {
        std::memcpy(block + cod, out.data(), cells * 4);
    }
    return true;
}
