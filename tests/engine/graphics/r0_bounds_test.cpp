// Bounding volumes: bounds records prepared once into native volumes with
// their sub-volume chains, corrupt records refused whole, and run-time
// volumes with keyed sub-volumes and their derived shapes.
#include "engine/graphics/r0_bounds.h"

#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "tests/support/bounds_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Records are prepared on a level heap, whose reset drops the native
// volumes with it, so no test leaves one behind.
class BoundsTest : public ::testing::Test {
  protected:
    // The preparer table is shared by the whole process, so whatever is registered here has to be
    // taken out again in TearDown.
    void SetUp() override { RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare); }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        // Heap 1 is the heap Prepare switches to, and the two numbers must agree. A volume pointer
        // taken from a record is dead after this reset.
        R0MemHeapReset(1);
    }
    // Views the vector's bytes in place, without a copy. The pointer holds only while the vector
    // lives and is not resized.
    static RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
        return reinterpret_cast<RsRecord*>(bytes.data());
    }
    // Runs the preparation with heap 1 current and then puts the caller's heap back, so the native
    // volumes land where TearDown drops them. Returns the preparation's own result: 0 when done,
    // -1 for a record already prepared, -3010 for a refused one.
    static int32_t Prepare(std::vector<uint8_t>& bytes) {
        const R0HeapIndex saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1);
        const int32_t result = R0BoundsPrepareRecord(AsRecord(bytes));
        R0MemSetCurrentHeap(saved);
        return result;
    }
};

// Stores the corners exactly as given, without sorting them, so a test can pass a low corner that
// lies above the high one.
BoundsShape Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    BoundsShape s;
    const float lo[3] = {x0, y0, z0};
    const float hi[3] = {x1, y1, z1};
    std::memcpy(s.min, lo, 12);
    std::memcpy(s.max, hi, 12);
    s.kind = R0_BOUNDS_BOX;
    return s;
}

// Gives both radii the same value and sets no box corners.
BoundsShape Sphere(float x, float y, float z, float radius) {
    BoundsShape s;
    s.centre[0] = x;
    s.centre[1] = y;
    s.centre[2] = z;
    s.radius = s.secondRadius = radius;
    s.kind = R0_BOUNDS_SPHERE;
    return s;
}

void ExpectVec(const MpVector3D& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST_F(BoundsTest, PreparingOrdersOnlyXAndKeepsTheChainInOrder) {
    // All three axes are given high to low: x 5 and 2, y 4 and 1, z 9 and 3. Only the x pair may
    // come back exchanged.
    BoundsRecordWriter writer(Box(5, 4, 9, 2, 1, 3));
    writer.Key(7, Sphere(1, 2, 3, 0.5f)).Key(3, Box(0, 0, 0, 1, 1, 1));
    std::vector<uint8_t> bytes = writer.Bytes();
    RsRecord* record = AsRecord(bytes);
    EXPECT_EQ(R0BoundsFromRecord(record), nullptr); // not prepared yet

    ASSERT_EQ(Prepare(bytes), 0);
    // A second preparation is refused with -1 and leaves the record prepared, as the next check
    // shows.
    EXPECT_EQ(Prepare(bytes), -1);
    EXPECT_TRUE(RsRecordIsPrepared(record));
    R0Bounds* volume = R0BoundsFromRecord(record);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->owned, 0);
    EXPECT_EQ(R0BoundsGetKind(volume, -1), R0_BOUNDS_BOX);
    MpVector3D min, max;
    ASSERT_EQ(R0BoundsGetBox(volume, -1, &min, &max), 0);
    // x was exchanged to 2 and 5, while y stays 4 and 1 and z stays 9 and 3, so min is not below
    // max on those axes.
    ExpectVec(min, 2, 4, 9);
    ExpectVec(max, 5, 1, 3);
    float storedX[2];
    // The body starts after the 8-byte record header with min.x, and max.x follows three floats
    // later, at byte 20.
    std::memcpy(&storedX[0], bytes.data() + 8, 4);
    std::memcpy(&storedX[1], bytes.data() + 8 + 12, 4);
    EXPECT_EQ(storedX[0], 2.0f); // the record agrees; its links stay offsets
    EXPECT_EQ(storedX[1], 5.0f);
    uint32_t firstKey;
    std::memcpy(&firstKey, bytes.data() + BoundsRecordWriter::kFirstKeyWord, 4);
    // Still an offset, not a pointer: 60 counts from the end of the header, which puts the first
    // sub-volume directly behind the 60-byte volume.
    EXPECT_EQ(firstKey, 60u);

    ASSERT_NE(volume->keys, nullptr);
    // The chain runs 7, then 3, as the writer added them. It is not sorted by key.
    EXPECT_EQ(volume->keys->key, 7);
    ASSERT_NE(volume->keys->next, nullptr);
    EXPECT_EQ(volume->keys->next->key, 3);
    EXPECT_EQ(volume->keys->next->next, nullptr);
    float radius = 0, second = 0;
    MpVector3D centre;
    ASSERT_EQ(R0BoundsGetSphere(volume, 7, &radius, &second, &centre), 0);
    EXPECT_FLOAT_EQ(radius, 0.5f);
    ExpectVec(centre, 1, 2, 3);
    EXPECT_EQ(R0BoundsGetKind(volume, 3), R0_BOUNDS_BOX);
    EXPECT_EQ(R0BoundsGetKind(volume, 0xFFFF), R0_BOUNDS_BOX); // 16-bit -1

    // A record's sub-volumes are fixed: a new key is refused, a present one
    // is set; destroying a record's volume does nothing.
    const MpVector3D at(1, 1, 1);
    EXPECT_EQ(R0BoundsAddKey(volume, R0_BOUNDS_SPHERE, 9), nullptr);
    // Key 3 was prepared as a box. Setting a sphere on it changes its kind in the native volume,
    // which needs no new sub-volume.
    EXPECT_EQ(R0BoundsSetSphere(volume, &at, 2, 3), 0);
    EXPECT_EQ(R0BoundsGetKind(volume, 3), R0_BOUNDS_SPHERE);
    // The volume has owned at 0, so this call must leave both it and its chain readable for the
    // two checks below.
    R0BoundsDestroy(volume);
    EXPECT_EQ(R0BoundsFromRecord(record), volume);
    EXPECT_EQ(R0BoundsGetKind(volume, 7), R0_BOUNDS_SPHERE);
}

