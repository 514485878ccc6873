/*
 * Builds engine records byte by byte in big-endian order, converts them in place to native order
 * and reads them back at fixed offsets. Beside each good record stand damaged ones, which have to
 * come back with an error and with their bytes as they were. The later tests cover record
 * preparation, the native pointers kept beside records, loading and saving, and a long run of
 * randomly altered archives. Hooks and preparers are global to the process, so a test that
 * installs one takes it out again before it ends.
 */
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"
#include "tests/engine/platform/rs_archive_test_util.h"

#include <cstring>
#include <sstream>

namespace {

// Conversion direction used by nearly all tests here: stored big-endian to native. StoredStrings
// also runs the opposite table, g_UtEndianNToB, to get back to the stored form.
const UtEndian* Big() {
    return &g_UtEndianBToN;
}

// Class data fields as stored: h u16, w u32 (ids too), f float, k kept
// bytes (k offset:count).
const char* const kClassFields[RS_OBJECT_CLASS_COUNT] = {
    "h0 h2 w4 w8 w12 w16 w20",
    "B f24 f28 f32 f36 f40 f44 f48 f52 f56 f60 w64 w68 h72 k74:2",
    "P w76 w80",
    "P D w84 f88 h92 f96 w100 f104 h108 f112",
    "P w76 w80 w84 w88 w92 f96 f100 f104 f108 k112:4 f116 f120 f124 f128 f132 f136 f140 f144 "
    "f148 f152",
    "P w76 f80 f84 f88 f92 f96 f100 f104 f108 f112 f116 f120 f124",
    "P D f84 f88 f92 f96 k100:4",
    "P D f84 w88",
    "P w76",
    "P k76:4",
    "P k76:4",
};
// Each size ends exactly where the last field of its row ends: f112 in the fourth row gives 112 +
// 4 = 116, and k74:2 in the second gives 74 + 2 = 76. A new field therefore means changing both
// tables.
const uint32_t kDataSizes[RS_OBJECT_CLASS_COUNT] = {24, 76, 84, 116, 156, 128, 104, 92, 80, 80, 80};

// Expands "B" (base), "P" (position) and "D" (draw) into their fields.
std::string Fields(uint32_t objectClass) {
    // Recursion ends at the base row, which holds plain fields only. Each item is followed by one
    // space, so expanded texts can be joined, and cut again by length, without splitting an item.
    std::string out;
    std::istringstream in(kClassFields[objectClass]);
    std::string item;
    while (in >> item) {
        // A row with "D" already has "P" before it, so only the tail of the draw row is added.
        // Without the cut the position fields would be listed twice; with it "P D f84 w88" gains
        // just "w76 w80" between the position fields and f84.
        if (item == "B")
            out += Fields(RS_OBJ_BASE);
        else if (item == "P")
            out += Fields(RS_OBJ_POSITION);
        else if (item == "D")
            out += Fields(RS_OBJ_DRAW).substr(Fields(RS_OBJ_POSITION).size());
        else
            out += item + " ";
    }
    return out;
}

// One parsed item of a field row. The offset counts from the start of the class data, so 16 must
// be added to reach the byte in an element; count is used by kind k alone and is 0 for the others.
struct Field {
    char kind;
    uint32_t offset;
    uint32_t count;
};
// The number parser stops at the first character that is no digit, so "k74:2" yields offset 74
// although the colon is still in the text; the part after the colon then gives count 2.
std::vector<Field> ParseFields(const std::string& text) {
    std::vector<Field> fields;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        Field field{item[0], 0, 0};
        field.offset = uint32_t(std::stoul(item.substr(1)));
        const size_t colon = item.find(':');
        field.count = colon != std::string::npos ? uint32_t(std::stoul(item.substr(colon + 1))) : 0;
        fields.push_back(field);
    }
    return fields;
}

// Writes the low size bytes of value, highest first: 0x0102 with size 2 puts 01 at the position
// and 02 after it. The vector is not grown, so the caller must have made room up to at + size.
void PutBig(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i)
        bytes[at + i] = uint8_t(value >> (8 * (size - 1 - i)));
}

