// Object behaviours of the gateway doors and of the decorations that play
// their creation's sound while the avatar is near.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_keys.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_buttons.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_object_behaviours.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/sound_services.h"
#include "tests/support/test_sounds.h"
#include "tools/content/wave_writer.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_variant.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kOpenAnim = 1;
constexpr uint32_t kDoorSound = 0x11A00060;
constexpr uint32_t kCreationSound = 0x11A00061;
constexpr uint32_t kNoSound = 0xFFFFFFFF;
const UtKeyId dkAnimate = UtDictKeyConst("dkAnimate");
const UtKeyId dkCraftData = UtDictKeyConst("dkCraftData");
const UtKeyId dkSoundChannel = UtDictKeyConst("dkSoundChannel");

class GsDoorsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0);
        ASSERT_TRUE(sounds_.Ready());
        sounds_.AddSound(kDoorSound, 300, 4);
        sounds_.AddSound(kCreationSound, 100, 6);
        record_ = FlipbookModelRecord({"Still", "Open"}, 100);
        avatar_ = std::make_unique<ObAnim>();
        AvatarAnim = avatar_.get();
    }
    void TearDown() override {
        AvatarAnim = nullptr;
        avatar_.reset();
        kept_.clear();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // An animated object of the flip-book "Still", "Open" (100 ms), known to
    // the resource manager by its id and kept by the test.
    ObAnim* Registered() {
        kept_.push_back(std::make_unique<ObAnim>());
        ObAnim* anim = kept_.back().get();
        anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record_.data()), nullptr);
        anim->instanceId = RsResourceManager::NewInstanceId();
        EXPECT_EQ(RsResourceManager::RegisterObject(anim), 0);
        return anim;
    }
    static void Step(ObAnim* anim, uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        anim->UpdateTracks();
    }
    static uint32_t ShownKey(ObAnim* anim) {
        int32_t key = 0;
        return anim->GetAnimKey(&key) == 0 ? uint32_t(key) : 0;
    }
    static float Scale(ObAnim* anim) {
        float scale = 0;
        anim->GetAnimTimeScale(&scale);
        return scale;
    }

    TestSoundScope sounds_;
    std::vector<uint8_t> record_;
    std::unique_ptr<ObAnim> avatar_;
    std::vector<std::unique_ptr<ObAnim>> kept_;
};

} // namespace

