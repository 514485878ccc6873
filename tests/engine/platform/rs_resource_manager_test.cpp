/*
 * Drives the static resource manager through small archives that each test writes to disk, loads
 * and then queries by id or by name. The manager keeps two level slots, one active and one
 * loading, and the calling thread's current heap decides which of them a lookup sees; the fixture
 * gives heap 1 to the active slot and heap 2 to the loading one. Tests therefore switch the
 * current heap to act as the game or as the loader, and SwapLevels exchanges the roles. The last
 * tests follow a loader thread to its end by polling.
 */
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/native_caller.h"

#include "engine/platform/r0_thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_globalInits = 0;
// Starts at 1, which is neither success nor the error expected later, so a hook that did not run
// can be told from one that reported 0.
int32_t g_globalStatus = 1;
int32_t GlobalInit(LevelInitInfo* info) {
    ++g_globalInits;
    g_globalStatus = info->status;
    return 0;
}

// The manager's state is static and would pass from test to test, so it is reset both before and
// after each one.
class RsResourceManagerTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        // The rows are given out of order, 3 before 0, so that the sorting done by Init can be
        // seen.
        levels[0] = LevelTableEntry{3, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{0, GlobalInit, nullptr, 0, nullptr, 0, nullptr, 0};
        g_globalInits = 0;
        g_globalStatus = 1;
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        RsResourceManager::SetLevelHeaps(1, 2);
        // Remembered because many tests switch to heap 1 or 2.
        heap = R0MemGetCurrentHeap();
    }
    void TearDown() override {
        // The original heap comes back first, then the manager lets go of its blocks, and heap 2
        // is emptied last, when nothing of the manager's should still be in use there.
        R0MemSetCurrentHeap(heap);
        RsResourceManager::Reset();
        R0MemHeapReset(2);
    }
    // Locks one resource and hands back the filled request when asked. The request is copied on
    // failure too, so look at the result before using its data.
    int32_t Lock(uint32_t formType, uint32_t id, RsResourceRequest* out = nullptr) {
        RsResourceRequest request{formType, id, nullptr, 0};
        const int32_t result = RsResourceManager::LockResource(&request, nullptr);
        if (out != nullptr)
            *out = request;
        return result;
    }

    // Init sorts this array in place and FindLevelEntry returns pointers into it, so it has to
    // live as long as the manager uses it.
    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
};

// Level 3 was filled in at index 0 and has to be found at index 1 afterwards. A level that is not
// in the table gives -5.
TEST_F(RsResourceManagerTest, InitSortsTheLevelTable) {
    EXPECT_EQ(levels[0].levelId, 0);
    const LevelTableEntry* row = nullptr;
    EXPECT_EQ(RsResourceManager::FindLevelEntry(3, &row), 0);
    EXPECT_EQ(row, &levels[1]);
    EXPECT_EQ(RsResourceManager::FindLevelEntry(2, &row), -5);
}

// Loads one level record kept in memory and one left on disk. Their ids differ in the top bits:
// 0x00000005 for the first, 0x10000009 for the second, with the element number at the low end.
TEST_F(RsResourceManagerTest, LevelClassesGoToTheLoadingSlotAndHeap) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), 0, 5, {ArchiveBytes().U32(77).Zeros(104)});
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_LEVEL_DISK, 9,
                       {ArchiveBytes().U32(88).Zeros(104)});
    archive.EndChunk();
    Save(archive);
    // In these tests 3002 is returned when form records of a disk class are present, since the
    // archive must stay open for them; the other successful loads return 0.
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 3002);
    RsLevelSlot& loading = RsResourceManager::LoadingSlot();
    ASSERT_NE(loading.lists.forms, nullptr);
    EXPECT_EQ(R0MemGetBlockHeap(loading.lists.forms), 2u);
    ASSERT_NE(loading.diskData.list, nullptr);
    EXPECT_EQ(loading.diskData.fileCount, 1u);

    // The same id is missing here because heap 1 leads to the active slot, which is still empty.
    R0MemSetCurrentHeap(1); // the main thread on the active level
    EXPECT_EQ(Lock(RsFourCC("PhFm"), 0x00000005u), -3008);
    R0MemSetCurrentHeap(2); // the loader on the loading heap
    RsResourceRequest request;
    ASSERT_EQ(Lock(RsFourCC("PhFm"), 0x00000005u, &request), 0);
    EXPECT_EQ(ReadWord(request.data), 77u);
    ASSERT_EQ(Lock(RsFourCC("PhFm"), 0x10000009u, &request), 0);
    EXPECT_EQ(ReadWord(request.data), 88u);
    // A disk element is read when it is locked, and it has to land on the loading level's heap as
    // well, not on the heap for global data.
    EXPECT_EQ(R0MemGetBlockHeap(request.data), 2u);
    RsResourceManager::UnlockResource(&request);

    RsResourceManager::SwapLevels(); // activation: the loaded level is now active
    R0MemSetCurrentHeap(2);
    // The heap number has not changed but the slot's role has: heap 2 now belongs to the active
    // level, so the id is still found.
    EXPECT_EQ(Lock(RsFourCC("PhFm"), 0x00000005u), 0);
    EXPECT_EQ(&RsResourceManager::CallerSlot(), &RsResourceManager::ActiveSlot());
}

