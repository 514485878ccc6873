// The avatar's set-up, its activation, shirt, swing sensor, bone lookup and
// blinking, on an animated body with the avatar's bones and shirt material.
#include "game/avatar/av_avatar.h"

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_avatar_physics.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_outfit.h"
#include "game/avatar/av_status.h"
#include "game/characters/ch_ai_entity.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_voice_prompts.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/character_model_record.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/headless_screen.h"
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_char_library.h"
#include "engine/scene/mp_movement.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_random.h"
#include "game/shell/gs_main_interface.h"
#include "tests/support/gr_channels.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace AvKeys;

namespace {

// A module that stands for the follow camera's.
MovementPhysics* const kCameraPhysics = reinterpret_cast<MovementPhysics*>(uintptr_t(0x10));

// A missing key reads as 0xDEAD, so a check against an expected value such as 0, 1 or 255 fails
// with a plain mismatch and the end iterator is never dereferenced.
uint32_t U32(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it == object->end() ? 0xDEADu : it->second.GetU32Const();
}
// The float twin of U32: a missing key gives -999, which none of the expected heights, speeds or
// forces equals.
float F32(ObBase* object, UtKeyId key) {
    const UtDict::Iterator it = object->Find(key);
    return it == object->end() ? -999.0f : it->second.GetF32Const();
}

class AvAvatarTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen_ = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen_->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        CHR_RegisterLibraryExtensions();
        GsStandinLogStart();
        GsLevelScopeClear();
        ArrivalResetRunState();
        AvatarActive = false;
        using character_record::Bone;
        character_record::LibraryParts parts;
        // Each entry is a name, a position and three links that follow the pattern first child,
        // next sibling, parent, with -1 for none. The order fixes the indexes that tests rely on:
        // BicR is 2 and the toes are 3 and 4. The Root's y of 1.25 is the height that the finished
        // set-up must store, so changing this table changes those expectations too.
        parts.bones = character_record::BonesObject({
            {"Root", 0, 1.25f, 0, 1, -1, -1},
            {"BicL", -1, 3, 0, -1, 2, 0},
            {"BicR", 1, 3, 0, -1, 3, 0},
            {"LgL04_Toe", -0.5f, -1, 0.5f, -1, 4, 0},
            {"LgR04_Toe", 0.5f, -1, 0.5f, -1, -1, 0},
        });
        // The bytes stay in record_ for the whole test, because Body passes their address to
        // R0ModelCreate as a record for each model it makes.
        ModelRecordWriter writer(R0_MODEL_CHARACTER);
        writer.Name("hero.chr")
            .Data(character_record::Library("HERO", character_record::Definition(), parts));
        record_ = writer.Bytes();
        initialShirt_ = R0TextureCreate("shirt", 4, 4, 8, 0, 1);
        // Sized once, before list_ takes the address of the elements below. A later resize could
        // move them and leave list_ with a stale pointer. The shirt is entry 1, hence the texture
        // slot (1, 0) used throughout the tests.
        materials_.resize(2);
        for (R0Material& m : materials_)
            m = R0Material{};
        materials_[0].entryIndex = AddTestMaterial("SKIN");
        materials_[1].entryIndex = AddTestMaterial("SHIRT");
        list_ = R0MaterialList{uint32_t(materials_.size()), materials_.data(),
                               uint8_t(R0MemGetCurrentHeap())};
    }
    void TearDown() override {
        // The sensors are reached through ids stored on AvatarAnim, so this has to run while the
        // body and the scene still exist. Each module is detached before its deletion, so no
        // sensor is left holding a dead pointer.
        for (ObPosition* sensor : Sensors()) {
            MpPhysicsModule* module = sensor->GetPhysicsModule();
            sensor->SetPhysicsModule(nullptr);
            delete module;
        }
        // Only detached, not deleted: an active avatar's module is AvatarMovement itself, which is
        // deleted once further down.
        if (AvatarAnim != nullptr)
            AvatarAnim->SetPhysicsModule(nullptr);
        // The key holds a bare pointer that does not free what it points to, so the entity is
        // deleted here and the key erased with it. This covers every body made in the test,
        // including those that are no longer the avatar.
        for (const std::unique_ptr<ObAnim>& body : bodies_) {
            delete AIEntityOf(body.get());
            body->Erase(GsAppKeys::dkAIEntity);
        }
        // A test may end with some of these already null, as after ReleaseAvatarObjects; deleting
        // a null pointer does nothing.
        delete AvatarMovement;
        delete AvatarVoicePromptQueue;
        delete AvatarInventory;
        delete CurrentAvatarStatus;
        GsLevelScopeClear();
        ArrivalResetRunState();
        // The slot holds a plain pointer to the world that world_ owns, so it is emptied before
        // world_ is reset below.
        RsResourceManager::CallerSlot().world = nullptr;
        GsStandinLogStop();
        SceneTest::TearDown();
        // The bodies go before the shirt texture that was set on them is released, and before the
        // graphics subsystems shut down.
        bodies_.clear();
        world_.reset();
        R0TextureRelease(initialShirt_);
        R0GraphicsSubsystemsShutDown();
        screen_.reset();
    }

    // A new avatar body that the outfit's creation hands over.
    ObAnim* Body(bool withShirt = true) {
        auto body = std::make_unique<ObAnim>();
        body->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record_.data()), nullptr);
        EXPECT_NE(body->model, nullptr);
        EXPECT_EQ(R0ModelGetBoneCount(body->model), 5);
        if (withShirt) {
            // All bodies share the fixture's one material list. Without it the model has no shirt
            // material, which is the case Body(false) provides.
            body->model->materials = &list_;
            body->SetTexture(1, 0, initialShirt_);
        }
        ObAnim* raw = body.get();
        bodies_.push_back(std::move(body));
        GsStandinSetAnswer("CreateAvatarFromRecord", reinterpret_cast<intptr_t>(raw));
        return raw;
    }
    // Tests that need a world call this before the step that reads it; the others run with none in
    // the slot. The fixture owns the world, and another call would replace it.
    ObWorld* World() {
        world_ = std::make_unique<ObWorld>();
        RsResourceManager::CallerSlot().world = world_.get();
        return world_.get();
    }
    // The order is part of the contract: the plain sensor comes first and the swing sensor second,
    // and tests index the result that way. A key that is absent, or an id that finds no
    // ObPosition, is skipped, so callers check the size before indexing.
    std::vector<ObPosition*> Sensors() {
        std::vector<ObPosition*> sensors;
        if (AvatarAnim == nullptr)
            return sensors;
        for (UtKeyId key : {dkSensor, dkSwingSensor}) {
            if (AvatarAnim->HasKey(key))
                if (auto* s = dynamic_cast<ObPosition*>(
                        RsResourceManager::GetObject(int32_t(U32(AvatarAnim, key)))))
                    sensors.push_back(s);
        }
        return sensors;
    }
    // Looks only at calls logged since the log was last started or cleared, so a test restarts the
    // log before the step it asks about.
    static bool Called(const char* name) {
        const std::vector<std::string> names = GsStandinLogNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::unique_ptr<HeadlessScreen> screen_;
    std::vector<uint8_t> record_;
    std::vector<R0Material> materials_;
    R0MaterialList list_{};
    int32_t initialShirt_ = 0;
    std::vector<std::unique_ptr<ObAnim>> bodies_;
    std::unique_ptr<ObWorld> world_;
};

