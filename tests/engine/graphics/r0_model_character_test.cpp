// Character models: instances made from the library embedded in the record,
// their shared type and material list, bones and bone callbacks, the draw
// with the part's skin and bones current, bounds and triangles.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/character_model_record.h"
#include "tests/support/host_exit_catcher.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace character_record;

// Builds character model records in memory, creates models from them and checks sharing, posing,
// drawing, bounds and animation control. A record is only a view over a byte vector, so that
// vector must stay alive and unresized while a model uses it. The main fixture sets up the device,
// material table and model caches and writes a hero with a second level of detail. A smaller one
// runs the registry without a device for failures that end the program. Callbacks report through
// file-level variables, which each test clears before the calls it wants to observe.
RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

// Each test gets a freshly written record and creates its models from it; the test must destroy
// them itself, before TearDown frees the caches they draw on.
class CharacterModelTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
        CHR_RegisterLibraryExtensions();
        // The preparer is installed process-wide for this record type, so TearDown takes it off
        // again.
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        // Shutting the table down before Init starts it empty, so earlier entries do not disturb
        // the reference counts the tests compare.
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        ASSERT_EQ(R0ModelCachesInit(), 0);
        materials = TestMaterialList{};
        materials.Add(TestMaterialEntry("SKIN"));
        materials.Record();
        ModelRecordWriter writer(R0_MODEL_CHARACTER);
        writer.Name("hero.chr").Data(Library("HERO", Definition()));
        // Both libraries use the same definition under different names, so the two levels become
        // separate types with equal geometry.
        writer.Level(400, Library("FAR", Definition()), "far.chr");
        writer.MaterialList(materials.bytes);
        record = writer.Bytes();
    }
    void TearDown() override {
        // The caches go before the material table because their lists hold references to its
        // entries.
        R0ModelCachesFree();
        R0MaterialTableShutdown(0);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        TextureDeviceTest::TearDown();
    }
    // The caller owns the result. A null is reported here but does not stop the test, so callers
    // assert on it again. Calling this twice gives two models over the same record.
    R0Model* Create() {
        R0Model* model = R0ModelCreate(AsRecord(record), nullptr);
        EXPECT_NE(model, nullptr);
        return model;
    }
    static int32_t References(int32_t type) { return CHR_Registry.references[type]; }
    // An index without an entry counts as 0 references, which makes a comparison fail where a null
    // pointer would crash.
    static uint16_t MaterialReferences(int32_t index) {
        const PR_Material* entry = R0MaterialAt(index);
        return entry != nullptr ? entry->references : 0;
    }
    TestMaterialList materials;
    // Models are created directly over these bytes.
    std::vector<uint8_t> record;
};

