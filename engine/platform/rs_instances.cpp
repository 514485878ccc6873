// Instance lists ("InFm") and group members ("GrFm"): scene objects placed
// into a level slot with their instance ids, bindings and parents.
//
// An instance list is a sequence of entries {four-character tag, u32 size
// of the rest, 28-byte member record, the member class's data when member
// flag bit 1 is set}. Lists are converted to native order entry by entry as
// they are walked; the node's `converted` word records how far, so a walk
// that stopped early (or the global list walked again for the next level)
// never converts an entry twice. Every entry is checked against the record
// before anything of it is read or converted.
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/ob_spline.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_endian.h"

#include <cstring>

namespace {

constexpr uint32_t kEntryHeader = 8; // tag, size
constexpr uint32_t kClassDataAt = kEntryHeader + RS_MEMBER_SIZE;
// Groups made inside groups, at most: a group record that lists its own
// group (directly or round a loop) stops here instead of recursing on.
constexpr uint32_t kMaxGroupDepth = 16;
thread_local uint32_t t_groupDepth = 0;

// Member flags.
enum : uint16_t {
    kHasParent = 0x1,
    kAttachToNode = 0x4,
    kAttachOnSpline = 0x8,
};

// Member record fields, in native order.
struct Member {
    uint32_t objectId;
    uint16_t objectClass;
    uint16_t flags;
    int32_t instanceId;
    uint32_t instanceKey;
    int32_t parentId;
    uint32_t parentNode;
    float splinePlace;
};

Member ReadMember(const uint8_t* record) {
    Member member;
    member.objectId = RsReadU32(record);
    member.objectClass = RsReadU16(record + 4);
    member.flags = RsReadU16(record + 6);
    member.instanceId = int32_t(RsReadU32(record + 8));
    member.instanceKey = RsReadU32(record + 12);
    member.parentId = int32_t(RsReadU32(record + 16));
    member.parentNode = RsReadU32(record + 20);
    const uint32_t place = RsReadU32(record + 24);
    std::memcpy(&member.splinePlace, &place, 4);
    return member;
}

// A stored value in native order; a null converter reads native bytes.
uint32_t Native32(const uint8_t* field, const UtEndian* converter) {
    uint32_t value = RsReadU32(field);
    if (converter != nullptr)
        converter->SwapU32(&value);
    return value;
}
uint16_t Native16(const uint8_t* field, const UtEndian* converter) {
    uint16_t value = RsReadU16(field);
    if (converter != nullptr)
        converter->SwapU16(&value);
    return value;
}

// Checks the entry at `at` and converts it unless converted before: 0 and
// the bytes of the rest of the entry, or -3010 when it does not fit the
// record or holds class data of a class without record interface.
int32_t PrepareEntry(RsFormRecord* node, uint32_t at, uint32_t* outSize) {
    uint8_t* entry = node->data + at;
    const uint32_t left = node->dataSize - at;
    if (left < kEntryHeader)
        return RS_ERR_CONVERT;
    const bool converted = at < node->converted;
    const UtEndian* stored = converted ? nullptr : node->converter;
    const uint32_t size = Native32(entry + 4, stored);
    if (size > left - kEntryHeader || size < RS_MEMBER_SIZE)
        return RS_ERR_CONVERT;
    const uint16_t objectClass = Native16(entry + kEntryHeader + 4, stored);
    const uint16_t flags = Native16(entry + kEntryHeader + 6, stored);
    if (flags & RS_MEMBER_HAS_DATA) {
        const RsObjResInt* info = RsObjResIntGet(objectClass);
        if (info == nullptr || size - RS_MEMBER_SIZE < info->GetDataSize())
            return RS_ERR_CONVERT;
    }
    if (!converted) {
        RsSwapFourCC(entry);
        RsSwapU32(entry + 4, node->converter);
        RsMemberRecordConvert(entry + kEntryHeader, node->converter);
        if (flags & RS_MEMBER_HAS_DATA)
            RsResourceManager::ConvertClassData(objectClass, entry + kClassDataAt, node->converter);
        node->converted = at + kEntryHeader + size;
    }
    *outSize = size;
    return 0;
}

// Hangs the object on its parent by the member's attach mode: the parent's
// answer, or -1400 / -3 when the parent is no spline / no drawn object or
// the child is not positioned.
int32_t Attach(ObBase* object, ObBase* parent, const Member& member) {
    ObPosition* child = dynamic_cast<ObPosition*>(object);
    if (member.flags & kAttachOnSpline) {
        ObSpline* spline = dynamic_cast<ObSpline*>(parent);
        if (spline == nullptr || child == nullptr)
            return OB_ERROR_NOT_ON_SPLINE;
        return spline->AttachChildOnSpline(child, member.splinePlace);
    }
    if (member.flags & kAttachToNode) {
        ObDraw* draw = dynamic_cast<ObDraw*>(parent);
        if (draw == nullptr || child == nullptr)
            return OB_ERROR_MISSING;
        return draw->AttachChildToNode(child, member.parentNode);
    }
    return parent->AddChild(object);
}

// Enters the object under its instance id in the slot; an object that
// cannot be entered is destroyed (-4).
int32_t Register(uint32_t slot, ObBase* object) {
    const int32_t result = RsResourceManager::RegisterObject(object, slot);
    if (result < 0)
        RsResourceManager::DiscardObject(object);
    return result;
}

} // namespace

