// Content archives, the content-item index and the look-ups of content
// items and content lists.
#include "learning/cm_local.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Index chunks and item records share this type and the same number range. Only the way a record
// is reached tells them apart: chunks by the chain in CMLoadContentIndex, items by a number stored
// in a chunk.
constexpr uint32_t kItemType = RsFourCC("CIFm");
constexpr uint32_t kListType = RsFourCC("PPFm");
constexpr uint32_t kNumberLimit = 0xFFFF; // element numbers of a resource id

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The id of record n, or false when n is no element number (its bits would
// name other flags of the id).
bool RecordId(uint32_t n, uint32_t* id) {
    // Number 0x10 gives id 0x20000010, while 0x10000 is refused and leaves *id unwritten, so
    // callers must test the result before using it.
    if (n > kNumberLimit)
        return false;
    *id = CM_RECORD_BASE + n;
    return true;
}

// The names of the archive list, read into native strings; false when the
// list is missing or malformed.
bool ReadArchiveList(std::vector<std::string>* names) {
    RsResourceRequest request{kListType, CM_ARCHIVE_LIST_ID, nullptr, 0};
    if (RsResourceManager::GetResource(&request) != 0 || request.data == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
    // The count can be read only when its four bytes are there. From here on ok carries the first
    // failure down to the single release below.
    bool ok = request.size >= 4;
    uint32_t count = 0;
    if (ok) {
        std::memcpy(&count, bytes, 4);
        // The product is taken in 64 bits, so a huge count cannot wrap round to a small size and
        // pass. Bytes after the last name are accepted.
        ok = 4 + uint64_t(count) * RS_ARCHIVE_LIST_NAME_SIZE <= request.size;
    }
    for (uint32_t i = 0; ok && i < count; ++i) {
        const uint8_t* stored = bytes + 4 + i * RS_ARCHIVE_LIST_NAME_SIZE;
        RsStringRecordHeader header;
        std::memcpy(&header, stored, sizeof header);
        char name[RS_ARCHIVE_LIST_NAME_SIZE];
        // Each slot has a fixed size, so its header must state exactly the capacity left after the
        // header. The name is converted only when that holds.
        ok = header.capacity == RS_ARCHIVE_LIST_NAME_SIZE - sizeof header &&
             RsStringRecordFileName(stored, RS_ARCHIVE_LIST_NAME_SIZE, name, sizeof name);
        if (ok)
            names->push_back(name);
    }
    // The names are native copies by now, so the resource can go, whether the list was well formed
    // or not. On failure the names read so far stay in the vector, and the caller must not use
    // them.
    RsResourceManager::ReleaseResource(&request);
    if (!ok)
        UtDebugPrint("LoadContentResources - malformed archive list\n");
    return ok;
}

// The copied "tsCIAttribute" of the item's record, or null.
UtData* AttributeTable(UtData& record) {
    UtDict* item = record.GetSubContainer(nullptr, UtString("tsContentItem"));
    // The table lies inside record, so the pointer is good only while the caller keeps record
    // alive and unchanged.
    return item != nullptr ? UtDataGetDataPtr(&record, item, Key("tsCIAttribute"), 0) : nullptr;
}

// No linked item.
constexpr int32_t kNoLink = -1;

// The first attribute row whose column holds the value, or kNoLink.
int32_t LinkOfRow(UtData* attributes, UtKeyId column, uint32_t value) {
    if (attributes == nullptr)
        return kNoLink;
    const int32_t row = UtDataFindRowU32(attributes, nullptr, 0, column, &value);
    uint32_t link = 0;
    // The row test comes first so that a negative row is never read. Only the first matching row
    // counts: if its link is 0, later rows with the same value are not tried.
    if (row < 0 || !CMReadU32(attributes, nullptr, Key("LinkedCIID"), row, &link) || link == 0)
        return kNoLink;
    return int32_t(link);
}

int32_t LinkedItem(int32_t id, UtKeyId column, uint32_t value) {
    // The record is loaded anew for every call and dropped at return. That works because a plain
    // number is handed back, not a pointer into it.
    UtData record;
    if (!FindContentItemRecord(id, &record))
        return kNoLink;
    return LinkOfRow(AttributeTable(record), column, value);
}

} // namespace

bool CMLoadRecord(uint32_t formType, uint32_t id, UtData* out) {
    RsResourceRequest request{formType, id, nullptr, 0};
    if (RsResourceManager::GetResource(&request) != 0 || request.data == nullptr)
        return false;
    // Loading goes into a separate dictionary, so a record that cannot be parsed leaves out as it
    // was.
    UtDict fresh;
    const int32_t result = RsDictResLoad(request.data, request.size, &fresh);
    // Released before the result is tested, so both outcomes give the resource back.
    RsResourceManager::ReleaseResource(&request);
    if (result != 0)
        return false;
    UtDict& root = out->GetRootContainer();
    // The old contents of out move into fresh and are destroyed with it at return. The loaded
    // entries were built under fresh, so their parent links must then be renewed for the root that
    // now holds them.
    root.Swap(fresh);
    UtDataRelinkParents(root);
    return true;
}

void CMFreeContentIndex() {
    CMState& state = CMStateGet();
    // The map owns its chunks through raw pointers. Clearing it afterwards leaves no dangling
    // entries and makes a second call harmless.
    for (auto& [number, chunk] : state.chunks)
        delete chunk;
    state.chunks.clear();
}

// Loads chunk after chunk until a record is missing. A chunk without its
// last id is dropped and ends the chain; so does one whose next number would
// not move past the chunk's own (which would load the same chunks forever)
// or is no element number.
void CMLoadContentIndex() {
    // Starting from an empty index lets this run again without leaking the earlier chunks.
    CMFreeContentIndex();
    CMState& state = CMStateGet();
    uint32_t number = 0;
    // c counts chunks in load order and is the map key, while number is the record number, which
    // jumps from chunk to chunk. FindContentItemRecord relies on the load order.
    for (uint32_t c = 0;; ++c) {
        uint32_t id;
        if (!RecordId(number, &id))
            break;
        UtData* chunk = new UtData;
        // A missing record is the normal end of the chain, so nothing is traced here.
        if (!CMLoadRecord(kItemType, id, chunk)) {
            delete chunk;
            break;
        }
        UtDict& root = chunk->GetRootContainer();
        auto last = root.Find(CM_CHUNK_LAST_KEY);
        if (last == root.end() || last->second.GetType() != UT_TYPE_ULONG) {
            delete chunk;
            break;
        }
        // Stored before its link is checked: a chunk that points back still serves look-ups, and
        // only the chain stops.
        state.chunks[c] = chunk;
        const uint32_t lastId = last->second.GetU32Const();
        // A last id of 499 in chunk 0 leads to record 500. In chunk 500 the same last id would
        // give 500 again and ends the chain. 0xFFFFFFFF is tested apart because adding 1 would
        // wrap to 0.
        if (lastId == 0xFFFFFFFFu || lastId + 1 <= number) {
            UtDebugPrint("ContentManager - index chunk %u points back; the chain ends there\n",
                         number);
            break;
        }
        number = lastId + 1;
    }
}

int32_t LoadContentResources() {
    // This archive is loaded before the list is asked for. Its own result is returned only when
    // the list names no archives; otherwise the loop overwrites it.
    int32_t result = RsResourceManager::LoadResourceFile("CMResource.qvr");
    std::vector<std::string> names;
    if (!ReadArchiveList(&names))
        return CM_ERR_NO_LIST;
    for (const std::string& name : names) {
        result = RsResourceManager::LoadResourceFile(name.c_str());
        if (result < 0)
            break;
    }
    return result;
}

bool FindContentItemRecord(int32_t id, UtData* out) {
    // With negative ids refused, the key looked up below is at most 0x7FFFFFFF and cannot hit the
    // chunk's own CM_CHUNK_LAST_KEY entry.
    if (out == nullptr || id < 0)
        return false;
    const CMState& state = CMStateGet();
    // Walking backwards lets the chunk loaded last win when two chunks hold the same id.
    for (auto it = state.chunks.rbegin(); it != state.chunks.rend(); ++it) {
        const UtDict& chunk = it->second->GetRootContainer();
        auto entry = chunk.Find(uint32_t(id));
        if (entry == chunk.end() || entry->second.GetType() != UT_TYPE_ULONG)
            continue;
        uint32_t record;
        UtData loaded;
        // The newest entry decides: if its record cannot be loaded the search fails, without
        // falling back to an earlier chunk.
        if (!RecordId(entry->second.GetU32Const(), &record) ||
            !CMLoadRecord(kItemType, record, &loaded))
            return false;
        out->GetRootContainer().Swap(loaded.GetRootContainer());
        UtDataRelinkParents(out->GetRootContainer());
        return true;
    }
    return false;
}

bool ResolveContentItem(int32_t id, UtData* target, UtDict* container, uint32_t row,
                        bool followLinks) {
    UtData record;
    UtDict* item = nullptr;
    // The order matters: item is set by the third test and used by the copy in the fourth.
    // CopyRecord takes the row out of the local record, which is gone after return.
    if (target == nullptr || !FindContentItemRecord(id, &record) ||
        (item = record.GetSubContainer(nullptr, UtString("tsContentItem"))) == nullptr ||
        record.CopyRecord(item, 0, *target, container, row) < 0) {
        UtDebugPrint("ContentManager - content item %d could not be resolved\n", id);
        return false;
    }
    if (!followLinks)
        return true;
    // Fetched from the target, not from record, because the linked items must land in the caller's
    // copy.
    UtData* attributes = UtDataGetDataPtr(target, container, Key("tsCIAttribute"), int32_t(row));
    if (attributes == nullptr)
        return true;
    bool ok = true;
    const uint32_t rows = attributes->GetRowCount(nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t link = 0;
        // The inner call does not follow links, so two items that link to each other cannot
        // recurse without end. A failed link makes the result false, but the other rows are still
        // filled and the item itself stays copied.
        if (CMReadU32(attributes, nullptr, Key("LinkedCIID"), int32_t(r), &link) && link != 0 &&
            !ResolveContentItem(int32_t(link), attributes, nullptr, r, false))
            ok = false;
    }
    return ok;
}

int32_t GetLinkedItemByAttributeId(int32_t id, uint32_t attributeId) {
    return LinkedItem(id, Key("AttributeID"), attributeId);
}

int32_t GetLinkedItemByAttribute(int32_t id, UtKeyId attribute) {
    return LinkedItem(id, Key("Attribute"), attribute);
}

bool ContentItemHasAttributes(int32_t id, bool needsPicture, const UtDict& attributeIds) {
    UtData record;
    // An item that cannot be loaded passes the test, so true is no proof that the item exists.
    if (!FindContentItemRecord(id, &record))
        return true;
    UtDict* item = record.GetSubContainer(nullptr, UtString("tsContentItem"));
    if (item == nullptr)
        return true;
    // Tested before the attribute table, so an item without attributes can still fail for lack of
    // a picture.
    if (needsPicture) {
        UtData* images = UtDataGetDataPtr(&record, item, Key("tsImage"), 0);
        if (images == nullptr || images->GetRowCount(nullptr) == 0)
            return false;
    }
    UtData* attributes = UtDataGetDataPtr(&record, item, Key("tsCIAttribute"), 0);
    if (attributes == nullptr)
        return true;
    // The walk ends at the first missing key: with keys 0, 1 and 3 only the first two are tested,
    // and an empty dictionary asks for nothing.
    for (uint32_t k = 0;; ++k) {
        auto wanted = attributeIds.Find(k);
        if (wanted == attributeIds.end())
            break;
        const uint32_t value = wanted->second.GetType() == UT_TYPE_ULONG
                                   ? wanted->second.GetU32Const()
                                   : uint32_t(wanted->second.GetS32Const());
        if (UtDataFindRowU32(attributes, nullptr, 0, Key("AttributeID"), &value) < 0)
            return false;
    }
    return true;
}

bool ResolveBasicParams(UtData* table) {
    if (table == nullptr)
        return false;
    bool ok = true;
    const uint32_t rows = table->GetRowCount(nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        const int32_t row = int32_t(r);
        UtKeyId type = 0;
        // A row without a readable type is skipped and does not count as a failure.
        if (!CMReadKey(table, nullptr, Key("ValueType"), row, &type))
            continue;
        if (type == Key("CI")) {
            int32_t id = -1;
            if (!CMReadS32(table, nullptr, Key("ValueCI"), row, &id) ||
                !ResolveContentItem(id, table, nullptr, r, true))
                ok = false;
        } else if (type == Key("CI List")) {
            uint32_t list = 0;
            UtDict items;
            const UtData empty;
            UtData* resolved = nullptr;
            // Each test needs the one before it: the list number, its items, an empty "tsList"
            // cell in the row, then a pointer to the table stored there. The items must be written
            // through that pointer, since empty is only the local source.
            if (!CMReadU32(table, nullptr, Key("ValueCIList"), row, &list) ||
                !GetListItems(list, &items) ||
                UtDataSetData(table, nullptr, Key("tsList"), &empty, row) != 0 ||
                (resolved = UtDataGetDataPtr(table, nullptr, Key("tsList"), row)) == nullptr) {
                ok = false;
                continue;
            }
            // Item j goes to row j even when an earlier one failed, so positions in the list are
            // kept.
            for (uint32_t j = 0; j < items.GetCount(); ++j)
                if (!ResolveContentItem(int32_t(items[j].GetU32()), resolved, nullptr, j, true))
                    ok = false;
        }
    }
    return ok;
}

bool GetListItems(uint32_t listId, UtDict* out) {
    CMState& state = CMStateGet();
    ContentManager* manager = state.current;
    if (out == nullptr || manager == nullptr || state.lists == nullptr)
        return false;
    // The hundreds container may be read from disk into the content data:
    // never under the heap of a caller's packet.
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    // True while the caller is between EnterContentHeap and LeaveContentHeap. The look-up then
    // runs under the heap that Enter saved.
    const bool swapHeap = heap == manager->GetContentHeap();
    if (swapHeap)
        R0MemSetCurrentHeap(manager->GetSavedHeap());
    UtData* data = manager->GetContentData();
    // Lists are grouped by hundreds: list 1234 is looked for under 1200, list 57 under 0.
    UtDict* hundreds =
        manager->FindContainer(state.lists, UtString((listId / 100) * 100), false, nullptr);
    UtDict* lists =
        hundreds != nullptr ? data->GetSubContainer(hundreds, UtString("tsCIList")) : nullptr;
    // Restored before the first return that follows, so no path leaves the caller on the wrong
    // heap.
    if (swapHeap)
        R0MemSetCurrentHeap(heap);
    if (lists == nullptr)
        return false;
    const int32_t row = UtDataFindRowU32(data, lists, 0, Key("CIListID"), &listId);
    UtData* items = row >= 0 ? UtDataGetDataPtr(data, lists, Key("tsListItems"), row) : nullptr;
    const uint32_t count = items != nullptr ? items->GetRowCount(nullptr) : 0;
    if (count == 0)
        return false;
    // Cleared only once the list is known to have items, so a failed call leaves out untouched.
    out->Clear();
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t id = 0;
        // An unreadable cell is stored as 0 rather than left out, which keeps the keys running
        // from 0 to count - 1.
        CMReadU32(items, nullptr, Key("ContentItemID"), int32_t(j), &id);
        (*out)[j].SetU32(id);
    }
    return true;
}

bool ResolveMCQuestion(UtData* packet, UtDict* container, uint32_t row) {
    // A question without a base row has no base (an empty cell of the
    // column is what a table gives a row that never had one).
    UtData* base = UtDataGetDataPtr(packet, container, Key("tsBase"), int32_t(row));
    if (base == nullptr || base->GetRowCount(nullptr) == 0)
        return false;
    int32_t id = -1;
    // A negative or unreadable id is no failure: the row keeps what it holds.
    if (CMReadS32(base, nullptr, Key("ContentItemID"), 0, &id) && id >= 0 &&
        !ResolveContentItem(id, base, nullptr, 0, true))
        return false;
    UtData* answers = UtDataGetDataPtr(packet, container, Key("tsAnswers"), int32_t(row));
    const uint32_t rows = answers != nullptr ? answers->GetRowCount(nullptr) : 0;
    // Unlike ResolveBasicParams, this stops at the first failure; answers resolved before it stay
    // filled. A question without an answer table passes.
    for (uint32_t r = 0; r < rows; ++r)
        if (CMReadS32(answers, nullptr, Key("ContentItemID"), int32_t(r), &id) && id >= 0 &&
            !ResolveContentItem(id, answers, nullptr, r, true))
            return false;
    return true;
}