TEST_F(GsDoorsTest, ADoorOpensForTheAvatarInsideWhileTheScreenShowsAndClosesToStill) {
    // The in-world interface, its heads-up screen hidden until shown.
    GrManagerScope graphics;
    GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
    BrvMainInterface hud;
    hud.hud = new UiInterface(1);
    CurrentMainInterface = &hud;
    ObAnim* door = Registered();
    (*door)[dkAnimate].SetU32(kOpenAnim);
    (*door)[GsButtonKeys::dkSoundID].SetU32(kDoorSound);
    ObPosition sensor;
    sensor[GsAppKeys::dkObjID].SetU32(uint32_t(door->GetID()));
    GatewayDoorAI ai;
    auto touch = [&] {
        EXPECT_EQ(ai.ProcessObjectCollision(&sensor, 0, avatar_.get(), 0, nullptr), MP_HANDLED);
    };

    // Another object's touch counts for nothing; nothing plays yet.
    ObPosition other;
    EXPECT_EQ(ai.ProcessObjectCollision(&sensor, 0, &other, 0, nullptr), MP_HANDLED);
    EXPECT_FALSE(ai.avatarInside);
    EXPECT_EQ(ai.OnObjectMoved(&sensor), 0);
    EXPECT_EQ(door->GetAnimState(), OB_ANIM_NONE);

    // Inside, but neither the heads-up screen nor avatar state 3: shut.
    touch();
    EXPECT_TRUE(ai.avatarInside);
    ai.OnObjectMoved(&sensor);
    EXPECT_FALSE(ai.avatarInside); // forgotten until the next touch
    EXPECT_EQ(door->GetAnimState(), OB_ANIM_NONE);

    // With the screen shown it opens from its start with its sound.
    GrGraphicsManagerAddInterface(0, hud.hud);
    touch();
    ai.OnObjectMoved(&sensor);
    int32_t id = -1;
    door->GetAnimID(&id);
    EXPECT_EQ(id, kOpenAnim);
    EXPECT_EQ(Scale(door), 1.0f);
    EXPECT_EQ(SnSoundManager::GetSoundID(4), kDoorSound);
    SnSoundManager::Stop(4);
    // Staying inside changes nothing: no second start, no sound.
    Step(door, 40);
    touch();
    ai.OnObjectMoved(&sensor);
    EXPECT_EQ(door->GetAnimState(), OB_ANIM_PLAYING);
    EXPECT_EQ(SnSoundManager::GetSoundID(4), kNoSound);

    // Leaving turns the running animation back, and once it is back the
    // door shows "Still".
    ai.OnObjectMoved(&sensor);
    EXPECT_EQ(Scale(door), -1.0f);
    for (int i = 0; i < 20 && door->GetAnimState() != OB_ANIM_FINISHED; ++i)
        Step(door, 16);
    ASSERT_EQ(door->GetAnimState(), OB_ANIM_FINISHED);
    ai.OnObjectMoved(&sensor);
    EXPECT_EQ(ShownKey(door), GsButtonKeys::Still);

    // Avatar state 3 opens it without the screen; an ended open door that
    // the avatar leaves closes from its end.
    GrGraphicsManagerRemoveInterface(hud.hud);
    (*avatar_)[AvKeys::dkAvatarState].SetU32(3);
    touch();
    ai.OnObjectMoved(&sensor);
    door->GetAnimID(&id);
    EXPECT_EQ(id, kOpenAnim);
    for (int i = 0; i < 20 && door->GetAnimState() != OB_ANIM_FINISHED; ++i) {
        Step(door, 16);
        touch();
        ai.OnObjectMoved(&sensor);
    }
    ASSERT_EQ(door->GetAnimState(), OB_ANIM_FINISHED);
    ai.OnObjectMoved(&sensor);
    EXPECT_EQ(Scale(door), -1.0f);
    float offset = 0;
    door->GetAnimOffset(&offset);
    EXPECT_EQ(offset, 1.0f);

    // A sensor whose door is gone does nothing.
    sensor[GsAppKeys::dkObjID].SetU32(12345);
    touch();
    EXPECT_EQ(ai.OnObjectMoved(&sensor), 0);
}

TEST_F(GsDoorsTest, ACreationSoundRepeatsWhileTheAvatarIsNearAndStopsWhenItLeaves) {
    ObAnim* decor = Registered();
    (*decor)[dkCraftData].SetU32(1);
    GsStandinSetAnswer("GetCraftSound", 1);
    GsStandinSetAnswer("GetCraftSound id", kCreationSound);
    avatar_->SetPosition(MpVector3D(10, 0, 0), OB_SPACE_WORLD);

    EXPECT_EQ(CraftSoundProc(decor, 0), OB_RESULT_GO_ON);
    ASSERT_TRUE(decor->HasKey(dkSoundChannel));
    const uint16_t channel = uint16_t((*decor)[dkSoundChannel].GetU32Const());
    EXPECT_EQ(SnSoundManager::GetSoundID(channel), kCreationSound);
    // It ends; the next frame starts it again.
    sounds_.Frame(150);
    sounds_.Frame(16);
    EXPECT_EQ(SnSoundManager::GetSoundID(channel), kNoSound);
    CraftSoundProc(decor, 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(channel), kCreationSound);

    // Beyond its activation distance (here 8.0) it stops and forgets.
    (*decor)[UtDictKeyConst("dkActivationDistance")].SetF32(8.0f);
    CraftSoundProc(decor, 0);
    EXPECT_EQ(SnSoundManager::GetSoundID(channel), kNoSound);
    EXPECT_FALSE(decor->HasKey(dkSoundChannel));

    // Near again but without a creation: nothing plays.
    avatar_->SetPosition(MpVector3D(5, 0, 0), OB_SPACE_WORLD);
    GsStandinSetAnswer("GetCraftSound", 0);
    CraftSoundProc(decor, 0);
    EXPECT_FALSE(decor->HasKey(dkSoundChannel));
}

