// The record keeper: settings, set-up and shutdown, pools, users and saved
// values.
#include "learning/tr_tutrec.h"

#include "engine/platform/r0_config.h"
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/qv_user_database.h"

namespace {

// Set only after a successful set-up and cleared before the keeper is deleted.
TUTREC* g_tutrec = nullptr;
// One string for the whole process, not one per keeper: Initialize makes it when it is null and
// the Shutdown of whichever keeper runs first deletes it.
UtString* g_replyText = nullptr;

// The keeper's pool for the scope, popped on every path.
class PoolScope {
  public:
    // Scopes may nest, since each push records the heap that was current at that moment and each
    // pop gives back just that one.
    explicit PoolScope(TUTREC* keeper) : m_keeper(keeper) { m_keeper->PushMemoryPool(); }
    ~PoolScope() { m_keeper->PopMemoryPool(); }
    // A copy would pop a second time for a single push and take the entry of an outer scope.
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

  private:
    TUTREC* m_keeper;
};

bool IsEmpty(const UtString& text) {
    return UtStrGetLength(text.Buffer()) == 0;
}

// The value passed in doubles as the default. It is copied first, so the string being written is
// never the one that serves as the fallback.
void ReadString(const char* key, UtString* value) {
    const UtString fallback(*value);
    UtString read(fallback);
    R0ConfigReadString(UtString(TR_SECTION), UtString(key), &fallback, &read);
    *value = read;
}

void ReadInt(const char* key, uint32_t* value) {
    uint32_t read = *value;
    R0ConfigReadInt(UtString(TR_SECTION), UtString(key), *value, &read);
    *value = read;
}

// The override of the key when it holds a value of the type.
const UtVariant* Override(const UtDict* overrides, const char* key, uint32_t type) {
    if (overrides == nullptr)
        return nullptr;
    auto it = overrides->Find(UtDictKeyFromName(key));
    // The type must match exactly and nothing is converted: a string "3" under "ContentLoc" counts
    // as no override, and the ini value or default stays.
    if (it == overrides->end() || it->second.GetType() != type)
        return nullptr;
    return &it->second;
}

void OverrideString(const UtDict* overrides, const char* key, UtString* value) {
    if (const UtVariant* v = Override(overrides, key, UT_TYPE_STRING))
        *value = v->GetUtString();
}

void OverrideU32(const UtDict* overrides, const char* key, uint32_t* value) {
    if (const UtVariant* v = Override(overrides, key, UT_TYPE_ULONG))
        *value = v->GetU32Const();
}

// A name that becomes a container name: the ini value over the fallback,
// then the override over both, each only when it is a safe name.
UtString ContainerName(const UtDict* overrides, const char* key, const UtString& fallback) {
    // The fallback is returned without a check, so a caller must pass a name that is already safe.
    // If the ini value is safe and the override is not, the ini value wins; if neither is, the
    // fallback does.
    UtString name(fallback);
    UtString read(fallback);
    ReadString(key, &read);
    if (UtDataIsSafeName(read))
        name = read;
    if (const UtVariant* v = Override(overrides, key, UT_TYPE_STRING)) {
        if (UtDataIsSafeName(v->GetUtString()))
            name = v->GetUtString();
    }
    return name;
}

} // namespace

// The heap current at construction becomes the keeper's own for its whole life, so the creator
// must select the right heap before making the object.
TUTREC::TUTREC()
    : m_messageData(nullptr), m_masteryPercentage(0), m_intervention(false), m_interventionLow(0),
      m_interventionHigh(0), m_skillMastery(false), m_advanceOnDisconnect(false),
      m_lessonLog(false), m_ownHeap(R0MemGetCurrentHeap()), m_contentManager(nullptr),
      m_database(nullptr), m_lessonManager(nullptr), m_currentUser(nullptr), m_globalUser(nullptr),
      m_userRecordsLoc(TR_DEFAULT_USER_RECORDS_LOC) {}

// Shutdown comes first because its scope still pushes to and pops from the stack. Entries left by
// pushes without a pop are then dropped without switching to the heaps they name.
TUTREC::~TUTREC() {
    Shutdown();
    while (m_poolStack.GetCount() > 0)
        m_poolStack.Remove(*m_poolStack.begin());
}