TEST_F(AvAvatarTest, SetUpAtAStartPointWritesTheKeysSensorsAndFinishes) {
    ObWorld* world = World();
    ObAnim* body = Body();
    // With the camera's module known, the set-up runs its finish at once, which is why height,
    // toes and position can be checked straight after SetUpAvatarAt. The pointer is a made-up
    // address, so nothing on this path may call through it.
    SetAreaCameraPhysics(kCameraPhysics);
    InitAvatar();
    ASSERT_NE(AvatarMovement, nullptr);
    EXPECT_FLOAT_EQ(AvatarMovement->heightLimit, 1500.0f);
    EXPECT_FLOAT_EQ(AvatarMovement->probeRadius, 2.5f);
    EXPECT_FLOAT_EQ(AvatarMovement->gravity, 32.0f);
    EXPECT_EQ(AvatarAnimTable[0], 0u);
    EXPECT_EQ(AvatarAnimTable[1], UtDictKeyFromName("Idle"));
    EXPECT_EQ(AvatarAnimTable[24], 0u);
    EXPECT_EQ(AvatarAnimTable[25], 0u);
    EXPECT_EQ(AvatarAnimTable[28], UtDictKeyFromName("ZipIdle"));

    GsStandinLog().clear(); // what the set-up asks from here on
    SetUpAvatarAt(MpVector3D(4, 0, -3), MpVector3D(0, 0, 1));
    ASSERT_EQ(AvatarObject(), body);
    EXPECT_NE(AvatarVoicePromptQueue, nullptr);
    EXPECT_EQ(U32(body, dkAvatarPreviousState), 255u);
    EXPECT_EQ(U32(body, dkAvatarNextState), U32(body, dkAvatarState));
    EXPECT_FLOAT_EQ(F32(body, dkRotForce), 1.0472f);
    EXPECT_EQ(U32(body, dkInputEnabled), 1u);
    EXPECT_EQ(body->Find(dkRaceGateHit)->second.GetS32Const(), -1);
    EXPECT_EQ(body->Find(dkQuestPadBeacon)->second.GetType(), uint32_t(UT_TYPE_VOIDPTR));
    EXPECT_EQ(U32(body, dkFastToggle), 0u); // no child signed in
    EXPECT_FLOAT_EQ(body->Find(dkStartPos)->second.GetMpVector3D().x, 4.0f);
    EXPECT_FLOAT_EQ(body->Find(dkStartOrientation)->second.GetMpVector3D().z, 1.0f);
    // The finish: the Root's height, the world's avatar, no module while
    // inactive, still collision always.
    EXPECT_FLOAT_EQ(F32(body, dkHeight), 1.25f);
    EXPECT_EQ(U32(body, dkGroundContact), 1u);
    EXPECT_EQ(U32(body, dkNeverUnderneath), 1u);
    // Indexes into the bone table of SetUp: LgL04_Toe is entry 3 and LgR04_Toe is entry 4.
    EXPECT_EQ(U32(body, dkToeBoneL), 3u);
    EXPECT_EQ(U32(body, dkToeBoneR), 4u);
    EXPECT_EQ(U32(world, dkAvatarID), uint32_t(body->GetID()));
    EXPECT_EQ(U32(world, dkPlayerObject), uint32_t(body->GetID()));
    EXPECT_EQ(CameraTargetID, uint32_t(body->GetID()));
    EXPECT_EQ(body->GetPhysicsModule(), nullptr);
    // The four masks add up to 0xF007000. All these bits are clear on an inactive avatar, while
    // 0x8000 is set whether it is active or not; the activation test checks the same bits the
    // other way round.
    EXPECT_EQ(body->GetFlags() & (0x1000u | 0x2000u | 0x4000u | 0xF000000u), 0u);
    EXPECT_NE(body->GetFlags() & 0x8000u, 0u);

    // Two sensors of their own radii, only the second marked for swinging.
    const std::vector<ObPosition*> sensors = Sensors();
    ASSERT_EQ(sensors.size(), 2u);
    const float radii[] = {17.0f, 15.0f};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sensors[i]->GetParent(), body);
        EXPECT_NE(dynamic_cast<AvatarSensorPhysics*>(sensors[i]->GetPhysicsModule()), nullptr);
        EXPECT_EQ(sensors[i]->GetFlags() & 0xB000u, 0xB000u);
        float radius = 0;
        ASSERT_EQ(R0BoundsGetSphere(sensors[i]->GetCollisionBounds(), R0_BOUNDS_WHOLE, &radius,
                                    nullptr, nullptr),
                  0);
        EXPECT_FLOAT_EQ(radius, radii[i]);
    }
    // The same key has two uses: on the avatar dkSwingSensor holds the id of the second sensor,
    // and on that sensor it is a mark with the value 1. The plain sensor must not carry it.
    EXPECT_FALSE(sensors[0]->HasKey(dkSwingSensor));
    EXPECT_EQ(U32(sensors[1], dkSwingSensor), 1u);

    // The finish put the avatar at its start point; the idle prompts wait
    // on the new queue.
    const MpVector3D at = body->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_FLOAT_EQ(at.x, 4.0f);
    EXPECT_FLOAT_EQ(at.z, -3.0f);
    ASSERT_NE(AvatarVoicePromptQueue, nullptr);
    EXPECT_EQ(AvatarVoicePromptQueue->GetCount(), 2);

    // The engine sees the avatar and the cheat bits through the services.
    EngineSetApplicationServices(GameApplicationServices());
    CheatFlags = CheatFlying;
    EXPECT_EQ(R0AppServices().AvatarObject(), body);
    EXPECT_EQ(R0AppServices().DeveloperFlags(), 0x4u);
    CheatFlags = 0;
    EngineSetApplicationServices(nullptr);
}

