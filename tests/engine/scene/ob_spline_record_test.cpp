// Spline objects from archive records: the spline is the second resource
// reference's spline record, prepared once when the archive is read.
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_spline.h"
#include "engine/scene/r0_spline.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/spline_record_writer.h"
#include "tools/content/archive_writer.h"

#include <vector>

namespace {

constexpr uint32_t kObjects = 0x80100000u; // kept global "ObFm" records
constexpr uint32_t kRecords = 0x80010000u; // kept global "PtFm" records, prepared

// A spline object's element: header, class data (base, position, the
// spline's word) and the resource references.
ArchiveBytes SplineElement(const std::vector<uint32_t>& references) {
    ArchiveBytes e;
    e.U16(RS_OBJ_SPLINE).U16(0).U16(uint16_t(references.size())).U16(0).U32(0).U32(0);
    e.U16(0).U16(5).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    e.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    e.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    e.U32(0);
    for (uint32_t id : references)
        e.FourCC("PtFm").U32(id).U32(0);
    return e;
}

ArchiveBytes Native(const std::vector<uint8_t>& bytes) {
    ArchiveBytes raw(false);
    raw.Raw(bytes);
    return raw;
}

SplineRecordLayout Straight(float length) {
    SplineRecordLayout layout;
    layout.length = length;
    SplineRecordKey a, b;
    a.position[3] = a.position[6] = length;
    b.position[0] = length;
    b.position[3] = b.position[6] = length;
    b.parameter = 1;
    layout.keys = {a, b};
    return layout;
}

class ObSplineRecordTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_SPLINE, R0SplinePrepare);
        ASSERT_TRUE(sandbox.Ready());
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_KEPT, 0,
                           {SplineElement({kRecords, kRecords | 1}), SplineElement({kRecords})});
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {Native(WriteSplineRecord(Straight(4)).bytes),
                            Native(WriteSplineRecord(Straight(10)).bytes)});
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(sandbox.App() + "/test.qvr"));
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    void TearDown() override {
        RsRecordSetPreparer(RS_RECORD_SPLINE, nullptr);
        SceneTest::TearDown();
    }
    ObSpline* Made(uint32_t n) {
        ObBase* object = nullptr;
        EXPECT_EQ(RsResourceManager::CreateObjectFromRecord(kObjects | n, nullptr, &object), 0);
        return dynamic_cast<ObSpline*>(object);
    }
    static RsRecord* Record(uint32_t n) {
        RsResourceRequest request{RsFourCC("PtFm"), kRecords | n, nullptr, 0};
        if (RsResourceManager::GetResource(&request) != 0)
            return nullptr;
        RsResourceManager::ReleaseResource(&request);
        return static_cast<RsRecord*>(request.data);
    }

    LocationSandbox sandbox;
};

TEST_F(ObSplineRecordTest, TheSecondReferenceGivesTheSharedSpline) {
    RsRecord* record = Record(1);
    ASSERT_NE(record, nullptr);
    // Prepared when the archive was read, once.
    EXPECT_TRUE(RsRecordIsPrepared(record));
    EXPECT_EQ(RsRecordPrepare(record), 1);
    EXPECT_EQ(R0SplinePrepare(record, 8 + record->size), -1);
    ObSpline* first = Made(0);
    ObSpline* second = Made(0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetClassMask() & OB_MASK_SPLINE, OB_MASK_SPLINE);
    ASSERT_NE(first->GetSpline(), nullptr);
    EXPECT_EQ(first->GetSpline(), R0SplineFromResource(record));
    EXPECT_EQ(second->GetSpline(), first->GetSpline());
    EXPECT_EQ(first->GetSpline()->flags & R0_SPLINE_ENGINE_MADE, 0u);
    MpVector3D p;
    ASSERT_EQ(first->GetPositionAt(0.5f, &p), 0);
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    // One reference: no spline.
    ObSpline* plain = Made(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSpline(), nullptr);
    // Objects going leave the record's spline.
    first->flags |= OB_FLAG_DEAD;
    EXPECT_EQ(RsResourceManager::UnregisterObject(first), 0);
    EXPECT_EQ(second->GetSpline(), R0SplineFromResource(record));
    EXPECT_EQ(second->GetSpline()->keyCount, 2u);
}

} // namespace
