// The graphics manager's contexts and their selection by heap, the shadow
// settings, lights and emitters, the camera assignment of the channels and
// the interface lists.
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/gr_graphics_manager_local.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_light.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"

#include <memory>
#include <vector>

namespace {

// Checks the graphics manager's bookkeeping without rendering a frame: what its calls answer and
// what they leave in its contexts, channels and lists. Which context a call reaches depends on the
// current heap, so tests switch heaps to play the loader's part. The fixture puts its cameras in
// the level's list, and GrGraphicsManagerUpdate goes through that list to hand out channels, so
// the order of creation decides which camera is served first.
class GrGraphicsManagerTest : public SceneTest {
  protected:
    void TearDown() override {
        // The list holds plain pointers, so it is emptied before the cameras are destroyed.
        RsResourceManager::CallerSlot().cameras.Clear();
        cameras.clear();
        // A test that stopped early may have left another heap current, and the heap selects the
        // context that later calls reach.
        R0MemSetCurrentHeap(0);
        SceneTest::TearDown();
    }
    // A camera of the built-in record, switched on, in the level's list.
    ObCamera* Camera(int32_t requested = -1) {
        uint8_t data[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
        cameras.push_back(
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr));
        ObCamera* camera = cameras.back().get();
        EXPECT_NE(camera->renderCamera, nullptr);
        // The default of -1 asks for no particular channel, and the camera then takes the lowest
        // free one. It has to be set before the update that assigns channels.
        camera->requestedChannel = requested;
        camera->SetOnOff(true);
        RsResourceManager::CallerSlot().cameras.Add(camera);
        return camera;
    }
    // Gives the channel index of each camera in the order passed in, with -1 for a camera that has
    // none.
    static std::vector<int32_t> Channels(const std::vector<ObCamera*>& list) {
        std::vector<int32_t> out;
        for (const ObCamera* camera : list)
            out.push_back(camera->channelIndex);
        return out;
    }
    GrManagerScope graphics;
    // Held by pointer, so the addresses given to the camera list stay valid as the vector grows.
    std::vector<std::unique_ptr<ObCamera>> cameras;
};

TEST_F(GrGraphicsManagerTest, ShadowSettingsMadeBeforeAContextAreItsDefaults) {
    GrShadowSettings before = GrGraphicsManagerGetShadowSettings();
    EXPECT_EQ(before.enabled, 0);
    EXPECT_EQ(before.mapSize, 1024);
    EXPECT_EQ(before.depthOffset, 1.0f);
    EXPECT_EQ(before.color[3], 1.0f);
    EXPECT_EQ(before.far, 20.0f);
    EXPECT_EQ(before.range, 50.0f);
    // As the game sets them before the manager starts.
    EXPECT_EQ(GrGraphicsManagerSetShadowsEnabled(1), 0);
    EXPECT_EQ(GrGraphicsManagerSetShadowMapSize(512), 0);
    EXPECT_EQ(GrGraphicsManagerSetShadowColor(0.6f, 0.6f, 0.6f, 0), 0);
    EXPECT_EQ(GrGraphicsManagerSetShadowFar(45), 0);
    EXPECT_EQ(GrGraphicsManagerSetShadowRange(50), 0);
    // The settings above were made with no context in place; the one created here must start with
    // them.
    ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    GrShadowSettings after = GrGraphicsManagerGetShadowSettings();
    EXPECT_EQ(after.enabled, 1);
    EXPECT_EQ(after.mapSize, 512);
    EXPECT_EQ(after.color[0], 0.6f);
    EXPECT_EQ(after.color[3], 0.0f);
    EXPECT_EQ(after.far, 45.0f);
    EXPECT_EQ(GrGraphicsManagerInit(4, 0, 0), 0); // initialised: nothing
    // The second init answered 0 but changed nothing: the capacity is still 8, not 4.
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 8);

