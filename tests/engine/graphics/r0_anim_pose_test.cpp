// Character animation: controllers bound to the character's motions, steps
// applied as times, bone motions evaluated into the bones (blended in from
// the stored results), morph weights, the bone walk's order and callbacks,
// and the time's advance.
#include "engine/graphics/r0_anim.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_character.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_state.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/character_model_record.h"
#include "tests/support/model_record_writer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace character_record;

RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

// Motions: run 0..100 (bone keys), still 5..5, stretch 0..100 of type 2
// (morph), held 10..20 with a loop point at 15.
const char* const kMotions = "NUM_MOTIONS 4\n"
                             "MOTION 0\n"
                             "MOTION_NAME run\n"
                             "MOTION_FRAMES 0 100\n"
                             "MOTION 1\n"
                             "MOTION_NAME still\n"
                             "MOTION_FRAMES 5 5\n"
                             "MOTION 2\n"
                             "MOTION_NAME stretch\n"
                             "MOTION_FRAMES 0 100\n"
                             "MOTION_TYPE 2\n"
                             "MOTION 3\n"
                             "MOTION_NAME held\n"
                             "MOTION_FRAMES 10 20\n"
                             "BLOCK_FRAME 15\n"
                             "end\n";

std::string BodyDefinition() {
    return "NUM_LAYERS 1\n"
           "MESH_LAYER 0\n"
           "LAYER_ACTIVE 1\n"
           "ANIMATION_TYPE ANB\n"
           "MESH_FILE body.pro\n"
           "BONES_FILE bones.pro\n"
           "ANIM_FILE hero.anb\n"
           "MOT_FILE hero.mot\n"
           "WEIGHT_FILE body.wgt\n"
           "end\n";
}

// Root, its children A and B (B the sibling of A) and C under B.
std::vector<uint8_t> FourBones() {
    return BonesObject({{"Root", 0, 0, 0, 1, -1, -1},
                        {"A", 1, 0, 0, -1, 2, 0},
                        {"B", 0, 1, 0, 3, -1, 0},
                        {"C", 0, 1, 0, -1, -1, 2}});
}

// Motion 0 moves bone A from x 0 at frame 0 to x 10 at frame 100; the
// others stand still.
std::vector<uint8_t> RunMotion() {
    AnbBone still;
    still.rotations = {{0, 0, 0, 0, 1}};
    still.scales = {{0, 1, 1, 1}};
    AnbBone moving = still;
    moving.positions = {{0, 0, 0, 0}, {100, 10, 0, 0}};
    AnbBone root = still;
    root.positions = {{0, 0, 0, 0}};
    return AnbFile({{"run", {root, moving, still, still}}});
}

AnimTemplateSpec Spec(const char* name, uint32_t index, float rate = 0) {
    AnimTemplateSpec s;
    s.name = name;
    s.index = index;
    s.rate = rate;
    return s;
}

class CharacterAnimTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        PR_SetHeapHooks(R0MemGetCurrentHeap, R0MemSetCurrentHeap);
        CHR_RegisterLibraryExtensions();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        ASSERT_EQ(R0ModelCachesInit(), 0);
        AnimListWriter list;
        list.Controller(Spec("run", 0))
            .Controller(Spec("still", 1, 0.5f))
            .Controller(Spec("stretch", 2, 1))
            .Controller(Spec("held", 3, 1))
            .Controller(Spec("none", 9, 1));
        ModelRecordWriter writer(R0_MODEL_CHARACTER);
        writer.Name("hero.chr")
            .Data(
                Library("HERO", BodyDefinition(), LibraryParts{kMotions, FourBones(), RunMotion()}))
            .Animations(list.Bytes());
        record = writer.Bytes();
        model = R0ModelCreate(AsRecord(record), nullptr);
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->character, nullptr);
        ASSERT_EQ(R0ModelGetAnimCount(model), 5);
    }
    void TearDown() override {
        R0ModelDestroy(model);
        R0ModelCachesFree();
        R0MaterialTableShutdown(0);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        TextureDeviceTest::TearDown();
    }
    R0AnimController* At(int32_t i) { return model->controllers[i]; }
    float BoneX(int32_t bone) {
        MpVector3D at;
        EXPECT_EQ(R0ModelGetBonePosition(model, bone, &at), 0);
        return at.x;
    }
    std::vector<uint8_t> record;
    R0Model* model = nullptr;
};

