// The follow camera's settings sections: the value texts, the sections of
// "CameraDicts.ini", the level's section, the settings objects and the
// camera cheat's slots.
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_camera_settings.h"
#include "game/avatar/av_cameras.h"
#include "game/avatar/av_follow_camera.h"
#include "game/avatar/av_keys_camera.h"
#include "game/shell/gs_console.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_level_table.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tools/content/archive_writer.h"

#include "engine/host/host_input_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace AvCameraKeys;

namespace {

std::string Text(const UtString& s) {
    return NativeText(s);
}

// A level with the game's form types on a temporary tree whose program
// folder holds the settings file.
class AvCameraSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        GsResetGlobals();
        GsLevelScopeClear();
        GsStandinLogStart();
        CamerasResetRunState();
        RsResourceManager::Reset();
        std::memcpy(rows, GsLevelFormTypes, sizeof rows);
        levels[0] =
            LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, rows, R0_LEVEL_FORM_TYPE_COUNT};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        EvEventManager::Init(nullptr, 0, 0);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        HostBeepClearLog();
    }
    void TearDown() override {
        AvatarAnim = nullptr;
        CheatFlags = 0;
        // Out of the queue a kill destroys the object at once.
        for (ObBase* object : objects_) {
            EvEventManager::DeactivateObject(object);
            object->Kill();
        }
        GsLevelScopeClear();
        CamerasResetRunState();
        GsStandinLogStop();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        HostBeepClearLog();
    }

    // A camera of the level under the id (not queued).
    ObCamera* Camera(uint32_t id) {
        ObCamera* camera = RsResourceManager::CreateCameraObject();
        EXPECT_NE(camera, nullptr);
        RsResourceManager::CallerSlot().objects.erase(camera->GetID());
        camera->instanceId = int32_t(id);
        EXPECT_EQ(RsResourceManager::RegisterObject(camera), 0);
        objects_.push_back(camera);
        return camera;
    }
    ObCamera* Follow() { return Camera(FOLLOW_CAMERA_ID); }
    // The area's avatar, followed by the current follow camera, which
    // stands away from its place behind it.
    void FollowAvatar(ObCamera* follow) {
        auto* avatar = new ObAnim();
        avatar->instanceId = 0x20400001;
        EXPECT_EQ(RsResourceManager::RegisterObject(avatar), 0);
        objects_.push_back(avatar);
        AvatarAnim = avatar;
        CameraTargetID = uint32_t(avatar->GetID());
        CurrentCamera = follow;
        follow->SetPosition(Away(), OB_SPACE_WORLD);
    }
    // Whether a snap has put the camera at its ideal place.
    static bool Snapped(ObCamera* follow) {
        MpVector3D ideal;
        FindIdealCameraPosition(&ideal, follow, true);
        const MpVector3D at = follow->GetPositionVec(OB_SPACE_WORLD);
        const MpVector3D away = Away();
        return R0Vec3Distance(&at, &ideal) < 1e-3f && R0Vec3Distance(&at, &away) > 1.0f;
    }
    static MpVector3D Away() { return MpVector3D(90, 90, 90); }
    ObBase* Object() {
        ObBase* object = RsResourceManager::CreateBaseObject();
        objects_.push_back(object);
        return object;
    }
    void WriteSettings(const std::string& text) {
        box.Tree().WriteFile("app/CameraDicts.ini", text);
    }
    std::string Settings() { return box.Tree().ReadFile("app/CameraDicts.ini"); }
    // Loads a global archive that names the resource ids.
    void LoadNames(const std::vector<std::pair<uint32_t, uint32_t>>& names) {
        ArchiveWriter archive;
        archive.BeginCat();
        archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), 1,
                          ArchiveNameTable(names));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/Names.qvr"));
        ASSERT_GE(RsResourceManager::LoadGlobalResources("Names.qvr"), 0);
    }
    static float Float(UtDict* dict, UtKeyId key) {
        auto found = dict->Find(key);
        return found != dict->end() ? found->second.GetF32Const() : -12345.0f;
    }
    static uint32_t U32(UtDict* dict, UtKeyId key) {
        auto found = dict->Find(key);
        return found != dict->end() ? found->second.GetU32Const() : 0xDEADu;
    }
    static std::string String(UtDict* dict, UtKeyId key) {
        auto found = dict->Find(key);
        return found != dict->end() && found->second.GetType() == UT_TYPE_STRING
                   ? Text(found->second.GetUtString())
                   : std::string("(none)");
    }

    ProcessStateScope process;
    LocationSandbox box;
    RsFormTypeInfo rows[R0_LEVEL_FORM_TYPE_COUNT];
    LevelTableEntry levels[1];
    std::vector<ObBase*> objects_;
};

