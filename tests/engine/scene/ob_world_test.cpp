// World objects: the sectors made from the world's sector tree, objects
// sorted into them, the sector pass of each camera (updates only where a
// camera looks), the draw of the visible segments and the shadow pass, and
// the end of a world with its sector objects.
#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/sector_record_writer.h"
#include "tests/support/shadow_map_pass.h"
#include "tools/content/archive_writer.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared

// Element header, the base and the position class data; the sector index
// and the position as given.
ArchiveBytes& Position(ArchiveBytes& e, uint16_t cls, int32_t sector, const MpVector3D& at,
                       uint16_t references, uint16_t flags = 0) {
    e.U16(cls).U16(0).U16(references).U16(0).U32(0).U32(0);
    e.U16(flags).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.U32(0xFFFFFFFFu);
    e.F32(0).F32(0).F32(0).F32(1).F32(at.x).F32(at.y).F32(at.z).F32(1).F32(1).F32(1);
    e.U32(uint32_t(sector)).U32(0xFFFFFFFFu).U16(0).U16(0);
    return e;
}

// A world with bounds, model and sector tree, and its ambient colour.
ArchiveBytes WorldElement(const float ambient[4], uint16_t references = 3) {
    ArchiveBytes e;
    Position(e, RS_OBJ_WORLD, -1, MpVector3D(0, 0, 0), references, 0x1); // visible
    e.U32(1).U32(0xFFFFFFFFu);                                           // pose lock, every channel
    for (int i = 0; i < 4; ++i)
        e.F32(ambient[i]);
    e.U32(0);
    for (uint32_t i = 0; i < references; ++i)
        e.FourCC("PtFm").U32(kRecords | i).U32(0);
    return e;
}

ArchiveBytes PlacedElement(int32_t sector, const MpVector3D& at, bool withVolume = false) {
    ArchiveBytes e;
    Position(e, RS_OBJ_POSITION, sector, at, withVolume ? 1 : 0);
    if (withVolume)
        e.FourCC("PtFm").U32(kRecords).U32(0); // the box volume
    return e;
}

ArchiveBytes Native(const std::vector<uint8_t>& bytes) {
    ArchiveBytes raw(false);
    raw.Raw(bytes);
    return raw;
}

// The segments of the world draws reported.
std::vector<std::vector<uint32_t>> g_draws;
void ObserveDraws(const GrCall& call) {
    if (std::string(call.what) != "worlddraw")
        return;
    std::vector<uint32_t> segments(call.args, call.args + (call.x < 5 ? call.x : 5));
    g_draws.push_back(segments);
}

