// Animation clips: records checked and prepared, texture frames by
// position, coordinate motion once per frame for instances sharing their
// geometry, keyed coordinates, run-time clips and duplicates, and the
// track embedded in a sound record.
#include "engine/graphics/r0_clip.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/material_entries.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A view of the vector's own bytes, not a copy: preparing the record writes into the vector. The
// pointer is good until the vector is resized or destroyed.
RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

// Copies instead of casting, so the offset needs no alignment. Offsets count from the first byte
// of the vector, which is why callers add 8 for the record header in front of the payload.
template <class T> T At(const std::vector<uint8_t>& bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Overwrites four existing bytes in host order and does not grow the vector, so at + 4 must lie
// within it.
void PutWord(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    std::memcpy(bytes->data() + at, &value, 4);
}

using anim_track::AngleKey;
using anim_track::Frame;
using anim_track::OffsetKey;

// A model of one segment: face 0 of material BARK, face 1 of LEAF (u = x /
// 100 at corners x 0, 100 and 0).
class ClipTest : public TextureDeviceTest {
  protected:
    // Both models point to the same object and the same material list. Motion of the coordinates
    // through one model is therefore seen through the other, which the shared-geometry test relies
    // on.
    void SetUp() override {
        TextureDeviceTest::SetUp();
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        bark = AddTestMaterial("BARK");
        leaf = AddTestMaterial("LEAF");
        ASSERT_GE(bark, 0);
        ASSERT_GE(leaf, 0);
        // Corner 1 starts with u = 1 and corner 2 with v = 1, the defaults of the U and V helpers.
        // Most expected values below are therefore 1 plus the movement.
        object.SetVertices(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}});
        object.SetFaces(0, {{0, 1, 2}, {0, 1, 2}}, {uint16_t(bark), uint16_t(leaf)});
        materials[0].entryIndex = bark;
        materials[1].entryIndex = leaf;
        for (R0Model* m : {&model, &other}) {
            m->object = &object.object;
            m->materials = &list;
        }
    }
    void TearDown() override {
        // Controllers go first, since they point to the models. The models' own materials follow,
        // while the material table and the device still exist.
        for (R0AnimController* c : controllers)
            R0AnimFree(c);
        R0ModelFreeOwnMaterials(&model);
        R0ModelFreeOwnMaterials(&other);
        R0MaterialTableShutdown(0);
        TextureDeviceTest::TearDown();
    }
    // Prepares the clip record (kept by the test) and a controller playing
    // it on the model.
    R0AnimController* Play(std::vector<uint8_t>& clipRecord, R0Model* owner) {
        // The record must outlive the controller: playing reads the tracks in these bytes and
        // writes the last applied offsets back into them.
        EXPECT_EQ(R0ClipPrepare(AsRecord(clipRecord), uint32_t(clipRecord.size())), 0);
        return Play(R0ClipOf(AsRecord(clipRecord)), owner);
    }
    // Takes a clip that is already prepared or built at run time. The controller is entered in the
    // fixture's list, so a test must not free it. A null clip gives length 0.
    R0AnimController* Play(R0Clip* clip, R0Model* owner) {
        R0AnimController* c = R0AnimCreate(R0_ANIM_CLIP);
        c->clip = clip;
        c->owner = owner;
        c->length = clip != nullptr ? clip->length : 0;
        controllers.push_back(c);
        return c;
    }
    float U(int32_t face, int corner = 1) { return object.Segment(0).faces[face].u[corner]; }
    float V(int32_t face, int corner = 2) { return object.Segment(0).faces[face].v[corner]; }
    // A motion track marks its material as visited and skips it while the mark stands. Clearing
    // the marks is what starts a new frame here.
    void NextFrame() {
        for (R0Material& m : materials)
            m.visited = 0;
    }

    int32_t bark = -1, leaf = -1;
    TestObject object{1};
    R0Material materials[2] = {};
    R0MaterialList list{2, materials, 0};
    R0Model model{};
    R0Model other{};
    std::vector<R0AnimController*> controllers;
};

