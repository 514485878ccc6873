// The avatar's arrival: respawn at the start or the default spawn point, the
// arrival countdown with the pending engagement and the session restore,
// teleports and the place beside a character.
#include "game/avatar/av_arrival.h"

#include "game/avatar/av_avatar.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_quest_manager.h"
#include "learning/tr_tutrec.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/trace_capture.h"
#include "tools/content/archive_writer.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/ut_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace AvKeys;

namespace {

constexpr uint32_t kGuide = 0x20400095;
constexpr uint32_t kNone = 0xFFFFFFFFu;

UtString Str(const char* text) {
    return UtString(text);
}

class ArrivalTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
        // a half-made fixture.
        ASSERT_TRUE(box_.Ready());
        ASSERT_TRUE(sounds_.Ready());
        sounds_.AddSound(AV_ARRIVAL_SOUND, 1000, 8);
        GsStandinLogStart();
        CamerasResetRunState();
        ArrivalResetRunState();
        GsSetArrivalMarker(GS_NO_MARKER);
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        EvEventManager::Tick(0);
        avatar_ = NewAnim({"Idle"});
        AvatarAnim = avatar_;
        AvatarActive = false;
        (*avatar_)[dkAvatarState].SetU32(AV_STATE_READY);
        (*avatar_)[dkAvatarNextState].SetU32(AV_STATE_READY);
    }
    void TearDown() override {
        AvatarAnim = nullptr;
        AvatarActive = false;
        CurrentMainInterface = nullptr;
        CurrentQuestManager = nullptr;
        CurrentEngagementInterface = nullptr;
        CurrentCamera = nullptr;
        // The cameras are registered with the resource manager and are not in objects_, so they
        // end through Kill, after being taken off the event manager.
        for (ObCamera* camera : cameras_) {
            EvEventManager::DeactivateObject(camera);
            camera->Kill();
        }
        if (GetGlobalTUTREC() != nullptr)
            DestroyGlobalTUTREC();
        GsSetArrivalMarker(GS_NO_MARKER);
        ArrivalResetRunState();
        GsLevelScopeClear();
        CamerasResetRunState();
        objects_.clear();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A flip-book animated object whose model has the animations named.
    ObAnim* NewAnim(const std::vector<std::string>& animations) {
        // records_ keeps the bytes the model was given. Growing it moves the inner vectors along
        // with their buffers, so earlier models' pointers hold.
        records_.push_back(FlipbookModelRecord(animations));
        auto* object = new ObAnim();
        object->model = R0ModelCreate(reinterpret_cast<RsRecord*>(records_.back().data()), nullptr);
        objects_.emplace_back(object);
        return object;
    }
    ObPosition* NewPosition(const MpVector3D& at) {
        auto* object = new ObPosition();
        object->SetPosition(at, OB_SPACE_WORLD);
        objects_.emplace_back(object);
        return object;
    }
    // The follow camera as the current camera, frozen (a reset unfreezes it).
    void FrozenFollowCamera() {
        // Set before the early return: a later call freezes the existing camera again instead of
        // making a second one.
        CameraFrozen = 1;
        if (!cameras_.empty())
            return;
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        ASSERT_NE(camera, nullptr);
        // The entry under the old ID has to go while GetID still gives that ID; then the camera
        // takes the follow camera's ID and is registered again under it.
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        camera->instanceId = int32_t(FOLLOW_CAMERA_ID);
        ASSERT_EQ(RsResourceManager::RegisterObject(camera), 0);
        EvEventManager::ActivateObject(camera);
        cameras_.push_back(camera);
        CurrentCamera = camera;
    }
    MpVector3D At() { return avatar_->GetPositionVec(OB_SPACE_WORLD); }
    MpVector3D Facing() { return avatar_->GetOrientationAtVec(); }
    static bool ArrivalSoundPlays() {
        // A channel counts when it is playing and holds the arrival sound; another sound playing
        // is not enough.
        for (uint16_t c = 0; c < SnSoundManager::GetChannelCount(); ++c)
            if (SnSoundManager::IsPlaying(c) && SnSoundManager::GetSoundID(c) == AV_ARRIVAL_SOUND)
                return true;
        return false;
    }
    // The stand-ins' calls among the names, in call order.
    static std::vector<std::string> Calls(const std::vector<std::string>& names) {
        // A name called twice appears twice, so comparing the result checks order and number at
        // once.
        std::vector<std::string> calls;
        for (const std::string& name : GsStandinLogNames())
            for (const std::string& wanted : names)
                if (name == wanted)
                    calls.push_back(name);
        return calls;
    }
    // Finds the first call with the name, null when there is none. The pointer leads into the log,
    // so it must not be used after a call is added or the log restarts.
    static const GsLoggedStandin* Call(const char* name) {
        for (const GsLoggedStandin& call : GsStandinLog())
            if (call.name == name)
                return &call;
        return nullptr;
    }
    // A signed-in child whose "SessionData" is the record.
    void SignInWithSession(const UtData& session) {
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(Str("Ann"), false, true, false));
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(GsThisProduct), Str("SessionData"),
                                                    UtVariant(session), -1, false));
    }
    static UtData StoredSession() {
        UtVariant value;
        EXPECT_TRUE(GetGlobalTUTREC()->GetUserValue(UtString(GsThisProduct), Str("SessionData"),
                                                    value, -1, false));
        return value.GetType() == UT_TYPE_UTDATA ? value.GetUtData() : UtData();
    }
    static void RunArrival(int frames) {
        // The proc is expected to give 1101 in every frame, also once the countdown has reached 0.
        for (int i = 0; i < frames; ++i)
            EXPECT_EQ(AvatarArrivalProc(nullptr, 0), 1101);
    }

    LocationSandbox box_;
    TestSoundScope sounds_;
    std::vector<std::vector<uint8_t>> records_;
    std::vector<std::unique_ptr<ObBase>> objects_;
    std::vector<ObCamera*> cameras_;
    ObAnim* avatar_ = nullptr;
    BrvMainInterface interface_;
    QuestManager quests_;
    EngagementInterface engagement_;
};