// Objects of the archive: 0 the world; 1 to 3 placed in sectors 1, 2 and
// 3 (leaves over x 0-1, 1-2, 2-3 drawn by segments 0, 1, 2); 4 with sector
// index 9, 5 with none; 6 a world without a tree and without ambient colour
// (only its alpha is set); 7 with a collision volume; 8 a world without a
// tree whose ambient colour is blue.
class ObWorldTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ClCollisionManagerInit(0); // installs the sector preparation
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        g_draws.clear();
        GrSetCallObserver(ObserveDraws);
        TestShadowMapReset();
        ASSERT_TRUE(sandbox.Ready());
        BoundsShape box;
        box.kind = 2;
        const float ambient[4] = {0.25f, 0, 0, 1};
        const float none[4] = {0, 0, 0, 0.5f};
        const float blue[4] = {0, 0, 0.75f, 0.5f};
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {WorldElement(ambient), PlacedElement(1, MpVector3D(0.5f, 0, 0.5f)),
                            PlacedElement(2, MpVector3D(1.5f, 0, 0.5f)),
                            PlacedElement(3, MpVector3D(2.5f, 0, 0.5f)),
                            PlacedElement(9, MpVector3D(0, 0, 0)),
                            PlacedElement(-1, MpVector3D(0, 0, 0)), WorldElement(none, 2),
                            PlacedElement(-1, MpVector3D(0, 0, 0), true), WorldElement(blue, 2)});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {Native(BoundsRecordWriter(box).Bytes()),
                            Native(ModelRecordWriter(R0_MODEL_TEXTURE).Bytes()),
                            Native(SectorTreeRecord(SectorStripLayout(3)).bytes)});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/world.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("world.qvr"), 0);
    }
    void TearDown() override {
        GrSetCallObserver(nullptr);
        TestShadowMapReset();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_SECTORS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        SceneTest::TearDown();
    }
    template <class T = ObBase> T* Made(uint32_t n) {
        ObBase* object = RsResourceManager::CreateObject(kObjects | n);
        return dynamic_cast<T*>(object);
    }
    // The world, active, with objects 1 to 3 in their sectors.
    ObWorld* World() {
        ObWorld* world = Made<ObWorld>(0);
        EXPECT_NE(world, nullptr);
        if (world == nullptr)
            return nullptr;
        EXPECT_EQ(EvEventManager::ActivateObject(world), 1000);
        for (uint32_t n = 1; n <= 3; ++n) {
            placed[n] = Made<ObPosition>(n);
            EXPECT_EQ(world->AddChild(placed[n]), 1000) << n;
        }
        return world;
    }
    // A camera of the channel bit looking straight down on x, 0.5 from 10
    // up, with a view narrow enough to see one leaf (wide: the whole strip).
    std::unique_ptr<ObCamera> Camera(uint32_t bit, float x, bool wide = false) {
        auto camera = std::make_unique<ObCamera>();
        camera->channelMask = bit;
        const MpVector3D eye(x, wide ? 50.0f : 10.0f, 0.5f), down(0, -1, 0), up(0, 0, 1);
        const float angle = wide ? 1.5f : 0.05f;
        ClFrustumSetup(&camera->frustum, &eye, &down, &up, angle, angle, 1.0f, 100.0f);
        return camera;
    }
    static bool UpdatedNow(const ObBase* object) {
        return object->frameStamp == EvEventManager::GetMilliseconds();
    }

    LocationSandbox sandbox;
    ObPosition* placed[4] = {};
};

TEST_F(ObWorldTest, AWorldMakesASectorForEachLeafOfItsTree) {
    ObWorld* world = Made<ObWorld>(0);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetClass(), 6u);
    EXPECT_EQ(world->GetClassMask(), 0x230u);
    EXPECT_EQ(world->firstDrawPending, 0);
    ObWorldSectors* tree = world->GetSectors();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(world->segmentRoom, 3u);
    EXPECT_EQ(world->visibleCount, 0u);
    EXPECT_EQ(world->GetSector(0), nullptr); // the root is no leaf
    EXPECT_EQ(world->GetSector(4), nullptr);
    EXPECT_EQ(world->GetSector(-1), nullptr);
    for (int32_t leaf = 1; leaf <= 3; ++leaf) {
        ObWorldSector* sector = world->GetSector(leaf);
        ASSERT_NE(sector, nullptr) << leaf;
        EXPECT_EQ(sector->segment, leaf - 1);
        EXPECT_EQ(sector->model, world->GetModel());
        EXPECT_EQ(sector->objects, nullptr); // made on first use
        EXPECT_EQ(ObWorldSectorsGetNode(tree, leaf)->sector, sector);
    }
    // Without a third reference: no tree, no sectors, objects are ordinary
    // children.
    ObWorld* bare = Made<ObWorld>(6);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetSectors(), nullptr);
    ObPosition* object = Made<ObPosition>(1);
    EXPECT_EQ(bare->AddChild(object), -5);
    bare->Kill();
    world->Kill();
    object->Kill();
    // Gone with its world, the tree's nodes hold no sector.
    for (int32_t leaf = 1; leaf <= 3; ++leaf)
        EXPECT_EQ(ObWorldSectorsGetNode(tree, leaf)->sector, nullptr);
}