TEST_F(ClipTest, AFramesTrackShowsTheLastFrameAtOrBeforeThePosition) {
    const int32_t t0 = R0TextureCreate("t0", 4, 4, 8, 0, 1);
    const int32_t t1 = R0TextureCreate("t1", 4, 4, 8, 0, 1);
    const int32_t t2 = R0TextureCreate("t2", 4, 4, 8, 0, 1);
    ClipWriter writer;
    // The track names "bark" in lower case and still finds the material added as BARK, because
    // names are matched without regard to case.
    writer.Length(250).Track(
        R0_CLIP_FRAMES,
        anim_track::Frames(
            {{R0TextureGetKey(t0), 0}, {R0TextureGetKey(t1), 100}, {R0TextureGetKey(t2), 200}}, 250,
            1, 0x10000),
        "bark");
    std::vector<uint8_t> clip = writer.Bytes();
    R0AnimController* c = Play(clip, &model);
    EXPECT_TRUE(RsRecordIsPrepared(AsRecord(clip)));
    EXPECT_EQ(At<uint32_t>(clip, 8), 0u); // the clip's state
    EXPECT_EQ(At<uint32_t>(clip, 8 + writer.TrackAt(0)), 0u);
    // Handles resolved by key when prepared, without a reference.
    EXPECT_EQ(At<uint32_t>(clip, 8 + writer.TrackAt(0) + 24 + 12), uint32_t(t1));
    // The count of 1 is the test's own reference. A prepared clip does not keep a texture alive,
    // so the textures have to stay loaded while it plays.
    EXPECT_EQ(R0TextureEntry(t1)->references, 1);
    EXPECT_EQ(R0AnimGetTrackCount(c), 1);
    EXPECT_EQ(R0AnimGetTrackType(c, 0), 5);
    EXPECT_EQ(R0AnimGetTrackFlag(c, 0), 1);
    EXPECT_EQ(R0AnimGetLength(c, 0), 250);
    EXPECT_EQ(R0AnimGetLength(c, R0_ANIM_ALL_TRACKS), 250);

    // Positions before the first frame show the first, and those beyond the length of 250 keep the
    // last. A frame starts exactly at its time: 99 still shows t0 and 100 shows t1.
    struct Case {
        int32_t position, texture;
    };
    for (const Case& k : {Case{-5, t0}, Case{0, t0}, Case{99, t0}, Case{100, t1}, Case{199, t1},
                          Case{200, t2}, Case{250, t2}, Case{400, t2}}) {
        R0ClipApplyTrack(c, 0, 1, k.position);
        EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), k.texture) << k.position;
        // The texture goes into a material that belongs to the model. The shared list still has
        // texture 0, so another model using it is not affected.
        EXPECT_EQ(R0ModelGetMaterial(&model, 0)->texture, 0) << k.position; // shared one kept
    }
    // A step bounded by the track's length: the last position shown.
    R0ClipApplyTrack(c, 0, 1, 0);
    // 240 + 20 = 260 is cut to the length of 250, which shows t2. Below, 20 - 30 is cut to 0 and
    // shows t0.
    EXPECT_EQ(R0AnimStepTrack(c, 0, 240, 20), 250);
    EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), t2);
    EXPECT_EQ(R0AnimStepTrack(c, 0, 20, -30), 0);
    EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), t0);
    for (int32_t t : {t0, t1, t2})
        R0TextureRelease(t);
}

