// Entity models and their materials: one shared list per object, an
// instance's own copy made on its first change of its own.
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model_local.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_segment.h"
#include "engine/render/pr_state.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/cl_narrow.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/shadow_map_pass.h"
#include "tools/content/chunk_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds entity model records in memory and checks what the models made from them share and what
// each keeps for itself: the objects and the material list are common, while an instance's own
// changes go into a copy. The drawing tests install a device callback that logs the state at each
// draw, because a draw changes shared entries for its duration and puts them back afterwards.
// Those logs are globals, so a test clears them before it draws and removes the callback when
// done. Bone, triangle and coordinate tests fill a bare R0Model by hand and need no device.
std::vector<uint8_t> OneSegmentFile(const std::string& name) {
    ChunkWriter w;
    w.Begin(0x0303).Begin(0x1000).U32(1);
    objfile::TriangleSegment(w, name);
    w.End();
    // The object's box: x 0 to 2, y 0 to 4, z 0 to 4.
    w.Begin(0x3010).F32(0).F32(2).F32(0).F32(4).F32(0).F32(4).Zeros(244 - 24).End();
    w.End();
    return w.Bytes();
}

// A view of the vector's own bytes, not a copy: the vector must not grow or go away while the
// pointer is in use.
RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

// Gives each test a record with the object "trunk", one coarser level "far", and the materials
// BARK and LEAF as entries 0 and 1. On the way down the model caches go before the material table,
// since shared lists hold references to its entries.
class ModelMaterialTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        ASSERT_EQ(R0ModelCachesInit(), 0);
        TestMaterialList list;
        list.Add(TestMaterialEntry("BARK")).Add(TestMaterialEntry("LEAF"));
        list.Record();
        ModelRecordWriter writer(R0_MODEL_ENTITY);
        writer.Data(OneSegmentFile("trunk")).Level(100, OneSegmentFile("far"));
        writer.MaterialList(list.bytes);
        record = writer.Bytes();
    }
    void TearDown() override {
        TestShadowMapReset();
        R0ModelCachesFree();
        R0MaterialTableShutdown(0);
        TextureDeviceTest::TearDown();
    }
    // An index without an entry counts as 0 references, so a missing material reads as unused
    // instead of crashing the test.
    static uint16_t References(int32_t index) {
        const PR_Material* entry = R0MaterialAt(index);
        return entry != nullptr ? entry->references : 0;
    }
    std::vector<uint8_t> record;
};

TEST_F(ModelMaterialTest, EntityInstancesShareTheirObjectAndMaterialList) {
    R0Model* a = R0ModelCreate(AsRecord(record), nullptr);
    R0Model* b = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(R0ModelGetType(a), R0_MODEL_TYPE_ENTITY);
    ASSERT_NE(a->entity, nullptr);
    EXPECT_EQ(a->object, b->object);
    ASSERT_NE(a->levelObjects, nullptr);
    EXPECT_NE(a->levelObjects[0], nullptr);
    EXPECT_NE(a->levelObjects[0], a->object);
    // Level numbers are one ahead of the array: 1 selects levelObjects[0], while 0 selects
    // levelObject, the full object.
    R0ModelSetLod(a, 1);
    EXPECT_EQ(a->object, a->levelObjects[0]);
    R0ModelSetLod(a, 0);
    EXPECT_EQ(a->object, a->levelObject);
    ASSERT_NE(a->materials, nullptr);
    EXPECT_EQ(a->materials, b->materials);
    EXPECT_EQ(R0ModelGetMaterialCount(a), 2);
    const int32_t bark = R0MaterialFindByName("BARK");
    ASSERT_GE(bark, 0);
    // Two models add one reference, not two, because it is the list that holds it.
    EXPECT_EQ(References(bark), 2); // the table's own and the shared list's

    // Another record at another address names its objects apart.
    std::vector<uint8_t> copy = record;
    // The copy was taken after the first load had marked the record; with the mark left in, it
    // would pass for one already prepared.
    copy[2] = 0; // unprepared again
    R0Model* c = R0ModelCreate(AsRecord(copy), nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->object, nullptr);
    EXPECT_NE(c->object, a->object);
    EXPECT_STRNE(c->object->name, a->object->name);

    R0ModelDestroy(c);
    R0ModelDestroy(a);
    EXPECT_EQ(References(bark), 2); // b still uses the list
    // The last user takes the list with it, so BARK falls from 2 references to the table's own 1.
    R0ModelDestroy(b);
    EXPECT_EQ(References(bark), 1);
    // Objects are cached under the address of their data within the record, here 28 bytes in. With
    // both models gone the key must find nothing.
    EXPECT_EQ(PR_FindCachedObjectByKey(reinterpret_cast<uintptr_t>(record.data() + 8 + 20)),
              nullptr);
}

