// Drawables in the frame pass: the cameras that see them (first draw,
// frustum, world sectors), their draw with facing, fog and draw filter, the
// shadow receivers' draw, the bone callbacks' round trip, children on
// bones and the reads and writes of vertices and texture coordinates.
#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_draw.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_state.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/character_model_record.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/gr_channels.h"
#include "tests/support/headless_screen.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/sector_record_writer.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Counts its calls and answers as told; notes the fog switch at the draw.
class Filter : public ObRenderModule {
  public:
    bool PreRender(ObDraw*) override {
        ++before;
        fogAtDraw = PR_State.textures.fogEnable;
        drawnBefore = R0TextureDrawnCount();
        return answer;
    }
    void PostRender(ObDraw*) override {
        ++after;
        drawnAtAfter = R0TextureDrawnCount();
    }
    bool answer = true;
    int32_t before = 0, after = 0;
    uint8_t fogAtDraw = 9;
    uint32_t drawnBefore = 0, drawnAtAfter = 0;
};

class ObDrawRenderTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        CHR_RegisterLibraryExtensions(); // as the device's start does
        sprite = R0TextureCreate("sprite", 8, 8, 8, 0, 1);
        ASSERT_NE(sprite, 0);
        ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
        writer.Frame(R0TextureGetKey(sprite), 0, 0);
        record = writer.Bytes();
        ModelRecordWriter hero(R0_MODEL_CHARACTER);
        hero.Name("hero.chr")
            .Data(character_record::Library("HERO", character_record::Definition()));
        heroRecord = hero.Bytes();
        uint8_t data[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
        camera = std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
        ASSERT_NE(camera->renderCamera, nullptr);
        GrTestSetChannelCamera(0, camera.get());
        ASSERT_EQ(camera->UpdateView(), 0);
        ASSERT_EQ(R0CameraSetCurrent(camera->renderCamera), 0);
        GrCallLogStart();
    }
    void TearDown() override {
        R0CameraSetCurrent(nullptr);
        camera.reset();
        GrSetCallObserver(nullptr);
        R0TextureRelease(sprite);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
        SceneTest::TearDown();
    }
    // A drawable with a one-frame flip-book at the place.
    std::unique_ptr<ObDraw> Sprite(const MpVector3D& at) {
        auto drawable = std::make_unique<ObDraw>();
        drawable->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        drawable->SetPosition(at, OB_SPACE_WORLD);
        return drawable;
    }
    // A drawable showing the character of hero.chr (bones Root, Spine 5
    // above it, Head 3 above the spine) at the place.
    std::unique_ptr<ObDraw> Hero(const MpVector3D& at) {
        auto drawable = std::make_unique<ObDraw>();
        drawable->model = R0ModelCreate(reinterpret_cast<RsRecord*>(heroRecord.data()), nullptr);
        EXPECT_EQ(R0ModelGetBoneCount(drawable->model), 3);
        drawable->SetPosition(at, OB_SPACE_WORLD);
        return drawable;
    }
    // Renders for the camera: how many rectangles were drawn.
    uint32_t Drawn(ObDraw* drawable, ObCamera* by = nullptr) {
        const uint32_t before = R0TextureDrawnCount();
        EXPECT_EQ(drawable->Render(by != nullptr ? by : camera.get()), 0);
        return R0TextureDrawnCount() - before;
    }

    std::unique_ptr<HeadlessScreen> screen;
    int32_t sprite = 0;
    std::vector<uint8_t> record;
    std::vector<uint8_t> heroRecord;
    std::unique_ptr<ObCamera> camera; // channel 0, at the origin looking along +z
};

const MpVector3D kAhead(0, 0, 10), kBehind(0, 0, -10);