TEST_F(BoundsTest, TheFinerGeometryIsPreparedByItsOwnKind) {
    // Accepts the geometry only when told that exactly 24 bytes are left, its 8-byte header plus
    // 16 of body. This pins down that the byte count passed to a preparer includes the header.
    int32_t (*counting)(RsRecord*, uint32_t) = [](RsRecord* r, uint32_t bytes) {
        return bytes == 8 + 16 && r->size == 16 ? 0 : -3010;
    };
    RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, counting);
    BoundsShape shape = Box(0, 0, 0, 1, 1, 1);
    shape.kind = R0_BOUNDS_HEIGHTFIELD;
    BoundsRecordWriter writer(shape);
    writer.Geometry(PlainRecord(RS_RECORD_HEIGHTFIELD, 16));
    std::vector<uint8_t> bytes = writer.Bytes();
    ASSERT_EQ(Prepare(bytes), 0);
    RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
    R0Bounds* volume = R0BoundsFromRecord(AsRecord(bytes));
    ASSERT_NE(volume, nullptr);
    // The volume points at the geometry inside the record's own bytes, so those bytes must outlive
    // it.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(volume->geometry), bytes.data() + writer.GeometryAt());
    EXPECT_TRUE(RsRecordIsPrepared(volume->geometry));

    // A geometry record whose own preparation fails refuses the volume.
    RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, [](RsRecord*, uint32_t) { return -3010; });
    // A fresh set of bytes from the same writer, still unprepared, so only the replaced preparer
    // makes the outcome differ.
    std::vector<uint8_t> refused = writer.Bytes();
    EXPECT_EQ(Prepare(refused), -3010);
    RsRecordSetPreparer(RS_RECORD_HEIGHTFIELD, nullptr);
    EXPECT_FALSE(RsRecordIsPrepared(AsRecord(refused)));
    EXPECT_EQ(R0BoundsFromRecord(AsRecord(refused)), nullptr);
}