TEST_F(ModelMaterialTest, OwnCopiesTakeInstanceChangesAndTheSharedSettersReachAll) {
    R0Model* a = R0ModelCreate(AsRecord(record), nullptr);
    R0Model* b = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t sky = R0TextureCreate("sky", 8, 8, 8, 0, 1);
    const int32_t sea = R0TextureCreate("sea", 8, 8, 8, 0, 1);

    // The first override gives a its own list, while b goes on reading the shared one.
    R0ModelOverrideMaterialTexture(a, sky, 1);
    EXPECT_TRUE(a->flags & R0_MODEL_OWN_MATERIALS);
    EXPECT_FALSE(b->flags & R0_MODEL_OWN_MATERIALS);
    EXPECT_EQ(R0ModelGetMaterialTexture(a, 1), sky);
    EXPECT_EQ(R0ModelGetMaterialTexture(b, 1), 0);
    // Index 2 is past the two entries and answers 0.
    EXPECT_EQ(R0ModelGetMaterialTexture(a, 2), 0);
    // Restoring takes the texture back from the shared entry, here 0, but keeps the copy: the
    // shared change made through b below does not show in a.
    R0ModelRestoreMaterialTexture(a, 1);
    EXPECT_EQ(R0ModelGetMaterialTexture(a, 1), 0);

    R0ModelSetMaterialTexture(b, sea, 0);
    EXPECT_EQ(R0ModelGetMaterialTexture(a, 0), 0); // a's own copy keeps its entry
    // R0ModelGetMaterial answers with the shared entry even for a model that has its own copy;
    // R0ModelGetMaterialTexture reads the copy first.
    EXPECT_EQ(R0ModelGetMaterial(a, 0)->texture, sea);
    // Called on a model with a copy, the plain setter writes both lists, so a and b agree again.
    R0ModelSetMaterialTexture(a, sea, 0);
    EXPECT_EQ(R0ModelGetMaterialTexture(a, 0), sea);
    EXPECT_EQ(R0ModelGetMaterialTexture(b, 0), sea);

    // Mode 8 drives the texture pass; locked modes stay.
    R0ModelGetMaterial(a, 1)->type = 0x10000;
    // The own entry is locked as well as the shared one, since a's mode is read from its copy and
    // the setter below reaches both.
    R0ModelGetOwnMaterial(a, 1)->type = 0x10000;
    R0ModelSetMaterialModeAll(a, R0_MODEL_MODE_TEXTURE_PASS);
    EXPECT_TRUE(a->flags & R0_MODEL_TEXTURE_PASS);
    EXPECT_EQ(R0ModelGetMaterialMode(b, 0), 8u);
    EXPECT_EQ(R0ModelGetMaterialMode(a, 1), 0x10000u);
    // The mode also goes straight into the material table's entry, without waiting for a draw.
    EXPECT_EQ(R0MaterialAt(R0ModelGetMaterial(a, 0)->entryIndex)->kind, 8u);
    R0ModelSetMaterialModeAll(a, 1);
    EXPECT_FALSE(a->flags & R0_MODEL_TEXTURE_PASS);
    EXPECT_EQ(R0ModelGetMaterialMode(a, 1), 0x10000u);

    // The override touches a's copy alone: a reads 9 while b still reads the shared 1.
    R0ModelOverrideMaterialModeAll(a, 9);
    EXPECT_EQ(R0ModelGetMaterialMode(a, 0), 9u);
    EXPECT_EQ(R0ModelGetMaterialMode(b, 0), 1u);
    // The last argument is mode 0, which means no override: entry 0 goes back to the shared
    // entry's 1, not to 0.
    R0ModelOverrideMaterialMode(a, 0, 0);
    EXPECT_EQ(R0ModelGetMaterialMode(a, 0), 1u);

    int32_t at = -1;
    // The result is 0 when found and 1 when not, with the position passed out through the pointer.
    // Case does not matter, as "leaf" finds LEAF.
    EXPECT_EQ(R0ModelFindMaterialByName(a, "leaf", &at), 0);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(R0ModelFindMaterialByName(a, "root", &at), 1);
    // This search takes a material table index and returns the position in the list, or -1 when
    // the list has no such entry.
    EXPECT_EQ(R0ModelFindMaterial(a, R0MaterialFindByName("BARK")), 0);
    EXPECT_EQ(R0ModelFindMaterial(a, 999), -1);

    EXPECT_FALSE(R0ModelIsAnimating(a));
    R0ModelSetMaterialActive(a, 1, 1);
    EXPECT_TRUE(R0ModelIsAnimating(a));
    EXPECT_TRUE(a->flags & R0_MODEL_ANIMATING);
    EXPECT_FALSE(R0ModelIsAnimating(b));

    // The call returns whether the entry was marked before. The mark sits on the shared entry, so
    // a's call makes b's answer true although a has its own copy.
    EXPECT_FALSE(R0ModelMarkMaterialVisited(a, 0));
    EXPECT_TRUE(R0ModelMarkMaterialVisited(b, 0)); // the shared entry
    R0ModelClearVisitMarks();
    EXPECT_FALSE(R0ModelMarkMaterialVisited(b, 0));

    // The models go before the textures, as their list still names sea.
    R0ModelDestroy(a);
    R0ModelDestroy(b);
    R0TextureRelease(sky);
    R0TextureRelease(sea);
}

