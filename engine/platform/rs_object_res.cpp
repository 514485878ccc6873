// Byte-order conversion and defaults of stored object, group and interface
// records.
//
// Layout read: a 16-byte object header {u16 class, u16, u16 sub-record count,
// u16, u32, u32 runtime flags}, then the class data, whose fields each class
// lists below by offset and kind (base 0-23, position 24-75, then the fields
// of the derived class from 76), then the 12-byte sub-record requests. A
// class converts its base class's fields first; offsets are from the start
// of the class data.
#include "engine/platform/rs_object_res.h"

#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_string.h"

#include <cstring>

namespace {

// Swaps the listed fields in place. Swapping a field twice would undo it, so a table must run only
// once over the same data, and bytes it does not list stay as stored.
void ConvertFields(uint8_t* data, const RsFieldInfo* fields, uint32_t count,
                   const UtEndian* converter) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* field = data + fields[i].offset;
        switch (fields[i].kind) {
        case RS_FIELD_U16:
            RsSwapU16(field, converter);
            break;
        case RS_FIELD_U32:
        case RS_FIELD_S32:
            RsSwapU32(field, converter);
            break;
        case RS_FIELD_F32:
            RsSwapF32(field, converter);
            break;
        case RS_FIELD_ID:
            RsIdFieldConvertAs(field, fields[i].formType, converter);
            break;
        case RS_FIELD_KEEP:
            break;
        }
    }
}

// Copied bytewise, so the offset needs no alignment.
void PutF32(uint8_t* data, uint32_t offset, float value) {
    std::memcpy(data + offset, &value, 4);
}

// These shorthands build one table row of offset, kind and form type; the form type is 0 except
// for ids.
#define F32(o)                                                                                     \
    { o, RS_FIELD_F32, 0 }
#define U32(o)                                                                                     \
    { o, RS_FIELD_U32, 0 }
#define S32(o)                                                                                     \
    { o, RS_FIELD_S32, 0 }
#define U16(o)                                                                                     \
    { o, RS_FIELD_U16, 0 }
#define KEEP(o)                                                                                    \
    { o, RS_FIELD_KEEP, 0 }
#define ID(o, type)                                                                                \
    { o, RS_FIELD_ID, RsFourCC(type) }
// Works on arrays only, not pointers. It stays defined after the shorthands are removed because
// RsUiItemIntGet uses it.
#define COUNT(a) uint32_t(sizeof a / sizeof a[0])

const RsFieldInfo kBase[] = {U16(0),         U16(2),         U32(4),        ID(8, "ScFm"),
                             ID(12, "ScFm"), ID(16, "ScFm"), ID(20, "DtFm")};
// Starts at 24, where the base fields end. The last row, at 74, is left unswapped and brings the
// data to 76 bytes.
const RsFieldInfo kPosition[] = {F32(24), F32(28),        F32(32), F32(36), F32(40),
                                 F32(44), F32(48),        F32(52), F32(56), F32(60),
                                 S32(64), ID(68, "PhFm"), U16(72), KEEP(74)};
const RsFieldInfo kDraw[] = {U32(76), U32(80)};
// Starts at 84, after the draw fields. Bytes 94-95 and 110-111 follow 16-bit fields and are not
// listed, so they keep their stored value.
const RsFieldInfo kAnim[] = {U32(84),  F32(88),  U16(92),  F32(96),
                             U32(100), F32(104), U16(108), F32(112)};
const RsFieldInfo kCamera[] = {U32(76),  S32(80),  S32(84),  U32(88),  U32(92),
                               F32(96),  F32(100), F32(104), F32(108), KEEP(112),
                               F32(116), F32(120), F32(124), F32(128), F32(132),
                               F32(136), F32(140), F32(144), F32(148), F32(152)};
const RsFieldInfo kLight[] = {U32(76),  F32(80),  F32(84),  F32(88),  F32(92),  F32(96), F32(100),
                              F32(104), F32(108), F32(112), F32(116), F32(120), F32(124)};