// Each case corrupts a well-formed record; the preparation refuses it with
// every byte as it was and no volume.
TEST_F(BoundsTest, CorruptRecordsStayUnprepared) {
    // The corruption is a plain function pointer, so the lambdas can capture nothing. They get the
    // positions they need from the writer.
    struct Case {
        const char* what;
        void (*corrupt)(std::vector<uint8_t>* b, const BoundsRecordWriter& w);
    };
    const Case cases[] = {
        {"a chain looping back to its first sub-volume",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter& w) {
             // Next links count from the sub-volume that holds them. Sub-volumes are 52 bytes
             // long, so -52 leads from the second back to the first, and a walk without a limit
             // would never end.
             PutWord(b, w.KeyAt(1) + BoundsRecordWriter::kNextWord, uint32_t(-52));
         }},
        {"a first sub-volume past the end",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter&) {
             PutWord(b, BoundsRecordWriter::kFirstKeyWord, uint32_t(b->size()));
         }},
        {"a first sub-volume with no room for its bytes",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter&) {
             // Measured after the 8-byte header, this offset leaves 51 bytes, one short of a
             // sub-volume.
             PutWord(b, BoundsRecordWriter::kFirstKeyWord, uint32_t(b->size() - 8 - 51));
         }},
        {"a next link past the end",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter& w) {
             PutWord(b, w.KeyAt(1) + BoundsRecordWriter::kNextWord, 0x7FFFFFF0);
         }},
        {"a next link before the record",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter& w) {
             // The first sub-volume starts at byte 68, so this link leads to byte -932. Links are
             // signed, and the lower end needs checking as well as the upper.
             PutWord(b, w.KeyAt(0) + BoundsRecordWriter::kNextWord, uint32_t(-1000));
         }},
        {"a geometry offset past the end",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter&) {
             // Adding 16 to this value in 32 bits wraps round to 0, so a range check must not add
             // to the offset before comparing it.
             PutWord(b, BoundsRecordWriter::kGeometryWord, 0xFFFFFFF0u);
         }},
        {"a geometry offset inside the volume",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter&) {
             // Offset 4 is within the record but falls inside the 60 bytes of the volume itself.
             PutWord(b, BoundsRecordWriter::kGeometryWord, 4);
         }},
        {"a geometry record claiming more than is left",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter& w) {
             // The word at byte 4 of a record is its body size. 17 is one more than the 16 bytes
             // the geometry was written with.
             PutWord(b, w.GeometryAt() + 4, 17);
         }},
        {"a geometry record of a kind without a preparation",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter& w) { (*b)[w.GeometryAt()] = 2; }},
        {"a record too short for its volume",
         [](std::vector<uint8_t>* b, const BoundsRecordWriter&) {
             // Leaves a body of 59 bytes, one short of the volume's 60. The size word is rewritten
             // to match, so the header itself agrees with the length.
             b->resize(8 + 59);
             PutWord(b, 4, 59);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The x corners are reversed on purpose. A preparation that exchanged them before it had
        // checked everything would change the bytes and fail the comparison at the end of the
        // loop.
        BoundsRecordWriter writer(Box(5, 0, 0, 2, 1, 1));
        writer.Key(7, Sphere(0, 0, 0, 1)).Key(3, Sphere(1, 1, 1, 1));
        writer.Geometry(PlainRecord(RS_RECORD_HEIGHTFIELD, 16));
        std::vector<uint8_t> bytes = writer.Bytes();
        c.corrupt(&bytes, writer);
        // Taken after the corruption, since the refused record must keep its corrupt bytes too.
        const std::vector<uint8_t> before = bytes;
        EXPECT_EQ(Prepare(bytes), -3010);
        EXPECT_FALSE(RsRecordIsPrepared(AsRecord(bytes)));
        EXPECT_EQ(R0BoundsFromRecord(AsRecord(bytes)), nullptr);
        EXPECT_EQ(bytes, before);
    }
}

