// Heap-reset listeners: their order, what they may still read, and the
// check that nothing registered keeps a block of a heap after its reset.
#include "engine/graphics/r0_material.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_key.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/material_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Heap 2 is the heap the memory tests reset freely.
constexpr uint32_t kHeap = 2;

std::vector<std::string> g_calls;
const uint32_t* g_block = nullptr; // a block of the heap the listeners read
uint32_t g_seen = 0;

void First(uint32_t heap) {
    g_calls.push_back("first " + std::to_string(heap));
    g_seen = g_block != nullptr ? *g_block : 0; // the regions are still there
}
void Second(uint32_t heap) {
    g_calls.push_back("second " + std::to_string(heap));
}

class ResetListenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        R0MemSetCurrentHeap(0);
        g_calls.clear();
        g_block = nullptr;
        g_seen = 0;
    }
    void TearDown() override {
        R0MemRemoveResetListener(First);
        R0MemRemoveResetListener(Second);
        R0MemSetCurrentHeap(0);
        R0MemHeapReset(kHeap);
    }
};

TEST_F(ResetListenerTest, CalledInRegistrationOrderBeforeTheRegionsGo) {
    ASSERT_EQ(R0MemAddResetListener("first", First, nullptr), 0);
    ASSERT_EQ(R0MemAddResetListener("second", Second, nullptr), 0);
    EXPECT_EQ(R0MemAddResetListener("first again", First, nullptr), 0); // no second row
    EXPECT_EQ(R0MemAddResetListener("none", nullptr, nullptr), -1);

    auto* block = static_cast<uint32_t*>(R0MemAllocFromHeap(16, kHeap));
    ASSERT_NE(block, nullptr);
    *block = 0x5EED;
    g_block = block;
    R0MemHeapReset(kHeap);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first 2", "second 2"}));
    EXPECT_EQ(g_seen, 0x5EEDu);
    EXPECT_EQ(R0MemGetHeapStats(kHeap).regions, 0u);

    // A removed listener is no longer told; a bad index tells nobody.
    g_block = nullptr;
    g_calls.clear();
    EXPECT_EQ(R0MemRemoveResetListener(First), 0);
    EXPECT_EQ(R0MemRemoveResetListener(First), -1);
    R0MemHeapReset(7);
    R0MemHeapReset(1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"second 1"});
}

template <int N> void Numbered(uint32_t) {}
template <int... N> int32_t FillTable(std::integer_sequence<int, N...>) {
    int32_t refused = 0;
    ((refused += R0MemAddResetListener("numbered", Numbered<N>, nullptr) != 0 ? 1 : 0), ...);
    (R0MemRemoveResetListener(Numbered<N>), ...);
    return refused;
}

TEST_F(ResetListenerTest, TheTableIsBounded) {
    // More listeners than rows: the last ones are refused, none is lost.
    EXPECT_GT(FillTable(std::make_integer_sequence<int, R0_MEM_MAX_RESET_LISTENERS + 1>()), 0);
    ASSERT_EQ(R0MemAddResetListener("first", First, nullptr), 0);
    R0MemHeapReset(kHeap);
    EXPECT_EQ(g_calls, std::vector<std::string>{"first 2"});
}

// The engine's tables go with the heap they were bound to, with no call of
// their own before the reset.
TEST_F(ResetListenerTest, TheEngineTablesForgetAHeapAtItsReset) {
    ASSERT_EQ(R0MaterialTableInit(4), 0);
    ASSERT_EQ(AddTestMaterial("Everywhere", 0), 0);
    ASSERT_EQ(AddTestMaterial("Level", uint8_t(kHeap)), 1);
    int native = 0;
    alignas(4) uint8_t kept[8] = {}, dropped[8] = {};
    UtDict kept_dict, dropped_dict;
    RsRecordSetNative(reinterpret_cast<RsRecord*>(kept), &native);
    const uint32_t keptHandle = R0HandleCreateDict(&kept_dict);
    R0MemSetCurrentHeap(kHeap);
    RsRecordSetNative(reinterpret_cast<RsRecord*>(dropped), &native);
    const uint32_t droppedHandle = R0HandleCreateDict(&dropped_dict);
    R0MemSetCurrentHeap(0);

    R0MemHeapReset(kHeap);
    EXPECT_EQ(RsRecordGetNative(reinterpret_cast<RsRecord*>(dropped)), nullptr);
    EXPECT_EQ(RsRecordGetNative(reinterpret_cast<RsRecord*>(kept)), &native);
    EXPECT_EQ(R0HandleResolveDict(droppedHandle), nullptr);
    EXPECT_EQ(R0HandleResolveDict(keptHandle), &kept_dict);
    EXPECT_EQ(R0MaterialAt(1), nullptr); // the level's material: a free slot
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("Everywhere")), 0);

    RsRecordSetNative(reinterpret_cast<RsRecord*>(kept), nullptr);
    R0HandleRelease(keptHandle);
    R0MaterialTableShutdown(0);
}

void* g_kept = nullptr;
void Forgets(uint32_t) {}
void Keeps(R0MemHeldVisitor visit, void* context) {
    visit(g_kept, context);
}
std::string g_trace;
void Record(const char* text, void*) {
    g_trace += text;
}

TEST_F(ResetListenerTest, AListenerStillHoldingABlockIsReported) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in the Debug build";
#endif
    ASSERT_EQ(R0MemAddResetListener("the keeping table", Forgets, Keeps), 0);
    g_kept = R0MemAllocFromHeap(32, 0); // another heap's block is no fault
    R0MemHeapReset(kHeap);
    R0MemFreeFromHeap(g_kept, 0);

    g_kept = R0MemAllocFromHeap(32, kHeap);
    g_trace.clear();
    HostMessageBoxClearLog();
    UtDebugSink saved = UtDebugSetSink(Record, nullptr);
    auto code = CatchHostExit([] { R0MemHeapReset(kHeap); });
    UtDebugSetSink(saved, nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_NE(g_trace.find("the keeping table still holds a block of heap 2"), std::string::npos)
        << g_trace;
    ASSERT_EQ(HostMessageBoxLog().size(), 1u);
    EXPECT_EQ(HostMessageBoxLog()[0].text, "Memory manager error.");
    R0MemRemoveResetListener(Forgets);
    HostMessageBoxClearLog();
    g_kept = nullptr;
}

} // namespace
