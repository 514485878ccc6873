/*
 * Each test writes a small archive, saves it as test.qvr, loads it through a manager that knows
 * three test form types, and then checks lookups, cache state, return codes or trace lines. Kept
 * records are converted by the handler while the file is walked; records on disk are only noted
 * then, and their elements are read and converted when a request locks them. The handler talks to
 * the tests through file-level variables, which the fixture's SetUp puts back before each test.
 * Ids of kept elements are plain numbers here, while those of elements on disk carry 0x20000000.
 */
#include "engine/platform/r0_memory.h"
#include "engine/util/ut_endian.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/trace_capture.h"

#include <cstring>

namespace {

// A test form type whose handler converts the first word of each element
// and counts its calls.
int g_handlerCalls = 0;
// Returned by the handler after it has converted the element, so a test can make a conversion fail
// without changing the archive.
int32_t g_handlerResult = 0;
// When set, the handler tries to load a file through this manager while that manager is still
// walking one.
RsManager* g_reentrant = nullptr;
int32_t g_reentrantResult = 0;

// Counts the call before the length check, so a refused element counts too. Only the first word is
// swapped, which lets tests see that the rest of an element stays as stored.
int32_t TestHandler(void* element, uint32_t length, const UtEndian* converter) {
    ++g_handlerCalls;
    if (length < 4)
        return -6;
    uint32_t value;
    // The word is copied out and back with memcpy because nothing here guarantees that the element
    // is aligned for a uint32_t.
    std::memcpy(&value, element, 4);
    converter->SwapU32(&value);
    std::memcpy(element, &value, 4);
    if (g_reentrant != nullptr)
        g_reentrantResult = g_reentrant->LoadFile(R0_LOC_RESOURCEPATH_ID, "test.qvr");
    return g_handlerResult;
}

// The 3 and 2 of the first row are the version the reader demands of "TeFm" records; kTeVersion
// must be built from the same pair or good archives are refused.
RsFormTypeInfo g_testTypes[] = {
    {RsFourCC("TeFm"), 3, 2, RS_FORM_ELEMENTS, TestHandler},
    {RsFourCC("TrFm"), 0, 0, RS_FORM_RAW, nullptr}, // overrides the engine's row
    {RsFourCC("TxFm"), 0, 0, 7, nullptr},           // flags the reader refuses
};
// Comes to 0x10000302: the top digit is the resource manager version, then 3 for the form and 2
// for its update level.
const uint32_t kTeVersion = ArchiveVersion(3, 2);

class TestManager : public EngineTableManager {
  public:
    TestManager() { RegisterFormTypes(g_testTypes, 3, true); }
};

// An element of 8 bytes: the value the handler converts, then a fixed word it must leave alone.
// The byte order has to match the chunk the element is put in.
ArchiveBytes Word(uint32_t value, bool big = true) {
    return ArchiveBytes(big).U32(value).U32(0xA5A5A5A5u);
}

class RsManagerTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        g_handlerCalls = 0;
        g_handlerResult = 0;
        g_reentrant = nullptr;
    }
    // Turns a failed lookup into null and drops the error code. It never releases what it finds,
    // so elements on disk, which are counted, go through FindRecord and ReleaseRecord directly.
    void* Find(RsManager& manager, uint32_t id, const char* type = "TeFm") {
        RsResourceRequest request{RsFourCC(type), id, nullptr, 0};
        return manager.FindRecord(&request, nullptr) == 0 ? request.data : nullptr;
    }
};

TEST_F(RsManagerTest, SingleFormChunkLoadsAndConverts) {
    ArchiveWriter archive;
    // The first number is 10, so the three elements get 10, 11 and 12, and 11 has no data.
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 10,
                       {Word(0x11223344u), std::nullopt, Word(0x55667788u)});
    Save(archive);
    TestManager manager;
    TraceCapture trace;
    ASSERT_EQ(Load(manager), 0);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines()[0], "Progress -- >> Loading resource file test.qvr...\n");
    // Two calls for three elements: the absent one never reaches the handler.
    EXPECT_EQ(g_handlerCalls, 2);
    void* element = Find(manager, 10);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(ReadWord(element), 0x11223344u);
    EXPECT_EQ(ReadWord(element, 4), 0xA5A5A5A5u); // the handler left it as stored
    EXPECT_EQ(ReadWord(Find(manager, 12)), 0x55667788u);
    EXPECT_EQ(Find(manager, 11), nullptr); // absent number
    EXPECT_EQ(Find(manager, 13), nullptr); // past the range
    RsResourceRequest request{RsFourCC("TeFm"), 11, nullptr, 0};
    EXPECT_EQ(manager.FindRecord(&request, nullptr), -3008);
    // Once the load is over, the manager no longer names a file as being walked.
    EXPECT_EQ(manager.WalkedFile(), nullptr);
}

