// AI entities: the goal stack and personality of a character, the pet or
// the avatar, found on its object under dkAIEntity (a pointer, never
// stored).
#pragma once

#include <cstdint>

class AIGoal;
class ObBase;

class AIEntity {
  public:
    AIEntity();
    virtual ~AIEntity();
    // Sets the entity up from the AI template of the name ("Avatar" for the
    // avatar): 0, or a negative code when there is no such template.
    int32_t SetUpFromTemplate(const char* name);
    // Loads the AI record ("mFiA") of the id into the entity: 0, -3008 for
    // the id -1 (none).
    int32_t LoadRecord(uint32_t recordId);
    // The object the entity drives (its owner); null unlinks it.
    void SetOwner(ObBase* object);
    ObBase* GetOwner() const;
    // The goal on top of the stack (it carries its directive), or null.
    AIGoal* GetTopGoal();
    // Removes and deletes every goal (notify: the goals are told).
    void ClearGoals(bool notify);
    // Removes the top goal, tells the new top goal (notify) and deletes the
    // removed one.
    void PopTopGoal(bool notify);

  private:
    ObBase* m_object = nullptr;
};

// The AI entity kept on the object under dkAIEntity (a pointer), or null.
// DetachAIEntity (game/shell/gs_object_behaviours.h) erases and deletes it.
AIEntity* AIEntityOf(ObBase* object);
// The id of the AI record of the type key, 0xFFFFFFFF when it has none.
uint32_t GetAIRecordId(uint32_t typeKey);
// The AI system updates the entity from now on.
void RegisterAIEntity(AIEntity* entity);
// Gives the entity a goal made from its directive template of the key, with
// the template's priority plus the given one and the target object's id
// (-1 none): the goal, or null when the entity refuses it.
AIGoal* IssueDirective(AIEntity* entity, uint32_t directiveKey, float priority, uint32_t target);
