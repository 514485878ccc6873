#include "game/shell/gs_level_base.h"

bool LevelDateRowActive(uint32_t startMonth, uint32_t startDay, uint32_t endMonth, uint32_t endDay,
                        uint32_t month, uint32_t day) {
    const uint32_t start = startMonth * 100 + startDay;
    const uint32_t end = endMonth * 100 + endDay;
    const uint32_t today = month * 100 + day;
    if (start <= end)
        return today >= start && today <= end;
    return today >= start || today <= end; // over the new year
}