// One file serves a global list and a level slot. Emptying the slot must not close the file,
// because global elements are still read from it on demand.
TEST_F(RsResourceManagerTest, AnArchiveListedGloballyAndByTheSlotStaysOpenForBoth) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
                       {ArchiveBytes().U32(66).Zeros(104)});
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_LEVEL_DISK, 0,
                       {ArchiveBytes().U32(88).Zeros(104)});
    archive.EndChunk();
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 3002);
    ASSERT_EQ(RsResourceManager::LoadingSlot().diskData.fileCount, 1u);
    // A level load starts by emptying the loading slot.
    RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
    EXPECT_EQ(RsResourceManager::GetGlobalSummary().openFiles, 1u);
    RsResourceRequest request;
    // Locking reads element 66 from the file after the slot was emptied, which proves the handle
    // is still usable and not just counted.
    ASSERT_EQ(Lock(RsFourCC("PhFm"), 0x20000000u, &request), 0);
    EXPECT_EQ(ReadWord(request.data), 66u);
    RsResourceManager::UnlockResource(&request);
    // The manager's reset closes it, once (a second close would free the
    // block twice, which the heap traces).
    std::vector<std::string> trace;
    UtDebugSetSink([](const char* text,
                      void* out) { static_cast<std::vector<std::string>*>(out)->push_back(text); },
                   &trace);
    // Reset is called here, ahead of the fixture's own, so that the close happens while the sink
    // is collecting messages.
    RsResourceManager::Reset();
    // The sink writes into a local vector and has to be removed before that goes out of scope.
    UtDebugSetSink(nullptr, nullptr);
    // The message after the check is evaluated only when it fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(trace.empty()) << trace.front();
}

TEST_F(RsResourceManagerTest, ARawRecordOfClassTwoGoesWithTheLoadingSlotsHeap) {
    ArchiveWriter archive;
    archive.RawRecord("ScFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK,
                      std::vector<uint8_t>(4000, 0xEE));
    Save(archive);
    // Taken after the archive is written and before it is loaded, so the comparison at the end
    // covers just what loading and emptying the slot did to heap 0.
    const R0HeapStats before = R0MemGetHeapStats(0);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    const RsFormRecord* raw = RsResourceManager::LoadingSlot().lists.raw;
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(R0MemGetBlockHeap(raw), 2u);
    ASSERT_EQ(raw->dataSize, 4000u);
    EXPECT_EQ(raw->data[3999], 0xEE);
    RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
    EXPECT_EQ(R0MemGetHeapStats(0).usedBytes, before.usedBytes);
    EXPECT_EQ(R0MemGetHeapStats(0).blocks, before.blocks);
}

// No archive is loaded: these object records come from the manager itself, made from the class
// defaults. Ids outside the built-in range, and other types, give -3008.
TEST_F(RsResourceManagerTest, BuiltInObjectRecords) {
    RsResourceRequest request;
    ASSERT_EQ(Lock(RsFourCC("ObFm"), 0x40600004u, &request), 0);
    const uint8_t* light = static_cast<const uint8_t*>(request.data);
    EXPECT_EQ(RsReadU16(light), RS_OBJ_LIGHT);
    EXPECT_EQ(RsReadU16(light + RS_OBJECT_HEADER + 2), 1); // the light's own default
    // 16 bytes of header and 128 of class data.
    EXPECT_EQ(request.size, 144u);
    ASSERT_EQ(Lock(RsFourCC("ObFm"), 0x40100000u, &request), 0);
    EXPECT_EQ(RsReadU16(request.data), RS_OBJ_BASE);
    EXPECT_EQ(RsReadU32(static_cast<uint8_t*>(request.data) + RS_OBJECT_HEADER + 8), 0xFFFFFFFFu);
    EXPECT_EQ(Lock(RsFourCC("ObFm"), 0x40100007u), -3008);
    EXPECT_EQ(Lock(RsFourCC("GrFm"), 0x40100000u), -3008);
    EXPECT_EQ(Lock(RsFourCC("ObFm"), 0x40120000u), -3008); // extension without extensions
}

