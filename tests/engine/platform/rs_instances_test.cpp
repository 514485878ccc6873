#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/mg_message_manager.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_extension_manager.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_group.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_world.h"
#include "engine/util/ut_endian.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/engine/platform/rs_level_test_util.h"
#include "tests/support/bounded_wait.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/trace_capture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kGroups = 0x82600000u;  // kept global "GrFm" records
constexpr uint32_t kVolumes = 0x80010000u; // kept global "PtFm" records, prepared

// Element numbers of the global object records, one per class used.
enum : uint32_t {
    kBase = 0,
    kPosition = 1,
    kCamera = 2,
    kWorld = 3,
    kSpline = 4,
    kDraw = 5,
    kGroup = 6,
};
const uint16_t kClasses[] = {RS_OBJ_BASE,   RS_OBJ_POSITION, RS_OBJ_CAMERA, RS_OBJ_WORLD,
                             RS_OBJ_SPLINE, RS_OBJ_DRAW,     RS_OBJ_GROUP};

// Class data of a class with its defaults and an update priority, stored
// big-endian.
std::vector<uint8_t> StoredClassData(uint16_t objectClass, uint16_t priority) {
    const RsObjResInt* info = RsObjResIntGet(objectClass);
    std::vector<uint8_t> data(info->GetDataSize());
    info->InitDefaults(data.data());
    RsWriteU16(data.data() + 2, priority);
    info->Convert(data.data(), &g_UtEndianNToB);
    return data;
}

// An object record of the class; the group's references are a bounds
// record and group record 0, whose members it is made with.
ArchiveBytes ObjectRecord(uint16_t objectClass, uint16_t priority) {
    const bool group = objectClass == RS_OBJ_GROUP;
    ArchiveBytes element;
    element.U16(objectClass).U16(0).U16(group ? 2 : 0).U16(0).U32(0).U32(0);
    element.Raw(StoredClassData(objectClass, priority));
    if (group)
        element.FourCC("PtFm").U32(kVolumes).U32(0).FourCC("GrFm").U32(kGroups).U32(0);
    return element;
}

ArchiveBytes VolumeRecord() {
    BoundsShape sphere;
    sphere.kind = 1;
    sphere.radius = 1;
    ArchiveBytes raw(false);
    raw.Raw(BoundsRecordWriter(sphere).Bytes());
    return raw;
}

struct Member {
    uint32_t object;
    uint16_t flags = 0;
    uint32_t instance = 0;
    uint32_t key = 0;
    uint32_t parent = 0;
    uint32_t node = 0;
    float place = 0;
    std::vector<uint8_t> classData = {};
    uint16_t objectClass = 0; // of the class data
};

Member Own(Member member, uint16_t objectClass, uint16_t priority) {
    member.flags |= RS_MEMBER_HAS_DATA;
    member.objectClass = objectClass;
    member.classData = StoredClassData(objectClass, priority);
    return member;
}

void PutMember(ArchiveBytes& bytes, const Member& m) {
    bytes.U32(m.object).U16(m.objectClass).U16(m.flags).U32(m.instance).U32(m.key);
    bytes.U32(m.parent).U32(m.node).F32(m.place).Raw(m.classData);
}

// An instance list of the members.
std::vector<uint8_t> InstanceList(const std::vector<Member>& members) {
    ArchiveBytes list;
    for (const Member& m : members) {
        list.FourCC("ObIn").U32(RS_MEMBER_SIZE + uint32_t(m.classData.size()));
        PutMember(list, m);
    }
    return list.Bytes();
}

ObjectBinding Binding(uint32_t key, uint32_t userValue) {
    return ObjectBinding{key, nullptr, nullptr, userValue, nullptr};
}

constexpr uint16_t kLevel = 3;

class RsInstancesTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        globalRecords[0] = Binding(kObjects + kBase, 77);
        globalInstances[0] = Binding(0x00D00003u, 33); // a level id: never used from here
        globalInstances[1] = Binding(0x80D00004u, 44);
        levelInstances[0] = Binding(0x00D00002u, 22);
        levels[0] = LevelTableEntry{0, nullptr, globalRecords, 1, globalInstances, 2, nullptr, 0};
        levels[1] = LevelTableEntry{kLevel, nullptr, nullptr, 0, levelInstances, 1, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        heap = R0MemGetCurrentHeap();
        RsResourceManager::SetLevelHeaps(heap, 2);
        RsResourceManager::ResetLevelSlot(RsResourceManager::ActiveSlotIndex(), kLevel);
        EvEventManager::Init(nullptr, 0, 0);
        EvEventManager::Activate();
    }
    void TearDown() override {
        DestroyObjects();
        R0MemSetCurrentHeap(heap);
        RsResourceManager::Reset();
        EvEventManager::Init(nullptr, 0, 0);
        R0MemHeapReset(2);
    }

    // The global archive: the object records, group record 0 and an
    // instance list of the members.
    void LoadGlobal(const std::vector<Member>& members,
                    const std::vector<Member>& groupMembers = {
                        Member{kObjects + kBase, 0, 0, 0x51},
                        Own(Member{kObjects + kPosition, 0, 0, 0x52}, RS_OBJ_POSITION, 9)}) {
        std::vector<ArchiveElement> objects;
        for (uint32_t n = 0; n <= kGroup; ++n)
            objects.push_back(ObjectRecord(kClasses[n], uint16_t(10 + n)));
        ArchiveBytes group;
        group.U32(uint32_t(groupMembers.size())).U32(0).U32(0);
        for (const Member& member : groupMembers)
            PutMember(group, member);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           objects);
        archive.FormRecord("GrFm", RsFormTypeGetVersion(RsFourCC("GrFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {group});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {VolumeRecord()});
        archive.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), RS_CLASS_GLOBAL_KEPT,
                          InstanceList(members));
        archive.EndChunk();
        Save(archive);
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
        node = RsResourceManager::EngineManager().Lists().FindRaw(RsFourCC("InFm"));
        ASSERT_NE(node, nullptr);
    }

    int32_t Process(uint32_t* highest = nullptr) {
        return RsResourceManager::ProcessInstanceData(node, RsResourceManager::ActiveSlotIndex(),
                                                      highest);
    }

    ObBase* Object(uint32_t instance) { return RsResourceManager::GetObject(int32_t(instance)); }

    // Every object of the active slot killed and destroyed.
    void DestroyObjects() {
        std::vector<ObBase*> objects;
        for (const auto& [id, object] : RsResourceManager::ActiveSlot().objects)
            objects.push_back(object);
        for (ObBase* object : objects) {
            object->flags |= OB_FLAG_DEAD;
            EXPECT_EQ(RsResourceManager::UnregisterObject(object), 0);
        }
    }

    // The next level: the slot emptied and set up for the level again.
    void NextLevel() {
        DestroyObjects();
        RsResourceManager::ResetLevelSlot(RsResourceManager::ActiveSlotIndex(), kLevel);
    }

    bool Active(ObBase* object) { return EvEventManager::GetActive()->queue.Holds(object); }

    ObjectBinding globalRecords[1];
    ObjectBinding globalInstances[2];
    ObjectBinding levelInstances[1];
    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
    RsFormRecord* node = nullptr;
};

TEST_F(RsInstancesTest, InstancesTakeTheirIdsBindingsParentsAndClassData) {
    LoadGlobal({
        Member{kObjects + kBase, 0, 0x00D00001u, 0xA1},
        Own(Member{kObjects + kBase, 0, 0x00D00002u, 0xA2}, RS_OBJ_BASE, 3),
        Member{kObjects + kPosition, 0x1, 0x00D00003u, 0xA3, 0x00D00001u},
        Member{kObjects + kPosition, 0, 0x80D00004u, 0xA4},
    });
    // The global list is instantiated again for the next level, never
    // converted again.
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        uint32_t highest = 0;
        EXPECT_EQ(Process(&highest), 1000);
        EXPECT_EQ(highest, 4u);
        EXPECT_TRUE(node->processed & RS_PROCESSED);
        ObBase* first = Object(0x00D00001u);
        ObBase* second = Object(0x00D00002u);
        ObBase* child = Object(0x00D00003u);
        ObBase* global = Object(0x80D00004u);
        ASSERT_TRUE(first && second && child && global);
        EXPECT_EQ(first->GetIDKey(), 0xA1u);
        EXPECT_EQ(child->GetIDKey(), 0xA3u);
        // One element; the second instance has class data of its own.
        EXPECT_EQ(second->element, first->element);
        EXPECT_EQ(first->priority, 10);
        EXPECT_EQ(second->priority, 3);
        // Bindings: the global object record id finds level 0's row, the
        // instance ids their own rows; a level id never falls back.
        EXPECT_EQ(first->userValue, 77u);
        EXPECT_EQ(second->userValue, 22u);
        EXPECT_EQ(child->userValue, 0u);
        EXPECT_EQ(global->userValue, 44u);
        // Without a parent an object is activated; a child is not.
        EXPECT_TRUE(Active(first));
        EXPECT_EQ(child->GetParent(), first);
        EXPECT_FALSE(Active(child));
        NextLevel();
    }
}