TEST_F(ObDrawRenderTest, TheFirstCameraDrawsANewObjectWithoutCullingThenTheFrustumDecides) {
    std::unique_ptr<ObDraw> drawable = Sprite(kBehind);
    drawable->SetChannelMask(0x5);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x5u); // first draw pending
    EXPECT_EQ(Drawn(drawable.get()), 1u);
    EXPECT_EQ(drawable->firstDrawPending, 0);
    EXPECT_EQ(drawable->drawnChannels, 0x1u);
    EXPECT_TRUE(drawable->WasDrawn());
    // Asked again in the same frame: the channel drew it already.
    EXPECT_EQ(Drawn(drawable.get()), 1u);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x0u);

    // The next frame culls it behind the camera and draws it in front.
    drawable->drawnChannels = 0;
    EXPECT_EQ(Drawn(drawable.get()), 0u);
    EXPECT_EQ(drawable->drawnChannels, 0x0u);
    EXPECT_EQ(drawable->boundsValid, 1);
    drawable->SetPosition(kAhead, OB_SPACE_WORLD);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x1u);
    EXPECT_EQ(Drawn(drawable.get()), 1u);
    EXPECT_EQ(drawable->drawnChannels, 0x1u);
    drawable->SetChannelMask(0x4);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x0u); // outside its channels

    // No culling: every camera of the mask, wherever it is.
    drawable->SetChannelMask(0xFF);
    drawable->SetPosition(kBehind, OB_SPACE_WORLD);
    drawable->drawnChannels = 0;
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x0u);
    drawable->SetNoCulling(true);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x1u);
    EXPECT_EQ(Drawn(drawable.get()), 1u);
    // Invisible: nothing.
    drawable->drawnChannels = 0;
    drawable->SetVisibility(false);
    EXPECT_EQ(drawable->GetVisibleChannels(), 0x0u);
    EXPECT_EQ(Drawn(drawable.get()), 0u);
    EXPECT_EQ(drawable->Render(nullptr), -3);
}

TEST_F(ObDrawRenderTest, AKilledDrawableIsNotDrawnEvenAsANewOne) {
    ObDraw* drawable = Sprite(kAhead).release();
    EvEventManager::ActivateObject(drawable);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(GrCallLogCount("submit"), 1);
    EXPECT_EQ(drawable->Kill(), 1000); // queued: destroyed by the next walk
    EXPECT_EQ(Drawn(drawable), 0u);
    EXPECT_FALSE(drawable->IsVisibleToCamera(camera.get(), *drawable->GetWorldMatrix()));
    Frame();
    EXPECT_EQ(GrCallLogCount("unlinkdrawable"), 1);
}

TEST_F(ObDrawRenderTest, ANoFogObjectSwitchesTheCamerasFogOffForItsDraw) {
    ASSERT_EQ(camera->SetFogEnable(true), 0);
    ASSERT_EQ(R0CameraSetCurrent(camera->renderCamera), 0);
    ASSERT_EQ(PR_State.textures.fogEnable, 1);
    std::unique_ptr<ObDraw> plain = Sprite(kAhead);
    std::unique_ptr<ObDraw> clear = Sprite(kAhead);
    clear->SetNoFog(true);
    Filter plainFilter, clearFilter;
    plain->SetDrawFilter(&plainFilter);
    clear->SetDrawFilter(&clearFilter);

    HostRenderClearCallLog();
    EXPECT_EQ(Drawn(plain.get()), 1u);
    EXPECT_EQ(plainFilter.fogAtDraw, 1);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE), 0u);

    HostRenderClearCallLog();
    EXPECT_EQ(Drawn(clear.get()), 1u);
    EXPECT_EQ(clearFilter.fogAtDraw, 0);
    // Off for the draw and on again afterwards, on the device.
    std::vector<uint32_t> switches;
    for (const HostRenderCall& call : HostRenderCallLog())
        if (call.op == "SetRenderState" && call.args.size() >= 2 &&
            call.args[0] == HOST_RS_FOGENABLE)
            switches.push_back(call.args[1]);
    EXPECT_EQ(switches, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(camera->GetFogEnable());
    EXPECT_EQ(PR_State.textures.fogEnable, 1);

    // With the camera's fog off nothing is switched.
    ASSERT_EQ(camera->SetFogEnable(false), 0);
    ASSERT_EQ(R0CameraSetCurrent(camera->renderCamera), 0);
    clear->drawnChannels = 0;
    HostRenderClearCallLog();
    EXPECT_EQ(Drawn(clear.get()), 1u);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE), 0u);
    EXPECT_FALSE(camera->GetFogEnable());
}

