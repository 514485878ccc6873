// Writes resource archives in memory: chunks, record headers, element form
// records kept in memory or left on disk, and raw records, in big-endian
// ("FORM") or little-endian ("RIFF") order. Plain C++ with no engine or test
// framework dependency, so that tools can use it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Bytes of one element or block, numbers in a chosen byte order.
class ArchiveBytes {
  public:
    explicit ArchiveBytes(bool bigEndian = true) : m_big(bigEndian) {}

    ArchiveBytes& U8(uint8_t value);
    ArchiveBytes& U16(uint16_t value);
    ArchiveBytes& U32(uint32_t value);
    ArchiveBytes& F32(float value);
    ArchiveBytes& FourCC(const char* text); // first character first, whatever the order
    ArchiveBytes& Zeros(uint32_t count);
    ArchiveBytes& Raw(const std::vector<uint8_t>& bytes);
    ArchiveBytes& Raw(const ArchiveBytes& bytes) { return Raw(bytes.m_bytes); }
    // A stored string record: 24-byte header {flags, encoding, 0, length,
    // capacity, 0} then capacity bytes holding the text (8-bit) and zeros.
    ArchiveBytes& StoredString(const std::string& text, uint32_t capacity = 256,
                               uint32_t encoding = 0, uint32_t flags = 0);
    // The same with UTF-16 text (encoding 3, the length in bytes), its
    // characters in this byte order.
    ArchiveBytes& StoredWideString(const std::u16string& text, uint32_t capacity = 256);
    // A font record ("FtFm" element): the character set word, then the face
    // name as a stored string record.
    ArchiveBytes& FontRecord(const std::string& face, uint32_t charset, uint32_t capacity = 32);
    void PatchU32(uint32_t offset, uint32_t value);

    bool BigEndian() const { return m_big; }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

  private:
    bool m_big;
    std::vector<uint8_t> m_bytes;
};

constexpr uint32_t ArchiveVersion(uint32_t major, uint32_t minor) {
    return 0x10000000u + major * 256u + minor;
}

// A name table ("IdFm" data): {count, state 0, order byte} then the pairs
// {name key id, resource id} sorted by key id.
std::vector<uint8_t> ArchiveNameTable(std::vector<std::pair<uint32_t, uint32_t>> pairs,
                                      bool bigEndian = true);

using ArchiveElement = std::optional<ArchiveBytes>; // nullopt: an absent number

class ArchiveWriter {
  public:
    // "CAT " chunks nest; Begin/End pairs must match.
    void BeginCat(const char* type = "QVR ");
    // A "FORM" (big-endian) or "RIFF" (little-endian) chunk of a form type;
    // its record follows with the functions below.
    void BeginChunk(const char* id, const char* formType);
    void EndChunk();

    // A whole chunk holding an element form record. Memory classes with bit 1
    // or 2 set write the elements after the record data with absolute file
    // positions in the table; the others write offsets from the record data.
    void FormRecord(const char* formType, uint32_t version, uint32_t memoryClass, uint32_t first,
                    const std::vector<ArchiveElement>& elements, bool riff = false);
    void RawRecord(const char* formType, uint32_t version, uint32_t memoryClass,
                   const std::vector<uint8_t>& data, bool riff = false);

    // Pieces for hand-made records inside BeginChunk/EndChunk.
    void RecordHeader(uint32_t version, uint32_t flags, uint32_t size);
    void Append(const std::vector<uint8_t>& bytes);
    ArchiveBytes Numbers() const { return ArchiveBytes(m_big); } // in the open chunk's order

    uint32_t Size() const { return uint32_t(m_out.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_out; }
    std::vector<uint8_t>& Bytes() { return m_out; }
    bool Save(const std::string& path) const; // false when it cannot be written

  private:
    struct Open {
        uint32_t start;
        bool big;
    };
    void Put32(uint32_t value, bool big);
    std::vector<uint8_t> m_out;
    std::vector<Open> m_open;
    bool m_big = true;
};