TEST_F(ModelMaterialTest, AModelWithoutListsAnswersWithItsTexture) {
    const int32_t sky = R0TextureCreate("sky", 8, 8, 8, 0, 1);
    ModelRecordWriter writer(R0_MODEL_TEXTURE);
    // The record holds the texture's key, not its index; loading finds the index again, as the
    // checks below show.
    writer.Texture(0, 0, R0TextureGetKey(sky), 0, 0);
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(R0ModelGetMaterialCount(model), 0);
    EXPECT_EQ(R0ModelGetMaterial(model, 0), nullptr);
    EXPECT_EQ(R0ModelGetOwnMaterial(model, 0), nullptr);
    // With no list the material index is not looked at: 5 is past any entry, yet the model's
    // texture comes back.
    EXPECT_EQ(R0ModelGetMaterialTexture(model, 5), sky);
    R0ModelSetMaterialModeAll(model, 8);
    EXPECT_TRUE(model->flags & R0_MODEL_TEXTURE_PASS);
    R0ModelDestroy(model);
    R0TextureRelease(sky);
}

TEST_F(ModelMaterialTest, TheSphereComesFromTheObjectsBox) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->object, nullptr);
    // The box measures 2 by 4 by 4, so its diagonal is the root of 4 + 16 + 16, which is 6, and
    // the radius 3.
    EXPECT_FLOAT_EQ(model->radius, 3); // half the diagonal
    EXPECT_FLOAT_EQ(model->centre.x, 1);
    EXPECT_FLOAT_EQ(model->centre.z, 2);

    model->centre = MpVector3D(1, 2, 3);
    model->radius = 2;
    R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}}};
    MpVector3D centre;
    float radius = 0;
    R0ModelGetBoundingSphere(model, &at, &centre, &radius);
    EXPECT_FLOAT_EQ(centre.x, 11);
    EXPECT_FLOAT_EQ(radius, 2);
    const MpVector3D scale(2, 3, 1);
    // Scale comes before the move: x is 1 * 2 + 10 = 12 and y is 2 * 3 = 6. The radius grows by
    // the largest of the three factors, 2 * 3 = 6, so the sphere still covers the stretched model.
    R0ModelTransformBounds(model, &at, &scale, &centre, &radius);
    EXPECT_FLOAT_EQ(centre.x, 12);
    EXPECT_FLOAT_EQ(centre.y, 6);
    EXPECT_FLOAT_EQ(radius, 6);
    R0ModelDestroy(model);
}