// Where the character was made (CreateNPC's position, read while it runs).
MpVector3D g_madeAt;
void NoteWhereMade(const GsStandinCall& call) {
    // The observer puts the call in the log itself, so that Call can find it afterwards.
    GsStandinLog().push_back(GsLoggedStandin{call.name, call.subject, call.argument});
    // The cast holds for CreateNPC, whose subject is a position; other calls pass other things.
    // The vector is copied, since the pointer need not outlive the call.
    if (std::string(call.name) == "CreateNPC")
        g_madeAt = *static_cast<const MpVector3D*>(call.subject);
}

void ExpectNear(const MpVector3D& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

} // namespace

// ---- Respawn ----

TEST_F(ArrivalTest, FallingOutOfTheWorldPutsTheAvatarBackAtItsStartWithoutStateActions) {
    // Airborne, gravity off, input off, under the world.
    (*avatar_)[dkAvatarState].SetU32(AV_STATE_AIRBORNE);
    (*avatar_)[dkAvatarNextState].SetU32(AV_STATE_AIRBORNE);
    // The airborne state's list goes in by hand, so that the change to the ready state's list can
    // be seen.
    avatar_->SetBehaviourList(AvatarStateTable[AV_STATE_AIRBORNE].behaviours);
    (*avatar_)[dkIgnoreGravity].SetU32(1);
    (*avatar_)[dkInputEnabled].SetU32(0);
    avatar_->SetPosition(MpVector3D(1, -1600, 1), OB_SPACE_WORLD);
    (*avatar_)[dkStartPos].SetMpVector3D(MpVector3D(3, 4, 5));
    (*avatar_)[dkStartOrientation].SetMpVector3D(MpVector3D(1, 1, 0));
    // CameraFrozen is now 1, so a 0 at the end proves the reset.
    FrozenFollowCamera();
    const float fog[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    // Values unlike the ones expected after the respawn, so fog left over would be noticed.
    SetFollowCameraFog(fog, 1.0f, 2.0f);

    TraceCapture trace;
    AvatarPhysics physics;
    physics.Respawn(avatar_);

    ExpectNear(At(), 3, 4, 5);
    ExpectNear(Facing(), 1, 0, 0); // (1, 1, 0) levelled
    EXPECT_EQ((*avatar_)[dkAvatarState].GetU32Const(), AV_STATE_READY);
    const ObjectBehaviour* list = nullptr;
    // Takes the list the object holds; comparing pointers shows that it is the ready state's own
    // table entry and no longer the airborne one.
    avatar_->TakeBehaviourList(&list);
    EXPECT_EQ(list, AvatarStateTable[AV_STATE_READY].behaviours);
    EXPECT_EQ((*avatar_)[dkAvatarNextState].GetU32Const(), AV_STATE_READY);
    EXPECT_EQ((*avatar_)[dkIgnoreGravity].GetU32Const(), 0u);
    EXPECT_EQ((*avatar_)[dkInputEnabled].GetU32Const(), 1u);
    // rfind from position 0 tests the start of a line: the state must have become ready without a
    // traced state change.
    for (const std::string& line : trace.Lines())
        EXPECT_EQ(line.rfind("Set Avatar state", 0), std::string::npos) << line;
    EXPECT_EQ(CameraFrozen, 0); // the camera was reset
    EXPECT_FLOAT_EQ(FollowCameraFogColor[0], 0.5f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[1], 0.85f);
    EXPECT_FLOAT_EQ(FollowCameraFogColor[2], 1.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogStart, 32.0f);
    EXPECT_FLOAT_EQ(FollowCameraFogEnd, 1756.0f);
}

TEST_F(ArrivalTest, WithoutAStartPointRespawnsSwingAlongXBetweenTheLimits) {
    (*avatar_)[dkStartPos].SetMpVector3D(MpVector3D(3, 4, 5)); // ignored
    (*avatar_)[dkNoStartPos].SetU32(1);
    // x moves by 6 per respawn, from 0 up to 24, back through 0 to -24 and up again, a round of
    // 16; the 21 values cover both turns and the start of a second round. y and z stay at 25 and
    // 0.
    const float expected[] = {6,   12,  18,  24, 18, 12, 6,  0,  -6, -12, -18,
                              -24, -18, -12, -6, 0,  6,  12, 18, 24, 18};
    for (float x : expected) {
        SCOPED_TRACE(x);
        RespawnAvatarAtStart(avatar_);
        ExpectNear(At(), x, 25.0f, 0.0f);
    }
    // The spawn point lasts the run: a start-up puts it back.
    ArrivalResetRunState();
    // 6 again, not the 12 that would follow the last 18 above.
    RespawnAvatarAtStart(avatar_);
    ExpectNear(At(), 6, 25.0f, 0.0f);
    RespawnAvatarAtStart(nullptr); // no avatar: nothing happens
}

// ---- The arrival's first frames ----

TEST_F(ArrivalTest, TheCountdownRunsDownOnceAndBringsCompanyExceptWhereItDoesNot) {
    struct Case {
        const char* name;
        uint16_t level;
        uint32_t mode; // the in-world interface's
        bool company;
    };
    // Levels 15, 4, 5 and 10 get no company, and neither does interface mode 2 in level 3, where
    // modes 0 and 1 do.
    const Case cases[] = {
        {"beach", 3, 0, true},
        {"pet house", 15, 0, false},
        {"catacomb", 4, 0, false},
        {"credits", 5, 0, false},
        {"mountain games", 10, 0, false},
        {"interface mode 2", 3, 2, false},
        {"the map", 3, 1, true},
    };
    CurrentMainInterface = &interface_;
    CurrentQuestManager = &quests_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        // The proc takes the level from the caller's slot and the mode from CurrentMainInterface,
        // so a case is set up through these two.
        RsResourceManager::CallerSlot().levelNumber = c.level;
        interface_.mode = c.mode;
        AvatarActive = false;
        (*avatar_)[dkInputEnabled].SetU32(1);
        // Starts at 3, so three frames leave 2, 1 and 0, and two further frames show that it stays
        // at 0.
        ArrivalCountdown = AV_ARRIVAL_PLACE_CHARACTER;
        std::vector<uint32_t> seen;
        for (int i = 0; i < 5; ++i) {
            AvatarArrivalProc(nullptr, 0);
            seen.push_back(ArrivalCountdown);
            if (i == 1) { // countdown 2: nothing yet
                EXPECT_FALSE(AvatarActive);
            }
        }
        EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1, 0, 0, 0}));
        // At 1 the avatar settles; nothing more later.
        EXPECT_TRUE(AvatarActive);
        // It was set to 1 above: settling turns the input off.
        EXPECT_EQ((*avatar_)[dkInputEnabled].GetU32Const(), 0u);
        const std::vector<std::string> company =
            Calls({"PlacePetNearAvatar", "QuestManager::SpawnFirstQuestNPC"});
        if (c.company) {
            // The pet comes first, then the quest's character, once each although the proc ran
            // five times.
            EXPECT_EQ(company, (std::vector<std::string>{"PlacePetNearAvatar",
                                                         "QuestManager::SpawnFirstQuestNPC"}));
            EXPECT_EQ(Call("PlacePetNearAvatar")->argument, 0); // it walks there
        } else {
            EXPECT_TRUE(company.empty());
        }
        EXPECT_EQ(GsStandinLogCount("EngagementInterface::StartEngagement"), 0);
    }
}