TEST_F(GsDoorsTest, ACreationSoundFilePlaysOncePerApproach) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    const std::vector<uint8_t> wave = TestWaveBuild(8000, 1, 800); // 100 ms
    box.Tree().WriteFile("Drawings/song.wav", std::string(wave.begin(), wave.end()));
    R0LocSetCurrentDirFolder(box.Tree().At("Drawings"));
    TestSoundSettings()[0x81B00004] = SnSoundSettingsRecord{};

    ObAnim* decor = Registered();
    (*decor)[dkCraftData].SetU32(1);
    GsStandinSetAnswer("GetCraftSound", 1);
    GsStandinSetAnswer("GetCraftSound file", reinterpret_cast<intptr_t>("song.wav"));
    avatar_->SetPosition(MpVector3D(0, 0, 20), OB_SPACE_WORLD);

    CraftSoundProc(decor, 0);
    EXPECT_EQ(GsStandinLogCount("SetUpCraftFolder"), 1);
    ASSERT_TRUE(decor->HasKey(dkSoundChannel));
    const uint16_t channel = uint16_t((*decor)[dkSoundChannel].GetU32Const());
    EXPECT_TRUE(SnSoundManager::IsPlaying(channel));
    // Over and done: not again while the avatar stays.
    sounds_.Frame(150);
    sounds_.Frame(16);
    for (int i = 0; i < 3; ++i)
        CraftSoundProc(decor, 0);
    EXPECT_EQ(GsStandinLogCount("SetUpCraftFolder"), 1);
    // Away and back: once more.
    avatar_->SetPosition(MpVector3D(0, 0, 40), OB_SPACE_WORLD);
    CraftSoundProc(decor, 0);
    EXPECT_FALSE(decor->HasKey(dkSoundChannel));
    avatar_->SetPosition(MpVector3D(0, 0, 20), OB_SPACE_WORLD);
    CraftSoundProc(decor, 0);
    EXPECT_EQ(GsStandinLogCount("SetUpCraftFolder"), 2);
    EXPECT_TRUE(decor->HasKey(dkSoundChannel));
}

TEST_F(GsDoorsTest, ADoorGetsASensorOfItsOwnThatFreesItsModuleWithIt) {
    ObAnim* door = Registered();
    door->SetPosition(MpVector3D(4, 0, 9), OB_SPACE_WORLD);
    GatewayDoorInit(door, 0);
    EXPECT_TRUE(door->flags & OB_FLAG_COLLIDE_OBJECTS);
    EXPECT_TRUE(door->flags & OB_FLAG_COLLIDE_WORLD);
    const UtDict::Iterator start = door->Find(UtDictKeyConst("dkCamStartPos"));
    ASSERT_NE(start, door->end());
    EXPECT_EQ(start->second.GetMpVector3D().z, 9.0f);

    ObPosition* sensor = nullptr;
    for (const auto& [id, object] : RsResourceManager::ActiveSlot().objects)
        if (object->GetType() == 0x40200001u && object->HasKey(GsAppKeys::dkObjID))
            sensor = dynamic_cast<ObPosition*>(object);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(int32_t((*sensor)[GsAppKeys::dkObjID].GetU32Const()), door->GetID());
    EXPECT_EQ(sensor->GetPositionVec(OB_SPACE_WORLD).x, 4.0f);
    const uint32_t switches = OB_FLAG_COLLIDE_OBJECTS | OB_FLAG_COLLIDE_WORLD | 0x8000u;
    EXPECT_EQ(sensor->flags & switches, switches);
    auto* module = dynamic_cast<GatewayDoorAI*>(sensor->GetPhysicsModule());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(sensor->GetCollisionModel(), nullptr);
    // The sensor's kill takes its module (and sphere) with it, cleanly.
    sensor->Kill();
    EXPECT_GE(Frame(), 0);
}
