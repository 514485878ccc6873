// Hierarchical data records: the record object.
//
// A record is a tree of containers (UtDict) below its root, with the file
// location, the path of its file or directory (empty until loaded or opened),
// a read-only flag and the status of the opening constructor. A container
// that holds "__table" (its rows, a UtTable) and "__schema" (key id -> column
// index) is static; "__name" holds its name and "__parent" (a pointer) its
// parent container, null for the root.
#pragma once

#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_result.h"
#include "engine/util/ut_string.h"

#include <cstdint>

// Results of reading and writing a record's files, beside the library's own
// (ut_result.h).
enum : int32_t {
    UT_DATA_ERR_NOT_OPENED = -10002,    // no container, or the file cannot be opened
    UT_DATA_ERR_NOTHING_READ = -10003,  // the file is empty or could not be read whole
    UT_DATA_ERR_NOT_WRITTEN = -10004,   // read-only, or the write failed
    UT_DATA_ERR_NOT_FLATTENED = -10005, // the tree cannot be made a flat record
    UT_DATA_ERR_NO_DIRECTORY = -10006,  // a dynamic container's folder cannot be made
};

// Key ids of the reserved container keys, computed on first use.
struct UtDataReservedKeys {
    UtKeyId table;  // "__table"
    UtKeyId schema; // "__schema"
    UtKeyId name;   // "__name"
    UtKeyId parent; // "__parent"
};
const UtDataReservedKeys& UtDataGetReservedKeys();

// Makes container static: an existing "__table" or "__schema" is kept, a
// missing one is created empty; "__name" and "__parent" are set.
void UtDataInitStaticContainer(UtDict* parent, UtDict& container, const UtString& name);

// Sets "__name" and "__parent" (replacing values of another type).
void UtDataSetNameAndParent(UtDict& container, const UtString& name, UtDict* parent);

// True when the entry is a child container: a dictionary that holds both
// "__name" and "__parent".
bool UtDataIsChildContainer(const UtVariant& entry);

// Points the "__parent" of every child container below container (at any
// depth) at the container that really holds it.
void UtDataRelinkParents(UtDict& container);

// True when the name may become a path component: not empty, not "." or
// "..", and without "/", "\\", ":" or NUL.
bool UtDataIsSafeName(const UtString& name);

// Reads a dict record file into container (emptied first unless keep). 0;
// -10002 the file cannot be opened; -10003 it could not be read whole;
// -3010 or -3 a malformed record, -4 without memory: then the container is
// untouched. Child containers read point at their real parents.
int32_t UtDataReadFile(uint32_t location, const UtString& path, UtDict* container, bool keep);
// Writes the container as a big-endian dict record file that replaces the
// old one in one step. 0; -10005 the container cannot be flattened; -10004
// the file was not written whole (the old file stays as it was).
int32_t UtDataWriteFile(uint32_t location, const UtString& path, const UtDict& container);

class UtData {
  public:
    class UtContainerIterator {
      public:
        virtual void First() = 0;
        virtual void Next() = 0;
        virtual bool IsDone() const = 0;
        virtual void GetName(UtString* out) const = 0;
        virtual UtDict* GetContainer() = 0;
        // True when the current child is a directory (a dynamic child on
        // disk); children of a static container never are.
        virtual bool IsDirectory() const = 0;
        virtual ~UtContainerIterator() = default;
    };
    // Plain fields of a container in ascending key order: no child
    // containers, tables, "__name" or "__parent".
    class UtKeyIterator {
      public:
        explicit UtKeyIterator(UtDict* container);
        virtual void First();
        virtual void Next();
        virtual bool IsDone() const;
        virtual UtKeyId GetKey() const;
        virtual ~UtKeyIterator() = default;

      private:
        void Skip();
        UtDict* m_container;
        UtDict::Iterator m_at;
        bool m_started;
    };

    // Empty static root named "Root", location 0, empty path, writable,
    // status 0.
    UtData();
    // Load, then, when nothing was found and create is set, a new dynamic
    // record whose directory is made (status -10004 when that fails).
    // Without create, a record found nowhere is an empty static one (-5).
    UtData(uint32_t location, const UtString* subPath, const UtString& name, bool create,
           bool readOnly);
    // Deep copy of the tree with location, path, read-only flag and status.
    UtData(const UtData& other);
    virtual ~UtData();
    // Copies the tree, location and path; the read-only flag and the status
    // stay. The copy is built before the old tree goes.
    UtData& operator=(const UtData& other);

    UtDict& GetRootContainer() { return m_root; }
    const UtDict& GetRootContainer() const { return m_root; }
    uint32_t GetLocation() const { return m_location; }
    const UtString& GetPath() const { return m_path; }
    bool IsReadOnly() const { return m_readOnly; }
    int32_t GetStatus() const { return m_status; }

