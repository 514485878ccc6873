// A positioned object's collision shape from its bounds record, scaled, and
// the ground colour of its collision grid.
#include "engine/graphics/r0_bounds.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_grid.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/ob_position.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/grid_record_writer.h"
#include "tests/support/heap_exhaustion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Bounds records are prepared on level heap 1, whose reset at the end drops
// their native volumes.
class ObCollisionShapeTest : public ::testing::Test {
  protected:
    // The heightfield preparer is registered beside the bounds one for the grid record that the
    // ground colour test embeds in its volume. TearDown clears both registrations, so later tests
    // in the same process do not inherit them.
    void SetUp() override {
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, ClGridPrepare);
    }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
        R0MemHeapReset(1);
    }
    // A prepared bounds record of the volume, as the object's collision model.
    const void* Model(const BoundsShape& volume, std::vector<uint8_t> geometry = {}) {
        BoundsRecordWriter writer(volume);
        if (!geometry.empty())
            writer.Geometry(geometry);
        // The returned pointer leads into this inner vector's own buffer. When records grows, its
        // inner vectors are moved and keep their buffers, so records handed out earlier stay valid
        // until the fixture goes, after the test's local objects.
        records.push_back(writer.Bytes());
        RsRecord* record = reinterpret_cast<RsRecord*>(records.back().data());
        // Heap 1 is current only around the preparation, so the native volume lands there while
        // the rest of the test allocates from the heap that was current before.
        const uint32_t saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        EXPECT_EQ(R0BoundsPrepareRecord(record), 0);
        R0MemSetCurrentHeap(saved);
        return record;
    }
    std::vector<std::vector<uint8_t>> records;
};

// Fills both radii with the same value and copies each vector as its three leading floats, 12
// bytes, into the plain arrays of the writer's shape.
BoundsShape Volume(uint8_t kind, MpVector3D min, MpVector3D max, MpVector3D centre, float radius) {
    BoundsShape s;
    std::memcpy(s.min, &min, 12);
    std::memcpy(s.max, &max, 12);
    std::memcpy(s.centre, &centre, 12);
    s.radius = s.secondRadius = radius;
    s.kind = kind;
    return s;
}

