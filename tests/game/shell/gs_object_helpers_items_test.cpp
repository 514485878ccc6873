// Object helpers that make objects from the engine's records: the arrival
// effect, the walking trail's markers and the interface's object and text
// items.
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_object_helpers_local.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_object_element.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/model_record_writer.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_walkpath.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_ref.h"
#include "engine/scene/ob_results.h"
#include "engine/scene/r0_spline.h"
#include "tools/content/archive_writer.h"

#include <algorithm>
#include <vector>

namespace {

// The low 16 bits are the element number in the archive written below, 0x9E here and 0x83 for the
// marker. Changing an id moves its object to another element.
constexpr uint32_t kArrivalEffect = 0x2040009E;
constexpr uint32_t kTrailMarker = 0x20400083;
constexpr uint32_t kPrepared = 0x80010000u; // kept "PtFm" records: bounds, model

class GsObjectItemsTest : public SceneTest {
  protected:
    // The base class sets up first and the preparers are in place before the archive is loaded.
    // TearDown clears the preparers again so that they do not carry over into other tests.
    void SetUp() override {
        SceneTest::SetUp();
        ObjectHelpersResetRunState();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        ASSERT_TRUE(sandbox_.Ready());
        ASSERT_TRUE(WriteArchive(sandbox_.App() + "/helpers.qvr"));
        // The objects stay on disk, the file open.
        ASSERT_EQ(RsResourceManager::LoadResourceFile("helpers.qvr"), RS_ON_DISK);
    }
    void TearDown() override {
        // Draw objects still pending are released while the scene of the base class exists.
        AppReleasePendingDrawObjects();
        SceneTest::TearDown();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
    }

    // The engine's records 0x83 and 0x9E: animated objects of a flip-book
    // model with the animations "Still", "Play" and "Fade".
    static bool WriteArchive(const std::string& path) {
        BoundsShape sphere;
        sphere.kind = 1;
        sphere.radius = 1;
        ArchiveBytes bounds(false);
        bounds.Raw(BoundsRecordWriter(sphere).Bytes());
        ArchiveBytes model(false);
        model.Raw(FlipbookModelRecord({"Still", "Play", "Fade"}));

        // The array must reach the highest number used, so it has 159 elements. Only 0x83 and 0x9E
        // are filled, and the rest stay empty.
        std::vector<ArchiveElement> objects(0x9E + 1);
        for (uint32_t n : {kTrailMarker & 0xFFFFu, kArrivalEffect & 0xFFFFu})
            objects[n] = AnimObjectElement({}, {}, kPrepared, kPrepared | 1);
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_DISK, 0,
                           objects);
        // The order matters: the objects name element 0 as their bounds and element 1 as their
        // model.
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0, {bounds, model});
        archive.EndChunk();
        return archive.Save(path);
    }

    // Runs frames until the clock has moved on by ms.
    void Run(uint32_t ms) {
        // One frame for every 16 ms begun, so the clock can run a little over: 200 ms takes 13
        // frames, which is 208 ms.
        for (uint32_t t = 0; t < ms; t += 16)
            EXPECT_GE(Frame(), 0);
    }

    // The pending markers, in the order they were placed.
    static std::vector<ObPosition*> Markers() {
        std::vector<ObPosition*> out;
        // An id whose object is gone, or is not an ObPosition, gives a null entry. The list keeps
        // its length, and the placing test checks each entry.
        for (uint32_t i = 0; i < GsPendingTrailMarkerCount(); ++i)
            out.push_back(
                dynamic_cast<ObPosition*>(RsResourceManager::GetObject(GsPendingTrailMarkerId(i))));
        return out;
    }

    LocationSandbox sandbox_;
};