    // Once the map exists its size is fixed.
    GrMainContext()->shadowMapReady = 1;
    EXPECT_EQ(GrGraphicsManagerSetShadowMapSize(2048), -7002);
    GrMainContext()->shadowMapReady = 0;
    EXPECT_EQ(GrGraphicsManagerSetShadowMapSize(2048), 0);
    EXPECT_EQ(GrGraphicsManagerGetShadowSettings().mapSize, 2048);
}

TEST_F(GrGraphicsManagerTest, TheCapacityIsCappedAtThirtyTwoChannels) {
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 32); // no context yet
    ASSERT_EQ(GrGraphicsManagerInit(100, 0, 0), 0);
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 32);
    // Needed between the two cases, since init on a live context keeps the old capacity.
    GrGraphicsManagerReset();
    ASSERT_EQ(GrGraphicsManagerInit(0, 0, 0), 0);
    // The requested count is held between 1 and 32: 100 gave 32 above and 0 gives 1 here.
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 1);
}

TEST_F(GrGraphicsManagerTest, TheLoaderThreadsHeapSelectsTheLoadingContext) {
    ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    // Changed before the loading context is created, so that the copy below can be told from a
    // default of 20.
    GrGraphicsManagerSetShadowFar(33);
    ObLight mainLight, loadedLight;
    ASSERT_EQ(GrGraphicsManagerAddLight(&mainLight), 0);

    R0MemSetCurrentHeap(2); // the loader's heap
    ASSERT_EQ(GrGraphicsManagerCreateContext(4), 0);
    // Only one loading context can exist at a time.
    EXPECT_EQ(GrGraphicsManagerCreateContext(4), -7002);
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 4);
    EXPECT_EQ(GrGraphicsManagerGetShadowSettings().far, 33.0f); // copied from the main one
    // The settings are copied into the new context, but the lights are not: the main one holds a
    // light at this point.
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 0);
    ASSERT_EQ(GrGraphicsManagerAddLight(&loadedLight), 0);
    UiInterface* ui = new UiInterface();
    EXPECT_EQ(GrGraphicsManagerAddInterface(0, ui), 0);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), ui);

    R0MemSetCurrentHeap(0); // the main thread still sees the running level
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 8);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), nullptr);
    // One of the loader's interfaces deleted on the main thread leaves its list.
    R0MemSetCurrentHeap(2);
    UiInterface* dropped = new UiInterface();
    ASSERT_EQ(GrGraphicsManagerAddInterface(0, dropped), 0);
    R0MemSetCurrentHeap(0);
    // Heap 0 selects the main context here, so the interface must be unlinked from the list it is
    // really in, not looked up in the current one.
    delete dropped;
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), ui);
    EXPECT_EQ(GrGraphicsManagerGetInterfaceCount(0), 1);
    R0MemSetCurrentHeap(0);
    // This light is in the loader's context, which heap 0 does not reach, so the main one answers
    // that it does not hold it.
    EXPECT_EQ(GrGraphicsManagerRemoveLight(&loadedLight), -5);
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 1);

    // The level switch: the old context goes, the loaded one is promoted.
    GrGraphicsManagerDestroyContext();
    ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    // Init asked for 8, but the promoted context keeps the 4 it was created with.
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 4);
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), ui);
    EXPECT_EQ(GrGraphicsManagerRemoveLight(&loadedLight), 0);
    delete ui; // leaves its list
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), nullptr);
}

TEST_F(GrGraphicsManagerTest, AFailedLoadDropsItsContextAndAHeapResetForgetsOne) {
    ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    R0MemSetCurrentHeap(2);
    ASSERT_EQ(GrGraphicsManagerCreateContext(2), 0);
    GrGraphicsManagerDropLoadingContext();
    // Heap 2 is still current. With no loading context left, calls made under it reach the main
    // one and its 8 channels.
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 8);
    // Would answer -7002 if the dropped context were still registered.
    ASSERT_EQ(GrGraphicsManagerCreateContext(2), 0);
    R0MemSetCurrentHeap(0);
    // Done with heap 0 current, so the manager must tie the loading context to the heap being
    // reset, not to the current one.
    R0MemHeapReset(2);
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(GrGraphicsManagerGetChannelCapacity(), 8); // forgotten with its heap
    EXPECT_EQ(GrGraphicsManagerCreateContext(2), 0);
    R0MemSetCurrentHeap(0);
    R0MemHeapReset(2);
}

