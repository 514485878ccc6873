// The user database: opening, the index, adding and deleting children,
// opening and closing records, the iterator.
#include "learning/qv_user_database.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_variant.h"
#include "learning/qv_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The process-wide pool stack of the databases.
struct PoolStack {
    // Each QVUserDatabase constructor overwrites this, so when several databases exist their
    // pushes all switch to the heap of the newest one.
    R0HeapIndex heap = 0;
    R0HeapIndex saved[64] = {};
    // The next free slot of saved: saved[depth - 1] is the heap that the next pop brings back.
    uint32_t depth = 0;
    uint32_t overflow = 0; // pushes past the room: they change nothing
};

PoolStack& Pools() {
    static PoolStack pools;
    return pools;
}

bool IsString(const UtVariant& value) {
    return value.GetType() == UT_TYPE_STRING;
}

// The 8-bit characters of a string (the UTF-16 ones converted).
std::string Text(const UtString& text) {
    // The copy is a temporary that lives until the end of the return expression, long enough for
    // std::string to take its own copy of the characters.
    return UtStrGetChars(UtString(text).Buffer());
}

// The flat form of an empty static container: the lock file's contents.
struct LockBytes {
    LockBytes() {
        UtDict container;
        UtDataInitStaticContainer(nullptr, container, UtString(QV_LOCK_NAME));
        data = RsDictResCreate(container, &g_UtEndianNToB, &size);
    }
    // RsDictResCreate hands over a buffer that this object owns. In AddLock it is freed at the end
    // of the constructor, after FlLockFileCreate has been given the bytes.
    ~LockBytes() { R0MemFree(data); }
    void* data = nullptr;
    uint32_t size = 0;
};

// Holds the "AddingUser" lock for its scope.
class AddLock {
  public:
    // A constructor cannot return a failure, so callers must test Held() before they touch the
    // index. A leftover that cannot be cleared, or a lock container that cannot be built, leaves
    // m_lock null, and the destructor then does nothing.
    AddLock(uint32_t location, const UtString& path) : m_location(location), m_path(path) {
        if (FlLockFileClearLeftover(location, path) != FL_LOCK_DONE)
            return;
        LockBytes bytes;
        if (bytes.data != nullptr)
            FlLockFileCreate(location, path, bytes.data, bytes.size, &m_lock);
    }
    ~AddLock() {
        if (m_lock != nullptr && !FlLockFileRelease(m_location, m_path, m_lock))
            UtDebugPrint("QVUserDatabase: the lock %s could not be removed",
                         UtStrGetChars(m_path.Buffer()));
    }
    // A copy would release the same lock file a second time.
    AddLock(const AddLock&) = delete;
    AddLock& operator=(const AddLock&) = delete;
    bool Held() const { return m_lock != nullptr; }

  private:
    uint32_t m_location;
    UtString m_path;
    FlFile* m_lock = nullptr;
};

} // namespace