TEST_F(RsInstancesTest, MissingParentLeavesTheObjectUnattachedAndInactive) {
    LoadGlobal({
        Member{kObjects + kBase, 0, 0x00D00001u},
        Member{kObjects + kPosition, 0x1, 0x00D00002u, 0, 0x00D00099u},
    });
    EXPECT_EQ(Process(), RS_ERR_NO_PARENT);
    ObBase* orphan = Object(0x00D00002u);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(orphan->queue, nullptr);
    EXPECT_FALSE(orphan->flags & OB_FLAG_QUEUED);
}

TEST_F(RsInstancesTest, AttachModes) {
    LoadGlobal({
        Member{kObjects + kSpline, 0, 0x00D00001u},
        Member{kObjects + kDraw, 0, 0x00D00002u},
        Member{kObjects + kPosition, 0x1 | 0x8, 0x00D00003u, 0, 0x00D00001u, 0, 0.25f},
        Member{kObjects + kPosition, 0x1 | 0x4, 0x00D00004u, 0, 0x00D00002u, 7},
        Member{kObjects + kPosition, 0x1 | 0x8, 0x00D00005u, 0, 0x00D00002u},
        Member{kObjects + kPosition, 0x1 | 0x4, 0x00D00006u, 0, 0x00D00001u},
    });
    EXPECT_EQ(Process(), OB_ERROR_MISSING); // a node of a spline
    auto* onSpline = dynamic_cast<ObPosition*>(Object(0x00D00003u));
    auto* onNode = dynamic_cast<ObPosition*>(Object(0x00D00004u));
    ASSERT_TRUE(onSpline && onNode);
    EXPECT_EQ(onSpline->GetParent(), Object(0x00D00001u));
    // The place is the parameter on the spline (this spline object has no
    // spline of its own, so the distance is 0).
    EXPECT_EQ(onSpline->GetPositionOnSpline(OB_SPLINE_PARAMETER), 0.25f);
    EXPECT_EQ(onNode->GetParent(), Object(0x00D00002u));
    EXPECT_EQ(onNode->parentBone, 7);
    EXPECT_TRUE(onNode->InheritsTransform());
    // A spline place on a drawn object, a node of a spline: left unattached.
    for (uint32_t id : {0x00D00005u, 0x00D00006u}) {
        ASSERT_NE(Object(id), nullptr);
        EXPECT_EQ(Object(id)->GetParent(), nullptr);
    }
}

TEST_F(RsInstancesTest, SecondWorldObjectKillsTheFirst) {
    LoadGlobal({
        Member{kObjects + kWorld, 0, 0x00D00001u},
        Member{kObjects + kWorld, 0, 0x00D00002u},
    });
    EXPECT_EQ(Process(), 1000);
    ObBase* first = Object(0x00D00001u);
    ObBase* second = Object(0x00D00002u);
    ASSERT_TRUE(first && second);
    EXPECT_NE(dynamic_cast<ObWorld*>(second), nullptr);
    EXPECT_TRUE(first->flags & OB_FLAG_DEAD);
    EXPECT_FALSE(second->flags & OB_FLAG_DEAD);
    EXPECT_EQ(RsResourceManager::GetWorldObject(), second);
    // A world object that goes leaves no world behind.
    second->flags |= OB_FLAG_DEAD;
    EXPECT_EQ(RsResourceManager::UnregisterObject(second), 0);
    EXPECT_EQ(RsResourceManager::GetWorldObject(), nullptr);
}