// A level's number is its position among the loaded records: the plain one is 0, the start level
// 1, the global level 2. The flags only pick out which number is reported.
TEST_F(RsResourceManagerTest, LevelRecordsAreNumberedInOrder) {
    ArchiveWriter archive;
    archive.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                       {LevelRecord(0), LevelRecord(RS_LEVEL_START, {"b1.qvr", "b2.qvr"}),
                        LevelRecord(RS_LEVEL_GLOBAL)});
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    EXPECT_EQ(RsResourceManager::GetStartLevel(), 1);
    EXPECT_EQ(RsResourceManager::GetGlobalLevel(), 2);
    void* record = nullptr;
    ASSERT_EQ(RsResourceManager::GetLevelRecord(1, &record), 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    EXPECT_EQ(RsReadU32(bytes), RS_LEVEL_START);
    EXPECT_EQ(RsReadU32(bytes + 32), 2u);
    const RsStringRecordHeader* name =
        reinterpret_cast<const RsStringRecordHeader*>(bytes + RS_LEVEL_FILES + RS_LEVEL_FILE_SIZE);
    EXPECT_EQ(name->length, 6u);
    EXPECT_EQ(name->reserved, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), 6), "b2.qvr");
    // Three records have the numbers 0 to 2, so 3 is the first one missing.
    EXPECT_EQ(RsResourceManager::GetLevelRecord(3, &record), -3008);
    EXPECT_EQ(RsResourceManager::GetLevelRecord(0xFFFF, &record), -3008);
}

// The count and each name must be checked against the element's size before anything is used; each
// case spoils one of them, and the load as a whole then returns -3010.
TEST_F(RsResourceManagerTest, LevelRecordsWithBadFileListsAreRefused) {
    ArchiveBytes tooMany = LevelRecord(0, {"a.qvr"});
    tooMany.PatchU32(32, 2); // two names, room for one
    ArchiveBytes badName = LevelRecord(0, {"a.qvr"});
    badName.PatchU32(RS_LEVEL_FILES + 12, 300); // length past the capacity
    ArchiveBytes huge = LevelRecord(0);
    // Multiplied by the size of a file entry, this count wraps in 32 bits, so the room has to be
    // checked in a way that does not overflow.
    huge.PatchU32(32, 0xFFFFFFFFu);
    for (const ArchiveBytes& level : {tooMany, badName, huge}) {
        ArchiveWriter archive;
        archive.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0, {level});
        Save(archive);
        EXPECT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), -3010);
    }
    // None of the refused records may leave a start level behind.
    EXPECT_EQ(RsResourceManager::GetStartLevel(), RS_NO_LEVEL);
}

// The archive named at the call contains only the level record and the name table. The physics
// record is in extra.qvr, which is reached through the global level's file list.
TEST_F(RsResourceManagerTest, GlobalResourcesLoadTheGlobalLevelsArchives) {
    ArchiveWriter extra;
    extra.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 3,
                     {ArchiveBytes().U32(5).Zeros(104)});
    Save(extra, "extra.qvr");
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
                       {LevelRecord(RS_LEVEL_GLOBAL, {"extra.qvr"})});
    archive.RawRecord("IdFm", ArchiveVersion(0, 0), RS_CLASS_GLOBAL_KEPT,
                      ArchiveNameTable({{UtDictKeyFromName("Meadow"), 0x80100003u}}));
    archive.EndChunk();
    Save(archive, "QVResource.qvr");
    EXPECT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    EXPECT_EQ(g_globalInits, 1);
    EXPECT_EQ(g_globalStatus, 0);
    EXPECT_EQ(Lock(RsFourCC("PhFm"), 0x80000003u), 0);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Meadow"), 0x80100003u);
    // Empty and unknown names both give 0xFFFFFFFF, so a caller has one value to test for.
    EXPECT_EQ(RsResourceManager::GetResourceIDByName(""), 0xFFFFFFFFu);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Nothing"), 0xFFFFFFFFu);
    NativeCaller natives; // the script native looks names up by their key
    EXPECT_EQ(
        natives.Call("RsResourceManagerGetResourceID", {int32_t(UtDictKeyFromName("Meadow"))}),
        int32_t(0x80100003u));
    EXPECT_EQ(
        natives.Call("RsResourceManagerGetResourceID", {int32_t(UtDictKeyFromName("Nothing"))}),
        -1);

    // Starts again from an empty manager; otherwise the resources of the first load would still be
    // there.
    RsResourceManager::Reset();
    RsResourceManager::Init(levels, 2, 0);
    EXPECT_EQ(RsResourceManager::LoadGlobalResources("missing.qvr"), -3001);
    EXPECT_EQ(g_globalStatus, -3001); // the hook still hears of it
}

