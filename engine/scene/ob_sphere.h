// Sphere objects: a drawable shown as a wire sphere of a given radius in
// the colour of its material.
//
// The material is either an entry of the material table used as it is
// (shared: never changed by the sphere) or one of the sphere's own, made
// under the name "OBSPHERE" and the object's address in hex; changing the
// colour or texture of a sphere with a shared material first gives it an
// own one. A sphere made from a record with resource references takes its
// collision volume from the record; otherwise it makes one of its own, a
// sphere of its radius about its origin, and keeps it in step with the
// radius.
#pragma once

#include "engine/scene/ob_draw.h"

#include <cstdint>

struct R0Bounds;
struct R0Material;
struct RsRecord;

// The instance record's fields after a drawable's.
enum : uint32_t {
    OB_SPHERE_RADIUS_AT = 84,
    OB_SPHERE_MATERIAL_AT = 88, // material table index; -1 none
};

class ObSphere : public ObDraw {
  public:
    // Radius 0, own material and volume.
    ObSphere();
    ObSphere(uint32_t typeId, void* element, const void* classData, void* subRecords,
             RsElementCache** cacheEntries);
    // Frees the own material and the own volume (the collision model is
    // cleared), then the drawable goes.
    ~ObSphere() override;
    uint32_t GetClass() const override { return OB_SPHERE; }

    // The material's colour becomes the debug colour and the wire sphere
    // is drawn about the world position. 0, or the failure of a step (-1
    // without a current render camera).
    int32_t Render(ObCamera* camera) override;
    // Spheres cast and receive no shadow: 0.
    int32_t RenderShadowMap(ObCamera* camera) override;

    float GetRadius() const { return radius; }
    // Stores the radius; an own volume becomes the sphere of that radius
    // about the origin. 0.
    int32_t SetRadius(float r);
    // RGBA, 0 to 1, into an own material (made first when the material is
    // shared). 0, or -4 when no own material can be made.
    int32_t SetColor(const float rgba[4]);
    // -3008 for -1; else the low 16 bits of the handle become the texture
    // of an own material (made first as by SetColor). 0 or -4.
    int32_t SetMaterialTexture(int32_t texture);
    // -3008 for -1 and for an index that names no table entry (nothing
    // changed); else an own material is freed and the entry becomes the
    // shared material. 0.
    int32_t SetMaterialIndex(int32_t index);
    R0Material* GetMaterialInstance() const { return material; }
    bool UsesSharedMaterial() const { return materialShared != 0; }
    bool HasRecordBounds() const { return boundsFromRecord != 0; }

    // Fields, in order.
    float radius = 0;
    R0Material* material = nullptr;
    uint8_t materialShared = 0;
    uint8_t boundsFromRecord = 0;

  private:
    void InitSphere(const uint8_t* record);
    // A material of the sphere's own in place of a shared one: 0, or -4.
    int32_t OwnMaterial();
    void MakeOwnBounds();
    void FreeOwnBounds();

    // The own volume, reached by the collision code through a header-only
    // bounds record that holds it as its native volume.
    R0Bounds* ownBounds = nullptr;
    RsRecord* ownBoundsRecord = nullptr;
};
