// Image checks, set-up, native binding, publics and user data.
//
// Every offset of the header is checked against the block with 64-bit sums
// before the first byte is changed; table names must end inside their table
// or the name table. Only then is a compact image expanded and the code
// prepared.
#include "engine/host/host_script_machine_local.h"

#include <new>

namespace {

// Equal neighbours pass, so a table of zero length is accepted: 60, 60, 76 is in order, 60, 76, 72
// is not. Starting from INT64_MIN lets the first value pass whatever it is.
bool InOrder(std::initializer_list<int64_t> values) {
    int64_t previous = INT64_MIN;
    for (int64_t v : values) {
        if (v < previous) {
            return false;
        }
        previous = v;
    }
    return true;
}

// Checks that every entry of a table has a terminated name in bounds.
bool NamesValid(const HostScriptMachine* machine, const HostScriptHeader& header, int32_t offset,
                int32_t count) {
    // The division that produced count left no remainder, because CheckHeader accepts only tables
    // that are a whole number of entries long.
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = machine->base + offset + static_cast<int64_t>(i) * header.defsize;
        if (header.defsize == HOST_SCRIPT_ENTRY_INLINE) {
            if (std::memchr(entry + 4, 0, HOST_SCRIPT_INLINE_NAME) == nullptr) {
                return false;
            }
            continue;
        }
        // The offset is copied out because table offsets, unlike those of code and data, are not
        // checked for alignment. As an unsigned value, a negative offset turns into a huge one and
        // fails the upper bound below.
        uint32_t nameOffset;
        std::memcpy(&nameOffset, entry + 4, 4);
        // Names lie after the table's 16-bit length word and before the code.
        if (nameOffset < static_cast<uint32_t>(header.nametable) + 2 ||
            nameOffset >= static_cast<uint32_t>(header.cod)) {
            return false;
        }
        // The search stops at the code offset, so a name whose terminator would only turn up
        // inside the code is refused. The bounds above keep the length greater than zero.
        if (std::memchr(machine->base + nameOffset, 0, header.cod - nameOffset) == nullptr) {
            return false;
        }
    }
    return true;
}

// Works on a copy of the header and changes nothing. The order of the tests matters: defsize must
// be known to be one of the two entry sizes before it serves as a divisor, here and in SetUp.
int32_t CheckHeader(const HostScriptHeader& h, uint32_t blockSize) {
    if (h.magic != HOST_SCRIPT_MAGIC) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    if (h.fileVersion < HOST_SCRIPT_MIN_FILE_VERSION ||
        h.machineVersion > HOST_SCRIPT_MAX_MACHINE_VERSION) {
        return HOST_SCRIPT_ERR_VERSION;
    }
    if (h.defsize != HOST_SCRIPT_ENTRY_NAMETABLE && h.defsize != HOST_SCRIPT_ENTRY_INLINE) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    if (h.stp <= 0) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    // Inline names have no name table: the tags run up to the code.
    int64_t tagsEnd = h.defsize == HOST_SCRIPT_ENTRY_NAMETABLE ? h.nametable : h.cod;
    // Starting the chain at the header size and ending it at the block size bounds every offset in
    // between. The later subtractions of neighbouring offsets therefore can't be negative or
    // overflow.
    if (!InOrder({HOST_SCRIPT_HEADER_SIZE, h.publics, h.natives, h.libraries, h.pubvars, h.tags,
                  tagsEnd, h.cod, h.dat, h.hea, h.stp, blockSize})) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    if (h.defsize == HOST_SCRIPT_ENTRY_NAMETABLE && h.cod - h.nametable < 2) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    // Each table must hold whole entries. With a defsize of 8, a table of 24 bytes is three
    // entries and one of 20 bytes is refused.
    for (int64_t length :
         {int64_t(h.natives) - h.publics, int64_t(h.libraries) - h.natives,
          int64_t(h.pubvars) - h.libraries, int64_t(h.tags) - h.pubvars, tagsEnd - h.tags}) {
        if (length % h.defsize != 0) {
            return HOST_SCRIPT_ERR_FORMAT;
        }
    }
    // A low bit set in any of the four offsets survives the OR, so one test covers them all: 64,
    // 72, 82 and 96 fail because of 82. Together with the aligned block that SetUp demands, this
    // puts every cell on a 4-byte boundary.
    if ((h.cod | h.dat | h.hea | h.stp) & 3) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    // The stored bytes: a plain image holds code and data as they run, a
    // compact one the encoded code and data from the code offset on.
    bool compact = (h.flags & HOST_SCRIPT_FLAG_COMPACT) != 0;
    if (h.size > static_cast<int64_t>(blockSize) || h.size < h.cod ||
        (!compact && h.size < h.hea)) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    // -1 stands for an image without a main entry. Whether any other value is the start of an
    // instruction is tested at the end of SetUp.
    if (h.cip < -1) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    return HOST_SCRIPT_ERR_NONE;
}

