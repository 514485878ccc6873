// Model instances: record layouts checked before use, texture-only models,
// flip-book frames with their texture references, and levels of detail.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_contact_info.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/bounds_record_writer.h" // PlainRecord, PutWord
#include "tests/support/material_entries.h"
#include "tests/support/model_record_writer.h"

#include <cstring>
#include <vector>

namespace {

// The result points into the vector's own storage, so it is valid only until that vector is
// resized, reassigned or destroyed. Models share frames with their record, so the tests keep the
// byte vector alive until the model is destroyed.
RsRecord* AsRecord(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<RsRecord*>(bytes.data());
}

std::vector<uint8_t> Bytes(size_t count, uint8_t fill) {
    return std::vector<uint8_t>(count, fill);
}

// An entity with two further levels, an animation list and a texture pack.
ModelRecordWriter Entity() {
    // The data blocks of 40, 24 and 16 bytes all differ in size, so a layout that mixes up two
    // blocks fails the size checks. The distances 100 and 400 are squared, which puts the switches
    // at 10 and 20 units.
    ModelRecordWriter writer(R0_MODEL_ENTITY);
    writer.Data(Bytes(40, 1)).Level(100, Bytes(24, 2)).Level(400, Bytes(16, 3));
    writer.Animations(Bytes(8, 0)).TexturePack(PlainRecord(RS_RECORD_TEXTURE_SET, 4));
    return writer;
}

// A character level carries a name as well as its data, unlike an entity level, so this record
// exercises the name checks.
ModelRecordWriter Character() {
    ModelRecordWriter writer(R0_MODEL_CHARACTER);
    writer.Name("hero.chr").Data(Bytes(12, 1)).Level(50, Bytes(8, 2), "hero_far.chr");
    return writer;
}

// The keys 11, 22 and 33 serve only the layout and corruption tests. Tests that need a working
// flip-book take their keys from real textures.
ModelRecordWriter FlipBook() {
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(11, 1, 2).Frame(22, 3, 4).Frame(33, 5, 6);
    return writer;
}

TEST(ModelRecordTest, LayoutsGiveEachDataBlockUpToTheNextSection) {
    // The writer is kept beside its bytes because the expected offsets are asked of it.
    ModelRecordWriter entity = Entity();
    std::vector<uint8_t> bytes = entity.Bytes();
    R0ModelRecordLayout layout;
    ASSERT_TRUE(R0ModelRecordLayoutOf(AsRecord(bytes), &layout));
    EXPECT_EQ(layout.kind, R0_MODEL_ENTITY);
    EXPECT_EQ(layout.data, entity.DataAt());
    EXPECT_EQ(layout.size, 40u);
    ASSERT_EQ(layout.levelCount, 2u);
    EXPECT_EQ(layout.levels[0].distance, 100.0f);
    // An entity level's data follows an 8-byte entry, whose first word is the offset of the next
    // level.
    EXPECT_EQ(layout.levels[0].data, entity.LevelAt(0) + 8);
    EXPECT_EQ(layout.levels[0].size, 24u);
    EXPECT_EQ(layout.levels[1].size, 16u); // up to the animation list
    EXPECT_EQ(layout.animations, entity.AnimationsAt());
    EXPECT_EQ(layout.texturePack, entity.TexturePackAt());

    ModelRecordWriter character = Character();
    bytes = character.Bytes();
    ASSERT_TRUE(R0ModelRecordLayoutOf(AsRecord(bytes), &layout));
    EXPECT_EQ(layout.size, 12u);
    ASSERT_EQ(layout.levelCount, 1u);
    // The name in the layout is a byte offset from the start of the record, not a pointer, so it
    // has to be added to the record's base.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + layout.levels[0].name),
                 "hero_far.chr");
    EXPECT_EQ(layout.levels[0].size, 8u); // up to the record's end

    ModelRecordWriter flipBook = FlipBook();
    bytes = flipBook.Bytes();
    ASSERT_TRUE(R0ModelRecordLayoutOf(AsRecord(bytes), &layout));
    EXPECT_EQ(layout.frameCount, 3u);
    // The frames start 20 bytes into the frame list. Ahead of them lie the claimed size at 4, the
    // frame count at 8, a word that stays 0 at 12 and the start of the frames at 16.
    EXPECT_EQ(layout.frames, flipBook.FrameListAt() + 20);
}