// World and sphere derive from draw, so their own fields begin at 84 and not at 76.
const RsFieldInfo kWorld[] = {F32(84), F32(88), F32(92), F32(96), KEEP(100)};
const RsFieldInfo kSphere[] = {F32(84), U32(88)};
const RsFieldInfo kEmitter[] = {U32(76)};
const RsFieldInfo kUnconverted[] = {KEEP(76)};

// Defaults are written in native order and must not be passed through Convert. The loop sets all
// bits in the four id fields at 8, 12, 16 and 20.
void BaseDefaults(uint8_t* d) {
    RsWriteU16(d, 32);
    RsWriteU16(d + 2, 4);
    for (uint32_t offset = 8; offset <= 20; offset += 4)
        RsWriteU32(d + offset, 0xFFFFFFFFu);
}
void PositionDefaults(uint8_t* d) {
    PutF32(d, 36, 1.0f);
    for (uint32_t offset = 52; offset <= 60; offset += 4)
        PutF32(d, offset, 1.0f);
    RsWriteU32(d + 64, 0xFFFFFFFFu);
    RsWriteU32(d + 68, 0xFFFFFFFFu);
}
void DrawDefaults(uint8_t* d) {
    RsWriteU32(d + 76, 1);
    RsWriteU32(d + 80, 0xFFFFFFFFu);
}
void AnimDefaults(uint8_t* d) {
    RsWriteU32(d + 84, 0xFFFFFFFFu);
    PutF32(d, 96, 1.0f);
    RsWriteU32(d + 100, 0xFFFFFFFFu);
    PutF32(d, 112, 1.0f);
}
// Replaces the 4 that BaseDefaults put at offset 2, which works only because base defaults are
// applied first. LightDefaults relies on the same order.
void CameraDefaults(uint8_t* d) {
    RsWriteU16(d + 2, 0);
    RsWriteU32(d + 76, 0xFFFFFFFFu);
    d[112] = 1;
}
void LightDefaults(uint8_t* d) {
    RsWriteU16(d + 2, 1);
}
void ZeroDefaults(uint8_t*) {} // the fields start at 0

// Each size covers the whole class data, base included, and is where a derived class starts its
// own fields: position ends at 76, draw at 84, and anim's last field at 112 gives 116. A field
// added to a class moves all classes derived from it.
const RsObjResInt g_base(nullptr, 24, kBase, COUNT(kBase), BaseDefaults);
const RsObjResInt g_position(&g_base, 76, kPosition, COUNT(kPosition), PositionDefaults);
const RsObjResInt g_draw(&g_position, 84, kDraw, COUNT(kDraw), DrawDefaults);
const RsObjResInt g_anim(&g_draw, 116, kAnim, COUNT(kAnim), AnimDefaults);
const RsObjResInt g_camera(&g_position, 156, kCamera, COUNT(kCamera), CameraDefaults);
const RsObjResInt g_light(&g_position, 128, kLight, COUNT(kLight), LightDefaults);
const RsObjResInt g_world(&g_draw, 104, kWorld, COUNT(kWorld), ZeroDefaults);
const RsObjResInt g_sphere(&g_draw, 92, kSphere, COUNT(kSphere), ZeroDefaults);
const RsObjResInt g_emitter(&g_position, 80, kEmitter, COUNT(kEmitter), ZeroDefaults);
const RsObjResInt g_spline(&g_position, 80, kUnconverted, COUNT(kUnconverted), ZeroDefaults);
const RsObjResInt g_group(&g_position, 80, kUnconverted, COUNT(kUnconverted), ZeroDefaults);

// The index is the class number stored in the records, so reordering the entries would convert
// stored objects with another class's fields.
const RsObjResInt* const g_classes[RS_OBJECT_CLASS_COUNT] = {
    &g_base,  &g_position, &g_draw,    &g_anim,   &g_camera, &g_light,
    &g_world, &g_sphere,   &g_emitter, &g_spline, &g_group};