// The bone test compares this function and Other by address; their results play no part in it.
int32_t NoChange(int32_t, float*, int32_t, void*) {
    return 0;
}
int32_t Other(int32_t, float*, int32_t, void*) {
    return 1;
}

TEST(ModelBoneTest, CallbacksStaySortedByBone) {
    R0Model model{};
    int user = 0;
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 5, NoChange, nullptr), 0);
    // Bone 2 is added after bone 5 but has to become the head of the list.
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 2, NoChange, nullptr), 0);
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 9, nullptr, nullptr), 0); // absent: nothing
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 2, Other, &user), 0);     // replaced in place
    ASSERT_NE(model.boneCallbacks, nullptr);
    EXPECT_EQ(model.boneCallbacks->bone, 2);
    EXPECT_EQ(model.boneCallbacks->callback, &Other);
    EXPECT_EQ(model.boneCallbacks->user, &user);
    ASSERT_NE(model.boneCallbacks->next, nullptr);
    EXPECT_EQ(model.boneCallbacks->next->bone, 5);
    EXPECT_EQ(model.boneCallbacks->next->next, nullptr);
    // A null callback removes the bone's node. Bone 5 goes from the tail and bone 2 from the head,
    // so both ways of unlinking are covered and the list ends empty.
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 5, nullptr, nullptr), 0);
    ASSERT_NE(model.boneCallbacks, nullptr);
    EXPECT_EQ(model.boneCallbacks->bone, 2);
    EXPECT_EQ(model.boneCallbacks->next, nullptr);
    EXPECT_EQ(R0ModelSetBoneCallback(&model, 2, nullptr, nullptr), 0);
    EXPECT_EQ(model.boneCallbacks, nullptr);
}

// Values copied from the entry at the moment of a draw; a pointer would show the entry as restored
// afterwards.
struct DrawnPass {
    std::string name;
    uint32_t nextPassKey;
    uint32_t kind;
};
std::vector<DrawnPass> g_drawn;

TEST_F(ModelMaterialTest, DrawingHoldsBackTheReceiversWordAndAppliesTheOwnCopy) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->entity, nullptr);
    // No camera is set up here, so the segments are kept from being culled; otherwise the log
    // could stay empty for reasons unrelated to the test.
    for (int32_t i = 0; i < model->object->segmentCount; ++i)
        model->object->segments[i].flags |= PR_SEGMENT_NEVER_CULLED;
    PR_Material* bark = R0MaterialAt(R0ModelGetMaterial(model, 0)->entryIndex);
    ASSERT_NE(bark, nullptr);
    // Any value but 0 will do: it has to read 0 during the receivers' draw and be back afterwards.
    bark->nextPassKey = 77;
    R0ModelOverrideMaterialModeAll(model, 9);
    PR_SetDeviceCallback([](PR_Material* material) {
        g_drawn.push_back({material->name, material->nextPassKey, material->kind});
        return int32_t(1);
    });
    g_drawn.clear();
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    const MpVector3D scale(2, 3, 4);
    R0ShadowMapBeginReceivers();
    R0ModelDraw(model, &at, &scale, nullptr, 0);
    R0ShadowMapEndReceivers();
    PR_SetDeviceCallback(nullptr);

    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(g_drawn.empty());
    for (const DrawnPass& pass : g_drawn) {
        EXPECT_EQ(pass.nextPassKey, 0u) << pass.name;
        EXPECT_EQ(pass.kind, 9u) << pass.name; // the own copy's mode
    }
    EXPECT_EQ(bark->nextPassKey, 77u);
    EXPECT_EQ(bark->kind, R0ModelGetMaterial(model, 0)->type); // the shared entry again
    EXPECT_FLOAT_EQ(model->entity->world.m[1][1], 3);
    // The scale lands on the matrix's axes, 1 * 4 here, and leaves the position alone: z stays
    // 100, not 400.
    EXPECT_FLOAT_EQ(model->entity->world.m[2][2], 4);
    EXPECT_FLOAT_EQ(model->entity->world.m[3][2], 100);
    EXPECT_EQ(PR_State.segments.segmentCounter, 0u);

    // Only listed segments are drawn.
    PR_SetDeviceCallback([](PR_Material* material) {
        g_drawn.push_back({material->name, material->nextPassKey, material->kind});
        return int32_t(1);
    });
    g_drawn.clear();
    // The list holds segment numbers. The object has the single segment 0, so a list of 5 draws
    // nothing and a list of 0 draws it.
    const int32_t none[] = {5};
    R0ModelDraw(model, &at, nullptr, none, 1);
    EXPECT_TRUE(g_drawn.empty());
    const int32_t first[] = {0};
    R0ModelDraw(model, &at, nullptr, first, 1);
    EXPECT_FALSE(g_drawn.empty());
    PR_SetDeviceCallback(nullptr);
    R0ModelDestroy(model);
}

