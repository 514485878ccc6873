/*
 * Writes the element field by field in stored order, so the width and order of these calls are the
 * layout itself.
 */
#include "tests/support/anim_object_element.h"

#include "engine/platform/rs_object_res.h"

ArchiveBytes AnimObjectElement(AnimObjectTrack motion, AnimObjectTrack texture, uint32_t boundsId,
                               uint32_t modelId) {
    ArchiveBytes e;
    e.U16(RS_OBJ_ANIM).U16(0).U16(2).U16(0).U32(0).U32(0);
    e.U16(0x1).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.U32(0xFFFFFFFFu);
    // Ten floats: the origin, an identity rotation as 1, 0, 0, 0, and a scale of 1, 1, 1.
    e.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    e.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    e.U32(1).U32(0xFFFFFFFFu);
    for (const AnimObjectTrack& track : {motion, texture})
        e.U32(uint32_t(track.id)).F32(track.fraction).U16(track.loops).U16(0).F32(track.scale);
    for (uint32_t id : {boundsId, modelId})
        e.FourCC("PtFm").U32(id).U32(0);
    return e;
}