TEST_F(ObWorldTest, ObjectsWithASectorIndexGoIntoTheirSector) {
    ObWorld* world = Made<ObWorld>(0);
    ASSERT_NE(world, nullptr);
    ObPosition* inSector = Made<ObPosition>(2);
    ObPosition* noSuch = Made<ObPosition>(4);
    ObPosition* plain = Made<ObPosition>(5);
    ASSERT_TRUE(inSector && noSuch && plain);

    EXPECT_EQ(world->AddChild(nullptr), -3);
    EXPECT_EQ(world->AddChild(world), -3);
    EXPECT_EQ(world->AddChild(inSector), 1000);
    EXPECT_EQ(inSector->GetFlags() & OB_FLAG_IN_WORLD_SECTOR, OB_FLAG_IN_WORLD_SECTOR);
    EXPECT_EQ(inSector->GetParent(), world);
    EXPECT_EQ(world->GetChildCount(), 0u); // not among the children
    EXPECT_EQ(world->GetSector(2)->objects->GetCount(), 1u);
    EXPECT_EQ(world->AddChild(inSector), -3); // queued already
    EXPECT_EQ(world->AddChild(noSuch), -5);
    EXPECT_EQ(noSuch->GetParent(), nullptr);
    EXPECT_EQ(world->AddChild(plain), 1000);
    EXPECT_EQ(world->GetChildCount(), 1u);
    EXPECT_EQ(plain->GetFlags() & OB_FLAG_IN_WORLD_SECTOR, 0u);
    // An object queued elsewhere is refused.
    ObPosition* active = Made<ObPosition>(1);
    ASSERT_EQ(EvEventManager::ActivateObject(active), 1000);
    EXPECT_EQ(world->AddChild(active), -3);

    EXPECT_EQ(world->RemoveFromSector(nullptr), -3);
    EXPECT_EQ(world->RemoveFromSector(plain), 0);
    EXPECT_EQ(world->GetSector(3)->Remove(plain), -5); // no queue yet
    EXPECT_EQ(world->RemoveChild(nullptr), -3);
    EXPECT_EQ(world->RemoveChild(inSector), 1001);
    EXPECT_EQ(inSector->GetFlags() & (OB_FLAG_IN_WORLD_SECTOR | OB_FLAG_QUEUED), 0u);
    EXPECT_EQ(inSector->GetParent(), nullptr);
    EXPECT_EQ(world->RemoveChild(plain), 1001);
    const std::vector<ObBase*> made = {inSector, noSuch, plain, active, world};
    for (ObBase* o : made)
        o->Kill();
}

TEST_F(ObWorldTest, SectorObjectsAreUpdatedOnlyInFramesACameraSeesThem) {
    ObWorld* world = World();
    ASSERT_NE(world, nullptr);
    auto first = Camera(0x1, 0.5f);  // sees sector 1
    auto second = Camera(0x2, 0.5f); // the same
    auto other = Camera(0x4, 2.5f);  // sees sector 3

    // No camera: the world is updated, its sector objects are not.
    ASSERT_GE(Frame(), 0);
    EXPECT_TRUE(UpdatedNow(world));
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_FALSE(UpdatedNow(placed[n])) << n;
    EXPECT_EQ(world->drawnChannels, 0xFFFFFFFFu); // never culled as a whole

    // Two cameras on sector 1 and one on sector 3 in one frame.
    ASSERT_GE(Frame(), 0);
    const uint32_t stampBefore = placed[1]->frameStamp;
    EXPECT_EQ(world->CollectVisibleSectors(first.get()), 0);
    EXPECT_TRUE(UpdatedNow(placed[1]));
    EXPECT_EQ(world->visibleCount, 1u);
    EXPECT_EQ(world->visibleSegments[0], 0);
    placed[1]->frameStamp = stampBefore; // an update now would stamp it again
    EXPECT_EQ(world->CollectVisibleSectors(second.get()), 0);
    EXPECT_FALSE(UpdatedNow(placed[1])); // once a frame
    EXPECT_EQ(world->CollectVisibleSectors(other.get()), 0);
    EXPECT_TRUE(UpdatedNow(placed[3]));
    EXPECT_FALSE(UpdatedNow(placed[2]));
    ObWorldSector* sector = world->GetSector(1);
    EXPECT_EQ(sector->stamp, EvEventManager::GetMilliseconds());
    EXPECT_EQ(sector->channels, 0x3u);
    uint32_t stamp = 0, channels = 0;
    EXPECT_TRUE(world->GetSectorVisibility(3, &stamp, &channels));
    EXPECT_EQ(channels, 0x4u);
    EXPECT_FALSE(world->GetSectorVisibility(0, &stamp, &channels));

    // In the next frame nothing is seen: nothing is updated.
    ASSERT_GE(Frame(), 0);
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_FALSE(UpdatedNow(placed[n])) << n;
    EXPECT_EQ(world->CollectVisibleSectors(nullptr), -3);
    world->Kill();
}