void ExpectVec(const MpVector3D& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A sphere cannot stretch per axis, so the largest component, 3 of (1, 3, 2), scales everything:
// radius 2 becomes 6 and centre (1, 0, 0) becomes (3, 0, 0). With per-axis scaling the centre's x
// would have stayed 1, as the x scale is 1.
TEST_F(ObCollisionShapeTest, ASphereVolumeScalesByTheLargestComponent) {
    ObPosition object;
    object.SetCollisionModel(Model(Volume(R0_BOUNDS_SPHERE, MpVector3D(-1, -2, -2),
                                          MpVector3D(3, 2, 2), MpVector3D(1, 0, 0), 2)));
    object.SetScaleXYZ(1, 3, 2);
    MpShape shape;
    ASSERT_EQ(object.GetCollisionShape(&shape), 0);
    ASSERT_EQ(shape.GetType(), 5);
    EXPECT_EQ(shape.owns, 1u);
    const MpSphere* sphere = static_cast<const MpSphere*>(shape.geometry);
    ExpectVec(sphere->centre, 3, 0, 0);
    ExpectVec(sphere->localCentre, 3, 0, 0);
    EXPECT_FLOAT_EQ(sphere->radius, 6);
}

// Both box kinds must give shape type 4. Under the scale (2, 0.5, 3) the corner (-1, 0, -2)
// becomes (-2, 0, -6) and (1, 4, 2) becomes (2, 2, 6). The shape holds a sphere beforehand, so the
// call also has to replace existing geometry.
TEST_F(ObCollisionShapeTest, BoxVolumesScaleTheirCornersPerAxis) {
    for (uint8_t kind : {R0_BOUNDS_BOX, R0_BOUNDS_ORIENTED_BOX}) {
        ObPosition object;
        object.SetCollisionModel(Model(
            Volume(kind, MpVector3D(-1, 0, -2), MpVector3D(1, 4, 2), MpVector3D(0, 2, 0), 3)));
        object.SetScaleXYZ(2, 0.5f, 3);
        MpShape shape;
        shape.MakeSphere(MpSphere()); // replaced
        ASSERT_EQ(object.GetCollisionShape(&shape), 0) << int(kind);
        ASSERT_EQ(shape.GetType(), 4);
        const MpBox* box = static_cast<const MpBox*>(shape.geometry);
        ExpectVec(box->min, -2, 0, -6);
        ExpectVec(box->max, 2, 2, 6);
        ExpectVec(box->localMax, 2, 2, 6);
    }
}

// Four different causes share the answer -1500: no model, a volume kind without a shape, a record
// of another type and an unprepared bounds record. A null output answers -3 and a failed
// allocation -4. After the failures checked here the shape still holds no geometry.
TEST_F(ObCollisionShapeTest, WithoutABoundsModelOrShapeThereIsNone) {
    MpShape shape;
    ObPosition bare;
    EXPECT_EQ(bare.GetCollisionShape(&shape), -1500);

    ObPosition ellipsoid; // a kind with no analytic shape here
    ellipsoid.SetCollisionModel(Model(
        Volume(R0_BOUNDS_ELLIPSOID, MpVector3D(-1, -1, -1), MpVector3D(1, 1, 1), MpVector3D(), 1)));
    EXPECT_EQ(ellipsoid.GetCollisionShape(&shape), -1500);

    // A record of another kind, and a bounds record never prepared.
    std::vector<uint8_t> model = PlainRecord(RS_RECORD_MODEL, 16);
    ObPosition other;
    other.SetCollisionModel(model.data());
    EXPECT_EQ(other.GetCollisionShape(&shape), -1500);
    // Built with the writer directly instead of through Model, so the record has the right type
    // but its preparation never ran.
    std::vector<uint8_t> unprepared =
        BoundsRecordWriter(Volume(R0_BOUNDS_SPHERE, MpVector3D(), MpVector3D(), MpVector3D(), 1))
            .Bytes();
    other.SetCollisionModel(unprepared.data());
    EXPECT_EQ(other.GetCollisionShape(&shape), -1500);
    EXPECT_EQ(shape.geometry, nullptr);

    ObPosition sphere;
    sphere.SetCollisionModel(
        Model(Volume(R0_BOUNDS_SPHERE, MpVector3D(), MpVector3D(), MpVector3D(), 1)));
    EXPECT_EQ(sphere.GetCollisionShape(nullptr), -3);
    int32_t result = 0;
    // Only the call itself runs without memory. The result is compared afterwards, because a
    // failing expectation needs memory to build its message.
    WithoutMemory([&] { result = sphere.GetCollisionShape(&shape); });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(shape.geometry, nullptr);
}

TEST_F(ObCollisionShapeTest, WithoutAGridTheGroundColourAnswersNoCollisionModel) {
    ObPosition bare, sphere, heightfield;
    sphere.SetCollisionModel(
        Model(Volume(R0_BOUNDS_SPHERE, MpVector3D(), MpVector3D(), MpVector3D(), 1)));
    // A heightfield volume whose record holds no grid.
    heightfield.SetCollisionModel(Model(Volume(R0_BOUNDS_HEIGHTFIELD, MpVector3D(-1, -1, -1),
                                               MpVector3D(1, 1, 1), MpVector3D(), 1)));
    for (ObPosition* object : {&bare, &sphere, &heightfield}) {
        // Recognisable starting values show that a failed read leaves the outputs alone. The bytes
        // are added as int, so an untouched set gives 4 x 9 = 36 without wrapping.
        float rgba[4] = {7, 7, 7, 7};
        uint8_t r = 9, g = 9, b = 9, a = 9;
        const MpVector3D at(0, 0, 0);
        EXPECT_EQ(object->GetGroundColor(at, rgba), -1500);
        EXPECT_EQ(rgba[0], 7.0f);
        EXPECT_EQ(object->GetGroundColorBytes(at, &r, &g, &b, &a), -1500);
        EXPECT_EQ(r + g + b + a, 36);
        EXPECT_EQ(object->SetGroundColor(at, rgba), -1500);
    }
}

TEST_F(ObCollisionShapeTest, TheGroundColourIsTheGridCellsFirstValue) {
    GridRecordLayout layout; // 2 x 2 cells of size 1 from the origin
    // Each cell has two values, so the first cell owns entries 0 and 1 and the next cell along x
    // starts at entry 2. The different second entry would show up if the wrong value of the cell
    // were read.
    layout.values = {0x80FF0001u, 0x11111111u, 0, 0, 0, 0, 0, 0};
    ObPosition object;
    object.SetCollisionModel(Model(Volume(R0_BOUNDS_HEIGHTFIELD, MpVector3D(0, 0, 0),
                                          MpVector3D(2, 0, 2), MpVector3D(1, 0, 1), 1.5f),
                                   GridRecord(layout)));
    // The grid lies at the end of the bounds record.
    std::vector<uint8_t>& bytes = records.back();
    // Taking the size of an identical grid record from the whole gives the start of the embedded
    // one, and the rest leads to its values. The reference bytes points into records, so Model
    // must not be called again while it is in use.
    const size_t valuesAt = bytes.size() - GridRecord(layout).size() + GridRecordAt::kArrays + 4;

    uint8_t r = 0, g = 0, b = 0, a = 0;
    // The height 3 plays no part: x and z of 0.5 pick the first cell. Its value 0x80FF0001 is read
    // from the high byte down, giving red 128, green 255, blue 0 and alpha 1.
    EXPECT_EQ(object.GetGroundColorBytes(MpVector3D(0.5f, 3, 0.5f), &r, &g, &b, &a), 0);
    EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({128, 255, 0, 1}));
    float rgba[4];
    EXPECT_EQ(object.GetGroundColor(MpVector3D(1.5f, 0, 0.5f), rgba), 0);
    EXPECT_EQ(rgba[0], 0.0f);

    // Covers the conversion's edges: 1.5 is clamped to 0xFF, 0.5 x 255 = 127.5 is cut to 0x7F, and
    // both -1 and not-a-number become 0. Together they store 0xFF7F0000.
    const float colour[4] = {1.5f, 0.5f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(object.SetGroundColor(MpVector3D(1.5f, 0, 0.5f), colour), 0);
    uint32_t stored = 0;
    // The second cell's first value is entry 2, hence 2 x 4 = 8 bytes past the start of the
    // values.
    std::memcpy(&stored, bytes.data() + valuesAt + 8, 4);
    EXPECT_EQ(stored, 0xFF7F0000u);

    // Off the grid nothing is read or written, and the answer is -1500.
    const std::vector<uint8_t> before = bytes;
    rgba[0] = 7;
    r = 9;
    // The grid covers 0 up to but not including 2 on both axes, so a point exactly at x = 2 or z =
    // 2 is already off it, just as x = -1 is. The comparison of the whole record afterwards shows
    // that the refused write changed no byte.
    EXPECT_EQ(object.GetGroundColor(MpVector3D(2, 0, 0.5f), rgba), -1500);
    EXPECT_EQ(object.GetGroundColorBytes(MpVector3D(-1, 0, 0.5f), &r, &g, &b, &a), -1500);
    EXPECT_EQ(object.SetGroundColor(MpVector3D(0.5f, 0, 2), colour), -1500);
    EXPECT_EQ(rgba[0], 7.0f);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(bytes, before);
}

} // namespace
