/*
 * Checks the life of the message manager's destination map: when it exists, in which order its
 * destinations are updated and what destroys them. The manager is static, so the fixture destroys
 * the level on both sides of a test to keep state from leaking. Recorder logs its id on update and
 * counts its destructions in globals that outlive it.
 */
#include "engine/platform/mg_message_manager.h"

#include "engine/platform/r0_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> g_visits;
int g_destroyed = 0;

class Recorder : public MgMessageDestination {
  public:
    explicit Recorder(uint32_t id) : id(id) {}
    ~Recorder() override { ++g_destroyed; }
    void Update() override { g_visits.push_back(id); }
    uint32_t id;
};

class MessageManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the counters are cleared, since destroying a leftover map would raise
        // g_destroyed.
        MgMessageManager::DestroyLevel();
        g_visits.clear();
        g_destroyed = 0;
    }
    void TearDown() override { MgMessageManager::DestroyLevel(); }
};

TEST_F(MessageManagerTest, NoMapBeforeActivationOrAfterTheSwitch) {
    // Start alone makes no map; until SetupLevel has run, Update answers -4.
    EXPECT_EQ(MgMessageManager::Start(), 0);
    EXPECT_EQ(MgMessageManager::GetDestinationMap(), nullptr);
    EXPECT_EQ(MgMessageManager::Update(), -4);

    ASSERT_EQ(MgMessageManager::SetupLevel(), 0);
    ASSERT_NE(MgMessageManager::GetDestinationMap(), nullptr);
    EXPECT_TRUE(MgMessageManager::GetDestinationMap()->destinations.empty());
    EXPECT_EQ(MgMessageManager::Update(), 0); // an empty map delivers nothing

    MgMessageManager::DestroyLevel();
    EXPECT_EQ(MgMessageManager::GetDestinationMap(), nullptr);
    EXPECT_EQ(MgMessageManager::Update(), -4);
    MgMessageManager::DestroyLevel(); // twice is harmless
}

TEST_F(MessageManagerTest, VisitsInIdOrderAndDestroysWithTheMap) {
    ASSERT_EQ(MgMessageManager::SetupLevel(), 0);
    auto& destinations = MgMessageManager::GetDestinationMap()->destinations;
    // Inserted out of order on purpose. 0xFFFFFFF0 has to come last, while a signed comparison
    // would read it as -16 and put it first.
    for (uint32_t id : {0x30u, 0x10u, 0xFFFFFFF0u, 0x20u})
        destinations[id] = new Recorder(id);

    EXPECT_EQ(MgMessageManager::Update(), 0);
    EXPECT_EQ(g_visits, (std::vector<uint32_t>{0x10, 0x20, 0x30, 0xFFFFFFF0u}));

    // A new level's map replaces the old one, whose destinations go with it.
    ASSERT_EQ(MgMessageManager::SetupLevel(), 0);
    // The map owns its destinations: the four made above go with the replacement, and the fifth
    // goes with DestroyLevel.
    EXPECT_EQ(g_destroyed, 4);
    EXPECT_TRUE(MgMessageManager::GetDestinationMap()->destinations.empty());

    MgMessageManager::GetDestinationMap()->destinations[1] = new Recorder(1);
    MgMessageManager::DestroyLevel();
    EXPECT_EQ(g_destroyed, 5);
}

// A map made in a level's heap goes with that heap, whoever resets it.
TEST_F(MessageManagerTest, ALevelHeapResetForgetsTheMap) {
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(MgMessageManager::SetupLevel(), 0);
    MgMessageManager::GetDestinationMap()->destinations[1] = new Recorder(1);
    R0MemSetCurrentHeap(0);
    // Resetting a different heap must leave the map alone.
    R0MemHeapReset(2);
    ASSERT_NE(MgMessageManager::GetDestinationMap(), nullptr);
    R0MemHeapReset(1);
    EXPECT_EQ(MgMessageManager::GetDestinationMap(), nullptr);
    EXPECT_EQ(MgMessageManager::Update(), -4);
    // The map's memory is already gone, so this call must find nothing to destroy.
    MgMessageManager::DestroyLevel(); // as the next switch does
    EXPECT_EQ(g_visits, std::vector<uint32_t>{});
}

} // namespace