TEST_F(ObWorldTest, ASectorObjectThatMovesBecomesAnOrdinaryChild) {
    ObWorld* world = World();
    ASSERT_NE(world, nullptr);
    auto camera = Camera(0x1, 1.5f); // sees sector 2
    ASSERT_GE(Frame(), 0);
    world->CollectVisibleSectors(camera.get());
    ASSERT_TRUE(UpdatedNow(placed[2]));

    // It moves in its next update.
    static const ObjectBehaviour rise[] = {[](ObBase* o, uint32_t) {
                                               static_cast<ObPosition*>(o)->localMatrix.m[3][1] +=
                                                   1.0f;
                                               return int32_t(OB_RESULT_STAY);
                                           },
                                           nullptr};
    placed[2]->SetBehaviourList(rise);
    ASSERT_GE(Frame(), 0);
    world->CollectVisibleSectors(camera.get());
    EXPECT_EQ(placed[2]->GetFlags() & OB_FLAG_IN_WORLD_SECTOR, 0u);
    EXPECT_EQ(placed[2]->sectorIndex, -1);
    EXPECT_EQ(placed[2]->GetParent(), world);
    EXPECT_EQ(world->GetChildCount(), 1u);
    EXPECT_EQ(world->GetSector(2)->objects->GetCount(), 0u);
    // From now on updated every frame, seen or not.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_GE(Frame(), 0);
        EXPECT_TRUE(UpdatedNow(placed[2])) << frame;
    }
    world->Kill();
}

TEST_F(ObWorldTest, TheWorldDrawsTheSegmentsOfItsVisibleSectors) {
    ObWorld* world = World();
    ASSERT_NE(world, nullptr);
    auto one = Camera(0x1, 2.5f);
    auto all = Camera(0x2, 1.5f, true);
    auto none = Camera(0x4, 50.0f);
    ASSERT_GE(Frame(), 0);
    world->CollectVisibleSectors(one.get());
    EXPECT_EQ(world->Render(one.get()), 0);
    world->CollectVisibleSectors(all.get());
    EXPECT_EQ(world->Render(all.get()), 0);
    world->CollectVisibleSectors(none.get());
    EXPECT_EQ(world->Render(none.get()), 0); // nothing seen, nothing drawn
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0], (std::vector<uint32_t>{2}));
    EXPECT_EQ(g_draws[1], (std::vector<uint32_t>{0, 1, 2}));

    // The shadow pass draws what lies in the shadow region, whatever the
    // cameras saw, and stamps nothing.
    g_draws.clear();
    ASSERT_EQ(R0ShadowMapSetRange(0.4f), 0);
    MpVector3D low, high;
    R0BoundsSetFromWorld(&low, &high);
    ASSERT_LT(high.x, 1.0f); // around the origin: sector 1 only
    ASSERT_GT(high.x, 0.0f);
    const uint32_t stamp = world->GetSector(1)->stamp;
    EXPECT_EQ(world->RenderShadowMap(none.get()), 0);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0], (std::vector<uint32_t>{0}));
    EXPECT_EQ(world->GetSector(1)->stamp, stamp);
    EXPECT_EQ(world->visibleCount, 0u); // the cameras' list is left alone
    world->Kill();
}

TEST_F(ObWorldTest, KillingTheWorldKillsItsSectorObjects) {
    ObWorld* world = World();
    ASSERT_NE(world, nullptr);
    int32_t ids[4] = {};
    for (uint32_t n = 1; n <= 3; ++n)
        ids[n] = placed[n]->GetID();
    ObPosition* child = Made<ObPosition>(5);
    ASSERT_EQ(world->AddChild(child), 1000);
    const int32_t childId = child->GetID();
    const int32_t worldId = world->GetID();

    EXPECT_EQ(world->Kill(), 1000); // queued: the walk finishes it
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_FALSE(Exists(ids[n])) << n;
    ASSERT_GE(Frame(), 0);
    EXPECT_FALSE(Exists(worldId));
    EXPECT_FALSE(Exists(childId));
}

