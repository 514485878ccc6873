// The checked accessor and the string transfers built on it.
//
// Strings in script memory are either unpacked (one character a cell, ended
// by a zero cell) or packed (four characters a cell, the first in the most
// significant byte, ended by a zero byte); a first cell above 0x00FFFFFF
// marks a packed string.
#include "engine/host/host_script_machine_local.h"

namespace {

constexpr uint32_t UNPACKED_MAX = 0x00FFFFFF;

// Inline here: the string transfers run on every text a native reads.
bool Holds(const HostScriptMachine* m) {
    return m != nullptr && m->base != nullptr && m->side != nullptr;
}

// Cells from address to the end of the valid area that holds it; 0 when the
// address is not valid or not cell-aligned.
uint32_t CellsAvailable(const HostScriptMachine* m, int32_t address) {
    if ((address & 3) != 0 || !HostScriptRangeValid(address, 4, m->hea, m->stk, m->stp)) {
        return 0;
    }
    int32_t end = address < m->hea ? m->hea : m->stp;
    return static_cast<uint32_t>(end - address) / 4;
}

} // namespace

void HostScriptCopyText(const HostScriptText& text, uint32_t count, char* dest) {
    const uint8_t* p = text.cells;
    if (text.packed) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t cell = static_cast<uint32_t>(HostScriptReadCell(p + (i / 4) * 4));
            dest[i] = static_cast<char>(cell >> ((3 - i % 4) * 8));
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            dest[i] = static_cast<char>(HostScriptReadCell(p + i * 4));
        }
    }
}

int32_t HostScriptFindText(const HostScriptMachine* m, int32_t address, HostScriptText& text) {
    if (!Holds(m)) {
        return HOST_SCRIPT_ERR_INIT;
    }
    const uint32_t cells = CellsAvailable(m, address);
    if (cells == 0) {
        return HOST_SCRIPT_ERR_MEMACCESS;
    }
    const uint8_t* p = m->base + m->dat + address;
    text.cells = p;
    text.packed = static_cast<uint32_t>(HostScriptReadCell(p)) > UNPACKED_MAX;
    if (!text.packed) {
        for (uint32_t i = 0; i < cells; ++i) {
            if (HostScriptReadCell(p + i * 4) == 0) {
                text.length = i;
                return HOST_SCRIPT_ERR_NONE;
            }
        }
        return HOST_SCRIPT_ERR_MEMACCESS;
    }
    for (uint32_t i = 0; i < cells; ++i) {
        const uint32_t cell = static_cast<uint32_t>(HostScriptReadCell(p + i * 4));
        // The first character in the most significant byte.
        for (uint32_t b = 0; b < 4; ++b) {
            if (((cell >> ((3 - b) * 8)) & 0xFF) == 0) {
                text.length = i * 4 + b;
                return HOST_SCRIPT_ERR_NONE;
            }
        }
    }
    return HOST_SCRIPT_ERR_MEMACCESS;
}

uint8_t* HostScriptMemory(const HostScriptMachine* machine, int32_t address, uint32_t bytes) {
    if (!Holds(machine) ||
        !HostScriptRangeValid(address, bytes, machine->hea, machine->stk, machine->stp)) {
        return nullptr;
    }
    return machine->base + machine->dat + address;
}

int32_t* HostScriptGetAddr(const HostScriptMachine* machine, int32_t address, uint32_t cells) {
    if ((address & 3) != 0 || cells > UINT32_MAX / 4) {
        return nullptr;
    }
    // The block is 4-aligned and so are the data offset and the address.
    return reinterpret_cast<int32_t*>(HostScriptMemory(machine, address, cells * 4));
}

bool HostScriptIsPackedCell(int32_t cell) {
    return static_cast<uint32_t>(cell) > UNPACKED_MAX;
}

int32_t HostScriptStrLen(const HostScriptMachine* machine, int32_t address, int32_t* length) {
    if (length == nullptr) {
        return HOST_SCRIPT_ERR_PARAMS;
    }
    *length = 0;
    HostScriptText text;
    const int32_t error = HostScriptFindText(machine, address, text);
    if (error == HOST_SCRIPT_ERR_NONE) {
        *length = static_cast<int32_t>(text.length);
    }
    return error;
}

int32_t HostScriptGetString(const HostScriptMachine* machine, int32_t address, char* dest,
                            uint32_t size) {
    if (dest == nullptr || size == 0) {
        return HOST_SCRIPT_ERR_PARAMS;
    }
    dest[0] = 0;
    HostScriptText text;
    const int32_t error = HostScriptFindText(machine, address, text);
    if (error != HOST_SCRIPT_ERR_NONE) {
        return error;
    }
    const uint32_t count = std::min(text.length, size - 1);
    HostScriptCopyText(text, count, dest);
    dest[count] = 0;
    return HOST_SCRIPT_ERR_NONE;
}

bool HostScriptReadText(const HostScriptMachine* machine, int32_t address, std::string& text) {
    text.clear();
    HostScriptText found;
    if (HostScriptFindText(machine, address, found) != HOST_SCRIPT_ERR_NONE) {
        return false;
    }
    text.resize(found.length);
    HostScriptCopyText(found, found.length, text.data());
    return true;
}

int32_t HostScriptStoreText(HostScriptMachine* machine, int32_t address, const char* text,
                            bool packed, uint32_t maxCells, int32_t* stored) {
    if (!Holds(machine)) {
        return HOST_SCRIPT_ERR_INIT;
    }
    uint32_t cells = std::min(CellsAvailable(machine, address), maxCells);
    if (cells == 0) {
        return HOST_SCRIPT_ERR_MEMACCESS;
    }
    size_t length = text != nullptr ? std::strlen(text) : 0;
    uint8_t* p = machine->base + machine->dat + address;
    if (packed) {
        length = std::min<size_t>(length, static_cast<size_t>(cells) * 4 - 1);
        uint32_t used = static_cast<uint32_t>(length / 4 + 1);
        for (uint32_t c = 0; c < used; ++c) {
            uint32_t cell = 0;
            for (uint32_t b = 0; b < 4; ++b) {
                size_t i = static_cast<size_t>(c) * 4 + b;
                uint8_t ch = i < length ? static_cast<uint8_t>(text[i]) : 0;
                cell |= static_cast<uint32_t>(ch) << ((3 - b) * 8);
            }
            HostScriptWriteCell(p + c * 4, static_cast<int32_t>(cell));
        }
    } else {
        length = std::min<size_t>(length, cells - 1);
        for (size_t i = 0; i < length; ++i) {
            HostScriptWriteCell(p + i * 4, static_cast<uint8_t>(text[i]));
        }
        HostScriptWriteCell(p + length * 4, 0);
    }
    if (stored != nullptr) {
        // What a length scan of the stored string finds: no stored character is 0.
        *stored = static_cast<int32_t>(length);
    }
    return HOST_SCRIPT_ERR_NONE;
}

int32_t HostScriptSetString(HostScriptMachine* machine, int32_t address, const char* text,
                            bool packed, uint32_t maxCells) {
    return HostScriptStoreText(machine, address, text, packed, maxCells, nullptr);
}