// Gives each field a value made from its index in the row, so a field that is skipped, swapped
// with the wrong width or mixed up with its neighbour reads back wrong and is reported by class
// and offset.
TEST(RsRecord, ClassDataOfEveryClassReadsBackAfterConversion) {
    for (uint32_t objectClass = 0; objectClass < RS_OBJECT_CLASS_COUNT; ++objectClass) {
        const RsObjResInt* info = RsObjResIntGet(objectClass);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->GetDataSize(), kDataSizes[objectClass]);
        // An element is a 16-byte header followed by the class data; sub-records come after that
        // and are not part of this size.
        EXPECT_EQ(info->GetElementSize(), kDataSizes[objectClass] + 16);
        const std::vector<Field> fields = ParseFields(Fields(objectClass));
        // The extra 12 bytes hold one sub-record. For the base class that makes 16 + 24 + 12 = 52
        // bytes.
        std::vector<uint8_t> element(16 + kDataSizes[objectClass] + 12, 0xEE); // gaps: 0xEE
        PutBig(element, 0, objectClass, 2);
        PutBig(element, 2, 0x0102, 2);
        PutBig(element, 4, 1, 2); // one sub-record
        PutBig(element, 6, 0x0304, 2);
        PutBig(element, 8, 0x05060708, 4);
        // The last header word is stored as 0. After conversion the same word holds the runtime
        // flags checked further down.
        PutBig(element, 12, 0, 4);
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const uint32_t at = 16 + f.offset;
            // Index i lands in the low bits here, so the type code in the upper bits stays 16 for
            // each word field, whether it is a plain number or an id.
            if (f.kind == 'h')
                PutBig(element, at, 0x1200 + uint32_t(i), 2);
            else if (f.kind == 'w')
                PutBig(element, at, 0x01000000u + uint32_t(i), 4); // type code 16: "InFm"
            else if (f.kind == 'f') {
                // Halves this small are exact in a float, which is why the read-back can compare
                // with plain equality.
                float value = 1.5f + float(i);
                uint32_t bits;
                // PutBig takes an integer, so the bit pattern is copied over; a cast would convert
                // 1.5 to 1.
                std::memcpy(&bits, &value, 4);
                PutBig(element, at, bits, 4);
            } else
                for (uint32_t b = 0; b < f.count; ++b)
                    element[at + b] = uint8_t(0xA0 + b);
        }
        const uint32_t sub = 16 + kDataSizes[objectClass];
        // The tag is laid down as characters in reading order, and after conversion it must equal
        // RsFourCC("ObFm") when read as a native word.
        std::memcpy(element.data() + sub, "ObFm", 4);
        PutBig(element, sub + 4, 0x40100000u, 4);
        // Conversion works in place, so the kept bytes need this copy to be compared with
        // afterwards.
        const std::vector<uint8_t> stored = element;

        ASSERT_EQ(RsObjectResConvert(element.data(), uint32_t(element.size()), Big()), 0);
        // One mark per byte of the element. Whatever stays unmarked between the header and the
        // sub-record belongs to no field.
        std::vector<bool> seen(element.size(), false);
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const uint8_t* at = element.data() + 16 + f.offset;
            const uint32_t width = f.kind == 'h' ? 2 : f.kind == 'k' ? f.count : 4;
            for (uint32_t b = 0; b < width; ++b)
                seen[16 + f.offset + b] = true;
            if (f.kind == 'h')
                EXPECT_EQ(RsReadU16(at), 0x1200 + i) << objectClass << " at " << f.offset;
            else if (f.kind == 'w')
                EXPECT_EQ(RsReadU32(at), 0x01000000u + i) << objectClass << " at " << f.offset;
            else if (f.kind == 'f') {
                float value;
                std::memcpy(&value, at, 4);
                EXPECT_EQ(value, 1.5f + float(i)) << objectClass << " at " << f.offset;
            } else
                EXPECT_EQ(std::memcmp(at, stored.data() + 16 + f.offset, f.count), 0)
                    << objectClass;
        }
        // Padding must not be touched. With the rows above this concerns the fourth class: bytes
        // 94 and 95 after h92, and 110 and 111 after h108, still have to read 0xEE.
        for (uint32_t b = 16; b < sub; ++b)
            if (!seen[b]) {
                EXPECT_EQ(element[b], 0xEE) << objectClass << " gap at " << b - 16;
            }
        EXPECT_EQ(RsReadU16(element.data()), objectClass);
        EXPECT_EQ(RsReadU16(element.data() + 4), 1);
        EXPECT_EQ(RsReadU32(element.data() + 8), 0x05060708u);
        // Both flags must be set, one for the header and one for the class data, since this
        // element has had both converted.
        EXPECT_EQ(RsReadU32(element.data() + 12), RS_RUNTIME_HEADER | RS_RUNTIME_CLASS_DATA);
        EXPECT_EQ(RsReadU32(element.data() + sub), RsFourCC("ObFm"));
        EXPECT_EQ(RsReadU32(element.data() + sub + 4), 0x40100000u);
        // The sub-records start right behind the class data, so the address depends on the size
        // belonging to the class number in the header, here already in native order.
        EXPECT_EQ(info->GetSubRecords(element.data()), element.data() + sub);

        const std::vector<uint8_t> converted = element; // a second reference converts nothing
        EXPECT_EQ(RsObjectResConvert(element.data(), uint32_t(element.size()), Big()), 0);
        EXPECT_EQ(element, converted);
    }
    // The tables have eleven rows, numbered 0 to 10, so 11 is the first number without a class.
    EXPECT_EQ(RsObjResIntGet(11), nullptr);
}

// A refusal has to come before the first write: the element is compared byte for byte with its
// stored form. An unknown class gives -6, a size that does not fit gives -3010.
TEST(RsRecord, RefusedObjectsAreLeftAsStored) {
    std::vector<uint8_t> element(40 + 12, 0);
    PutBig(element, 0, 11, 2); // no such class
    std::vector<uint8_t> stored = element;
    EXPECT_EQ(RsObjectResConvert(element.data(), uint32_t(element.size()), Big()), -6);
    EXPECT_EQ(element, stored);
    // Class 0 needs 16 + 24 bytes, and two sub-records take 24 more, 64 in all, while the element
    // has 52.
    PutBig(element, 0, 0, 2);
    PutBig(element, 4, 2, 2); // two sub-records, room for one
    stored = element;
    EXPECT_EQ(RsObjectResConvert(element.data(), uint32_t(element.size()), Big()), -3010);
    EXPECT_EQ(element, stored);
    // Ten bytes do not even hold the 16-byte header, so the counts in it must not be relied on.
    EXPECT_EQ(RsObjectResConvert(element.data(), 10, Big()), -3010);
}