// Names are looked up in the active level whichever heap the caller is on. That differs from ids,
// which are looked up in the slot of the caller's heap.
TEST_F(RsResourceManagerTest, NamesOfTheActiveLevelAreFoundFromTheLoader) {
    ArchiveWriter archive;
    archive.RawRecord("IdFm", ArchiveVersion(0, 0), 0,
                      ArchiveNameTable({{UtDictKeyFromName("Pond"), 0x00100001u},
                                        {UtDictKeyFromName("Tree"), 0x00100002u}}));
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    R0MemSetCurrentHeap(2);
    // Called on heap 2 so that the loading slot's table is the one processed; the names become
    // visible with the swap.
    EXPECT_EQ(RsResourceManager::ProcessLevelNames(), 0);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Tree"), 0xFFFFFFFFu); // not active yet
    RsResourceManager::SwapLevels();
    R0MemSetCurrentHeap(1); // the loader of the next level
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Tree"), 0x00100002u);
    EXPECT_EQ(RsResourceManager::GetResourceID(UtDictKeyFromName("Pond")), 0x00100001u);
}

// Locking the resource also prepares its record, so a direct call afterwards must answer 1,
// meaning it was already done.
TEST_F(RsResourceManagerTest, PreparedOnFirstLookupOnly) {
    ArchiveBytes record;
    record.U8(2).U8(0).U8(0).U8(0); // a kind without preparation
    const uint32_t size = 4;
    record.Raw(std::vector<uint8_t>{uint8_t(size), 0, 0, 0}).U32(0xABCDEF01u); // size stored native
    ArchiveWriter archive;
    archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0, {record});
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    RsResourceRequest request;
    ASSERT_EQ(Lock(RsFourCC("PtFm"), 0x80010000u, &request), 0);
    EXPECT_TRUE(RsRecordIsPrepared(static_cast<RsRecord*>(request.data)));
    EXPECT_EQ(RsRecordPrepare(static_cast<RsRecord*>(request.data)), 1);
}

// Disk elements are held through cache entries with a lock count, while records kept in memory
// need none. The list of entries is therefore shorter than the list of requests.
TEST_F(RsResourceManagerTest, CacheEntryListsAndUnlocks) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
                       {ArchiveBytes().U32(1).Zeros(104), ArchiveBytes().U32(2).Zeros(104)});
    archive.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0,
                       {ArchiveBytes().U32(3).Zeros(104)});
    archive.EndChunk();
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 3002);
    RsResourceRequest requests[] = {{RsFourCC("PhFm"), 0x20000000u, nullptr, 0},
                                    {RsFourCC("PhFm"), 0x80000000u, nullptr, 0},
                                    {RsFourCC("PhFm"), 0x20000001u, nullptr, 0}};
    RsElementCache** entries = nullptr;
    ASSERT_EQ(RsResourceManager::LockResourceList(requests, 3, &entries), 0);
    ASSERT_NE(entries, nullptr);
    ASSERT_NE(entries[0], nullptr);
    ASSERT_NE(entries[1], nullptr);
    // Three requests yield two entries, for requests 0 and 2, packed at the front with a null
    // pointer to end them. The index in this list is not the index of the request.
    EXPECT_EQ(entries[2], nullptr);
    EXPECT_EQ(ReadWord(requests[2].data), 2u);
    EXPECT_EQ(ReadWord(requests[1].data), 3u);
    // Kept aside because the list itself is given up in the next call. At lock count 0 the entry
    // must also have dropped its element.
    RsElementCache* first = entries[0];
    RsResourceManager::ReleaseCacheEntries(entries);
    EXPECT_EQ(first->lockCount, 0u);
    EXPECT_EQ(first->element, nullptr);

    RsResourceRequest missing[] = {{RsFourCC("PhFm"), 0x20000000u, nullptr, 0},
                                   {RsFourCC("PhFm"), 0x20000005u, nullptr, 0}};
    // One missing id fails the whole call, although the first could be found. What the call left
    // in entries is still passed to the release.
    EXPECT_EQ(RsResourceManager::LockResourceList(missing, 2, &entries), -3008);
    RsResourceManager::ReleaseCacheEntries(entries);

    RsResourceManager::LockResource(&requests[0], nullptr);
    // The element is locked at this point, and its pointer is cleared all the same.
    RsResourceManager::ForgetGlobalElements(); // the level heap took the element
    EXPECT_EQ(RsResourceManager::EngineManager().DiskData().list->cache[0].element, nullptr);
}