TEST_F(ArrivalTest, APendingCharacterIsApproachedAtThreeAndEngagedAtOne) {
    ObAnim* guide = NewAnim({"Idle"});
    guide->SetPosition(MpVector3D(10, 0, 0), OB_SPACE_WORLD);
    GsStandinSetAnswer("FindNPC", reinterpret_cast<intptr_t>(guide));
    CurrentMainInterface = &interface_;
    CurrentQuestManager = &quests_;
    CurrentEngagementInterface = &engagement_;
    // The interface's heads-up screen, shown in render channel 0.
    struct Hud {
        // A guard, so the screen and the graphics manager are taken down even when an ASSERT
        // leaves the test early. The manager is set up before the screen is shown, and goes after
        // the screen is removed.
        explicit Hud(BrvMainInterface& owner) : world(owner) {
            GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
            world.hud = new UiInterface(4);
            world.ShowInterface(true, false);
        }
        ~Hud() {
            world.hud->RemoveAndDelete();
            world.hud = nullptr;
            GrGraphicsManagerReset();
        }
        BrvMainInterface& world;
    } hud(interface_);
    ASSERT_TRUE(MainInterfaceShown());
    RsResourceManager::CallerSlot().levelNumber = 3;
    ArrivalPendingCharacter = kGuide;
    // Set although the guide is already in the level and no place to make one is needed: the
    // arrival must clear the marker in this case too.
    GsSetArrivalMarker(UtDictKeyFromName("NS_Beach.Marker_Guide"));
    (*avatar_)[dkAvatarState].SetU32(AV_STATE_FROZEN);
    ArrivalCountdown = AV_ARRIVAL_PLACE_CHARACTER;

    RunArrival(1);
    EXPECT_EQ(Call("FindNPC")->argument, int32_t(kGuide));
    EXPECT_EQ(GsStandinLogCount("CreateNPC"), 0); // found in the level
    EXPECT_EQ((*avatar_)[dkAvatarState].GetU32Const(), AV_STATE_READY);
    // No free spot in an empty world: the avatar stays, turned to the guide.
    ExpectNear(At(), 0, 0, 0);
    // The guide lies toward +x, so the unturned facing would be (1, 0, 0). Turned about y by the
    // engagement angle it is (cos, 0, -sin).
    ExpectNear(Facing(), std::cos(AV_ENGAGEMENT_TURN), 0, -std::sin(AV_ENGAGEMENT_TURN));
    EXPECT_TRUE(ArrivalSoundPlays());
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_FALSE(MainInterfaceShown()); // hidden for the engagement
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::StartEngagement"), 0);

    RunArrival(1); // 2: nothing
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::StartEngagement"), 0);
    RunArrival(1); // 1: the engagement
    const GsLoggedStandin* engage = Call("EngagementInterface::StartEngagement");
    ASSERT_NE(engage, nullptr);
    EXPECT_EQ(engage->subject, guide);
    EXPECT_EQ(engage->argument, int32_t(GS_ENGAGE_CONVERSATION));
    // Cleared once engaged, so a later arrival does not engage the guide again.
    EXPECT_EQ(ArrivalPendingCharacter, AV_NO_CHARACTER);
}

