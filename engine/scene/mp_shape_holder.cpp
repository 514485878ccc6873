// The shape holder: one geometry, owned or borrowed.
#include "engine/scene/mp_shape.h"

#include <new>

// Keeps a pointer to one geometry beside a flag that tells whether to delete it. The Make methods
// allocate an object and pass it to Hold, which releases the old geometry and takes the new one as
// owned. Copying and assigning go through CopyGeometry, so the receiving holder gets its own
// object, even when the source was borrowed.
MpShape::MpShape(const MpShape& other) {
    if (other.geometry != nullptr)
        CopyGeometry(*other.geometry);
}

MpShape& MpShape::operator=(const MpShape& other) {
    Assign(other);
    return *this;
}

MpShape::~MpShape() {
    Release();
}

int32_t MpShape::GetType() const {
    return geometry != nullptr ? geometry->GetGeometryType() : MP_GEOMETRY_GENERIC;
}

void MpShape::Set(MpGeometry* shape, uint32_t owning) {
    // An owned geometry held before would be lost otherwise.
    if (shape != geometry)
        Release();
    geometry = shape;
    // Setting the geometry already held changes just this flag: with owning 0 the holder gives up
    // the delete and leaves it to the caller.
    owns = shape != nullptr ? owning : 0;
}

void MpShape::Release() {
    if (geometry != nullptr && owns != 0)
        delete geometry;
    owns = 0;
    geometry = nullptr;
}

// The new geometry is made before the old one goes, since the copy may be
// taken from the geometry held.
template <typename T> T* MpShape::Hold(T* made) {
    Release();
    if (made != nullptr) {
        geometry = made;
        owns = 1;
    }
    return made;
}

MpGeometry* MpShape::MakeGeneric() {
    return Hold(new (std::nothrow) MpGeometry());
}

MpSphere* MpShape::MakeSphere(const MpSphere& sphere) {
    return Hold(new (std::nothrow) MpSphere(sphere));
}

MpBox* MpShape::MakeBox(const MpBox& box) {
    return Hold(new (std::nothrow) MpBox(box));
}

MpSphere* MpShape::MakeEmptySphere() {
    return Hold(new (std::nothrow) MpSphere());
}

MpBox* MpShape::MakeEmptyBox() {
    return Hold(new (std::nothrow) MpBox());
}

MpGeometry* MpShape::CopyGeometry(const MpGeometry& shape) {
    switch (shape.GetGeometryType()) {
    case MP_GEOMETRY_BOX:
        if (const MpBox* box = dynamic_cast<const MpBox*>(&shape))
            return MakeBox(*box);
        break;
    case MP_GEOMETRY_SPHERE:
        if (const MpSphere* sphere = dynamic_cast<const MpSphere*>(&shape))
            return MakeSphere(*sphere);
        break;
    default:
        break;
    }
    // A plane ends here too, so its copy is a generic geometry without normal or offset.
    return MakeGeneric();
}

void MpShape::Assign(const MpShape& other) {
    if (&other == this || other.geometry == nullptr)
        return;
    CopyGeometry(*other.geometry);
}