// A straight path along x of the length, evenly parametrised.
struct StraightPath {
    explicit StraightPath(float length) {
        const float points[] = {0, 0, 0, length, 0, 0};
        const float parameters[] = {0, 1};
        spline = R0SplineCreate(2, points, nullptr, parameters, 0, length);
        // Both tangents equal the whole span. With that a cubic Hermite curve becomes linear, so
        // half the parameter is half the length and the markers' places can be worked out by hand.
        for (uint32_t i = 0; i < 2; ++i)
            spline->keys[i].position->inTangent = spline->keys[i].position->outTangent =
                MpVector3D(length, 0, 0);
        path = new ClWalkPath(nullptr, MpVector3D(), MpVector3D(length, 0, 0), 0.5f, spline,
                              nullptr, 0, nullptr);
    }
    // The path was built on the spline, so the path goes first.
    ~StraightPath() {
        delete path;
        R0SplineDestroy(spline);
    }
    R0Spline* spline;
    ClWalkPath* path;
};

} // namespace

TEST_F(GsObjectItemsTest, TheArrivalEffectPlaysWhereItIsAskedAndEndsItself) {
    ObAnim* effect = dynamic_cast<ObAnim*>(PlayArrivalEffect(MpVector3D(4, 5, 6)));
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->IsActive());
    const MpVector3D at = effect->GetPositionVec(OB_SPACE_WORLD);
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.y, 5.0f);
    EXPECT_EQ(at.z, 6.0f);
    // The effect runs on two tracks: motion stays at animation 0 while texture plays animation 1,
    // and the end of the texture track is what ends the effect.
    EXPECT_EQ(effect->tracks[OB_TRACK_MOTION].id, 0);
    EXPECT_EQ(effect->tracks[OB_TRACK_TEXTURE].id, 1);
    EXPECT_NE(effect->tracks[OB_TRACK_TEXTURE].state, OB_ANIM_NONE);
    // The reference turns null when the object is deleted. The plain pointer cannot tell and must
    // not be used after the frames have run.
    ObRef ref(effect);
    Run(200); // the 50 ms texture track ends, the effect goes
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(GsObjectItemsTest, TrailMarkersStandEvery15UnitsUpToTheLimit) {
    struct Case {
        float length;
        uint32_t markers;
    };
    // On 47 units the markers stand at 15, 30 and 45. On 14 the first one would already lie beyond
    // the end. On 2000 there would be room for 133, so the limit of 64 cuts the row short.
    for (const Case c : {Case{47, 3}, Case{14, 0}, Case{2000, 64}}) {
        StraightPath straight(c.length);
        PlaceTrailMarkers(straight.path, 10.0f);
        const std::vector<ObPosition*> markers = Markers();
        // The height the path walks at (the markers stand 3.0 above it).
        MpVector3D ground, direction;
        // A second path of the same length is advanced to learn the ground height. Advancing the
        // tested one would change the travelled distance that is checked at the end.
        StraightPath probe(c.length);
        probe.path->Advance(&ground, &direction, 1.0f, 0, nullptr);
        ASSERT_EQ(markers.size(), c.markers) << c.length;
        for (uint32_t i = 0; i < markers.size(); ++i) {
            ASSERT_NE(markers[i], nullptr);
            const MpVector3D at = markers[i]->GetPositionVec(OB_SPACE_WORLD);
            // Marker 0 stands one interval along the path, not at its start.
            EXPECT_NEAR(at.x, 15.0f * float(i + 1), 1e-3f) << c.length << " " << i;
            EXPECT_NEAR(at.y, ground.y + 3.0f, 1e-3f);
            EXPECT_EQ(markers[i]->GetScaleVec().x, 3.0f);
            // Only the last marker watches for the avatar.
            EXPECT_EQ(markers[i]->HasKey(GsHelperKeys::dkActivationDistance),
                      i + 1 == markers.size());
        }
        // The path is back at its start for whoever walks it next.
        EXPECT_NEAR(straight.path->travelled, 0.0f, 1e-3f) << c.length;
    }
}