TEST_F(AvAvatarTest, WithoutTheFollowCameraTheFinishWaitsAndWithoutABodyNothingIsMade) {
    ObAnim* body = Body();
    InitAvatar();
    SetUpAvatar();
    ASSERT_EQ(AvatarObject(), body);
    // No camera module was set here, so the set-up stops short of the finish: the height key is
    // absent and the body still stands at y 0. The direct call to FinishAvatarSetUp then does the
    // rest.
    EXPECT_FALSE(body->HasKey(dkHeight));
    EXPECT_FLOAT_EQ(body->GetPositionVec(OB_SPACE_WORLD).y, 0.0f); // not placed yet
    EXPECT_EQ(FinishAvatarSetUp(body), 0);
    EXPECT_TRUE(body->HasKey(dkHeight));
    // Without a start point: the first default spawn point.
    const MpVector3D at = body->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_FLOAT_EQ(at.x, 6.0f);
    EXPECT_FLOAT_EQ(at.y, 25.0f);

    // No body: no avatar, no keys anywhere, operations do nothing.
    for (ObPosition* sensor : Sensors()) {
        MpPhysicsModule* module = sensor->GetPhysicsModule();
        sensor->SetPhysicsModule(nullptr);
        delete module;
    }
    // Deleted by hand because InitAvatar runs again below; TearDown deletes whatever
    // AvatarMovement holds after that.
    delete AvatarMovement;
    GsStandinSetAnswer("CreateAvatarFromRecord", 0);
    InitAvatar();
    SetUpAvatarAt(MpVector3D(1, 2, 3), MpVector3D(0, 0, 1));
    EXPECT_EQ(AvatarObject(), nullptr);
    // These calls check that each operation returns quietly when there is no avatar; getting
    // through them is most of the test.
    SetAvatarActive(true);
    PlaceAvatar(MpVector3D(0, 0, 0));
    SetWaterWings(true);
    SetAvatarEffectsVisible(false);
    EXPECT_EQ(AvatarWaterWingL, nullptr);
    SetAvatarActive(false);
}