TEST_F(CharacterModelTest, InstancesShareTheTypeAndItsMaterialList) {
    R0Model* a = Create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(R0ModelGetType(a), R0_MODEL_TYPE_CHARACTER);
    R0Character* hero = a->character;
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(a->levelCharacter, hero);
    const int32_t type = hero->type;
    EXPECT_EQ(CHR_FindCharacterType("hero"), type); // registered without its extension
    ASSERT_EQ(hero->partCount, 2);

    // The skinned body: its entity, bones, frames and identity matrices.
    const R0CharacterPart& body = hero->parts[0];
    ASSERT_NE(body.entity, nullptr);
    EXPECT_STREQ(body.entity->name, "character");
    ASSERT_NE(body.bones, nullptr);
    // The part points at the type's skin; it has no copy of its own.
    EXPECT_EQ(body.skin, CHR_Registry.types[type].layers[0].skin);
    ASSERT_EQ(body.boneCount, 3);
    ASSERT_NE(body.boneFrames, nullptr);
    // The frames start as the identity: scale 1, translation 0 and a rotation whose w is 1.
    EXPECT_FLOAT_EQ(body.boneFrames[1].scale.y, 1);
    EXPECT_FLOAT_EQ(body.boneFrames[1].translation.y, 0);
    EXPECT_FLOAT_EQ(body.boneFrames[1].rotation.w, 1);
    ASSERT_NE(body.boneMatrices, nullptr);
    EXPECT_FLOAT_EQ(body.boneMatrices[2].m[1][1], 1);
    EXPECT_EQ(body.visible, 1);
    // The hat: an entity of its own, no bones, not shown.
    EXPECT_NE(hero->parts[1].entity, nullptr);
    EXPECT_EQ(hero->parts[1].bones, nullptr);
    EXPECT_EQ(hero->parts[1].visible, 0);

    // The level's own type; both show the same animation.
    ASSERT_EQ(a->levelCount, 1);
    ASSERT_NE(a->levelCharacters, nullptr);
    R0Character* far = a->levelCharacters[0];
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->type, CHR_FindCharacterType("far"));
    EXPECT_EQ(far->animation, 0);
    EXPECT_FLOAT_EQ(far->time, 4); // the first frame of animation 0
    // Detail 0 is the base character and detail n is levelCharacters[n - 1], so 1 selects the
    // first extra level.
    R0ModelSetLod(a, 1);
    EXPECT_EQ(a->character, far);
    R0ModelSetLod(a, 0);
    EXPECT_EQ(a->character, hero);

    // The shared list is the character cache's for the type.
    ASSERT_NE(a->materials, nullptr);
    EXPECT_EQ(a->materials, R0ModelCacheGetList(R0_MODEL_CACHE_CHARACTERS, type, nullptr));
    ASSERT_NE(a->boneRecords, nullptr);
    ASSERT_NE(a->bonePositions, nullptr);

    R0Model* b = Create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->character->type, type);
    // Each model has its own character, and with it its own pose, while type and material list are
    // shared.
    EXPECT_NE(b->character, hero);
    EXPECT_EQ(b->materials, a->materials);
    EXPECT_EQ(References(type), 2);
    const int32_t skin = a->materials->materials[0].entryIndex;
    // Read while both models are alive, so the drop after the last destroy can be measured against
    // it.
    const uint16_t held = MaterialReferences(skin);

    R0ModelDestroy(a);
    EXPECT_EQ(References(type), 1);
    // The list must survive the first destroy, since the other model still points at it.
    EXPECT_EQ(b->materials, R0ModelCacheGetList(R0_MODEL_CACHE_CHARACTERS, type, nullptr));
    R0ModelDestroy(b);
    // The type's last use: it goes, and so does its material list, so a
    // type given the same index later builds its own.
    EXPECT_EQ(CHR_Registry.types[type].name[0], '\0');
    // Two models used the list, but it held one reference to the entry, so exactly one is given
    // back.
    EXPECT_EQ(MaterialReferences(skin), held - 1);
    R0MaterialList* fresh = R0ModelCacheGetList(R0_MODEL_CACHE_CHARACTERS, type, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count, 0u);
}

TEST_F(CharacterModelTest, ALibraryWithoutTheTypeGivesAnEmptyModel) {
    ModelRecordWriter writer(R0_MODEL_CHARACTER);
    // The record asks for "ghost" while its library defines only HERO, so the lookup by name finds
    // nothing.
    writer.Name("ghost.chr").Data(Library("HERO", Definition()));
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    // Creation still returns a model, without a character and reported as the texture type.
    // Callers therefore have to check character and not just the model pointer.
    EXPECT_EQ(model->character, nullptr);
    EXPECT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_TEXTURE);
    EXPECT_EQ(R0ModelGetBoneCount(model), 0);
    R0ModelDestroy(model);
    // The unwanted type in the library must not be left behind in the registry.
    EXPECT_EQ(CHR_FindCharacterType("hero"), -1);
}

// The registry without a device: the fatal path shuts the layer down.
class CharacterFatalTest : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
        CHR_RegisterLibraryExtensions();
        // The object cache is set up before the registry and freed after it.
        PR_InitObjectCache(128);
        CHR_InitRegistry(4);
    }
    void TearDown() override {
        CHR_ShutdownRegistry();
        PR_FreeObjectCache();
        RenderLayerTest::TearDown();
    }
};

