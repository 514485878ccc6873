// Operations of the object behaviours: the quest level parameters, the
// interactive state of house objects, a spline's end point and spawning on
// splines.
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_object_behaviours.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_table.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the object behaviours' free functions against small worlds built in memory and checks what
// they leave in parameter records, object values and child lists. The fixture supplies a scene, a
// sandboxed file tree and an open user record, and the tests fill these before calling the
// operation: level rows go to a file, marks and the player's level go to the user record, and jump
// pad targets go to an archive. Inputs that must have no effect, such as null objects, absent rows
// and unknown ids, are checked beside the working ones.
const UtKeyId tsQuestLevelParams = UtDictKeyConst("tsQuestLevelParams");
const UtKeyId tsQuest = UtDictKeyConst("tsQuest");
const UtKeyId tfExp = UtDictKeyConst("tfExp");
const UtKeyId dkInteractive = UtDictKeyConst("dkInteractive");

// A level's parameters: a record whose tfExp is the given number.
FlatContainer Params(uint32_t experience) {
    FlatContainer params("Params");
    params.Field("tfExp", FlatValue::U32(experience));
    return params;
}

// Gives a test its own user record and file tree on top of the scene. SetUp opens the user last,
// because the helpers below store values through the global record. TearDown destroys that record
// first and the scene last, the reverse of how they were made.
class GsBehaviourOpsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        GsStandinLogStart();
        EvEventManager::Tick(0);
        ASSERT_TRUE(box_.Ready());
        box_.Tree().MakeDir("installed");
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
    }
    void TearDown() override {
        DestroyGlobalTUTREC();
        GsStandinLogStop();
        SceneTest::TearDown();
    }
    // "levelData.utd" with "tsQuestLevel" rows of experience 10, 20, 30
    // (and a "tsQuest" record of 100 + the experience).
    void WriteLevelData() {
        // Row r describes level r + 1, so the row for level 2 is row 1 and holds 20 in
        // tsQuestLevelParams and 120 in tsQuest. The two columns never share a number, so a result
        // also tells which column was read.
        FlatContainer root;
        FlatContainer& levels = root.Child("tsQuestLevel");
        for (uint32_t row = 0; row < 3; ++row) {
            levels.Cell(row, "tsQuestLevelParams", Params(10 * (row + 1)));
            levels.Cell(row, "tsQuest", Params(100 + 10 * (row + 1)));
        }
        ASSERT_TRUE(root.Ok());
        ASSERT_TRUE(root.Save(box_.Tree().At("installed/levelData.utd")));
    }
    // The child's status record with the player's level.
    static void SetPlayerLevel(uint32_t level) {
        // The level is stored inside a whole status record, so each call replaces the one from the
        // case before. Level 0 is stored too, and the cases use it for a player without a usable
        // level.
        UtData status;
        status.SetValue(nullptr, UtDictKeyConst("dkLevel"), UtVariant(level), -1);
        ASSERT_TRUE(GetGlobalTUTREC()->SetUserValue(UtString(""), UtString("AvatarStatus"),
                                                    UtVariant(status), -1, false));
    }
    static uint32_t Experience(UtData& params) {
        UtVariant out;
        params.GetValue(nullptr, tfExp, out, -1);
        return out.GetU32Const();
    }

    // As a member it exists before SetUp runs, which is why SetUp can ask whether it is ready. The
    // path setting points at the "installed" directory, and WriteLevelData must save there for the
    // loader to find the file.
    LocationSandbox box_{"[R0Loc]\nDynamicPath2=@/installed\n"};
};

} // namespace

