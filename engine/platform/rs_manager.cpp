// Reading resource archives.
//
// Layout read. Numbers are in the byte order of their chunk: "RIFF" chunks
// little-endian, every other chunk big-endian.
//   chunk          four-character id, u32 size (counted after the id and the
//                  size, at least 4), four-character type, then the rest of
//                  the payload. "CAT " chunks hold child chunks, nested at
//                  most RS_MAX_CHUNK_DEPTH deep; "FORM" and "RIFF" chunks
//                  hold one record of form type `type`; other ids are passed
//                  over
//   record header  {u32 tag, u32 word, u32 version, u32 flags, u32 size}
//                  (20 bytes), then size bytes of record data
//   element form   the data opens with a 16-byte form header {u32 tag, u32
//                  word, u32 first number, u16 half, u16 count} and a table
//                  of count u32 element positions, each past the table, in
//                  order and inside the chunk; a raw form's data is one block
// Every size and position is checked on 64-bit sums before it is used.
#include "engine/platform/rs_manager.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/fl_file.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_endian.h"

#include <cstring>

namespace {

constexpr uint32_t kChunkHeader = 12;
constexpr uint32_t kRecordHeader = 20;
constexpr uint32_t kFormHeader = 16;

uint32_t BigWord(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           bytes[3];
}

// Archives are read with the converters to native order; through their own
// (final) types their work is known here without a call for every word.
template <typename Value> void Swap(Value* value, const UtEndian* converter) {
    if (converter == &g_UtEndianBToN)
        g_UtEndianBToN.Swap(value);
    else if (converter == &g_UtEndianLToN)
        g_UtEndianLToN.Swap(value);
    else if constexpr (sizeof(Value) == 4)
        converter->SwapU32(value);
    else
        converter->SwapU16(value);
}

uint32_t Word(const uint8_t* bytes, const UtEndian* converter) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    Swap(&value, converter);
    return value;
}

bool ReadExact(FlFile* file, void* buffer, uint32_t count) {
    return count == 0 || FlFileRead(file, buffer, 1, count) == count;
}

// Four characters stored first character first, used as a big-endian number.
void ConvertFourCC(uint8_t* bytes) {
    uint32_t value = BigWord(bytes);
    std::memcpy(bytes, &value, 4);
}

void ConvertWord(uint8_t* bytes, const UtEndian* converter) {
    uint32_t value = Word(bytes, converter);
    std::memcpy(bytes, &value, 4);
}

void ConvertHalf(uint8_t* bytes, const UtEndian* converter) {
    uint16_t value;
    std::memcpy(&value, bytes, 2);
    Swap(&value, converter);
    std::memcpy(bytes, &value, 2);
}

} // namespace

RsManager::~RsManager() {
    m_diskData.CloseFiles();
}

void RsManager::KeepWalkedFile(RsDyManagerData& data) {
    data.AddFile(m_file);
    m_fileKept = true;
}

int32_t RsManager::AllocRecordMemory(uint32_t memoryClass, uint32_t size, void** out) {
    *out = nullptr;
    if (memoryClass != RS_CLASS_GLOBAL_KEPT && memoryClass != RS_CLASS_GLOBAL_DISK)
        return RS_ERR_CLASS;
    *out = R0MemAllocFromHeap(size, 0);
    return *out != nullptr ? RS_OK : RS_ERR_NO_MEMORY;
}

int32_t RsManager::AddRecord(uint32_t memoryClass, RsFormRecord* node) {
    if (node == nullptr)
        return RS_ERR_NULL;
    if (memoryClass != RS_CLASS_GLOBAL_KEPT)
        return RS_ERR_CLASS;
    node->next = m_lists.raw;
    m_lists.raw = node;
    return RS_OK;
}

int32_t RsManager::AddFormRecord(uint32_t memoryClass, RsFormRecord* node) {
    if (node == nullptr)
        return RS_ERR_NULL;
    if (memoryClass == RS_CLASS_GLOBAL_KEPT) {
        node->next = m_lists.forms;
        m_lists.forms = node;
        return RS_OK;
    }
    if (memoryClass == RS_CLASS_GLOBAL_DISK) {
        node->next = m_diskData.list;
        m_diskData.list = node;
        KeepWalkedFile(m_diskData);
        return RS_OK;
    }
    return RS_ERR_CLASS;
}