// Fills the machine in stages and returns at the first failure without undoing anything;
// HostScriptInit does the clean-up. It relies on the machine having been zeroed first.
int32_t SetUp(HostScriptMachine* machine, uint8_t* block, uint32_t blockSize) {
    if (block == nullptr || blockSize < HOST_SCRIPT_HEADER_SIZE ||
        (reinterpret_cast<uintptr_t>(block) & 3) != 0) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    HostScriptHeader header;
    std::memcpy(&header, block, sizeof(header));
    int32_t error = CheckHeader(header, blockSize);
    if (error != HOST_SCRIPT_ERR_NONE) {
        return error;
    }
    // Set before the name checks, since NamesValid reads the tables through machine->base.
    machine->base = block;
    machine->blockSize = blockSize;
    if (!NamesValid(machine, header, header.publics,
                    (header.natives - header.publics) / header.defsize) ||
        !NamesValid(machine, header, header.natives,
                    (header.libraries - header.natives) / header.defsize)) {
        return HOST_SCRIPT_ERR_FORMAT;
    }

    HostScriptSide* side = HostNewObject<HostScriptSide>();
    if (side == nullptr) {
        return HOST_SCRIPT_ERR_MEMORY;
    }
    // Attached at once, so that HostScriptInit can delete it if any later step fails.
    machine->side = side;
    side->defsize = header.defsize;
    side->publics = header.publics;
    side->natives = header.natives;
    machine->publicCount = (header.natives - header.publics) / header.defsize;
    machine->nativeCount = (header.libraries - header.natives) / header.defsize;
    machine->cod = header.cod;
    machine->dat = header.dat;
    // From here on positions are relative to the data offset, not to the block. With cod 100, dat
    // 400, hea 600 and stp 4696, codeSize is 300, hlw is 200 and stp is 4296. The heap begins
    // empty at hlw and the stack empty at stp.
    machine->codeSize = header.dat - header.cod;
    machine->stp = header.stp - header.dat;
    machine->hlw = header.hea - header.dat;
    machine->hea = machine->hlw;
    machine->stk = machine->stp;
    machine->frm = machine->stp;
    machine->mainEntry = header.cip;
    try {
        // A null entry means a native not bound yet, which is what HostScriptRegister looks for.
        // The starts array has one element per 4-byte code cell, so 300 bytes of code give 75.
        side->bound.assign(static_cast<size_t>(machine->nativeCount), nullptr);
        side->starts.assign(static_cast<size_t>(machine->codeSize) / 4, 0);
    } catch (const std::bad_alloc&) {
        return HOST_SCRIPT_ERR_MEMORY;
    }

    if ((header.flags & HOST_SCRIPT_FLAG_COMPACT) != 0) {
        if (!HostScriptExpand(block, header.cod, header.size, header.hea)) {
            return HOST_SCRIPT_ERR_FORMAT;
        }
        // Left as a plain image, so the block can be set up again.
        header.flags = static_cast<int16_t>(header.flags & ~HOST_SCRIPT_FLAG_COMPACT);
        header.size = header.hea;
        std::memcpy(block, &header, sizeof(header));
    }

    error = HostScriptPrepare(machine);
    if (error != HOST_SCRIPT_ERR_NONE) {
        return error;
    }
    error = HostScriptTranslate(machine);
    if (error != HOST_SCRIPT_ERR_NONE) {
        return error;
    }
    if (machine->mainEntry != -1 && !HostScriptIsStart(machine, machine->mainEntry)) {
        return HOST_SCRIPT_ERR_FORMAT;
    }
    // One public with a bad address fails the whole image.
    for (int32_t i = 0; i < machine->publicCount; ++i) {
        if (!HostScriptIsStart(machine, HostScriptTableEntry(machine, side->publics, i).address)) {
            return HOST_SCRIPT_ERR_FORMAT;
        }
    }
    return HOST_SCRIPT_ERR_NONE;
}

} // namespace