TEST_F(CharacterAnimTest, BindingTakesKindAndLengthFromTheCharactersMotion) {
    R0AnimController* run = At(0);
    EXPECT_EQ(run->kind, R0_ANIM_BONES);
    EXPECT_FLOAT_EQ(run->rate, 0.01f); // 0 becomes 0.01
    EXPECT_EQ(run->length, 9900);      // (100 - 0 - 1) / 0.01
    EXPECT_FLOAT_EQ(run->lastFrame, 100);
    EXPECT_EQ(At(1)->length, 0); // less than a frame: no negative length
    EXPECT_EQ(At(2)->kind, R0_ANIM_MORPH);
    EXPECT_EQ(At(2)->length, 99);
    // An animation the character lacks: unbound.
    EXPECT_EQ(At(4)->kind, R0_ANIM_UNBOUND);
    EXPECT_EQ(At(4)->owner, model);
    // Binding reads the motions: the character stays on its animation.
    EXPECT_EQ(model->character->animation, 0);
}

TEST_F(CharacterAnimTest, AppliedStepsSetTheCharactersTimeAndClampAtTheEnds) {
    R0AnimController* run = At(0);
    R0Character* hero = model->character;
    EXPECT_EQ(R0AnimApply(run, 0, 0, 1), 0);
    EXPECT_EQ(model->controller, 0);
    R0AnimStart(run);
    // Past the end: stopped at the length, posed at step 9899, then moved on
    // by one rate.
    EXPECT_EQ(R0AnimApply(run, 9890, 20, 1), 9900);
    EXPECT_FALSE(R0AnimIsRunning(run));
    EXPECT_NEAR(hero->time, 9899 * 0.01f + 0.01f, 1e-4);
    EXPECT_NEAR(BoneX(1), 9.899f, 1e-3); // the pose of frame 98.99
    EXPECT_EQ(model->frame, 9910);
    // Before step 0: stopped at 0.
    R0AnimStart(run);
    EXPECT_EQ(R0AnimSetTime(run, 10, -20), 0);
    EXPECT_FALSE(R0AnimIsRunning(run));
    EXPECT_NEAR(BoneX(1), 0, 1e-4);
    // Inside.
    EXPECT_EQ(R0AnimApply(run, 4000, 1000, 1), 5000);
    EXPECT_NEAR(BoneX(1), 5, 1e-3);
    // The pose is current for the next draw and query.
    EXPECT_EQ(hero->poseValid, 1);
    const int32_t type = hero->type;
    EXPECT_EQ(CHR_Registry.types[type].runtime[2], 0);

    // An unbound controller only keeps the step.
    const float time = hero->time;
    EXPECT_EQ(R0AnimApply(At(4), 30, 5, 1), 35);
    EXPECT_EQ(At(4)->currentStep, 30);
    EXPECT_EQ(hero->time, time);
}

