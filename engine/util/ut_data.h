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
#include "engine/util/ut_string.h"

#include <cstdint>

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

// True when the entry is a child container: a dictionary that holds both
// "__name" and "__parent".
bool UtDataIsChildContainer(const UtVariant& entry);

// Points the "__parent" of every child container below container (at any
// depth) at the container that really holds it.
void UtDataRelinkParents(UtDict& container);

class UtData {
  public:
    // Empty static root named "Root", location 0, empty path, writable,
    // status 0.
    UtData();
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

  protected:
    UtDict m_root;
    uint32_t m_location;
    UtString m_path;
    bool m_readOnly;
    int32_t m_status;
};
