/*
 * Gives containers their static shape and keeps the parent pointers inside a record's tree true
 * when the tree is copied or exchanged. A parent is stored as a plain pointer entry, so a copied
 * dictionary still names the containers of its source. The copy constructor, assignment and
 * SwapContents therefore run UtDataRelinkParents once the tree sits in its final m_root.
 */
#include "engine/util/ut_data.h"

#include "engine/util/ut_table.h"

#include <utility>

const UtDataReservedKeys& UtDataGetReservedKeys() {
    static const UtDataReservedKeys keys = {
        UtDictKeyFromName("__table"),
        UtDictKeyFromName("__schema"),
        UtDictKeyFromName("__name"),
        UtDictKeyFromName("__parent"),
    };
    return keys;
}

void UtDataInitStaticContainer(UtDict* parent, UtDict& container, const UtString& name) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    container[keys.table].GetUtTable();
    container[keys.schema].GetUtDict();
    UtDataSetNameAndParent(container, name, parent);
}

void UtDataSetNameAndParent(UtDict& container, const UtString& name, UtDict* parent) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    UtVariant& nameEntry = container[keys.name];
    // The type is set first because an existing entry under this key may hold a value of another
    // type.
    nameEntry.ChangeType(UT_TYPE_STRING);
    nameEntry.SetString(name);
    UtVariant& parentEntry = container[keys.parent];
    parentEntry.ChangeType(UT_TYPE_VOIDPTR);
    parentEntry.SetVoidPtr(parent);
}

bool UtDataIsChildContainer(const UtVariant& entry) {
    if (entry.GetType() != UT_TYPE_UTDICT)
        return false;
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    const UtDict& dict = entry.GetUtDict();
    return dict.HasKey(keys.name) && dict.HasKey(keys.parent);
}

void UtDataRelinkParents(UtDict& container) {
    const UtDataReservedKeys& keys = UtDataGetReservedKeys();
    // Only children are corrected; the "__parent" of the container passed in stays as it is, which
    // keeps a root's null.
    for (auto& entry : container) {
        if (!UtDataIsChildContainer(entry.second))
            continue;
        UtDict& child = entry.second.GetUtDict();
        UtVariant& parent = child[keys.parent];
        parent.ChangeType(UT_TYPE_VOIDPTR);
        parent.SetVoidPtr(&container);
        UtDataRelinkParents(child);
    }
}

UtData::UtData() : m_location(0), m_readOnly(false), m_status(0) {
    UtDataInitStaticContainer(nullptr, m_root, UtString("Root"));
}

UtData::UtData(const UtData& other)
    : m_root(other.m_root), m_location(other.m_location), m_path(other.m_path),
      m_readOnly(other.m_readOnly), m_status(other.m_status) {
    UtDataRelinkParents(m_root);
}

UtData::~UtData() = default;

UtData& UtData::operator=(const UtData& other) {
    if (this == &other)
        return *this;
    // Both copies are made before any member changes, so running out of memory here leaves this
    // record whole. After the swap the local holds the old tree and destroys it on return.
    UtDict root(other.m_root);
    UtString path(other.m_path);
    m_root.Swap(root);
    m_location = other.m_location;
    m_path = path;
    UtDataRelinkParents(m_root);
    return *this;
}

void UtData::SwapContents(UtData& other) {
    m_root.Swap(other.m_root);
    std::swap(m_location, other.m_location);
    UtString path(m_path);
    m_path = other.m_path;
    other.m_path = path;
    // Top-level children still name the m_root they came from, which now belongs to the other
    // record, so both trees need the walk.
    UtDataRelinkParents(m_root);
    UtDataRelinkParents(other.m_root);
}