TEST_F(AvAvatarTest, TheAvatarsAIEntityStatusAndInventoryComeAndGoWithIt) {
    // Each set-up of an area makes and loads a new player status and a new
    // inventory in place of the earlier ones.
    InitAvatar();
    AvatarStatus* status = CurrentAvatarStatus;
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetLevel(), 1u); // loaded: a new player's record
    // A value that a fresh record does not have. Comparing the old and new pointers would prove
    // nothing, since the allocator may hand out the same address again.
    status->SetExperience(5);
    InitAvatar();
    ASSERT_NE(CurrentAvatarStatus, nullptr);
    EXPECT_EQ(CurrentAvatarStatus->GetLevel(), 1u);
    EXPECT_EQ(CurrentAvatarStatus->GetExperience(), 0u); // made and loaded anew
    ASSERT_NE(AvatarInventory, nullptr);

    // The avatar's AI entity: from the template "Avatar", linked to the
    // avatar, kept under its key (a pointer) and registered.
    ObAnim* body = Body();
    GsStandinLog().clear();
    SetUpAvatar();
    AIEntity* entity = AIEntityOf(body);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(body->Find(GsAppKeys::dkAIEntity)->second.GetType(), uint32_t(UT_TYPE_VOIDPTR));
    EXPECT_EQ(entity->GetOwner(), body);
    std::vector<GsLoggedStandin> made;
    // Keeps the calls whose name begins with AIEntity, plus the registration, in logged order. The
    // checks below thus fix the order too: construct, load the template, link the owner, register.
    for (const GsLoggedStandin& call : GsStandinLog())
        if (call.name.rfind("AIEntity", 0) == 0 || call.name == "RegisterAIEntity")
            made.push_back(call);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].name, "AIEntity::AIEntity");
    EXPECT_EQ(made[1].name, "AIEntity::SetUpFromTemplate");
    EXPECT_STREQ(static_cast<const char*>(made[1].subject), "Avatar");
    EXPECT_EQ(made[2].name, "AIEntity::SetOwner");
    EXPECT_EQ(made[2].subject, body);
    EXPECT_EQ(made[3].name, "RegisterAIEntity");
    EXPECT_EQ(made[3].subject, entity);

    // Releasing the avatar detaches (and so deletes) the entity and deletes
    // the inventory.
    GsStandinLog().clear();
    ReleaseAvatarObjects(body);
    // The whole log is compared, so any other logged call during the release would fail the test
    // as well.
    const std::vector<std::string> released = {"AIEntity::~AIEntity"};
    EXPECT_EQ(GsStandinLogNames(), released);
    // The entity is already gone here; its pointer is compared as an address and must not be
    // dereferenced.
    EXPECT_EQ(GsStandinLog()[0].subject, entity);
    EXPECT_FALSE(body->HasKey(GsAppKeys::dkAIEntity));
    EXPECT_EQ(AvatarInventory, nullptr);
    EXPECT_EQ(AvatarWalkMarker, nullptr);
}