TEST_F(RsInstancesTest, ThirtyThirdCameraIsMadeButNotListed) {
    std::vector<Member> members;
    for (uint32_t n = 1; n <= 33; ++n)
        members.push_back(Member{kObjects + kCamera, 0, 0x00D00000u + n});
    LoadGlobal(members);
    ObCamera** cameras = nullptr;
    uint32_t count = 1;
    EXPECT_EQ(RsResourceManager::GetCameraList(&cameras, &count), RS_ERR_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    Process();
    ObBase* last = Object(0x00D00021u);
    ASSERT_NE(last, nullptr); // made and placed
    ASSERT_EQ(RsResourceManager::GetCameraList(&cameras, &count), 0);
    ASSERT_EQ(count, 32u);
    EXPECT_EQ(cameras[0], Object(0x00D00001u));
    EXPECT_EQ(std::count(cameras, cameras + count, last), 0);

    ObBase* extra = nullptr;
    EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects + kCamera, nullptr, &extra), -6);
    ASSERT_NE(extra, nullptr);
    delete extra;
    EXPECT_EQ(RsResourceManager::CreateObject(kObjects + kCamera), nullptr);

    // A camera that goes leaves the list.
    ObBase* first = Object(0x00D00001u);
    first->flags |= OB_FLAG_DEAD;
    EXPECT_EQ(RsResourceManager::UnregisterObject(first), 0);
    ASSERT_EQ(RsResourceManager::GetCameraList(&cameras, &count), 0);
    EXPECT_EQ(count, 31u);
    EXPECT_EQ(cameras[0], Object(0x00D00002u));
}

TEST_F(RsInstancesTest, GroupMembersBecomeChildren) {
    LoadGlobal({Member{kObjects + kGroup, 0, 0x00D00001u}});
    EXPECT_EQ(Process(), 1000);
    ObBase* group = Object(0x00D00001u);
    ASSERT_NE(dynamic_cast<ObGroup*>(group), nullptr);
    ObBase* plain = Object(RS_INSTANCE_MADE | 1);
    ObBase* own = Object(RS_INSTANCE_MADE | 2);
    ASSERT_TRUE(plain && own);
    EXPECT_EQ(plain->GetParent(), group);
    EXPECT_EQ(own->GetParent(), group);
    EXPECT_EQ(plain->GetIDKey(), 0x51u);
    EXPECT_EQ(plain->userValue, 77u); // the record's binding
    EXPECT_EQ(plain->priority, 10);
    EXPECT_EQ(own->priority, 9);

    // Elements that are not converted or whose members run past them.
    RsResourceRequest request{RsFourCC("GrFm"), kGroups, nullptr, 0};
    ASSERT_EQ(RsResourceManager::GetResource(&request), 0);
    std::vector<uint8_t> copy(static_cast<uint8_t*>(request.data),
                              static_cast<uint8_t*>(request.data) + 12 + 2 * 28 + 76);
    EXPECT_EQ(RsResourceManager::ProcessGroupInstanceData(copy.data(), group, 12 + 28 + 20),
              RS_ERR_CONVERT);
    RsWriteU32(copy.data() + 4, 0);
    EXPECT_EQ(
        RsResourceManager::ProcessGroupInstanceData(copy.data(), group, uint32_t(copy.size())),
        RS_ERR_CONVERT);
    EXPECT_EQ(RsResourceManager::ProcessGroupInstanceData(nullptr, group, 0), RS_ERR_NULL);
}

// Discarding a group kills it, which destroys its members with it, each
// once (the sanitizer would report a second free). A queued group goes at
// its next walk.
TEST_F(RsInstancesTest, DiscardingAGroupFreesItAndItsMembersOnce) {
    LoadGlobal({Member{kObjects + kGroup, 0, 0x00D00001u}});
    EXPECT_EQ(Process(), 1000);
    ObBase* group = Object(0x00D00001u);
    ASSERT_NE(dynamic_cast<ObGroup*>(group), nullptr);
    const uint32_t members[] = {RS_INSTANCE_MADE | 1, RS_INSTANCE_MADE | 2};
    for (uint32_t id : members)
        ASSERT_NE(Object(id), nullptr);
    const size_t before = RsResourceManager::ActiveSlot().objects.size();
    const size_t children = group->GetChildCount();
    EXPECT_GE(children, 2u);
    const bool queued = group->IsActive();
    RsResourceManager::DiscardObject(group);
    if (queued)
        EvEventQueue::UpdateObjects(&EvEventManager::GetActive()->queue, 0);
    EXPECT_EQ(Object(0x00D00001u), nullptr);
    for (uint32_t id : members)
        EXPECT_EQ(Object(id), nullptr);
    EXPECT_EQ(RsResourceManager::ActiveSlot().objects.size(), before - 1 - children);
}