TEST_F(BoundsTest, RunTimeVolumesKeepKeysInInsertionOrder) {
    // Run-time volumes come from the current heap. Its block count is compared at the end to show
    // that destroying a volume frees its sub-volumes with it.
    const R0HeapStats start = R0MemGetHeapStats(R0MemGetCurrentHeap());
    R0Bounds* volume = R0BoundsCreate();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->owned, 1);
    EXPECT_EQ(R0BoundsGetKind(volume, -1), R0_BOUNDS_NONE);

    const MpVector3D centre(1, 2, 3);
    ASSERT_EQ(R0BoundsSetSphere(volume, &centre, 2, -1), 0);
    EXPECT_EQ(R0BoundsGetKind(volume, -1), R0_BOUNDS_SPHERE);
    MpVector3D min, max;
    // Setting a sphere with key -1 also derives the box: centre (1, 2, 3) with radius 2 gives (-1,
    // 0, 1) to (3, 4, 5).
    ASSERT_EQ(R0BoundsGetBox(volume, -1, &min, &max), 0);
    ExpectVec(min, -1, 0, 1);
    ExpectVec(max, 3, 4, 5);

    const MpVector3D a(1, 0, 0), b(0, 1, 0);
    ASSERT_EQ(R0BoundsSetSphere(volume, &a, 1, 7), 0);
    // Key 7 is set a second time, which overwrites its entry, so the radius reads 3 below and the
    // chain holds 7 only once.
    ASSERT_EQ(R0BoundsSetSphere(volume, &b, 3, 7), 0);
    ASSERT_EQ(R0BoundsSetSphere(volume, &a, 4, 3), 0);
    ASSERT_NE(volume->keys, nullptr);
    EXPECT_EQ(volume->keys->key, 7);
    ASSERT_NE(volume->keys->next, nullptr);
    EXPECT_EQ(volume->keys->next->key, 3);
    EXPECT_EQ(volume->keys->next->next, nullptr);
    float radius = 0, second = 0;
    MpVector3D at;
    ASSERT_EQ(R0BoundsGetSphere(volume, 7, &radius, &second, &at), 0);
    EXPECT_FLOAT_EQ(radius, 3);
    EXPECT_FLOAT_EQ(second, 3);
    ExpectVec(at, 0, 1, 0);
    ASSERT_EQ(R0BoundsGetBox(volume, 7, &min, &max), 0); // a keyed sphere keeps its box
    ExpectVec(min, 0, 0, 0);
    ExpectVec(max, 0, 0, 0);

    // Adding a key that is present makes no new entry. It returns the existing one with its kind
    // changed.
    R0BoundsKey* added = R0BoundsAddKey(volume, R0_BOUNDS_BOX, 3);
    EXPECT_EQ(added, volume->keys->next);
    EXPECT_EQ(R0BoundsGetKind(volume, 3), R0_BOUNDS_BOX);
    EXPECT_EQ(R0BoundsFindKey(volume, 5), nullptr);

    // An absent key answers 1 (or kind 0) and leaves the outputs alone.
    MpVector3D untouched(9, 9, 9);
    float r = 9, s = 9;
    EXPECT_EQ(R0BoundsGetKind(volume, 5), R0_BOUNDS_NONE);
    EXPECT_EQ(R0BoundsGetBox(volume, 5, &untouched, &untouched), 1);
    EXPECT_EQ(R0BoundsGetSphere(volume, 5, &r, &s, &untouched), 1);
    ExpectVec(untouched, 9, 9, 9);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(s, 9);

    R0BoundsDestroy(volume);
    EXPECT_EQ(R0MemGetHeapStats(R0MemGetCurrentHeap()).blocks, start.blocks);
}

TEST_F(BoundsTest, UpdateDerivesTheOtherShape) {
    R0Bounds* volume = R0BoundsCreate();
    ASSERT_NE(volume, nullptr);
    volume->kind = R0_BOUNDS_ELLIPSOID;
    volume->radius = 1;
    volume->secondRadius = 2;
    // The first radius applies to x and z and the second to y, so radii 1 and 2 give half sizes 1,
    // 2, 1.
    R0BoundsUpdate(volume);
    ExpectVec(volume->min, -1, -2, -1);
    ExpectVec(volume->max, 1, 2, 1);

    volume->kind = R0_BOUNDS_BOX;
    volume->min = MpVector3D(0, 0, 0);
    volume->max = MpVector3D(2, 4, 4);
    // The sphere goes round the whole box: its radius is half the diagonal of 2, 4, 4, which is 6
    // / 2 = 3, and both radii get it.
    R0BoundsUpdate(volume);
    ExpectVec(volume->centre, 1, 2, 2);
    EXPECT_FLOAT_EQ(volume->radius, 3);
    EXPECT_FLOAT_EQ(volume->secondRadius, 3);

    // A sector volume without a tree, and the model kind, change nothing.
    for (uint8_t kind : {R0_BOUNDS_SECTORS, R0_BOUNDS_MODEL}) {
        volume->kind = kind;
        R0BoundsUpdate(volume);
        ExpectVec(volume->centre, 1, 2, 2);
        ExpectVec(volume->max, 2, 4, 4);
    }
    EXPECT_EQ(R0BoundsGetSectors(volume), nullptr);
    EXPECT_EQ(R0BoundsGetHeightfield(volume), nullptr);

    R0BoundsDescription description;
    // Filled with a non-zero pattern first, so the zero bytes expected in rest can only come from
    // R0BoundsDescribe writing them.
    std::memset(&description, 0xEE, sizeof description);
    volume->kind = R0_BOUNDS_BOX;
    R0BoundsDescribe(volume, &description);
    EXPECT_EQ(description.kind, uint32_t(R0_BOUNDS_BOX));
    EXPECT_EQ(description.max[1], 4);
    EXPECT_EQ(description.centre[2], 2);
    EXPECT_EQ(description.secondRadius, 3);
    for (uint8_t byte : description.rest)
        EXPECT_EQ(byte, 0);
    R0BoundsDestroy(volume);
}

} // namespace