TEST_F(ArrivalTest, APendingCharacterNotInTheLevelIsMadeAtThePendingMarker) {
    const UtKeyId markerName = UtDictKeyFromName("NS_Beach.Marker_Guide");
    ObPosition* marker = RsResourceManager::CreatePositionObject();
    ASSERT_NE(marker, nullptr);
    marker->SetPosition(MpVector3D(5, 0, 1), OB_SPACE_WORLD);
    // Gives the marker a name: the archive's name table maps the key to the object's ID, and after
    // loading and ProcessNames the arrival can find the marker by that key.
    ArchiveWriter archive;
    archive.BeginCat();
    archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                      ArchiveNameTable({{markerName, uint32_t(marker->GetID())}}));
    archive.EndChunk();
    ASSERT_TRUE(archive.Save(box_.App() + "/names.qvr"));
    ASSERT_GE(RsResourceManager::LoadResourceFile("names.qvr"), 0);
    ASSERT_EQ(RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()), 0);

    ObAnim* guide = NewAnim({"Idle"});
    guide->SetPosition(MpVector3D(5, 0, 1), OB_SPACE_WORLD);
    // FindNPC gets no answer here, so the arrival has to fall back on CreateNPC, which hands out
    // this guide.
    GsStandinSetAnswer("CreateNPC", reinterpret_cast<intptr_t>(guide));
    GsSetStandinObserver(NoteWhereMade);
    ArrivalPendingCharacter = kGuide;
    GsSetArrivalMarker(markerName);
    ArrivalCountdown = AV_ARRIVAL_PLACE_CHARACTER;
    RunArrival(1);
    ASSERT_NE(Call("CreateNPC"), nullptr);
    EXPECT_EQ(Call("CreateNPC")->argument, int32_t(kGuide));
    // The character is made at the marker's position, which was found through its name.
    ExpectNear(g_madeAt, 5, 0, 1);
    EXPECT_EQ((*avatar_)[dkAvatarState].GetU32Const(), AV_STATE_READY);
    EXPECT_TRUE(ArrivalSoundPlays());
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
}

