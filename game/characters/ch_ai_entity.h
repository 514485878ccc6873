// AI entities: the goal stack and personality of a character, the pet or
// the avatar, found on its object under dkAIEntity (a pointer, never
// stored).
#pragma once

#include <cstdint>

class ObBase;

class AIEntity {
  public:
    AIEntity();
    virtual ~AIEntity();
    // Sets the entity up from the AI template of the name ("Avatar" for the
    // avatar): 0, or a negative code when there is no such template.
    int32_t SetUpFromTemplate(const char* name);
    // Links the entity to the object it drives; null unlinks it.
    void LinkToObject(ObBase* object);
    ObBase* GetObject() const;
    // Removes and deletes every goal (notify: the goals are told).
    void ClearGoals(bool notify);
    // Removes the top goal, tells the new top goal (notify) and deletes the
    // removed one.
    void PopTopGoal(bool notify);

  private:
    ObBase* m_object = nullptr;
};

// The AI entity kept on the object under dkAIEntity, or null.
AIEntity* AIEntityOf(ObBase* object);
// The AI system updates the entity from now on.
void RegisterAIEntity(AIEntity* entity);
// The AI system lets go of the object's entity (the entity stays on it).
void DetachAIEntity(ObBase* object);
// Gives the entity a goal made from its directive template of the key, with
// the template's priority plus the given one and the target object's id
// (-1 none): the goal, or null when the entity refuses it.
void* IssueDirective(AIEntity* entity, uint32_t directiveKey, float priority, uint32_t target);