TEST_F(CharacterAnimTest, AStartedAnimationBlendsInFromTheStoredBoneResults) {
    R0AnimController* run = At(0);
    R0Character* hero = model->character;
    ASSERT_NE(hero->storedPositions, nullptr);
    for (int32_t b = 0; b < 4; ++b) {
        hero->storedRotations[b] = {0, 0, 0, 1};
        hero->storedPositions[b] = {0, 0, 0};
    }
    hero->storedPositions[1] = {20, 0, 0};
    run->state = R0_ANIM_RUNNING;
    run->blendIn = 10;                       // frames
    EXPECT_EQ(R0AnimApply(run, 0, 0, 1), 0); // starts at frame 0
    EXPECT_NEAR(BoneX(1), 20, 1e-3);         // all stored
    EXPECT_EQ(R0AnimApply(run, 0, 500, 1), 500);
    // Frame 5, half way: 20 + (0.5 - 20) x 0.5.
    EXPECT_NEAR(BoneX(1), 10.25f, 1e-3);
    EXPECT_EQ(R0AnimApply(run, 0, 2000, 1), 2000);
    EXPECT_NEAR(BoneX(1), 2, 1e-3); // past the blend: the motion alone
    // A stopped controller does not blend.
    R0AnimStop(run);
    EXPECT_EQ(R0AnimApply(run, 0, 500, 1), 500);
    EXPECT_NEAR(BoneX(1), 0.5f, 1e-3);
    // Nor with the registry's switch off.
    run->state = R0_ANIM_RUNNING;
    CHR_Registry.animationSwitch = 0;
    EXPECT_EQ(R0AnimApply(run, 0, 500, 1), 500);
    EXPECT_NEAR(BoneX(1), 0.5f, 1e-3);
    CHR_Registry.animationSwitch = 1;
}

std::vector<int32_t> g_visited;
int32_t g_result = 0;
int32_t Record(int32_t, float*, int32_t bone, void*) {
    g_visited.push_back(bone);
    return g_result;
}

TEST_F(CharacterAnimTest, TheBoneWalkVisitsSiblingsLastToFirstWithTheCallbacks) {
    for (int32_t b = 0; b < 4; ++b)
        ASSERT_EQ(R0ModelSetBoneCallback(model, b, Record, nullptr), 0);
    g_visited.clear();
    g_result = 0;
    EXPECT_EQ(R0AnimApply(At(0), 100, 100, 1), 200);
    EXPECT_EQ(g_visited, (std::vector<int32_t>{0, 2, 3, 1}));
    // A callback that leaves the matrix keeps the pose current.
    EXPECT_EQ(model->character->poseValid, 1);
    // One that changes it marks the pose for the next draw.
    g_result = 0x2;
    EXPECT_EQ(R0AnimApply(At(0), 100, 100, 1), 200);
    EXPECT_EQ(model->character->poseValid, 0);
    // The world positions of the walk are kept per bone.
    EXPECT_NEAR(model->boneWorldPositions[1].x, 0.2f, 1e-3);
    EXPECT_NEAR(model->boneWorldPositions[3].y, 2, 1e-3);
    for (int32_t b = 0; b < 4; ++b)
        R0ModelSetBoneCallback(model, b, nullptr, nullptr);
}

TEST(AnimKeyIndexTest, TheKeyIndexIsTheKeyBeforeTheFirstAboveTheTime) {
    const float times[] = {0, 10, 20, 30};
    struct Case {
        int32_t count;
        float t;
        int32_t index;
    };
    for (const Case& k :
         {Case{0, 5, 0}, Case{1, 5, 0}, Case{4, -1, 0}, Case{4, 0, 0}, Case{4, 5, 0},
          Case{4, 10, 1}, Case{4, 25, 2}, Case{4, 30, 2}, Case{4, 99, 2}, Case{2, 99, 0}})
        EXPECT_EQ(R0AnimKeyIndex(times, k.count, k.t), k.index) << k.count << " " << k.t;
}

