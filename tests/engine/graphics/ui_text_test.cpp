// Stored text records.
#include "engine/graphics/ui_item.h"

#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A kind-15 record: its header, then one stored string {flags, encoding,
// reserved, length, capacity, character word} and `characters` bytes.
std::vector<uint8_t> StoredText(uint8_t subKind, uint32_t encoding, uint32_t length,
                                uint32_t characters) {
    // Eight bytes of record header, 24 of string header, then the characters, which keep the fill
    // value 'a'.
    std::vector<uint8_t> bytes(8 + 24 + characters, 'a');
    // The size word leaves out the eight-byte record header.
    const uint32_t size = 24 + characters;
    bytes[0] = RS_RECORD_TEXT;
    bytes[1] = subKind;
    bytes[2] = 0;
    bytes[3] = 0;
    std::memcpy(bytes.data() + 4, &size, 4);
    // Length and capacity are separate words, so a case can claim more characters than it stores.
    // The last word is a marker that a successful preparation sets to zero.
    const uint32_t header[6] = {0, encoding, 0, length, characters, 0x1234};
    std::memcpy(bytes.data() + 8, header, sizeof header);
    return bytes;
}

uint32_t CharacterWord(const std::vector<uint8_t>& bytes) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + 8 + 20, 4);
    return word;
}

TEST(StoredTextTest, TheInlineStringMustFitItsRecord) {
    struct Case {
        const char* what;
        uint8_t subKind;
        uint32_t encoding, length, characters;
        int32_t result;
    };
    // The sixteen-bit case shows that length counts bytes: 8 fits in 12, while 8 units of two
    // bytes would need 16. The wrapping length plus the 24 header bytes is 8 in 32 bits, which a
    // check on the sum would let through.
    const Case cases[] = {
        {"fits exactly", 0, 0, 16, 16, 0},
        {"sixteen-bit", 0, 3, 8, 12, 0},
        {"empty", 0, 0, 0, 0, 0},
        {"one byte past the record", 0, 0, 17, 16, RS_ERR_CONVERT},
        {"a length that would wrap", 0, 0, 0xFFFFFFF0u, 16, RS_ERR_CONVERT},
        {"another sub-kind", 1, 0, 4, 16, RS_ERR_CONVERT},
        {"an unknown encoding", 0, 7, 4, 16, RS_ERR_CONVERT},
    };
    RsRecordSetPreparer(RS_RECORD_TEXT, R0StoredTextPrepare);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = StoredText(c.subKind, c.encoding, c.length, c.characters);
        auto* record = reinterpret_cast<RsRecord*>(bytes.data());
        EXPECT_EQ(RsRecordPrepareChecked(record, uint32_t(bytes.size())), c.result);
        EXPECT_EQ(RsRecordIsPrepared(record), c.result == 0);
        // A refused record keeps its marker, so a failure leaves this word untouched.
        EXPECT_EQ(CharacterWord(bytes), c.result == 0 ? 0u : 0x1234u);
    }
    // Shorter than a string header.
    std::vector<uint8_t> cut = StoredText(0, 0, 0, 0);
    // Ends just before the sixth header word.
    cut.resize(8 + 20);
    EXPECT_EQ(R0StoredTextPrepare(reinterpret_cast<RsRecord*>(cut.data()), uint32_t(cut.size())),
              RS_ERR_CONVERT);
}

} // namespace
