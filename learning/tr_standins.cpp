// Stand-ins of record-keeper entry points not built yet.
// The generator entries write no rows.
#include "learning/gen_entries.h"

uint32_t MCContentFromListGenerate(UtData*, UtDict*, uint32_t, uint32_t, bool, UtKeyId,
                                   const CMAnswerCounts*, bool, uint32_t*, UtData*, UtDict*,
                                   R0HeapIndex) {
    return 0;
}
