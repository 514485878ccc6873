// Stand-ins of the entries the collision queries call in the sector tree
// and the collision grid, until their own code lands: no contact.
#include "engine/scene/cl_grid.h"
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

// The collision grid's box and swept queries: no contact yet.
int32_t ClGridCollideBox(const ClGrid*, const ClOrientedBox&, ClContactResults*) {
    return 0;
}
int32_t ClGridSweepSphere(const ClGrid*, const ClRay&, float, ClContactResults*) {
    return 0;
}
int32_t ClGridSweepBox(const ClGrid*, const ClOrientedBox&, const R0Matrix&, ClContactResults*) {
    return 0;
}
int32_t ClGridBoxContacts(const ClGrid*, const ClOrientedBox&, ClContactResults*) {
    return 0;
}
int32_t ClContactsFromCandidates(const void*, const R0Sphere&, ClContactResults*) {
    return 0;
}