// The last argument of the record writers selects the little-endian chunk form, so one archive can
// mix both byte orders and the converter has to be chosen by chunk.
TEST_F(RsManagerTest, RiffChunksAreLittleEndian) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0x1234, {Word(0xCAFEF00Du, false)},
                       true);
    archive.RawRecord("TrFm", ArchiveVersion(0, 0), RS_CLASS_GLOBAL_KEPT, {1, 2, 3}, true);
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 0);
    EXPECT_EQ(ReadWord(Find(manager, 0x1234)), 0xCAFEF00Du);
    const RsFormRecord* node = manager.Lists().forms;
    ASSERT_NE(node, nullptr);
    // The record keeps the converter it was read with, and for this chunk that must be the
    // little-endian one.
    EXPECT_EQ(node->converter, &g_UtEndianLToN);
    EXPECT_EQ(ReadWord(node->data), RsFourCC("FmHd")); // four characters read the same way
    const RsFormRecord* raw = manager.Lists().FindRaw(RsFourCC("TrFm"));
    ASSERT_NE(raw, nullptr);
    // A raw record has no element table: its count is the number of bytes, 3 here, and with no
    // handler it stays unprocessed.
    EXPECT_EQ(raw->count, 3u);
    EXPECT_EQ(raw->data[2], 3);
    EXPECT_EQ(raw->processed, 0u);
}

// Accepts an equal or older update level, but wants the form and manager versions to match. From
// 0x10000302, adding 1 gives a too new update level, 0x100 a form version of 4, and 0x10000000 a
// manager version of 2; each has its own message.
TEST_F(RsManagerTest, VersionChecks) {
    struct Case {
        uint32_t version;
        int32_t result;
        const char* message; // null: accepted
    } cases[] = {
        {kTeVersion, 0, nullptr},
        {kTeVersion - 1, 0, nullptr},           // older update level
        {kTeVersion | 0x0FFF0000u, 0, nullptr}, // bits 16-27 ignored
        {kTeVersion + 1, -3003,
         "ERROR -- Invalid form resource update version 10000303.  "
         "Required version 10000302.\n"},
        {kTeVersion + 0x100, -3003,
         "ERROR -- Invalid form resource version 10000402.  "
         "Required version 10000302.\n"},
        {kTeVersion + 0x10000000u, -3003,
         "ERROR -- Invalid resource manager version 20000302.  "
         "Required version 10000302.\n"},
    };
    // A new manager for each version, so a record accepted earlier can't satisfy the checks of a
    // later case.
    for (const Case& c : cases) {
        ArchiveWriter archive;
        archive.FormRecord("TeFm", c.version, RS_CLASS_GLOBAL_KEPT, 0, {Word(1)});
        Save(archive);
        TestManager manager;
        TraceCapture trace;
        EXPECT_EQ(Load(manager), c.result) << std::hex << c.version;
        if (c.message != nullptr) {
            // The first line is the loading message, the second the refusal.
            ASSERT_EQ(trace.Lines().size(), 2u);
            EXPECT_EQ(trace.Lines()[1], c.message);
            EXPECT_EQ(manager.Lists().forms, nullptr);
        } else {
            EXPECT_NE(Find(manager, 0), nullptr);
        }
    }
}