// The second byte, 7, is the table number, which is the upper half of the entry id 0x00070000.
// Once the slot is emptied, that id must no longer find an entry.
TEST_F(RsResourceManagerTest, ResetSlotUnregistersItsStringTable) {
    ArchiveBytes table;
    table.U8(11).U8(7).U8(0).U8(0).Raw(std::vector<uint8_t>{1, 0, 0, 0});
    table.U32(0).U32(0).U32(0).U32(5).U32(256).U32(0).Zeros(256);
    // The text goes behind 8 bytes of record header and 24 of string header.
    std::memcpy(table.Bytes().data() + 32, "hello", 5);
    ArchiveWriter archive;
    archive.RawRecord("StFm", ArchiveVersion(0, 0), 0, table.Bytes(), true);
    Save(archive);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    R0MemSetCurrentHeap(2);
    ASSERT_EQ(RsResourceManager::ProcessLevelStrings(), 0);
    EXPECT_NE(RsStringTableGetEntry(0x00070000u), nullptr);
    RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
    EXPECT_EQ(RsStringTableGetEntry(0x00070000u), nullptr);
}

TEST_F(RsResourceManagerTest, PollLoaderWithoutALoader) {
    EXPECT_EQ(RsResourceManager::PollLoader(), 0);
}

} // namespace

namespace {

// Shared with the loader thread, hence atomic; the plain counters below are checked by the test
// after the loader has ended.
std::atomic<bool> g_release{false};
std::atomic<int32_t> g_loaderResult{0};
// Waits until the test lets it go, so the test can poll a loader that is sure to be running. The
// result has to be set before the function returns, because the end of the thread is what the poll
// reports.
uint32_t Loader(void*) {
    while (!g_release.load())
        R0Sleep(1);
    RsResourceManager::SetLoaderResult(g_loaderResult.load());
    return 0;
}

int g_completions = 0;
int32_t g_completedWith = 0;
uint16_t g_completedLevel = 0;
void Completed(int32_t result, uint16_t level) {
    ++g_completions;
    g_completedWith = result;
    g_completedLevel = level;
}

// The poll answers 3003 while the loader runs, 3004 once when it has ended, and 0 from then on.
// Both a successful and a failed load go through the same steps.
TEST_F(RsResourceManagerTest, PollLoaderReportsTheEndOnce) {
    for (int32_t outcome : {0, -3008}) {
        // Must be lowered before the thread is created; left raised from the previous pass, it
        // would let the loader end before the first poll.
        g_release = false;
        g_loaderResult = outcome;
        g_completions = 0;
        // Gives the loading slot the level number 4, which the completion callback is later
        // expected to receive.
        RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), 4);
        R0Thread* thread = R0ThreadCreate(Loader, nullptr, 0, 0);
        ASSERT_NE(thread, nullptr);
        RsResourceManager::SetLoader(thread, Completed);
        EXPECT_EQ(RsResourceManager::PollLoader(), 3003);
        EXPECT_EQ(RsResourceManager::PollLoader(), 3003);
        g_release = true;
        // The loader ends when the system runs it.
        int32_t result = 3003;
        // Stores each answer while waiting, since 3004 is given just once and a further poll would
        // return 0.
        WaitUntil([&] { return (result = RsResourceManager::PollLoader()) != 3003; });
        EXPECT_EQ(result, 3004);
        EXPECT_EQ(RsResourceManager::PollLoader(), 0);
        EXPECT_EQ(g_completions, 1);
        EXPECT_EQ(g_completedWith, outcome);
        EXPECT_EQ(g_completedLevel, 4);
        // A failed load must not leave its number on the slot, while a successful one keeps level
        // 4.
        EXPECT_EQ(RsResourceManager::LoadingSlot().levelNumber, outcome < 0 ? RS_NO_LEVEL : 4);
    }
}

} // namespace