// The keyboard with the keys down, polled.
class Keys {
  public:
    Keys() : saved_(*R0SystemGetState()) {
        R0SystemGetState()->flags = R0_STATE_ACTIVE;
        EXPECT_EQ(R0KeyboardInit(0), 0);
    }
    ~Keys() {
        R0KeyboardShutdown();
        HostKeyReset();
        *R0SystemGetState() = saved_;
    }
    void Poll(std::initializer_list<uint32_t> down) {
        HostKeyReset();
        for (uint32_t key : down)
            HostKeySetDown(key, true);
        R0KeyboardPoll(0);
    }

  private:
    R0SystemState saved_;
};

} // namespace

TEST(AvCameraSettingsNames, TheNameTableHoldsTheKeyIdsOfItsNames) {
    const char* names[] = {"dkCamSpeed",
                           "dkCamRotSpeed",
                           "dkCamOffsetX",
                           "dkCamOffsetY",
                           "dkCamOffsetZ",
                           "dkCamDistance",
                           "dkCamFocusHeight",
                           "dkCamRotation",
                           "dkCamPrecision",
                           "dkCamMinDistance",
                           "dkCamMinDistanceY",
                           "dkCamMinNearClipY",
                           "dkCamTargetVelMultiplier",
                           "dkUseWorldOcclusion",
                           "dkUseCameraLeveling",
                           "dkUseTargetOcclusion",
                           "dkLimitCameraMovement",
                           "dkLimitAvatarMovement",
                           "dkUseCameraMinDistanceY",
                           "dkUseCameraMinNearClipY",
                           "dkNoCameraVerticleCompensation",
                           "dkUseIgnoreCamCollisionFlag",
                           "dkCamIgnoreAllObjects"};
    for (uint32_t i = 0; i < CAMERA_SETTING_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(CameraSettingNames[i].name, names[i]);
        EXPECT_EQ(CameraSettingNames[i].key, UtDictKeyFromName(names[i]));
    }
    EXPECT_EQ(CameraSettingNames[CAMERA_SETTING_COUNT].name, nullptr);
    EXPECT_EQ(CameraSettingNames[CAMERA_SETTING_COUNT].key, 0u);
}