TEST_F(CharacterFatalTest, APartThatCannotBeMadeIsFatal) {
    // One way for a part to fail, with the message it must produce; bones says whether the library
    // contains the bones object.
    struct Case {
        std::string definition;
        bool bones;
        const char* text;
    } cases[] = {
        {"NUM_LAYERS 1\nMESH_LAYER 0\nMESH_FILE none.pro\nend\n", true,
         "Cannot create entity.  Object was probably not loaded"},
        {Definition(), false, "Cannot create bones entity.  Bones Object was probably not loaded"},
    };
    // The first definition names a mesh file the library does not hold, the second is complete but
    // its library is written without bones. Each case thus stops at a different check.
    for (const Case& c : cases) {
        std::vector<uint8_t> library = Library("HERO", c.definition, c.bones);
        const int32_t type =
            CHR_LoadCharacterType("hero.chr", library.data(), uint32_t(library.size()));
        // Loading the type succeeds in both cases; the fault shows only when an instance is built
        // from it.
        ASSERT_GE(type, 0) << c.text;
        R0Character* character = new R0Character{};
        HostMessageBoxClearLog();
        // The exit is caught so the test can go on: its code must be 1, and the message must
        // already be in the box's log.
        EXPECT_EQ(CatchHostExit([&] { R0CHR_InitializeCharacterData(character, type); }), 1)
            << c.text;
        ASSERT_FALSE(HostMessageBoxLog().empty()) << c.text;
        EXPECT_EQ(HostMessageBoxLog()[0].text, c.text);
        character->type = -1; // the type's use stays with the registry
        R0CharacterFree(character);
        // The fatal path shut the layer down; start again.
        TearDown();
        SetUp();
    }
}

// The skeleton is a chain: root is bone 0, spine 1 and head 2. The spine stands 5 above the root
// and the head 3 above the spine.
TEST_F(CharacterModelTest, BonesAreFoundWithoutCaseAndPosedInModelSpace) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(R0ModelGetBoneCount(model), 3);
    EXPECT_EQ(R0ModelFindBone(model, "spine"), 1);
    EXPECT_EQ(R0ModelFindBone(model, "HEAD"), 2);
    EXPECT_EQ(R0ModelFindBone(model, "Root"), 0);
    // An unknown or null name gives -2, whereas the animation lookup uses -1.
    EXPECT_EQ(R0ModelFindBone(model, "tail"), -2);
    EXPECT_EQ(R0ModelFindBone(model, nullptr), -2);
    // A root has its own answer, distinct from the -2 for an index out of range.
    EXPECT_EQ(R0ModelGetBoneLink(model, 0), R0_MODEL_BONE_NO_LINK);
    EXPECT_EQ(R0ModelGetBoneLink(model, 2), 1);
    EXPECT_EQ(R0ModelGetBoneLink(model, 3), -2);

    // Posed at creation: each bone's position under its parent's.
    MpVector3D at;
    ASSERT_EQ(R0ModelGetBonePosition(model, 2, &at), 0);
    // 5 for the spine plus 3 for the head. These queries return 0 on success and 1 on failure.
    EXPECT_FLOAT_EQ(at.y, 8);
    R0Matrix world;
    ASSERT_EQ(R0ModelGetBoneWorldPosition(model, 1, &world), 0);
    // Row 3 of the matrix is the translation, so m[3][1] is the height.
    EXPECT_FLOAT_EQ(world.m[3][1], 5);
    EXPECT_FLOAT_EQ(world.m[0][0], 1);
    EXPECT_EQ(R0ModelGetBonePosition(model, 3, &at), 1);
    EXPECT_EQ(R0ModelGetBoneWorldPosition(model, -1, &world), 1);

    // A scaled bone's matrix comes back with unit rotation rows; the pose
    // is evaluated again once the animation is selected again.
    model->character->parts[0].bones->states[1].scale = {2, 3, 2};
    ASSERT_EQ(R0ModelGetBoneWorldPosition(model, 1, &world), 0);
    EXPECT_FLOAT_EQ(world.m[1][1], 1); // the pose was current: not evaluated
    // Selecting an animation, even the same one, marks the pose as stale, so the next query picks
    // up the changed scale.
    R0CharacterSelectAnimation(model->character, 0);
    ASSERT_EQ(R0ModelGetBoneWorldPosition(model, 2, &world), 0);
    // The segment itself keeps the scale of 3; only the matrix handed to the caller has its
    // rotation rows brought to length 1.
    EXPECT_FLOAT_EQ(model->character->parts[0].bones->object->segments[2].world.m[1][1], 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(world.m[r][0] * world.m[r][0] + world.m[r][1] * world.m[r][1] +
                        world.m[r][2] * world.m[r][2],
                    1, 1e-5)
            << r;
    // The head's offset of 3 is stretched by the spine's scale of 3, giving 5 + 9 = 14.
    EXPECT_FLOAT_EQ(world.m[3][1], 5 + 3 * 3); // the head under the scaled spine

    // Without a character: nothing to find.
    R0Model empty{};
    EXPECT_EQ(R0ModelGetBoneCount(&empty), 0);
    EXPECT_EQ(R0ModelFindBone(&empty, "spine"), -2);
    EXPECT_EQ(R0ModelGetBoneLink(&empty, 0), -2);
    EXPECT_EQ(R0ModelGetBonePosition(&empty, 0, &at), 1);
    EXPECT_EQ(R0ModelGetBoneWorldPosition(&empty, 0, &world), 1);
    EXPECT_EQ(R0ModelFindBone(nullptr, "spine"), -2);
    R0ModelDestroy(model);
}

