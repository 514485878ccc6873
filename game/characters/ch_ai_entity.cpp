/*
 * Finds the AI entity pointer an object carries under dkAIEntity; a null object, a missing key or
 * a value of another type gives null.
 */
#include "game/characters/ch_ai_entity.h"

#include "game/shell/gs_keys_app.h"

#include "engine/scene/ob_base.h"

AIEntity* AIEntityOf(ObBase* object) {
    if (object == nullptr)
        return nullptr;
    const UtDict::Iterator it = object->Find(GsAppKeys::dkAIEntity);
    return it != object->end() && it->second.GetType() == UT_TYPE_VOIDPTR
               ? static_cast<AIEntity*>(it->second.GetVoidPtr())
               : nullptr;
}
