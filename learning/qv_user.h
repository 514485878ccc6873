// One open player record of the user database.
//
// A record is a dynamic container of the database's record store, named by
// its record name ("QVU" and four digits for a child, "QVUGlobalUser" for
// the record shared by all children). It holds the dynamic containers
// "User" (the child's attributes), "Curriculum" (lessons and skills) and
// "Products" (per product, a dynamic container named by the product's name,
// with static containers of sub paths below it), and, while it is open for
// writing, the static in-use marker "Log". A QVUser resolves container
// paths inside its record and reads and writes values there; writes reach
// the disk only with Save, file by file, each file old or new, never
// partial.
#pragma once

#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class UtDict;
class UtVariant;

// Result codes of the user database and its records.
enum : int32_t {
    QV_ERR_CONTAINERS_MISSING = -5, // the record or one of its three containers is missing
    QV_ERR_NO_RECORD_NAME = -6,     // no free record name
    QV_ERR_IN_USE = -1000,          // "Log" present: another opener, or a run that did not close
    QV_ERR_UNKNOWN_USER = -1001,    // unknown name and creation not allowed
    QV_ERR_NO_INDEX = -1002,        // the index cannot be found after a reload
    QV_ERR_ADDING = -1003,
    QV_ERR_LOG_REMAINS = -10004, // Close: the "Log" could not be removed          // a child is
                                 // being added elsewhere, or the name exists
};

class QVUser {
  public:
    // A record of the store, not yet opened (Verify or CreateContainers
    // opens it). The open time is the calendar time now; the open count 1.
    QVUser(UtData* database, const UtString& userName, const UtString& recordName, bool readOnly);
    // Releases the record container from the store's memory, saving it
    // first when it is writable and dirty.
    ~QVUser();
    QVUser(const QVUser&) = delete;
    QVUser& operator=(const QVUser&) = delete;

    void GetName(UtStrFixed<256>* out) const;
    void GetRecordName(UtStrFixed<256>* out) const;
    const UtString& Name() const { return m_userName; }
    const UtString& RecordName() const { return m_recordName; }

    // Creates what is missing of the record container and its "User",
    // "Curriculum" and "Products"; never removes anything. Marks the record
    // dirty. False when one cannot be made (a read-only record makes none).
    bool CreateContainers();
    // 0; QV_ERR_CONTAINERS_MISSING when the record or one of its three
    // containers is missing (or is not a directory); for a writable record
    // QV_ERR_IN_USE when "Log" exists, else "Log" is made. Save runs at the
    // end in every case.
    int32_t Verify();
    // 0 for a read-only or clean record; else the record's files are
    // written and a non-negative result clears the dirty flag.
    int32_t Save();
    // Saves, and once the save succeeded removes "Log" (writable records).
    // The save's result, or QV_ERR_LOG_REMAINS when "Log" could not be removed.
    int32_t RemoveLogAndSave();

    // The containers of a path "a:b:c" below parent, each existing one
    // taken and, with create, each missing one made (dynamic when dynamic
    // is set, which needs a dynamic parent). An empty last component after
    // ":" is ignored. Null for an empty path, a component that is not a
    // safe name (nothing is then touched), or one that cannot be found or
    // made.
    UtDict* ResolveContainerPath(UtDict* parent, const UtString& path, bool dynamic,
                                 bool create = true);
    // The top container ("User" or "Products") below the record, then each
    // given path (null: none): the first two dynamic, the third static.
    UtDict* ResolveProductPath(const UtString& top, const UtString* first, const UtString* second,
                               const UtString* third, bool create = true);

    // "User", then path (static). Row -1 is the container's own entry.
    // Reads leave out unchanged unless a value of any type is found; they
    // make no container. Writes of a read-only record are refused.
    bool GetAttribute(const UtString& path, UtKeyId keyId, UtVariant& out, int32_t recordIndex);
    bool SetAttribute(const UtString& path, UtKeyId keyId, const UtVariant& value,
                      int32_t recordIndex);
    // "Products", then productName (dynamic), then subPath (static).
    bool GetProductData(const UtString& productName, const UtString& subPath, UtKeyId keyId,
                        UtVariant& out, int32_t recordIndex);
    bool SetProductData(const UtString& productName, const UtString& subPath, UtKeyId keyId,
                        const UtVariant& value, int32_t recordIndex);

    UtDict* GetRecordContainer() const { return m_record; }
    int64_t GetOpenTime() const { return m_openTime; }
    uint16_t GetOpenCount() const { return m_openCount; }
    void SetOpenCount(uint16_t count) { m_openCount = count; }
    bool IsDirty() const { return m_dirty; }
    // Marks the record changed in place (through GetStore), so the next
    // save writes it.
    void MarkDirty() { m_dirty = true; }
    // The database's record store the record lives in.
    UtData* GetStore() const { return m_database; }
    bool IsReadOnly() const { return m_readOnly; }
    // A record whose last close failed to save: kept open by the database
    // until a later close succeeds.
    bool IsHeld() const { return m_held; }
    void SetHeld(bool held) { m_held = held; }

  private:
    UtDict* FindRecord();
    bool Read(UtDict* container, UtKeyId keyId, UtVariant& out, int32_t recordIndex);
    bool Write(UtDict* container, UtKeyId keyId, const UtVariant& value, int32_t recordIndex);
    UtString ChildPath(const char* child) const;
    bool HasChild(const char* child);

    UtStrFixed<256> m_userName;
    UtData* m_database;
    UtStrFixed<256> m_recordName;
    UtDict* m_record;
    UtData m_working;
    int64_t m_openTime;
    uint16_t m_openCount;
    bool m_dirty;
    bool m_readOnly;
    bool m_held;
};