// Length is checked twice, in characters and then in converted bytes, so a name with a character
// that converts to several bytes is refused too. "QVU0042" passes, "QVU42" is too short, and
// "QVUGlobalUser" fails on its 13 characters, which keeps the global record out of anything read
// through GetRow.
bool QVUserIsRecordName(const UtString& name) {
    UtStrBuffer* b = name.Buffer();
    if (UtStrGetCharCount(b) != 7)
        return false;
    const std::string text = Text(name);
    if (text.size() != 7 || text.compare(0, 3, "QVU") != 0)
        return false;
    for (size_t i = 3; i < 7; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Every push needs exactly one pop. The current heap is stored even when it already is the pool's
// heap, so that the pop always has a slot of its own to take back.
void QVUserDatabase::PushMemoryPool() {
    PoolStack& pools = Pools();
    const R0HeapIndex current = R0MemGetCurrentHeap();
    if (pools.depth >= std::size(pools.saved)) {
        ++pools.overflow;
        return;
    }
    pools.saved[pools.depth++] = current;
    if (current != pools.heap)
        R0MemSetCurrentHeap(pools.heap);
}

void QVUserDatabase::PopMemoryPool() {
    PoolStack& pools = Pools();
    // The pushes past the room were the last ones made, so their pops come first. After 66 pushes
    // depth is 64 and overflow 2: two pops only lower overflow, and the third restores saved[63].
    if (pools.overflow > 0) {
        --pools.overflow;
        return;
    }
    if (pools.depth == 0) {
        UtDebugPrint("QVUserDatabase::PopMemoryPool without a push");
        return;
    }
    const R0HeapIndex saved = pools.saved[--pools.depth];
    if (saved != R0MemGetCurrentHeap())
        R0MemSetCurrentHeap(saved);
}

// The result is relative to the store's location, which the file functions take as a separate
// argument.
UtString QVUserDatabase::StorePath(const char* child) const {
    UtString path(m_store->GetPath());
    path.AppendText("/");
    path.AppendText(child);
    return path;
}

QVUserDatabase::QVUserDatabase(const UtString& companyName, const UtString& databaseName,
                               uint32_t locationId, bool create)
    : m_store(nullptr), m_index(nullptr), m_recordCounter(0) {
    // Any push made from here on switches to this heap, so it has to be recorded before the first
    // one.
    Pools().heap = R0MemGetCurrentHeap();
    QVPoolScope pool;
    // Without a company name the path is the database name alone and the store gets a null
    // company. With "A" and "B" the path is "A/B".
    const bool company = UtStrGetLength(companyName.Buffer()) != 0;
    UtString path;
    if (company) {
        path = companyName;
        path.AppendText("/");
    }
    path.Append(databaseName);
    // Tested before the store object is made, so a missing store leaves m_store null and IsOpen
    // false without touching the disk.
    if (!FlDirExistsStr(locationId, path) && !create)
        return;
    m_store = new UtData(locationId, company ? &companyName : nullptr, databaseName, create, false);
    // The records are containers below the root, so a root that is not dynamic is treated like a
    // store that failed to open.
    if (m_store->GetStatus() != 0 || !m_store->IsDynamic(nullptr)) {
        UtDebugPrint("QVUserDatabase: the store %s cannot be opened", Text(path).c_str());
        delete m_store;
        m_store = nullptr;
        return;
    }
    // A lock left without a holder (a crashed add) is removed; a live one
    // is another program's.
    FlLockFileClearLeftover(locationId, StorePath(QV_LOCK_NAME));
    const UtString index(QV_INDEX_NAME);
    // Both a file and a directory of that name count as existing, so whatever already stands there
    // is left as it is.
    if (create && !FlFileExistsStr(locationId, StorePath(QV_INDEX_NAME)) &&
        !FlDirExistsStr(locationId, StorePath(QV_INDEX_NAME))) {
        // The container is released at once instead of being kept as m_index. ReloadIndex below
        // sets that pointer the same way for a new index and for an old one.
        if (m_store->OpenContainer(nullptr, index, false) != nullptr)
            m_store->ReleaseContainer(nullptr, index, true);
    }
    // An open database therefore starts with a non-null m_index. A later failed reload can still
    // clear it while m_store stays, which is why the index methods test m_index themselves.
    if (ReloadIndex() != 0) {
        delete m_store;
        m_store = nullptr;
    }
}

// Open counts are ignored and save failures are not reported, so pointers from OpenUser are dead
// afterwards. The records must go before the store, because each one holds a pointer to it and
// releases its container there.
QVUserDatabase::~QVUserDatabase() {
    QVPoolScope pool;
    for (QVUser* user : m_open) {
        user->RemoveLogAndSave();
        delete user;
    }
    m_open.clear();
    delete m_store;
}

int32_t QVUserDatabase::ReloadIndex() {
    if (m_store == nullptr)
        return QV_ERR_NO_INDEX;
    QVPoolScope pool;
    const UtString name(QV_INDEX_NAME);
    // Dropping the container from memory first makes FindContainer go back to the file. It also
    // discards unsaved index changes and invalidates earlier GetIndex pointers and row numbers.
    m_store->GetRootContainer().Erase(UtDictKeyFromString(name));
    m_index = m_store->FindContainer(nullptr, name);
    // A directory under the index's name would come back as a dynamic container, which is not the
    // static table the index has to be. It is dropped from memory again and the index counts as
    // not found.
    if (m_index != nullptr && m_store->IsDynamic(m_index)) {
        m_store->GetRootContainer().Erase(UtDictKeyFromString(name));
        m_index = nullptr;
    }
    return m_index != nullptr ? 0 : QV_ERR_NO_INDEX;
}

int32_t QVUserDatabase::SaveIndex() {
    if (m_index == nullptr)
        return QV_ERR_NO_INDEX;
    const int32_t result = m_store->SaveTree(m_index);
    // The caller gets the save's own result, whether or not the reload works.
    if (result < 0)
        ReloadIndex(); // memory follows the file again
    return result;
}

uint32_t QVUserDatabase::GetRowCount() {
    return m_index != nullptr ? m_store->GetRowCount(m_index) : 0;
}

// The outputs are assigned only after both values have passed, so a false result leaves them
// untouched. Either may be null; with both null this is a pure validity test, as
// QVUserIterator::Skip uses it.
bool QVUserDatabase::GetRow(int32_t row, UtString* userName, UtString* dataName) {
    if (m_index == nullptr)
        return false;
    UtVariant user, data;
    m_store->GetValue(m_index, UtDictKeyFromName(QV_USER_NAME_KEY), user, row);
    m_store->GetValue(m_index, UtDictKeyFromName(QV_DATA_NAME_KEY), data, row);
    if (!IsString(user) || !IsString(data) || !QVUserIsRecordName(data.GetUtString()))
        return false;
    if (userName != nullptr)
        *userName = user.GetUtString();
    if (dataName != nullptr)
        *dataName = data.GetUtString();
    return true;
}

// Matching goes through GetRow, so a row with an invalid record name is passed over even when its
// user name fits. The own entry wins over the table's rows, and among duplicate names the lowest
// row wins.
int32_t QVUserDatabase::FindUserRow(const UtString& name) {
    if (m_index == nullptr || UtStrGetLength(name.Buffer()) == 0)
        return QV_ROW_ABSENT;
    QVPoolScope pool;
    uint32_t column = 0;
    UtTable* table = UtDataGetTable(*m_index);
    if (table == nullptr || !UtDataColumnOf(*m_index, UtDictKeyFromName(QV_USER_NAME_KEY), &column))
        return QV_ROW_ABSENT;
    UtString user;
    if (GetRow(QV_ROW_INDEX_ENTRY, &user, nullptr) && user == name)
        return QV_ROW_INDEX_ENTRY;
    const uint32_t rows = GetRowCount();
    // The upper bound keeps the cast to int32_t from turning negative, where it could be mistaken
    // for -1 or QV_ROW_ABSENT.
    for (uint32_t row = 0; row < rows && row < 0x7FFFFFFFu; ++row)
        if (GetRow(int32_t(row), &user, nullptr) && user == name)
            return int32_t(row);
    return QV_ROW_ABSENT;
}

// A name no row gives and no container, file or directory of the store has.
bool QVUserDatabase::RecordNameTaken(const UtString& candidate) {
    // The column is read directly, not through GetRow, so that a row without a usable user name
    // still reserves its record name.
    const UtKeyId dataKey = UtDictKeyFromName(QV_DATA_NAME_KEY);
    const uint32_t rows = GetRowCount();
    // The cast matters: compared with an unsigned count, -1 would become 4294967295 and the loop
    // would never run.
    for (int32_t row = -1; row < int32_t(rows); ++row) {
        UtVariant data;
        m_store->GetValue(m_index, dataKey, data, row);
        if (IsString(data) && data.GetUtString() == candidate)
            return true;
    }
    // A container can be in memory under this name before anything of it is on disk.
    if (m_store->GetRootContainer().HasKey(UtDictKeyFromString(candidate)))
        return true;
    const UtString path = StorePath(Text(candidate).c_str());
    // A directory left by an interrupted delete also blocks its name. Otherwise a new child would
    // take over the old child's data.
    return FlFileExistsStr(m_store->GetLocation(), path) ||
           FlDirExistsStr(m_store->GetLocation(), path);
}

int32_t QVUserDatabase::AddUser(const UtString& name) {
    if (m_store == nullptr)
        return QV_ERR_NO_INDEX;
    if (UtStrGetLength(name.Buffer()) == 0)
        return QV_ERR_ADDING;
    QVPoolScope pool;
    // Taken before the index is reloaded and held until SaveIndex has returned, so the name check,
    // the choice of a record name and the write all work on one state of the file. Being declared
    // after the pool scope, the lock is released first.
    AddLock lock(m_store->GetLocation(), StorePath(QV_LOCK_NAME));
    if (!lock.Held())
        return QV_ERR_ADDING;
    if (ReloadIndex() != 0)
        return QV_ERR_NO_INDEX;
    // This looks at the freshly read index, so a child that another program added since the last
    // load is noticed.
    if (FindUserRow(name) != QV_ROW_ABSENT)
        return QV_ERR_ADDING;
    char candidate[16];
    // The counter goes on from the previous add instead of starting at 0 each time. Number 9998
    // raises it to 9999 and may still be used; number 9999 raises it to 10000, which ends the
    // search and resets it, so the next call begins at "QVU0000".
    for (;;) {
        std::snprintf(candidate, sizeof candidate, "%s%04hd", "QVU", short(m_recordCounter));
        ++m_recordCounter;
        if (m_recordCounter > QV_RECORD_NUMBER_LIMIT) {
            m_recordCounter = 0;
            return QV_ERR_NO_RECORD_NAME;
        }
        if (!RecordNameTaken(UtString(candidate)))
            break;
    }
    // Rows count from 0, so the row count is the first unused row: with rows 0 to 2 present the
    // child goes into row 3.
    const int32_t row = int32_t(GetRowCount());
    int32_t result =
        m_store->SetValue(m_index, UtDictKeyFromName(QV_USER_NAME_KEY), UtVariant(name), row);
    if (result == 0)
        result = m_store->SetValue(m_index, UtDictKeyFromName(QV_DATA_NAME_KEY),
                                   UtVariant(UtString(candidate)), row);
    // The first value may already be in the table in memory, so the reload removes the
    // half-written row.
    if (result < 0) {
        ReloadIndex();
        return result;
    }
    return SaveIndex();
}

// Both names are compared, since a child could be listed under the same user name as the global
// record.
QVUser* QVUserDatabase::FindOpen(const UtString& userName, const UtString& recordName) {
    for (QVUser* user : m_open)
        if (user->Name() == userName && user->RecordName() == recordName)
            return user;
    return nullptr;
}

QVUser* QVUserDatabase::OpenUser(const UtString& name, bool createAllowed, bool readOnly,
                                 bool keepOnError, int32_t* result) {
    int32_t unused = 0;
    // Bound to a local when the caller passes null, so that the code below can set the result
    // without testing.
    int32_t& r = result != nullptr ? *result : unused;
    r = QV_ERR_UNKNOWN_USER;
    if (m_store == nullptr || UtStrGetLength(name.Buffer()) == 0)
        return nullptr;
    QVPoolScope pool;
    const UtString global(QV_GLOBAL_RECORD_NAME);
    for (QVUser* user : m_open) {
        // A record that is already open is shared as it is: readOnly is not looked at, and the
        // record keeps the mode of its first open.
        if (user->Name() == name && !(user->RecordName() == global))
            return Share(user, &r);
    }
    bool isNew = false;
    int32_t row = FindUserRow(name);
    if (row == QV_ROW_ABSENT) {
        if (!createAllowed)
            return nullptr;
        const int32_t added = AddUser(name);
        // AddUser reloads the index, so the row has to be looked up again. QV_ERR_ADDING together
        // with a row that is now found means another program listed the name in the meantime; the
        // child is then opened as an existing one.
        row = FindUserRow(name);
        if (added == 0) {
            isNew = true;
        } else if (added != QV_ERR_ADDING || row == QV_ROW_ABSENT) {
            r = added;
            return nullptr;
        }
        if (row == QV_ROW_ABSENT) {
            r = QV_ERR_NO_INDEX;
            return nullptr;
        }
    }
    UtString dataName;
    // This cannot fail, because FindUserRow returns only rows that GetRow accepts.
    GetRow(row, nullptr, &dataName);
    // The index may give two names the same record. Two objects for it would write over each
    // other's files.
    for (QVUser* user : m_open) {
        if (user->RecordName() == dataName) { // a second name for an open record
            r = QV_ERR_IN_USE;
            return nullptr;
        }
    }
    return Admit(new QVUser(m_store, name, dataName, readOnly), isNew, keepOnError, &r);
}

QVUser* QVUserDatabase::Share(QVUser* user, int32_t* result) {
    if (user->IsHeld())
        user->SetHeld(false); // taken back with its open count of 1
    else
        user->SetOpenCount(uint16_t(user->GetOpenCount() + 1));
    *result = 0;
    return user;
}

// The object joins m_open only at the end, so a refused one can simply be deleted. With
// keepOnError a failed record is kept and *result becomes 0, so the caller does not learn of the
// failure.
QVUser* QVUserDatabase::Admit(QVUser* user, bool isNew, bool keepOnError, int32_t* result) {
    int32_t& r = *result;
    if (isNew) {
        r = user->CreateContainers() ? 0 : -1;
        if (r >= 0)
            r = user->Verify();
    } else {
        // The Verify after the repair is not redundant: this first one stops at the missing
        // containers, before "Log" is made.
        r = user->Verify();
        // An add interrupted after its index save leaves a listed child
        // without its containers, as a first open leaves the global record:
        // the missing ones are made.
        if (r == QV_ERR_CONTAINERS_MISSING && !user->IsReadOnly())
            r = user->CreateContainers() ? user->Verify() : -1;
    }
    if (r < 0) {
        if (!keepOnError) {
            delete user;
            return nullptr;
        }
        r = 0;
    }
    m_open.push_back(user);
    return user;
}

// The index is never consulted. The record is passed as not new even on its first open, and its
// containers come from the repair step in Admit.
QVUser* QVUserDatabase::OpenGlobalUser(bool readOnly, bool keepOnError, int32_t* result) {
    int32_t unused = 0;
    int32_t& r = result != nullptr ? *result : unused;
    r = QV_ERR_NO_INDEX;
    if (m_store == nullptr)
        return nullptr;
    QVPoolScope pool;
    const UtString name(QV_GLOBAL_USER_NAME);
    const UtString record(QV_GLOBAL_RECORD_NAME);
    if (QVUser* user = FindOpen(name, record))
        return Share(user, &r);
    return Admit(new QVUser(m_store, name, record, readOnly), false, keepOnError, &r);
}

int32_t QVUserDatabase::CloseUser(QVUser* user) {
    // Only the pointer's value is compared, so an object that was already closed is turned away
    // without being read.
    auto it = std::find(m_open.begin(), m_open.end(), user);
    if (user == nullptr || it == m_open.end())
        return QV_ERR_NOT_OPEN;
    QVPoolScope pool;
    // With three openers the count goes 3, 2, 1 without any write, and the third close saves. A
    // held record has no opener left and goes straight to the save.
    if (!user->IsHeld() && user->GetOpenCount() > 1) {
        user->SetOpenCount(uint16_t(user->GetOpenCount() - 1));
        return 0;
    }
    const int32_t result = user->RemoveLogAndSave();
    if (result < 0) {
        // Its progress is not on disk: kept open, with "Log", for a retry.
        user->SetOpenCount(1);
        user->SetHeld(true);
        return result;
    }
    m_open.erase(it);
    delete user;
    return result;
}

int32_t QVUserDatabase::CloseHeldUsers() {
    int32_t result = 0;
    // CloseUser erases from m_open, which would break a loop running over that vector, so the held
    // records are collected first.
    std::vector<QVUser*> held;
    for (QVUser* user : m_open)
        if (user->IsHeld())
            held.push_back(user);
    for (QVUser* user : held) {
        // One failure does not stop the others from being retried.
        const int32_t r = CloseUser(user);
        if (r < 0 && result == 0)
            result = r;
    }
    return result;
}

bool QVUserDatabase::HasHeldUsers() const {
    return std::any_of(m_open.begin(), m_open.end(), [](QVUser* u) { return u->IsHeld(); });
}

bool QVUserDatabase::DeleteUser(const UtString& name, bool skipOpenCheck) {
    if (m_store == nullptr || FindUserRow(name) == QV_ROW_ABSENT)
        return false;
    QVPoolScope pool;
    const UtString global(QV_GLOBAL_RECORD_NAME);
    for (QVUser* user : m_open)
        if (user->Name() == name && !(user->RecordName() == global))
            return false;
    if (!skipOpenCheck) {
        int32_t opened = 0;
        // A trial open for writing: a "Log" left by another opener makes Verify fail, and the
        // child is not deleted. Closing again removes the "Log" this open made.
        QVUser* user = OpenUser(name, false, false, false, &opened);
        if (user == nullptr || CloseUser(user) < 0)
            return false;
    }
    UtString dataName;
    {
        // The row goes under the lock, from the index as it is on disk now,
        // so that a child another program adds meanwhile is never lost.
        AddLock lock(m_store->GetLocation(), StorePath(QV_LOCK_NAME));
        if (!lock.Held() || ReloadIndex() != 0)
            return false;
        // The reload may have moved the rows, so any row number from before the lock is stale.
        const int32_t row = FindUserRow(name);
        if (row == QV_ROW_ABSENT || !GetRow(row, nullptr, &dataName))
            return false;
        // The same record may be open under another listed name, and its directory must not vanish
        // beneath it.
        for (QVUser* user : m_open)
            if (user->RecordName() == dataName)
                return false;
        // The index's own entry is not a table row, so its two values are removed one by one.
        if (row == -1) {
            m_store->RemoveValue(m_index, UtDictKeyFromName(QV_USER_NAME_KEY));
            m_store->RemoveValue(m_index, UtDictKeyFromName(QV_DATA_NAME_KEY));
        } else if (m_store->DeleteRow(m_index, uint32_t(row)) != 0) {
            ReloadIndex();
            return false;
        }
        // When the save fails the record directory has not been touched, so the child is still
        // listed with its data.
        if (SaveIndex() < 0)
            return false;
    }
    // Unlisted now: an interrupted removal leaves a directory no row names.
    m_store->GetRootContainer().Erase(UtDictKeyFromString(dataName));
    const UtString path = StorePath(Text(dataName).c_str());
    const uint32_t location = m_store->GetLocation();
    // A listed child may never have had its directory made. That counts as deleted, unless a plain
    // file stands under the name.
    if (!FlDirExistsStr(location, path))
        return !FlFileExistsStr(location, path);
    return FlDeleteDirTree(location, path) == 0;
}

// The iterator reads as done until First is called.
QVUserIterator::QVUserIterator(QVUserDatabase* database)
    : m_database(database), m_row(0), m_rowCount(0), m_done(true),
      m_valid(database != nullptr && database->IsOpen()) {}

// The current row is tested too, so callers advance m_row first if they want to move on. With rows
// valid, invalid, valid, First stops at 0 and Next steps to 1 and is carried on to 2. The index's
// own entry is not visited.
void QVUserIterator::Skip() {
    while (m_row < m_rowCount && !m_database->GetRow(m_row, nullptr, nullptr))
        ++m_row;
    m_done = m_row >= m_rowCount;
}

void QVUserIterator::First() {
    m_valid = m_database != nullptr && m_database->IsOpen();
    if (!m_valid)
        return;
    m_row = 0;
    m_rowCount = int32_t(std::min<uint32_t>(m_database->GetRowCount(), 0x7FFFFFFFu));
    Skip();
}

void QVUserIterator::Next() {
    if (IsDone())
        return;
    ++m_row;
    // The count is read again because the index may have been reloaded or changed since the last
    // step.
    m_rowCount = int32_t(std::min<uint32_t>(m_database->GetRowCount(), 0x7FFFFFFFu));
    Skip();
}

void QVUserIterator::GetUserName(UtString* out) {
    if (!IsDone() && out != nullptr)
        m_database->GetRow(m_row, out, nullptr);
}

void QVUserIterator::GetRecordName(UtString* out) {
    if (!IsDone() && out != nullptr)
        m_database->GetRow(m_row, nullptr, out);
}