TEST_F(AvCameraSettingsTest, ValueTextsParseAndFormatBack) {
    struct Case {
        const char* text;
        uint32_t type;    // stored type, UT_TYPE_NONE: unchanged
        uint32_t u32;     // for u32 and s32
        float f32;        // for floats
        const char* back; // formatted again, or null
    };
    const Case cases[] = {
        {"uint,-1", UT_TYPE_ULONG, 0xFFFFFFFFu, 0, "uint,-1"},
        {"uint,7", UT_TYPE_ULONG, 7, 0, "uint,7"},
        {"int,-12", UT_TYPE_SLONG, uint32_t(-12), 0, "int,-12"},
        {"float,3", UT_TYPE_FLOAT, 0, 3.0f, "float,3.000000"},
        {"idstring,Unknown", UT_TYPE_ULONG, 0xFFFFFFFFu, 0, nullptr},
        {"key,Walk", UT_TYPE_ULONG, UtDictKeyFromName("Walk"), 0, nullptr},
        {"string,WalkCamera", UT_TYPE_STRING, 0, 0, "string,WalkCamera"},
        {"float3.0", UT_TYPE_NONE, 0, 0, nullptr},
        {"bool,1", UT_TYPE_NONE, 0, 0, nullptr},
        {"", UT_TYPE_NONE, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UtDict dict;
        ParseCameraSetting(&dict, "dkCamSpeed", c.text);
        EXPECT_EQ(dict.GetType(dkCamSpeed), c.type);
        if (c.type == UT_TYPE_ULONG) {
            EXPECT_EQ(dict[dkCamSpeed].GetU32Const(), c.u32);
        } else if (c.type == UT_TYPE_SLONG) {
            EXPECT_EQ(uint32_t(dict[dkCamSpeed].GetS32Const()), c.u32);
        } else if (c.type == UT_TYPE_FLOAT) {
            EXPECT_FLOAT_EQ(dict[dkCamSpeed].GetF32Const(), c.f32);
        }
        if (c.back != nullptr) {
            UtString out;
            FormatCameraSetting(&out, &dict, "dkCamSpeed");
            EXPECT_EQ(Text(out), c.back);
        }
    }
    // An unchanged setting keeps its value.
    UtDict dict;
    dict[dkCamSpeed] = UtVariant(2.0f);
    ParseCameraSetting(&dict, "dkCamSpeed", "float3.0");
    EXPECT_FLOAT_EQ(dict[dkCamSpeed].GetF32Const(), 2.0f);
    // Absent, or a type no section keeps: empty.
    UtString out;
    FormatCameraSetting(&out, &dict, "dkCamDistance");
    EXPECT_EQ(Text(out), "");
    dict[dkCamDistance] = UtVariant();
    dict[dkCamDistance].GetUtDict();
    FormatCameraSetting(&out, &dict, "dkCamDistance");
    EXPECT_EQ(Text(out), "");
}

TEST_F(AvCameraSettingsTest, VectorsNeedTheirBrackets) {
    UtDict dict;
    ParseCameraSetting(&dict, "dkCamTargetVelMultiplier", "vector,[1,2,3]");
    ASSERT_EQ(dict.GetType(dkCamTargetVelMultiplier), UT_TYPE_VECTOR3D);
    MpVector3D v = dict[dkCamTargetVelMultiplier].GetMpVector3D();
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    UtString out;
    FormatCameraSetting(&out, &dict, "dkCamTargetVelMultiplier");
    EXPECT_EQ(Text(out), "vector,[1.000000,2.000000,3.000000]");
    // Without brackets: an existing vector stays, an absent one is zero.
    ParseCameraSetting(&dict, "dkCamTargetVelMultiplier", "vector,4,5,6");
    v = dict[dkCamTargetVelMultiplier].GetMpVector3D();
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    UtDict fresh;
    ParseCameraSetting(&fresh, "dkCamTargetVelMultiplier", "vector,4,5,6");
    ASSERT_EQ(fresh.GetType(dkCamTargetVelMultiplier), UT_TYPE_VECTOR3D);
    v = fresh[dkCamTargetVelMultiplier].GetMpVector3D();
    EXPECT_FLOAT_EQ(v.x + v.y + v.z, 0.0f);
}

TEST_F(AvCameraSettingsTest, AStringValueKeepsItsFirst1023Characters) {
    UtDict dict;
    const std::string text = "string," + std::string(2000, 'a');
    ParseCameraSetting(&dict, "dkCamSlotSelected", text.c_str());
    EXPECT_EQ(String(&dict, dkCamSlotSelected), std::string(1023, 'a'));
}

TEST_F(AvCameraSettingsTest, SectionsLoadAndSaveTheSettings) {
    ObCamera* follow = Follow();
    WriteSettings("[Walk]\n"
                  "dkCamSpeed=float,5\n"
                  "dkCamDistance=float,20.5\n"
                  "dkUseWorldOcclusion=uint,1\n"
                  "dkCamTargetVelMultiplier=vector,[1,0,2]\n"
                  "dkCamRotation=bogus\n");
    (*follow)[dkCamRotation] = UtVariant(0.25f);
    LoadCameraSettings(follow, "Walk");
    EXPECT_FLOAT_EQ(Float(follow, dkCamSpeed), 5.0f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 20.5f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamRotation), 0.25f);
    EXPECT_EQ(follow->worldCollision, 1);
    // A null camera or an empty name does nothing.
    LoadCameraSettings(nullptr, "Walk");
    LoadCameraSettings(follow, "");
    SaveCameraSettings(follow, "");

    SaveCameraSettings(follow, "Copy");
    const std::string saved = Settings();
    EXPECT_NE(saved.find("[Copy]"), std::string::npos);
    EXPECT_NE(saved.find("dkCamSpeed=float,5.000000"), std::string::npos);
    EXPECT_NE(saved.find("dkUseWorldOcclusion=uint,1"), std::string::npos);
    EXPECT_NE(saved.find("dkCamTargetVelMultiplier=vector,[1.000000,0.000000,2.000000]"),
              std::string::npos);
    // Read back into another dictionary, the same values.
    ObBase* other = Object();
    LoadCameraSettings(other, "Copy");
    EXPECT_FLOAT_EQ(Float(other, dkCamDistance), 20.5f);
    EXPECT_EQ(U32(other, dkUseWorldOcclusion), 1u);

    // Applying selects the section with its precision.
    WriteSettings(Settings() + "[Rail]\ndkCamPrecision=float,0.75\ndkUseWorldOcclusion=uint,0\n");
    FollowAvatar(follow);
    ApplyCameraSettings("Rail", false, true);
    EXPECT_EQ(String(follow, dkCamSlotSelected), "Rail");
    EXPECT_FLOAT_EQ(Float(follow, dkCamSlotPrecision), 0.75f);
    EXPECT_EQ(follow->worldCollision, 0);
    EXPECT_FALSE(Snapped(follow));
    ApplyCameraSettings("Walk", true, false);
    EXPECT_EQ(String(follow, dkCamSlotSelected), "Rail");
    EXPECT_TRUE(Snapped(follow));
}

