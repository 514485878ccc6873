/*
 * Finds elements by form type and number in linked lists of records, either already in memory
 * (RsFormLists) or on disk and read on demand (RsDyManagerData). LockElement reads and converts an
 * element at its first lock and counts later locks; UnlockElement frees it at the last one.
 * FindRecord picks the path from the id's on-disk bits, and ReleaseRecord undoes it by the same
 * test. Open files are counted across manager data in one table under g_heldLock, which guards
 * that table alone.
 */
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_manager.h"
#include "engine/util/fl_file.h"

#include <cstring>
#include <mutex>

namespace {

// An archive whose records on disk are listed by several manager data (the
// manager's own, a level slot's, an extension's) is shared: each data that
// records it holds it once, and the file is closed when the last holder lets
// it go, so no list reads through a file another list closed.
constexpr uint32_t kMaxHeldFiles = 8 * RS_MAX_OPEN_FILES;
struct HeldFile {
    FlFile* file;
    uint32_t holders;
};
std::mutex g_heldLock;
HeldFile g_held[kMaxHeldFiles];
uint32_t g_heldCount = 0;

// False when no more files can be held.
bool HoldFile(FlFile* file) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    for (uint32_t i = 0; i < g_heldCount; ++i)
        if (g_held[i].file == file) {
            ++g_held[i].holders;
            return true;
        }
    if (g_heldCount == kMaxHeldFiles)
        return false;
    g_held[g_heldCount++] = HeldFile{file, 1};
    return true;
}

// True when the caller was the file's last holder.
bool LetFileGo(FlFile* file) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    for (uint32_t i = 0; i < g_heldCount; ++i)
        if (g_held[i].file == file) {
            if (--g_held[i].holders != 0)
                return false;
            // The last entry moves into the freed slot, so the order of entries carries no
            // meaning.
            g_held[i] = g_held[--g_heldCount];
            return true;
        }
    // A file that is not in the table has no other holder, so the caller is told to close it.
    return true;
}

bool Holds(const RsFormRecord* node, uint32_t formType, uint32_t number) {
    // The sum is taken in 64 bits so that a range ending at the top of 32 bits does not wrap:
    // first 0xFFFFFFFE with count 2 still holds 0xFFFFFFFF.
    return node->formType == formType && number >= node->first &&
           uint64_t(number) < uint64_t(node->first) + node->count;
}

uint32_t Entry(const RsFormRecord* node, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, &node->elements[index], 4);
    return value;
}

// Length of an element on disk: up to the next present element, or the end
// of the chunk for the last one. Positions were checked ascending when read.
uint32_t DiskLength(const RsFormRecord* node, uint32_t index) {
    // With positions 100, absent, 160 and chunkEnd 200, element 0 is 60 bytes long and element 2
    // is 40. The element at index must itself be present.
    const uint32_t position = Entry(node, index);
    for (uint32_t i = index + 1; i < node->count; ++i) {
        const uint32_t next = Entry(node, i);
        if (next != RS_ABSENT)
            return next - position;
    }
    return node->chunkEnd - position;
}

} // namespace

RsFormRecord* RsFormLists::FindRaw(uint32_t formType) const {
    for (RsFormRecord* node = raw; node != nullptr; node = node->next)
        if (node->formType == formType)
            return node;
    return nullptr;
}

// The first record whose range covers the number decides; unlike LockElement, the search does not
// go on to an older record.
void* RsFormLists::FindElement(uint32_t formType, uint32_t number, uint32_t* outLength) const {
    if (outLength != nullptr)
        *outLength = 0;
    for (RsFormRecord* node = forms; node != nullptr; node = node->next)
        if (Holds(node, formType, number))
            return RsFormRecordElement(node, number - node->first, outLength);
    return nullptr;
}

// Unlinks from the raw list only. link addresses the pointer that leads to the node, so the head
// needs no case of its own; a node not in the list is neither unlinked nor freed.
void RsFormLists::Remove(RsFormRecord* node, bool freeBlock) {
    for (RsFormRecord** link = &raw; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            if (freeBlock)
                R0MemFree(node);
            return;
        }
    }
}

// Drops the heads only; the records and blocks are not freed here.
void RsFormLists::Clear() {
    blocks = raw = forms = nullptr;
}

RsDyManagerData::~RsDyManagerData() {
    CloseFiles();
}

// A record without a handler needs no conversion and counts as a success; LockElement takes a
// negative result as failure.
int32_t RsDyManagerData::ConvertElement(RsFormRecord* node, void* element, uint32_t length) {
    return node->handler != nullptr ? node->handler(element, length, node->converter) : 0;
}