TEST_F(ClipTest, LongFrameListsAreSteppedToTheSameFrameAsALinearSearch) {
    // The times become 0, 10, 20, 20, 40, 50, 67, 77, 87, 97 and 107. The jump after frame 5 makes
    // the spacing uneven, so an index worked out from an even spacing would be wrong.
    std::vector<Frame> frames;
    for (uint32_t f = 0; f < 11; ++f)
        frames.push_back({1000 + f, f * 10 + (f > 5 ? 7 : 0)});
    frames[3].time = frames[2].time; // equal times: the later one shows
    // With a time scale of 0.5 position 40 is time 20, where frames 2 and 3 tie and frame 3 is
    // expected.
    std::vector<uint8_t> track = anim_track::Frames(frames, 200, 0.5f);
    std::vector<uint8_t> record = anim_track::Record(R0_CLIP_FRAMES, track);
    ASSERT_EQ(R0AnimClipPrepare(AsRecord(record), uint32_t(record.size())), 0);
    uint8_t* at = record.data() + 8;
    for (int32_t p = -2; p <= 201; ++p) {
        // No texture is loaded: the frame is told by the key it looks up.
        uint32_t linear = 0;
        for (uint32_t f = 0; f < frames.size(); ++f)
            if (float(frames[f].time) <= float(p) * 0.5f)
                linear = f;
        // Past the length of 200 the last frame shows regardless of its time. Position 201 is time
        // 100.5, which a plain search would give to frame 9 at 97, not to frame 10 at 107.
        if (p > 200)
            linear = uint32_t(frames.size() - 1);
        if (p < 0)
            linear = 0;
        const int32_t texture = R0TextureCreate(("f" + std::to_string(p)).c_str(), 2, 2, 8, 0, 1);
        // Give the expected frame's key to a loaded texture.
        const uint32_t key = R0TextureGetKey(texture);
        // A frame entry has 12 bytes: texture handle, key and time. Just the expected frame gets
        // the key of a loaded texture, so a search that stops at another frame cannot return this
        // handle.
        std::memcpy(at + 24 + 12 * linear + 4, &key, 4);
        EXPECT_EQ(R0ClipFrameAt(at, p), texture) << p;
        // Clears handle and key but leaves the time. The lookup has stored the handle in the
        // entry, and it would otherwise survive into later positions after the texture is
        // released.
        std::memset(at + 24 + 12 * linear, 0, 8); // not resolved, no key
        R0TextureRelease(texture);
    }
}

TEST_F(ClipTest, AFrameWhoseTextureIsNotLoadedIsTriedAgainWhenShown) {
    const uint32_t key = UtDictKeyFromName("late");
    ClipWriter writer;
    writer.Track(R0_CLIP_FRAMES, anim_track::Frames({{key, 0}}, 10, 1), "BARK");
    std::vector<uint8_t> clip = writer.Bytes();
    R0AnimController* c = Play(clip, &model);
    // The key matches no loaded texture yet, so the material gets none. The entry stays
    // unresolved, and the same call at the same position succeeds once the texture exists.
    R0ClipApply(c, 1, 0);
    EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), 0);
    const int32_t late = R0TextureCreate("late", 4, 4, 8, 0, 1);
    ASSERT_EQ(R0TextureGetKey(late), key);
    R0ClipApply(c, 1, 0);
    EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), late);
    // A track without frames shows nothing.
    ClipWriter empty;
    empty.Track(R0_CLIP_FRAMES, anim_track::Frames({}, 10, 1), "BARK");
    std::vector<uint8_t> none = empty.Bytes();
    R0ClipApply(Play(none, &model), 1, 5);
    EXPECT_EQ(R0ModelGetMaterialTexture(&model, 0), late);
    // The model's own material still names the texture, so it is freed before the texture is
    // released.
    R0ModelFreeOwnMaterials(&model);
    R0TextureRelease(late);
}