// The bone's index and the height it had when its callback ran, before any change was taken over.
struct CallbackCall {
    int32_t bone;
    float y;
};
std::vector<CallbackCall> g_calls;

// Moves the bone 100 along x and asks for its position and rotation.
int32_t MoveAlongX(int32_t reserved, float* matrix, int32_t bone, void*) {
    EXPECT_EQ(reserved, 0);
    // The matrix is four rows of three floats, so 9, 10 and 11 are x, y and z of the translation.
    g_calls.push_back({bone, matrix[10]});
    matrix[9] += 100;
    return 0x2 | 0x4;
}

// Changes the matrix but reports no change: the computed one stays.
int32_t ChangesNothing(int32_t, float* matrix, int32_t bone, void*) {
    g_calls.push_back({bone, matrix[10]});
    // The edit is dropped because of the return value: the test finds the head at x 100, from the
    // spine alone, and not at 1100.
    matrix[9] += 1000;
    return 0;
}

// Puts a callback that changes its bone on the spine and one that reports no change on its child,
// the head, to see what is passed down and what is stored.
TEST_F(CharacterModelTest, BoneCallbacksChangeTheBonesTheyAreCalledFor) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(R0ModelSetBoneCallback(model, 1, MoveAlongX, nullptr), 0);
    ASSERT_EQ(R0ModelSetBoneCallback(model, 2, ChangesNothing, nullptr), 0);
    g_calls.clear();
    R0Matrix world;
    ASSERT_EQ(R0ModelGetBoneWorldPosition(model, 2, &world), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].bone, 1); // parents before their children
    EXPECT_FLOAT_EQ(g_calls[0].y, 5);
    EXPECT_EQ(g_calls[1].bone, 2);
    EXPECT_FLOAT_EQ(g_calls[1].y, 8);
    // The head follows the moved spine; its own callback changed nothing.
    EXPECT_FLOAT_EQ(world.m[3][0], 100);
    EXPECT_FLOAT_EQ(world.m[3][1], 8);
    // The spine's position relative to the root it is linked to, and its
    // rotation, were stored.
    EXPECT_FLOAT_EQ(model->bonePositions[1].x, 100);
    EXPECT_FLOAT_EQ(model->bonePositions[1].y, 5);
    float rotation[4];
    // The first four floats of a bone record are its rotation, with w last. The callback only
    // moved the bone, so w stays 1.
    std::memcpy(rotation, model->boneRecords[1], sizeof rotation);
    EXPECT_FLOAT_EQ(rotation[3], 1);
    EXPECT_FLOAT_EQ(model->bonePositions[2].x, 0); // nothing asked for
    // A changed bone invalidates the pose; with callbacks it is evaluated
    // on every query.
    EXPECT_EQ(model->character->poseValid, 0);
    R0ModelGetBoneWorldPosition(model, 2, &world);
    // Two calls from the first query and two from this one: the stale pose made both callbacks run
    // again.
    EXPECT_EQ(g_calls.size(), 4u);

    // Without callbacks a current pose is kept.
    R0ModelSetBoneCallback(model, 1, nullptr, nullptr);
    R0ModelSetBoneCallback(model, 2, nullptr, nullptr);
    // The pose is still marked stale, so it is evaluated once more, now without the shift. The
    // spine's x returns to 0 and the pose becomes valid.
    R0ModelGetBoneWorldPosition(model, 2, &world);
    EXPECT_FLOAT_EQ(world.m[3][0], 0);
    EXPECT_EQ(model->character->poseValid, 1);
    R0ModelDestroy(model);
}

// The skin and bones that were current when the device callback ran. The pointers are kept only to
// be compared.
struct DrawnLayer {
    PR_Skin* skin;
    PR_Segment* bones;
};
std::vector<DrawnLayer> g_layers;