TEST_F(ObDrawRenderTest, ADrawFilterIsAskedBeforeAndToldAfterTheDraw) {
    std::unique_ptr<ObDraw> drawable = Sprite(kAhead);
    Filter filter;
    filter.answer = false;
    drawable->SetRenderModule(&filter);
    EXPECT_EQ(Drawn(drawable.get()), 0u);
    EXPECT_EQ(filter.before, 1);
    EXPECT_EQ(filter.after, 0);
    filter.answer = true;
    EXPECT_EQ(Drawn(drawable.get()), 1u);
    EXPECT_EQ(filter.before, 2);
    EXPECT_EQ(filter.after, 1);
    EXPECT_EQ(filter.drawnAtAfter, filter.drawnBefore + 1); // told after the draw
    // Not seen: the filter is not asked.
    drawable->SetPosition(kBehind, OB_SPACE_WORLD);
    drawable->drawnChannels = 0;
    EXPECT_EQ(Drawn(drawable.get()), 0u);
    EXPECT_EQ(filter.before, 2);
    drawable->SetDrawFilter(nullptr);
}

void ExpectRow(const R0Matrix& m, int row, float x, float y, float z) {
    EXPECT_NEAR(m.m[row][0], x, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[row][1], y, 1e-5f) << "row " << row;
    EXPECT_NEAR(m.m[row][2], z, 1e-5f) << "row " << row;
}

TEST_F(ObDrawRenderTest, FacingTheCameraOrTheScreenTurnsOnlyTheDrawnMatrix) {
    std::unique_ptr<ObDraw> drawable = Sprite(MpVector3D(0, 0, 0));
    drawable->RotateAroundY(0.5f);
    const R0Matrix own = drawable->localMatrix;
    ASSERT_EQ(camera->SetPosition(MpVector3D(0, 0, -5), OB_SPACE_WORLD), 0);
    R0Matrix m;
    EXPECT_EQ(drawable->ComputeRenderMatrix(camera.get(), &m), 0);
    ExpectRow(m, 2, own.m[2][0], own.m[2][1], own.m[2][2]); // no facing asked

    drawable->SetFaceCamera(true);
    EXPECT_EQ(drawable->ComputeRenderMatrix(camera.get(), &m), 0);
    ExpectRow(m, 2, 0, 0, -1); // towards the camera's position
    ExpectRow(m, 1, 0, 1, 0);
    ExpectRow(m, 3, 0, 0, 0);
    drawable->SetFaceScreen(true);
    ASSERT_EQ(camera->SetPosition(MpVector3D(3, 0, -5), OB_SPACE_WORLD), 0);
    EXPECT_EQ(drawable->ComputeRenderMatrix(camera.get(), &m), 0);
    ExpectRow(m, 2, 0, 0, -1); // against the camera's view direction
    // The object's own matrix is left as it was.
    EXPECT_EQ(drawable->localMatrix.m[2][0], own.m[2][0]);

    // No direction: a camera at the object, or straight above it with its
    // up row along the line: the object's own rotation, finite.
    drawable->SetFaceCamera(true);
    for (const MpVector3D& at : {MpVector3D(0, 0, 0), MpVector3D(0, 6, 0)}) {
        ASSERT_EQ(camera->SetPosition(at, OB_SPACE_WORLD), 0);
        EXPECT_EQ(drawable->ComputeRenderMatrix(camera.get(), &m), 0);
        for (int row = 0; row < 4; ++row)
            ExpectRow(m, row, own.m[row][0], own.m[row][1], own.m[row][2]);
    }
    EXPECT_EQ(Drawn(drawable.get()), 1u); // drawn all the same (its first draw)
}