TEST_F(ClipTest, CoordinateMotionMovesSharedGeometryOncePerFrame) {
    ClipWriter writer;
    writer.Track(R0_CLIP_MOTION, anim_track::Motion(R0_CLIP_SCROLL, 0.5f, 0.25f, 0, 100), "LEAF");
    std::vector<uint8_t> clip = writer.Bytes();
    R0AnimController* a = Play(clip, &model);
    R0AnimController* b = Play(R0ClipOf(AsRecord(clip)), &other);
    EXPECT_EQ(R0AnimGetTrackFlag(a, 0), 1);
    // A delta of 2 at speeds 0.5 and 0.25 moves u by 1 and v by 0.5. If the second controller were
    // not skipped, u would end at 3 instead of 2.
    R0ClipApply(a, 2, 10);
    R0ClipApply(b, 2, 10); // the same frame: done already
    EXPECT_FLOAT_EQ(U(1), 1 + 1);
    EXPECT_FLOAT_EQ(V(1), 1 + 0.5f);
    EXPECT_FLOAT_EQ(U(0), 1); // the other material's face
    NextFrame();
    // A negative delta moves back by the same amount, so the coordinates return to where they
    // started.
    R0ClipApply(b, -2, 8);
    EXPECT_FLOAT_EQ(U(1), 1);
    EXPECT_FLOAT_EQ(V(1), 1);
    // Rotation about the centre, by delta x speed.
    ClipWriter turn;
    turn.Track(R0_CLIP_MOTION, anim_track::Motion(R0_CLIP_ROTATE, 0, 0, 0.25f, 100, 0, 0), "BARK");
    std::vector<uint8_t> turning = turn.Bytes();
    NextFrame();
    // Delta 2 times speed 0.25 is 0.5 radian about the point (0, 0). Corner 1 starts at (1, 0), so
    // its u becomes cos 0.5.
    R0ClipApply(Play(turning, &model), 2, 0); // half a radian
    EXPECT_NEAR(U(0), std::cos(0.5f), 1e-5);
}

TEST_F(ClipTest, KeyedCoordinatesMoveByTheDifferenceToTheLastApplied) {
    struct Case {
        const char* what;
        uint32_t interpolation;
        float timeScale;
        std::vector<OffsetKey> keys;
        std::vector<int32_t> positions;
        std::vector<float> u; // the face's u after each position
        float pending = 0;    // the material's accumulated u offset
    };
    // Linear at 50 lies halfway between offsets 0 and 1, giving u = 1.5, and positions outside the
    // keys take the nearest end. Hold takes a key's value just after its time: 100 still gives 1,
    // while 101 gives 2. With equal times the first key counts at 10 and the second from 11. A
    // time scale of 2 turns position 25 into time 50.
    const Case cases[] = {
        {"linear", 0, 1, {{0, 0, 0}, {100, 1, 0}}, {50, 100, 200, -5}, {1.5f, 2, 2, 1}},
        {"hold",
         1,
         1,
         {{0, 0, 0}, {100, 1, 0}, {200, 3, 0}},
         {50, 100, 101, 199, 200, 201},
         {1, 1, 2, 2, 2, 4}},
        {"at the first key", 0, 1, {{10, 0.5f, 0}, {20, 1, 0}}, {5, 10}, {1.5f, 1.5f}},
        {"equal times", 0, 1, {{0, 0, 0}, {10, 1, 0}, {10, 3, 0}}, {10, 11}, {2, 4}},
        {"time scale", 0, 2, {{0, 0, 0}, {100, 1, 0}}, {25}, {1.5f}},
        {"hold returning", 1, 1, {{0, 0, 0}, {10, 1, 0}, {20, 0, 0}}, {15, 25}, {2, 1}},
        // Back at the last applied offset: no scroll (it would add the
        // material's accumulated offset).
        {"back to the same offset", 0, 1, {{0, 0, 0}, {10, 1, 0}, {20, 0, 0}}, {20}, {1}, 0.25f},
    };
    for (const Case& k : cases) {
        // Sets the faces again to undo the movement of the previous case. The record is also built
        // anew, so its last applied offset starts at 0, in step with the fresh coordinates.
        object.SetFaces(0, {{0, 1, 2}, {0, 1, 2}}, {uint16_t(bark), uint16_t(leaf)});
        materials[0].offsetU = k.pending;
        ClipWriter writer;
        writer.Track(R0_CLIP_KEYED, anim_track::Keyed(k.interpolation, k.timeScale, k.keys),
                     "BARK");
        std::vector<uint8_t> clip = writer.Bytes();
        R0AnimController* c = Play(clip, &model);
        for (size_t i = 0; i < k.positions.size(); ++i) {
            // The delta stays 1 while the positions jump both ways. A keyed track works from the
            // position and its stored last offset, so the delta has no influence on the result.
            R0ClipApply(c, 1, k.positions[i]);
            EXPECT_FLOAT_EQ(U(0), k.u[i]) << k.what << " at " << k.positions[i];
            EXPECT_FLOAT_EQ(U(1), 1) << k.what; // another material
        }
    }
}