int32_t RsResourceManager::ConvertClassData(uint32_t objectClass, void* classData,
                                            const UtEndian* converter) {
    const RsObjResInt* info = RsObjResIntGet(objectClass);
    if (info == nullptr)
        return RS_ERR_CONVERT;
    info->Convert(classData, converter);
    return 0;
}

int32_t RsResourceManager::BindInstance(ObBase* object, int32_t instanceId, uint32_t key) {
    const ObjectBinding* row = nullptr;
    if (FindBinding(uint32_t(instanceId), key, &row, 1) != 0 &&
        FindBinding(object->GetType(), object->GetTypeKey(), &row, 0) != 0)
        return RS_ERR_NOT_FOUND;
    return ApplyBinding(object, row);
}

int32_t RsResourceManager::ProcessInstanceData(RsFormRecord* node, uint32_t slot,
                                               uint32_t* outHighest) {
    bool complete = false;
    return WalkInstanceData(node, slot, outHighest, &complete);
}

int32_t RsResourceManager::WalkInstanceData(RsFormRecord* node, uint32_t slotIndex,
                                            uint32_t* outHighest, bool* complete) {
    *complete = false;
    if (outHighest != nullptr)
        *outHighest = 0;
    if (node == nullptr || node->data == nullptr || node->converter == nullptr)
        return RS_ERR_NULL;
    RsLevelSlot& slot = Slot(slotIndex);
    const uint32_t total = node->dataSize;
    int32_t result = 0;
    for (uint32_t at = 0; at < total;) {
        StepLoadProgress(at, total);
        uint32_t size = 0;
        const int32_t prepared = PrepareEntry(node, at, &size);
        if (prepared < 0)
            return prepared; // the walk cannot find the next entry
        const uint8_t* record = node->data + at + kEntryHeader;
        const Member member = ReadMember(record);
        at += kEntryHeader + size;

        const bool ownData = (member.flags & RS_MEMBER_HAS_DATA) != 0;
        ObBase* object = nullptr;
        result =
            CreateObjectFromRecord(member.objectId, ownData ? record + RS_MEMBER_SIZE : nullptr,
                                   size - RS_MEMBER_SIZE, &object);
        if (object == nullptr) {
            UtDebugPrint("WARNING: RsResourceManager::ProcessInstanceData --> Unable to create "
                         "object type %lx.\n",
                         static_cast<unsigned long>(member.objectId));
            continue;
        }
        object->instanceId = member.instanceId;
        object->instanceKey = member.instanceKey;
        if ((result = Register(slotIndex, object)) < 0)
            continue;
        if (outHighest != nullptr &&
            (uint32_t(member.instanceId) & RS_ID_NUMBER_MASK) > *outHighest)
            *outHighest = uint32_t(member.instanceId) & RS_ID_NUMBER_MASK;
        BindInstance(object, member.instanceId, member.instanceKey);

        if (object->GetClass() == OB_WORLD) {
            if (slot.world != nullptr && slot.world != object)
                slot.world->Kill();
            slot.world = object;
        }

        if (member.flags & kHasParent) {
            auto found = slot.objects.find(member.parentId);
            ObBase* parent = found != slot.objects.end() ? found->second : nullptr;
            result = parent != nullptr ? Attach(object, parent, member) : RS_ERR_NO_PARENT;
        } else {
            result = EvEventManager::ActivateObject(object);
        }
    }
    node->processed |= RS_PROCESSED;
    *complete = true;
    return result;
}

int32_t RsResourceManager::ProcessGroupInstanceData(void* groupElement, ObBase* group,
                                                    uint32_t length) {
    if (groupElement == nullptr || group == nullptr)
        return RS_ERR_NULL;
    const uint8_t* bytes = static_cast<const uint8_t*>(groupElement);
    constexpr uint32_t kMembers = 12; // count, runtime flags, a word
    if (length < kMembers || !(RsReadU32(bytes + 4) & RS_RUNTIME_MEMBERS))
        return RS_ERR_CONVERT;
    if (t_groupDepth >= kMaxGroupDepth)
        return RS_ERR_CONVERT;
    struct Depth {
        Depth() { ++t_groupDepth; }
        ~Depth() { --t_groupDepth; }
    } depth;
    const uint32_t count = RsReadU32(bytes);
    int32_t result = 0;
    uint32_t at = kMembers;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = RsMemberRecordSize(bytes + at, length - at);
        if (size == 0)
            return RS_ERR_CONVERT;
        const uint8_t* record = bytes + at;
        const Member member = ReadMember(record);
        at += size;
        const bool ownData = (member.flags & RS_MEMBER_HAS_DATA) != 0;
        ObBase* object = nullptr;
        CreateObjectFromRecord(member.objectId, ownData ? record + RS_MEMBER_SIZE : nullptr,
                               size - RS_MEMBER_SIZE, &object);
        if (object == nullptr) {
            UtDebugPrint("WARNING: RsResourceManager::ProcessGroupInstanceData --> Unable to "
                         "create object type %lx for group type %lx.\n",
                         static_cast<unsigned long>(member.objectId),
                         static_cast<unsigned long>(group->GetType()));
            continue;
        }
        object->instanceKey = member.instanceKey;
        object->instanceId = NewInstanceId();
        if (Register(CallerSlotIndex(), object) < 0)
            continue;
        BindInstance(object, object->GetID(), member.instanceKey);
        result = group->AddChild(object);
    }
    return result;
}