// Records the caller's heap even when it is already the own one, so that every pop has its entry.
// With own heap 0 and a caller on heap 3, a push stores 3 and a nested push stores 0; the pops
// give back 0, then 3.
void TUTREC::PushMemoryPool() {
    const uint8_t current = R0MemGetCurrentHeap();
    if (current != m_ownHeap)
        R0MemSetCurrentHeap(m_ownHeap);
    // The node comes from the own heap; without one the caller's heap is
    // current again and the matching pop finds nothing to do.
    if (m_poolStack.Prepend(current) != 0) {
        R0MemSetCurrentHeap(current);
        UtDebugPrint("TUTREC::PushMemoryPool: no memory");
    }
}

void TUTREC::PopMemoryPool() {
    if (m_poolStack.GetCount() == 0) {
        UtDebugPrint("TUTREC::PopMemoryPool: pop without a push");
        return;
    }
    // Copied out before the removal, because the node that holds it goes away with Remove.
    const uint8_t saved = *m_poolStack.begin();
    m_poolStack.Remove(saved); // the first node holding it is the head
    if (saved != R0MemGetCurrentHeap())
        R0MemSetCurrentHeap(saved);
}

bool TUTREC::InitializeDefault(bool alwaysOpenDatabase, bool openOnly) {
    return Initialize(nullptr, alwaysOpenDatabase, openOnly);
}

// Resolves the settings, then opens content, database and lessons, each depending on those before
// it. A part that fails is deleted and its pointer set to null while the others stay, so the other
// methods test the pointers before use. Call it on a fresh keeper or after Shutdown, as the
// managers and the database are assigned without releasing earlier ones.
bool TUTREC::Initialize(const UtDict* overrides, bool alwaysOpenDatabase, bool openOnly) {
    PoolScope pool(this);
    bool failed = false;
    // 1. Defaults, then the ini section.
    UtString companyName(TR_DEFAULT_COMPANY_NAME);
    UtString databaseName(TR_DEFAULT_DATABASE_NAME);
    UtString contentName(TR_DEFAULT_CONTENT_NAME);
    UtString lessonsName(TR_DEFAULT_LESSONS_NAME);
    UtString contentSubPath;
    uint32_t userRecordsLoc = TR_DEFAULT_USER_RECORDS_LOC;
    uint32_t contentLoc = TR_DEFAULT_CONTENT_LOC;
    // Zero stands for "not set" and lets the lessons' own percentage through in step 7.
    uint32_t iniMastery = 0;
    // These reads must come before the overrides, which write to the same variables; that order
    // makes an override beat the ini value and the ini value beat the default.
    ReadInt("UserRecordsLoc", &userRecordsLoc);
    ReadInt("ContentLoc", &contentLoc);
    ReadInt("MasteryPercentage", &iniMastery);
    ReadString("CompanyName", &companyName);
    ReadString("DatabaseName", &databaseName);
    ReadString("ContentName", &contentName);
    ReadString("LessonsName", &lessonsName);
    ReadString("ContentSubPath", &contentSubPath);
    // 2. The overrides, in their order; the names that become containers
    // take only safe names, falling back to the next candidate.
    OverrideString(overrides, "CompanyName", &companyName);
    OverrideString(overrides, "DatabaseName", &databaseName);
    OverrideString(overrides, "ContentName", &contentName);
    OverrideString(overrides, "LessonsName", &lessonsName);
    m_curriculumName =
        ContainerName(overrides, "CurriculumName", UtString(TR_DEFAULT_CURRICULUM_NAME));
    OverrideString(overrides, "ContentSubPath", &contentSubPath);
    OverrideU32(overrides, "UserRecordsLoc", &userRecordsLoc);
    OverrideU32(overrides, "ContentLoc", &contentLoc);
    m_userRecordsLoc = userRecordsLoc;
    // Content and lessons take null, not an empty string, as "no sub path".
    const UtString* subPath = IsEmpty(contentSubPath) ? nullptr : &contentSubPath;

    // 3. The content.
    m_contentManager = new ContentManager;
    // A failure here does not end the set-up: the null pointer left behind makes step 4 skip the
    // lessons, and the database is still opened when alwaysOpenDatabase is set.
    if (m_contentManager->Initialize(contentLoc, subPath, contentName, openOnly) < 0) {
        UtDebugPrint("ContentManager failed to initialize");
        m_contentManager->Shutdown();
        delete m_contentManager;
        m_contentManager = nullptr;
        failed = true;
    }
    // 4. The database, then the lessons.
    UtString lessonsAppName(TR_DEFAULT_APP_NAME);
    // Stands unless the lesson manager writes a percentage of its own.
    uint32_t lessonsMastery = 80;
    if (alwaysOpenDatabase || m_contentManager != nullptr) {
        m_database = new QVUserDatabase(companyName, databaseName, userRecordsLoc, true);
        if (!m_database->IsOpen()) {
            UtDebugPrint("TUTREC: the user database cannot be opened");
            delete m_database;
            m_database = nullptr;
            failed = true;
        } else if (m_contentManager != nullptr) {
            m_lessonManager = new LessonManager(this);
            // The lesson manager may overwrite the name it is given, so it gets a copy; the
            // default survives in lessonsAppName when the product name is not safe.
            UtString productName(lessonsAppName);
            if (m_lessonManager->Initialize(contentLoc, subPath, lessonsName, &lessonsMastery,
                                            &productName) < 0) {
                UtDebugPrint("LessonManager failed to initialize");
                delete m_lessonManager;
                m_lessonManager = nullptr;
                failed = true;
            } else if (UtDataIsSafeName(productName)) {
                lessonsAppName = productName;
            }
        }
    }
    // 5. AppName: the override, the ini value, the lessons' product name,
    // the default.
    m_appName = ContainerName(overrides, "AppName", lessonsAppName);
    // 6. The activities' message data and reply text.
    if (m_messageData == nullptr)
        m_messageData = new UtData;
    // Made even when a part above has failed. The null test keeps a second keeper from replacing a
    // string that is already handed out.
    if (g_replyText == nullptr)
        g_replyText = new UtString;
    // 7.
    if (!failed) {
        // With openOnly the content's text encoding is left as it is.
        if (!openOnly && m_contentManager != nullptr && m_lessonManager != nullptr)
            m_contentManager->SetTextEncoding(m_lessonManager->GetDescriptionEncoding());
        // An ini value of 90 wins over lessons that say 70, while an ini value of 0 gives 70.
        // After a failure this is not reached and the former percentage stays.
        m_masteryPercentage = iniMastery != 0 ? iniMastery : lessonsMastery;
    }
    // 8.
    if (alwaysOpenDatabase && m_database != nullptr)
        return true;
    // A false result does not undo the parts that did open; they stay until Shutdown, which the
    // destructor also calls.
    return !failed;
}