void* RsDyManagerData::LockElement(uint32_t formType, uint32_t number, RsElementCache** outCache,
                                   uint32_t* outLength) {
    if (outCache != nullptr)
        *outCache = nullptr;
    if (outLength != nullptr)
        *outLength = 0;
    for (RsFormRecord* node = list; node != nullptr; node = node->next) {
        if (!Holds(node, formType, number) || node->cache == nullptr)
            continue;
        const uint32_t index = number - node->first;
        const uint32_t position = Entry(node, index);
        if (position == RS_ABSENT)
            continue;
        RsElementCache* entry = &node->cache[index];
        if (outCache != nullptr)
            *outCache = entry;
        // Already read: further locks share the one buffer, so its address stays the same until
        // the last unlock.
        if (entry->lockCount != 0) {
            ++entry->lockCount;
            if (outLength != nullptr)
                *outLength = entry->length;
            return entry->element;
        }
        if (node->file == nullptr)
            continue;
        const uint32_t length = DiskLength(node, index);
        void* element = R0MemAlloc(length);
        if (element == nullptr)
            continue;
        // The tests stop at the first failure: seek, full read, then conversion in place. A
        // failure here ends the search instead of trying an older record.
        if (!FlFileSetPos(node->file, int32_t(position), 0) ||
            FlFileRead(node->file, element, 1, length) != length ||
            ConvertElement(node, element, length) < 0) {
            R0MemFree(element); // nothing of a failed read stays cached
            return nullptr;
        }
        *entry = RsElementCache{1, element, length, R0MemGetBlockHeap(element)};
        if (outLength != nullptr)
            *outLength = length;
        return element;
    }
    return nullptr;
}

// The element a lock handed out: the first listed one of that number that
// is locked (a record without the number leaves it to an older record).
void RsDyManagerData::UnlockElement(uint32_t formType, uint32_t number) {
    for (RsFormRecord* node = list; node != nullptr; node = node->next) {
        if (!Holds(node, formType, number) || node->cache == nullptr)
            continue;
        const uint32_t index = number - node->first;
        RsElementCache* entry = &node->cache[index];
        if (Entry(node, index) == RS_ABSENT || entry->lockCount == 0)
            continue;
        // Two locks need two unlocks. At zero the element goes back to the heap noted when it was
        // read, pointers to it are dead, and the next lock reads the disk again.
        if (--entry->lockCount == 0) {
            R0MemFreeFromHeap(entry->element, entry->heap);
            *entry = RsElementCache{0, nullptr, 0, 0};
        }
        return;
    }
}

void RsDyManagerData::AddFile(FlFile* file) {
    if (file == nullptr)
        return;
    for (uint32_t i = 0; i < fileCount; ++i)
        if (files[i] == file)
            return;
    // The room test comes first, so a full list never adds a holder that CloseFiles could not take
    // back.
    if (fileCount < RS_MAX_OPEN_FILES && HoldFile(file))
        files[fileCount++] = file;
}

void RsDyManagerData::CloseFiles() {
    for (uint32_t i = 0; i < fileCount; ++i)
        if (LetFileGo(files[i]))
            FlFileClose(files[i]);
    fileCount = 0;
}

// Clears the cache entries whatever their lock count, and does not free the elements they point
// to.
void RsDyManagerData::ForgetElements() {
    for (RsFormRecord* node = list; node != nullptr; node = node->next)
        for (uint32_t i = 0; node->cache != nullptr && i < node->count; ++i)
            node->cache[i] = RsElementCache{0, nullptr, 0, 0};
}

// Dropping the list as well leaves no record through which a lock could reach a file closed here.
void RsDyManagerData::Reset() {
    list = nullptr;
    CloseFiles();
}

// Keeps a pointer to the caller's rows, which must stay valid while the manager uses them; sorting
// reorders them in place. When all slots are taken, the new table replaces the one in the last
// slot.
int32_t RsManager::RegisterFormTypes(RsFormTypeInfo* rows, uint32_t count, bool sort) {
    if (rows == nullptr || count == 0)
        return RS_OK;
    if (sort)
        RsFormTypeSort(rows, count);
    const uint32_t slot =
        m_tableCount < RS_MAX_FORM_TABLES ? m_tableCount++ : RS_MAX_FORM_TABLES - 1;
    m_tables[slot] = FormTable{rows, count};
    return RS_OK;
}

int32_t RsManager::FindFormType(uint32_t formType, const RsFormTypeInfo** outRow) const {
    // Counts down from the last table, so a later registration overrides an earlier one for the
    // same form type.
    for (uint32_t i = m_tableCount; i-- > 0;)
        if (RsFormTypeFind(m_tables[i].rows, m_tables[i].count, formType, outRow) == 0)
            return RS_OK;
    return RS_ERR_NOT_FOUND;
}

int32_t RsManager::FindRecord(RsResourceRequest* request, RsElementCache** outCache) {
    if (outCache != nullptr)
        *outCache = nullptr;
    // The low 16 bits are the element number: id 0x00010005 gives 5.
    const uint32_t number = request->id & 0xFFFF;
    if ((request->id & RS_ID_ON_DISK_BITS) == 0)
        request->data = m_lists.FindElement(request->formType, number, &request->size);
    else
        request->data = m_diskData.LockElement(request->formType, number, outCache, &request->size);
    return request->data != nullptr ? RS_OK : RS_ERR_NO_RESOURCE;
}

// Call once for each successful FindRecord of an on-disk id. Other ids took no lock, so nothing
// happens for them.
int32_t RsManager::ReleaseRecord(RsResourceRequest* request) {
    if (request->id & RS_ID_ON_DISK_BITS)
        m_diskData.UnlockElement(request->formType, request->id & 0xFFFF);
    return RS_OK;
}