// Reads defaults at the offsets of the field rows: below 24 they belong to the base fields, from
// 24 to the position fields, from 76 to the draw fields, and from 84 to the animated class itself.
TEST(RsRecord, DefaultsOfTheClasses) {
    // 156 is the largest data size in the table, enough for both classes tried here. The array is
    // not cleared, so the values checked have to be written by InitDefaults.
    uint8_t data[156];
    RsObjResIntGet(RS_OBJ_ANIM)->InitDefaults(data);
    EXPECT_EQ(RsReadU16(data), 32);
    EXPECT_EQ(RsReadU16(data + 2), 4);
    EXPECT_EQ(RsReadU32(data + 20), 0xFFFFFFFFu);
    float f;
    std::memcpy(&f, data + 36, 4);
    EXPECT_EQ(f, 1.0f);
    std::memcpy(&f, data + 60, 4);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(RsReadU32(data + 64), 0xFFFFFFFFu);
    EXPECT_EQ(RsReadU32(data + 76), 1u);
    EXPECT_EQ(RsReadU32(data + 84), 0xFFFFFFFFu);
    std::memcpy(&f, data + 112, 4);
    EXPECT_EQ(f, 1.0f);
    // The buffer still holds the earlier defaults, 4 at offset 2 and 1 at offset 76. Reading 0 and
    // 0xFFFFFFFF there shows that this class writes its own values over them.
    RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
    EXPECT_EQ(RsReadU16(data + 2), 0);
    EXPECT_EQ(RsReadU32(data + 76), 0xFFFFFFFFu);
    EXPECT_EQ(data[112], 1);
    // Offset 152 is a float field; its bits are read as a word, and 0 is the pattern of 0.0f.
    EXPECT_EQ(RsReadU32(data + 152), 0u);
}

// Builds a text item of 8 + 88 + 4 = 100 bytes. With text, a stored string follows, a 24-byte
// header plus 256 bytes of capacity, which brings the item to 380. RS_UI_HAS_TEXT and the string
// have to go together.
ArchiveBytes TextItem(bool withText) {
    ArchiveBytes item;
    item.U16(RS_UI_TEXT).U16(0).Zeros(4);
    item.U32(withText ? RS_UI_HAS_TEXT : 0).Zeros(16).U32(0xFFFFFFFFu).Zeros(64); // 88 bytes
    item.U32(0);                                                                  // text word
    if (withText)
        item.StoredString("Hello", 256);
    return item;
}

// Items have no fixed length, so each one is found by adding the size of the one before. The three
// items start at 36, 136 and 516.
TEST(RsRecord, InterfaceItemsAndTheirSizes) {
    ArchiveBytes record;
    // Nine words, 36 bytes, stand before the first item; the first of them is the number of items.
    record.U32(3).U32(0).U32(0).U32(1).U32(0x01F00002u).U32(0).U32(0).U32(0).U32(0);
    record.Raw(TextItem(false)).Raw(TextItem(true));
    ArchiveBytes plain;
    // A plain item is 28 bytes and is followed here by a member record: 28 bytes of its own,
    // ending in the scale, then 76 bytes of data for class 1.
    plain.U16(RS_UI_ITEM).U16(0).Zeros(4).U32(0).Zeros(16);
    plain.U32(0x40100000u)
        .U16(1)
        .U16(RS_MEMBER_HAS_DATA)
        .U32(0xFFFFFFFFu)
        .U32(0)
        .U32(0xFFFFFFFFu)
        .U32(0)
        .F32(2.0f);
    plain.Zeros(76); // the member's position data
    record.Raw(plain);
    std::vector<uint8_t> bytes = record.Bytes();
    ASSERT_EQ(RsInterfaceResConvert(bytes.data(), uint32_t(bytes.size()), Big()), 0);
    EXPECT_EQ(RsReadU32(bytes.data()), 3u);
    EXPECT_EQ(RsReadU32(bytes.data() + 16), 0x01F00002u);
    const RsUiItemInt* text = RsUiItemIntGet(RS_UI_TEXT);
    uint8_t* first = bytes.data() + 36;
    // The second argument is the room left for the item. It is given here as exactly the expected
    // size, so an item that fits to the last byte must be accepted.
    EXPECT_EQ(text->GetRecordSize(first, 100), 100u);
    uint8_t* second = first + 100;
    EXPECT_EQ(text->GetRecordSize(second, 380), 380u);
    // The offset counts from the start of the item, not of the string or the record, which is why
    // the header is looked up at second + 100.
    EXPECT_EQ(RsReadU32(text->GetTextSlot(second)), 100u); // the string's offset, no pointer
    const RsStringRecordHeader* string =
        reinterpret_cast<const RsStringRecordHeader*>(second + 100);
    EXPECT_EQ(string->length, 5u);
    EXPECT_EQ(string->capacity, 256u);
    uint8_t* third = second + 380;
    float scale;
    // Skips the 28 bytes of the item and then the 24 bytes of the member that stand before its
    // scale.
    std::memcpy(&scale, third + 28 + 24, 4);
    EXPECT_EQ(scale, 2.0f);
    // The item's size does not include the member behind it. Given just 28 bytes of room it still
    // answers 28, and the member is measured by its own call.
    EXPECT_EQ(RsUiItemIntGet(RS_UI_ITEM)->GetRecordSize(third, 28), 28u);
    EXPECT_EQ(RsMemberRecordSize(third + 28, 200), 28u + 76u);
    EXPECT_EQ(RsUiItemIntGet(5), nullptr);
    EXPECT_EQ(RsUiItemIntGet(RS_UI_EDIT)->GetDataSize(), 92u);
}

