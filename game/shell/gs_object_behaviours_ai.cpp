// The attachment of AI entities to the areas' characters.

#include "game/shell/gs_object_behaviours.h"

#include "game/characters/ch_ai_entity.h"
#include "game/shell/gs_keys_app.h"

#include "engine/util/ut_variant.h"

#include <new>

using GsAppKeys::dkAIEntity;

namespace {

constexpr uint32_t kNoRecord = 0xFFFFFFFF;
constexpr int32_t kNoEntity = -5;

} // namespace

void AttachAIEntity(ObBase* object, int32_t) {
    if (object == nullptr)
        return;
    // Looked up before anything is allocated, so a type without a record leaves the object
    // untouched.
    const uint32_t record = GetAIRecordId(object->GetTypeKey());
    if (record == kNoRecord)
        return;
    AIEntity* entity = new (std::nothrow) AIEntity;
    if (entity == nullptr)
        return;
    entity->LoadRecord(record);
    entity->SetOwner(object);
    // Indexing creates the key when it is absent.
    UtVariant& stored = (*object)[dkAIEntity];
    stored.Clear();
    stored.SetVoidPtr(entity);
    // Registered last, once the entity has its record and its owner.
    RegisterAIEntity(entity);
}

int32_t DetachAIEntity(ObBase* object) {
    if (object == nullptr || !object->HasKey(dkAIEntity))
        return kNoEntity;
    // Fetched before the erase, which drops the stored pointer; deleting last means the object
    // never holds a freed entity.
    AIEntity* entity = AIEntityOf(object);
    object->Erase(dkAIEntity);
    delete entity;
    return 0;
}