// Interface items.
const RsFieldInfo kItem[] = {U32(0), U32(4), U32(8), S32(12), S32(16)};
// The first five rows match the plain item's. The last field at 84 ends the data at 88 bytes, the
// size given to g_text below.
const RsFieldInfo kText[] = {U32(0),  U32(4),  U32(8),  S32(12), S32(16), ID(20, "FtFm"),
                             U32(24), U32(28), U32(32), F32(36), F32(40), F32(44),
                             F32(48), F32(52), F32(56), F32(60), F32(64), U32(68),
                             S32(72), S32(76), S32(80), S32(84)};
// The text fields with one more word at 88, which makes 92 bytes.
const RsFieldInfo kEdit[] = {U32(0),  U32(4),  U32(8),  S32(12), S32(16), ID(20, "FtFm"),
                             U32(24), U32(28), U32(32), F32(36), F32(40), F32(44),
                             F32(48), F32(52), F32(56), F32(60), F32(64), U32(68),
                             S32(72), S32(76), S32(80), S32(84), U32(88)};

// The flag says whether a 4-byte text slot follows the data; the size given here does not count
// that slot.
const RsUiItemInt g_item(20, false, kItem, COUNT(kItem));
const RsUiItemInt g_text(88, true, kText, COUNT(kText));
const RsUiItemInt g_edit(92, true, kEdit, COUNT(kEdit));
const RsUiItemInt g_media(20, false, kItem, COUNT(kItem));
const RsUiItemInt g_shockwave(20, false, kItem, COUNT(kItem));
// Indexed by the stored item type, so the order is part of the record format.
const RsUiItemInt* const g_items[] = {&g_item, &g_text, &g_edit, &g_media, &g_shockwave};

#undef F32
#undef U32
#undef S32
#undef U16
#undef KEEP
#undef ID

// A stored value read in native order without changing it.
uint16_t Stored16(const uint8_t* field, const UtEndian* converter) {
    uint16_t value = RsReadU16(field);
    converter->SwapU16(&value);
    return value;
}
uint32_t Stored32(const uint8_t* field, const UtEndian* converter) {
    uint32_t value = RsReadU32(field);
    converter->SwapU32(&value);
    return value;
}

// The walkers below run twice over a record: first to check that every part
// fits (apply false, nothing written), then to convert it. Each returns the
// bytes of what it walked, or 0 when it does not fit.

uint32_t WalkMember(uint8_t* member, uint32_t available, const UtEndian* converter, bool apply) {
    if (available < RS_MEMBER_SIZE)
        return 0;
    // Class and flags are read before anything is swapped, so both passes see the same stored
    // values and return the same size.
    const uint16_t objectClass = Stored16(member + 4, converter);
    const uint16_t flags = Stored16(member + 6, converter);
    uint32_t size = RS_MEMBER_SIZE;
    const RsObjResInt* classData = nullptr;
    if (flags & RS_MEMBER_HAS_DATA) {
        classData = RsObjResIntGet(objectClass);
        // Compared by subtraction, after the test above has ruled out a negative difference. A
        // base-class member with data takes RS_MEMBER_SIZE + 24 bytes.
        if (classData == nullptr || available - RS_MEMBER_SIZE < classData->GetDataSize())
            return 0;
        size += classData->GetDataSize();
    }
    if (apply) {
        RsMemberRecordConvert(member, converter);
        if (classData != nullptr)
            classData->Convert(member + RS_MEMBER_SIZE, converter);
    }
    return size;
}