TEST_F(ArrivalTest, APendingCharacterThatCannotBeMadeLeavesTheAvatarAlone) {
    // Neither in the level nor makeable: the marker names nothing here.
    CurrentMainInterface = &interface_;
    CurrentEngagementInterface = &engagement_;
    ArrivalPendingCharacter = kGuide;
    GsSetArrivalMarker(UtDictKeyFromName("NS_Beach.Marker_Nowhere"));
    // A place and a state that a placed avatar would lose: both must survive the arrival.
    avatar_->SetPosition(MpVector3D(1, 2, 3), OB_SPACE_WORLD);
    (*avatar_)[dkAvatarState].SetU32(AV_STATE_FROZEN);
    ArrivalCountdown = AV_ARRIVAL_PLACE_CHARACTER;
    // The frames at 3, 2, 1 and 0: the whole countdown, so the engagement frame is covered as
    // well.
    RunArrival(4);
    // Without a marker that can be found there is no place to make the character, so creation is
    // not even tried.
    EXPECT_EQ(GsStandinLogCount("CreateNPC"), 0);
    ExpectNear(At(), 1, 2, 3);
    EXPECT_EQ((*avatar_)[dkAvatarState].GetU32Const(), AV_STATE_FROZEN);
    EXPECT_FALSE(ArrivalSoundPlays());
    EXPECT_EQ(GsArrivalMarker(), GS_NO_MARKER);
    EXPECT_EQ(GsStandinLogCount("EngagementInterface::StartEngagement"), 0);
    // Consumed with its arrival: the next area places the avatar at its
    // marker again.
    EXPECT_EQ(ArrivalPendingCharacter, AV_NO_CHARACTER);
}

