/*
 * Checks how the resource manager turns "ObFm" elements into scene objects, binds them to
 * callbacks and finds them again by instance id. The fixture resets the manager, gives it a level
 * table and heaps, and loads two plain objects from an archive; that order matters, as creation
 * needs both the elements and the bindings. Objects made through CreateObject or the shortcuts are
 * registered under RS_INSTANCE_MADE plus a running number, while CreateObjectFromRecord leaves its
 * object unregistered and to the caller. Failure tests therefore also ask for the numbers a failed
 * creation would have taken.
 */
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_lookup.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_position.h"
#include "tests/engine/platform/rs_archive_test_util.h"

namespace {

constexpr uint32_t kKeptObjects = 0x80100000u; // kept global "ObFm" records

// A base object element: priority, category mask, scripts, dictionary none.
ArchiveBytes BaseObject(uint16_t objectClass, uint16_t priority, uint32_t mask, uint32_t script,
                        bool bigEndian = true) {
    // The class comes first, in the first two bytes; a later test overwrites just those to change
    // what gets created.
    ArchiveBytes element(bigEndian);
    element.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    // The three scripts get consecutive numbers, so a mix-up shows: 0x101 gives init 0x101, kill
    // 0x102 and update 0x103.
    element.U16(0).U16(priority).U32(mask).U32(script).U32(script + 1).U32(script + 2);
    element.U32(0xFFFFFFFFu);
    // Filled up with zero words to the size the engine states for this class, so the helper
    // needn't know the full layout.
    while (element.Size() < RsObjResIntGet(RS_OBJ_BASE)->GetElementSize())
        element.U32(0);
    return element;
}

// Does nothing; the tests only compare its address to see that a binding reached the object.
void Init(ObBase*, int32_t) {}
int32_t Behaviour(ObBase*, uint32_t) {
    return 0;
}
const ObjectBehaviour kBehaviours[] = {Behaviour, nullptr};

// The binding and level tables are members because the manager keeps using them after Init: a test
// that changes a row afterwards sees the change take effect.
class RsObjectsTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        // One row is keyed by a global id, the other by a level id. The second lets a test show
        // that the global table isn't used for level ids, even when it has a matching row.
        globalBindings[0] = ObjectBinding{kKeptObjects, Init, nullptr, 77, kBehaviours};
        globalBindings[1] = ObjectBinding{0x00100005u, Init, nullptr, 5, nullptr};
        // Level 0 is the global level and brings both bindings; level 3 has none, so a binding
        // found while it is active must come from level 0.
        levels[0] = LevelTableEntry{0, nullptr, globalBindings, 2, nullptr, 0, nullptr, 0};
        levels[1] = LevelTableEntry{3, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 2, 0), 0);
        heap = R0MemGetCurrentHeap();
        RsResourceManager::SetLevelHeaps(heap, 2);
        ArchiveWriter archive;
        // The version is asked from the engine, so the record passes the version check whatever
        // the current "ObFm" version is.
        archive.FormRecord(
            "ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
            {BaseObject(RS_OBJ_BASE, 7, 0x55, 0x101), BaseObject(RS_OBJ_BASE, 0, 0, 0)});
        Save(archive);
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    // The manager is reset before heap 2 is cleared, so it lets go of what it holds there while
    // that memory is still valid.
    void TearDown() override {
        R0MemSetCurrentHeap(heap);
        RsResourceManager::Reset();
        R0MemHeapReset(2);
    }

    ObjectBinding globalBindings[2];
    LevelTableEntry levels[2];
    R0HeapIndex heap = 0;
};