TEST_F(RsManagerTest, EmptyRecordsUnknownChunksAndTypes) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.BeginChunk("FORM", "TeFm");
    archive.RecordHeader(kTeVersion, RS_CLASS_GLOBAL_KEPT, 0); // size 0: skipped
    archive.EndChunk();
    archive.BeginChunk("JUNK", "TeFm"); // carries nothing
    // Five bytes make an odd chunk size; finding number 4 afterwards shows that the walk still
    // lands on the next chunk.
    archive.Append({1, 2, 3, 4, 5});
    archive.EndChunk();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 4, {Word(9)});
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 0);
    EXPECT_EQ(ReadWord(Find(manager, 4)), 9u);
    ASSERT_NE(manager.Lists().forms, nullptr);
    // One node only: neither the empty record nor the unknown chunk left anything in the list.
    EXPECT_EQ(manager.Lists().forms->next, nullptr);

    ArchiveWriter unknown;
    unknown.FormRecord("QqFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0, {Word(1)});
    Save(unknown);
    // An unknown chunk is stepped over, but an unknown form type ends the load. A known type with
    // flags the reader can't handle gives the same code.
    EXPECT_EQ(Load(manager), -3004);
    ArchiveWriter badFlags;
    badFlags.RawRecord("TxFm", ArchiveVersion(0, 0), RS_CLASS_GLOBAL_KEPT, {1});
    Save(badFlags);
    EXPECT_EQ(Load(manager), -3004);
    EXPECT_EQ(manager.LoadFile(R0_LOC_RESOURCEPATH_ID, "missing.qvr"), -3001);
}

// For the on-disk class the result must be 0 and not 3002, since a record without data gives no
// reason to remember the file.
TEST_F(RsManagerTest, ASizeZeroRecordIsSkippedInEitherClass) {
    for (uint32_t memoryClass : {RS_CLASS_GLOBAL_KEPT, RS_CLASS_GLOBAL_DISK}) {
        ArchiveWriter archive;
        archive.BeginChunk("FORM", "TeFm");
        archive.RecordHeader(kTeVersion, memoryClass, 0);
        archive.EndChunk();
        Save(archive);
        TestManager manager;
        EXPECT_EQ(Load(manager), 0) << memoryClass;
        EXPECT_EQ(manager.Lists().forms, nullptr) << memoryClass;
        EXPECT_EQ(manager.DiskData().list, nullptr) << memoryClass;
        EXPECT_EQ(manager.DiskData().fileCount, 0u) << memoryClass;
        EXPECT_EQ(g_handlerCalls, 0) << memoryClass;
    }
}

// The two records overlap at number 1. The search meets the later record first, so 1 gives 3,
// while 0 lies outside that record and falls back to the earlier one, giving 1.
TEST_F(RsManagerTest, LastRecordReadWinsAndOtherClassesAreNotHandled) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0, {Word(1), Word(2)});
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 1, {Word(3)});
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 0);
    EXPECT_EQ(ReadWord(Find(manager, 0)), 1u);
    EXPECT_EQ(ReadWord(Find(manager, 1)), 3u);

    ArchiveWriter level;
    level.FormRecord("TeFm", kTeVersion, 0, 0, {Word(1)}); // a level class
    Save(level);
    // This manager only takes global records, and a level class is reported with its own code.
    EXPECT_EQ(Load(manager), -3012);
    // Adding a null record is refused with -3 by both entry points.
    EXPECT_EQ(manager.AddRecord(1, nullptr), -3);
    EXPECT_EQ(manager.AddFormRecord(1, nullptr), -3);
}