// An item is a header, the class data and, for text types, a text slot. A string record may follow
// a text type; a member record must follow a plain item.
uint32_t WalkItem(uint8_t* item, uint32_t available, const UtEndian* converter, bool apply) {
    if (available < RS_UI_ITEM_HEADER)
        return 0;
    const uint16_t type = Stored16(item, converter);
    // Media and Flash items are not instantiated and never stored.
    const RsUiItemInt* info = type <= RS_UI_EDIT ? RsUiItemIntGet(type) : nullptr;
    if (info == nullptr)
        return 0;
    // The fixed part: a text item takes the header + 88 + 4 bytes, a plain item the header + 20
    // with no slot.
    uint32_t size = RS_UI_ITEM_HEADER + info->GetDataSize() + (type == RS_UI_ITEM ? 0 : 4);
    if (available < size)
        return 0;
    // The flags are the first word of the class data.
    const uint32_t flags = Stored32(item + RS_UI_ITEM_HEADER, converter);
    const uint32_t textAt = size;
    uint32_t textSize = 0;
    if (type != RS_UI_ITEM && (flags & RS_UI_HAS_TEXT)) {
        // The string record is still in stored order here, so the check needs the converter.
        textSize = RsStringRecordCheck(item + textAt, available - textAt, converter);
        if (textSize == 0)
            return 0;
    }
    uint32_t memberSize = 0;
    if (type == RS_UI_ITEM) {
        // Always a dry walk, even when converting: it gives the size before the apply block below
        // changes the member.
        memberSize = WalkMember(item + size, available - size, converter, false);
        if (memberSize == 0)
            return 0;
    }
    // Everything read in stored order has been taken above; from here on the bytes change.
    if (apply) {
        RsSwapU16(item, converter);
        RsSwapU16(item + 2, converter);
        info->Convert(item + RS_UI_ITEM_HEADER, converter);
        // The slot gets the string's offset from the start of the item, in native order, or 0 for
        // none. GetRecordSize and GetText compare it with the size of the fixed part.
        if (type != RS_UI_ITEM)
            RsWriteU32(info->GetTextSlot(item), textSize != 0 ? textAt : 0);
        if (textSize != 0)
            UtEndianSwapStringRecord(item + textAt, available - textAt, converter);
        if (memberSize != 0)
            WalkMember(item + size, available - size, converter, true);
    }
    return size + textSize + memberSize;
}

} // namespace

// Clears the base fields too, so the defaults need to write only values other than 0.
void RsObjResInt::InitDefaults(void* data) const {
    std::memset(data, 0, m_dataSize);
    ApplyDefaults(static_cast<uint8_t*>(data));
}

// Goes to the root first, so a derived class can override what its base has set.
void RsObjResInt::ApplyDefaults(uint8_t* data) const {
    if (m_base != nullptr)
        m_base->ApplyDefaults(data);
    m_defaults(data);
}

// Converts the class's own fields, then goes up the chain, for example anim, draw, position, base.
// The tables along a chain share no offset, so no field is swapped twice.
void RsObjResInt::Convert(void* data, const UtEndian* converter) const {
    ConvertFields(static_cast<uint8_t*>(data), m_fields, m_fieldCount, converter);
    if (m_base != nullptr)
        m_base->Convert(data, converter);
}

// Needs a converted element, because the count is read in native order. A count of 0 gives null
// and not a pointer past the class data.
void* RsObjResInt::GetSubRecords(void* element) const {
    uint8_t* bytes = static_cast<uint8_t*>(element);
    return RsReadU16(bytes + 4) == 0 ? nullptr : bytes + RS_OBJECT_HEADER + m_dataSize;
}

const RsObjResInt* RsObjResIntGet(uint32_t objectClass) {
    return objectClass < RS_OBJECT_CLASS_COUNT ? g_classes[objectClass] : nullptr;
}

// Clears the class data only; the item header and text slot are left to the caller.
void RsUiItemInt::InitDefaults(void* data) const {
    std::memset(data, 0, m_dataSize);
}