TEST_F(RsObjectsTest, ObjectTakesItsFieldsFromTheRecordAndIsFoundById) {
    ObBase* object = RsResourceManager::CreateObject(kKeptObjects);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), OB_BASE);
    EXPECT_EQ(object->GetType(), kKeptObjects);
    EXPECT_EQ(object->priority, 7);
    EXPECT_EQ(object->categoryMask, 0x55u);
    EXPECT_EQ(object->initScript, 0x101u);
    EXPECT_EQ(object->killScript, 0x102u);
    EXPECT_EQ(object->updateScript, 0x103u);
    // Instance numbers start at 1 after a reset, and the second object gets 2.
    EXPECT_EQ(object->GetID(), RS_INSTANCE_MADE | 1);
    // The global level's binding applies to a global id.
    EXPECT_EQ(object->userValue, 77u);
    EXPECT_EQ(object->initCallback, &Init);
    EXPECT_EQ(object->behaviours, kBehaviours);

    ObBase* second = RsResourceManager::CreateObject(kKeptObjects);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetID(), RS_INSTANCE_MADE | 2);
    // Both objects point at the loaded element rather than at copies, so the element has to
    // outlive them.
    EXPECT_EQ(second->element, object->element); // one element, two objects
    EXPECT_EQ(RsResourceManager::GetObject(object->GetID()), object);
    EXPECT_EQ(RsResourceManager::GetObject(second->GetID()), second);
    // Starts out non-null, so the check shows that a failed lookup clears the result and doesn't
    // just leave it alone.
    ObBase* none = object;
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 3, &none), -3);
    EXPECT_EQ(none, nullptr);

    // Only dead objects leave the map.
    EXPECT_EQ(RsResourceManager::UnregisterObject(object), -3);
    EXPECT_EQ(RsResourceManager::UnregisterObject(nullptr), -3);
    // The flag has to be set first, as an object not marked dead was refused above. The id is
    // saved beforehand, so the last lookup doesn't have to touch the object.
    for (ObBase* made : {object, second}) {
        const int32_t id = made->GetID();
        made->flags |= OB_FLAG_DEAD;
        EXPECT_EQ(RsResourceManager::UnregisterObject(made), 0);
        EXPECT_EQ(RsResourceManager::GetObject(id), nullptr);
    }
}

TEST_F(RsObjectsTest, OwnClassDataAndBuiltInClasses) {
    // Little-endian, because this data goes straight to creation without passing through a
    // converter.
    ArchiveBytes own = BaseObject(RS_OBJ_BASE, 3, 0x9, 0x201, false);
    ObBase* object = nullptr;
    // The caller's data starts behind the object header and replaces the record's own: priority is
    // 3, not the 7 of the loaded element, and the update script is 0x201 + 2.
    ASSERT_EQ(RsResourceManager::CreateObjectFromRecord(
                  kKeptObjects, own.Bytes().data() + RS_OBJECT_HEADER, &object),
              0);
    EXPECT_EQ(object->priority, 3);
    EXPECT_EQ(object->updateScript, 0x203u);
    EXPECT_EQ(object->GetID(), -1); // not registered
    // Nothing else refers to an unregistered object, so the test deletes it itself.
    delete object;

    // Null data means that the fields come from the built-in element itself.
    ASSERT_EQ(RsResourceManager::CreateObjectFromRecord(0x40100002u, nullptr, &object), 0);
    EXPECT_NE(dynamic_cast<ObCamera*>(object), nullptr);
    EXPECT_EQ(object->priority, 0);
    delete object;
    ASSERT_EQ(RsResourceManager::CreateObjectFromRecord(0x40100001u, nullptr, &object), 0);
    EXPECT_NE(dynamic_cast<ObPosition*>(object), nullptr);
    EXPECT_EQ(object->priority, 4);
    delete object;
}

TEST_F(RsObjectsTest, FailuresLeaveNoObject) {
    // The second element claims a class above 10.
    RsResourceRequest request{RsFourCC("ObFm"), kKeptObjects | 1, nullptr, 0};
    // The lock hands out the loaded element, not a copy, so the class written here is what the
    // creations below read.
    ASSERT_EQ(RsResourceManager::LockResource(&request, nullptr), 0);
    const uint16_t badClass = 11;
    std::memcpy(request.data, &badClass, 2);
    struct Case {
        uint32_t id;
        int32_t result;
    };
    // Three ways to fail: the id that names nothing, number 9 in a record of two elements, and the
    // damaged class, which has a code of its own.
    for (const Case& c :
         {Case{0xFFFFFFFFu, -3008}, Case{kKeptObjects | 9, -3008}, Case{kKeptObjects | 1, -3005}}) {
        // A non-null start value shows that a failed creation clears the pointer.
        ObBase* object = reinterpret_cast<ObBase*>(1);
        EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(c.id, nullptr, &object), c.result);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(RsResourceManager::CreateObject(c.id), nullptr);
    }
    // Number 1 is the first to be given out, so finding nothing there shows that no failed
    // creation left an object registered.
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 1), nullptr);
}

TEST_F(RsObjectsTest, GlobalLevelBindingsServeOnlyGlobalIds) {
    // Makes level 3 the active slot's level. It has no bindings, so the hit below can only come
    // from the global table.
    RsResourceManager::ResetLevelSlot(RsResourceManager::ActiveSlotIndex(), 3);
    const ObjectBinding* row = nullptr;
    EXPECT_EQ(RsResourceManager::FindBinding(kKeptObjects, 0, &row, 0), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->key, kKeptObjects);
    EXPECT_EQ(row->userValue, 77u);
    // The global table does have a row for this id, yet it must not be used, because the id
    // belongs to a level.
    EXPECT_EQ(RsResourceManager::FindBinding(0x00100005u, 0, &row, 0), -5); // a level id
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(RsResourceManager::FindBinding(kKeptObjects, 0, &row, 1), -5); // other table
    // A valid row doesn't help without an object to apply it to.
    EXPECT_EQ(RsResourceManager::ApplyBinding(nullptr, &globalBindings[0]), -3);
}

} // namespace