// Each record breaks one rule, and both converters must answer -3010 and leave the bytes alone.
// The first three go through the interface converter, the last two through the group converter.
TEST(RsRecord, MalformedInterfacesAndGroupsAreLeftAsStored) {
    ArchiveBytes media;
    // The media item gets only the 28 bytes of a plain item, with nothing behind them.
    media.U32(1).U32(0).U32(0).Zeros(24).U16(RS_UI_MEDIA).U16(0).Zeros(4).Zeros(20);
    ArchiveBytes shortText;
    shortText.U32(1).U32(0).U32(0).Zeros(24).Raw(TextItem(true));
    // After the cut 370 bytes of the item are left. Its fixed part and string header take 124, so
    // 246 remain for a capacity of 256.
    shortText.Bytes().resize(shortText.Size() - 10); // string past the record
    // The head announces two items but one follows.
    ArchiveBytes tooMany;
    tooMany.U32(2).U32(0).U32(0).Zeros(24).Raw(TextItem(false));
    // Class 11 does not exist, so there is no data size for the member although it claims to have
    // data; the 100 bytes behind it do not help.
    ArchiveBytes badMember;
    badMember.U32(1).U32(0).U32(0).U32(0).U16(11).U16(RS_MEMBER_HAS_DATA).Zeros(20).Zeros(100);
    // Two members need 56 bytes after the 12-byte head, and only 28 are there.
    ArchiveBytes groupShort;
    groupShort.U32(2).U32(0).U32(0).Zeros(28);
    for (const ArchiveBytes* record : {&media, &shortText, &tooMany}) {
        std::vector<uint8_t> bytes = record->Bytes();
        EXPECT_EQ(RsInterfaceResConvert(bytes.data(), uint32_t(bytes.size()), Big()), -3010);
        EXPECT_EQ(bytes, record->Bytes());
    }
    for (const ArchiveBytes* record : {&badMember, &groupShort}) {
        std::vector<uint8_t> bytes = record->Bytes();
        EXPECT_EQ(RsGroupResConvert(bytes.data(), uint32_t(bytes.size()), Big()), -3010);
        EXPECT_EQ(bytes, record->Bytes());
    }
}

// A member with class data is followed directly by one without, so the second can only be found
// when the first is measured as 28 + 92 bytes.
TEST(RsRecord, GroupMembersWithClassData) {
    ArchiveBytes group;
    group.U32(2).U32(0).U32(0x11223344u);
    group.U32(0x40100000u)
        .U16(RS_OBJ_SPHERE)
        .U16(RS_MEMBER_HAS_DATA)
        .U32(1)
        .U32(2)
        .U32(3)
        .U32(4)
        .F32(0.5f);
    group.Zeros(84).F32(7.0f).U32(9); // sphere data: radius at 84, u32 at 88
    group.U32(0x40100001u).U16(0).U16(0).U32(5).U32(6).U32(7).U32(8).F32(1.0f);
    std::vector<uint8_t> bytes = group.Bytes();
    ASSERT_EQ(RsGroupResConvert(bytes.data(), uint32_t(bytes.size()), Big()), 0);
    EXPECT_EQ(RsReadU32(bytes.data()), 2u);
    // Stored as 0, this word is filled in by the conversion.
    EXPECT_EQ(RsReadU32(bytes.data() + 4), 7u);
    // A native read of bytes left in big-endian order comes out reversed, so 0x11223344 shows as
    // 0x44332211 on a little-endian machine.
    EXPECT_EQ(RsReadU32(bytes.data() + 8), 0x44332211u); // not converted
    float radius;
    std::memcpy(&radius, bytes.data() + 12 + 28 + 84, 4);
    EXPECT_EQ(radius, 7.0f);
    EXPECT_EQ(RsReadU32(bytes.data() + 12 + 28 + 88), 9u);
    // First number of the second member: head 12, first member 28 + 92, then 8 bytes for the id
    // and the two short fields.
    EXPECT_EQ(RsReadU32(bytes.data() + 12 + 28 + 92 + 8), 5u);
    EXPECT_EQ(RsMemberRecordSize(bytes.data() + 12, 200), 28u + 92u);
}