// Marks each segment of each part so that the view cannot reject it. Otherwise a draw might never
// reach the device callback, and the tests would have nothing to look at.
void NeverCulled(R0Character* hero) {
    for (int32_t p = 0; p < hero->partCount; ++p) {
        PR_Object* mesh = hero->parts[p].entity->object;
        for (int32_t i = 0; i < mesh->segmentCount; ++i)
            mesh->segments[i].flags |= PR_SEGMENT_NEVER_CULLED;
    }
}

// The draw publishes the part's skin and bones through two globals, which are valid only while
// that part is being drawn.
TEST_F(CharacterModelTest, ALayerIsDrawnWithItsSkinAndBonesCurrent) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    R0Character* hero = model->character;
    NeverCulled(hero);
    // The spine bends the skin: corner 1 follows it.
    hero->parts[0].bones->states[1].position.x = 3;
    // The lambda captures nothing and leaves its findings in g_layers; it reads the globals at the
    // moment of drawing, since they are null again afterwards.
    PR_SetDeviceCallback([](PR_Material*) {
        g_layers.push_back({R0CurrentSkin, R0CurrentBoneSegments});
        return int32_t(1);
    });
    g_layers.clear();
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    R0ModelDraw(model, &at, nullptr, nullptr, 0);
    // Removed at once, so no later draw is recorded.
    PR_SetDeviceCallback(nullptr);

    ASSERT_FALSE(g_layers.empty());
    for (const DrawnLayer& layer : g_layers) { // the hat is not shown
        EXPECT_EQ(layer.skin, hero->parts[0].skin);
        EXPECT_EQ(layer.bones, hero->parts[0].bones->object->segments);
    }
    // Both must be cleared after the draw, or the next mesh could be bent by this character's
    // bones.
    EXPECT_EQ(R0CurrentSkin, nullptr);
    EXPECT_EQ(R0CurrentBoneSegments, nullptr);
    // The model matrix, a shift of 100 along z, has reached the part's entity.
    EXPECT_FLOAT_EQ(hero->parts[0].entity->world.m[3][2], 100);
    const PR_Vertex* corners = hero->parts[0].entity->object->segments[0].vertices;
    // The corner rests at x 10 and follows the spine's shift of 3.
    EXPECT_FLOAT_EQ(corners[1].position[0], 13);
    EXPECT_FLOAT_EQ(corners[1].position[1], 0);
    EXPECT_FLOAT_EQ(corners[2].position[0], 3); // the head moved with the spine
    EXPECT_FLOAT_EQ(corners[2].position[1], 10);
    R0ModelDestroy(model);
}

std::vector<uint32_t> g_kinds;

// The texture pass draws the visible parts twice, first as kind 4 and then as kind 8, with the
// skin current both times.
TEST_F(CharacterModelTest, TheTexturePassDrawsEveryVisiblePartInModeFourFirst) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    R0Character* hero = model->character;
    NeverCulled(hero);
    R0ModelSetMaterialModeAll(model, R0_MODEL_MODE_TEXTURE_PASS);
    // The kind is copied out at each call because it differs between the two passes; reading the
    // material after the draw would show only the last one.
    PR_SetDeviceCallback([](PR_Material* material) {
        g_kinds.push_back(material->kind);
        g_layers.push_back({R0CurrentSkin, R0CurrentBoneSegments});
        return int32_t(1);
    });
    g_kinds.clear();
    g_layers.clear();
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    R0ModelDraw(model, &at, nullptr, nullptr, 0);
    PR_SetDeviceCallback(nullptr);
    // Two equal passes make an even number of calls. The comparison below splits them in the
    // middle.
    ASSERT_EQ(g_kinds.size() % 2, 0u);
    ASSERT_FALSE(g_kinds.empty());
    const size_t half = g_kinds.size() / 2;
    for (size_t i = 0; i < g_kinds.size(); ++i) {
        EXPECT_EQ(g_kinds[i], i < half ? 4u : 8u) << i;
        EXPECT_EQ(g_layers[i].skin, hero->parts[0].skin) << i;
    }
    EXPECT_EQ(R0CurrentSkin, nullptr);
    // Kind 4 was only in force during the first pass; the model is left in mode 8.
    EXPECT_EQ(R0ModelGetMaterialMode(model, 0), 8u);
    R0ModelDestroy(model);
}