namespace {

TEST_F(RsObjectsTest, ShortcutsMakeTheBuiltInObjects) {
    // Sorted still: the built-in id lies below the kept records' ids.
    globalBindings[0] = ObjectBinding{RS_BUILTIN_BASE_ID, Init, nullptr, 9, nullptr};
    ObBase* base = RsResourceManager::CreateBaseObject();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetClass(), OB_BASE);
    EXPECT_EQ(base->GetType(), RS_BUILTIN_BASE_ID);
    EXPECT_EQ(base->priority, 4);
    EXPECT_EQ(base->userValue, 9u); // the global level's binding
    EXPECT_EQ(RsResourceManager::GetObject(base->GetID()), base);

    ObPosition* position = RsResourceManager::CreatePositionObject();
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetClass(), OB_POSITION);
    EXPECT_EQ(position->priority, 4);
    ObCamera* camera = RsResourceManager::CreateCameraObject();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetType(), RS_BUILTIN_CAMERA_ID);
    EXPECT_EQ(camera->priority, 0);
    ObLight* light = RsResourceManager::CreateLightObject();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetClass(), OB_LIGHT);
    EXPECT_EQ(light->priority, 1);
    // The fourth object made in this test: the shortcuts share one running number across classes.
    EXPECT_EQ(light->GetID(), RS_INSTANCE_MADE | 4);
    EXPECT_EQ(RsResourceManager::GetObject(light->GetID()), light);
    // A camera owns its render camera: destroyed, it gives it back.
    EXPECT_EQ(camera->Kill(), 0);
}

// The shortcut makes whatever class the element states and then checks it, so a mismatch has to be
// undone: the object must not stay registered after null is returned.
TEST_F(RsObjectsTest, ShortcutOfAnotherClassGivesNullAndLeavesNothingRegistered) {
    // The light's built-in record is made to claim a plain object.
    RsResourceRequest request{RsFourCC("ObFm"), RS_BUILTIN_LIGHT_ID, nullptr, 0};
    ASSERT_EQ(RsResourceManager::LockResource(&request, nullptr), 0);
    uint8_t* element = static_cast<uint8_t*>(request.data);
    const uint16_t lightClass = OB_LIGHT, baseClass = OB_BASE;
    std::memcpy(element, &baseClass, 2);
    ObLight* light = RsResourceManager::CreateLightObject();
    // Put back before the checks, because the last one creates a light from the same element.
    std::memcpy(element, &lightClass, 2);
    EXPECT_EQ(light, nullptr);
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 1), nullptr);
    EXPECT_NE(RsResourceManager::CreateLightObject(), nullptr);
}

TEST_F(RsObjectsTest, TypedCreationOfAPlainObjectLeavesNoObjectBehind) {
    // The base element is valid, so an object can be made from it; it just isn't of the wanted
    // kind and has to be removed again.
    EXPECT_EQ(RsCreateObjectAsObDraw(RS_BUILTIN_BASE_ID), nullptr);
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 1), nullptr);
    EXPECT_EQ(RsCreateObjectAsObAnim(kKeptObjects), nullptr);
    // Asks for number 2, the one a second creation in a row would take.
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 2), nullptr);
}

// The typed lookups check the object's real kind. An id that is registered but belongs to another
// kind gives null, just as an unknown id does.
TEST_F(RsObjectsTest, TypedLookupsAnswerOnlyObjectsOfThatKind) {
    ObBase* plain = RsResourceManager::CreateObject(kKeptObjects);
    ObPosition* position = RsResourceManager::CreatePositionObject();
    ASSERT_TRUE(plain && position);
    const int32_t plainId = plain->GetID(), positionId = position->GetID();
    EXPECT_EQ(ObGetObjectAsObDraw(plainId), nullptr);
    EXPECT_EQ(ObGetObjectAsObAnim(plainId), nullptr);
    EXPECT_EQ(ObGetObjectAsObPosition(plainId), nullptr);
    // The one match: the position object is found as a position, but the next line shows that it
    // doesn't pass as a drawable.
    EXPECT_EQ(ObGetObjectAsObPosition(positionId), position);
    EXPECT_EQ(ObGetObjectAsObDraw(positionId), nullptr);
    // A lookup changes nothing: both stay registered.
    EXPECT_EQ(RsResourceManager::GetObject(plainId), plain);
    EXPECT_EQ(RsResourceManager::GetObject(positionId), position);
}

} // namespace