// Each case corrupts a well-formed record: its layout is refused, the
// preparation leaves it unprepared and unchanged, and a model made from it
// is the empty texture-only model.
TEST(ModelRecordTest, CorruptRecordsGiveTheEmptyModel) {
    struct Case {
        const char* what;
        // Both members are plain function pointers, which the lambdas below convert to because
        // they capture nothing. Anything a corruption needs to know about offsets comes in through
        // the writer.
        ModelRecordWriter (*make)();
        void (*corrupt)(std::vector<uint8_t>* b, const ModelRecordWriter& w);
    };
    const Case cases[] = {
        {"a texture pack past the end", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) {
             // The word at 8, the first after the 8-byte record header, holds the texture pack's
             // offset. An offset equal to the size is already one byte too far.
             PutWord(b, 8, uint32_t(b->size()));
         }},
        {"a texture pack claiming more than is left", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // The pack was written with 4 bytes of content, so a claim of 5 is the smallest that
             // runs over.
             PutWord(b, w.TexturePackAt() + 4, 5);
         }},
        {"a material list inside the fixed fields", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) { PutWord(b, 12, 10); }},
        {"an animation list past the end", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) {
             // An entity's own fields start at 8, which puts its animation offset at 16. Here only
             // 4 bytes are left behind the offset, so a start inside the record is not enough to
             // be accepted.
             PutWord(b, 8 + 8, uint32_t(b->size() - 4));
         }},
        {"a level chain looping back", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // The second level now names the first as its successor. With the count raised to 50
             // below, the count of 2 can no longer be what stops the walk, so the backward step
             // itself has to be refused.
             PutWord(b, w.LevelAt(1), w.LevelAt(0));
             PutWord(b, 8 + 12, 50); // a count that would allow it
         }},
        {"a level chain longer than its count", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) { PutWord(b, 8 + 12, 1); }},
        {"a level entry past the end", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // A third entry would start 4 bytes before the end, too few for the 8 bytes of an
             // entry. The count becomes 3 so that the chain's length agrees and only the entry's
             // position is wrong.
             PutWord(b, w.LevelAt(1), uint32_t(b->size() - 4));
             PutWord(b, 8 + 12, 3);
         }},
        {"an unterminated character name", Character,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) {
             // Filling all 64 bytes from offset 16 leaves no terminator in the name, so reading it
             // as a string would run on into the following fields.
             std::memset(b->data() + 16, 'a', 64);
         }},
        {"an unterminated level name", Character,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             std::memset(b->data() + w.LevelAt(0) + 8, 'b', 64);
         }},
        {"a frame count past the frame list", FlipBook,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // The list holds three frames, so a count of 4 is one too many.
             PutWord(b, w.FrameListAt() + 8, 4);
         }},
        {"a huge frame count", FlipBook,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // In 32-bit arithmetic 0x80000000 times any even frame size wraps to 0, so a bounds
             // check that multiplied first could take this count for an empty list.
             PutWord(b, w.FrameListAt() + 8, 0x80000000u);
         }},
        {"a frame list claiming more than the record", FlipBook,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             // The list starts inside the record, so a claim as large as the whole record must end
             // past it.
             PutWord(b, w.FrameListAt() + 4, uint32_t(b->size()));
         }},
        {"frames starting inside the frame list's header", FlipBook,
         [](std::vector<uint8_t>* b, const ModelRecordWriter& w) {
             PutWord(b, w.FrameListAt() + 16, 4);
         }},
        {"an unknown model kind", Entity,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) { (*b)[1] = 48; }},
        {"a record shorter than its kind's fields", Character,
         [](std::vector<uint8_t>* b, const ModelRecordWriter&) {
             // The record is cut to 88 bytes and its size word set to 80 to match, so the header
             // is consistent and only the kind's fixed fields are missing. Clearing the word at 8
             // rules out a texture pack offset as the reason for refusal.
             b->resize(8 + 80);
             PutWord(b, 4, 80);
             PutWord(b, 8, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelRecordWriter writer = c.make();
        std::vector<uint8_t> bytes = writer.Bytes();
        c.corrupt(&bytes, writer);
        // The copy is taken after the corruption, so the comparison below shows whether the
        // preparation itself wrote anything.
        const std::vector<uint8_t> before = bytes;
        R0ModelRecordLayout layout;
        EXPECT_FALSE(R0ModelRecordLayoutOf(AsRecord(bytes), &layout));
        EXPECT_EQ(R0ModelPrepare(AsRecord(bytes), uint32_t(bytes.size())), -3010);
        EXPECT_EQ(bytes, before);

        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
        // The preparer is global state. It is taken out before the assertion, because a failing
        // ASSERT leaves the function at once and would leave it set for later tests.
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(RsRecordIsPrepared(AsRecord(bytes)));
        EXPECT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_TEXTURE);
        EXPECT_EQ(R0ModelGetTextureEntry(model, 0), nullptr);
        EXPECT_EQ(model->levelCount, 0);
        R0ModelDestroy(model);
    }
}