// The index is not checked, so callers must stay below the table's count. The returned name points
// into the block and lives only as long as it does; nameLimit counts the bytes that may be read
// from it.
HostScriptEntry HostScriptTableEntry(const HostScriptMachine* machine, int32_t offset,
                                     int32_t index) {
    const HostScriptSide* side = machine->side;
    const uint8_t* entry = machine->base + offset + static_cast<int64_t>(index) * side->defsize;
    HostScriptEntry result;
    result.address = HostScriptReadCell(entry);
    if (side->defsize == HOST_SCRIPT_ENTRY_INLINE) {
        result.name = reinterpret_cast<const char*>(entry + 4);
        result.nameLimit = HOST_SCRIPT_INLINE_NAME;
    } else {
        uint32_t nameOffset = static_cast<uint32_t>(HostScriptReadCell(entry + 4));
        result.name = reinterpret_cast<const char*>(machine->base + nameOffset);
        result.nameLimit = static_cast<uint32_t>(machine->cod) - nameOffset;
    }
    return result;
}

// The terminator is compared too, so "On" does not match "OnInit". The length test comes first and
// keeps the comparison inside nameLimit.
bool HostScriptNameEquals(const HostScriptEntry& entry, const char* name) {
    size_t length = std::strlen(name);
    return length < entry.nameLimit && std::memcmp(entry.name, name, length + 1) == 0;
}

int32_t HostScriptInit(HostScriptMachine* machine, void* block, uint32_t blockSize) {
    if (machine == nullptr) {
        return HOST_SCRIPT_ERR_PARAMS;
    }
    std::memset(machine, 0, sizeof(*machine));
    int32_t error = SetUp(machine, static_cast<uint8_t*>(block), blockSize);
    if (error != HOST_SCRIPT_ERR_NONE) {
        // The side is either null or the object SetUp attached. The block remains the caller's,
        // and may already have been rewritten as a plain image if a step after the expansion
        // failed.
        HostDeleteObject(machine->side);
        std::memset(machine, 0, sizeof(*machine));
    }
    return error;
}

int32_t HostScriptRelease(HostScriptMachine* machine) {
    if (machine == nullptr) {
        return HOST_SCRIPT_ERR_NONE;
    }
    // Refused while runDepth is above zero, leaving the machine as it was.
    if (machine->runDepth > 0) {
        return HOST_SCRIPT_ERR_INVSTATE;
    }
    HostDeleteObject(machine->side);
    std::memset(machine, 0, sizeof(*machine));
    return HOST_SCRIPT_ERR_NONE;
}

bool HostScriptHoldsImage(const HostScriptMachine* machine) {
    return machine != nullptr && machine->base != nullptr && machine->side != nullptr;
}