TEST_F(CharacterAnimTest, MorphChannelsLoadTheirWeightsIntoTheMorphRegister) {
    CHR_Layer& layer = CHR_Registry.types[model->character->type].layers[0];
    int targets[3] = {};
    const float times[] = {0, 40, 40};
    void* keys[] = {&targets[0], &targets[1], &targets[2]};
    R0MorphChannel channel{3, times, keys, {nullptr, nullptr}};
    R0MorphSet set{1, &channel};
    layer.morph = &set;
    auto weights = [&] {
        float w[4] = {-1, -1, -1, -1};
        Device()->GetVertexShaderConstantF(R0_ANIM_MORPH_REGISTER, w, 1);
        return std::vector<float>(w, w + 2);
    };
    R0AnimController* stretch = At(2);
    EXPECT_EQ(R0AnimApply(stretch, 10, 0, 1), 0); // frame 10: a quarter to key 1
    EXPECT_EQ(model->loopingController, 2);
    EXPECT_EQ(weights(), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(channel.targets[0], &targets[0]);
    EXPECT_EQ(channel.targets[1], &targets[1]);
    // Keys 1 and 2 share their time: the first key's pose, no NaN.
    EXPECT_EQ(R0AnimApply(stretch, 50, 0, 1), 0);
    EXPECT_EQ(weights(), (std::vector<float>{0, 1}));
    EXPECT_EQ(channel.targets[0], &targets[1]);
    EXPECT_EQ(channel.targets[1], &targets[2]);
    // The pose made with the character: a second key on the last frame
    // wraps to the first frame's key.
    const float ends[] = {0, 100};
    R0MorphChannel wrapping{2, ends, keys, {nullptr, nullptr}};
    set.channels = &wrapping;
    model->character->time = 10;
    R0AnimEvaluatePose(model, model->character, 0, 1, 1);
    EXPECT_EQ(wrapping.targets[0], &targets[0]);
    EXPECT_EQ(wrapping.targets[1], &targets[0]);
    EXPECT_EQ(weights(), (std::vector<float>{0.1f, 0.9f}));
    R0AnimEvaluatePose(model, model->character, 0, 1, 0);
    EXPECT_EQ(wrapping.targets[1], &targets[1]); // only then
    layer.morph = nullptr;
}

TEST_F(CharacterAnimTest, TheTimeHoldsAtTheLoopPointOfALoopingAnimation) {
    R0Character* hero = model->character;
    R0AnimController* held = At(3);
    EXPECT_EQ(R0AnimApply(held, 0, 0, 1), 0);
    EXPECT_EQ(hero->animation, 3);
    EXPECT_FLOAT_EQ(hero->time, 10);
    // Not looping: the time moves past 15 (4 steps of one frame, plus one).
    EXPECT_EQ(R0AnimApply(held, 0, 5, 1), 5);
    EXPECT_FLOAT_EQ(hero->time, 16);
    hero->looping = 1;
    EXPECT_EQ(R0AnimApply(held, 0, 5, 1), 5); // frame 15, held there
    EXPECT_FLOAT_EQ(hero->time, 15);
    // Past the last frame the time holds there and the animation becomes
    // the previous one; before the first likewise.
    hero->looping = 0;
    hero->time = 19.5f;
    R0AnimEvaluatePose(model, hero, 2, 0, 0);
    EXPECT_FLOAT_EQ(hero->time, 20);
    EXPECT_EQ(hero->previousAnimation, 3);
    EXPECT_EQ(hero->animation, 3);
    hero->previousAnimation = -1;
    hero->time = 10.5f;
    R0AnimEvaluatePose(model, hero, -2, 0, 0);
    EXPECT_FLOAT_EQ(hero->time, 10);
    EXPECT_EQ(hero->previousAnimation, 3);
}

TEST_F(CharacterAnimTest, AHardwareSkinnedCharacterWithoutBonePalettesIsDeformedWhenDrawn) {
    R0Character* hero = model->character;
    const CHR_Type& type = CHR_Registry.types[hero->type];
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 100}}};
    // The meshes were converted without a skin: no node has a palette, so
    // nothing on the device would move the skin.
    hero->hardwareSkinning = 1;
    hero->poseValid = 0;
    R0ModelDraw(model, &at, nullptr, nullptr, 0);
    EXPECT_EQ(type.runtime[0], 1);
    hero->hardwareSkinning = 0;
}

} // namespace
