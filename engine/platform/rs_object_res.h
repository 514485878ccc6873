// Stored object, group and interface records and the per-class interfaces
// that convert them and fill their defaults.
//
// An object element is a 16-byte header {u16 class, u16, u16 sub-record
// count, u16, u32, u32 runtime flags}, the class data of its class and the
// sub-record list (12-byte resource requests). Each class's data starts with
// its base class's fields.
#pragma once

#include "engine/platform/rs_record.h"

#include <cstdint>

class UtString;

constexpr uint32_t RS_OBJECT_HEADER = 16;
constexpr uint32_t RS_SUBRECORD_SIZE = 12;
constexpr uint32_t RS_MEMBER_SIZE = 28;
constexpr uint32_t RS_OBJECT_CLASS_COUNT = 11;
constexpr uint16_t RS_MEMBER_HAS_DATA = 0x2;

enum : uint16_t {
    RS_OBJ_BASE = 0,
    RS_OBJ_POSITION = 1,
    RS_OBJ_DRAW = 2,
    RS_OBJ_ANIM = 3,
    RS_OBJ_CAMERA = 4,
    RS_OBJ_LIGHT = 5,
    RS_OBJ_WORLD = 6,
    RS_OBJ_SPHERE = 7,
    RS_OBJ_EMITTER = 8,
    RS_OBJ_SPLINE = 9,
    RS_OBJ_GROUP = 10,
};

// A field of stored class data: how it is converted.
enum RsFieldKind : uint8_t {
    RS_FIELD_U16,
    RS_FIELD_U32,
    RS_FIELD_S32,
    RS_FIELD_F32,
    RS_FIELD_ID,   // resource id of the field's form type
    RS_FIELD_KEEP, // not converted
};

struct RsFieldInfo {
    uint16_t offset;
    RsFieldKind kind;
    uint32_t formType; // RS_FIELD_ID
};

class RsObjResInt {
  public:
    RsObjResInt(const RsObjResInt* base, uint32_t dataSize, const RsFieldInfo* fields,
                uint32_t fieldCount, void (*defaults)(uint8_t* data))
        : m_base(base), m_dataSize(dataSize), m_fields(fields), m_fieldCount(fieldCount),
          m_defaults(defaults) {}
    virtual ~RsObjResInt() = default;

    // Fills the class data (GetDataSize bytes) with the class's defaults.
    virtual void InitDefaults(void* data) const;
    // Converts this class's fields, then its base class's.
    virtual void Convert(void* data, const UtEndian* converter) const;
    // The element's sub-record list, or null when its count is 0.
    virtual void* GetSubRecords(void* element) const;
    virtual uint32_t GetElementSize() const { return RS_OBJECT_HEADER + m_dataSize; }
    virtual uint32_t GetDataSize() const { return m_dataSize; }

  private:
    void ApplyDefaults(uint8_t* data) const; // base first, over zeros
    const RsObjResInt* m_base;
    uint32_t m_dataSize;
    const RsFieldInfo* m_fields;
    uint32_t m_fieldCount;
    void (*m_defaults)(uint8_t* data);
};

// The interface of an object class, or null for a class above 10.
const RsObjResInt* RsObjResIntGet(uint32_t objectClass);

// Interface items: an 8-byte item header {u16 type, u16, 4 bytes}, the
// type's data, for text and edit items a text word (the offset of the
// item's stored string from the item, 0 for none) and, with item flag 0x10,
// the stored string.
//
// The text word describes the record's layout and never changes after
// conversion. A text given later with SetText lives outside the record, in
// a block of the heap current when it was set, kept in the record side
// table (RsRecordSetNative) under the item's address: the record is never
// written a pointer, and its walk (GetRecordSize) still counts the stored
// string it holds. Such a text goes when it is replaced, when SetText is
// given no text, or when its heap is reset (RsRecordForgetHeap); the item
// must stay where it is while it has one.
enum : uint16_t {
    RS_UI_ITEM = 0,
    RS_UI_TEXT = 1,
    RS_UI_EDIT = 2,
    RS_UI_MEDIA = 3,
    RS_UI_SHOCKWAVE = 4,
};
constexpr uint32_t RS_UI_ITEM_HEADER = 8;
constexpr uint32_t RS_UI_HAS_TEXT = 0x10;

class RsUiItemInt {
  public:
    RsUiItemInt(uint32_t dataSize, bool hasText, const RsFieldInfo* fields, uint32_t fieldCount)
        : m_dataSize(dataSize), m_hasText(hasText), m_fields(fields), m_fieldCount(fieldCount) {}
    virtual ~RsUiItemInt() = default;

    virtual void InitDefaults(void* data) const;
    virtual void Convert(void* data, const UtEndian* converter) const;
    // The item's text word, or null for items without text.
    virtual void* GetTextSlot(void* item) const;
    // Replaces the item's text (flag 0x10 cleared, a text set before freed)
    // with a copy of the characters (`length` bytes in the encoding), or
    // with none when `characters` is null; flag 0x10 is then set. 0, -3 for
    // an item without text or an unknown encoding (nothing changed), -4
    // without memory (the item is left without text).
    virtual int32_t SetText(void* item, const void* characters, uint32_t length,
                            uint32_t encoding) const;
    virtual int32_t SetText(void* item, const UtString& text) const;
    virtual uint32_t GetDataSize() const { return m_dataSize; }
    // Bytes of the item, its stored string included (native order); 0 when
    // the item does not fit `available` bytes.
    virtual uint32_t GetRecordSize(const void* item, uint32_t available) const;
    // The item's text as a stored string record in native order: the one
    // SetText gave, else the one in the record; null when flag 0x10 is
    // clear or there is no text.
    const void* GetText(const void* item) const;

  private:
    uint32_t m_dataSize;
    bool m_hasText;
    const RsFieldInfo* m_fields;
    uint32_t m_fieldCount;
};

// The interface of an item type, or null for a type above 4.
const RsUiItemInt* RsUiItemIntGet(uint32_t type);

// Converts the 28 bytes of a member record (not its class data): object
// record id, class, flags, instance id, instance-name key, parent instance
// id, parent node, position on the parent spline.
void RsMemberRecordConvert(void* member, const UtEndian* converter);
// Bytes of a member record in native order with its class data; 0 when it
// does not fit or names a class above 10 with class data.
uint32_t RsMemberRecordSize(const void* member, uint32_t available);
