// Stand-ins of rendering-layer entry points not built yet.
#include "engine/render/pr_standins.h"

#include "engine/render/pr_objcache.h"

void PR_ConvertObjectToTnL(PR_Object* object) { (void)object; }

// No buffer records exist before the buffer code: nothing to free.
void PR_FreeBufferRecords(PR_Object* object) {
    if (object != nullptr)
        object->buffers = nullptr;
}
