// Player records: containers, verification, saving and value access.
#include "learning/qv_user.h"

#include "engine/platform/r0_date.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/qv_local.h"

#include <string>
#include <vector>

namespace {

// The containers CreateContainers makes and Verify demands, all dynamic. "Log" stays out of the
// list because its presence has a meaning of its own: the record is in use. A name added here
// makes Verify fail for existing records until CreateContainers has run on them.
const char* const kRecordContainers[] = {QV_CONTAINER_USER, QV_CONTAINER_CURRICULUM,
                                         QV_CONTAINER_PRODUCTS};

// The components of "a:b:c"; an empty last component after ":" is dropped.
// False for an empty path or a component that is not a safe name.
bool SplitPath(const UtString& path, std::vector<UtString>* out) {
    const std::string text = UtStrGetChars(UtString(path).Buffer());
    if (text.empty())
        return false;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(':', from);
        if (to == std::string::npos)
            to = text.size();
        const std::string part = text.substr(from, to - from);
        const bool last = to == text.size();
        // "a:b:" gives "a", "b" and then, with from at 4, the text's size, an empty last part that
        // is skipped. An empty part anywhere else goes through the name check like the others. On
        // failure out may already hold the earlier parts, so callers must ignore it.
        if (!(last && part.empty() && from > 0)) {
            UtString name(part.c_str());
            if (!UtDataIsSafeName(name))
                return false;
            out->push_back(name);
        }
        from = to + 1;
    }
    return !out->empty();
}

} // namespace

// Nothing is looked up here; m_record stays null until FindRecord or CreateContainers fills it.
QVUser::QVUser(UtData* database, const UtString& userName, const UtString& recordName,
               bool readOnly)
    : m_userName(userName), m_database(database), m_recordName(recordName), m_record(nullptr),
      m_openTime(R0GetTime()), m_openCount(1), m_dirty(false), m_readOnly(readOnly), m_held(false) {
}

QVUser::~QVUser() {
    QVPoolScope pool;
    // The save has to precede the erase below, because SaveTree works on m_record, which must not
    // be used once its key has left the root container.
    if (!m_readOnly && m_dirty)
        Save();
    if (m_database != nullptr && m_record != nullptr)
        m_database->GetRootContainer().Erase(UtDictKeyFromString(m_recordName));
}

void QVUser::GetName(UtStrFixed<256>* out) const {
    if (out != nullptr)
        *out = m_userName;
}

void QVUser::GetRecordName(UtStrFixed<256>* out) const {
    if (out != nullptr)
        *out = m_recordName;
}

// Gives database path/record name/child, or the record's own path when child is null. m_database
// must not be null.
UtString QVUser::ChildPath(const char* child) const {
    UtString path(m_database->GetPath());
    path.AppendText("/");
    path.Append(m_recordName);
    if (child != nullptr) {
        path.AppendText("/");
        path.AppendText(child);
    }
    return path;
}

// Present in memory or on disk (a file or a directory), without loading it.
bool QVUser::HasChild(const char* child) {
    if (m_record != nullptr && m_record->HasKey(UtDictKeyFromName(child)))
        return true;
    const UtString path = ChildPath(child);
    return FlFileExistsStr(m_database->GetLocation(), path) ||
           FlDirExistsStr(m_database->GetLocation(), path);
}

// The found record is cached in m_record for the life of the object. A failed search leaves it
// null, so the next call searches again.
UtDict* QVUser::FindRecord() {
    if (m_record == nullptr && m_database != nullptr && UtDataIsSafeName(m_recordName))
        m_record = m_database->FindContainer(nullptr, m_recordName);
    return m_record;
}

bool QVUser::CreateContainers() {
    if (m_readOnly || m_database == nullptr || !UtDataIsSafeName(m_recordName))
        return false;
    QVPoolScope pool;
    if (FindRecord() == nullptr)
        m_record = m_database->OpenContainer(nullptr, m_recordName, true);
    if (m_record == nullptr || !m_database->IsDynamic(m_record))
        return false;
    // Set before the children are made, so that a record left incomplete by a failure below still
    // counts as changed.
    m_dirty = true;
    for (const char* name : kRecordContainers) {
        UtDict* child = m_database->OpenContainer(m_record, UtString(name), true);
        if (child == nullptr || !m_database->IsDynamic(child))
            return false;
    }
    return true;
}