TEST_F(GrGraphicsManagerTest, LightsAndEmittersHaveFixedTables) {
    EXPECT_EQ(GrGraphicsManagerAddLight(nullptr), -6); // no context
    ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
    // One more than the light table holds.
    std::vector<ObLight> lights(9);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(GrGraphicsManagerAddLight(&lights[i]), 0);
    EXPECT_EQ(GrGraphicsManagerAddLight(&lights[8]), -6);
    EXPECT_EQ(GrGraphicsManagerRemoveLight(&lights[8]), -5);
    EXPECT_EQ(GrGraphicsManagerRemoveLight(&lights[3]), 0);
    // Eight were added and one removed; the failed add and the failed remove changed nothing.
    EXPECT_EQ(GrGraphicsManagerGetLightCount(), 7);
    std::vector<R0Emitter*> emitters(257);
    // Each pointer is the address of its own slot, which gives 257 distinct values that are not
    // null.
    for (size_t i = 0; i < emitters.size(); ++i)
        emitters[i] = reinterpret_cast<R0Emitter*>(&emitters[i]); // never dereferenced
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(GrGraphicsManagerAddEmitter(emitters[i]), 0);
    EXPECT_EQ(GrGraphicsManagerAddEmitter(emitters[256]), -6);
    // Removing an emitter that is not in the table answers 0, unlike a light, which answers -5.
    EXPECT_EQ(GrGraphicsManagerRemoveEmitter(emitters[256]), 0);
    EXPECT_EQ(GrGraphicsManagerRemoveEmitter(emitters[0]), 0);
    EXPECT_EQ(GrGraphicsManagerGetEmitterCount(), 255);
    GrMainContext()->emitters.Clear(); // not real emitters: the reset must not destroy them
}

TEST_F(GrGraphicsManagerTest, ACameraAskingForAHeldChannelTakesItInTheSameUpdate) {
    ASSERT_EQ(GrGraphicsManagerInit(4, 0, 0), 0);
    ObCamera* first = Camera();
    GrGraphicsManagerUpdate();
    ASSERT_EQ(first->channelIndex, 0);
    // The mask has the bit of the channel index set: index 0 gives 1, index 1 gives 2.
    EXPECT_EQ(first->channelMask, 1u);
    ObCamera* second = Camera(0);
    GrGraphicsManagerUpdate();
    // The old holder is switched off as well as detached, so it does not compete for a channel in
    // later updates.
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->channelIndex, -1);
    EXPECT_EQ(first->channelMask, 0u);
    EXPECT_EQ(second->channelIndex, 0);
    EXPECT_EQ(GrGraphicsManagerGetChannelCamera(0), second);
    EXPECT_EQ(GrGraphicsManagerGetFirstCamera(), second);
    EXPECT_EQ(GrGraphicsManagerGetChannelCount(), 1);
}

TEST_F(GrGraphicsManagerTest, ACameraWithoutRoomWaitsForTheSlotFreedInTheSameUpdate) {
    ASSERT_EQ(GrGraphicsManagerInit(2, 0, 0), 0);
    ObCamera* a = Camera();
    ObCamera* b = Camera();
    GrGraphicsManagerUpdate();
    ASSERT_EQ(Channels({a, b}), (std::vector<int32_t>{0, 1}));
    // c comes before b in the list: it finds no room, then b switches off.
    RsCameraList& list = RsResourceManager::CallerSlot().cameras;
    // Emptied and refilled so that c stands ahead of a and b; Camera adds c to the list itself.
    list.Clear();
    ObCamera* c = Camera();
    list.Add(a);
    list.Add(b);
    b->SetOnOff(false);
    GrGraphicsManagerUpdate();
    // When c is reached first, both slots are taken. Switching off b then frees index 1, and c
    // gets it before the same update ends.
    EXPECT_EQ(Channels({a, b, c}), (std::vector<int32_t>{0, -1, 1}));
    // No room and nothing freed: it waits for a later update.
    ObCamera* d = Camera();
    GrGraphicsManagerUpdate();
    EXPECT_EQ(d->channelIndex, -1);
    EXPECT_EQ(d->channelMask, 0u);
}