TEST_F(GsBehaviourOpsTest, QuestLevelParametersComeFromTheLevelsRow) {
    UtData out;
    // No file: nothing.
    EXPECT_FALSE(LoadQuestLevelParams(out, tsQuestLevelParams, 2));
    // The file is written only after the failed call above, so the cases below also show that an
    // earlier miss does not stop a later load.
    WriteLevelData();

    struct Case {
        int32_t level;
        uint32_t playerLevel;
        UtKeyId column;
        bool found;
        uint32_t experience;
    };
    // A positive level picks row level - 1; zero or less falls back to the player's stored level.
    // With level 3 and player level 1 the result is 30 from row 2, not 10 from row 0. Level 4
    // would need row 3, but the rows end at 2.
    const Case cases[] = {
        {2, 0, tsQuestLevelParams, true, 20}, // row 1
        {1, 0, tsQuest, true, 110},
        {3, 1, tsQuestLevelParams, true, 30}, // the given level wins
        {0, 3, tsQuestLevelParams, true, 30}, // the player's level
        {-1, 1, tsQuestLevelParams, true, 10},
        {0, 0, tsQuestLevelParams, false, 0}, // no level at all
        {4, 0, tsQuestLevelParams, false, 0}, // no such row
        {1, 0, UtDictKeyConst("tsOther"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.playerLevel);
        SetPlayerLevel(c.playerLevel);
        UtData params;
        // 7 occurs in no row, so finding it afterwards proves that a failed load wrote nothing
        // into the caller's record.
        params.SetValue(nullptr, tfExp, UtVariant(7u), -1);
        EXPECT_EQ(LoadQuestLevelParams(params, c.column, c.level), c.found);
        EXPECT_EQ(Experience(params), c.found ? c.experience : 7u); // untouched on failure
    }
}

TEST_F(GsBehaviourOpsTest, AHouseObjectStaysInteractiveOnlyWithTheChildsMark) {
    struct Case {
        const char* name;
        bool stored;
        UtVariant mark;
        bool keeps;
    };
    const Case cases[] = {
        {"no mark", false, UtVariant(1u), false},
        {"mark 1", true, UtVariant(1u), true},
        {"mark 0", true, UtVariant(0u), false},
    };
    // The key goes up before each case, so a mark stored for one object cannot be found by the
    // next.
    uint32_t nameKey = 0x5150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObBase object;
        object.instanceKey = ++nameKey;
        // Starting from 1 makes a final 0 the work of the check and not a default value.
        object[dkInteractive].SetU32(1);
        if (c.stored) {
            ASSERT_TRUE(GetGlobalTUTREC()->SetUserValueById(UtString("Interactive"), nameKey,
                                                            c.mark, -1, false));
        }
        CheckInteractiveState(&object);
        EXPECT_EQ(object[dkInteractive].GetU32Const(), c.keeps ? 1u : 0u);
    }
    CheckInteractiveState(nullptr);
}