TEST_F(AvCameraSettingsTest, TheLevelSectionIsTheOneNamedWithTheLevelsNumber) {
    ObCamera* follow = Follow();
    WriteSettings("[Elsewhere]\ndkCamDistance=float,1\n"
                  "[Beach]\ndkCamDistance=float,3\n"
                  "[Meadow]\ndkCamDistance=float,4\ndkCamPrecision=float,0.5\n"
                  "[Meadow2]\ndkCamDistance=float,5\n");
    // Nothing names the level yet.
    LoadLevelCameraSettings(follow);
    EXPECT_FALSE(follow->HasKey(dkCamSlotSelected));
    EXPECT_FALSE(follow->HasKey(dkCamDistance));
    // "Beach" names another level; "Meadow" and "Meadow2" this one.
    LoadNames({{UtDictKeyFromName("Beach"), 3},
               {UtDictKeyFromName("Meadow"), RsResourceManager::GetCurrentLevelID()},
               {UtDictKeyFromName("Meadow2"), RsResourceManager::GetCurrentLevelID()}});
    LoadLevelCameraSettings(follow);
    EXPECT_EQ(String(follow, dkCamSlotSelected), "Meadow");
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 4.0f);
    EXPECT_FLOAT_EQ(Float(follow, dkCamSlotPrecision), 0.5f);

    // The precision comes back from the section, else 0.9.
    CurrentCamera = follow;
    (*follow)[dkCamPrecision] = UtVariant(0.1f);
    RestoreCameraPrecision();
    EXPECT_FLOAT_EQ(Float(follow, dkCamPrecision), 0.5f);
    follow->Erase(dkCamSlotSelected);
    RestoreCameraPrecision();
    EXPECT_FLOAT_EQ(Float(follow, dkCamPrecision), 0.9f);
    CurrentCamera = nullptr;
}