TEST_F(ObWorldTest, TheCollisionManagerForgetsADestroyedWorld) {
    RsLevelSlot& slot = RsResourceManager::CallerSlot();
    ObWorld* world = Made<ObWorld>(0);
    ObPosition* object = Made<ObPosition>(7); // with a collision volume
    ASSERT_TRUE(world != nullptr && object != nullptr);
    slot.world = world;
    EXPECT_NE(ClCollisionManager::GetWorldContactInfo(object, nullptr), -3007);
    world->Kill(); // destroyed at once: not queued
    EXPECT_EQ(slot.world, nullptr);
    EXPECT_EQ(ClCollisionManager::GetWorldContactInfo(object, nullptr), -3007);
    object->Kill();
}

// The world a sector object's behaviour kills, and the ids of the objects
// gone with it.
ObWorld* g_doomedWorld = nullptr;
int32_t KillTheWorld(ObBase*, uint32_t) {
    if (g_doomedWorld != nullptr)
        g_doomedWorld->Kill();
    g_doomedWorld = nullptr;
    return OB_RESULT_STAY;
}
const ObjectBehaviour kKillTheWorld[] = {KillTheWorld, nullptr};

TEST_F(ObWorldTest, AWorldKilledFromItsOwnSectorPassEndsWhenThePassIsOver) {
    // Queued, the world goes with the next walk; not queued, as soon as the
    // pass is over (the sector walk stays clean under ASan either way).
    for (const bool queued : {false, true}) {
        SCOPED_TRACE(queued ? "queued" : "not queued");
        ObWorld* world = Made<ObWorld>(0);
        ASSERT_NE(world, nullptr);
        if (queued) {
            ASSERT_EQ(EvEventManager::ActivateObject(world), 1000);
        }
        int32_t ids[4] = {};
        for (uint32_t n = 1; n <= 3; ++n) {
            placed[n] = Made<ObPosition>(n);
            ASSERT_EQ(world->AddChild(placed[n]), 1000) << n;
            ids[n] = placed[n]->GetID();
        }
        placed[1]->SetBehaviourList(kKillTheWorld);
        const int32_t worldId = world->GetID();
        auto all = Camera(0x1, 1.5f, true);
        ASSERT_GE(Frame(), 0);
        g_doomedWorld = world;
        EXPECT_EQ(world->CollectVisibleSectors(all.get()), 0);
        EXPECT_EQ(g_doomedWorld, nullptr); // the behaviour ran
        for (uint32_t n = 1; n <= 3; ++n)
            EXPECT_FALSE(Exists(ids[n])) << n;
        EXPECT_EQ(Exists(worldId), queued);
        if (queued) {
            EXPECT_EQ(world->GetFlags() & OB_FLAG_DEAD, OB_FLAG_DEAD);
            ASSERT_GE(Frame(), 0);
            EXPECT_FALSE(Exists(worldId));
        }
    }
}

TEST_F(ObWorldTest, TheAmbientColourOfTheRecordGoesToTheRenderCamera) {
    // A current camera applies its view through the rendering layer.
    HeadlessScreen screen(true);
    ASSERT_TRUE(screen.Started());
    R0Camera* camera = R0CameraCreate();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    const float start[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    R0CameraSetAmbientColor(camera, start);
    struct Case {
        uint32_t object;
        float expected[4];
    };
    // Alpha alone is no colour: the camera keeps the one it had.
    const Case cases[] = {
        {6, {0.1f, 0.2f, 0.3f, 0.4f}},
        {0, {0.25f, 0, 0, 1}},
        {8, {0, 0, 0.75f, 0.5f}},
    };
    for (const Case& c : cases) {
        ObWorld* world = Made<ObWorld>(c.object);
        ASSERT_NE(world, nullptr) << c.object;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(camera->ambientColor[i], c.expected[i]) << c.object << " " << i;
        world->Kill();
    }
    // Without a current camera the colour goes nowhere.
    R0CameraSetCurrent(nullptr);
    ObWorld* world = Made<ObWorld>(0);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(camera->ambientColor[2], 0.75f);
    world->Kill();
    const float none[4] = {0, 0, 0, 0};
    R0CameraSetAmbientColor(camera, none);
    R0CameraDestroy(camera);
}

} // namespace
