/*
 * Exercises the object cache, a table of items that each hold an object, a key and a reference
 * count, looked up within the current heap. Loads from memory are keyed by the address of the
 * block, and library members by their names. A hit returns the same object with one more
 * reference, and releases count down until the item is empty and can be used again. The fixture
 * installs the heap hooks, through which the tests switch heaps to play the main and level heaps.
 */
#include "engine/render/pr_objcache.h"

#include "engine/platform/r0_memory.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_objfile.h"
#include "tests/engine/render/pr_test_fixture.h"
#include "tools/content/chunk_writer.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

class PRObjectCacheTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
    }
    void TearDown() override {
        // Heap 0 must be current first: with another heap set, PR_FreeObjectCache drops that
        // heap's objects and keeps the cache, which would then carry over into the next test.
        R0MemSetCurrentHeap(0);
        PR_FreeObjectCache();
        RenderLayerTest::TearDown();
    }
};

// Builds the smallest object file these tests need: an outer chunk, an inner chunk with a segment
// count of 1, and one triangle segment. The name can be read back from segments[0].
std::vector<uint8_t> OneSegmentFile(const std::string& name) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    objfile::TriangleSegment(w, name);
    w.End().End();
    return w.Bytes();
}

// A handler serving members from a table; every load hands out a fresh
// block and the loaders free it, so addresses come back.
std::map<std::string, std::vector<uint8_t>> g_members;
// Looks names up exactly, case included; an unknown member has size 0 and MemberLoad gives null
// for it.
uint32_t MemberSize(const char* name) {
    auto it = g_members.find(name);
    return it == g_members.end() ? 0 : uint32_t(it->second.size());
}
void* MemberLoad(const char* name) {
    auto it = g_members.find(name);
    if (it == g_members.end())
        return nullptr;
    void* data = R0MemAlloc(uint32_t(it->second.size()));
    std::memcpy(data, it->second.data(), it->second.size());
    return data;
}

} // namespace

TEST_F(PRObjectCacheTest, AFullCacheGrowsByAHundred) {
    PR_InitObjectCache(100);
    std::vector<PR_Object*> objects;
    // Keys start at 1 because key 0 is never found. The 101st object is the one that no longer
    // fits.
    for (uintptr_t k = 1; k <= 101; ++k) {
        objects.push_back(PR_NewObject());
        PR_AddCachedObject(objects.back(), k);
    }
    // Fetched after the growth, so the pointer is right even if growing moved the cache. The count
    // is the number of items, used or not, hence 200 and not 101.
    PR_ObjectCache* cache = PR_State.objects.cache;
    ASSERT_EQ(cache->count, 200);
    EXPECT_EQ(cache->items[99].object, objects[99]);
    EXPECT_EQ(cache->items[99].key, 100u);
    EXPECT_EQ(cache->items[100].object, objects[100]);
    EXPECT_EQ(cache->items[100].references, 1);
    EXPECT_EQ(cache->items[101].object, nullptr);
    // A freed item is used again.
    EXPECT_EQ(PR_ReleaseObject(objects[5]), 0);
    PR_Object* again = PR_NewObject();
    PR_AddCachedObject(again, 555);
    // Items 101 and up are empty as well, but the lowest free one is taken.
    EXPECT_EQ(cache->items[5].object, again);
}

TEST_F(PRObjectCacheTest, KeysAndHeaps) {
    PR_InitObjectCache(4);
    PR_Object* a = PR_NewObject();
    PR_AddCachedObject(a, 5);
    EXPECT_EQ(PR_FindCachedObjectByKey(0), nullptr);
    PR_Object* b = PR_NewObject();
    PR_AddCachedObject(b, 77);
    // A lookup by key that hits also takes a reference, so b now has two and needs two releases.
    // FindCachedObject, by contrast, only reports the item's index.
    EXPECT_EQ(PR_FindCachedObjectByKey(77), b);
    EXPECT_EQ(PR_IsLastCachedReference(1), 0); // two references now
    EXPECT_EQ(PR_IsLastCachedReference(0), 1);
    PR_Object* z = PR_NewObject();
    PR_AddCachedObject(z, 0);
    EXPECT_EQ(PR_FindCachedObjectByKey(0), nullptr); // key 0 is never found
    // z sat in item 2 although its key can't be found; releasing it frees that item for the heap 1
    // entry below.
    EXPECT_EQ(PR_ReleaseObject(z), 0);
    EXPECT_EQ(PR_FindCachedObjectByKey(5), a); // item 0 holds two references
    // Indices outside the four items answer 0 instead of being read.
    EXPECT_EQ(PR_IsLastCachedReference(-1), 0);
    EXPECT_EQ(PR_IsLastCachedReference(4), 0);

    R0MemSetCurrentHeap(1);
    PR_AddCachedObject(a, 0); // the same object in heap 1, one reference
    EXPECT_EQ(PR_FindCachedObject(a), 2);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(PR_FindCachedObject(a), 0);
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(PR_FindCachedObject(a), -1);
    R0MemSetCurrentHeap(0);
    // The first release clears the heap-1 item; item 0 still holds it.
    EXPECT_EQ(PR_ReleaseObject(a), 1);
    EXPECT_EQ(PR_FindCachedObject(a), 0);
    EXPECT_EQ(PR_State.objects.cache->items[2].object, nullptr);
    // Item 0 had two references and item 2 had one, yet two releases empty both, because one
    // release counts down the object's items in both heaps.
    EXPECT_EQ(PR_ReleaseObject(a), 0);
    EXPECT_EQ(PR_FindCachedObject(a), -1);
    EXPECT_EQ(PR_ReleaseObject(b), 1);
    EXPECT_EQ(PR_ReleaseObject(b), 0);
}