// May be called several times with different lists. Natives already bound are skipped, so the
// first binding stays, and matches are kept even when the result is HOST_SCRIPT_ERR_NOTFOUND,
// which only says that some native is still unbound.
int32_t HostScriptRegister(HostScriptMachine* machine, const HostScriptNativeInfo* list,
                           int32_t count) {
    if (!HostScriptHoldsImage(machine)) {
        return HOST_SCRIPT_ERR_INIT;
    }
    HostScriptSide* side = machine->side;
    bool missing = false;
    for (int32_t n = 0; n < machine->nativeCount; ++n) {
        if (side->bound[n] != nullptr) {
            continue;
        }
        HostScriptEntry entry = HostScriptTableEntry(machine, side->natives, n);
        // A negative count means the list ends at the first null name; with a real count, null
        // names are just passed over. A null list binds nothing and merely reports whether any
        // native is missing.
        for (int32_t i = 0; list != nullptr && (count < 0 || i < count); ++i) {
            if (list[i].name == nullptr) {
                if (count < 0) {
                    break;
                }
                continue;
            }
            if (list[i].function != nullptr && HostScriptNameEquals(entry, list[i].name)) {
                side->bound[n] = list[i].function;
                break;
            }
        }
        missing = missing || side->bound[n] == nullptr;
    }
    return missing ? HOST_SCRIPT_ERR_NOTFOUND : HOST_SCRIPT_ERR_NONE;
}

int32_t HostScriptNumPublics(const HostScriptMachine* machine, int32_t* count) {
    if (!HostScriptHoldsImage(machine) || count == nullptr) {
        return HOST_SCRIPT_ERR_INIT;
    }
    *count = machine->publicCount;
    return HOST_SCRIPT_ERR_NONE;
}

// With duplicate names the lowest index wins. A miss sets the index to -1, while bad arguments
// leave it untouched.
int32_t HostScriptFindPublic(const HostScriptMachine* machine, const char* name, int32_t* index) {
    if (!HostScriptHoldsImage(machine) || name == nullptr || index == nullptr) {
        return HOST_SCRIPT_ERR_INIT;
    }
    for (int32_t i = 0; i < machine->publicCount; ++i) {
        if (HostScriptNameEquals(HostScriptTableEntry(machine, machine->side->publics, i), name)) {
            *index = i;
            return HOST_SCRIPT_ERR_NONE;
        }
    }
    *index = -1;
    return HOST_SCRIPT_ERR_NOTFOUND;
}

// Tag 0 marks a free slot and so can't be used as a key. Storing the value 0 does not free a slot,
// and HostScriptInit and HostScriptRelease clear them all.
int32_t HostScriptSetUserData(HostScriptMachine* machine, uint32_t tag, uintptr_t value) {
    if (machine == nullptr || tag == 0) {
        return HOST_SCRIPT_ERR_USERDATA;
    }
    int free = -1;
    for (int i = 0; i < HOST_SCRIPT_USERDATA_SLOTS; ++i) {
        if (machine->userTags[i] == tag) {
            machine->userValues[i] = value;
            return HOST_SCRIPT_ERR_NONE;
        }
        // The loop goes on after finding a free slot, because the tag may sit further along: with
        // tags 0 and 7, setting 7 must update the second slot, not fill the first.
        if (machine->userTags[i] == 0 && free < 0) {
            free = i;
        }
    }
    if (free < 0) {
        return HOST_SCRIPT_ERR_USERDATA;
    }
    machine->userTags[free] = tag;
    machine->userValues[free] = value;
    return HOST_SCRIPT_ERR_NONE;
}

int32_t HostScriptGetUserData(const HostScriptMachine* machine, uint32_t tag, uintptr_t* value) {
    // Tag 0 is refused here as well, since it would match any free slot. On failure the output is
    // not written.
    if (machine != nullptr && tag != 0 && value != nullptr) {
        for (int i = 0; i < HOST_SCRIPT_USERDATA_SLOTS; ++i) {
            if (machine->userTags[i] == tag) {
                *value = machine->userValues[i];
                return HOST_SCRIPT_ERR_NONE;
            }
        }
    }
    return HOST_SCRIPT_ERR_USERDATA;
}