TEST_F(GsBehaviourOpsTest, ASplinesEndPointMovesToTheRightOfItsLastDirection) {
    // A straight spline from the origin to (0, 2, 10): its last direction,
    // made level, is +z; right of it is +x.
    const float points[] = {0, 0, 0, 0, 2, 10};
    const float parameters[] = {0, 1};
    R0Spline* path = R0SplineCreate(2, points, nullptr, parameters, 0, 10);
    ASSERT_NE(path, nullptr);
    // Both tangents of both keys equal the chord, so the curve ends in direction (0, 2, 10).
    // Dropping the height and normalising gives the expected (0, 0, 1).
    for (uint32_t i = 0; i < 2; ++i)
        path->keys[i].position->inTangent = path->keys[i].position->outTangent =
            MpVector3D(0, 2, 10);
    ObSpline spline;
    spline.spline = path;
    MpVector3D out, direction;
    SplineEndPointWithOffset(out, &spline, 3.0f, direction);
    EXPECT_NEAR(direction.x, 0.0f, 1e-4f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(direction.z, 1.0f, 1e-4f);
    // Only the distance of 3 is compared here, not the sign. The height stays 2 because the offset
    // is level, and the call with -3 below must land on the opposite side.
    EXPECT_NEAR(std::fabs(out.x), 3.0f, 1e-3f);
    EXPECT_NEAR(out.y, 2.0f, 1e-3f);
    EXPECT_NEAR(out.z, 10.0f, 1e-3f);
    MpVector3D left;
    SplineEndPointWithOffset(left, &spline, -3.0f, direction);
    EXPECT_NEAR(left.x, -out.x, 1e-3f);
}

TEST_F(GsBehaviourOpsTest, SpawnedChildrenGoFirstIntoTheSplinesList) {
    const float points[] = {0, 0, 0, 20, 0, 0};
    const float parameters[] = {0, 1};
    R0Spline* path = R0SplineCreate(2, points, nullptr, parameters, 0, 20);
    ASSERT_NE(path, nullptr);
    for (uint32_t i = 0; i < 2; ++i)
        path->keys[i].position->inTangent = path->keys[i].position->outTangent =
            MpVector3D(20, 0, 0);
    // The test never deletes the spline; it ends it with Kill and then runs one more frame.
    ObSpline* spline = new ObSpline();
    spline->spline = path;
    ASSERT_EQ(EvEventManager::ActivateObject(spline), 1000);

    // The built-in positioned object's record makes a child; a record that
    // is not positioned makes none.
    ObPosition* first = SpawnChildObject(spline, RS_BUILTIN_POSITION_ID);
    ObPosition* second = SpawnChildObject(spline, RS_BUILTIN_POSITION_ID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SpawnChildObject(spline, RS_BUILTIN_BASE_ID), nullptr);
    EXPECT_EQ(SpawnChildObject(nullptr, RS_BUILTIN_POSITION_ID), nullptr);
    EXPECT_EQ(first->GetParent(), spline);
    EXPECT_NE(first->behaviours, nullptr);
    const UtTable& ids = (*spline)[GsAppKeys::dkChildren].GetUtTable();
    // The two refused spawns came before this count, so 2 also shows that they added no row. The
    // newest child is in row 0.
    ASSERT_EQ(ids.GetRowCount(), 2u);
    uint32_t id = 0;
    ASSERT_EQ(UtTable::GetU32(&ids, 0, 0, &id), 0);
    EXPECT_EQ(int32_t(id), second->GetID());
    ASSERT_EQ(UtTable::GetU32(&ids, 1, 0, &id), 0);
    EXPECT_EQ(int32_t(id), first->GetID());

    // They move along it at dkSpeed (5.0 by default) per second.
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_GE(Frame(), 0);
    // Ten frames of 16 ms make 0.16 s, and at 5.0 per second that is 0.8 along x. The tolerance of
    // 0.05 is less than the 0.08 covered in one frame, so a lost frame would fail.
    EXPECT_NEAR(first->GetPositionVec(OB_SPACE_WORLD).x, 5.0f * 0.16f, 0.05f);
    spline->Kill();
    EXPECT_GE(Frame(), 0);
}

namespace {

// A data table of two unsigned 32-bit columns (instance name key, target
// id), stored big-endian as the archives keep it.
ArchiveBytes PadTable(const std::vector<std::pair<uint32_t, uint32_t>>& rows) {
    // Values are written column by column: all the name keys, then all the target ids. A column's
    // third word is 16 + 4 per row, 28 for three rows, which is the size of its four leading words
    // and its values together.
    ArchiveBytes t;
    t.U32(2).U32(0).U8(1).U8(0).U8(0).U8(0);
    for (uint32_t c = 0; c < 2; ++c) {
        t.U32(0).U32(UT_TYPE_ULONG).U32(16 + 4 * uint32_t(rows.size())).U32(uint32_t(rows.size()));
        for (const auto& row : rows)
            t.U32(c == 0 ? row.first : row.second);
        t.U32(0);
    }
    return t;
}

} // namespace

TEST_F(GsBehaviourOpsTest, JumpPadsTakeTheirTargetsFromTheGroupsTable) {
    constexpr uint32_t kPadTable = 0x81C00000; // the archive's first kept table
    const UtKeyId dkJumpPadTarget = UtDictKeyConst("dkJumpPadTarget");
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("TbFm", RsFormTypeGetVersion(RsFourCC("TbFm")), RS_CLASS_GLOBAL_KEPT, 0,
                       {PadTable({{UtDictKeyFromName("PadA"), 0x01000101},
                                  {UtDictKeyFromName("Nobody"), 0x01000109},
                                  {UtDictKeyFromName("PadB"), 0x01000102}})});
    archive.EndChunk();
    // Saved in the application directory, because the load below gives only the bare file name.
    ASSERT_TRUE(archive.Save(box_.App() + "/pads.qvr"));
    ASSERT_GE(RsResourceManager::LoadResourceFile("pads.qvr"), 0);

    ObBase group;
    ObPosition a, b, other;
    // Rows are matched to children by this key, so it must be made from the same names as the
    // table's first column. PadC has no row, and the row "Nobody" has no child.
    a.instanceKey = UtDictKeyFromName("PadA");
    b.instanceKey = UtDictKeyFromName("PadB");
    other.instanceKey = UtDictKeyFromName("PadC");
    a[dkJumpPadTarget] = UtVariant(2.5f); // replaced, type and all
    other[dkJumpPadTarget] = UtVariant(uint32_t(0x01000105));
    for (ObPosition* pad : {&a, &b, &other})
        group.AddChild(pad);
    const auto targets = [&] {
        std::vector<uint32_t> out;
        for (ObPosition* pad : {&a, &b, &other}) {
            const auto it = pad->Find(dkJumpPadTarget);
            // Tells three states apart in one number: 0 for no value, 1 for a value of another
            // type, otherwise the target itself. Before the table is applied this gives 1 for the
            // float on the first pad and 0 for the second.
            out.push_back(it == pad->end()                        ? 0u
                          : it->second.GetType() == UT_TYPE_ULONG ? it->second.GetU32Const()
                                                                  : 1u);
        }
        return out;
    };

    // Without a table of the group's, or with an id naming none, nothing.
    SetJumpPadTargets(&group);
    SetJumpPadTargets(nullptr);
    group[dkJumpPadTarget] = UtVariant(kPadTable + 1);
    SetJumpPadTargets(&group);
    EXPECT_EQ(targets(), (std::vector<uint32_t>{1, 0, 0x01000105}));

    // Each row's child takes its target; a row naming no child and a child
    // no row names change nothing.
    group[dkJumpPadTarget] = UtVariant(kPadTable);
    SetJumpPadTargets(&group);
    EXPECT_EQ(targets(), (std::vector<uint32_t>{0x01000101, 0x01000102, 0x01000105}));
    // The group is declared before the pads and so is destroyed after them; taking them out first
    // keeps it from holding children that are already gone.
    for (ObPosition* pad : {&a, &b, &other})
        group.RemoveChild(pad);
}