TEST_F(PRObjectCacheTest, FlushingALevelHeapDropsOnlyItsObjects) {
    PR_InitObjectCache(8);
    std::vector<uint8_t> mainFile = OneSegmentFile("main");
    std::vector<uint8_t> levelFile = OneSegmentFile("level");
    PR_Object* kept = PR_LoadObjectCached("main.pro", mainFile.data(), uint32_t(mainFile.size()));
    ASSERT_NE(kept, nullptr);
    R0MemSetCurrentHeap(1);
    PR_Object* dropped =
        PR_LoadObjectCached("level.pro", levelFile.data(), uint32_t(levelFile.size()));
    ASSERT_NE(dropped, nullptr);
    // With heap 1 current this drops level.pro and leaves the cache and main.pro standing. The
    // later call, made in heap 0, frees the cache itself.
    EXPECT_EQ(PR_FreeObjectCache(), 7);
    R0MemSetCurrentHeap(0);
    ASSERT_NE(PR_State.objects.cache, nullptr);
    EXPECT_EQ(PR_FindCachedObject(kept), 0);
    EXPECT_EQ(PR_State.objects.cache->items[1].object, nullptr);
    EXPECT_EQ(PR_FindCachedObjectByKey(reinterpret_cast<uintptr_t>(levelFile.data())), nullptr);
    EXPECT_EQ(PR_FreeObjectCache(), 0);
    EXPECT_EQ(PR_State.objects.cache, nullptr);
}

TEST_F(PRObjectCacheTest, TheSameBlockGivesTheSameObject) {
    PR_InitObjectCache(128);
    std::vector<uint8_t> file = OneSegmentFile("seg");
    PR_Object* first = PR_LoadObjectCached("tree.pro", file.data(), uint32_t(file.size()));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "tree.pro");
    // The block's address decides, not the name: "other" finds the object already loaded from this
    // block, which keeps its first name.
    EXPECT_EQ(PR_LoadObjectCached("other", file.data(), uint32_t(file.size())), first);
    int32_t item = PR_FindCachedObject(first);
    ASSERT_GE(item, 0);
    EXPECT_EQ(PR_State.objects.cache->items[item].references, 2);
    EXPECT_EQ(PR_IsLastCachedReference(item), 0);
    EXPECT_EQ(PR_ReleaseObject(first), 1);
    EXPECT_EQ(PR_IsLastCachedReference(item), 1);
    EXPECT_EQ(PR_ReleaseObject(first), 0);
    EXPECT_EQ(PR_FindCachedObject(first), -1);

    std::vector<uint8_t> bad = {0x04, 0x03, 6, 0, 0, 0};
    // A failed load must leave no item behind, or a later load from the same address would find
    // it.
    EXPECT_EQ(PR_LoadObjectCached("bad", bad.data(), uint32_t(bad.size())), nullptr);
    for (int32_t i = 0; i < PR_State.objects.cache->count; ++i)
        EXPECT_EQ(PR_State.objects.cache->items[i].object, nullptr);
}

TEST_F(PRObjectCacheTest, MembersAreKeyedByLibraryAndMemberNotByTheirFreedBlocks) {
    g_members = {{"A.PRO", OneSegmentFile("a")}, {"B.PRO", OneSegmentFile("b")}};
    PR_RegisterFileExtension(".TST", nullptr, MemberSize, MemberLoad, nullptr, nullptr, nullptr);
    PR_InitObjectCache(8);
    PR_FileSelect("one.tst");
    PR_Object* a = PR_LoadObjectCachedMember("one.tst", "A.PRO");
    // The block behind A.PRO has been freed by now and this load may get the same address. Keyed
    // by address, B.PRO could be taken for A.PRO; the segment name below shows it was really
    // loaded.
    PR_Object* b = PR_LoadObjectCachedMember("one.tst", "B.PRO");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(b->segments[0].name, "b");
    // Case doesn't matter in either name. The hit adds a reference, which is why a takes two
    // releases at the end.
    EXPECT_EQ(PR_LoadObjectCachedMember("ONE.TST", "a.pro"), a);
    // The same member name under another library is a different key, so it gets an object of its
    // own.
    PR_Object* other = PR_LoadObjectCachedMember("two.tst", "A.PRO");
    EXPECT_NE(other, a);
    EXPECT_EQ(PR_LoadObjectCachedMember("one.tst", "C.PRO"), nullptr);
    // The cached objects don't depend on the selected library, so it can be closed before they are
    // released.
    PR_FileDone();
    EXPECT_EQ(PR_ReleaseObject(a), 1);
    EXPECT_EQ(PR_ReleaseObject(a), 0);
    g_members.clear();
}

TEST_F(PRObjectCacheTest, WithoutACacheNothingIsShared) {
    std::vector<uint8_t> file = OneSegmentFile("seg");
    PR_Object* o = PR_LoadObjectCached("x", file.data(), uint32_t(file.size()));
    ASSERT_NE(o, nullptr);
    PR_Object* second = PR_LoadObjectCached("x", file.data(), uint32_t(file.size()));
    EXPECT_NE(second, o);
    // Without a cache there is no count to bring down: the 1 means the object is still alive, so
    // both objects are deleted by hand below.
    EXPECT_EQ(PR_ReleaseObject(o), 1);
    EXPECT_EQ(PR_FreeObjectCache(), 0);
    PR_DeleteObject(o);
    PR_DeleteObject(second);
}