TEST_F(RsInstancesTest, GroupListingItselfStopsNesting) {
    LoadGlobal({Member{kObjects + kGroup, 0, 0x00D00001u}},
               {Member{kObjects + kGroup, 0, 0, 0x53}});
    EXPECT_EQ(Process(), 1000);
    EXPECT_EQ(RsResourceManager::ActiveSlot().objects.size(), 17u); // the group and 16 inside
    ObBase* innermost = Object(RS_INSTANCE_MADE | 1);
    ASSERT_NE(innermost, nullptr);
    EXPECT_EQ(innermost->GetChildQueue(), nullptr);
}

TEST_F(RsInstancesTest, ProgressIsShownBeforeEachEntry) {
    LoadGlobal(
        {Member{kObjects + kBase, 0, 0x00D00001u}, Member{kObjects + kBase, 0, 0x00D00002u}});
    RsResourceManager::SetLoadProgressRange(0.6f, 0.1f);
    Process();
    EXPECT_EQ(RsResourceManager::GetLoadProgressEntries(), 2u);
    UtString text(RsResourceManager::GetLoadProgressText());
    EXPECT_STREQ(UtStrGetChars(text.Buffer()), "Loading resources 65% complete.");
    RsResourceManager::SetLoadProgressRange(0.0f, 0.0f);
    NextLevel();
    Process();
    EXPECT_EQ(RsResourceManager::GetLoadProgressEntries(), 0u);
}

// A walk stopped by a bad entry keeps what it converted: the next walk
// converts nothing twice.
TEST_F(RsInstancesTest, StoppedWalkNeverConvertsAnEntryTwice) {
    Member bad = Own(Member{kObjects + kBase, 0, 0x00D00002u}, RS_OBJ_BASE, 3);
    bad.objectClass = 11; // a class without record interface
    LoadGlobal({Own(Member{kObjects + kBase, 0, 0x00D00001u}, RS_OBJ_BASE, 3), bad,
                Member{kObjects + kBase, 0, 0x00D00003u}});
    for (int walk = 0; walk < 2; ++walk) {
        SCOPED_TRACE(walk);
        EXPECT_EQ(Process(), RS_ERR_CONVERT);
        EXPECT_FALSE(node->processed & RS_PROCESSED);
        ObBase* first = Object(0x00D00001u);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->priority, 3);
        EXPECT_EQ(Object(0x00D00003u), nullptr); // never reached
        NextLevel();
    }
}

TEST_F(RsInstancesTest, MalformedEntriesAreRefused) {
    // Class data of a base object for a positioned object's record: too
    // short for it, so that instance is skipped and the walk goes on.
    LoadGlobal({Own(Member{kObjects + kPosition, 0, 0x00D00001u}, RS_OBJ_BASE, 3),
                Member{kObjects + kBase, 0, 0x00D00002u}, Member{0x80100009u, 0, 0x00D00003u}});
    {
        TraceCapture trace;
        EXPECT_EQ(Process(), RS_ERR_NO_RESOURCE); // the last entry names no record
        EXPECT_EQ(Object(0x00D00001u), nullptr);
        EXPECT_NE(Object(0x00D00002u), nullptr);
        ASSERT_EQ(trace.Lines().size(), 2u);
        EXPECT_EQ(trace.Lines()[0], "WARNING: RsResourceManager::ProcessInstanceData --> Unable to "
                                    "create object type 80100001.\n");
    }
    NextLevel();

    // Entries that do not fit the record: the walk ends before them, without
    // reading past the record.
    const uint32_t full = node->dataSize;
    struct Case {
        uint32_t size;      // of the record
        uint32_t entrySize; // written into the second entry
    };
    const uint32_t second = 8 + 28 + 24;
    for (const Case& c :
         {Case{full, 0xFFFFFFF0u}, Case{full, 20}, Case{full, 28 + 4}, Case{second + 4, 28}}) {
        SCOPED_TRACE(c.entrySize);
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        RsResourceManager::SetLevelHeaps(heap, 2);
        ArchiveBytes list;
        list.FourCC("ObIn").U32(28 + 24);
        PutMember(list, Own(Member{kObjects + kBase, 0, 0x00D00001u}, RS_OBJ_BASE, 3));
        Member own = Own(Member{kObjects + kBase, 0, 0x00D00002u}, RS_OBJ_BASE, 3);
        list.FourCC("ObIn").U32(c.entrySize);
        PutMember(list, own);
        std::vector<uint8_t> bytes = list.Bytes();
        bytes.resize(std::min<size_t>(bytes.size(), c.size));
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {ObjectRecord(RS_OBJ_BASE, 10)});
        archive.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), RS_CLASS_GLOBAL_KEPT,
                          bytes);
        archive.EndChunk();
        Save(archive);
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
        node = RsResourceManager::EngineManager().Lists().FindRaw(RsFourCC("InFm"));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(Process(), RS_ERR_CONVERT);
        EXPECT_NE(Object(0x00D00001u), nullptr);
        EXPECT_EQ(Object(0x00D00002u), nullptr);
        DestroyObjects();
    }
    EXPECT_EQ(RsResourceManager::ProcessInstanceData(nullptr, 0, nullptr), RS_ERR_NULL);
}