// The header and text slot lie outside the table; WalkItem converts them.
void RsUiItemInt::Convert(void* data, const UtEndian* converter) const {
    ConvertFields(static_cast<uint8_t*>(data), m_fields, m_fieldCount, converter);
}

void* RsUiItemInt::GetTextSlot(void* item) const {
    return m_hasText ? static_cast<uint8_t*>(item) + RS_UI_ITEM_HEADER + m_dataSize : nullptr;
}

// Measures an item that is already converted, and returns 0 when it does not fit in the available
// bytes.
uint32_t RsUiItemInt::GetRecordSize(const void* item, uint32_t available) const {
    const uint8_t* bytes = static_cast<const uint8_t*>(item);
    const uint32_t size = RS_UI_ITEM_HEADER + m_dataSize + (m_hasText ? 4 : 0);
    if (available < size)
        return 0;
    // The text word, not the flag, says whether a stored string follows:
    // the flag follows the texts given later.
    const uint32_t word = m_hasText ? RsReadU32(bytes + size - 4) : 0;
    if (word == 0)
        return size;
    // The string can only start right after the fixed part, so a slot other than 0 or that size
    // marks a bad record.
    if (word != size)
        return 0;
    // No converter is passed because the string record is in native order by now.
    const uint32_t text = RsStringRecordCheck(bytes + size, available - size, nullptr);
    return text == 0 ? 0 : size + text;
}

namespace {

// Texts given with SetText, in the record side table under the item.
const RsRecord* TextKey(const void* item) {
    // The item's address is the key, so a given text belongs to the item at that address and does
    // not follow a copy of it.
    return static_cast<const RsRecord*>(item);
}

void SetItemFlag(void* item, bool on) {
    uint8_t* flags = static_cast<uint8_t*>(item) + RS_UI_ITEM_HEADER;
    // The other flag bits are kept.
    const uint32_t value = RsReadU32(flags);
    RsWriteU32(flags, on ? (value | RS_UI_HAS_TEXT) : (value & ~RS_UI_HAS_TEXT));
}

// Frees a text given before and clears the item's text flag.
void DropGivenText(void* item) {
    // The table entry is cleared before the block is freed, so the table never names freed memory.
    if (void* old = RsRecordGetNative(TextKey(item))) {
        RsRecordSetNative(TextKey(item), nullptr);
        R0MemFree(old);
    }
    // Clearing the flag also hides a text stored in the record, since GetText tests the flag
    // first.
    SetItemFlag(item, false);
}

} // namespace

// A text given later wins over the stored one. The result points to a string record, header first,
// and one that was given is valid only until the text is next set or dropped.
const void* RsUiItemInt::GetText(const void* item) const {
    const uint8_t* bytes = static_cast<const uint8_t*>(item);
    if (!m_hasText || !(RsReadU32(bytes + RS_UI_ITEM_HEADER) & RS_UI_HAS_TEXT))
        return nullptr;
    if (const void* given = RsRecordGetNative(TextKey(item)))
        return given;
    const uint32_t size = RS_UI_ITEM_HEADER + m_dataSize + 4;
    return RsReadU32(bytes + size - 4) == size ? bytes + size : nullptr;
}

int32_t RsUiItemInt::SetText(void* item, const UtString& text) const {
    if (!m_hasText)
        return RS_ERR_NULL;
    // The old text goes first, so when the allocation below fails the item is left with no text.
    DropGivenText(item);
    uint32_t encoding = R0_TEXT_ANSI;
    const char* characters = UtStrGetRawChars(text.Buffer(), &encoding);
    // The length counts bytes. Two bytes are added for a terminator that also suits UTF-16, then
    // the sum is rounded up to 4: length 5 gives 8, length 7 gives 12.
    const uint32_t length = UtStrGetLength(text.Buffer());
    // Room for the characters and a terminator, in whole words.
    const uint32_t capacity = (length + 2 + 3) & ~3u;
    uint8_t* block =
        static_cast<uint8_t*>(R0MemAlloc(uint32_t(sizeof(RsStringRecordHeader)) + capacity));
    if (block == nullptr)
        return RS_ERR_NO_MEMORY;
    const RsStringRecordHeader header{0, encoding, 1, length, capacity, 0};
    std::memcpy(block, &header, sizeof header);
    // Clearing the whole room supplies the terminator and leaves no undefined padding bytes.
    std::memset(block + sizeof header, 0, capacity);
    if (length != 0)
        std::memcpy(block + sizeof header, characters, length);
    RsRecordSetNative(TextKey(item), block);
    // Set only once the block is in the table, so GetText finds it as soon as the flag is on.
    SetItemFlag(item, true);
    return 0;
}