TEST_F(ArrivalTest, TheSessionPutsThePetAndTheCharacterBackOnce) {
    struct Case {
        const char* name;
        bool pet;
        uint32_t petState;
        bool character;
        const char* petCall;
    };
    // Pet state 0 is answered with PetStay, 1 with PetFollowAvatar. The third case leaves the
    // pet's fields out, to show that its half of the session is optional; the second does so for
    // the character.
    const Case cases[] = {
        {"pet stays, character", true, 0, true, "PetStay"},
        {"pet follows", true, 1, false, "PetFollowAvatar"},
        {"no pet fields", false, 0, true, nullptr},
    };
    ObAnim* pet = NewAnim({"Idle"});
    ObAnim* npc = NewAnim({"Idle"});
    CurrentQuestManager = &quests_;
    RsResourceManager::CallerSlot().levelNumber = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GsStandinLogStart();
        GsStandinSetAnswer("GetPet", reinterpret_cast<intptr_t>(pet));
        GsStandinSetAnswer("FindNPC", reinterpret_cast<intptr_t>(npc));
        // Both start at the origin, away from the places in the session, so a move shows.
        pet->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        npc->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        avatar_->SetPosition(MpVector3D(-4, 0, 0), OB_SPACE_WORLD);
        UtData session;
        UtDict* container = session.OpenContainer(nullptr, Str("Vellumark"), false);
        ASSERT_NE(container, nullptr);
        const auto vector = [&](const char* name, const MpVector3D& v) {
            session.SetValue(container, UtDictKeyFromName(name), UtVariant().SetMpVector3D(v), -1);
        };
        if (c.pet) {
            vector("PetPosition", MpVector3D(7, 0, 1));
            vector("PetOrientation", MpVector3D(-1, 0, 0));
            session.SetValue(container, UtDictKeyFromName("PetState"), UtVariant(c.petState), -1);
        }
        if (c.character) {
            session.SetValue(container, UtDictKeyFromName("NPCType"), UtVariant(kGuide), -1);
            vector("NPCPosition", MpVector3D(2, 0, 9));
            vector("NPCOrientation", MpVector3D(0, 0, -1));
        }
        SignInWithSession(session);
        ArrivalCountdown = AV_ARRIVAL_RESTORE;
        RunArrival(1);

        if (c.pet) {
            ExpectNear(pet->GetPositionVec(OB_SPACE_WORLD), 7, 0, 1);
            ExpectNear(pet->GetOrientationAtVec(), -1, 0, 0);
            EXPECT_EQ(GsStandinLogCount(c.petCall), 1);
        } else {
            EXPECT_EQ(GsStandinLogCount("GetPet"), 0);
            ExpectNear(pet->GetPositionVec(OB_SPACE_WORLD), 0, 0, 0);
        }
        if (c.character) {
            EXPECT_EQ(Call("FindNPC")->argument, int32_t(kGuide));
            ExpectNear(npc->GetPositionVec(OB_SPACE_WORLD), 2, 0, 9);
            ExpectNear(npc->GetOrientationAtVec(), 0, 0, -1);
        } else {
            EXPECT_EQ(GsStandinLogCount("FindNPC"), 0);
        }
        // Spawned once whether or not the session held a character.
        EXPECT_EQ(GsStandinLogCount("QuestManager::SpawnFirstQuestNPC"), 1);
        // The restore replaces bringing the pet.
        EXPECT_EQ(GsStandinLogCount("PlacePetNearAvatar"), 0);
        // Removed and written back: the next arrival moves nothing.
        UtData stored = StoredSession();
        EXPECT_EQ(stored.FindContainer(nullptr, Str("Vellumark")), nullptr);
        pet->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        npc->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        // A fresh log, so the count below belongs to the second arrival.
        GsStandinLogStart();
        ArrivalCountdown = AV_ARRIVAL_RESTORE;
        RunArrival(1);
        ExpectNear(pet->GetPositionVec(OB_SPACE_WORLD), 0, 0, 0);
        ExpectNear(npc->GetPositionVec(OB_SPACE_WORLD), 0, 0, 0);
        // With the container gone this is an ordinary arrival, which brings the pet.
        EXPECT_EQ(GsStandinLogCount("PlacePetNearAvatar"), 1);
        // The next case signs in anew with its own session, so this store has to go first.
        DestroyGlobalTUTREC();
    }
}