TEST_F(ClipTest, KeyedAnglesTurnAndLengthsComeFromTheLastKeys) {
    ClipWriter writer;
    // The three lists end at 40, 100 and 150. The latest of these ends counts for the length, and
    // dividing it by the time scale turns it back into a position.
    std::vector<uint8_t> keyed =
        anim_track::Keyed(0, 0.5f, {{0, 0, 0}, {40, 1, 0}}, {{0, 0}, {100, 1}}, {0, 150});
    writer.Track(R0_CLIP_KEYED, keyed, "BARK").Track(R0_CLIP_KEYED, keyed, "NOWHERE");
    std::vector<uint8_t> clip = writer.Bytes();
    R0AnimController* c = Play(clip, &model);
    // The third list's 150 / 0.5, cached in the record.
    EXPECT_EQ(R0AnimGetLength(c, 0), 300);
    EXPECT_EQ(At<int32_t>(clip, 8 + writer.TrackAt(0) + 20), 300);
    EXPECT_EQ(R0AnimGetTrackFlag(c, 0), 0);
    R0ClipApplyTrack(c, 0, 1, 100); // time 50: offset 1, angle 0.5
    // The scroll comes before the turn: u goes to 1 + 1 = 2 and is then rotated by 0.5, giving 2
    // cos 0.5. The other order would give cos 0.5 + 1. The sine part is absent because v is 0 at
    // this corner.
    EXPECT_NEAR(U(0), std::cos(0.5f) * 2 - 0, 1e-4);
    // The record keeps the last applied u offset at 32 and the last applied angle at 48. The next
    // step moves the coordinates by the difference to them, so they must change together with the
    // geometry.
    EXPECT_FLOAT_EQ(At<float>(clip, 8 + writer.TrackAt(0) + 32), 1);
    EXPECT_FLOAT_EQ(At<float>(clip, 8 + writer.TrackAt(0) + 48), 0.5f);
    // A material the table lacks: nothing, and it is looked for again.
    R0ClipApplyTrack(c, 1, 1, 100);
    EXPECT_EQ(c->clip->tracks[1].material, -1);
    // The stored offset stays 0 because nothing was moved. Otherwise the track would count that
    // movement as done when its material turns up later.
    EXPECT_FLOAT_EQ(At<float>(clip, 8 + writer.TrackAt(1) + 32), 0);
    // A time scale of 0 gives no length.
    std::vector<uint8_t> still = anim_track::Keyed(0, 0, {{0, 0, 0}, {40, 1, 0}});
    EXPECT_EQ(R0ClipTrackLength(R0_CLIP_KEYED, still.data()), 0);
}

TEST_F(ClipTest, ATrackForAMaterialTheModelLacksChangesNothing) {
    const int32_t moss = AddTestMaterial("MOSS");
    ASSERT_GE(moss, 0);
    ClipWriter writer;
    writer.Track(R0_CLIP_KEYED, anim_track::Keyed(0, 1, {{0, 0, 0}, {10, 1, 1}}), "MOSS")
        .Track(R0_CLIP_MOTION, anim_track::Motion(R0_CLIP_SCROLL, 1, 1, 0, 10), "MOSS")
        .Track(R0_CLIP_FRAMES, anim_track::Frames({{1, 0}}, 10, 1), "MOSS");
    std::vector<uint8_t> clip = writer.Bytes();
    R0AnimController* c = Play(clip, &model);
    // The material is in the table, so the track resolves. It is the model's list that lacks it, a
    // different case from a name the table does not know.
    EXPECT_EQ(c->clip->tracks[0].material, moss);
    R0ClipApply(c, 5, 5);
    for (int32_t face : {0, 1}) {
        EXPECT_FLOAT_EQ(U(face), 1);
        EXPECT_FLOAT_EQ(V(face), 1);
    }
    // The frames track did not make the model a material list of its own, and the keyed track left
    // its stored offset at 0.
    EXPECT_EQ(model.ownMaterials, nullptr);
    EXPECT_FLOAT_EQ(At<float>(clip, 8 + writer.TrackAt(0) + 32), 0);
}