// Follows one cache entry through two locks, two unlocks, one unlock too many and a second read.
// The handler count shows when the file was really read.
TEST_F(RsManagerTest, RecordsOnDiskAreReadOnLockAndFreedOnLastUnlock) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0,
                       {Word(7), std::nullopt, ArchiveBytes().U32(8).Zeros(20), Word(9)});
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    // 3002 is not an error: it reports that the archive holds records on disk, so the file has
    // been added to the manager's files.
    ASSERT_EQ(Load(manager), 3002);
    EXPECT_EQ(manager.DiskData().fileCount, 1u);
    EXPECT_EQ(g_handlerCalls, 0);

    RsResourceRequest request{RsFourCC("TeFm"), 0x20000002u, nullptr, 0};
    RsElementCache* cache = nullptr;
    ASSERT_EQ(manager.FindRecord(&request, &cache), 0);
    EXPECT_EQ(ReadWord(request.data), 8u);
    // No size is stored per element; it is the distance to the next element that has data. Number
    // 2 holds 4 + 20 = 24 bytes before number 3 starts.
    EXPECT_EQ(request.size, 24u); // up to the next present element
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->lockCount, 1u);
    void* first = request.data;
    // The second request gets the same pointer and only raises the count, so each successful
    // FindRecord needs its own ReleaseRecord.
    ASSERT_EQ(manager.FindRecord(&request, &cache), 0); // read once
    EXPECT_EQ(request.data, first);
    EXPECT_EQ(cache->lockCount, 2u);
    EXPECT_EQ(g_handlerCalls, 1);
    // The first unlock leaves the element in memory because one lock remains; the second frees it
    // and clears the pointer.
    manager.ReleaseRecord(&request);
    EXPECT_EQ(cache->element, first);
    manager.ReleaseRecord(&request);
    EXPECT_EQ(cache->element, nullptr);
    EXPECT_EQ(cache->lockCount, 0u);
    manager.ReleaseRecord(&request);                    // below 0 nothing happens
    ASSERT_EQ(manager.FindRecord(&request, &cache), 0); // read again
    EXPECT_EQ(g_handlerCalls, 2);
    manager.ReleaseRecord(&request);

    request.id = 0x20000003u; // the last element runs to the chunk end
    ASSERT_EQ(manager.FindRecord(&request, nullptr), 0);
    EXPECT_EQ(request.size, 8u);
    manager.ReleaseRecord(&request);
    // Number 1 is absent, so the size of number 0 is measured up to number 2, which gives 8.
    request.id = 0x20000000u; // the absent element after it takes nothing
    ASSERT_EQ(manager.FindRecord(&request, nullptr), 0);
    EXPECT_EQ(request.size, 8u);
    EXPECT_EQ(ReadWord(request.data), 7u);
    manager.ReleaseRecord(&request);
    request.id = 0x20000001u;
    EXPECT_EQ(manager.FindRecord(&request, nullptr), -3008);
}

TEST_F(RsManagerTest, AnElementFoundInAnOlderRecordOnDiskIsUnlockedThere) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0, {Word(1), Word(2)});
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0, {Word(3), std::nullopt});
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 3002);
    // The record read last lacks number 1: the older one gives it.
    RsResourceRequest request{RsFourCC("TeFm"), 0x20000001u, nullptr, 0};
    RsElementCache* cache = nullptr;
    ASSERT_EQ(manager.FindRecord(&request, &cache), 0);
    EXPECT_EQ(ReadWord(request.data), 2u);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->lockCount, 1u);
    // The request carries only type and id, so the release has to search again. It must settle on
    // the record that has the element, not on the newest one covering the number, or the older
    // record's lock would never drop.
    manager.ReleaseRecord(&request);
    EXPECT_EQ(cache->lockCount, 0u);
    EXPECT_EQ(cache->element, nullptr);
    request.id = 0x20000000u; // number 0: the newer record's
    ASSERT_EQ(manager.FindRecord(&request, nullptr), 0);
    EXPECT_EQ(ReadWord(request.data), 3u);
    manager.ReleaseRecord(&request);
}

// A handler failure while locking shows up as -3008, not as the handler's own -6. The cache entry
// is still handed out, but unlocked and empty, and the block read for the element is given back.
TEST_F(RsManagerTest, FailedConversionOnDiskCachesNothing) {
    ArchiveWriter archive;
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0, {Word(7)});
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 3002);
    // Set after the load, which doesn't call the handler for records on disk; only the lock below
    // meets the failure.
    g_handlerResult = -6;
    RsResourceRequest request{RsFourCC("TeFm"), 0x20000000u, nullptr, 0};
    RsElementCache* cache = nullptr;
    const uint32_t blocks = R0MemGetHeapStats(R0MemGetCurrentHeap()).blocks;
    EXPECT_EQ(manager.FindRecord(&request, &cache), -3008);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->lockCount, 0u);
    EXPECT_EQ(cache->element, nullptr);
    EXPECT_EQ(R0MemGetHeapStats(R0MemGetCurrentHeap()).blocks, blocks);
    // The failure isn't remembered: the next request reads the element anew and succeeds.
    g_handlerResult = 0;
    EXPECT_EQ(manager.FindRecord(&request, &cache), 0);
    manager.ReleaseRecord(&request);
}