// ---- Teleports ----

TEST_F(ArrivalTest, TheAvatarFacesAnEngagedCharacterTurnedByThirtyDegrees) {
    ObPosition* npc = NewPosition(MpVector3D(0, 0, 10));
    for (const bool withEffect : {false, true}) {
        SCOPED_TRACE(withEffect);
        GsStandinLogStart();
        // Ends the sound of the case before, which ArrivalSoundPlays could otherwise take for a
        // new one.
        SnSoundManager::Stop(SN_CHANNEL_ANY);
        PositionAvatarForEngagement(npc, withEffect);
        // Toward +z, turned: (sin, 0, cos).
        ExpectNear(Facing(), std::sin(AV_ENGAGEMENT_TURN), 0, std::cos(AV_ENGAGEMENT_TURN));
        EXPECT_EQ(ArrivalSoundPlays(), withEffect);
        ASSERT_NE(Call("PlacePetNearAvatar"), nullptr);
        EXPECT_EQ(Call("PlacePetNearAvatar")->argument, 1); // at once
    }
    PositionAvatarForEngagement(nullptr, true); // no character: nothing
}

TEST_F(ArrivalTest, TeleportsMoveTheAvatarWithSoundPetAndOptionalCameraReset) {
    ObPosition* marker = NewPosition(MpVector3D(8, 1, -2));
    // Turned to +x, the direction TeleportAvatar is given, so both routes must end in the same
    // place and facing.
    marker->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    struct Case {
        bool toMarker;
        bool recentre;
        bool petWalks;
    };
    // Both ways of teleporting run with and without the camera reset; the pet's flag is varied so
    // that it does not simply follow the reset flag.
    const Case cases[] = {
        {false, true, false}, {false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.toMarker << c.recentre << c.petWalks);
        GsStandinLogStart();
        SnSoundManager::Stop(SN_CHANNEL_ANY);
        FrozenFollowCamera();
        avatar_->SetPosition(MpVector3D(0, 0, 0), OB_SPACE_WORLD);
        if (c.toMarker)
            TeleportAvatarToMarker(marker, c.recentre, c.petWalks);
        else
            TeleportAvatar(MpVector3D(8, 1, -2), MpVector3D(1, 0, 0), c.recentre, c.petWalks);
        ExpectNear(At(), 8, 1, -2);
        ExpectNear(Facing(), 1, 0, 0);
        EXPECT_TRUE(ArrivalSoundPlays());
        // Stays 1 without the reset: the teleport itself leaves the camera alone.
        EXPECT_EQ(CameraFrozen, c.recentre ? 0 : 1);
        ASSERT_NE(Call("PlacePetNearAvatar"), nullptr);
        // The argument is 1 for placing the pet at once and 0 for letting it walk, so the flag
        // arrives inverted.
        EXPECT_EQ(Call("PlacePetNearAvatar")->argument, c.petWalks ? 0 : 1);
    }
    GsStandinLogStart();
    // A null marker ends the call before the pet is placed.
    TeleportAvatarToMarker(nullptr, true, false);
    EXPECT_EQ(GsStandinLogCount("PlacePetNearAvatar"), 0);
}