// Covers text in 16-bit units, text in single bytes, the way back to the stored form, and three
// headers that must be refused. The call returns the size of the whole string record, or 0 for a
// refusal.
TEST(RsRecord, StoredStrings) {
    ArchiveBytes utf16;
    // The length 10 and the capacity 16 are in bytes, so five 16-bit characters lie in a space for
    // eight. The record is 24 + 16 = 40 bytes.
    utf16.U32(0).U32(3).U32(0).U32(10).U32(16).U32(0xDEADBEEFu);
    for (uint16_t c : {0x48, 0x65, 0x6C, 0x6C, 0x6F})
        utf16.U16(c);
    utf16.U16(0x7777).Zeros(4); // past the length: untouched
    std::vector<uint8_t> bytes = utf16.Bytes();
    EXPECT_EQ(UtEndianSwapStringRecord(bytes.data(), uint32_t(bytes.size()), Big()), 40u);
    const RsStringRecordHeader* header =
        reinterpret_cast<const RsStringRecordHeader*>(bytes.data());
    // Both fields get runtime values; the 0xDEADBEEF stored in the last header word must not turn
    // up in either of them.
    EXPECT_EQ(header->reserved, 1u);
    EXPECT_EQ(header->characters, 0u);
    EXPECT_EQ(RsReadU16(bytes.data() + 24), 0x48);
    // Offset 32 is 24 + 4 * 2, the fifth and last character inside the length.
    EXPECT_EQ(RsReadU16(bytes.data() + 32), 0x6F);
    EXPECT_EQ(RsReadU16(bytes.data() + 34), 0x7777); // stored order kept

    ArchiveBytes ansi;
    ansi.StoredString("ab", 8);
    bytes = ansi.Bytes();
    EXPECT_EQ(UtEndianSwapStringRecord(bytes.data(), uint32_t(bytes.size()), Big()), 32u);
    EXPECT_EQ(bytes[24], 'a');
    // With the opposite table and false as the last argument the same function undoes the
    // conversion, including the header words it had set.
    EXPECT_EQ(
        UtEndianSwapStringRecord(bytes.data(), uint32_t(bytes.size()), &g_UtEndianNToB, false),
        32u);
    EXPECT_EQ(bytes, ansi.Bytes()); // back to the stored form

    // Three bytes cannot be a whole number of 16-bit characters.
    ArchiveBytes odd;
    odd.U32(0).U32(3).U32(0).U32(3).U32(8).U32(0).Zeros(8);
    // Length 9 is one more than the capacity of 8.
    ArchiveBytes overlong;
    overlong.U32(0).U32(0).U32(0).U32(9).U32(8).U32(0).Zeros(8);
    // In 32 bits 24 + 0xFFFFFFF0 wraps round to 8, which would seem to fit in the 32 bytes given.
    // The bound has to be checked without that sum.
    ArchiveBytes past;
    past.U32(0).U32(0).U32(0).U32(2).U32(0xFFFFFFF0u).U32(0).Zeros(8);
    for (const ArchiveBytes* bad : {&odd, &overlong, &past}) {
        bytes = bad->Bytes();
        EXPECT_EQ(UtEndianSwapStringRecord(bytes.data(), uint32_t(bytes.size()), Big()), 0u);
        EXPECT_EQ(bytes, bad->Bytes());
    }
}

int g_remaps = 0;
// Stands in for a real id translation: adds the number given at installation and counts its calls,
// so a test can tell an id that was passed on from one that was merely converted.
int32_t AddOne(uint32_t* id, uint32_t formType, uint32_t user) {
    ++g_remaps;
    *id += user;
    return 0;
}

TEST(RsRecord, ResourceIdFields) {
    RsRecordSetIdHook(AddOne, 1);
    g_remaps = 0;
    // The type code starts at bit 20: 0x40100005 carries 1 there. When neither that code nor bit
    // 16 names a type, the hook has nothing to go by and the id is just converted.
    struct Case {
        uint32_t stored;
        uint32_t expected;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu}, // no resource
        {0x40000005u, 0x40000005u}, // type code 0 without bit 16: converted, not remapped
        {0x40100005u, 0x40100006u}, // "ObFm": remapped
        {0x40010005u, 0x40010006u}, // bit 16: "PtFm"
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> field = ArchiveBytes().U32(c.stored).Bytes();
        RsIdFieldConvert(field.data(), Big());
        EXPECT_EQ(RsReadU32(field.data()), c.expected) << std::hex << c.stored;
    }
    // Two of the four cases name a type, so the hook must have run exactly twice; the changed ids
    // alone would not show a call whose result was dropped.
    EXPECT_EQ(g_remaps, 2);
    std::vector<uint8_t> field = ArchiveBytes().U32(0x40000005u).Bytes();
    // Here the caller names the type, so the same id that was left alone above now goes through
    // the hook.
    RsIdFieldConvertAs(field.data(), RsFourCC("ScFm"), Big());
    EXPECT_EQ(RsReadU32(field.data()), 0x40000006u);
    RsRecordSetIdHook(nullptr, 0);
    uint32_t id = 5;
    // Without a hook the call still succeeds, so callers need not ask whether one is installed.
    EXPECT_EQ(RsRecordRemapId(&id), 0);
}

int g_prepares = 0;
// Fails on its first call and succeeds afterwards, which lets the test see a failed preparation
// being tried again.
int32_t CountingPreparer(RsRecord*, uint32_t) {
    return ++g_prepares == 1 ? -3 : 0;
}