int32_t RsUiItemInt::SetText(void* item, const void* characters, uint32_t length,
                             uint32_t encoding) const {
    if (!m_hasText)
        return RS_ERR_NULL;
    // Null characters remove the text and count as success.
    if (characters == nullptr) {
        DropGivenText(item);
        return 0;
    }
    // Tested before anything changes, so an unknown encoding leaves the current text in place.
    if (encoding != R0_TEXT_ANSI && encoding != R0_TEXT_UTF8 && encoding != R0_TEXT_UTF16)
        return RS_ERR_NULL;
    UtString text;
    UtStrSetBytes(text.Buffer(), characters, length, encoding);
    // An empty result from a non-empty input means the copy failed. The old text is dropped here
    // too, as in the other SetText when memory runs out.
    if (length != 0 && UtStrGetLength(text.Buffer()) == 0) {
        DropGivenText(item);
        return RS_ERR_NO_MEMORY; // the copy could not be made
    }
    return SetText(item, text);
}

// Gives an entry for all five types, including those WalkItem refuses in stored records.
const RsUiItemInt* RsUiItemIntGet(uint32_t type) {
    return type < COUNT(g_items) ? g_items[type] : nullptr;
}

// Keeps no mark of its own that it has run. Stored groups and interfaces are protected by the
// runtime flag in their headers; other callers must convert a member only once.
void RsMemberRecordConvert(void* record, const UtEndian* converter) {
    uint8_t* member = static_cast<uint8_t*>(record);
    RsIdFieldConvert(member, converter);
    RsSwapU16(member + 4, converter);
    RsSwapU16(member + 6, converter);
    RsIdFieldConvert(member + 8, converter);
    RsSwapU32(member + 12, converter);
    RsIdFieldConvert(member + 16, converter);
    RsSwapU32(member + 20, converter);
    RsSwapF32(member + 24, converter);
}

// The counterpart of WalkMember for converted members: class and flags are read in native order.
uint32_t RsMemberRecordSize(const void* member, uint32_t available) {
    const uint8_t* bytes = static_cast<const uint8_t*>(member);
    if (available < RS_MEMBER_SIZE)
        return 0;
    if (!(RsReadU16(bytes + 6) & RS_MEMBER_HAS_DATA))
        return RS_MEMBER_SIZE;
    const RsObjResInt* classData = RsObjResIntGet(RsReadU16(bytes + 4));
    if (classData == nullptr || available - RS_MEMBER_SIZE < classData->GetDataSize())
        return 0;
    return RS_MEMBER_SIZE + classData->GetDataSize();
}

