// Group objects: the member list beside the children queue (stable indexes,
// emptied entries, lookups by key and name), the attachments that list a
// member once, and the members made from the record's group data.
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_group.h"
#include "engine/util/ut_endian.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/location_sandbox.h"
#include "tools/content/archive_writer.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kGroups = 0x82600000u;  // kept global "GrFm" records

// A positioned object with an instance-name key.
std::unique_ptr<ObPosition> Keyed(uint32_t key) {
    auto object = std::make_unique<ObPosition>();
    object->instanceKey = key;
    return object;
}

class ObGroupTest : public SceneTest {};

TEST_F(ObGroupTest, MembersKeepTheirIndexesAndAreFoundByKeyAndName) {
    ObGroup group;
    EXPECT_EQ(group.GetClassMask(), 0x2010u);
    UtString named("rabbit");
    const uint32_t rabbit = UtDictKeyFromString(named);
    std::unique_ptr<ObPosition> first = Keyed(rabbit), second = Keyed(0x77), third = Keyed(rabbit);
    int32_t index = 9;
    for (ObPosition* member : {first.get(), second.get(), third.get()}) {
        const int32_t expected = int32_t(group.GetMemberCount());
        EXPECT_EQ(group.AddMember(member, &index), OB_RESULT_LATER);
        EXPECT_EQ(index, expected);
        EXPECT_TRUE(member->InheritsTransform());
        EXPECT_EQ(member->GetParent(), &group);
    }
    EXPECT_EQ(group.GetChildCount(), 3u);

    // Two members of one key: the later one.
    EXPECT_EQ(group.FindMemberByID(rabbit, &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(group.FindMemberByName(named, &index), 0);
    EXPECT_EQ(index, 2);
    index = 9;
    EXPECT_EQ(group.FindMemberByID(0x1234, &index), -5);
    EXPECT_EQ(group.FindMemberByName(UtString(""), &index), -3);
    EXPECT_EQ(index, 9);

    // Removing keeps the other indexes and the emptied entry's count.
    EXPECT_EQ(group.RemoveChild(third.get()), OB_RESULT_REMOVED);
    EXPECT_EQ(third->GetParent(), nullptr);
    EXPECT_EQ(group.GetMemberCount(), 3u);
    EXPECT_EQ(group.GetMemberAt(2), nullptr);
    EXPECT_EQ(group.GetMemberAt(1), second.get());
    EXPECT_EQ(group.FindMemberByID(rabbit, &index), 0);
    EXPECT_EQ(index, 0);

    // Leaving for another parent empties the entry as well.
    ObPosition other;
    EXPECT_EQ(second->SetParent(&other), OB_RESULT_LATER);
    EXPECT_EQ(group.GetMemberAt(1), nullptr);
    EXPECT_EQ(group.GetMemberCount(), 3u);
    EXPECT_EQ(group.GetChildCount(), 1u);
    other.RemoveChild(second.get());

    // Out of range: -6 (out untouched) and null.
    ObPosition* out = first.get();
    const int32_t outside[] = {-1, 3, 100};
    for (int32_t i : outside) {
        EXPECT_EQ(group.GetMember(i, &out), -6) << i;
        EXPECT_EQ(group.GetMemberAt(i), nullptr) << i;
    }
    EXPECT_EQ(out, first.get());
    EXPECT_EQ(group.GetMember(2, &out), 0);
    EXPECT_EQ(out, nullptr);
    group.RemoveChild(first.get());
}

TEST_F(ObGroupTest, EveryWayInListsAMemberOnce) {
    ObGroup group;
    ObPosition byAttach, byParent, byAt, byAdd;
    int32_t index = 9;
    EXPECT_EQ(group.AddMemberAt(&byAt, MpVector3D(1, 2, 3), &index), OB_RESULT_LATER);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(byAt.InheritsTransform());
    EXPECT_FLOAT_EQ(byAt.GetPositionVec(OB_SPACE_LOCAL).y, 2);
    // The positioned object's own calls reach the group's overrides.
    ObPosition& asPosition = group;
    EXPECT_EQ(asPosition.AttachChildAt(&byAttach, MpVector3D(0, 5, 0)), OB_RESULT_LATER);
    EXPECT_FLOAT_EQ(byAttach.GetPositionVec(OB_SPACE_LOCAL).y, 5);
    EXPECT_EQ(byParent.SetParent(&group), OB_RESULT_LATER);
    EXPECT_EQ(group.AddMember(&byAdd, &index), OB_RESULT_LATER);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(group.GetMemberCount(), 4u);
    EXPECT_EQ(group.GetChildCount(), 4u);
    const ObPosition* expected[] = {&byAt, &byAttach, &byParent, &byAdd};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(group.GetMemberAt(i), expected[i]) << i;

    // A failed attachment lists nothing; a null object is an entry of its own.
    EXPECT_EQ(group.AddMember(&byAdd, &index), OB_ERROR_ALREADY_QUEUED);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(group.AddMember(nullptr, &index), 0);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(group.GetMemberCount(), 5u);

    // A child that is not positioned is a child only.
    ObBase plain;
    EXPECT_EQ(group.AddChild(&plain), OB_RESULT_LATER);
    EXPECT_EQ(group.GetChildCount(), 5u);
    EXPECT_EQ(group.GetMemberCount(), 5u);
    for (ObBase* child : std::vector<ObBase*>{&byAt, &byAttach, &byParent, &byAdd, &plain})
        group.RemoveChild(child);
}

TEST_F(ObGroupTest, ManyMembersGrowTheList) {
    ObGroup group;
    std::vector<std::unique_ptr<ObPosition>> members;
    for (uint32_t i = 0; i < 40; ++i) {
        members.push_back(Keyed(i));
        int32_t index = -1;
        ASSERT_EQ(group.AddMember(members.back().get(), &index), OB_RESULT_LATER);
        ASSERT_EQ(index, int32_t(i));
    }
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(group.GetMemberAt(int32_t(i)), members[i].get());
    for (auto& member : members)
        group.RemoveChild(member.get());
}

// A member killed while in the group is taken out by the walk through the
// group's removal: its entry is emptied before it is freed (the sanitizer
// would report a later read of a freed member).
TEST_F(ObGroupTest, AMemberKilledInTheWalkLeavesAnEmptyEntry) {
    ObGroup* group = new ObGroup;
    ObPosition* member = Position();
    ObPosition* stays = Position();
    ASSERT_TRUE(member && stays);
    ASSERT_EQ(group->AddMember(member, nullptr), OB_RESULT_LATER);
    ASSERT_EQ(group->AddMember(stays, nullptr), OB_RESULT_LATER);
    ASSERT_EQ(EvEventManager::ActivateObject(group), OB_RESULT_LATER);
    EXPECT_EQ(member->Kill(), OB_RESULT_LATER);
    Frame();
    EXPECT_EQ(group->GetMemberAt(0), nullptr);
    EXPECT_EQ(group->GetMemberAt(1), stays);
    EXPECT_EQ(group->GetMemberCount(), 2u);
    int32_t index = -1;
    EXPECT_EQ(group->FindMemberByID(stays->GetIDKey(), &index), 0);
    EXPECT_EQ(index, 1);
    group->Kill();
    Frame();
}

// Class data of the class with its defaults, stored big-endian.
std::vector<uint8_t> StoredClassData(uint16_t objectClass) {
    const RsObjResInt* info = RsObjResIntGet(objectClass);
    std::vector<uint8_t> data(info->GetDataSize());
    info->InitDefaults(data.data());
    info->Convert(data.data(), &g_UtEndianNToB);
    return data;
}

// An object record: header, class data, the references.
ArchiveBytes ObjectRecord(uint16_t objectClass, const std::vector<uint32_t>& groups) {
    ArchiveBytes e;
    e.U16(objectClass).U16(0).U16(uint16_t(groups.size())).U16(0).U32(0).U32(0);
    e.Raw(StoredClassData(objectClass));
    for (uint32_t id : groups)
        e.FourCC("GrFm").U32(id).U32(0);
    return e;
}

// Group data: members of record 2 (a positioned object) with their keys.
ArchiveBytes GroupData(const std::vector<uint32_t>& keys) {
    ArchiveBytes g;
    g.U32(uint32_t(keys.size())).U32(0).U32(0);
    for (uint32_t key : keys)
        g.U32(kObjects | 2).U16(0).U16(0).U32(0).U32(key).U32(0).U32(0).F32(0);
    return g;
}

class ObGroupRecordTest : public SceneTest {
  protected:
    // Records 0 and 1: groups whose second or only reference names group
    // data 0 (record 0's first reference, the collision model's place, an
    // empty group that is no volume); record 2 a positioned object.
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(sandbox.Ready());
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {ObjectRecord(RS_OBJ_GROUP, {kGroups | 1, kGroups}),
                            ObjectRecord(RS_OBJ_GROUP, {kGroups}),
                            ObjectRecord(RS_OBJ_POSITION, {})});
        archive.FormRecord("GrFm", RsFormTypeGetVersion(RsFourCC("GrFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {GroupData({0x51, 0x52, 0x51}), GroupData({})});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    ObGroup* Made(uint32_t n) {
        ObBase* object = nullptr;
        EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects | n, nullptr, &object), 0);
        return dynamic_cast<ObGroup*>(object);
    }
    LocationSandbox sandbox;
};

TEST_F(ObGroupRecordTest, TheSecondReferenceGivesTheMembersEachListedOnce) {
    ObGroup* group = Made(0);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetMemberCount(), 3u);
    EXPECT_EQ(group->GetChildCount(), 3u);
    const uint32_t keys[] = {0x51, 0x52, 0x51};
    for (int32_t i = 0; i < 3; ++i) {
        ObPosition* member = group->GetMemberAt(i);
        ASSERT_NE(member, nullptr) << i;
        EXPECT_EQ(member->GetIDKey(), keys[i]);
        EXPECT_EQ(member->GetParent(), group);
        EXPECT_TRUE(member->InheritsTransform());
        EXPECT_EQ(RsResourceManager::GetObject(member->GetID()), member);
    }
    int32_t index = -1;
    EXPECT_EQ(group->FindMemberByID(0x51, &index), 0);
    EXPECT_EQ(index, 2);
    group->Kill(); // the members go with it

    // A record with one reference lists no members.
    ObGroup* single = Made(1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetMemberCount(), 0u);
    EXPECT_EQ(single->GetChildCount(), 0u);
    single->Kill();
}

} // namespace