TEST_F(RsInstancesTest, ExtensionIdsBindThroughTheirExtensionsRow) {
    const uint32_t instance = 0x00D20001u; // level class, "InFm", bit 17
    const ObjectBinding* row = nullptr;
    EXPECT_EQ(RsResourceManager::FindBinding(instance, 0x5151, &row, 1), RS_ERR_NOT_FOUND);

    ObjectBinding extensionInstances[] = {Binding(0x5151, 9)};
    LevelTableEntry extensionRow{100, nullptr, nullptr, 0, extensionInstances, 1, nullptr, 0};
    ArchiveWriter archive;
    archive.BeginCat();
    archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), 0, 0,
                       {ObjectRecord(RS_OBJ_BASE, 10)});
    archive.EndChunk();
    Save(archive, "a.qvr");
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &extensionRow), 0);

    // The extension's row binds by key, never by the id.
    EXPECT_EQ(RsResourceManager::FindBinding(instance, 0x5151, &row, 1), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->userValue, 9u);
    EXPECT_EQ(RsResourceManager::FindBinding(instance, instance, &row, 1), RS_ERR_NOT_FOUND);
    EXPECT_EQ(RsResourceManager::FindBinding(instance, 0x5151, &row, 0), RS_ERR_NOT_FOUND);
    // A global extension id without a global extension: level 0's row.
    globalRecords[0].key = 0x80120000u;
    EXPECT_EQ(RsResourceManager::FindBinding(0x80120000u, 0x5151, &row, 0), 0);
    EXPECT_EQ(row, &globalRecords[0]);
}

// Instances of level-class extensions move with the extensions loaded
// before, as do the object ids inside them, and bind through their own
// extension's row by name key.
TEST_F(RsInstancesTest, ExtensionInstancesAreRenumberedAndBoundByKey) {
    ObjectBinding firstBindings[] = {Binding(0x5151, 1)};
    ObjectBinding secondBindings[] = {Binding(0x5151, 2)};
    LevelTableEntry firstRow{100, nullptr, nullptr, 0, firstBindings, 1, nullptr, 0};
    LevelTableEntry secondRow{101, nullptr, nullptr, 0, secondBindings, 1, nullptr, 0};
    for (const char* name : {"a.qvr", "b.qvr"}) {
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), 0, 0,
                           {ObjectRecord(RS_OBJ_BASE, name[0] == 'a' ? 5 : 6)});
        archive.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), 0,
                          InstanceList({Member{0x00120000u, 0, 0x00D20001u, 0x5151}}));
        archive.EndChunk();
        Save(archive, name);
    }
    EXPECT_GE(RsResourceManager::LoadExtension("a.qvr", &firstRow), 0);
    EXPECT_GE(RsResourceManager::LoadExtension("b.qvr", &secondRow), 0);
    ObBase* first = Object(0x00D20001u);
    ObBase* second = Object(0x00D20003u); // past the first extension's highest + 1
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetType(), 0x00120000u);
    EXPECT_EQ(second->GetType(), 0x00120001u);
    EXPECT_EQ(first->priority, 5);
    EXPECT_EQ(second->priority, 6);
    EXPECT_EQ(first->userValue, 1u);
    EXPECT_EQ(second->userValue, 2u);
    EXPECT_TRUE(Active(first) && Active(second));

    uint8_t data[24] = {};
    EXPECT_EQ(RsResourceManager::ConvertClassData(11, data, &g_UtEndianBToN), RS_ERR_CONVERT);
}