TEST_F(ClipTest, RunTimeClipsTakeTheirMaterialsByNameAndDuplicatesOwnTheirTracks) {
    // Three tracks are reserved and the last is left unset, to see that the duplicate copes with
    // it. State 1 marks a clip made at run time, where a prepared record has 0.
    R0Clip* clip = R0ClipCreate(3);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->state, 1u);
    std::vector<uint8_t> frames = anim_track::Frames({{7, 0}, {8, 50}}, 120, 1);
    std::vector<uint8_t> motion = anim_track::Motion(R0_CLIP_SCROLL, 1, 0, 0, R0_CLIP_ENDLESS);
    EXPECT_EQ(R0ClipSetTrack(clip, 0, R0_CLIP_FRAMES, frames.data(), "bark"), 0);
    EXPECT_EQ(clip->tracks[0].material, bark);
    EXPECT_EQ(clip->tracks[0].materialKey, UtDictKeyFromName("BARK"));
    // A material that is not in the table is no error: the index stays -1 and the key of the name
    // is kept, in upper case, so that the material can still be looked up by it.
    EXPECT_EQ(R0ClipSetTrack(clip, 1, R0_CLIP_MOTION, motion.data(), "ivy"), 0);
    EXPECT_EQ(clip->tracks[1].material, -1);
    EXPECT_EQ(clip->tracks[1].materialKey, UtDictKeyFromName("IVY"));
    EXPECT_EQ(clip->length, 120); // the endless motion does not count
    // Valid indices are 0 to 2, so 3 is refused with -3.
    EXPECT_EQ(R0ClipSetTrack(clip, 3, R0_CLIP_FRAMES, frames.data(), "bark"), -3);
    EXPECT_EQ(R0ClipGetTrackCount(clip), 3);

    // Copies: self-contained, offsets from their own first byte.
    R0Clip* copy = R0ClipDuplicate(clip);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->length, 120);
    EXPECT_NE(copy->tracks[0].record, frames.data());
    EXPECT_EQ(copy->tracks[0].owned, 1);
    EXPECT_EQ(copy->tracks[1].materialKey, clip->tracks[1].materialKey);
    EXPECT_EQ(copy->tracks[2].record, nullptr); // an empty track stays empty
    // The frame list sits right behind the 24-byte header, and its offset counts from the start of
    // the copied track. Byte 24 + 12 + 4 is the key of the second frame, 8.
    const uint8_t* f = copy->tracks[0].record;
    uint32_t state, offset, key;
    std::memcpy(&state, f, 4);
    std::memcpy(&offset, f + 12, 4);
    std::memcpy(&key, f + 24 + 12 + 4, 4);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(offset, 24u);
    EXPECT_EQ(key, 8u);
    std::vector<uint8_t> keyed = anim_track::Keyed(1, 1, {{0, 0, 0}, {5, 1, 1}}, {{0, 0}}, {3, 4});
    uint8_t* k = R0ClipCopyKeyedTrack(keyed.data());
    ASSERT_NE(k, nullptr);
    // The first word is the state and is left out. Bytes 24 to 59, which hold the list headers
    // with their last applied values, are left out as well, and the keys from 60 on must match
    // byte for byte.
    EXPECT_EQ(std::memcmp(k + 4, keyed.data() + 4, 20), 0);
    // The lists end at 5, 0 and 4, so here the offset keys give the length.
    EXPECT_EQ(R0ClipTrackLength(R0_CLIP_KEYED, k), 5);
    EXPECT_EQ(std::memcmp(k + 60, keyed.data() + 60, keyed.size() - 60), 0);
    // The copy is a single block that belongs to the caller and is given back with free.
    std::free(k);

    // A duplicate of a prepared clip plays as the clip does.
    ClipWriter writer;
    writer.Track(R0_CLIP_MOTION, anim_track::Motion(R0_CLIP_SCROLL, 1, 0, 0, 10), "LEAF");
    std::vector<uint8_t> record = writer.Bytes();
    ASSERT_EQ(R0ClipPrepare(AsRecord(record), uint32_t(record.size())), 0);
    R0Clip* again = R0ClipDuplicate(R0ClipOf(AsRecord(record)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tracks[0].material, leaf);
    // The duplicate has its material resolved already, so a delta of 1 at speed 1 moves u from 1
    // to 2.
    R0ClipApply(Play(again, &model), 1, 1);
    EXPECT_FLOAT_EQ(U(1), 2);

    R0ClipFree(R0ClipOf(AsRecord(record))); // a record's: left alone
    EXPECT_NE(R0ClipOf(AsRecord(record)), nullptr);
    R0ClipFree(again);
    R0ClipFree(copy);
    R0ClipFree(clip);
}