R0Model* g_drawing = nullptr;
// Filled from inside the callback, because rendering swaps the entity's object only for the length
// of the draw.
std::vector<PR_Object*> g_drawnObjects;

TEST_F(ModelMaterialTest, CastersDrawTheCoarsestLevelAndCamerasChooseByDistance) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    // The count leaves out the full object, so one coarser level makes 1.
    ASSERT_EQ(model->levelCount, 1);
    for (PR_Object* object : {model->levelObject, model->levelObjects[0]})
        for (int32_t i = 0; i < object->segmentCount; ++i)
            object->segments[i].flags |= PR_SEGMENT_NEVER_CULLED;
    g_drawing = model;
    PR_SetDeviceCallback([](PR_Material*) {
        g_drawnObjects.push_back(g_drawing->entity->object);
        return int32_t(1);
    });
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};

    g_drawnObjects.clear();
    // Between the begin and end calls a model counts as a shadow caster and takes its last level,
    // with no current camera needed to choose by distance.
    ASSERT_EQ(TestShadowMapBeginCasters(), 0);
    R0ModelRender(model, &at, nullptr);
    R0ShadowMapEndCasters();
    // The chosen level number stays set after the draw, although the entity has its full object
    // back.
    EXPECT_EQ(R0ModelGetLod(model), 1);
    ASSERT_FALSE(g_drawnObjects.empty());
    EXPECT_EQ(g_drawnObjects.front(), model->levelObjects[0]);
    EXPECT_EQ(model->entity->object, model->levelObject); // given back

    R0Camera* camera = R0CameraCreate();
    ASSERT_NE(camera, nullptr);
    R0CameraSetCurrent(camera);
    g_drawnObjects.clear();
    const R0Matrix near = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 5}}};
    R0ModelRender(model, &near, nullptr); // 25 squared: nearer than the level's 100
    EXPECT_EQ(R0ModelGetLod(model), 0);
    ASSERT_FALSE(g_drawnObjects.empty());
    EXPECT_EQ(g_drawnObjects.front(), model->levelObject);
    // Cleared before the camera is destroyed, so that the current camera never points at freed
    // memory.
    R0CameraSetCurrent(nullptr);
    R0CameraDestroy(camera);

    PR_SetDeviceCallback(nullptr);
    g_drawing = nullptr;
    R0ModelDestroy(model);
}

std::vector<uint32_t> g_surfaces;
std::vector<float> g_normals;
void CollectTriangle(R0Model*, const ClTriangle* triangle, const PR_Face* face) {
    // The surface id is kept by the walk and not passed in, so it is read during the visit, where
    // it must match the face's material.
    g_surfaces.push_back(R0ModelGetCurrentSurfaceId());
    EXPECT_EQ(R0ModelGetCurrentSurfaceId(), face->material);
    g_normals.push_back(triangle->plane.normal.z);
}