TEST_F(ObDrawRenderTest, AnObjectInAWorldSectorIsSeenThroughItsSector) {
    // The tree is prepared on level heap 1, reset once the world is gone.
    SectorRecord tree = SectorTreeRecord(SectorStripLayout(2));
    RsRecordSetPreparer(RS_RECORD_SECTORS, ObWorldSectorsPrepare);
    const uint32_t heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(RsRecordPrepare(reinterpret_cast<RsRecord*>(tree.bytes.data())), 0);
    R0MemSetCurrentHeap(heap);
    RsRecordSetPreparer(RS_RECORD_SECTORS, nullptr);
    {
        ObWorld world;
        world.AttachSectors(
            ObWorldSectorsFromResource(reinterpret_cast<RsRecord*>(tree.bytes.data())));
        ObWorldSector* sector = world.GetSector(1);
        ASSERT_NE(sector, nullptr);
        std::unique_ptr<ObDraw> drawable = Sprite(kBehind); // the frustum has no say
        drawable->sectorIndex = 1;
        ASSERT_EQ(world.AddChild(drawable.get()), 1000);
        EXPECT_TRUE(drawable->IsInWorldSector());
        drawable->firstDrawPending = 0;
        const uint32_t now = EvEventManager::GetMilliseconds();
        const struct {
            uint32_t stamp;
            uint32_t channels;
            int32_t sector;
            uint32_t drawn;
        } cases[] = {
            {now, 0x1, 1, 1},      // seen this frame by channel 0
            {now, 0x2, 1, 0},      // by another channel only
            {now - 16, 0x1, 1, 0}, // in an earlier frame
            {now, 0x1, 3, 0},      // no such sector
            {now, 0x1, 0, 0},      // an inner node has no sector
        };
        for (const auto& c : cases) {
            sector->stamp = c.stamp;
            sector->channels = c.channels;
            drawable->sectorIndex = c.sector;
            drawable->drawnChannels = 0;
            EXPECT_EQ(Drawn(drawable.get()), c.drawn) << c.channels << " " << c.sector;
        }
        drawable->sectorIndex = 1;
        drawable->drawnChannels = 0x3;
        drawable->SetChannelMask(0x2);
        EXPECT_EQ(drawable->GetVisibleChannels(), 0x2u); // the drawn channels decide
        EXPECT_EQ(world.RemoveChild(drawable.get()), 1001);
        EXPECT_FALSE(drawable->IsInWorldSector());
        EXPECT_EQ(drawable->GetParent(), nullptr);
    }
    R0MemHeapReset(1);
}