TEST_F(ClipTest, ClipsThatDoNotFitTheirRecordAreRefusedUnchanged) {
    ClipWriter writer;
    writer.Track(R0_CLIP_FRAMES, anim_track::Frames({{1, 0}, {2, 10}}, 20, 1), "BARK")
        .Track(R0_CLIP_KEYED, anim_track::Keyed(0, 1, {{0, 0, 0}, {5, 1, 1}}), "BARK");
    const std::vector<uint8_t> good = writer.Bytes();
    // The size field of a record leaves out the 8-byte header. An offset equal to this size
    // therefore points just past the last payload byte.
    const uint32_t size = uint32_t(good.size() - 8);
    const size_t table = 8 + writer.TableAt();
    const size_t frames = 8 + writer.TrackAt(0);
    const size_t keyed = 8 + writer.TrackAt(1);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Offsets in the record count from the payload, hence the 8 added to the positions patched
    // here. Each case damages one thing in a record that is otherwise valid, so the refusal can be
    // put down to that one check.
    const Case cases[] = {
        {"table past the end", 8 + 12, size},
        {"track count past the end", 8 + 4, 0x1000},
        {"track past the end", table + 4, size - 10},
        {"frame count past the end", frames + 8, 1000},
        {"frames past the end", frames + 12, size},
        {"frames out of order", frames + 24 + 12 + 8, 0},
        {"offset keys past the end", keyed + 24, 50},
        {"angle keys past the end", keyed + 44, size},
        {"offset keys out of order", keyed + 60, 9},
        {"record claims more", 4, size + 1},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes = good;
        PutWord(&bytes, k.at, k.value);
        // Time 0 for frame 1 would merely tie with frame 0, and equal times are allowed. Frame 0
        // is moved to 5 to make the order really fall.
        if (k.at == frames + 24 + 12 + 8)
            PutWord(&bytes, frames + 24 + 8, 5); // frame 0 at 5, frame 1 at 0
        // The angle list is empty in this record, so its offset alone would not matter. With one
        // key claimed the offset has to lie inside the record.
        if (k.at == keyed + 44)
            PutWord(&bytes, keyed + 40, 1); // one angle key
        // Taken after the damage is done, so the comparison shows that a refused record is not
        // written to. Tracks that come before the bad one must not be left half prepared either.
        const std::vector<uint8_t> before = bytes;
        EXPECT_EQ(R0ClipPrepare(AsRecord(bytes), uint32_t(bytes.size())), -3010) << k.what;
        EXPECT_EQ(bytes, before) << k.what;
        EXPECT_EQ(R0ClipOf(AsRecord(bytes)), nullptr) << k.what;
    }
    // A single-track record likewise; an unknown type is left alone.
    std::vector<uint8_t> track = anim_track::Record(R0_CLIP_FRAMES, anim_track::Frames({}, 1, 1));
    // Claims three frames in a track that was written with none.
    PutWord(&track, 8 + 8, 3);
    EXPECT_EQ(R0AnimClipPrepare(AsRecord(track), uint32_t(track.size())), -3010);
    std::vector<uint8_t> odd = anim_track::Record(9, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(R0AnimClipPrepare(AsRecord(odd), uint32_t(odd.size())), 0);
}

// A sound record (kind "SsFm") whose description embeds the track record.
std::vector<uint8_t> SoundWith(const std::vector<uint8_t>& track) {
    // A 20-byte header is followed by a 28-byte description, the track record and four bytes of
    // sound data. The offsets stored in the description count from the description itself, so the
    // track is at 28.
    std::vector<uint8_t> b(20 + 28, 0);
    PutWord(&b, 0, 0x01B00001u);
    PutWord(&b, 12, 20);
    PutWord(&b, 20 + 4, 0xFFFFFFFFu); // file offset -1: the bytes follow
    PutWord(&b, 20 + 12, uint32_t(track.size()));
    PutWord(&b, 20 + 16, 28);
    b.insert(b.end(), track.begin(), track.end());
    PutWord(&b, 20 + 20, 4);
    // Computed after the track has been inserted and before the data is appended, so the offset is
    // exactly where the data begins. Moving this line would make it point elsewhere.
    PutWord(&b, 20 + 24, uint32_t(b.size() - 20));
    for (uint8_t v : {1, 2, 3, 4})
        b.push_back(v);
    return b;
}

TEST_F(ClipTest, ASoundsEmbeddedTrackIsPreparedWhenItsRecordIsConverted) {
    // The sound conversion reaches the clip code through this registration. It is global, so the
    // test takes it out again at the end.
    RsRecordSetPreparer(RS_RECORD_ANIM_CLIP, R0AnimClipPrepare);
    const int32_t t = R0TextureCreate("sync", 4, 4, 8, 0, 1);
    std::vector<uint8_t> track =
        anim_track::Record(R0_CLIP_FRAMES, anim_track::Frames({{R0TextureGetKey(t), 0}}, 5, 1));
    std::vector<uint8_t> sound = SoundWith(track);
    const UtEndian* native = &g_UtEndianLToN; // stored little-endian
    ASSERT_EQ(RsSoundResConvert(sound.data(), uint32_t(sound.size()), native), 0);
    const size_t at = 20 + 28;
    EXPECT_TRUE(RsRecordIsPrepared(reinterpret_cast<RsRecord*>(sound.data() + at)));
    EXPECT_EQ(At<uint32_t>(sound, at + 8), 0u);
    // The first frame's handle, at byte 24 of the track, was found by key. That shows the embedded
    // track went through the same preparation as a track record of its own.
    EXPECT_EQ(At<uint32_t>(sound, at + 8 + 24), uint32_t(t));

    // A corrupt track stays unprepared; the sound is kept.
    PutWord(&track, 8 + 8, 40); // forty frames in a record of one
    std::vector<uint8_t> corrupt = SoundWith(track);
    // Converting still answers 0 with the corrupt track inside, so success here does not mean that
    // the track can be played. That has to be asked of the embedded record.
    ASSERT_EQ(RsSoundResConvert(corrupt.data(), uint32_t(corrupt.size()), native), 0);
    EXPECT_FALSE(RsRecordIsPrepared(reinterpret_cast<RsRecord*>(corrupt.data() + at)));
    const auto* description = reinterpret_cast<const R0SoundDescription*>(corrupt.data() + 20);
    // The sound data is still found behind the corrupt track, as the last four bytes, because its
    // offset does not depend on what the track contains.
    EXPECT_EQ(R0SoundDescriptionGetData(description), corrupt.data() + corrupt.size() - 4);
    RsRecordSetPreparer(RS_RECORD_ANIM_CLIP, nullptr);
    R0TextureRelease(t);
}

} // namespace