TEST_F(RsManagerTest, ARecordOnDiskWithoutRoomForItsCacheIsNotListed) {
    // 200 elements: the node with its table fits the one free block of
    // heap 0, the cache array of 200 entries does not.
    std::vector<ArchiveElement> elements(200, ArchiveElement(Word(7)));
    ArchiveWriter archive;
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0, elements);
    Save(archive);
    TestManager manager;
    R0MemSetCurrentHeap(1); // the walk's own memory comes from heap 1
    R0MemFree(R0MemAlloc(0x20000));
    R0MemSetCurrentHeap(0);
    // Taken before heap 0 is filled and freed inside the callback, so this block is the only room
    // the record can use there.
    void* hole = R0MemAllocFromHeap(2048, 0);
    ASSERT_NE(hole, nullptr);
    int32_t result = 0;
    uint32_t blocksAfter = 0, blocksBefore = 0;
    WithoutHeap0Memory([&] {
        R0MemFreeFromHeap(hole, 0);
        // Counted after the hole is freed, so both counts are taken in the same state and a node
        // left behind would show as a difference.
        blocksBefore = R0MemGetHeapStats(0).blocks;
        R0MemSetCurrentHeap(1);
        // Heap 1 is current during the load, yet the record itself goes to heap 0. Results are
        // only stored here and checked once heap 0 has memory again.
        result = Load(manager);
        R0MemSetCurrentHeap(0);
        blocksAfter = R0MemGetHeapStats(0).blocks;
    });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(manager.DiskData().list, nullptr);
    EXPECT_EQ(manager.DiskData().fileCount, 0u);
    EXPECT_EQ(blocksAfter, blocksBefore); // the node went too
    RsResourceRequest request{RsFourCC("TeFm"), 0x20000000u, nullptr, 0};
    EXPECT_EQ(manager.FindRecord(&request, nullptr), -3008);
}

// The element is taken from the heap that is current when it is locked, not from the one current
// during the load. The cache entry notes that heap, so the unlock returns the block to heap 1 even
// though heap 0 is current by then.
TEST_F(RsManagerTest, ElementGoesBackToTheHeapItCameFrom) {
    ArchiveWriter archive;
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 0, {Word(7)});
    Save(archive);
    TestManager manager;
    ASSERT_EQ(Load(manager), 3002);
    const R0HeapIndex before = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    const uint32_t blocks = R0MemGetHeapStats(1).blocks;
    RsResourceRequest request{RsFourCC("TeFm"), 0x20000000u, nullptr, 0};
    RsElementCache* cache = nullptr;
    ASSERT_EQ(manager.FindRecord(&request, &cache), 0);
    EXPECT_EQ(cache->heap, 1u);
    EXPECT_EQ(R0MemGetHeapStats(1).blocks, blocks + 1);
    R0MemSetCurrentHeap(0);
    manager.ReleaseRecord(&request);
    EXPECT_EQ(R0MemGetHeapStats(1).blocks, blocks);
    R0MemSetCurrentHeap(before);
}

// The inner load is refused with -3001, the code a missing file gives as well, and the outer load
// goes on undisturbed.
TEST_F(RsManagerTest, LoadingFromInsideAHandlerIsRefused) {
    ArchiveWriter archive;
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0, {Word(1)});
    Save(archive);
    TestManager manager;
    g_reentrant = &manager;
    TraceCapture trace;
    EXPECT_EQ(Load(manager), 0);
    EXPECT_EQ(g_reentrantResult, -3001);
    // The refusal directly follows the outer loading message, so the inner call announces no
    // loading of its own.
    EXPECT_EQ(trace.Lines()[1],
              "ERROR - Load resource file test.qvr failed.  Already processing a file!!\n");
    g_reentrant = nullptr;
}