TEST_F(CharacterModelTest, BoundsComeFromTheTypeOrTheBonesSkin) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    // Both parts' boxes: x -1 to 12, y 0 to 4, z 0 to 4.
    EXPECT_FLOAT_EQ(model->centre.x, 5.5f);
    // The centre is the middle of the joined boxes: (-1 + 12) / 2 = 5.5 and (0 + 4) / 2 = 2.
    EXPECT_FLOAT_EQ(model->centre.y, 2);
    MpVector3D centre;
    // Starts at a value no radius can have, so a later 0 must have been written by the call.
    float radius = -1;
    // Only corner 1 has a weight above 0.3 for the spine.
    ASSERT_EQ(R0ModelComputeBounds(model, 1, &centre, &radius, 1), 0);
    // With a single corner the mean is that corner itself, and the distance to it is 0.
    EXPECT_FLOAT_EQ(centre.x, 10);
    EXPECT_FLOAT_EQ(centre.y, 0);
    EXPECT_FLOAT_EQ(radius, 0);
    // The root's and the head's corners: their mean and the distance to it.
    ASSERT_EQ(R0ModelComputeBounds(model, 0, &centre, &radius, 1), 0);
    EXPECT_FLOAT_EQ(centre.x, 0);
    // No bone 7 exists, yet the call reports success with a zero centre and radius, unlike the
    // position queries, which return 1.
    ASSERT_EQ(R0ModelComputeBounds(model, 7, &centre, &radius, 1), 0);
    EXPECT_FLOAT_EQ(centre.x, 0);
    EXPECT_FLOAT_EQ(radius, 0);
    R0ModelDestroy(model);
}

int32_t g_triangles = 0;

// Both parts have one triangle each, and the hat's counts although it is not shown.
TEST_F(CharacterModelTest, TrianglesAndCoordinatesCoverEveryPart) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(R0ModelGetTriangleCount(model, -1), 2);
    EXPECT_EQ(R0ModelGetTriangleCount(model, 0), 2);
    EXPECT_EQ(R0ModelGetTriangleCount(model, 1), 0);
    g_triangles = 0;
    EXPECT_EQ(R0ModelForEachTriangle(
                  model, 0, [](R0Model*, const ClTriangle*, const PR_Face*) { ++g_triangles; }),
              2);
    EXPECT_EQ(g_triangles, 2);
    // Taken from the hat, so the check also proves that scrolling reaches a hidden part.
    const float u = model->character->parts[1].entity->object->segments[0].faces[0].u[0];
    // The result counts corners: 2 triangles with 3 each make 6.
    EXPECT_EQ(R0ModelScrollTexCoords(model, 0.5f, 0, -1, -1), 6);
    EXPECT_FLOAT_EQ(model->character->parts[1].entity->object->segments[0].faces[0].u[0], u + 0.5f);
    R0ModelDestroy(model);
}

// ---- Animation entry points over the model's controllers ----

R0AnimController* Controller(const char* name, float firstFrame, int32_t length, float rate) {
    R0AnimController* c = new R0AnimController{};
    c->nameKey = UtDictKeyFromName(name);
    c->firstFrame = firstFrame;
    c->length = length;
    c->rate = rate;
    // Running, at step 7 and with two option bits set: values a reset must visibly change, or, for
    // the options, must keep.
    c->state = R0_ANIM_RUNNING | 0x3;
    c->currentStep = 7;
    // The controller has been given no keys of its own, and this marks them as shared.
    c->ownership = R0_ANIM_SHARES_KEYS;
    return c;
}

// Overwrites the model's pointer, so the model must have no controllers yet. Array and controllers
// both pass to the model, and R0ModelDestroy frees them.
void GiveControllers(R0Model* model, std::vector<R0AnimController*> controllers) {
    model->controllers = new R0AnimController*[controllers.size()];
    for (size_t i = 0; i < controllers.size(); ++i)
        model->controllers[i] = controllers[i];
    model->controllerCount = int32_t(controllers.size());
}