// Prepare returns the preparer's error, 0 when it has just succeeded, and 1 when the record was
// ready before. Three calls therefore run the preparer twice.
TEST(RsRecord, PreparationRunsOnce) {
    g_prepares = 0;
    RsRecordSetPreparer(RS_RECORD_SPLINE, CountingPreparer);
    // Eight header bytes and eight of data: the size word at offset 4 is written in native,
    // little-endian order.
    alignas(4) uint8_t bytes[16] = {RS_RECORD_SPLINE, 0, 0, 0, 8, 0, 0, 0};
    RsRecord* record = reinterpret_cast<RsRecord*>(bytes);
    EXPECT_EQ(RsRecordPrepare(record), -3); // failed: not prepared
    EXPECT_FALSE(RsRecordIsPrepared(record));
    EXPECT_EQ(RsRecordPrepare(record), 0);
    EXPECT_EQ(RsRecordPrepare(record), 1);
    EXPECT_EQ(g_prepares, 2);
    RsRecordSetPreparer(RS_RECORD_SPLINE, nullptr);
    // The mark of a prepared record sits in this byte; clearing it makes the record count as fresh
    // for the checked calls below.
    bytes[2] = 0;
    EXPECT_EQ(RsRecordPrepareChecked(record, 15), -3010); // claims 16 bytes
    EXPECT_EQ(RsRecordPrepareChecked(record, 16), 0);
    EXPECT_EQ(RsRecordGetData(record), bytes + 8);

    int native = 0;
    RsRecordSetNative(record, &native);
    EXPECT_EQ(RsRecordGetNative(record), &native);
    // The record itself is on the stack, yet forgetting the current heap drops its entry, so the
    // native pointer is gone without any change to the record.
    RsRecordForgetHeap(R0MemGetCurrentHeap());
    EXPECT_EQ(RsRecordGetNative(record), nullptr);
}

// Preparers that build a native structure refuse a record that has one.
int g_builtNative = 0;
// Refusing an existing native is what makes a stale entry visible to the test below: had it not
// been dropped beforehand, Prepare would return -1.
int32_t NativeBuildingPreparer(RsRecord* record, uint32_t) {
    if (RsRecordGetNative(record) != nullptr)
        return -1;
    RsRecordSetNative(record, &g_builtNative);
    return 0;
}

// Natives are looked up by the record's address, so an address used again can carry an old entry.
// Prepare has to drop it for an unprepared record and keep it for a prepared one.
TEST(RsRecord, ARecordReadWhereAFreedOneWasStartsWithoutItsNative) {
    RsRecordSetPreparer(RS_RECORD_SPLINE, NativeBuildingPreparer);
    alignas(4) uint8_t bytes[16] = {RS_RECORD_SPLINE, 0, 0, 0, 8, 0, 0, 0};
    RsRecord* record = reinterpret_cast<RsRecord*>(bytes);
    int stale = 0;
    RsRecordSetNative(record, &stale); // the native of a record freed here
    EXPECT_EQ(RsRecordPrepare(record), 0);
    EXPECT_EQ(RsRecordGetNative(record), &g_builtNative);
    EXPECT_EQ(RsRecordPrepare(record), 1); // prepared: kept as it is
    EXPECT_EQ(RsRecordGetNative(record), &g_builtNative);
    // The entry refers to an array on this stack frame and has to go before the test returns.
    RsRecordSetNative(record, nullptr);
    RsRecordSetPreparer(RS_RECORD_SPLINE, nullptr);
}

// The entries of records inside a freed block go with it: the next block
// given out there holds records of its own.
TEST(RsRecord, AFreedBlockTakesTheNativesOfItsRecordsAlong) {
    auto* block = static_cast<uint8_t*>(R0MemAlloc(64));
    auto* neighbour = static_cast<uint8_t*>(R0MemAlloc(16));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(neighbour, nullptr);
    int first = 0, inner = 0, last = 0, kept = 0;
    const auto at = [](uint8_t* bytes) { return reinterpret_cast<RsRecord*>(bytes); };
    RsRecordSetNative(at(block), &first);
    RsRecordSetNative(at(block + 24), &inner);
    // Offset 63 is the last byte of the block, so together with offset 0 both ends of the freed
    // range are covered; the neighbour shows that nothing outside it is dropped.
    RsRecordSetNative(at(block + 63), &last);
    RsRecordSetNative(at(neighbour), &kept);
    R0MemFree(block);
    for (RsRecord* gone : {at(block), at(block + 24), at(block + 63)})
        EXPECT_EQ(RsRecordGetNative(gone), nullptr);
    EXPECT_EQ(RsRecordGetNative(at(neighbour)), &kept);
    R0MemFree(neighbour);
    EXPECT_EQ(RsRecordGetNative(at(neighbour)), nullptr);
}

class RsRecordFileTest : public ArchiveTest {};

