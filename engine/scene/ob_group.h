// Group objects: a positioned object that keeps, besides its children
// queue, an indexed list of its members, so that game code can address
// them by index or by instance name.
//
// Members are positioned children. An entry never moves: a member that
// leaves the group (removed, moved to another parent, or taken out dead by
// the update walk) leaves a null entry, so the other members keep their
// indexes and the count keeps counting the emptied entry. A child that is
// not a positioned object is a child only, never a member.
#pragma once

#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObGroup : public ObPosition {
  public:
    // An empty member list.
    ObGroup();
    // From the record as ObPosition takes it; when the record lists more
    // than one resource reference and the second is a "GrFm" element, its
    // members are made and registered by the resource manager and added
    // here (AddChild), each listed once.
    ObGroup(uint32_t typeId, void* element, const void* classData, void* subRecords,
            RsElementCache** cacheEntries);
    // The member list goes, not the members.
    ~ObGroup() override;
    uint32_t GetClass() const override { return OB_GROUP; }

    // AddMember for a positioned child (the index is not handed out); a
    // child of another class is only added as a child.
    int32_t AddChild(ObBase* child) override;
    // -4 without member list; ObPosition's removal (its failure returned);
    // the child's entry becomes null; the removal's result.
    int32_t RemoveChild(ObBase* child) override;
    // AddMemberAt without the index.
    int32_t AttachChildAt(ObPosition* child, const MpVector3D& position) override;

    // Entries, null ones included.
    uint32_t GetMemberCount() const { return memberCount; }
    // 0 with the entry (null for an emptied one); -4 without member list,
    // -6 for an index out of range (out untouched).
    int32_t GetMember(int32_t index, ObPosition** out) const;
    // The entry; null for an emptied one and for an index out of range.
    ObPosition* GetMemberAt(int32_t index) const;
    // The index of the last member whose instance-name key is the key: 0,
    // or -5 when none (out untouched).
    int32_t FindMemberByID(uint32_t key, int32_t* index) const;
    // -3 for an empty name, else FindMemberByID with the name's key id.
    int32_t FindMemberByName(const UtString& name, int32_t* index) const;
    // *index = -1 first; -4 without member list (or without room to grow
    // it). A non-null object is attached at the position in this group's
    // space (ObPosition's AttachChildAt; a negative result is returned and
    // nothing is listed); then the object is appended, a null one too,
    // and *index is its entry. The attachment's result (0 for null).
    int32_t AddMemberAt(ObPosition* object, const MpVector3D& position, int32_t* index);
    // As AddMemberAt with ObPosition's AddChild; the object then inherits
    // this group's transform.
    int32_t AddMember(ObPosition* object, int32_t* index);

    // Fields.
    ObPosition** members = nullptr; // null when the list could not be made
    uint32_t memberCount = 0;
    uint32_t memberRoom = 0;

  private:
    void InitGroup();
    // Room for one more entry: 0, or -4.
    int32_t Reserve();
    int32_t Append(ObPosition* object, int32_t* index);
};