// The bad record sits in a nested group. Its error has to pass out through the outer group, so
// number 2, which is well formed but comes later, is never read.
TEST_F(RsManagerTest, FailedRecordEndsTheWalkAndKeepsEarlierRecords) {
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0, {Word(1)});
    archive.BeginCat();
    archive.FormRecord("TeFm", kTeVersion + 1, RS_CLASS_GLOBAL_KEPT, 1, {Word(2)});
    archive.EndChunk();
    archive.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 2, {Word(3)});
    archive.EndChunk();
    Save(archive);
    TestManager manager;
    EXPECT_EQ(Load(manager), -3003);
    EXPECT_NE(Find(manager, 0), nullptr);
    EXPECT_EQ(Find(manager, 1), nullptr);
    EXPECT_EQ(Find(manager, 2), nullptr);
}

// Malformed archives: each is refused, and nothing of the bad record is
// listed.
TEST_F(RsManagerTest, MalformedArchivesAreRefused) {
    // A valid archive of one record with two elements of 8 bytes; each case below damages one
    // copy, so just one rule is broken at a time.
    auto good = [](uint32_t memoryClass) {
        ArchiveWriter archive;
        archive.FormRecord("TeFm", kTeVersion, memoryClass, 0, {Word(1), Word(2)});
        return archive.Bytes();
    };
    // Writes big-endian, the byte order of the FORM chunk that good() makes.
    auto put = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
        bytes[at] = uint8_t(value >> 24);
        bytes[at + 1] = uint8_t(value >> 16);
        bytes[at + 2] = uint8_t(value >> 8);
        bytes[at + 3] = uint8_t(value);
    };
    // Offsets: chunk 0, record header 12, record size 28, form header 32,
    // table 48.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good(1);
        put(b, 28, 1000); // record past its chunk
        cases.push_back({"oversized record", b});
    }
    {
        auto b = good(1);
        // The record's data starts at 32, and 0xFFFFFFF0 + 32 wraps to 16, which would pass a
        // plain comparison with the chunk end.
        put(b, 28, 0xFFFFFFF0u); // size + position wraps in 32 bits
        cases.push_back({"record size overflow", b});
    }
    {
        auto b = good(1);
        // With the 8 bytes before the chunk's contents, this size wraps to 7.
        put(b, 4, 0xFFFFFFFFu);
        cases.push_back({"chunk size overflow", b});
    }
    {
        auto b = good(1);
        put(b, 52, 500); // second element past the record
        cases.push_back({"element past the record", b});
    }
    {
        auto b = good(1);
        // Positions in a kept record count from its form header, which takes 16 bytes, so 4 points
        // into the header.
        put(b, 48, 4); // first element inside the form header
        cases.push_back({"element inside the table", b});
    }
    {
        auto b = good(1);
        // The low byte of the big-endian count. 200 table entries of 4 bytes need 800 bytes, far
        // more than the record has.
        b[47] = 200; // element count past the record
        cases.push_back({"table past the record", b});
    }
    {
        auto b = good(2);
        put(b, 52, 10); // on-disk element before the record's end
        cases.push_back({"on-disk element before the data", b});
    }
    {
        auto b = good(2);
        // Reuses the position that was stored for the first element, so both values still point
        // into the element data and only their order is wrong.
        const uint32_t first =
            (uint32_t(b[48]) << 24) | (uint32_t(b[49]) << 16) | (b[50] << 8) | b[51];
        put(b, 52, first);
        put(b, 48, first + 4); // descending
        cases.push_back({"on-disk positions out of order", b});
    }
    {
        auto b = good(2);
        put(b, 52, uint32_t(b.size())); // at the chunk end
        cases.push_back({"on-disk element past the chunk", b});
    }
    {
        auto b = good(1);
        // The sizes in the headers stay as they were, so the chunk now claims 3 bytes more than
        // the file has.
        b.resize(b.size() - 3);
        cases.push_back({"truncated file", b});
    }
    {
        auto b = good(1);
        // Records start at 12, so 10 bytes end in the middle of the chunk's type field.
        b.resize(10);
        cases.push_back({"truncated chunk header", b});
    }
    {
        auto b = good(1);
        put(b, 4, 2); // size below the type field
        cases.push_back({"chunk too small", b});
    }
    {
        ArchiveWriter deep;
        // Two levels more than the 32 that must still load below.
        for (int i = 0; i < 34; ++i)
            deep.BeginCat();
        deep.FormRecord("TeFm", kTeVersion, 1, 0, {Word(1)});
        for (int i = 0; i < 34; ++i)
            deep.EndChunk();
        cases.push_back({"deep nesting", deep.Bytes()});
    }
    {
        ArchiveWriter child;
        child.BeginCat();
        child.FormRecord("TeFm", kTeVersion, 1, 0, {Word(1)});
        child.EndChunk();
        auto b = child.Bytes();
        // Changes the size of the outer group: 4 bytes of type leave 4 for the child, less than
        // the child's own header.
        put(b, 4, 8); // the child runs past its parent
        cases.push_back({"child past its parent", b});
    }
    // The damage differs but the code is the same one a version mismatch gives, so the case name
    // in the message tells which failed.
    for (const Case& c : cases) {
        SaveBytes(c.bytes);
        TestManager manager;
        EXPECT_EQ(Load(manager), -3003) << c.what;
        EXPECT_EQ(manager.Lists().forms, nullptr) << c.what;
        EXPECT_EQ(manager.DiskData().list, nullptr) << c.what;
        EXPECT_EQ(manager.DiskData().fileCount, 0u) << c.what;
    }

    ArchiveWriter nest; // 32 levels are fine
    for (int i = 0; i < 32; ++i)
        nest.BeginCat();
    nest.FormRecord("TeFm", kTeVersion, 1, 0, {Word(1)});
    for (int i = 0; i < 32; ++i)
        nest.EndChunk();
    Save(nest);
    TestManager manager;
    EXPECT_EQ(Load(manager), 0);
}