int32_t RsManager::LoadFile(uint32_t location, const char* path) {
    FlFile* file = FlFileOpen(location, path, FL_FILE_READ);
    if (file == nullptr) {
        UtDebugPrint("ERROR - Open resource file %s failed!!\n", path);
        return RS_ERR_OPEN;
    }
    if (m_file != nullptr) {
        UtDebugPrint("ERROR - Load resource file %s failed.  Already processing a file!!\n", path);
        FlFileClose(file);
        return RS_ERR_OPEN;
    }
    m_file = file;
    m_fileKept = false;
    UtDebugPrint("Progress -- >> Loading resource file %s...\n", path);
    const int32_t size = FlFileGetSize(file);
    int32_t result = size < 0 ? RS_ERR_REFUSED : ReadChunk(uint32_t(size), 0);
    // A file whose records on disk were listed stays open for them, even when
    // a later record failed.
    if (!m_fileKept)
        FlFileClose(file);
    m_file = nullptr;
    return result;
}

// Reads the chunk at the current position, which must end at or before limit.
int32_t RsManager::ReadChunk(uint32_t limit, uint32_t depth) {
    const uint32_t start = FlFileTell(m_file);
    uint8_t header[kChunkHeader];
    if (uint64_t(start) + kChunkHeader > limit || !ReadExact(m_file, header, kChunkHeader))
        return RS_ERR_REFUSED;
    const uint32_t id = BigWord(header);
    const uint32_t type = BigWord(header + 8);
    const UtEndian* converter = UtEndianGetConverter(
        id == RsFourCC("RIFF") ? UT_BYTEORDER_LITTLE : UT_BYTEORDER_BIG, UT_BYTEORDER_NATIVE);
    const uint32_t size = Word(header + 4, converter);
    const uint64_t end = uint64_t(start) + 8 + size;
    if (size < 4 || end > limit)
        return RS_ERR_REFUSED;
    const uint32_t chunkEnd = uint32_t(end);

    int32_t result = RS_OK;
    if (id == RsFourCC("CAT ")) {
        if (depth >= RS_MAX_CHUNK_DEPTH)
            return RS_ERR_REFUSED;
        bool onDisk = false;
        while (FlFileTell(m_file) < chunkEnd) {
            int32_t child = ReadChunk(chunkEnd, depth + 1);
            if (child < 0)
                return child;
            onDisk = onDisk || child == RS_ON_DISK;
        }
        return onDisk ? RS_ON_DISK : RS_OK;
    }
    if (id == RsFourCC("FORM") || id == RsFourCC("RIFF")) {
        const RsFormTypeInfo* row = nullptr;
        if (FindFormType(type, &row) != 0)
            result = RS_ERR_FORM_TYPE;
        else if (row->flags == RS_FORM_ELEMENTS)
            result = ReadFormRecord(converter, row->handler, chunkEnd, type,
                                    RsFormTypeRequiredVersion(*row));
        else if (row->flags == RS_FORM_RAW)
            result = ReadRawRecord(converter, chunkEnd, type, RsFormTypeRequiredVersion(*row));
        else
            result = RS_ERR_FORM_TYPE;
    }
    if (!FlFileSetPos(m_file, int32_t(chunkEnd), 0) && result >= 0)
        result = RS_ERR_REFUSED;
    return result;
}

int32_t RsManager::ReadRecordHeader(const UtEndian* converter, uint32_t required, uint32_t chunkEnd,
                                    RsFormRecord** outNode, uint32_t* outClass) {
    *outNode = nullptr;
    uint8_t header[kRecordHeader];
    const uint32_t position = FlFileTell(m_file);
    if (uint64_t(position) + kRecordHeader > chunkEnd || !ReadExact(m_file, header, kRecordHeader))
        return RS_ERR_REFUSED;
    const uint32_t version = Word(header + 8, converter);
    const uint32_t flags = Word(header + 12, converter);
    const uint32_t size = Word(header + 16, converter);
    const uint32_t diff = version ^ required;
    if (diff & 0xF0000000u) {
        UtDebugPrint("ERROR -- Invalid resource manager version %x.  Required version %x.\n",
                     version, required);
        return RS_ERR_REFUSED;
    }
    if (diff & 0x0000FF00u) {
        UtDebugPrint("ERROR -- Invalid form resource version %x.  Required version %x.\n", version,
                     required);
        return RS_ERR_REFUSED;
    }
    if ((version & 0xFF) > (required & 0xFF)) {
        UtDebugPrint("ERROR -- Invalid form resource update version %x.  Required version %x.\n",
                     version, required);
        return RS_ERR_REFUSED;
    }
    *outClass = flags & 0xF;
    if (size == 0)
        return RS_OK; // nothing to add; the walk goes on
    if (uint64_t(position) + kRecordHeader + size > chunkEnd)
        return RS_ERR_REFUSED;
    void* block = nullptr;
    int32_t result = AllocRecordMemory(*outClass, uint32_t(sizeof(RsFormRecord)) + size, &block);
    if (result < 0)
        return result;
    RsFormRecord* node = static_cast<RsFormRecord*>(block);
    std::memset(node, 0, sizeof *node);
    node->data = reinterpret_cast<uint8_t*>(node + 1);
    node->dataSize = size;
    if (!ReadExact(m_file, node->data, size)) {
        R0MemFree(node);
        return RS_ERR_REFUSED;
    }
    *outNode = node;
    return result;
}