// Takes things down in reverse dependence: connections, lessons, content, users, and the database
// last. Each pointer is nulled once released, so the destructor's call after an explicit Shutdown
// skips what is already gone.
void TUTREC::Shutdown() {
    PoolScope pool(this);
    delete g_replyText;
    g_replyText = nullptr;
    delete m_messageData;
    m_messageData = nullptr;
    // Connections left by their activities go with the list.
    while (m_connections.GetCount() > 0) {
        CMActivityConnection* connection = *m_connections.begin();
        m_connections.Remove(connection);
        delete connection;
    }
    if (m_lessonManager != nullptr) {
        // Must run while the child is still open, because the state saved is the signed-in child's
        // position.
        m_lessonManager->SaveState();
        delete m_lessonManager;
        m_lessonManager = nullptr;
    }
    if (m_contentManager != nullptr) {
        m_contentManager->Shutdown();
        delete m_contentManager;
        m_contentManager = nullptr;
    }
    if (m_database != nullptr) {
        if (m_currentUser != nullptr)
            m_database->CloseUser(m_currentUser);
        m_currentUser = nullptr;
        if (m_globalUser != nullptr)
            m_database->CloseUser(m_globalUser);
        m_globalUser = nullptr;
        // Comes after both closes, since a close that cannot save leaves its user held by the
        // database; this is the last attempt before the database goes.
        m_database->CloseHeldUsers();
        delete m_database;
        m_database = nullptr;
    }
    UtStrClear(m_appName.Buffer());
}

int32_t TUTREC::LoadContentResources() {
    // The leading "::" selects the free function; without it the method would call itself without
    // end.
    return ::LoadContentResources();
}

int32_t TUTREC::FlushUsers() {
    if (m_database == nullptr)
        return 0;
    PoolScope pool(this);
    // All three run, in this order, before any result is looked at, so a failed save of the child
    // does not keep the global user from being saved. Results of -5, 0 and -7 give -5, the first
    // negative one.
    const int32_t results[] = {
        m_currentUser != nullptr ? m_currentUser->Save() : 0,
        m_globalUser != nullptr ? m_globalUser->Save() : 0,
        m_database->CloseHeldUsers(),
    };
    for (int32_t result : results)
        if (result < 0)
            return result;
    return 0;
}