TEST_F(GsObjectItemsTest, NewMarkersReplaceTheOldAndAllGoTogetherAfterTheirTime) {
    StraightPath first(47);
    PlaceTrailMarkers(first.path, 10.0f);
    // References are taken before the second placement, since the old markers can be deleted from
    // then on.
    std::vector<ObRef> old;
    for (ObPosition* marker : Markers())
        old.emplace_back(marker);
    // A length of 32 has room for markers at 15 and 30, hence the two expected below.
    StraightPath second(32);
    PlaceTrailMarkers(second.path, 10.0f);
    // Two frames, enough for the replaced markers to be gone.
    Run(32);
    for (ObRef& ref : old)
        EXPECT_EQ(ref.Get(), nullptr);
    const std::vector<ObPosition*> markers = Markers();
    ASSERT_EQ(markers.size(), 2u);

    // Without an avatar the last marker only waits.
    EXPECT_EQ(TrailMarkerProc(markers.back(), 0), OB_RESULT_GO_ON);
    EXPECT_FALSE(markers.back()->HasKey(GsHelperKeys::dkNextTime));

    // Once the avatar came near, the markers stay 30 s, then all go.
    const uint32_t now = EvEventManager::GetMilliseconds();
    (*markers.back())[GsHelperKeys::dkNextTime].SetS32(int32_t(now + 30000));
    std::vector<ObRef> placed;
    for (ObPosition* marker : markers)
        placed.emplace_back(marker);
    // This takes 1813 frames, or 29.008 s, just short of the limit. The 1.2 s that follow bring
    // the clock to 30.208 s and past it.
    Run(29000);
    EXPECT_EQ(GsPendingTrailMarkerCount(), 2u);
    Run(1200);
    EXPECT_EQ(GsPendingTrailMarkerCount(), 0u);
    for (ObRef& ref : placed)
        EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(GsObjectItemsTest, ObjectAndTextItemsAreSetUpAndAdded) {
    UiInterface* ui = new UiInterface();
    // After the record's id come the motion animation, the position and the priority. Each has a
    // different value, so a mixed-up argument shows in the checks below.
    UiItem* item = CreateObjectItem(ui, kArrivalEffect, 1, 20, 30, 40);
    ASSERT_NE(item, nullptr);
    int32_t x = 0, y = 0;
    item->GetPosition(&x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(item->GetPriority(), 40);
    ObAnim* object = dynamic_cast<ObAnim*>(item->GetObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->tracks[OB_TRACK_MOTION].id, 1);
    EXPECT_NE(object->tracks[OB_TRACK_MOTION].state, OB_ANIM_NONE);
    // 0xFFFFFFFF asks for no animation: the object is made, but its motion track stays idle.
    UiItem* still = CreateObjectItem(ui, kTrailMarker, 0xFFFFFFFFu, 0, 0, 0);
    ASSERT_NE(still->GetObject(), nullptr);
    EXPECT_EQ(dynamic_cast<ObAnim*>(still->GetObject())->tracks[OB_TRACK_MOTION].state,
              OB_ANIM_NONE);

    GsTextDescription text;
    text.ui = ui;
    text.text = UtString("Hello");
    text.colour[0] = 0.25f;
    text.interactive = 1;
    text.x = 5;
    text.y = 6;
    // 0x1A is 0x10 plus 0x0A. The checks below read 10 back as the alignment and 1 as the
    // clipping.
    text.flags = 0x1A; // alignment 10, clipping
    text.top = 1;
    text.bottom = 2;
    text.left = 3;
    text.right = 4;
    UiText* label = CreateTextItem(text);
    UtString shown;
    label->GetText(&shown);
    EXPECT_TRUE(shown == UtString("Hello"));
    float colour[4] = {};
    label->GetTextColor(colour);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(label->GetCursorInteractive(), 1);
    EXPECT_EQ(label->GetAlignmentFlags(), 10u);
    EXPECT_EQ(label->GetClipping(), 1);
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    label->GetRect(&top, &bottom, &left, &right);
    // The four sides are all different, so any two that were swapped on the way would be noticed.
    EXPECT_EQ(std::vector<int32_t>({top, bottom, left, right}), std::vector<int32_t>({1, 2, 3, 4}));
    std::vector<UiItem*> added;
    // The list is walked until the first null entry. Only the count and the membership are
    // checked, so the order in which the interface keeps its items is left open.
    for (int32_t i = 0; ui->GetItemAt(i) != nullptr; ++i)
        added.push_back(ui->GetItemAt(i));
    EXPECT_EQ(added.size(), 3u);
    for (UiItem* made : {item, still, static_cast<UiItem*>(label)})
        EXPECT_NE(std::find(added.begin(), added.end(), made), added.end());
    delete ui;
}