// Mutated fixtures never crash the reader, and every element it hands out
// lies inside memory it owns.
TEST_F(RsManagerTest, MutatedArchivesFailCleanly) {
    // One record for each path through the reader: kept, on disk, raw, and kept in little-endian.
    // Their elements carry the numbers 0 to 2, 8 to 10, and 16.
    ArchiveWriter base;
    base.BeginCat();
    base.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 0, {Word(1), std::nullopt, Word(2)});
    base.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_DISK, 8, {Word(3), Word(4), std::nullopt});
    base.RawRecord("TrFm", ArchiveVersion(0, 0), RS_CLASS_GLOBAL_KEPT, {1, 2, 3, 4}, true);
    base.FormRecord("TeFm", kTeVersion, RS_CLASS_GLOBAL_KEPT, 16, {Word(5, false)}, true);
    base.EndChunk();
    // A fixed start value makes the sequence of edits the same in each run, so a failing round can
    // be repeated.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = base.Bytes();
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const uint32_t at = next() % uint32_t(bytes.size());
            // Replaces a byte, flips one bit, or cuts the file at the chosen place. The place is
            // below the current size, so the cut never lengthens the data.
            switch (next() % 3) {
            case 0:
                bytes[at] = uint8_t(next());
                break;
            case 1:
                bytes[at] ^= uint8_t(1u << (next() % 8));
                break;
            default:
                bytes.resize(at);
                break;
            }
            // A cut at 0 leaves nothing, and the next edit would then take a remainder by zero.
            if (bytes.empty())
                bytes.push_back(0);
        }
        SaveBytes(bytes);
        TestManager manager;
        const int32_t result = Load(manager);
        // Damage may go unnoticed, so success and 3002 are as valid as an error. The lookups run
        // in each case, since records read before an error stay listed.
        EXPECT_TRUE(result == 0 || result == 3002 || result < 0) << result;
        // 24 goes past the highest number in the base archive, so absent numbers are asked for
        // too.
        for (uint32_t number = 0; number < 24; ++number) {
            RsResourceRequest request{RsFourCC("TeFm"), number, nullptr, 0};
            // An edit can leave an element shorter than a word, so the size is checked before
            // reading.
            if (manager.FindRecord(&request, nullptr) == 0 && request.size >= 4)
                (void)ReadWord(request.data);
            request.id = 0x20000000u | number;
            if (manager.FindRecord(&request, nullptr) == 0) {
                if (request.size >= 4)
                    (void)ReadWord(request.data);
                // Only the on-disk request took a lock, so only it is released.
                manager.ReleaseRecord(&request);
            }
        }
    }
}

} // namespace