TEST_F(GrGraphicsManagerTest, DetachingTheLastChannelShrinksPastEmptyOnes) {
    ASSERT_EQ(GrGraphicsManagerInit(4, 0, 0), 0);
    ObCamera* a = Camera();
    ObCamera* b = Camera();
    ObCamera* c = Camera();
    GrGraphicsManagerUpdate();
    ASSERT_EQ(Channels({a, b, c}), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(GrGraphicsManagerReleaseCameraChannel(b), 0);
    // The count is the highest used index plus one, not the number of cameras: index 2 is still
    // held, so it stays 3.
    EXPECT_EQ(GrGraphicsManagerGetChannelCount(), 3);
    EXPECT_EQ(b->channelIndex, -1);
    EXPECT_EQ(GrGraphicsManagerReleaseCameraChannel(b), -5);
    // Were b left on, the update would give it a channel again.
    b->SetOnOff(false);
    c->SetOnOff(false);
    GrGraphicsManagerUpdate();
    EXPECT_EQ(c->channelIndex, -1);
    // Freeing index 2 also drops the empty index 1 behind it, so the count goes from 3 straight to
    // 1.
    EXPECT_EQ(GrGraphicsManagerGetChannelCount(), 1);
    EXPECT_EQ(GrGraphicsManagerGetChannelCamera(1), nullptr);
    ObCamera* d = Camera();
    GrGraphicsManagerUpdate();
    EXPECT_EQ(d->channelIndex, 1); // the lowest free index
    EXPECT_EQ(d->channelMask, 2u);
    EXPECT_EQ(GrGraphicsManagerGetChannelCount(), 2);
}

TEST_F(GrGraphicsManagerTest, MouseStateAndSplitPriorityNeedAChannel) {
    ASSERT_EQ(GrGraphicsManagerInit(4, 0, 0), 0);
    // Channel 0 is within the capacity of 4, but no camera holds it yet.
    EXPECT_EQ(GrGraphicsManagerSetChannelMouse(0, 1, 2, 1), -3008);
    Camera();
    GrGraphicsManagerUpdate();
    // Channel 0 has a camera. Channel 1 is within the capacity but has none, while -1 and 4 lie
    // outside the valid range of 0 to 3.
    struct Case {
        int32_t channel, mouse, split;
    } cases[] = {{0, 0, 0}, {1, -3008, -3008}, {-1, -3008, -3008}, {4, -3008, -3008}};
    for (const Case& c : cases) {
        EXPECT_EQ(GrGraphicsManagerSetChannelMouse(c.channel, 10, 20, 2), c.mouse) << c.channel;
        EXPECT_EQ(GrGraphicsManagerSetSplitPriority(c.channel, 62), c.split) << c.channel;
        // Reading the flags reports no error: a channel that could not be set simply reads as 0.
        EXPECT_EQ(GrGraphicsManagerGetChannelMouseFlags(c.channel), c.mouse == 0 ? 2u : 0u);
    }
    const GrRenderChannel& channel = GrMainContext()->channelList.channels.At(0);
    EXPECT_EQ(channel.mouseX, 10);
    EXPECT_EQ(channel.mouseY, 20);
    EXPECT_EQ(channel.splitPriority, 62);
}

TEST_F(GrGraphicsManagerTest, InterfacesLinkAtTheFrontOrBeforeAnAnchor) {
    // These live on the stack, so they must be out of the manager's lists by the end of the test.
    UiInterface a, b, c;
    EXPECT_EQ(GrGraphicsManagerAddInterface(0, &a), -3008); // no context
    ASSERT_EQ(GrGraphicsManagerInit(4, 0, 0), 0);
    EXPECT_EQ(GrGraphicsManagerAddInterface(4, &a), -3008);
    EXPECT_EQ(GrGraphicsManagerAddInterface(-1, &a), -3008);
    auto order = [](int32_t channel) {
        std::vector<UiInterface*> out;
        for (UiInterface* ui = GrGraphicsManagerGetFirstInterface(channel); ui != nullptr;
             ui = ui->Next())
            out.push_back(ui);
        return out;
    };
    using List = std::vector<UiInterface*>;
    // Channel 1 has no camera. An interface list needs only an index within the capacity, unlike
    // the mouse state and the split priority.
    EXPECT_EQ(GrGraphicsManagerAddInterface(1, &a), 0);
    EXPECT_EQ(GrGraphicsManagerAddInterface(1, &b), 0);
    EXPECT_EQ(order(1), (List{&b, &a}));
    EXPECT_EQ(GrGraphicsManagerInsertInterface(1, &a, &c), 0);
    EXPECT_EQ(order(1), (List{&b, &c, &a}));
    EXPECT_EQ(c.channelId, 1);
    EXPECT_EQ(GrGraphicsManagerInsertInterface(2, &a, &c), -5); // the anchor is in list 1
    // An interface cannot be its own anchor, and a null anchor does not mean the end of the list.
    EXPECT_EQ(GrGraphicsManagerInsertInterface(1, &c, &c), -5);
    EXPECT_EQ(GrGraphicsManagerInsertInterface(1, nullptr, &c), -5);
    // The three refused inserts left c where it was, so a failure does not unlink it first.
    EXPECT_EQ(order(1), (List{&b, &c, &a}));

    // Each row starts from the order the row before it left, so the rows cannot be shuffled. From
    // b, c, a the first gives a, b, c; the second moves a back one place to b, a, c.
    struct Move {
        void (*move)(UiInterface*);
        UiInterface* ui;
        List after;
    } moves[] = {
        {GrGraphicsManagerMoveInterfaceToFront, &a, {&a, &b, &c}},
        {GrGraphicsManagerMoveInterfaceBackward, &a, {&b, &a, &c}},
        {GrGraphicsManagerMoveInterfaceToBack, &b, {&a, &c, &b}},
        {GrGraphicsManagerMoveInterfaceForward, &b, {&a, &b, &c}},
        {GrGraphicsManagerMoveInterfaceForward, &a, {&a, &b, &c}},  // at the front already
        {GrGraphicsManagerMoveInterfaceBackward, &c, {&a, &b, &c}}, // at the back already
    };
    for (const Move& m : moves) {
        m.move(m.ui);
        EXPECT_EQ(order(1), m.after);
    }
    // Added to another list, it leaves the first one.
    EXPECT_EQ(GrGraphicsManagerAddInterface(3, &b), 0);
    EXPECT_EQ(order(1), (List{&a, &c}));
    EXPECT_EQ(order(3), (List{&b}));
    EXPECT_EQ(GrGraphicsManagerGetInterfaceCount(1), 2);
    EXPECT_EQ(GrGraphicsManagerRemoveInterface(&b), 0);
    // Leaving a list resets the channel id to -1, which marks an interface that is in no list.
    EXPECT_EQ(b.channelId, -1);
    EXPECT_EQ(GrGraphicsManagerRemoveInterface(&b), -5);
    GrGraphicsManagerMoveInterfaceToFront(&b); // in no list: nothing
    EXPECT_EQ(order(3), List{});
    // Unlinks the last two by hand while the context is still there to be updated.
    GrGraphicsManagerRemoveInterface(&a);
    GrGraphicsManagerRemoveInterface(&c);
}

} // namespace