class ModelTest : public TextureDeviceTest {
  protected:
    // The base fixture comes first because the tests create textures. The preparer must be in
    // place before a model is created, since creation is what prepares the record. TearDown undoes
    // the steps in reverse.
    void SetUp() override {
        TextureDeviceTest::SetUp();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_EQ(R0ModelCachesInit(), 0);
    }
    void TearDown() override {
        R0ModelCachesFree();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        TextureDeviceTest::TearDown();
    }
    // An entry that no longer exists reads as 0 references, so a freed texture can be compared
    // without a null check.
    static uint16_t References(int32_t handle) {
        const R0Texture* entry = R0TextureEntry(handle);
        return entry != nullptr ? entry->references : 0;
    }
};

TEST_F(ModelTest, ATextureOnlyModelKeepsItsWordsAndFindsItsTextureByKey) {
    const int32_t sky = R0TextureCreate("sky", 8, 8, 8, 0, 1);
    ModelRecordWriter writer(R0_MODEL_TEXTURE);
    writer.Texture(3, 0, R0TextureGetKey(sky), 7, 9);
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(RsRecordIsPrepared(AsRecord(bytes)));
    EXPECT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_TEXTURE);
    // The record stores the texture's key, and creation turns it into the handle.
    EXPECT_EQ(model->texture, sky);
    // A texture-only model takes this number from the record's first word, so here it does not
    // count levels with data.
    EXPECT_EQ(model->levelCount, 3);
    EXPECT_EQ(model->textureWords[0], 7u);
    EXPECT_EQ(model->textureWords[1], 9u);
    float colour[4] = {};
    R0ModelGetColor(model, colour);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(model->controller, -1);
    R0ModelDestroy(model);
    R0TextureRelease(sky);
}