TEST_F(ObDrawRenderTest, ShadowReceiversDrawInsideTheShadowVolume) {
    MpVector3D low, high;
    R0BoundsSetFromWorld(&low, &high);
    const MpVector3D middle((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
    std::unique_ptr<ObDraw> drawable = Sprite(middle);
    const uint32_t before = R0TextureDrawnCount();
    EXPECT_EQ(drawable->RenderShadowMap(camera.get()), 0);
    EXPECT_EQ(R0TextureDrawnCount(), before + 1);
    drawable->SetFaceCamera(true);
    EXPECT_EQ(drawable->RenderShadowMap(camera.get()), 0);
    drawable->SetFaceCamera(false);
    drawable->SetVisibility(false);
    EXPECT_EQ(drawable->RenderShadowMap(camera.get()), 0);
    drawable->SetVisibility(true);
    drawable->SetPosition(MpVector3D(high.x + 1000, middle.y, middle.z), OB_SPACE_WORLD);
    EXPECT_EQ(drawable->RenderShadowMap(camera.get()), 0);
    EXPECT_EQ(R0TextureDrawnCount(), before + 1);
}

// Moves the bone 1 up in world space; counts its calls.
class Lift : public ObBoneCallback {
  public:
    int32_t AdjustBone(ObDraw*, int32_t bone, R0Matrix* matrix) override {
        ++calls;
        seenBone = bone;
        seen = *matrix;
        matrix->m[3][1] += 1;
        return answer;
    }
    int32_t answer = 1;
    int32_t calls = 0;
    int32_t seenBone = -1;
    R0Matrix seen = {};
};

TEST_F(ObDrawRenderTest, ABoneCallbackWorksInWorldSpace) {
    std::unique_ptr<ObDraw> hero = Hero(MpVector3D(1, 2, 3));
    Lift lift;
    ObDraw bare;
    EXPECT_EQ(bare.SetBoneCallback(0, &lift), -1300);
    EXPECT_EQ(hero->SetBoneCallback(3, &lift), -6);
    EXPECT_EQ(hero->SetBoneCallback(-1, &lift), -6);
    ASSERT_EQ(hero->SetBoneCallback(1, &lift), 0);
    ASSERT_EQ(hero->boneCallbackCount, 3);
    const R0BoneCallbackNode* node = hero->model->boneCallbacks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bone, 1);
    EXPECT_EQ(node->user, hero.get());

    for (float s : {1.0f, 2.0f}) {
        const MpVector3D scale(s, s, s);
        hero->SetScale(scale);
        hero->RotateAroundY(0.3f);
        R0Matrix world, scaling;
        ASSERT_EQ(hero->ComputeWorldMatrix(&world), 0);
        R0MatrixScaling(&scaling, &scale);
        R0MatrixMultiply(&scaling, &world, &world);
        // The spine, 5 above the root in model space, as the world has it.
        R0Matrix spine;
        R0MatrixIdentity(&spine);
        spine.m[3][1] = 5;
        R0Matrix expected;
        R0MatrixMultiply(&spine, &world, &expected);
        lift.calls = 0;
        R0Matrix got;
        ASSERT_EQ(R0ModelGetBoneWorldPosition(hero->model, 1, &got), 0);
        EXPECT_EQ(lift.calls, 1);
        EXPECT_EQ(lift.seenBone, 1);
        for (int row = 0; row < 4; ++row)
            ExpectRow(lift.seen, row, expected.m[row][0], expected.m[row][1], expected.m[row][2]);
        // Lifted 1 in the world: 1 / s in model space (the turn is about y),
        // and the head follows.
        EXPECT_NEAR(got.m[3][0], 0, 1e-4f);
        EXPECT_NEAR(got.m[3][1], 5 + 1 / s, 1e-4f);
        EXPECT_NEAR(got.m[3][2], 0, 1e-4f);
        MpVector3D head;
        ASSERT_EQ(hero->GetBoneWorldPosition(2, &head), 0);
        EXPECT_NEAR(head.y, 2 + 8 * s + 1, 1e-3f);
    }
    // A zero answer leaves the bone alone.
    lift.answer = 0;
    R0Matrix got;
    ASSERT_EQ(R0ModelGetBoneWorldPosition(hero->model, 1, &got), 0);
    EXPECT_NEAR(got.m[3][1], 5, 1e-4f);
    // A null callback takes the bone's node away.
    EXPECT_EQ(hero->SetBoneCallback(1, nullptr), 0);
    EXPECT_EQ(hero->model->boneCallbacks, nullptr);
}

TEST_F(ObDrawRenderTest, BonePositionsFollowTheScale) {
    std::unique_ptr<ObDraw> hero = Hero(MpVector3D(10, 0, 0));
    int32_t id = -1;
    EXPECT_EQ(hero->FindBoneID(UtString("HEAD"), &id), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(hero->FindBoneID(UtString("tail"), &id), -6);
    EXPECT_EQ(id, 2); // left alone
    hero->RotateAroundY(float(M_PI / 2));
    for (float s : {1.0f, 2.0f}) {
        hero->SetScaleUniform(s);
        MpVector3D local, world;
        EXPECT_EQ(hero->GetBonePosition(2, &local), 0);
        EXPECT_FLOAT_EQ(local.y, 8 * s);
        EXPECT_EQ(hero->GetBoneWorldPosition(2, &world), 0);
        EXPECT_NEAR(world.x, 10, 1e-4f);
        EXPECT_NEAR(world.y, 8 * s, 1e-4f);
        EXPECT_NEAR(world.z, 0, 1e-4f);
        R0Matrix m;
        EXPECT_EQ(hero->GetBoneMatrix(2, &m), 0);
        ExpectRow(m, 1, 0, s, 0);
        ExpectRow(m, 3, world.x, world.y, world.z);
    }
    MpVector3D v;
    EXPECT_EQ(hero->GetBonePosition(3, &v), -6);
    EXPECT_EQ(hero->GetBoneWorldPosition(-1, &v), -6);
    R0Matrix m;
    EXPECT_EQ(hero->GetBoneMatrix(3, &m), -6);
    ObDraw bare;
    EXPECT_EQ(bare.GetBonePosition(0, &v), -1300);
}

TEST_F(ObDrawRenderTest, AChildOnABoneFollowsTheBone) {
    std::unique_ptr<ObDraw> hero = Hero(MpVector3D(1, 0, 0));
    hero->SetScaleUniform(2);
    ObPosition* held = Position();
    ASSERT_EQ(hero->AttachToBone(held, 2), 1000);
    EXPECT_EQ(held->parentBone, 2);
    held->SetPosition(MpVector3D(0, 1, 0), OB_SPACE_LOCAL);
    // The head is 8 above the root, 16 once scaled; the child 1 above it in
    // the bone's space, which carries the scale too.
    MpVector3D at = held->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(at.x, 1, 1e-4f);
    EXPECT_NEAR(at.y, 18, 1e-4f);
    // Set in world space, read back in world space.
    held->SetPosition(MpVector3D(4, 5, 6), OB_SPACE_WORLD);
    R0Matrix got;
    EXPECT_EQ(held->ComputeWorldMatrix(&got), 0);
    ExpectRow(got, 3, 4, 5, 6);
    // A bone parent that cannot give its matrix: the local matrix stands in.
    R0ModelDestroy(hero->model);
    hero->model = nullptr;
    EXPECT_EQ(held->ComputeWorldMatrix(&got), OB_ERROR_NO_MODEL);
    EXPECT_EQ(held->GetWorldMatrix(), &held->localMatrix);
    MpVector3D v(1, 1, 1);
    EXPECT_EQ(held->TransformByWorldMatrix(&v), OB_ERROR_NO_MODEL);
    EXPECT_EQ(v.x, 1.0f); // left alone
    EXPECT_EQ(hero->RemoveChild(held), 1001);
    EXPECT_EQ(held->parentBone, -1);
}

// The character's vertices: its two parts' triangles, three corners each,
// the body's at (0, 0, 0), (10, 0, 0) and (0, 10, 0).
TEST_F(ObDrawRenderTest, VerticesAreReadIntoTheOwnBufferOrTheCallers) {
    ObDraw bare;
    R0ModelVertexItem* buffer = nullptr;
    int32_t count = 5;
    EXPECT_EQ(bare.GetVertices(&buffer, &count, 0x3FF, -1, -1, -1, false), -1300);
    EXPECT_EQ(bare.GetVertexTotal(), 0);
    EXPECT_EQ(bare.GetVertexCount(-1, -1, -1, false), 0);
    EXPECT_EQ(bare.SetVertices(nullptr, 0, 0x3FF, -1, -1, -1), -1300);

    std::unique_ptr<ObDraw> hero = Hero(MpVector3D(0, 0, 0));
    EXPECT_EQ(hero->GetVertexTotal(), 6);
    EXPECT_EQ(hero->SetVertices(nullptr, 0, 0x3FF, -1, -1, -1), -3); // no own buffer yet
    EXPECT_EQ(hero->GetVertices(nullptr, &count, 0x3FF, -1, -1, -1, false), -3);
    // A null buffer gets the own one, with room for all of them.
    ASSERT_EQ(hero->GetVertices(&buffer, &count, 0x3FF, -1, -1, -1, false), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer, hero->vertexBuffer);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(buffer[1].position[0], 10.0f);
    EXPECT_EQ(buffer[2].position[1], 10.0f);
    // With use own, a null buffer gets the own one and the last count; the
    // model is not asked (segment 1 has no vertices).
    R0ModelVertexItem* again = nullptr;
    int32_t againCount = 0;
    ASSERT_EQ(hero->GetVertices(&again, &againCount, 0x3FF, 1, -1, -1, true), 0);
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(againCount, 6);
    EXPECT_EQ(hero->GetVertexCount(1, -1, -1, true), 6);
    EXPECT_EQ(hero->GetVertexCount(1, -1, -1, false), 0);
    // Without it the selection is read.
    again = nullptr;
    ASSERT_EQ(hero->GetVertices(&again, &againCount, 0x3FF, 1, -1, -1, false), 0);
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(againCount, 0);

    // A caller's buffer must hold the selection.
    std::vector<R0ModelVertexItem> mine(6);
    R0ModelVertexItem* given = mine.data();
    int32_t room = 5;
    EXPECT_EQ(hero->GetVertices(&given, &room, 0x3FF, -1, -1, -1, false), -6);
    EXPECT_EQ(room, 0);
    room = 6;
    ASSERT_EQ(hero->GetVertices(&given, &room, 0x3FF, -1, -1, -1, false), 0);
    EXPECT_EQ(given, mine.data());
    EXPECT_EQ(room, 6);
    EXPECT_EQ(mine[1].position[0], 10.0f);

    // Written back into the model: the caller's records, then the own ones.
    mine[1].position[0] = 20;
    EXPECT_EQ(hero->SetVertices(mine.data(), 5, R0_MODEL_VERTEX_POSITION, -1, -1, -1), -6);
    ASSERT_EQ(hero->SetVertices(mine.data(), 6, R0_MODEL_VERTEX_POSITION, -1, -1, -1), 0);
    std::vector<R0ModelVertexItem> check(6);
    ASSERT_EQ(R0ModelGetVertices(hero->model, check.data(), 0x3FF, -1, -1, -1), 6);
    EXPECT_EQ(check[1].position[0], 20.0f);
    hero->vertexBuffer[2].position[1] = 30;
    ASSERT_EQ(hero->SetVertices(nullptr, 0, R0_MODEL_VERTEX_POSITION, -1, -1, -1), 0);
    ASSERT_EQ(R0ModelGetVertices(hero->model, check.data(), 0x3FF, -1, -1, -1), 6);
    EXPECT_EQ(check[2].position[1], 30.0f);
}

TEST_F(ObDrawRenderTest, TextureCoordinatesHaveTheirOwnBuffer) {
    ObDraw bare;
    float* uv = nullptr;
    int32_t count = 5;
    EXPECT_EQ(bare.GetTexCoords(&uv, &count, 0, -1, -1, -1), -1300);
    EXPECT_EQ(bare.GetTexCoordCount(-1, 0, -1), 0);

    std::unique_ptr<ObDraw> hero = Hero(MpVector3D(0, 0, 0));
    EXPECT_EQ(hero->GetTexCoordCount(-1, 7, -1), 6); // the middle argument is not used
    EXPECT_EQ(hero->SetTexCoords(nullptr, 0, 0, -1, -1, -1), -3);
    ASSERT_EQ(hero->GetTexCoords(&uv, &count, 0, -1, -1, -1), 0);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv, hero->texCoordBuffer);
    EXPECT_EQ(count, 6);

    std::vector<float> mine(12, -1);
    float* given = mine.data();
    int32_t room = 5;
    EXPECT_EQ(hero->GetTexCoords(&given, &room, 0, -1, -1, -1), -6);
    EXPECT_EQ(room, 0);
    room = 6;
    ASSERT_EQ(hero->GetTexCoords(&given, &room, 0, -1, -1, -1), 0);
    EXPECT_EQ(room, 6);
    EXPECT_EQ(std::vector<float>(uv, uv + 12), mine);

    mine[2] = 0.25f;
    EXPECT_EQ(hero->SetTexCoords(mine.data(), 5, 0, -1, -1, -1), -6);
    ASSERT_EQ(hero->SetTexCoords(mine.data(), 6, 0, -1, -1, -1), 0);
    ASSERT_EQ(hero->GetTexCoords(&uv, &count, 0, -1, -1, -1), 0);
    EXPECT_EQ(uv[2], 0.25f);
}

} // namespace