// Checks the record's containers and, for a writable user, claims the record by creating "Log". A
// read-only user neither looks at "Log" nor makes one, so it can verify a record that is in use.
int32_t QVUser::Verify() {
    QVPoolScope pool;
    int32_t result = 0;
    UtDict* record = FindRecord();
    if (record == nullptr || !m_database->IsDynamic(record)) {
        result = QV_ERR_CONTAINERS_MISSING;
    } else {
        for (const char* name : kRecordContainers) {
            UtDict* child = m_database->FindContainer(record, UtString(name));
            if (child == nullptr || !m_database->IsDynamic(child))
                result = QV_ERR_CONTAINERS_MISSING;
        }
    }
    if (result == 0 && !m_readOnly) {
        // HasChild also sees a "Log" held in memory, so a second Verify without RemoveLogAndSave
        // in between reports QV_ERR_IN_USE even to the user that made it.
        if (HasChild(QV_CONTAINER_LOG)) {
            result = QV_ERR_IN_USE;
        } else if (m_database->OpenContainer(record, UtString(QV_CONTAINER_LOG), false) !=
                   nullptr) {
            // Without this Save would return at once, and the new "Log" would not reach the disk,
            // where other users of the record look for it.
            m_dirty = true;
        } else {
            result = QV_ERR_CONTAINERS_MISSING;
        }
    }
    // Earlier changes are saved even when a check failed; the check's error then takes precedence
    // over the save's result.
    const int32_t saved = Save();
    return result < 0 ? result : saved;
}

int32_t QVUser::Save() {
    if (m_readOnly || !m_dirty)
        return 0;
    if (m_record == nullptr)
        return QV_ERR_CONTAINERS_MISSING;
    QVPoolScope pool;
    const int32_t result = m_database->SaveTree(m_record);
    // A failed save leaves the flag set, so a later Save or the destructor tries again.
    if (result >= 0)
        m_dirty = false;
    return result;
}

// Gives up the claim made by Verify. If saving fails, "Log" stays and the record remains marked as
// in use.
int32_t QVUser::RemoveLogAndSave() {
    const int32_t result = Save();
    if (result < 0 || m_readOnly || m_record == nullptr)
        return result;
    QVPoolScope pool;
    const UtString path = ChildPath(QV_CONTAINER_LOG);
    const uint32_t location = m_database->GetLocation();
    // The file goes before the entry in memory, so a failed deletion leaves both in place. A
    // missing file is no error.
    if (FlFileExistsStr(location, path) && !FlFileDeleteStr(location, path))
        return QV_ERR_LOG_REMAINS;
    m_record->Erase(UtDictKeyFromName(QV_CONTAINER_LOG));
    return result;
}

// Walks the path one name at a time from parent. Every container on the way must be of the
// requested kind, and with create the missing ones are made in that kind. Those already made stay
// when a later name fails.
UtDict* QVUser::ResolveContainerPath(UtDict* parent, const UtString& path, bool dynamic,
                                     bool create) {
    if (parent == nullptr || m_database == nullptr)
        return nullptr;
    if (dynamic && !m_database->IsDynamic(parent)) {
        UtDebugPrint("container not of the right type");
        return nullptr;
    }
    std::vector<UtString> names;
    if (!SplitPath(path, &names))
        return nullptr;
    QVPoolScope pool;
    UtDict* current = parent;
    for (const UtString& name : names) {
        UtDict* next = m_database->FindContainer(current, name);
        if (next == nullptr && create)
            next = m_database->OpenContainer(current, name, dynamic);
        if (next == nullptr || m_database->IsDynamic(next) != dynamic)
            return nullptr;
        current = next;
    }
    return current;
}