    // Exchanges tree, location and path with other (read-only flag and
    // status stay); children keep pointing at their containers.
    void SwapContents(UtData& other);

    // --- Whole record (ut_data_store.cpp) ---
    // The file at (location, [subPath/]name) is read as a static record, or
    // the directory there opened as a dynamic one. 0; -5 nothing found; a
    // reader's error for a bad file, which leaves an empty static root and
    // no path, so that no later Save can write over the file.
    int32_t Load(uint32_t location, const UtString* subPath, const UtString& name, bool readOnly);
    // Writes the record's file, or for a dynamic record the container's
    // tree (a container inside a static child file saves that file).
    // -10004 read-only, -5 no path, else the writers' results.
    int32_t Save(UtDict* container);
    int32_t SaveTree(UtDict* container);
    void Clear();
    bool InitContainer(UtDict* parent, UtDict& container, const UtString& name, bool dynamic);

    // --- Containers (null stands for the root) ---
    bool IsDynamic(const UtDict* container) const;
    UtDict* GetContainer(const UtString* path);
    UtDict* GetContainerByPath(const UtString& path);
    UtDict* GetSubContainer(UtDict* container, const UtString& path);
    // Names separated by ":"; children of dynamic containers are loaded
    // from disk on the way. Null when one is missing or the path is empty.
    UtDict* FindContainer(UtDict* start, const UtString& path);
    UtDict* OpenContainer(UtDict* parent, const UtString& name, bool dynamic);
    UtDict* OpenDiskContainer(UtDict* parent, const UtString& name);
    // A child whose save fails stays in memory and the error is returned.
    int32_t ReleaseContainer(UtDict* parent, const UtString& name, bool save);
    int32_t RemoveContainer(UtDict* parent, const UtString& name);
    UtData& CopyContainer(UtDict* container, UtData& target);
    UtDict* AddContainerCopy(UtDict* parent, const UtString& name, const UtData& source);
    void GetContainerName(UtDict* container, UtString* out);
    UtContainerIterator* CreateContainerIterator(UtDict* container);
    void DestroyContainerIterator(UtContainerIterator* iterator) { delete iterator; }
    UtKeyIterator* CreateKeyIterator(UtDict* container);
    void DestroyKeyIterator(UtKeyIterator* iterator) { delete iterator; }

    // --- Fields (ut_data_fields.cpp); row -1 is the container's own entry ---
    // 0; -3 dynamic container, an entry or column of another type; -2 a type
    // that cannot be stored there; -6 / -4 from the cell writers.
    int32_t SetValue(UtDict* container, UtKeyId key, const UtVariant& value, int32_t row);
    int32_t SetValueByName(UtDict* container, const UtString& name, const UtVariant& value,
                           int32_t row);
    UtVariant& GetValue(UtDict* container, UtKeyId key, UtVariant& out, int32_t row);
    UtVariant& GetValueByName(UtDict* container, const UtString& name, UtVariant& out, int32_t row);
    bool HasKey(UtDict* container, UtKeyId key);
    bool HasKeyByName(UtDict* container, const UtString& name);
    bool RemoveValue(UtDict* container, UtKeyId key);
    uint32_t GetValueType(UtDict* container, UtKeyId key);
    uint32_t GetRowCount(UtDict* container);
    int32_t DeleteRow(UtDict* container, uint32_t row);
    uint32_t GetArraySize(UtDict* container, UtKeyId key, int32_t row);
    // Copies every column field of a source row into a destination row (rows
    // added up to it; -6 from row 0x80000000 on). -5 dynamic, missing row.
    int32_t CopyRecord(UtDict* source, uint32_t sourceRow, UtData& destination,
                       UtDict* destinationContainer, uint32_t destinationRow);

    // The container for null, the root.
    UtDict* Resolve(UtDict* container) { return container != nullptr ? container : &m_root; }
    const UtDict* Resolve(const UtDict* container) const {
        return container != nullptr ? container : &m_root;
    }

  protected:
    UtDict m_root;
    uint32_t m_location;
    UtString m_path;
    bool m_readOnly;
    int32_t m_status;

  private:
    UtString ContainerPath(const UtDict* container) const;
    UtDict* FileHolder(UtDict* container);
};

// The parent a container records, or null.
UtDict* UtDataGetParent(const UtDict& container);
// The column index "__schema" gives the key, or false.
bool UtDataColumnOf(const UtDict& container, UtKeyId key, uint32_t* column);
// The key's column; when "__schema" lacks the key, a column of the type is
// appended with tag 0 and entered there. 0, -3 without "__table" or
// "__schema", -4 without memory.
int32_t UtDataColumnFor(UtDict& container, UtKeyId key, uint32_t type, uint32_t* column);
// The container's "__table", or null.
UtTable* UtDataGetTable(UtDict& container);