TEST_F(AvCameraSettingsTest, ASettingsObjectAppliesItsSectionOnce) {
    ObCamera* follow = Follow();
    WriteSettings("[Zip]\ndkCamDistance=float,7\n[Slide]\ndkCamDistance=float,9\n");
    ObBase* zip = Object();
    zip->instanceKey = 0x1234;
    UtVariant name;
    name.SetString(UtString("Zip"));
    (*zip)[dkCamSettingsDict] = name;

    (*follow)[dkCamNextSettingsObj] = UtVariant(uint32_t(zip->GetID()));
    EXPECT_EQ(FollowCameraProc(follow, 0), 1101);
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 7.0f);
    EXPECT_EQ(U32(follow, dkCamSettingsObj), 0x1234u);
    EXPECT_EQ(U32(follow, dkCamNextSettingsObj), 0xFFFFFFFFu);

    // The object in use again: not applied a second time.
    (*follow)[dkCamDistance] = UtVariant(1.0f);
    (*follow)[dkCamNextSettingsObj] = UtVariant(uint32_t(zip->GetID()));
    FollowCameraProc(follow, 0);
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 1.0f);

    // Another object, but an engagement holds a character: pending.
    ObBase* slide = Object();
    slide->instanceKey = 0x5678;
    name.SetString(UtString("Slide"));
    (*slide)[dkCamSettingsDict] = name;
    (*follow)[dkCamNextSettingsObj] = UtVariant(uint32_t(slide->GetID()));
    EngagementInterface engagement;
    CurrentEngagementInterface = &engagement;
    GsStandinSetAnswer("EngagementInterface::IsEngaged", 1);
    FollowCameraProc(follow, 0);
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 1.0f);
    GsStandinSetAnswer("EngagementInterface::IsEngaged", 0);
    FollowCameraProc(follow, 0);
    EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), 9.0f);
    EXPECT_EQ(U32(follow, dkCamSettingsObj), 0x5678u);
    CurrentEngagementInterface = nullptr;

    // Snap moves the camera even for an object without a section.
    FollowAvatar(follow);
    ApplyCameraSettingsObject(Object(), true);
    EXPECT_TRUE(Snapped(follow));
}