TEST(ModelTriangleTest, FacesAreVisitedAsPreparedTrianglesWithTheirSurfaceId) {
    TestObject object(2);
    object.SetVertices(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    object.SetFaces(0, {{0, 1, 2}, {1, 3, 2}}, {4, 7});
    object.SetVertices(1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    object.SetFaces(1, {{0, 1, 2}}, {2});
    R0Model model{};
    EXPECT_EQ(R0ModelGetTriangleCount(&model, -1), 0);
    model.object = &object.object;
    // Segment -1 adds up all segments, 2 + 1 = 3; a number past the last one counts 0.
    EXPECT_EQ(R0ModelGetTriangleCount(&model, -1), 3);
    EXPECT_EQ(R0ModelGetTriangleCount(&model, 1), 1);
    EXPECT_EQ(R0ModelGetTriangleCount(&model, 2), 0);
    g_surfaces.clear();
    g_normals.clear();
    EXPECT_EQ(R0ModelForEachTriangle(&model, 0, CollectTriangle), 3);
    // Segments come in order, and faces in order within them; the three distinct materials make
    // any other order visible.
    EXPECT_EQ(g_surfaces, (std::vector<uint32_t>{4, 7, 2}));
    ASSERT_EQ(g_normals.size(), 3u);
    EXPECT_FLOAT_EQ(g_normals[0], 1); // counter-clockwise seen from +z
    // Segment 1 lists its corners the other way round, so its normal points down -z.
    EXPECT_FLOAT_EQ(g_normals[2], -1);
    EXPECT_EQ(R0ModelForEachTriangle(&model, 0, nullptr), 0);
}

TEST(ModelTexCoordTest, AScrollOutOfRangeStoresTheOffsetThatBringsItBack) {
    TestObject object(1);
    object.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 200, 0}, {100, 200, 0}});
    object.SetFaces(0, {{0, 1, 2}, {1, 3, 2}}, {5, 6}); // u = x / 100, v = y / 100
    R0Material materials[2] = {};
    materials[0].entryIndex = 5;
    materials[1].entryIndex = 6;
    R0MaterialList list{2, materials, 0};
    R0Model model{};
    model.object = &object.object;
    model.materials = &list;
    const PR_Face& face = object.Segment(0).faces[0];
    const PR_Face& other = object.Segment(0).faces[1];

    // The last argument is a material table index and picks the faces; the result counts changed
    // corners, 3 for one face. Corner 1 starts at u 1 and ends at -599.
    EXPECT_EQ(R0ModelScrollTexCoords(&model, -600, 0.5f, -1, 5), 3);
    EXPECT_FLOAT_EQ(face.u[1], -599);
    EXPECT_FLOAT_EQ(face.v[2], 2.5f);
    EXPECT_FLOAT_EQ(other.u[0], 1); // another material
    // The coordinate is not wrapped in this call; only a correction of 512 is stored, for the next
    // scroll to add.
    EXPECT_EQ(materials[0].offsetU, 512.0f);
    EXPECT_EQ(materials[0].offsetV, 0.0f);
    // A scroll by nothing still applies the stored correction: -599 + 512 = -87. That is in range,
    // so the offset returns to 0.
    EXPECT_EQ(R0ModelScrollTexCoords(&model, 0, 0, 0, 5), 3);
    EXPECT_FLOAT_EQ(face.u[1], -87);
    EXPECT_EQ(materials[0].offsetU, 0.0f);
    EXPECT_EQ(R0ModelScrollTexCoords(&model, 0, 600, -1, 6), 3);
    EXPECT_EQ(materials[1].offsetV, -512.0f);
    EXPECT_EQ(R0ModelScrollTexCoords(&model, 0, 0, 1, 5), 0); // no such segment

    const float centre[2] = {1, 1};
    // The turn leaves out the pending -512: v goes from 600 to 2 - 600 = -598. With the correction
    // added first it would be 2 - 88 = -86.
    EXPECT_EQ(R0ModelRotateTexCoords(&model, 3.14159265f, centre, -1, 6), 3);
    EXPECT_NEAR(other.u[0], 1, 1e-4); // (1, 600) half a turn about (1, 1)
    EXPECT_NEAR(other.v[0], -598, 1e-2);
}