TEST_F(ModelTest, AFlipBookCopiesItsFramesOnTheFirstChange) {
    // The widest texture is b with 16 and the tallest is c with 32. The largest frame size is
    // therefore 16 x 32, which no single frame has, and each dimension must be found separately.
    const int32_t a = R0TextureCreate("a", 8, 4, 8, 0, 1);
    const int32_t b = R0TextureCreate("b", 16, 2, 8, 0, 1);
    const int32_t c = R0TextureCreate("c", 4, 32, 8, 0, 1);
    const int32_t d = R0TextureCreate("d", 8, 8, 8, 0, 1);
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(R0TextureGetKey(a), 1, 2).Frame(R0TextureGetKey(b), 3, 4);
    writer.Frame(R0TextureGetKey(c), 5, 6);
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(R0ModelGetType(model), R0_MODEL_TYPE_FLIPBOOK);
    EXPECT_EQ(model->controller, 0);
    uint32_t count = 0;
    ASSERT_NE(R0ModelGetTextures(model, &count), nullptr);
    EXPECT_EQ(count, 3u);
    ASSERT_NE(R0ModelGetTextureEntry(model, 2), nullptr);
    EXPECT_EQ(R0ModelGetTextureEntry(model, 2)->texture, c);
    EXPECT_EQ(R0ModelGetTextureEntry(model, 1)->hotSpotY, 4);
    EXPECT_EQ(R0ModelGetTextureEntry(model, 3), nullptr);
    // Starting from 1 shows that the 0 really comes from the record: creating the model left this
    // word of the frame list untouched.
    uint32_t reserved = 1;
    std::memcpy(&reserved, bytes.data() + writer.FrameListAt() + 12, 4);
    EXPECT_EQ(reserved, 0u);

    uint32_t width = 0, height = 0;
    R0ModelGetMaxFrameSize(model, &width, &height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 32u);

    // A frame number outside the range is brought to the nearest end: -1 gives 0, and 9 gives 2,
    // the last of three frames.
    R0ModelSetFrame(model, -1);
    EXPECT_EQ(model->frame, 0);
    R0ModelSetFrame(model, 9);
    EXPECT_EQ(model->frame, 2);

    // A second instance shares the record's frames and keeps them.
    R0Model* other = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(other, nullptr);

    // The baseline is read while both models exist, so later differences come only from the frame
    // copy and its release.
    const uint16_t before[4] = {References(a), References(b), References(c), References(d)};
    // Index 3 is past the last frame, so the call returns 1 and changes nothing. The next call
    // succeeds with 0 and is the one that copies the frames.
    EXPECT_EQ(R0ModelSetTexture(model, 3, d), 1);
    EXPECT_EQ(R0ModelSetTexture(model, 2, d), 0);
    // The private copy holds one reference per texture it shows: a, b and the new d. The replaced
    // c ends with no extra reference.
    EXPECT_EQ(References(a), before[0] + 1);
    EXPECT_EQ(References(b), before[1] + 1);
    EXPECT_EQ(References(c), before[2]);
    EXPECT_EQ(References(d), before[3] + 1);
    EXPECT_EQ(R0ModelGetTextureEntry(model, 2)->texture, d);
    // The other instance still reads the record's frames, so the change must not reach it.
    EXPECT_EQ(R0ModelGetTextureEntry(other, 2)->texture, c);
    R0ModelGetMaxFrameSize(model, &width, &height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u); // measured again without c

    R0ModelDestroy(model);
    EXPECT_EQ(References(a), before[0]);
    EXPECT_EQ(References(b), before[1]);
    EXPECT_EQ(References(c), before[2]);
    EXPECT_EQ(References(d), before[3]);
    // This instance never changed a frame and so has no copy of its own. Destroying it must give
    // back no references, or c would fall below its baseline.
    R0ModelDestroy(other);
    EXPECT_EQ(References(c), before[2]);
    for (int32_t handle : {a, b, c, d})
        R0TextureRelease(handle);
}