TEST_F(AvCameraSettingsTest, TheCameraCheatLoadsAndSavesSlots) {
    ObCamera* follow = Follow();
    WriteSettings("[CameraSlot3]\ndkCamDistance=float,33\ndkCamPrecision=float,0.3\n");
    Keys keys;
    struct Case {
        const char* name;
        uint32_t cheats;
        uint32_t held; // 0: none
        bool digit;
        bool acts;
    };
    const Case cases[] = {
        {"digit alone", CheatCamera, 0, true, false},
        {"cheat off", 0, 0x09, true, false},
        {"no digit", CheatCamera, 0x09, false, false},
        {"tab and 3", CheatCamera, 0x09, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostBeepClearLog();
        follow->Erase(dkCamSlotSelected);
        (*follow)[dkCamDistance] = UtVariant(1.0f);
        CheatFlags = c.cheats;
        keys.Poll({});
        if (c.held != 0)
            keys.Poll({c.held});
        if (c.digit) {
            if (c.held != 0)
                keys.Poll({c.held, 0x33});
            else
                keys.Poll({0x33});
        }
        EXPECT_EQ(FollowCameraProc(follow, 0), 1101);
        EXPECT_EQ(HostBeepLog().size(), c.acts ? 1u : 0u);
        EXPECT_FLOAT_EQ(Float(follow, dkCamDistance), c.acts ? 33.0f : 1.0f);
        EXPECT_EQ(String(follow, dkCamSlotSelected), c.acts ? "CameraSlot3" : "(none)");
    }
    ASSERT_EQ(HostBeepLog().size(), 1u);
    EXPECT_EQ(HostBeepLog()[0].frequency, 750u);
    EXPECT_EQ(HostBeepLog()[0].duration, 300u);
    EXPECT_FLOAT_EQ(Float(follow, dkCamSlotPrecision), 0.3f);

    // Caps Lock and 3 saves the camera into the slot.
    (*follow)[dkCamDistance] = UtVariant(44.0f);
    keys.Poll({});
    keys.Poll({0x14});
    keys.Poll({0x14, 0x33});
    FollowCameraProc(follow, 0);
    EXPECT_NE(Settings().find("dkCamDistance=float,44.000000"), std::string::npos);
    EXPECT_EQ(HostBeepLog().size(), 2u);
}

namespace {

// A table record of the camera table's ten columns: the instance-name key,
// six unused signed columns, then offset, view direction and up vectors.
struct FramingRow {
    uint32_t key;
    MpVector3D offset, direction, up;
};
ArchiveBytes CameraTableRecord(const std::vector<FramingRow>& rows) {
    constexpr uint32_t kColumns = 10;
    const uint32_t n = uint32_t(rows.size());
    ArchiveBytes t;
    t.U32(kColumns).U32(0).U8(1).U8(0).U8(0).U8(0); // big-endian
    t.U32(0).U32(UT_TYPE_ULONG).U32(16 + 4 * n).U32(n);
    for (const FramingRow& row : rows)
        t.U32(row.key);
    t.U32(0);
    for (uint32_t c = 1; c < 7; ++c) {
        t.U32(0).U32(UT_TYPE_SLONG).U32(16 + 4 * n).U32(n);
        for (uint32_t i = 0; i < n; ++i)
            t.U32(0);
        t.U32(0);
    }
    for (int v = 0; v < 3; ++v) {
        t.U32(0).U32(UT_TYPE_VECTOR3D).U32(16 + 12 * n).U32(n);
        for (const FramingRow& row : rows) {
            const MpVector3D& x = v == 0 ? row.offset : v == 1 ? row.direction : row.up;
            t.F32(x.x).F32(x.y).F32(x.z);
        }
        t.U32(0);
    }
    return t;
}

} // namespace

// The level's camera table frames objects for the overview camera.
using AvCameraTableTest = AvCameraSettingsTest;

TEST_F(AvCameraTableTest, ARowFramesTheObjectTurnedWithIt) {
    const uint32_t kTable = 0x81C00000;
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord(
        "TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
        {CameraTableRecord(
            {{0x1111, MpVector3D(0, 5, 0), MpVector3D(0, 0, 1), MpVector3D(0, 1, 0)},
             {0x4242, MpVector3D(0, 0, 0), MpVector3D(0, 0, 1), MpVector3D(0, 1, 0)}})});
    archive.EndChunk();
    ASSERT_TRUE(archive.Save(box.App() + "/Table.qvr"));
    ASSERT_GE(RsResourceManager::LoadResourceFile("Table.qvr"), 0);

    ObCamera* overview = Camera(OVERVIEW_CAMERA_ID);
    InitGameCamera(kTable);
    ObPosition* object = RsResourceManager::CreatePositionObject();
    objects_.push_back(object);
    object->instanceKey = 0x4242;
    object->SetPosition(MpVector3D(3, 4, 5), OB_SPACE_WORLD);
    object->SetOrientation(MpVector3D(1, 0, 0), MpVector3D(0, 1, 0));
    FocusCameraOnObject(object);
    const MpVector3D at = overview->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_NEAR(at.x, 3.0f, 1e-4f);
    EXPECT_NEAR(at.y, 4.0f, 1e-4f);
    EXPECT_NEAR(at.z, 5.0f, 1e-4f);
    const MpVector3D facing = overview->GetOrientationAtVec();
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f);
    EXPECT_NEAR(facing.z, 0.0f, 1e-4f);
}