// Switches the signed-in child. An empty name only signs the present one out and gives true;
// otherwise the result tells whether the child was opened. A global user that could not be opened
// does not change the result.
bool TUTREC::OpenUser(const UtString& name, bool globalReadOnly, bool keepOnError,
                      bool userReadOnly) {
    if (m_database == nullptr)
        return false;
    PoolScope pool(this);
    FlushUsers();
    // A child whose close cannot save stays held by the database (with its
    // data and "Log") and is saved again by later flushes.
    if (m_currentUser != nullptr)
        m_database->CloseUser(m_currentUser);
    m_currentUser = nullptr;
    int32_t result = 0;
    // The global user stays open from one child to the next and is reopened only when the wanted
    // read-only mode differs from its present one.
    if (m_globalUser != nullptr && m_globalUser->IsReadOnly() != globalReadOnly) {
        m_database->CloseUser(m_globalUser);
        m_globalUser = nullptr;
    }
    if (m_globalUser == nullptr)
        m_globalUser = m_database->OpenGlobalUser(globalReadOnly, keepOnError, &result);
    if (!IsEmpty(name))
        m_currentUser = m_database->OpenUser(name, true, userReadOnly, keepOnError, &result);
    // Has to follow the assignment of m_currentUser, as it reads the position of the new child. It
    // also runs when no child is signed in.
    if (m_lessonManager != nullptr)
        m_lessonManager->RestoreState();
    return IsEmpty(name) || m_currentUser != nullptr;
}

bool TUTREC::DeleteUser(const UtString& name, bool skipOpenCheck) {
    if (m_database == nullptr)
        return false;
    PoolScope pool(this);
    return m_database->DeleteUser(name, skipOpenCheck);
}

// The iterator is made on the keeper's heap and belongs to the caller, who must return it through
// DestroyUserIterator so that it is deleted with the same heap current, and before Shutdown
// deletes the database it was made from.
QVUserIterator* TUTREC::CreateUserIterator() {
    if (m_database == nullptr)
        return nullptr;
    PoolScope pool(this);
    return new QVUserIterator(m_database);
}

void TUTREC::DestroyUserIterator(QVUserIterator* iterator) {
    PoolScope pool(this);
    delete iterator;
}

// With no child signed in the output is emptied, so a caller never keeps showing an earlier name.
void TUTREC::GetUserName(UtStrFixed<256>* out) {
    if (out == nullptr)
        return;
    if (m_database != nullptr && m_currentUser != nullptr)
        m_currentUser->GetName(out);
    else
        UtStrClear(out->Buffer());
}

void TUTREC::GetUserRecordName(UtStrFixed<256>* out) {
    if (out == nullptr)
        return;
    if (m_database != nullptr && m_currentUser != nullptr)
        m_currentUser->GetRecordName(out);
    else
        UtStrClear(out->Buffer());
}

void TUTREC::GetAppName(UtStrFixed<256>* out) {
    if (out != nullptr)
        *out = m_appName;
}

// Null covers both a closed database and a user that is not open; the value methods turn either
// into false.
QVUser* TUTREC::UserFor(bool globalUser) const {
    if (m_database == nullptr)
        return nullptr;
    return globalUser ? m_globalUser : m_currentUser;
}

bool TUTREC::GetUserValue(const UtString& subPath, const UtString& keyName, UtVariant& out,
                          int32_t recordIndex, bool globalUser) {
    // Only the key id goes further, so a value stored by name can be read by id and the other way
    // round.
    return GetUserValueById(subPath, UtDictKeyFromString(keyName), out, recordIndex, globalUser);
}

bool TUTREC::SetUserValue(const UtString& subPath, const UtString& keyName, const UtVariant& value,
                          int32_t recordIndex, bool globalUser) {
    return SetUserValueById(subPath, UtDictKeyFromString(keyName), value, recordIndex, globalUser);
}

bool TUTREC::GetUserValueById(const UtString& subPath, UtKeyId keyId, UtVariant& out,
                              int32_t recordIndex, bool globalUser) {
    QVUser* user = UserFor(globalUser);
    if (user == nullptr)
        return false;
    PoolScope pool(this);
    // An empty sub path stands for the app name: with app name "X" the value is looked up in
    // product "X" under "X". SetUserValueById applies the same rule, and the two must stay alike
    // or stored values would not be found again.
    return user->GetProductData(m_appName, IsEmpty(subPath) ? m_appName : subPath, keyId, out,
                                recordIndex);
}