// The loader has to compare the size claimed in the header with the size of the file before it
// hands out a record. The record returned lies on the heap and is freed by the caller.
TEST_F(RsRecordFileTest, SaveAndLoad) {
    alignas(4) uint8_t bytes[12] = {RS_RECORD_MASK, 2, 0, 0, 4, 0, 0, 0, 9, 8, 7, 6};
    RsRecord* record = reinterpret_cast<RsRecord*>(bytes);
    ASSERT_EQ(RsRecordSave(record, R0_LOC_APPDIR_ID, "mask.rec"), 0);
    uint32_t total = 0;
    RsRecord* loaded = RsRecordLoad(R0_LOC_APPDIR_ID, "mask.rec", &total);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(total, 12u);
    EXPECT_EQ(std::memcmp(loaded, bytes, 12), 0);
    R0MemFree(loaded);

    // The header now asks for 8 + 200 bytes while the file has 12.
    bytes[4] = 200; // claims more than the file holds
    SaveBytes(std::vector<uint8_t>(bytes, bytes + 12), "short.rec");
    EXPECT_EQ(RsRecordLoad(R0_LOC_APPDIR_ID, "short.rec", &total), nullptr);
    // A failed load also sets the size to 0, so the 12 from the load before does not linger.
    EXPECT_EQ(total, 0u);
    // Five bytes are less than the 8-byte header, so there is no complete size word to read.
    SaveBytes(std::vector<uint8_t>(bytes, bytes + 5), "tiny.rec");
    EXPECT_EQ(RsRecordLoad(R0_LOC_APPDIR_ID, "tiny.rec", &total), nullptr);
    EXPECT_EQ(RsRecordLoad(R0_LOC_APPDIR_ID, "none.rec", &total), nullptr);
    EXPECT_EQ(RsRecordSave(record, R0_LOC_APPDIR_ID, "no/such/folder/x.rec"), -1);

    // The name is cut at its first dot, not its last, and the new length is returned. It has to be
    // a writable array because the cut is made in place.
    char name[] = "level.two.qvr";
    EXPECT_EQ(R0StripFileExtension(name), 5u);
    EXPECT_STREQ(name, "level");
}

// The record is a 20-byte head, a 28-byte description, an 8-byte track record and 4 sound bytes,
// 60 in all. Offsets inside the description count from its own start: track at 28, sound at 36.
TEST(RsRecord, SoundDescriptionIsConverted) {
    ArchiveBytes sound;
    sound.U32(0x01B00001u).U16(1).U16(2).U16(3).Zeros(2).U32(20).Zeros(4);
    sound.U32(0).U32(0xFFFFFFFFu).U32(0x00030001u).U32(8).U32(28).U32(4).U32(36); // description
    sound.U8(RS_RECORD_ANIM_CLIP).U8(5).U8(0).U8(0).U32(0); // track record, size 0
    sound.Raw(std::vector<uint8_t>{1, 2, 3, 4});
    std::vector<uint8_t> bytes = sound.Bytes();
    ASSERT_EQ(RsSoundResConvert(bytes.data(), uint32_t(bytes.size()), Big()), 0);
    R0SoundDescription description;
    std::memcpy(&description, bytes.data() + 20, sizeof description);
    EXPECT_EQ(description.fileOffset, -1);
    EXPECT_EQ(description.bankNameId, 0x00030001u);
    EXPECT_EQ(description.trackSize, 8u);
    EXPECT_EQ(description.length, 4u);
    EXPECT_EQ(description.dataOffset, 36u);
    EXPECT_EQ(RsReadU32(bytes.data()), 0x01B00001u);
    EXPECT_EQ(RsReadU32(bytes.data() + 12), 20u);
    EXPECT_TRUE(R0SoundDescriptionPrepare(reinterpret_cast<R0SoundDescription*>(bytes.data() + 20),
                                          uint32_t(bytes.size() - 20)));
    // At 30 bytes the head is whole but only 10 of the 28 description bytes are there.
    EXPECT_EQ(RsSoundResConvert(bytes.data(), 30, Big()), -3010);

    // Sound bytes that run past the element are refused when the record is converted.
    std::vector<uint8_t> past = sound.Bytes();
    past[20 + 27] = 37; // data offset 37 + length 4 > the 40 bytes after the head
    EXPECT_EQ(RsSoundResConvert(past.data(), uint32_t(past.size()), Big()), -3010);
}

// Three fixed layouts: 28 bytes of settings, 108 bytes of physics as one word and 26 floats, and a
// material list whose size depends on its count.
TEST(RsRecord, SettingsAndPhysics) {
    ArchiveBytes settings;
    settings.U16(1).U16(200).U16(3).U16(4).F32(0.25f).F32(8.0f).U32(0x01020304u).Zeros(8);
    std::vector<uint8_t> bytes = settings.Bytes();
    ASSERT_EQ(RsSoundSettingsResConvert(bytes.data(), 28, Big()), 0);
    EXPECT_EQ(RsReadU16(bytes.data() + 2), 200);
    float f;
    std::memcpy(&f, bytes.data() + 12, 4);
    EXPECT_EQ(f, 8.0f);
    // This word keeps its stored byte order, so a native read shows it reversed; the floats before
    // it are converted.
    EXPECT_EQ(RsReadU32(bytes.data() + 16), 0x04030201u); // left as stored
    EXPECT_EQ(RsSoundSettingsResConvert(bytes.data(), 27, Big()), -3010);

    ArchiveBytes physics;
    physics.U32(5);
    for (int i = 0; i < 26; ++i)
        physics.F32(float(i));
    bytes = physics.Bytes();
    ASSERT_EQ(RsPhysicsResConvert(bytes.data(), 108, Big()), 0);
    std::memcpy(&f, bytes.data() + 104, 4);
    EXPECT_EQ(f, 25.0f);
    EXPECT_EQ(RsPhysicsResConvert(bytes.data(), 100, Big()), -3010);

    // The material handler is reached through the table of form types and called directly. Its
    // answer to a short record is -3, not the -3010 of the converters above.
    const RsFormTypeInfo* row = nullptr;
    ASSERT_EQ(RsFormTypeFind(RsFormTypeGetTable(), 22, RsFourCC("MlFm"), &row), 0);
    ArchiveBytes materials;
    // A 16-byte head, then two entries of an id and twelve floats, 52 bytes each: 120 in all. The
    // last head word becomes 16, the offset of the first entry.
    materials.U32(1).U32(2).U32(2).U32(0xFFFFFFFFu); // the entry word, set when converted
    for (int i = 0; i < 2; ++i) {
        materials.U32(0x10 + i);
        for (int f = 0; f < 12; ++f)
            materials.F32(float(f));
    }
    bytes = materials.Bytes();
    EXPECT_EQ(row->handler(bytes.data(), uint32_t(bytes.size()) - 1, Big()), -3);
    EXPECT_EQ(bytes, materials.Bytes());
    ASSERT_EQ(row->handler(bytes.data(), uint32_t(bytes.size()), Big()), 0);
    EXPECT_EQ(RsReadU32(bytes.data() + 8), 2u);
    EXPECT_EQ(RsReadU32(bytes.data() + 12), 16u);
    EXPECT_EQ(RsReadU32(bytes.data() + 16 + 52), 0x11u);
    // Last float of the second entry: head 16, first entry 52, id 4, then eleven floats.
    std::memcpy(&f, bytes.data() + 16 + 52 + 4 + 44, 4);
    EXPECT_EQ(f, 11.0f);
}

} // namespace