// ---- The texture pass, the render modes and the model's debug drawing ----

struct SeenEntry {
    uint32_t kind;
    int32_t texture;
};
std::vector<SeenEntry> g_seen;
// The callback receives just the material entry, so the model whose texture it changes is passed
// through this global.
R0Model* g_changing = nullptr;

int32_t RecordEntry(PR_Material* material) {
    g_seen.push_back({material->kind, material->textures[0]});
    return 1;
}

// Lets draws go ahead wherever the model stands. The model needs a levelObjects array, since its
// first element is read without a check; that element itself may be null.
void NeverCulled(R0Model* model) {
    for (PR_Object* object : {model->levelObject, model->levelObjects[0]})
        for (int32_t i = 0; object != nullptr && i < object->segmentCount; ++i)
            object->segments[i].flags |= PR_SEGMENT_NEVER_CULLED;
}

TEST_F(ModelMaterialTest, TheTexturePassDrawsInModeFourAndPutsTheTexturesBack) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    NeverCulled(model);
    const int32_t sky = R0TextureCreate("sky", 8, 8, 8, 0, 1);
    R0ModelSetMaterialTexture(model, sky, 0);
    R0ModelSetMaterialModeAll(model, R0_MODEL_MODE_TEXTURE_PASS);
    ASSERT_TRUE(model->flags & R0_MODEL_TEXTURE_PASS);
    // Whatever changes a shared texture during the mode-4 pass, the saved one
    // is drawn afterwards.
    g_changing = model;
    // Runs while the first pass is under way and spoils the shared texture; the second pass must
    // not pick up 999.
    PR_SetDeviceCallback([](PR_Material* material) {
        if (material->kind == R0_MATERIAL_UNLIT)
            R0ModelGetMaterial(g_changing, 0)->texture = 999;
        return RecordEntry(material);
    });
    g_seen.clear();
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    R0ModelDraw(model, &at, nullptr, nullptr, 0);
    PR_SetDeviceCallback(nullptr);
    ASSERT_EQ(g_seen.size(), 2u); // one segment of one material, drawn twice
    EXPECT_EQ(g_seen[0].kind, 4u);
    EXPECT_EQ(g_seen[0].texture, sky);
    EXPECT_EQ(g_seen[1].kind, 8u);
    // Drawn with sky again: the textures were saved before the mode-4 pass and put back before
    // this one.
    EXPECT_EQ(g_seen[1].texture, sky);
    EXPECT_EQ(R0ModelGetMaterial(model, 0)->texture, sky);
    const PR_Material* entry = R0MaterialAt(R0ModelGetMaterial(model, 0)->entryIndex);
    ASSERT_NE(entry, nullptr);
    // The table entry has to end as it began too, or other models using it would draw with
    // leftovers of the first pass.
    EXPECT_EQ(entry->kind, 8u);
    EXPECT_EQ(entry->textures[0], sky);

    // Without the flag a single pass.
    R0ModelSetMaterialModeAll(model, 1);
    PR_SetDeviceCallback(RecordEntry);
    g_seen.clear();
    R0ModelDraw(model, &at, nullptr, nullptr, 0);
    PR_SetDeviceCallback(nullptr);
    EXPECT_EQ(g_seen.size(), 1u);
    g_changing = nullptr;
    R0ModelDestroy(model);
    R0TextureRelease(sky);
}

int g_contacts = 0;
// Counts contacts that reach the callback; the line-of-sight test must not report any.
int32_t CountContact(ClContactResults*) {
    ++g_contacts;
    return 0;
}

