// Stand-ins for functions of the resource records that are not built yet.
#include <cstdint>

struct RsRecord;

// Prepares nothing: no record kind has a preparation yet.
int32_t RsRecordPrepare(RsRecord* record) {
    (void)record;
    return 0;
}
