// Key ids: the 32-bit number a name is turned into once.
//
// A key id is the standard CRC-32 (ISO-HDLC: reflected polynomial 0xEDB88320,
// initial value and final XOR 0xFFFFFFFF) of the name's bytes, taken byte for
// byte: case-sensitive, no trimming. Dictionaries, data records and resources
// store and compare only these numbers.
#pragma once

#include <cstdint>

class UtString;

using UtKeyId = uint32_t;

// Continues a CRC-32 over further bytes; from 0 it is the CRC of the bytes alone.
uint32_t UtCrc32Update(uint32_t previous, const void* bytes, uint32_t byteCount);
uint32_t UtCrc32(const void* bytes, uint32_t byteCount);

// Key id of a NUL-terminated 8-bit name (the bytes before the NUL); 0 for null.
UtKeyId UtDictKeyFromName(const char* name);
// Key id of a string: the string is first brought to the native encoding in
// place (UtStrGetChars), then its bytes are hashed, so a UTF-16 name gives the
// key of the same 8-bit name while the native encoding is 8-bit.
UtKeyId UtDictKeyFromString(const UtString& name);

// The key id of a name fixed at build time: the same CRC-32 as
// UtDictKeyFromName, for names known to the program
// (constexpr UtKeyId dkSpeed = UtDictKeyConst("dkSpeed")); 0 for null.
constexpr UtKeyId UtDictKeyConst(const char* name) {
    if (name == nullptr)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (; *name != 0; ++name) {
        crc ^= uint8_t(*name);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Fills the table (done by the first CRC computation; safe to call again).
void UtCrc32BuildTable();
// The table; its first entry is 0xFFFFFFFF until it is built.
const uint32_t* UtCrc32Table();
