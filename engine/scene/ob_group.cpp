/*
 * Keeps an indexed list of positioned objects beside the parent and child links of the base class.
 * Additions first make room, then attach the object as a child, then append it, so a failure at
 * either of the first two steps leaves the list unchanged. Removal empties an entry without
 * closing the gap, which keeps the other indices valid. A group made from a record has its members
 * filled in from a resource during construction.
 */
#include "engine/scene/ob_group.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/util/ut_key.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t FIRST_ROOM = 8;
constexpr uint32_t MEMBERS_REFERENCE = 1; // the second resource reference

} // namespace

ObGroup::ObGroup() {
    InitGroup();
}

ObGroup::ObGroup(uint32_t type, void* recordElement, const void* data, void* subList,
                 RsElementCache** entries)
    : ObPosition(type, recordElement, data, subList, entries) {
    // The array must exist before the resource is processed below, since this group is handed over
    // for filling.
    InitGroup();
    if (element == nullptr || subRecords == nullptr)
        return;
    // The count must be at least 2 for the second reference to exist: a count of 1 returns here,
    // before anything is read past the list.
    if (RsReadU16(static_cast<const uint8_t*>(element) + 4) <= MEMBERS_REFERENCE)
        return;
    // The record keeps the element locked with the object; the request is
    // only the way to it and its length.
    const uint8_t* reference =
        static_cast<const uint8_t*>(subRecords) + MEMBERS_REFERENCE * RS_SUBRECORD_SIZE;
    RsResourceRequest request{RsReadU32(reference), RsReadU32(reference + 4), nullptr, 0};
    // A second reference of another form type is no error; the group simply starts empty.
    if (request.formType != RsFourCC("GrFm"))
        return;
    if (RsResourceManager::GetResource(&request) != 0)
        return;
    RsResourceManager::ProcessGroupInstanceData(request.data, this, request.size);
    RsResourceManager::ReleaseResource(&request);
}

void ObGroup::InitGroup() {
    SetClassBits(ObClassMaskBit(OB_GROUP));
    members = new (std::nothrow) ObPosition*[FIRST_ROOM];
    // A failed allocation leaves room 0 and a null array, which later calls report as out of
    // memory.
    memberRoom = members != nullptr ? FIRST_ROOM : 0;
}

ObGroup::~ObGroup() {
    // Only the array of pointers is freed here; the objects are not deleted through it.
    delete[] members;
    members = nullptr;
    memberCount = memberRoom = 0;
}

// Makes room for one more entry and must succeed before Append, which checks nothing. With 8 of 8
// entries used, the room doubles to 16 and the 8 pointers are copied. The old array is freed only
// after that, so a failed growth loses nothing.
int32_t ObGroup::Reserve() {
    if (members == nullptr)
        return OB_ERROR_NO_MEMORY;
    if (memberCount < memberRoom)
        return OB_OK;
    const uint32_t room = memberRoom * 2;
    ObPosition** grown = new (std::nothrow) ObPosition*[room];
    if (grown == nullptr)
        return OB_ERROR_NO_MEMORY;
    std::memcpy(grown, members, memberCount * sizeof *members);
    delete[] members;
    members = grown;
    memberRoom = room;
    return OB_OK;
}

int32_t ObGroup::Append(ObPosition* object, int32_t* index) {
    members[memberCount] = object;
    if (index != nullptr)
        *index = int32_t(memberCount);
    ++memberCount;
    return OB_OK;
}

// A null object is accepted and takes up an empty entry with its own index. The index is -1 after
// any failure.
int32_t ObGroup::AddMemberAt(ObPosition* object, const MpVector3D& position, int32_t* index) {
    if (index != nullptr)
        *index = -1;
    if (Reserve() < 0)
        return OB_ERROR_NO_MEMORY;
    int32_t result = OB_OK;
    if (object != nullptr) {
        // ObPosition's attachment, without coming back through this group's
        // AddChild (which would list the object a second time).
        result = ObPosition::AddChild(object);
        if (result < 0)
            return result;
        // The position is set after the attachment, so that local space refers to this group.
        object->SetPosition(position, OB_SPACE_LOCAL);
        object->SetInheritFlag(OB_FLAG_INHERITS);
    }
    Append(object, index);
    return result;
}

int32_t ObGroup::AddMember(ObPosition* object, int32_t* index) {
    if (index != nullptr)
        *index = -1;
    // Room is made before attaching, so running out of memory cannot leave a child that the list
    // does not know.
    if (Reserve() < 0)
        return OB_ERROR_NO_MEMORY;
    int32_t result = OB_OK;
    if (object != nullptr) {
        result = ObPosition::AddChild(object);
        if (result < 0)
            return result;
        object->SetInheritFlag(OB_FLAG_INHERITS);
    }
    Append(object, index);
    return result;
}

int32_t ObGroup::AddChild(ObBase* child) {
    // A child that is not an ObPosition, null included, goes to the base class and gets no entry
    // in the list.
    ObPosition* member = dynamic_cast<ObPosition*>(child);
    if (member == nullptr)
        return ObPosition::AddChild(child);
    return AddMember(member, nullptr);
}

int32_t ObGroup::AttachChildAt(ObPosition* child, const MpVector3D& position) {
    return AddMemberAt(child, position, nullptr);
}

int32_t ObGroup::RemoveChild(ObBase* child) {
    if (members == nullptr)
        return OB_ERROR_NO_MEMORY;
    // The entry is found first: a dead child is destroyed by its removal.
    uint32_t entry = 0;
    // Empty entries are skipped, so a null child never matches one. The search may end at
    // memberCount, as a child need not be listed.
    while (entry < memberCount &&
           (members[entry] == nullptr || static_cast<ObBase*>(members[entry]) != child))
        ++entry;
    const int32_t result = ObPosition::RemoveChild(child);
    if (result < 0)
        return result;
    // The entry is cleared only after a successful removal. Removing entry 1 of 3 leaves the count
    // at 3 and the last member at index 2.
    if (entry < memberCount)
        members[entry] = nullptr;
    return result;
}

int32_t ObGroup::GetMember(int32_t index, ObPosition** out) const {
    if (members == nullptr)
        return OB_ERROR_NO_MEMORY;
    if (index < 0 || uint32_t(index) >= memberCount)
        return OB_ERROR_OUT_OF_RANGE;
    *out = members[index];
    return OB_OK;
}

ObPosition* ObGroup::GetMemberAt(int32_t index) const {
    if (members == nullptr || index < 0 || uint32_t(index) >= memberCount)
        return nullptr;
    // May be null for a valid index too, when the entry is empty; GetMember tells the two cases
    // apart by its result.
    return members[index];
}

int32_t ObGroup::FindMemberByID(uint32_t key, int32_t* index) const {
    // Runs from the last entry down, so of several members with the same key the one with the
    // highest index is found. The index is left untouched when none matches.
    for (uint32_t i = memberCount; i-- > 0;) {
        if (members[i] != nullptr && members[i]->GetIDKey() == key) {
            *index = int32_t(i);
            return OB_OK;
        }
    }
    return OB_ERROR_NOT_FOUND;
}

int32_t ObGroup::FindMemberByName(const UtString& name, int32_t* index) const {
    // An empty name is refused before a key is made from it.
    if (UtStrGetLength(name.Buffer()) == 0)
        return OB_ERROR_MISSING;
    return FindMemberByID(UtDictKeyFromString(name), index);
}