int32_t RsObjectResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = static_cast<uint8_t*>(element);
    if (length < RS_OBJECT_HEADER)
        return RS_ERR_CONVERT;
    // The flag word is tested as it lies in memory, because this code writes it in native order.
    // Without the test, a second call would swap the fields back.
    if (RsReadU32(bytes + 12) & RS_RUNTIME_HEADER)
        return 0; // converted already (shared element)
    const RsObjResInt* info = RsObjResIntGet(Stored16(bytes, converter));
    if (info == nullptr)
        return RS_ERR_UNKNOWN_CLASS;
    const uint32_t count = Stored16(bytes + 4, converter);
    // The whole size is checked before the first write, so a rejected element is unchanged. A base
    // object with two sub-records needs 16 + 24 + 2 * 12 = 64 bytes.
    if (uint64_t(info->GetElementSize()) + uint64_t(count) * RS_SUBRECORD_SIZE > length)
        return RS_ERR_CONVERT;
    for (uint32_t offset = 0; offset <= 6; offset += 2)
        RsSwapU16(bytes + offset, converter);
    RsSwapU32(bytes + 8, converter);
    // The stored value of this word is replaced, not swapped.
    RsWriteU32(bytes + 12, RS_RUNTIME_HEADER);
    info->Convert(bytes + RS_OBJECT_HEADER, converter);
    RsWriteU32(bytes + 12, RS_RUNTIME_HEADER | RS_RUNTIME_CLASS_DATA);
    uint8_t* sub = bytes + info->GetElementSize();
    for (uint32_t i = 0; i < count; ++i, sub += RS_SUBRECORD_SIZE) {
        // Of the 12 bytes, the code at 0 and the id at 4 are converted; the last four stay as
        // stored.
        RsSwapFourCC(sub);
        RsIdFieldConvert(sub + 4, converter);
    }
    return 0;
}

int32_t RsGroupResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = static_cast<uint8_t*>(element);
    if (length < 12)
        return RS_ERR_CONVERT;
    if (RsReadU32(bytes + 4) & RS_RUNTIME_HEADER)
        return 0;
    const uint32_t count = Stored32(bytes, converter);
    // The first pass only checks, so a member that does not fit leaves the whole group
    // unconverted.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t at = 12;
        for (uint32_t i = 0; i < count; ++i) {
            // A walk never returns more than it was offered, so length - at cannot go below 0. A
            // count too large for the data ends in a 0 when the bytes run out.
            const uint32_t size = WalkMember(bytes + at, length - at, converter, pass == 1);
            if (size == 0)
                return RS_ERR_CONVERT; // only in the checking pass
            at += size;
        }
    }
    // The header is changed last, after all members are converted; the word at 8 stays as stored.
    RsSwapU32(bytes, converter);
    RsWriteU32(bytes + 4, RS_RUNTIME_HEADER | RS_RUNTIME_CLASS_DATA | RS_RUNTIME_MEMBERS);
    return 0;
}

int32_t RsInterfaceResConvert(void* element, uint32_t length, const UtEndian* converter) {
    uint8_t* bytes = static_cast<uint8_t*>(element);
    // The items start at 36, after the 12-byte header and 24 bytes of interface fields.
    constexpr uint32_t kItems = 12 + 24;
    if (length < kItems)
        return RS_ERR_CONVERT;
    if (RsReadU32(bytes + 4) & RS_RUNTIME_HEADER)
        return 0;
    const uint32_t count = Stored32(bytes, converter);
    // Checks all items before converting any, as RsGroupResConvert does with members. A count of 0
    // is valid and converts just the header and interface fields.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t at = kItems;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t size = WalkItem(bytes + at, length - at, converter, pass == 1);
            if (size == 0)
                return RS_ERR_CONVERT;
            at += size;
        }
    }
    RsSwapU32(bytes, converter);
    RsSwapU32(bytes + 12, converter);
    // The only id among the interface fields; it is converted for a fixed form type, while its
    // neighbours are plain words.
    RsIdFieldConvertAs(bytes + 16, RsFourCC("IfFm"), converter);
    RsSwapU32(bytes + 20, converter);
    RsSwapU32(bytes + 24, converter);
    RsSwapU32(bytes + 28, converter);
    RsSwapU32(bytes + 32, converter);
    // Marks the element as converted, so that a repeated call returns at the test above.
    RsWriteU32(bytes + 4, RS_RUNTIME_HEADER);
    return 0;
}