// Levels loaded and activated as the frame does: the global list is
// instantiated into every level, the level's own list into its level only.
class RsInstancesLevelTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        *R0SystemGetState() = R0SystemState{};
        ASSERT_EQ(R0SystemMemoryInit(), 0); // the loader thread gets a heap of its own
        RsResourceManager::Reset();
        levels[0] = LevelTableEntry{1, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{2, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        heap = R0MemGetCurrentHeap();
        EvEventManager::Frame()->levelSwitchPending = 0;
        EvEventManager::Frame()->pendingLevel = 0xFFFF;

        ArchiveWriter global;
        global.BeginCat();
        global.FormRecord(
            "LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0,
            {LevelRecord(0x2), LevelRecord(0x1, {"one.qvr"}), LevelRecord(0, {"two.qvr"})});
        global.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                          {ObjectRecord(RS_OBJ_BASE, 10)});
        global.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), RS_CLASS_GLOBAL_KEPT,
                         InstanceList(GlobalMembers()));
        global.EndChunk();
        Save(global, "QVResource.qvr");
        for (uint32_t level = 1; level <= 2; ++level) {
            ArchiveWriter archive;
            archive.RawRecord("InFm", RsFormTypeGetVersion(RsFourCC("InFm")), 0,
                              InstanceList({Member{kObjects, 0, 0x00D00010u + level}}));
            Save(archive, level == 1 ? "one.qvr" : "two.qvr");
        }
        ASSERT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
    }
    void TearDown() override { RsEndLevelTest(heap); }

    // The global archive's instances; the last may be one that fails.
    virtual std::vector<Member> GlobalMembers() const {
        return {Own(Member{kObjects, 0, 0x80D00001u}, RS_OBJ_BASE, 3)};
    }

    // The level's objects: the global instance and the level's own.
    void ExpectObjects(uint16_t level) {
        ObBase* global = RsResourceManager::GetObject(int32_t(0x80D00001u));
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->priority, 3);
        EXPECT_TRUE(EvEventManager::GetActive()->queue.Holds(global));
        EXPECT_NE(RsResourceManager::GetObject(int32_t(0x00D00010u + level)), nullptr);
        EXPECT_EQ(RsResourceManager::GetObject(int32_t(0x00D00010u + 3 - level)), nullptr);
    }

    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
};

TEST_F(RsInstancesLevelTest, TheGlobalListIsInstantiatedIntoEveryLevel) {
    ASSERT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(1), 0);
    ExpectObjects(1);

    // In the background: made on the loader thread into the loading slot.
    ASSERT_EQ(RsResourceManager::LoadLevel(2, [](int32_t, uint16_t) {}), 0);
    int32_t poll = RS_LOADING;
    WaitUntil([&] { return (poll = RsResourceManager::PollLoader()) != RS_LOADING; });
    ASSERT_EQ(poll, RS_LOADED);
    ExpectObjects(1); // the running level keeps its own
    ASSERT_EQ(EngineReinitForLevel(2), 0);
    ExpectObjects(2);
    RsFormRecord* global = RsResourceManager::EngineManager().Lists().FindRaw(RsFourCC("InFm"));
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(global->processed & RS_PROCESSED);
}

// A global list ending in entries that fail (an object record that does not
// exist, a parent that is not there) still gives every level its objects.
class RsInstancesFailingEntriesTest : public RsInstancesLevelTest {
  protected:
    std::vector<Member> GlobalMembers() const override {
        std::vector<Member> members = RsInstancesLevelTest::GlobalMembers();
        members.push_back(Member{kObjects, 0x1 /* has a parent */, 0x80D00002u, 0, 0x80D0FFFFu});
        members.push_back(Member{kObjects + 7, 0, 0x80D00003u});
        return members;
    }
};

TEST_F(RsInstancesFailingEntriesTest, SkippedEntriesDoNotFailTheLevel) {
    TraceCapture trace;
    ASSERT_EQ(RsResourceManager::LoadLevel(1, nullptr), 0);
    EvEventManager::Frame()->levelSwitchPending = 0;
    ASSERT_EQ(EngineReinitForLevel(1), 0);
    ExpectObjects(1);
    ObBase* orphan = RsResourceManager::GetObject(int32_t(0x80D00002u));
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(EvEventManager::GetActive()->queue.Holds(orphan));
    EXPECT_EQ(RsResourceManager::GetObject(int32_t(0x80D00003u)), nullptr);
    const std::vector<std::string>& lines = trace.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Unable to create object type 80100007.") != std::string::npos;
    }));
}

} // namespace