TEST_F(ModelTest, AFlipBookFrameIsHitInsideItsPlacedRectangle) {
    const int32_t big = R0TextureCreate("big", 8, 4, 8, 0, 1);
    const int32_t small = R0TextureCreate("small", 4, 2, 8, 0, 1);
    ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
    writer.Frame(R0TextureGetKey(big), 1, 2).Frame(R0TextureGetKey(small), 0, 0).Frame(0, 0, 0);
    std::vector<uint8_t> bytes = writer.Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    // With this set, a smaller frame is stretched to the largest frame size, here 8 x 4.
    model->sizeToLargest = 1;
    const R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {100, 50, 0}}};
    // A hit returns -1 and a miss 0. Frame 0 is 8 x 4 with hot spot (1, 2), so at (100, 50) it
    // covers x 99 to 106 and y 48 to 51; the right and lower edges are outside. At scale 2 the hot
    // spot scales too: the left edge is 100 - 2 = 98 and the width 16, so 113 hits and 114 misses.
    const struct {
        int32_t frame;
        float scaleX;
        int32_t x, y;
        int32_t hit;
    } cases[] = {
        {0, 1, 99, 48, -1},  {0, 1, 106, 51, -1}, {0, 1, 107, 48, 0}, {0, 1, 98, 48, 0},
        {0, 1, 99, 52, 0},   {0, 2, 113, 48, -1}, {0, 2, 114, 48, 0}, // scale vector
        {1, 1, 107, 53, -1}, {1, 1, 108, 50, 0},                      // 4 x 2 at twice
        {2, 1, 100, 50, 0},                                           // no texture, no size
    };
    for (const auto& c : cases) {
        R0ModelSetFrame(model, c.frame);
        const MpVector3D scale(c.scaleX, 1, 1);
        EXPECT_EQ(R0ModelHitTest(model, nullptr, c.x, c.y, &at, &scale, nullptr, 0), c.hit)
            << c.frame << " " << c.x << "," << c.y;
    }
    // A frame without a texture draws with scale 1 instead of dividing by
    // its size of 0.
    R0ModelRender(model, &at, nullptr);

    R0ModelSetFrame(model, 0);
    ClContactInfo info;
    // With flag 0x20 a nearly transparent texture is not hit: alpha 5 of 255 misses and 7 hits.
    // The miss still records the flag in the results, and without the flag the same alpha of 5 is
    // a hit.
    ASSERT_EQ(R0TextureSetAlpha(big, 5.0f / 255), 0);
    EXPECT_EQ(R0ModelHitTest(model, nullptr, 99, 48, &at, nullptr, &info, 0x20), 0);
    EXPECT_EQ(info.GetResults()->resultFlags, 0x20u);
    EXPECT_EQ(R0ModelHitTest(model, nullptr, 99, 48, &at, nullptr, &info, 0), -1);
    ASSERT_EQ(R0TextureSetAlpha(big, 7.0f / 255), 0);
    EXPECT_EQ(R0ModelHitTest(model, nullptr, 99, 48, &at, nullptr, &info, 0x20), -1);

    model->controller = -1; // a stopped flip-book shows nothing
    EXPECT_EQ(R0ModelHitTest(model, nullptr, 99, 48, &at, nullptr, &info, 0), 0);
    R0ModelDestroy(model);

    std::vector<uint8_t> plain = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    R0Model* texture = R0ModelCreate(AsRecord(plain), nullptr);
    EXPECT_EQ(R0ModelHitTest(texture, nullptr, 0, 0, &at, nullptr, &info, 0), 0);
    R0ModelDestroy(texture);
    R0TextureRelease(big);
    R0TextureRelease(small);
}

TEST_F(ModelTest, LevelsAreChosenByTheSquaredCameraDistance) {
    std::vector<uint8_t> bytes = Entity().Bytes();
    R0Model* model = R0ModelCreate(AsRecord(bytes), nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->levelCount, 2);
    R0Camera camera;
    R0Matrix at = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    // The model sits at the origin, so eyeX is the distance. It is squared and compared with 100
    // and 400: 10 gives 100 and already selects level 1, 19 gives 361 and stays there, and 20
    // gives 400 and selects level 2.
    const struct {
        float eyeX;
        int32_t level;
    } cases[] = {{5, 0}, {10, 1}, {19, 1}, {20, 2}, {1000, 2}};
    for (const auto& c : cases) {
        camera.world.m[3][0] = c.eyeX;
        EXPECT_EQ(R0ModelSelectLod(model, &camera, &at), c.level) << c.eyeX;
    }
    // Without a camera there is no distance to measure, and the model's own data, level 0, is
    // used.
    EXPECT_EQ(R0ModelSelectLod(model, nullptr, &at), 0);

    // Level 0 is the model's own data, so two further levels make 0 to 2 the valid range.
    R0ModelSetLod(model, 2);
    EXPECT_EQ(R0ModelGetLod(model), 2);
    R0ModelSetLod(model, -1);
    EXPECT_EQ(R0ModelGetLod(model), 2);
    R0ModelSetLod(model, 7);
    EXPECT_EQ(R0ModelGetLod(model), 2); // the last level
    R0ModelSetLod(model, 0);
    EXPECT_EQ(R0ModelGetLod(model), 0);

    // Comparing the whole flags word shows that each mode replaces the one before: after
    // see-through, the fade bit is gone. A mode outside the known ones, such as 5, falls back to
    // normal.
    R0ModelSetRenderMode(model, R0_MODEL_RENDER_FADE);
    EXPECT_EQ(model->flags, uint32_t(R0_MODEL_FADE));
    R0ModelSetRenderMode(model, R0_MODEL_RENDER_SEE_THROUGH);
    EXPECT_EQ(R0ModelGetRenderMode(model), R0_MODEL_RENDER_SEE_THROUGH);
    EXPECT_EQ(model->flags, uint32_t(R0_MODEL_SEE_THROUGH));
    R0ModelSetRenderMode(model, 5);
    EXPECT_EQ(R0ModelGetRenderMode(model), R0_MODEL_RENDER_NORMAL);
    R0ModelDestroy(model);
}

} // namespace