// Lookups leave a controller alone, but fetching one stops and rewinds it, and starting one also
// prepares the characters for blending.
TEST_F(CharacterModelTest, ControllersAreFoundResetAndStarted) {
    R0Model* model = Create();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(R0ModelGetAnimCount(model), 0); // the record has no animation list
    GiveControllers(model, {Controller("idle", 0, 50, 0.5f), Controller("walk", 20, 90, 0.25f)});
    EXPECT_EQ(R0ModelGetAnimCount(model), 2);
    EXPECT_TRUE(R0ModelIsAnimIndexValid(model, 1));
    EXPECT_FALSE(R0ModelIsAnimIndexValid(model, 2));
    EXPECT_FALSE(R0ModelIsAnimIndexValid(model, -1));
    EXPECT_EQ(R0ModelFindAnim(model, "walk"), 1);
    EXPECT_EQ(R0ModelFindAnim(model, "run"), -1);
    EXPECT_EQ(R0ModelFindAnimByKey(model, UtDictKeyFromName("idle")), 0);
    EXPECT_EQ(R0ModelGetAnimLength(model, 1), 90);
    // An invalid index gives length 0 and no error.
    EXPECT_EQ(R0ModelGetAnimLength(model, 5), 0);

    // More than a getter: it clears the running bit and sets the step back to -1, so fetching a
    // controller interrupts its playback.
    R0AnimController* walk = R0ModelGetAnimController(model, 1);
    ASSERT_EQ(walk, model->controllers[1]);
    EXPECT_EQ(walk->state, 0x3u); // stopped, its options kept
    EXPECT_EQ(walk->currentStep, -1);
    EXPECT_EQ(R0ModelGetAnimController(model, 2), nullptr);

    // Starting hands the stored bone results to the shown and the coarsest
    // character.
    const float stored[4] = {0, 0.6f, 0, 0.8f};
    // A proper unit rotation, as 0.6 * 0.6 + 0.8 * 0.8 = 1.
    std::memcpy(model->boneRecords[2], stored, sizeof stored);
    model->bonePositions[2] = MpVector3D(1, 2, 3);
    // Moved off -1, so the reset made by starting can be told from the one made by the earlier
    // fetch.
    walk->currentStep = 4;
    EXPECT_EQ(R0ModelStartAnim(model, 1, 99, 8), walk);
    EXPECT_EQ(walk->state, R0_ANIM_RUNNING | 0x3);
    EXPECT_EQ(walk->currentStep, -1);
    // The last argument of 8 times the controller's rate of 0.25.
    EXPECT_FLOAT_EQ(walk->blendIn, 2);
    // The far character needs the results as well, so that a change of detail in the middle of a
    // blend starts from the same pose.
    for (R0Character* c : {model->character, model->levelCharacters[0]}) {
        ASSERT_NE(c->storedRotations, nullptr);
        EXPECT_FLOAT_EQ(c->storedRotations[2].y, 0.6f);
        EXPECT_FLOAT_EQ(c->storedPositions[2].z, 3);
    }
    // An index out of range starts nothing and gives null.
    EXPECT_EQ(R0ModelStartAnim(model, 2, 0, 1), nullptr);
    R0ModelDestroy(model); // frees the controllers
}

// The three frames are red, red and blue. The frame used is the controller's first frame plus the
// step asked for.
TEST_F(CharacterModelTest, AFlipBookGivesTheTextureOfAControllersFrame) {
    const int32_t red = R0TextureCreate("red", 4, 4, 8, 0, 1);
    const int32_t blue = R0TextureCreate("blue", 4, 4, 8, 0, 1);
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(R0TextureGetKey(red), 0, 0).Frame(R0TextureGetKey(red), 0, 0);
    writer.Frame(R0TextureGetKey(blue), 0, 0);
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    GiveControllers(model, {Controller("spin", 1, 3, 1)});
    const uint16_t before = R0TextureEntry(blue)->references;
    // First frame 1 plus step 1 is frame 2, the blue one.
    EXPECT_EQ(R0ModelGetFrameTexture(model, 0, 1), blue);
    // The caller receives a reference of its own and must release it, as is done at the end of the
    // test.
    EXPECT_EQ(R0TextureEntry(blue)->references, before + 1);
    EXPECT_EQ(model->controllers[0]->currentStep, -1); // reset
    // 1 + 2 = 3 lies past the last frame, so the answer is 0.
    EXPECT_EQ(R0ModelGetFrameTexture(model, 0, 2), 0); // past the frames
    // There is only controller 0; a missing controller gives 0 as well.
    EXPECT_EQ(R0ModelGetFrameTexture(model, 1, 0), 0);
    R0TextureRelease(blue);
    R0ModelDestroy(model);
}

} // namespace