bool TUTREC::SetUserValueById(const UtString& subPath, UtKeyId keyId, const UtVariant& value,
                              int32_t recordIndex, bool globalUser) {
    QVUser* user = UserFor(globalUser);
    if (user == nullptr)
        return false;
    PoolScope pool(this);
    return user->SetProductData(m_appName, IsEmpty(subPath) ? m_appName : subPath, keyId, value,
                                recordIndex);
}

uint32_t TUTREC::GetPackCount() {
    return m_lessonManager != nullptr ? m_lessonManager->GetPackCount() : 0;
}

uint32_t TUTREC::GetCurrentPack() {
    return m_lessonManager != nullptr ? m_lessonManager->GetCurrentPackNumber() : 0;
}

bool TUTREC::SelectPack(uint32_t pack) {
    if (m_lessonManager == nullptr)
        return false;
    // Selecting can change the lesson manager's state, so it runs with the keeper's heap current.
    PoolScope pool(this);
    return m_lessonManager->SelectPack(pack);
}

uint32_t TUTREC::GetPacketCount() {
    return m_lessonManager != nullptr ? m_lessonManager->GetPacketCount() : 0;
}

uint32_t TUTREC::GetCurrentPacket() {
    return m_lessonManager != nullptr ? m_lessonManager->GetCurrentPacketNumber() : 0;
}

bool TUTREC::SelectPacket(uint32_t packet, bool force) {
    if (m_lessonManager == nullptr)
        return false;
    PoolScope pool(this);
    return m_lessonManager->SelectPacket(packet, force);
}

void TUTREC::GetPacketDescription(uint32_t packet, UtString* out) {
    if (m_lessonManager != nullptr)
        m_lessonManager->GetPacketDescription(packet, out);
    else if (out != nullptr)
        *out = UtString();
}

uint32_t TUTREC::GetLessonCount() {
    return m_lessonManager != nullptr ? m_lessonManager->GetLessonCount() : 0;
}

uint32_t TUTREC::GetCurrentLesson() {
    return m_lessonManager != nullptr ? m_lessonManager->GetCurrentLessonNumber() : 0;
}

bool TUTREC::SelectLesson(int32_t lesson) {
    if (m_lessonManager == nullptr)
        return false;
    PoolScope pool(this);
    return m_lessonManager->SelectLesson(lesson);
}

void TUTREC::GetLessonName(int32_t lesson, UtString* out) {
    if (m_lessonManager != nullptr)
        m_lessonManager->GetLessonName(lesson, out);
    else if (out != nullptr)
        *out = UtString();
}

void TUTREC::GetLessonDisplayName(int32_t lesson, UtData* out) {
    if (out == nullptr)
        return;
    if (m_lessonManager != nullptr) {
        m_lessonManager->GetLessonDisplayName(lesson, out);
        return;
    }
    // Swapping with an empty store clears the output; the old contents end up in the local and are
    // destroyed on return.
    UtData cleared;
    out->SwapContents(cleared);
}

bool TUTREC::FindActivityInfo(CMActivityInfo* out) {
    if (m_lessonManager == nullptr)
        return false;
    PoolScope pool(this);
    return m_lessonManager->FindActivityInfo(out);
}

// Safe to repeat in the sense that a second call returns true without a new set-up. Heap 0 is made
// current before the constructor runs, so it becomes the keeper's own heap.
bool CreateGlobalTUTREC() {
    if (g_tutrec != nullptr)
        return true;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    TUTREC* keeper = new TUTREC;
    // The first argument makes an open database enough for success, so the global keeper may exist
    // without content or lessons.
    if (keeper->InitializeDefault(true, false)) {
        keeper->SetSkillMasteryFlag(true);
        keeper->SetLessonLogFlag(true);
        g_tutrec = keeper;
    } else {
        // The destructor runs Shutdown and so releases the parts that did open, still with heap 0
        // current.
        delete keeper;
    }
    R0MemSetCurrentHeap(heap);
    return g_tutrec != nullptr;
}

TUTREC* GetGlobalTUTREC() {
    return g_tutrec;
}

void DestroyGlobalTUTREC() {
    if (g_tutrec == nullptr)
        return;
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    TUTREC* keeper = g_tutrec;
    // Cleared before the delete, so GetGlobalTUTREC gives null while the keeper is shutting down.
    g_tutrec = nullptr;
    delete keeper;
    R0MemSetCurrentHeap(heap);
}

// Null before the first Initialize and after a Shutdown, so ask again each time instead of keeping
// the pointer.
UtString* TRGetReplyText() {
    return g_replyText;
}