namespace {

// The shared lists hold a reference to each table entry; a level heap's
// stop frees only that heap's lists.
class ModelCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The material table is global, so anything an earlier test left in it is dropped before a
        // new one is set up.
        R0MaterialTableShutdown(0);
        ASSERT_EQ(R0MaterialTableInit(R0_MATERIAL_TABLE_STEP), 0);
        ASSERT_EQ(R0ModelCachesInit(), 0);
        tree = AddTestMaterial("TREE");
        rock = AddTestMaterial("ROCK");
        // GONE is listed but never added to the table, which gives the tests an entry that cannot
        // be resolved.
        list.Add(TestMaterialEntry("TREE"))
            .Add(TestMaterialEntry("GONE"))
            .Add(TestMaterialEntry("ROCK"));
        list.Record();
    }
    void TearDown() override {
        // The lists go before the table because they hold references to its entries.
        R0ModelCachesFree();
        R0MaterialTableShutdown(0);
    }
    static uint16_t References(int32_t index) {
        const PR_Material* entry = R0MaterialAt(index);
        return entry != nullptr ? entry->references : 0;
    }
    int32_t tree = -1;
    int32_t rock = -1;
    TestMaterialList list;
};

TEST_F(ModelCacheTest, AListIsBuiltOncePerTypeAndFreedByItsHeap) {
    R0MaterialList* shared = R0ModelCacheGetList(R0_MODEL_CACHE_ENTITIES, 3,
                                                 reinterpret_cast<RsRecord*>(list.bytes.data()));
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->count, 3u);
    EXPECT_EQ(shared->materials[0].entryIndex, tree);
    EXPECT_EQ(shared->materials[1].entryIndex, -1); // not in the table
    EXPECT_EQ(shared->materials[2].entryIndex, rock);
    // One reference comes from adding the material and one from the cached list.
    EXPECT_EQ(References(tree), 2);
    // No record is needed once the type has its list: the same pointer comes back, and a rebuild
    // from null would show up here.
    EXPECT_EQ(R0ModelCacheGetList(R0_MODEL_CACHE_ENTITIES, 3, nullptr), shared);
    EXPECT_EQ(R0ModelCacheGetList(R0_MODEL_CACHE_COUNT, 3, nullptr), nullptr);

    // A character type past the first 256 slots grows the cache.
    const R0HeapIndex saved = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    R0MaterialList* level = R0ModelCacheGetList(R0_MODEL_CACHE_CHARACTERS, 300,
                                                reinterpret_cast<RsRecord*>(list.bytes.data()));
    R0MemSetCurrentHeap(saved);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->heap, 1);
    // The table, the entity list and the character list each account for one reference.
    EXPECT_EQ(References(rock), 3);

    shared->materials[0].visited = 1;
    level->materials[2].visited = 1;
    R0ModelClearVisitMarks();
    EXPECT_EQ(shared->materials[0].visited, 0);
    EXPECT_EQ(level->materials[2].visited, 0);

    // Only lists of the current heap are freed, so the character list built on heap 1 goes and
    // rock drops from 3 to 2. The entity list was built under the saved heap and must survive.
    R0MemSetCurrentHeap(1);
    R0ModelCachesFree();
    R0MemSetCurrentHeap(saved);
    EXPECT_EQ(References(rock), 2);
    EXPECT_EQ(R0ModelCacheGetList(R0_MODEL_CACHE_ENTITIES, 3, nullptr), shared);
    // Dropping a single list gives back its references too, which leaves tree with only the one
    // from the table.
    R0ModelCacheDropList(R0_MODEL_CACHE_ENTITIES, 3);
    EXPECT_EQ(References(tree), 1);
}

} // namespace