UtDict* QVUser::ResolveProductPath(const UtString& top, const UtString* first,
                                   const UtString* second, const UtString* third, bool create) {
    if (m_database == nullptr || !UtDataIsSafeName(top))
        return nullptr;
    // Every path is checked before anything is found or made.
    const UtString* paths[] = {first, second, third};
    for (const UtString* path : paths) {
        // The names are only checked here and split again by ResolveContainerPath. Without this
        // pass a bad third path would be noticed after the containers of first and second had been
        // made.
        std::vector<UtString> names;
        if (path != nullptr && !SplitPath(*path, &names))
            return nullptr;
    }
    QVPoolScope pool;
    UtDict* record = FindRecord();
    if (record == nullptr)
        return nullptr;
    // The top container is only looked up, even with create; CreateContainers is what makes it.
    UtDict* current = m_database->FindContainer(record, top);
    if (current == nullptr || !m_database->IsDynamic(current))
        return nullptr;
    for (int i = 0; i < 3 && current != nullptr; ++i) {
        // first and second lead through dynamic containers, third through static ones. Product "P"
        // with sub-path "a:b" resolves to Products/P (dynamic), then a and b (static). Null paths
        // are skipped, while an empty one has already failed the check above.
        if (paths[i] != nullptr)
            current = ResolveContainerPath(current, *paths[i], i < 2, create);
    }
    return current;
}

bool QVUser::Read(UtDict* container, UtKeyId keyId, UtVariant& out, int32_t recordIndex) {
    if (container == nullptr) {
        UtDebugPrint("container not found; outValue not set");
        return false;
    }
    // Reading into a local keeps the caller's out unchanged when there is no value.
    UtVariant found;
    m_database->GetValue(container, keyId, found, recordIndex);
    if (found.GetType() == UT_TYPE_NONE)
        return false;
    out = found;
    return true;
}

bool QVUser::Write(UtDict* container, UtKeyId keyId, const UtVariant& value, int32_t recordIndex) {
    if (container == nullptr) {
        UtDebugPrint("container not found; value not set");
        return false;
    }
    const int32_t result = m_database->SetValue(container, keyId, value, recordIndex);
    // Set even if SetValue fails, since resolving the path may already have added containers that
    // need saving.
    m_dirty = true;
    return result == 0;
}

bool QVUser::GetAttribute(const UtString& path, UtKeyId keyId, UtVariant& out,
                          int32_t recordIndex) {
    QVPoolScope pool;
    const UtString top(QV_CONTAINER_USER);
    // The path is passed as third, so attributes live in static containers directly below "User".
    // With create false a read adds no containers.
    return Read(ResolveProductPath(top, nullptr, nullptr, &path, false), keyId, out, recordIndex);
}

bool QVUser::SetAttribute(const UtString& path, UtKeyId keyId, const UtVariant& value,
                          int32_t recordIndex) {
    // Refused before the path is resolved, because resolving may create containers and Save writes
    // nothing for a read-only user.
    if (m_readOnly)
        return false;
    QVPoolScope pool;
    const UtString top(QV_CONTAINER_USER);
    return Write(ResolveProductPath(top, nullptr, nullptr, &path), keyId, value, recordIndex);
}

bool QVUser::GetProductData(const UtString& productName, const UtString& subPath, UtKeyId keyId,
                            UtVariant& out, int32_t recordIndex) {
    QVPoolScope pool;
    const UtString top(QV_CONTAINER_PRODUCTS);
    return Read(ResolveProductPath(top, &productName, nullptr, &subPath, false), keyId, out,
                recordIndex);
}

bool QVUser::SetProductData(const UtString& productName, const UtString& subPath, UtKeyId keyId,
                            const UtVariant& value, int32_t recordIndex) {
    if (m_readOnly)
        return false;
    QVPoolScope pool;
    const UtString top(QV_CONTAINER_PRODUCTS);
    return Write(ResolveProductPath(top, &productName, nullptr, &subPath), keyId, value,
                 recordIndex);
}