namespace {

// Mutated records of every engine handler never make a handler step outside
// its element.
TEST_F(RsRecordFileTest, MutatedEngineRecordsStayInsideTheirElements) {
    // One valid record per type comes first, so that a changed byte meets real counts, sizes and
    // offsets instead of being refused at the outset.
    ArchiveBytes object;
    object.U16(RS_OBJ_SPHERE)
        .U16(0)
        .U16(1)
        .U16(0)
        .U32(0)
        .U32(0)
        .Zeros(92)
        .FourCC("PhFm")
        .U32(0x20000000u)
        .U32(0);
    ArchiveBytes group;
    group.U32(2).U32(0).U32(0);
    group.U32(0x40100000u).U16(RS_OBJ_LIGHT).U16(RS_MEMBER_HAS_DATA).Zeros(20).Zeros(128);
    group.U32(0x40100001u).U16(0).U16(0).Zeros(20);
    ArchiveBytes ui;
    ui.U32(2).U32(0).U32(0).Zeros(24).Raw(TextItem(true)).Raw(TextItem(false));
    ArchiveBytes level;
    level.Zeros(32).U32(1).StoredString("a.qvr");
    ArchiveBytes sound;
    sound.U32(0xFFFFFFFFu)
        .Zeros(16)
        .U32(0)
        .U32(0xFFFFFFFFu)
        .U32(0)
        .U32(8)
        .U32(28)
        .U32(4)
        .U32(36)
        .Zeros(12);
    // The word after the four leading bytes is stored in native order, so it is given as raw bytes
    // and not through U32.
    ArchiveBytes prepared;
    prepared.U8(11).U8(0).U8(0).U8(0).Raw(std::vector<uint8_t>{1, 0, 0, 0}).StoredString("x", 256);
    ArchiveWriter base;
    base.BeginCat();
    base.FormRecord("ObFm", ArchiveVersion(2, 0), 1, 0, {object});
    base.FormRecord("GrFm", ArchiveVersion(2, 0), 1, 0, {group});
    base.FormRecord("IfFm", ArchiveVersion(2, 0), 1, 0, {ui});
    base.FormRecord("LvFm", ArchiveVersion(2, 0), 1, 0, {level});
    base.FormRecord("SnFm", ArchiveVersion(2, 0), 1, 0, {sound});
    base.FormRecord("PtFm", ArchiveVersion(10, 0), 2, 0, {prepared});
    base.EndChunk();
    {
        SaveBytes(base.Bytes());
        EngineTableManager manager;
        // The unchanged archive must load; otherwise the rounds below would only exercise the
        // refusal of a bad base.
        ASSERT_EQ(Load(manager), 3002);
    }
    // A fixed seed makes the edits the same in each run, so a round that fails can be repeated.
    // The generator yields 15 bits at a time.
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    const char* types[] = {"ObFm", "GrFm", "IfFm", "LvFm", "SnFm", "PtFm"};
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = base.Bytes();
        for (int e = 0, edits = 1 + int(next() % 3); e < edits; ++e) {
            // Edits start behind the first 12 bytes, leaving the opening of the archive whole so
            // that damage reaches the records inside.
            const uint32_t at = 12 + next() % uint32_t(bytes.size() - 12);
            // Either a random byte or a flipped top bit. Flipping the first byte of a big-endian
            // count of 1 makes it 0x80000001, a good probe for sums that overflow.
            bytes[at] = next() % 2 ? uint8_t(next()) : uint8_t(bytes[at] ^ 0x80);
        }
        SaveBytes(bytes);
        EngineTableManager manager;
        // The result is ignored on purpose: an altered archive may load or be refused. What counts
        // is that loading and the lookups below stay within bounds, so the loop asserts nothing.
        Load(manager);
        for (const char* type : types) {
            RsResourceRequest request{RsFourCC(type), 0x20000000u, nullptr, 0};
            if (manager.FindRecord(&request, nullptr) == 0)
                manager.ReleaseRecord(&request);
        }
    }
}

} // namespace
