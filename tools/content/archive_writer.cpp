/*
 * Builds archive bytes in memory. ArchiveBytes appends numbers in one fixed byte order, while
 * ArchiveWriter keeps a stack of open chunks and remembers each one's order. A chunk's size is
 * written as 0 on opening and filled in by EndChunk, so each Begin needs its EndChunk before the
 * bytes are used. FormRecord and RawRecord open and close their own chunk.
 */
#include "tools/content/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Appends the low bytes of value: 0x1234 in two bytes gives 12 34 when big and 34 12 otherwise.
void PutWord(std::vector<uint8_t>& out, uint64_t value, uint32_t bytes, bool big) {
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t shift = big ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(uint8_t(value >> shift));
    }
}

void PutText(std::vector<uint8_t>& out, const char* text) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(text[i]));
}

} // namespace

ArchiveBytes& ArchiveBytes::U8(uint8_t value) {
    m_bytes.push_back(value);
    return *this;
}

ArchiveBytes& ArchiveBytes::U16(uint16_t value) {
    PutWord(m_bytes, value, 2, m_big);
    return *this;
}

ArchiveBytes& ArchiveBytes::U32(uint32_t value) {
    PutWord(m_bytes, value, 4, m_big);
    return *this;
}

ArchiveBytes& ArchiveBytes::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

ArchiveBytes& ArchiveBytes::FourCC(const char* text) {
    PutText(m_bytes, text);
    return *this;
}

ArchiveBytes& ArchiveBytes::Zeros(uint32_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

ArchiveBytes& ArchiveBytes::Raw(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ArchiveBytes& ArchiveBytes::StoredString(const std::string& text, uint32_t capacity,
                                         uint32_t encoding, uint32_t flags) {
    U32(flags).U32(encoding).U32(0).U32(uint32_t(text.size())).U32(capacity).U32(0);
    // Taken before Zeros and as an index, since growing the vector may move its storage.
    const size_t start = m_bytes.size();
    Zeros(capacity);
    std::memcpy(m_bytes.data() + start, text.data(),
                text.size() < capacity ? text.size() : capacity);
    return *this;
}

ArchiveBytes& ArchiveBytes::StoredWideString(const std::u16string& text, uint32_t capacity) {
    const uint32_t bytes = uint32_t(2 * text.size());
    U32(0).U32(3).U32(0).U32(bytes).U32(capacity).U32(0);
    uint32_t written = 0;
    for (char16_t unit : text) {
        // Only whole units are written: a capacity of 5 takes two units, and Zeros fills the last
        // byte.
        if (written + 2 > capacity)
            break;
        U16(uint16_t(unit));
        written += 2;
    }
    return Zeros(capacity - written);
}

ArchiveBytes& ArchiveBytes::FontRecord(const std::string& face, uint32_t charset,
                                       uint32_t capacity) {
    return U32(charset).StoredString(face, capacity);
}

// Overwrites four bytes already written, in this object's order; offset + 4 must not exceed
// Size().
void ArchiveBytes::PatchU32(uint32_t offset, uint32_t value) {
    std::vector<uint8_t> word;
    PutWord(word, value, 4, m_big);
    std::memcpy(m_bytes.data() + offset, word.data(), 4);
}

void ArchiveWriter::Put32(uint32_t value, bool big) {
    PutWord(m_out, value, 4, big);
}

void ArchiveWriter::BeginCat(const char* type) {
    m_open.push_back(Open{Size(), true});
    PutText(m_out, "CAT ");
    Put32(0, true);
    PutText(m_out, type);
}

void ArchiveWriter::BeginChunk(const char* id, const char* formType) {
    // Any id but RIFF counts as big-endian, and the record header that follows uses the same
    // order.
    const bool big = std::strncmp(id, "RIFF", 4) != 0;
    m_open.push_back(Open{Size(), big});
    m_big = big;
    PutText(m_out, id);
    Put32(0, big);
    PutText(m_out, formType);
}

void ArchiveWriter::EndChunk() {
    const Open open = m_open.back();
    m_open.pop_back();
    // The enclosing chunk's order applies again, or big-endian when none is open.
    m_big = m_open.empty() ? true : m_open.back().big;
    std::vector<uint8_t> size;
    // The size leaves out the 8 bytes of id and size word: a chunk from 12 to 52 stores 32 at
    // offset 16.
    PutWord(size, Size() - open.start - 8, 4, open.big);
    std::memcpy(m_out.data() + open.start + 4, size.data(), 4);
}

void ArchiveWriter::RecordHeader(uint32_t version, uint32_t flags, uint32_t size) {
    PutText(m_out, "RcHd");
    Put32(0, m_big);
    Put32(version, m_big);
    Put32(flags, m_big);
    Put32(size, m_big);
}

void ArchiveWriter::Append(const std::vector<uint8_t>& bytes) {
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void ArchiveWriter::FormRecord(const char* formType, uint32_t version, uint32_t memoryClass,
                               uint32_t first, const std::vector<ArchiveElement>& elements,
                               bool riff) {
    BeginChunk(riff ? "RIFF" : "FORM", formType);
    const uint32_t count = uint32_t(elements.size());
    const uint32_t table = 16 + 4 * count;
    // Either bit leaves the bodies out of the record's counted size, though they still lie inside
    // the chunk.
    const bool onDisk = (memoryClass & 6) != 0;
    uint32_t bodies = 0;
    for (const ArchiveElement& element : elements)
        bodies += element ? element->Size() : 0;
    // Must come before position is worked out, since Size() then gives where the table starts.
    RecordHeader(version, memoryClass, onDisk ? table : table + bodies);
    ArchiveBytes form(m_big);
    form.FourCC("FmHd").U32(0).U32(first).U16(0).U16(uint16_t(count));
    // Kept: offsets from the record data; on disk: positions in the file.
    uint32_t position = onDisk ? Size() + table : table;
    // Two elements of 10 and 6 bytes give a 24-byte table. Kept, their entries are 24 and 34 and
    // the record size is 40; on disk, with the header ending at 32, they are 56 and 66 and the
    // size is 24. An absent element takes no room.
    for (const ArchiveElement& element : elements) {
        form.U32(element ? position : 0xFFFFFFFFu);
        position += element ? element->Size() : 0;
    }
    Append(form.Bytes());
    for (const ArchiveElement& element : elements)
        if (element)
            Append(element->Bytes());
    EndChunk();
}

void ArchiveWriter::RawRecord(const char* formType, uint32_t version, uint32_t memoryClass,
                              const std::vector<uint8_t>& data, bool riff) {
    BeginChunk(riff ? "RIFF" : "FORM", formType);
    RecordHeader(version, memoryClass, uint32_t(data.size()));
    Append(data);
    EndChunk();
}

bool ArchiveWriter::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(m_out.data()), std::streamsize(m_out.size()));
    return bool(file);
}

std::vector<uint8_t> ArchiveNameTable(std::vector<std::pair<uint32_t, uint32_t>> pairs,
                                      bool bigEndian) {
    // Pairs with the same key id are all kept, in order of resource id.
    std::sort(pairs.begin(), pairs.end());
    ArchiveBytes table(bigEndian);
    table.U32(uint32_t(pairs.size())).U32(0).U8(bigEndian ? 1 : 2).Zeros(3);
    for (const auto& pair : pairs)
        table.U32(pair.first).U32(pair.second);
    return table.Bytes();
}
