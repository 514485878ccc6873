// Stand-ins of the entries the collision queries call in the sector tree,
// until its own code lands: no contact.
#include "engine/scene/cl_query.h"
#include "engine/scene/ob_world_sectors.h"

// The sector tree's collision entries: no tree, no contact.
int32_t ObWorldSectorsCollideSphere(ObWorldSectors*, const R0Sphere*, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsCollideBox(ObWorldSectors*, const ClOrientedBox*, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsSweepSphere(ObWorldSectors*, const ClRay*, float, ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsSweepBox(ObWorldSectors*, const ClOrientedBox*, const R0Matrix*,
                               ClContactResults*) {
    return 0;
}
int32_t ObWorldSectorsBoxContacts(ObWorldSectors*, const ClOrientedBox*, ClContactResults*) {
    return 0;
}