int32_t RsManager::ReadFormRecord(const UtEndian* converter, RsFormHandler handler,
                                  uint32_t chunkEnd, uint32_t formType, uint32_t required) {
    RsFormRecord* node = nullptr;
    uint32_t memoryClass = 0;
    int32_t result = ReadRecordHeader(converter, required, chunkEnd, &node, &memoryClass);
    if (result < 0 || node == nullptr)
        return result;
    const uint32_t dataEnd = FlFileTell(m_file);
    uint8_t* data = node->data;
    uint16_t count = 0;
    if (node->dataSize >= kFormHeader) {
        std::memcpy(&count, data + 14, 2);
        Swap(&count, converter);
    }
    if (node->dataSize < kFormHeader || uint64_t(kFormHeader) + 4ull * count > node->dataSize) {
        R0MemFree(node);
        return RS_ERR_REFUSED;
    }
    // Check the whole table before anything is converted in place.
    const bool onDisk = RsClassOnDisk(memoryClass);
    const uint32_t tableEnd = kFormHeader + 4u * count;
    uint32_t previous = dataEnd;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = Word(data + kFormHeader + 4 * i, converter);
        if (entry == RS_ABSENT)
            continue;
        const bool fits = onDisk ? entry >= previous && entry < chunkEnd
                                 : entry >= tableEnd && entry < node->dataSize;
        if (!fits) {
            R0MemFree(node);
            return RS_ERR_REFUSED;
        }
        previous = entry + 1;
    }
    ConvertFourCC(data);
    ConvertWord(data + 4, converter);
    ConvertWord(data + 8, converter);
    ConvertHalf(data + 12, converter);
    ConvertHalf(data + 14, converter);
    for (uint32_t i = 0; i < count; ++i)
        ConvertWord(data + kFormHeader + 4 * i, converter);

    node->formType = formType;
    node->converter = converter;
    std::memcpy(&node->first, data + 8, 4);
    node->count = count;
    node->elements = reinterpret_cast<uint32_t*>(data + kFormHeader);

    if (onDisk) {
        void* cache = nullptr;
        if (count > 0 &&
            AllocRecordMemory(memoryClass, count * uint32_t(sizeof(RsElementCache)), &cache) < 0) {
            R0MemFree(node);
            return RS_ERR_NO_MEMORY;
        }
        node->cache = static_cast<RsElementCache*>(cache);
        for (uint32_t i = 0; i < count; ++i)
            node->cache[i] = RsElementCache{0, nullptr, 0, 0};
        node->file = m_file;
        node->chunkEnd = chunkEnd;
        node->handler = handler;
        result = AddFormRecord(memoryClass, node);
        if (result < 0) {
            R0MemFree(node->cache);
            R0MemFree(node);
            return result;
        }
        return RS_ON_DISK;
    }

    result = RS_OK;
    for (uint32_t i = 0; handler != nullptr && i < count; ++i) {
        uint32_t length = 0;
        void* element = RsFormRecordElement(node, i, &length);
        if (element == nullptr)
            continue;
        result = handler(element, length, converter);
        if (result < 0) {
            R0MemFree(node);
            return result;
        }
    }
    const int32_t added = AddFormRecord(memoryClass, node);
    if (added < 0) {
        R0MemFree(node);
        return added;
    }
    return result;
}

int32_t RsManager::ReadRawRecord(const UtEndian* converter, uint32_t chunkEnd, uint32_t formType,
                                 uint32_t required) {
    RsFormRecord* node = nullptr;
    uint32_t memoryClass = 0;
    int32_t result = ReadRecordHeader(converter, required, chunkEnd, &node, &memoryClass);
    if (result < 0 || node == nullptr)
        return result;
    node->formType = formType;
    node->converter = converter;
    node->count = node->dataSize;
    result = AddRecord(memoryClass, node);
    if (result < 0)
        R0MemFree(node);
    return result;
}

void* RsFormRecordElement(const RsFormRecord* node, uint32_t index, uint32_t* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    if (node == nullptr || node->elements == nullptr || index >= node->count)
        return nullptr;
    uint32_t offset;
    std::memcpy(&offset, &node->elements[index], 4);
    if (offset == RS_ABSENT || offset >= node->dataSize)
        return nullptr;
    if (outLength != nullptr)
        *outLength = node->dataSize - offset;
    return node->data + offset;
}
