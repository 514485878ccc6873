/*
 * Builds a drawable sphere, picks its material and collision volume, and draws it as a wire sphere
 * at its world position. Both constructors go through InitSphere, which takes the volume from the
 * record or makes one, and the material from the table or makes one. Later colour and texture
 * changes pass through OwnMaterial first, so a shared table entry is not altered, while
 * SetMaterialIndex returns to sharing. The destructor releases the material and any volume the
 * sphere made.
 */
#include "engine/scene/ob_sphere.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_material.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_record_read.h"
#include "engine/util/ut_debug.h"

#include <cstdio>
#include <new>

namespace {
constexpr int32_t NO_MATERIAL = -1;
} // namespace

ObSphere::ObSphere() {
    InitSphere(nullptr);
}

ObSphere::ObSphere(uint32_t type, void* recordElement, const void* data, void* subList,
                   RsElementCache** entries)
    : ObDraw(type, recordElement, data, subList, entries) {
    InitSphere(static_cast<const uint8_t*>(data));
}

void ObSphere::InitSphere(const uint8_t* record) {
    SetClassBits(ObClassMaskBit(OB_SPHERE));
    int32_t index = NO_MATERIAL;
    if (record != nullptr) {
        // Must be read before MakeOwnBounds, which sizes the volume by it.
        radius = ObRecordFloat(record, OB_SPHERE_RADIUS_AT);
        index = int32_t(RsReadU32(record + OB_SPHERE_MATERIAL_AT));
    }
    // The element's 16-bit value at byte 4 counts its resource references; with none, or without
    // an element, the sphere needs a volume of its own.
    const bool references =
        element != nullptr && RsReadU16(static_cast<const uint8_t*>(element) + 4) > 0;
    if (references)
        boundsFromRecord = 1; // the collision model ObPosition took
    else
        MakeOwnBounds();
    if (index != NO_MATERIAL)
        material = R0MaterialCreateFromIndex(index);
    // Decided by the pointer, not the index: if the table entry could not be used, the sphere
    // falls back to its own material.
    if (material != nullptr)
        materialShared = 1;
    else
        OwnMaterial();
}

ObSphere::~ObSphere() {
    R0MaterialDestroy(material);
    material = nullptr;
    FreeOwnBounds();
}

// Builds the chain the collision code follows: collisionModel to the header record, the header to
// the native volume. It is all or nothing: if a step fails both parts are released and ownBounds
// stays null, after which SetRadius only stores the number.
void ObSphere::MakeOwnBounds() {
    R0Bounds* volume = R0BoundsCreate();
    // The nothrow form gives null on failure, so one test below can cover both allocations.
    RsRecord* header = new (std::nothrow) RsRecord{RS_RECORD_BOUNDS, 0, 1, 0, 0};
    const MpVector3D origin(0, 0, 0);
    if (volume == nullptr || header == nullptr ||
        R0BoundsSetSphere(volume, &origin, radius, R0_BOUNDS_WHOLE) < 0) {
        R0BoundsDestroy(volume);
        delete header;
        return;
    }
    RsRecordSetNative(header, volume);
    ownBounds = volume;
    ownBoundsRecord = header;
    collisionModel = header;
}

void ObSphere::FreeOwnBounds() {
    if (ownBoundsRecord == nullptr)
        return;
    // Cleared only if it still points to the own record; a model set since then is left in place.
    if (collisionModel == ownBoundsRecord)
        collisionModel = nullptr;
    // The header lets go of the volume before it is deleted, and the volume is destroyed last, so
    // no record is left pointing at freed memory.
    RsRecordSetNative(ownBoundsRecord, nullptr);
    delete ownBoundsRecord;
    ownBoundsRecord = nullptr;
    R0BoundsDestroy(ownBounds);
    ownBounds = nullptr;
}

// Does nothing when the material is already the sphere's own, so setters can call it each time.
int32_t ObSphere::OwnMaterial() {
    if (material != nullptr && materialShared == 0)
        return OB_OK;
    // Formatted text reads %x as 32 bits: the address's low 32 bits.
    char name[32];
    // Eight letters, at most eight hex digits and the terminator make 17 bytes, well within the
    // 32.
    std::snprintf(name, sizeof name, "OBSPHERE%x",
                  static_cast<unsigned>(uint32_t(reinterpret_cast<uintptr_t>(this))));
    R0Material* own = R0MaterialCreate(name);
    if (own == nullptr)
        return OB_ERROR_NO_MEMORY;
    // The old material goes only after the new one exists, so a failure above leaves the sphere as
    // it was.
    R0MaterialDestroy(material); // a shared entry is left as it is
    material = own;
    materialShared = 0;
    return OB_OK;
}

int32_t ObSphere::SetRadius(float r) {
    radius = r;
    // A sphere using its record's volume has no ownBounds: the drawn radius changes, but the
    // collision volume does not.
    if (ownBounds == nullptr)
        return OB_OK;
    const MpVector3D origin(0, 0, 0);
    return R0BoundsSetSphere(ownBounds, &origin, r, R0_BOUNDS_WHOLE);
}

int32_t ObSphere::SetColor(const float rgba[4]) {
    const int32_t made = OwnMaterial();
    if (made < 0)
        return made;
    R0MaterialSetColor(material, rgba);
    R0MaterialWriteEntry(material);
    return OB_OK;
}

int32_t ObSphere::SetMaterialTexture(int32_t texture) {
    if (texture == -1)
        return RS_ERR_NO_RESOURCE;
    const int32_t made = OwnMaterial();
    if (made < 0)
        return made;
    // Only the low half of the handle is kept: 0x00020005 becomes 5.
    R0MaterialSetTexture(material, texture & 0xFFFF);
    R0MaterialWriteEntry(material);
    return OB_OK;
}

int32_t ObSphere::SetMaterialIndex(int32_t index) {
    if (index == -1 || R0MaterialAt(index) == nullptr)
        return RS_ERR_NO_RESOURCE;
    // Made before the old material is released, so running out of memory keeps the current one.
    R0Material* shared = R0MaterialCreateFromIndex(index);
    if (shared == nullptr)
        return OB_ERROR_NO_MEMORY;
    R0MaterialDestroy(material);
    material = shared;
    materialShared = 1;
    return OB_OK;
}

int32_t ObSphere::Render(ObCamera*) {
    // Without a material the sphere is drawn in whatever debug colour is set.
    if (material != nullptr)
        R0DebugSetColor(material->colour);
    MpVector3D centre;
    const int32_t placed = GetPosition(&centre, OB_SPACE_WORLD);
    if (placed < 0)
        return placed;
    return R0DebugDrawSphere(&centre, radius, R0_DEBUG_OUTLINE);
}

int32_t ObSphere::RenderShadowMap(ObCamera*) {
    UtDebugPrint("ObSphere::RenderShadowMap - not implemented\n");
    return OB_OK;
}