TEST_F(ModelMaterialTest, FadeModeDrawsInModeNineWhileTheLineOfSightCrossesTheVolume) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    NeverCulled(model);
    model->bounds = R0BoundsCreate();
    const MpVector3D origin(0, 0, 0);
    ASSERT_EQ(R0BoundsSetSphere(model->bounds, &origin, 5, R0_BOUNDS_WHOLE), 0);
    // Neither the fade mode's 9 nor the see-through passes use 5, so a 5 in the log means the
    // model was drawn unchanged.
    R0ModelSetMaterialModeAll(model, 5);
    R0ModelSetRenderMode(model, R0_MODEL_RENDER_FADE);
    R0Camera* camera = R0CameraCreate();
    ASSERT_NE(camera, nullptr);
    const R0Matrix eye = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -50}}};
    R0CameraLookAt(camera, &eye);
    R0CameraSetCurrent(camera);
    ClSetContactCallback(CountContact);
    g_contacts = 0;
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    PR_SetDeviceCallback(RecordEntry);

    struct Case {
        MpVector3D focus;
        uint32_t kind; // of every draw
    };
    // The lines start at the eye at z -50, and the sphere spans z 95 to 105. In the second case z
    // 100 is 150 / 250 = 0.6 of the way, so x is 0.6 * 50 = 30, well outside radius 5.
    const Case cases[] = {
        {MpVector3D(0, 0, 200), 9},  // the line runs through the sphere
        {MpVector3D(50, 0, 200), 5}, // passes x 30 at the model: drawn as it is
        {MpVector3D(0, 0, 90), 5},   // ends before the sphere
    };
    for (const Case& c : cases) {
        R0CameraSetFocusPoint(camera, &c.focus);
        g_seen.clear();
        R0ModelRender(model, &at, nullptr);
        ASSERT_EQ(g_seen.size(), 1u) << c.focus.x << " " << c.focus.z; // drawn once
        EXPECT_EQ(g_seen[0].kind, c.kind) << c.focus.x << " " << c.focus.z;
        EXPECT_EQ(R0ModelGetMaterialMode(model, 0), 5u); // the own modes back
    }
    EXPECT_EQ(g_contacts, 0);
    // The sight test keeps contacts from the callback but must leave it installed for other
    // queries.
    EXPECT_EQ(ClGetContactCallback(), &CountContact);

    // See-through mode without a world draws as it is.
    R0ModelSetRenderMode(model, R0_MODEL_RENDER_SEE_THROUGH);
    g_seen.clear();
    R0ModelRender(model, &at, nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].kind, 5u);
    // Seen through the world: over everything first, then depth-tested.
    g_seen.clear();
    // Called directly, so no world is needed to decide that something is in the way.
    R0ModelDrawSeeThrough(model, &at, nullptr);
    ASSERT_EQ(g_seen.size(), 2u);
    // The first pass ignores depth and writes none, so it shows through whatever is in front and
    // leaves the depth buffer as it was for the second pass to test against.
    EXPECT_EQ(g_seen[0].kind, 3u | R0_MATERIAL_DEPTH_ALWAYS | R0_MATERIAL_NO_DEPTH_WRITES);
    EXPECT_EQ(g_seen[1].kind, 1u);
    EXPECT_EQ(R0ModelGetMaterialMode(model, 0), 5u);

    PR_SetDeviceCallback(nullptr);
    // The contact callback is global and outlives the test unless it is cleared.
    ClSetContactCallback(nullptr);
    R0CameraSetCurrent(nullptr);
    R0CameraDestroy(camera);
    R0ModelDestroy(model);
}

TEST_F(ModelMaterialTest, AModelVolumeIsDrawnAsTheModelInModeOne) {
    R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
    ASSERT_NE(model, nullptr);
    NeverCulled(model);
    // Set apart from 1, so that the logged mode can only come from the debug drawing, and 5
    // afterwards proves it was put back.
    R0ModelSetMaterialModeAll(model, 5);
    R0Bounds* volume = R0BoundsCreate();
    ASSERT_NE(volume, nullptr);
    volume->kind = R0_BOUNDS_MODEL;
    PR_SetDeviceCallback(RecordEntry);
    g_seen.clear();
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    R0BoundsDebugDraw(model, volume, &at, nullptr, 0);
    PR_SetDeviceCallback(nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].kind, 1u);
    EXPECT_EQ(R0ModelGetMaterialMode(model, 0), 5u);
    R0BoundsDebugDraw(nullptr, volume, &at, nullptr, 0); // no model: nothing
    R0BoundsDestroy(volume);
    R0ModelDestroy(model);
}

} // namespace