TEST_F(AvAvatarTest, HidingTheAvatarHidesThePetToo) {
    ObAnim* body = Body();
    InitAvatar();
    SetUpAvatar();
    ObDraw pet;
    for (const bool withPet : {false, true}) {
        SCOPED_TRACE(withPet);
        GsStandinSetAnswer("GetPet", withPet ? reinterpret_cast<intptr_t>(&pet) : 0);
        pet.SetVisibility(true);
        HideAvatarAndPet(true);
        EXPECT_FALSE(body->GetVisibility());
        EXPECT_EQ(pet.GetVisibility() != 0, !withPet);
        HideAvatarAndPet(false);
        EXPECT_TRUE(body->GetVisibility());
        EXPECT_TRUE(pet.GetVisibility());
    }
}

TEST_F(AvAvatarTest, ActivationAttachesTheModuleOnceAndOffStopsTheAvatar) {
    ObAnim* body = Body();
    InitAvatar();
    SetUpAvatar();
    SetAvatarActive(true);
    ASSERT_EQ(body->GetPhysicsModule(), AvatarMovement);
    MovementEntity* record = MovementPhysics::GetPhysicsEntity(body);
    ASSERT_NE(record, nullptr);
    // Marks the record: if a second activation attached the module anew or reset the record, the y
    // speed of 2 would not survive.
    record->velocity = MpVector3D(1, 2, 3);
    SetAvatarActive(true); // already on: the same record stays
    EXPECT_EQ(MovementPhysics::GetPhysicsEntity(body), record);
    EXPECT_EQ(body->GetFlags() & 0xF007000u, 0xF007000u);
    EXPECT_FLOAT_EQ(record->velocity.y, 2.0f);

    (*body)[GsAppKeys::dkFrwdMove].SetF32(13.8f);
    SetAvatarActive(false);
    EXPECT_EQ(body->GetPhysicsModule(), nullptr);
    // The record is still read after the module has come off the avatar, so switching off must
    // zero the speed without freeing the record.
    EXPECT_FLOAT_EQ(record->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(record->velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(F32(body, GsAppKeys::dkFrwdMove), 0.0f);
    EXPECT_FLOAT_EQ(F32(body, GsAppKeys::dkHorzMove), 0.0f);
    EXPECT_EQ(body->GetFlags() & 0x7000u, 0u);

    // Placing: contacts and speed go, the avatar is where it was put.
    SetAvatarActive(true);
    record = MovementPhysics::GetPhysicsEntity(body);
    ASSERT_NE(record, nullptr);
    record->velocity = MpVector3D(5, 0, 0);
    (*body)[dkXZSpeed].SetF32(5.0f);
    PlaceAvatar(MpVector3D(7, 1, 2));
    EXPECT_FLOAT_EQ(record->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(F32(body, dkXZSpeed), 0.0f);
    EXPECT_FLOAT_EQ(body->GetPositionVec(OB_SPACE_WORLD).x, 7.0f);

    // The active flag at the finish decides the module and the groups.
    EXPECT_EQ(FinishAvatarSetUp(body), 0);
    EXPECT_EQ(body->GetPhysicsModule(), AvatarMovement);
    EXPECT_EQ(body->GetFlags() & 0xF00F000u, 0xF00F000u);
}

TEST_F(AvAvatarTest, ShirtNamesThatFailOrAreUnsafeKeepTheInitialShirt) {
    ObAnim* body = Body();
    InitAvatar();
    SetUpAvatar();
    EXPECT_EQ(AvatarDefaultShirtTexture, initialShirt_);
    const std::string longName(300, 'a');
    // One name for a file that is not there, then names with a parent step, a slash, a backslash
    // or a drive colon, and one of 300 characters. Each must leave both the texture and the stored
    // shirt name as they were.
    for (const char* name :
         {"missing.jpg", "../x.jpg", "a/b.jpg", "a\\b.jpg", "c:x.jpg", "..", longName.c_str()}) {
        SCOPED_TRACE(name);
        ApplyAvatarShirt(body, UtString(name));
        EXPECT_EQ(body->GetTexture(1, 0), initialShirt_);
        EXPECT_STREQ(AvatarShirtName, "");
    }

    // An empty name takes a custom shirt off: the initial one goes back.
    const int32_t custom = R0TextureCreate("custom", 4, 4, 8, 0, 1);
    // Sets the texture directly, without ApplyAvatarShirt, so the empty name has something to take
    // off.
    body->SetTexture(1, 0, custom);
    ApplyAvatarShirt(body, UtString(""));
    EXPECT_EQ(body->GetTexture(1, 0), initialShirt_);

    // No shirt material: no shirts at all.
    ObAnim* bare = Body(false);
    ApplyAvatarShirt(bare, UtString("x.jpg"));
    EXPECT_EQ(bare->GetTexture(1, 0), 0);
}

TEST_F(AvAvatarTest, TheSwingSensorPicksTheNearestMarkedObject) {
    ObAnim* body = Body();
    InitAvatar();
    SetUpAvatar();
    std::vector<ObPosition*> sensors = Sensors();
    ASSERT_EQ(sensors.size(), 2u);
    auto* swing = static_cast<AvatarSensorPhysics*>(sensors[1]->GetPhysicsModule());
    auto* plain = static_cast<AvatarSensorPhysics*>(sensors[0]->GetPhysicsModule());
    body->SetPosition(MpVector3D(10, 5, 10), OB_SPACE_WORLD);
    ObPosition* target = Position();
    (*target)[AV_KEY_SWINGABLE].SetU32(1);
    EvEventManager::ActivateObject(target);
    // The in-world interface with its heads-up screen shown.
    GrManagerScope graphics;
    GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0);
    BrvMainInterface hud;
    hud.hud = new UiInterface(1);
    CurrentMainInterface = &hud;
    const auto show = [&](bool on) {
        if (on)
            GrGraphicsManagerAddInterface(0, hud.hud);
        else
            GrGraphicsManagerRemoveInterface(hud.hud);
    };
    show(true);

    struct Case {
        float dy;
        uint32_t index;
    };
    // Heights above the avatar, which stands at y 5. From 2 to 3 inclusive gives 24, and anything
    // outside gives 25. The limits 2 and 3 are exact as floats, so 5 + 2 and 5 + 3 test the edges
    // without rounding.
    for (const Case& c : {Case{1.99f, 25}, Case{2.0f, 24}, Case{3.0f, 24}, Case{3.01f, 25}}) {
        SCOPED_TRACE(c.dy);
        AvatarSwingIndex = 0;
        // Starts a new pass and forgets the nearest distance so far. The cases move the target
        // steadily farther away, so without this call each case after the first would lose to the
        // one before and leave the index at 0.
        swing->PreCollisionUpdate();
        target->SetPosition(MpVector3D(10, 5 + c.dy, 10), OB_SPACE_WORLD);
        EXPECT_EQ(swing->ProcessObjectCollision(sensors[1], 0, target, 0, nullptr), 8101);
        EXPECT_EQ(AvatarSwingIndex, c.index);
    }

    // The nearer object wins whatever the order; a farther one changes nothing.
    ObPosition* near = Position();
    (*near)[AV_KEY_SWINGABLE].SetU32(1);
    EvEventManager::ActivateObject(near);
    near->SetPosition(MpVector3D(10, 7.5f, 10), OB_SPACE_WORLD); // 2.5 up: 24
    target->SetPosition(MpVector3D(14, 5, 10), OB_SPACE_WORLD);  // 4 away, level: 25
    // Both objects now meet the sensor within one pass. The first is 2.5 away and gives 24; the
    // second is level but 4 away, so its 25 must not replace the 24.
    swing->PreCollisionUpdate();
    swing->ProcessObjectCollision(sensors[1], 0, near, 0, nullptr);
    swing->ProcessObjectCollision(sensors[1], 0, target, 0, nullptr);
    EXPECT_EQ(AvatarSwingIndex, 24u);
    EXPECT_FLOAT_EQ(swing->nearestSwingDistance, 2.5f);

    // Not the plain sensor, nor with the interface hidden, nor swimming.
    struct Off {
        const char* name;
        AvatarSensorPhysics* module;
        ObPosition* sensor;
        intptr_t shown;
        intptr_t state;
    };
    // Each row changes one condition from the working set-up of swing sensor, shown interface and
    // state 1. The object is still 2.5 above the avatar and would otherwise give 24, so an index
    // left at 0 shows that this one condition blocked it.
    for (const Off& c : {Off{"plain sensor", plain, sensors[0], 1, 1},
                         Off{"interface hidden", swing, sensors[1], 0, 1},
                         Off{"swimming", swing, sensors[1], 1, 10}}) {
        SCOPED_TRACE(c.name);
        AvatarSwingIndex = 0;
        show(c.shown != 0);
        (*body)[dkAvatarState].SetU32(uint32_t(c.state));
        c.module->PreCollisionUpdate();
        c.module->ProcessObjectCollision(c.sensor, 0, near, 0, nullptr);
        EXPECT_EQ(AvatarSwingIndex, 0u);
    }
    // The world counts as handled; other objects as object collisions.
    ObWorld* world = World();
    EXPECT_EQ(swing->ProcessWorldCollision(sensors[1], 0, world, 0, nullptr), 8101);
    EXPECT_EQ(ProcessWorldCollisionAsObject(nullptr, sensors[1], 0, near, 0, nullptr), 8101);
    near->Kill();
    target->Kill();
}

TEST_F(AvAvatarTest, BonesAreFoundOnTheFirstAnimatedChildThatHasThem) {
    ObBase* parent = Base();
    ObBase plainChild;
    ObAnim noBones;
    ObAnim* withBones = Body();
    // An arbitrary starting value: a failed search must leave the caller's variable untouched, as
    // the later checks for 77 and then 2 show.
    int32_t bone = 77;
    EXPECT_EQ(FindBoneInChildren(parent, UtString("BicR"), &bone), -6); // no children
    parent->AddChild(&plainChild);
    EXPECT_EQ(FindBoneInChildren(parent, UtString("BicR"), &bone), -6); // none animated
    EXPECT_EQ(bone, 77);
    // Added ahead of the body with bones, so the search has to pass over an animated child that
    // lacks the bone and go on to the next.
    parent->AddChild(&noBones);
    parent->AddChild(withBones);
    EXPECT_EQ(FindBoneOnChildren(parent, UtString("BicR"), &bone), 0);
    EXPECT_EQ(bone, 2);
    // Only the sign is checked here, so the exact failure code for an unknown bone name is left
    // open.
    EXPECT_LT(FindBoneInChildren(parent, UtString("Tail"), &bone), 0);
    EXPECT_EQ(bone, 2);
    // Two of the children are locals of this test, so they are taken off the parent before they go
    // out of scope.
    parent->RemoveChild(withBones);
    parent->RemoveChild(&noBones);
    parent->RemoveChild(&plainChild);
}

TEST_F(AvAvatarTest, BlinkingAlternatesClosedAndOpenWithTheMouthRedrawn) {
    ObAnim* body = Body();
    const int32_t face = R0TextureCreate("face", 4, 4, 8, 0, 1);
    GsStandinSetAnswer("AvatarFaceTexture", face);
    int dummyParts = 0;
    (*body)[dkAvatar].SetVoidPtr(&dummyParts);
    EXPECT_EQ(AvatarBlinkProc(body, 0), 1101); // no due time: nothing
    EXPECT_FALSE(Called("DrawFacePart"));

    // A fixed seed makes the random waits the same on every run.
    UtSrand(7);
    (*body)[dkNextTime].SetU32(EvEventManager::GetMilliseconds());
    (*body)[dkEyesOpen].SetU32(1);
    // The eyes start open and change state each round, so six rounds cover three closings and
    // three openings.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool wasOpen = U32(body, dkEyesOpen) == 1;
        GsStandinLogStart();
        // Starting the log also drops the answers given earlier, so the face texture is supplied
        // again after each start. The last check below relies on this to run without a face.
        GsStandinSetAnswer("AvatarFaceTexture", face);
        const uint32_t now = EvEventManager::GetMilliseconds();
        (*body)[dkNextTime].SetU32(now);
        EXPECT_EQ(AvatarBlinkProc(body, 0), 1101);
        // The subtraction is unsigned, so a due time before now would wrap to a huge number and
        // fail the upper limits below.
        const uint32_t wait = U32(body, dkNextTime) - now;
        const std::vector<std::string> names = GsStandinLogNames();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names.back(), "DrawFacePart");
        EXPECT_EQ(GsStandinLog().back().argument, int32_t(AV_PART_MOUTH));
        // Closed eyes last under 250 ms and open ones from 6000 up to 9999 ms. In both cases the
        // eyes are drawn second to last and the mouth last.
        if (wasOpen) {
            EXPECT_LT(wait, 250u);
            EXPECT_EQ(names[names.size() - 2], "DrawClosedEyes");
            EXPECT_EQ(U32(body, dkEyesOpen), 0u);
        } else {
            EXPECT_GE(wait, 6000u);
            EXPECT_LT(wait, 10000u);
            EXPECT_EQ(GsStandinLog()[GsStandinLog().size() - 2].argument, int32_t(AV_PART_EYES));
            EXPECT_EQ(U32(body, dkEyesOpen), 1u);
        }
        // Not due yet: nothing drawn.
        GsStandinLogStart();
        GsStandinSetAnswer("AvatarFaceTexture", face);
        // A wait of 0 would make the next blink due at once, so the check that nothing is drawn
        // holds only for a longer one.
        if (wait > 0) {
            AvatarBlinkProc(body, 0);
            EXPECT_FALSE(Called("DrawFacePart"));
        }
    }
    // Without a face texture there is no blinking.
    GsStandinLogStart();
    (*body)[dkNextTime].SetU32(EvEventManager::GetMilliseconds());
    AvatarBlinkProc(body, 0);
    EXPECT_FALSE(Called("DrawFacePart"));
    R0TextureRelease(face);
}

} // namespace
