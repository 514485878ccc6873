// The player's status on a started engine: the child's saved record, the
// level table's parameters, the badge filled on real textures through real
// masks, the mission packs, the level change and the reward panel.
#include "game/avatar/av_status.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/ev_event_queue.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_avatar.h"
#include "game/avatar/av_keys.h"
#include "game/avatar/av_state.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_main_interface.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_timed_events.h"
#include "learning/tr_tutrec.h"
#include "tests/support/anim_object_element.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/mask_record_writer.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/process_state.h"
#include "tests/support/test_sounds.h"
#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The low 16 bits of these object ids are the element's index in its archive record, so 0x20C00100
// is element 0x100 of the "ObFm" record that LoadArchive writes.
constexpr uint32_t kBadgeOne = 0x20C00100; // level 1's badge object
constexpr uint32_t kBadgeTwo = 0x20C00101; // level 2's
constexpr uint32_t kRewardLine = 0x21A00150;
constexpr uint32_t kSpeaker = 0x20400096;
// The id of a model or bounds element is this value with the element's index or'ed in. Index 0 is
// the bounds, 1 the frame's model, 2 and 3 the two badge models, in the order LoadArchive lists
// them.
constexpr uint32_t kPrepared = 0x80010000u; // kept "PtFm" records
constexpr uint32_t kLevels = 3;             // rows of the level table
// Row 0 belongs to level 1. The three needs differ, so a status that reads the wrong row fails its
// comparison.
const uint32_t kExperienceNeeded[kLevels] = {3, 5, 4};

// The three colours differ in red, green or blue, which are the channels Drawn compares; alpha is
// 1 in each and tells nothing.
const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1}, kColour[4] = {1, 0, 0, 1}, kOther[4] = {0, 0, 1, 1};

// Left stands for a partly filled badge. Drawn samples only the outermost columns, so the half
// mask and the three-quarter mask both read as Left.
enum class Badge { Grey, Left, Whole }; // the grey badge as drawn so far

// Each test gets a started engine, a small archive with two badges, a three-row level table and an
// open child record. The tests write a record with Save or SaveStatus, let an AvatarStatus load or
// change it, then read the result back through Saved and the pixels of the grey textures. Run
// moves the fake clock for effects that come with a delay.
class AvStatusTest : public ::testing::Test {
  protected:
    // The order matters: the preparers are set before the archive loads its model and bounds
    // records, the textures exist before the archive because the models name them by key, and the
    // keeper is created before a user is opened in it.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        ASSERT_TRUE(screen.Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        EvEventManager::Init(nullptr, 0, 0);
        RsResourceManager::Reset();
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
        levels[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        RsResourceManager::SetLevelHeaps(uint8_t(R0MemGetCurrentHeap()), 2);
        ASSERT_EQ(EvEventManager::Activate(), 0);
        EvEventManager::Tick(0); // the first reading
        ASSERT_EQ(GrGraphicsManagerInit(8, 0, 0), 0);
        ASSERT_TRUE(sounds.Ready());
        // The reward test later looks this sound up, and stops it, by the same number 3.
        sounds.AddSound(AV_STATUS_REWARD_SOUND, 500, 3);
        GsStandinLogStart();
        MakeTextures();
        LoadArchive();
        WriteLevelTable();
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(Keeper()->OpenUser(UtString("Ann"), false, true, false));
    }
    // A failed ASSERT leaves a test before its own closing lines, yet TearDown still runs. The
    // global pointers are therefore cleared here as well, since the status, quest, interface or
    // avatar they pointed at was a local of the test and is gone by now.
    void TearDown() override {
        CurrentAvatarStatus = nullptr;
        CurrentQuestManager = nullptr;
        CurrentMainInterface = nullptr;
        AvatarAnim = nullptr;
        GsLevelScopeClear();
        GsStandinClearAnswers();
        GsStandinLogStop();
        DestroyGlobalTUTREC();
        EvEventManager::GetActive()->queue.RemoveAll();
        EvEventManager::Forget();
        RsResourceManager::Reset();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        RsRecordSetPreparer(RS_RECORD_BOUNDS, nullptr);
        R0TextureFreeAll();
        R0GraphicsSubsystemsShutDown();
    }

    // The badges' textures: grey (slot 0), another (slots 1, 2), coloured
    // (slot 3); each level's badge has its own grey texture.
    void MakeTextures() {
        // The names differ because a model record refers to its textures by key. One grey texture
        // per badge lets a test see which level's badge was filled.
        grey[0] = R0TextureCreate("BadgeOneGrey", 4, 4, 8, 0, 1);
        grey[1] = R0TextureCreate("BadgeTwoGrey", 4, 4, 8, 0, 1);
        other = R0TextureCreate("BadgeOther", 4, 4, 8, 0, 1);
        colour = R0TextureCreate("BadgeColour", 4, 4, 8, 0, 1);
        for (int32_t texture : {grey[0], grey[1], other, colour})
            ASSERT_GT(texture, 0);
        R0TextureFill(grey[0], kGrey);
        R0TextureFill(grey[1], kGrey);
        R0TextureFill(other, kOther);
        R0TextureFill(colour, kColour);
    }
    // Builds a flipbook of four frames whose position is the slot number: the grey texture that
    // gets filled is slot 0 and the coloured source is slot 3. The blue texture in slots 1 and 2
    // is there to be noticed: if a fill took its pixels from either, Drawn would report a badge
    // neither grey nor filled.
    std::vector<uint8_t> BadgeModel(int32_t greyTexture) const {
        ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
        writer.Frame(R0TextureGetKey(greyTexture), 0, 0)
            .Frame(R0TextureGetKey(other), 0, 0)
            .Frame(R0TextureGetKey(other), 0, 0)
            .Frame(R0TextureGetKey(colour), 0, 0);
        return writer.Bytes();
    }

    // The frame and badge objects, the fill masks of experience 1 and 2
    // (the left half, then the left three quarters) and the names.
    void LoadArchive() {
        BoundsShape sphere;
        sphere.kind = 1;
        sphere.radius = 1;
        ArchiveBytes bounds(false), frameModel(false), badgeOne(false), badgeTwo(false);
        bounds.Raw(BoundsRecordWriter(sphere).Bytes());
        ModelRecordWriter plain(R0_MODEL_FLIPBOOK);
        plain.Frame(R0TextureGetKey(other), 0, 0);
        frameModel.Raw(plain.Bytes());
        badgeOne.Raw(BadgeModel(grey[0]));
        badgeTwo.Raw(BadgeModel(grey[1]));

        // The vector is as long as the highest index needs, 0x101 + 1 = 258 elements, and those
        // not assigned below stay empty. The frame object's low half has to lie below that size
        // too.
        std::vector<ArchiveElement> objects((kBadgeTwo & 0xFFFF) + 1);
        objects[AV_STATUS_FRAME_OBJECT & 0xFFFF] =
            AnimObjectElement({}, {}, kPrepared, kPrepared | 1);
        objects[kBadgeOne & 0xFFFF] = AnimObjectElement({}, {}, kPrepared, kPrepared | 2);
        objects[kBadgeTwo & 0xFFFF] = AnimObjectElement({}, {}, kPrepared, kPrepared | 3);
        // One row of each mask, where 255 marks a column to fill and 0 one to leave. The loop
        // repeats it four times to give the 16 bytes of a 4 by 4 mask.
        const std::vector<uint8_t> half = {255, 255, 0, 0}, most = {255, 255, 255, 0};
        std::vector<uint8_t> left, more;
        for (int row = 0; row < 4; ++row) {
            left.insert(left.end(), half.begin(), half.end());
            more.insert(more.end(), most.begin(), most.end());
        }
        ArchiveWriter archive;
        archive.BeginCat();
        archive.FormRecord("ObFm", RsFormTypeGetVersion(RsFourCC("ObFm")), RS_CLASS_GLOBAL_DISK, 0,
                           objects);
        // The list order fixes the ids used in the object elements above: frameModel is kPrepared
        // | 1, badgeOne is | 2 and badgeTwo is | 3. Inserting an element here shifts them all.
        archive.FormRecord("PtFm", ArchiveVersion(10, 0), RS_CLASS_GLOBAL_KEPT, 0,
                           {bounds, frameModel, badgeOne, badgeTwo});
        archive.FormRecord("MkFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
                           {ArchiveBytes().Raw(MaskRecord(4, 4, left, false)),
                            ArchiveBytes().Raw(MaskRecord(4, 4, more, false))});
        // Names are stored as keys made from their text. "NS_Beach.Reward" includes the quest's
        // prefix, while "Speaker" stands alone, which is how the reward test expects each to be
        // looked up. "NoSuchBadge", "Nobody" and "NS_Beach.Unknown" are left out on purpose,
        // because cases rely on their not being found.
        archive.RawRecord("IdFm", RsFormTypeGetVersion(RsFourCC("IdFm")), RS_CLASS_GLOBAL_KEPT,
                          ArchiveNameTable({{UtDictKeyFromName("BadgeOne"), kBadgeOne},
                                            {UtDictKeyFromName("BadgeTwo"), kBadgeTwo},
                                            {UtDictKeyFromName("NS_Beach.Reward"), kRewardLine},
                                            {UtDictKeyFromName("Speaker"), kSpeaker}}));
        archive.EndChunk();
        ASSERT_TRUE(archive.Save(box.App() + "/status.qvr"));
        ASSERT_GE(RsResourceManager::LoadResourceFile("status.qvr"), 0);
        // Runs after the load, so that the "IdFm" names just read can be turned into ids by the
        // tests.
        ASSERT_EQ(RsResourceManager::ProcessNames(RsResourceManager::EngineManager().Lists()), 0);
    }

    // "levelData.utd": three levels; the third names a badge the archives
    // lack.
    void WriteLevelTable() {
        const char* badges[kLevels] = {"BadgeOne", "BadgeTwo", "NoSuchBadge"};
        FlatContainer root;
        // A reference into root, so the cells written through it are part of what root saves.
        FlatContainer& table = root.Child("tsQuestLevel");
        for (uint32_t row = 0; row < kLevels; ++row) {
            FlatContainer params("Params");
            params.Field("tfExp", FlatValue::U32(kExperienceNeeded[row]));
            // The table holds the key of the badge's name, not its object id. The id comes from
            // the archive's name table, which is why the third row can exist and still give no
            // badge.
            params.Field("tfBadgeNsNameGrey", FlatValue::U32(UtDictKeyFromName(badges[row])));
            table.Cell(row, "tsQuestLevelParams", params);
        }
        ASSERT_TRUE(root.Ok());
        // The sandbox's settings name @/installed as a dynamic path, and the table is written into
        // that directory.
        ASSERT_TRUE(root.Save(box.Tree().At("installed/levelData.utd")));
    }

    static TUTREC* Keeper() { return GetGlobalTUTREC(); }
    // A new child of its own for each case of a table.
    static void NewChild() {
        // The counter is static, so names run Child1, Child2 and on across all tests of the
        // process, and a case doesn't meet values saved by an earlier one.
        static int children = 0;
        const std::string name = "Child" + std::to_string(++children);
        ASSERT_TRUE(Keeper()->OpenUser(UtString(name.c_str()), false, true, false));
    }
    // The value keeps type UT_TYPE_NONE when nothing is saved under the key; the first test relies
    // on this to show that loading writes nothing.
    static UtVariant Saved(const char* path, const char* key) {
        UtVariant value;
        Keeper()->GetUserValue(UtString(path), UtString(key), value, -1, false);
        return value;
    }
    static void Save(const char* path, const char* key, const UtVariant& value) {
        ASSERT_TRUE(Keeper()->SetUserValue(UtString(path), UtString(key), value, -1, false));
    }
    // A saved status record of the values (none for 0).
    static void SaveStatus(uint32_t level, uint32_t experience, uint32_t photo) {
        // A zero is left out of the record rather than stored, so a case can test what a missing
        // field reads as. SaveStatus(1, 2, 0) stores level and experience but no photo number.
        UtData record;
        const std::pair<const char*, uint32_t> values[] = {
            {"dkLevel", level}, {"dkExperience", experience}, {"dkPhotoNum", photo}};
        for (const auto& [key, value] : values)
            if (value != 0)
                record.SetValue(nullptr, UtDictKeyFromName(key), UtVariant(value), -1);
        Save("", "AvatarStatus", UtVariant(record));
    }
    // Returns 0xDEAD when the value is missing or not an unsigned number, which keeps "never
    // written" apart from a saved 0.
    static uint32_t SavedU32(const char* path, const char* key) {
        const UtVariant value = Saved(path, key);
        return value.GetType() == UT_TYPE_ULONG ? value.GetU32Const() : 0xDEADu;
    }
    // Opens the saved record and reads one field of it. 0xDEAD means that the record or the field
    // is missing, so an expected 0 proves that the zero was really written.
    static uint32_t SavedStatusValue(const char* key) {
        UtVariant value = Saved("", "AvatarStatus");
        if (value.GetType() != UT_TYPE_UTDATA)
            return 0xDEADu;
        UtVariant field;
        value.GetUtData().GetValue(nullptr, UtDictKeyFromName(key), field, -1);
        return field.GetType() == UT_TYPE_ULONG ? field.GetU32Const() : 0xDEADu;
    }

    // What the grey texture of the level's badge shows: its left and right
    // columns compared with the grey and the coloured badge.
    Badge Drawn(uint32_t level) const {
        // There are only two grey textures, so level must be 1 or 2.
        const int32_t texture = grey[level - 1];
        // Compares one pixel of row 1; one row is enough because the masks' rows are alike. The
        // 0.01 leaves room for rounding when a texture stores 0.5.
        const auto is = [&](int32_t x, const float expected[4]) {
            float pixel[4] = {};
            R0TextureGetPixel(texture, x, 1, pixel);
            for (int i = 0; i < 3; ++i)
                if (std::fabs(pixel[i] - expected[i]) > 0.01f)
                    return false;
            return true;
        };
        if (is(0, kColour) && is(3, kColour))
            return Badge::Whole;
        if (is(0, kColour) && is(3, kGrey))
            return Badge::Left;
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and can't
        // stand in a function that returns a Badge.
        EXPECT_TRUE(is(0, kGrey) && is(3, kGrey)) << "a badge neither grey nor filled";
        return Badge::Grey;
    }
    // Frames of the level's objects (the badge's object among them) and of
    // the panel until the clock has moved on by ms.
    static void Run(AvatarStatus& status, uint32_t ms) {
        // Steps are 10 ms, so Run(status, 510) makes 51 frames, the last of them 500 ms after the
        // first. Within a step the clock moves before the tick reads it, and the objects and panel
        // update after that.
        for (uint32_t t = 0; t < ms; t += 10) {
            HostClockAdvanceMicroseconds(10000);
            EvEventManager::Tick(0);
            EvEventQueue::UpdateObjects(&EvEventManager::GetActive()->queue, 0);
            status.panel->Layout(nullptr);
        }
    }

    // Members are built in this order and destroyed in reverse, so the process state scope is
    // entered before the graphics, sandbox, screen and sounds, and left after them.
    ProcessStateScope process;
    GrManagerScope graphics;
    GsStartUpScope startUp;
    LocationSandbox box{"[R0Loc]\nDynamicPath2=@/installed\n"};
    HeadlessScreen screen;
    TestSoundScope sounds;
    LevelTableEntry levels[1];
    int32_t grey[2] = {}, other = 0, colour = 0;
};

} // namespace

TEST_F(AvStatusTest, ANewPlayerStartsAtLevelOneAndSavesNothingUntilAChange) {
    AvatarStatus status;
    ASSERT_NE(status.panel, nullptr);
    int32_t width = 0, height = 0;
    status.panel->GetNativeResolution(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(status.panel->GetEventListener(), &status);
    EXPECT_EQ(status.panel->GetChannelID(), -1);
    ASSERT_NE(status.frameItem, nullptr);
    ASSERT_NE(status.frameItem->GetObject(), nullptr);
    EXPECT_EQ(status.frameItem->GetObject()->GetType(), AV_STATUS_FRAME_OBJECT);
    EXPECT_EQ(status.badgeItem, nullptr);

    EXPECT_FALSE(status.LoadAvatarStatus());
    EXPECT_EQ(status.GetLevel(), 1u);
    EXPECT_EQ(status.GetExperience(), 0u);
    EXPECT_EQ(status.GetPhotoNum(), 1u);
    EXPECT_EQ(status.GetExperienceNeeded(), 3u);
    EXPECT_EQ(status.GetBadge(), kBadgeOne);
    // Loading found no record and left it so: the defaults checked above live in the status alone.
    EXPECT_EQ(Saved("", "AvatarStatus").GetType(), uint32_t(UT_TYPE_NONE));

    // The first change saves the whole record.
    status.SetPhotoNum(2);
    EXPECT_EQ(SavedStatusValue("dkPhotoNum"), 2u);
    EXPECT_EQ(SavedStatusValue("dkLevel"), 1u);
    EXPECT_EQ(SavedStatusValue("dkExperience"), 0u);
}

TEST_F(AvStatusTest, ASavedRecordLoadsWithItsLevelsParameters) {
    struct Case {
        uint32_t level, experience, photo; // 0: not in the record
        uint32_t photoRead, needed, badge;
    };
    const Case cases[] = {
        {2, 1, 7, 7, kExperienceNeeded[1], kBadgeTwo},
        {1, 2, 0, 1, kExperienceNeeded[0], kBadgeOne}, // no photo number: 1
        // A badge the archives lack; a level the table lacks keeps the
        // need it had and shows no badge.
        {3, 0, 4, 4, kExperienceNeeded[2], AV_STATUS_NO_BADGE},
        {7, 1, 4, 4, 0, AV_STATUS_NO_BADGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The new child has no status record until SaveStatus writes this case's one.
        NewChild();
        SaveStatus(c.level, c.experience, c.photo);
        AvatarStatus status;
        EXPECT_TRUE(status.LoadAvatarStatus());
        EXPECT_EQ(status.GetLevel(), c.level);
        EXPECT_EQ(status.GetExperience(), c.experience);
        EXPECT_EQ(status.GetPhotoNum(), c.photoRead);
        EXPECT_EQ(status.GetExperienceNeeded(), c.needed);
        EXPECT_EQ(status.GetBadge(), c.badge);
        // The item is made even without a badge; only its object is then null.
        status.RebuildBadgeItem();
        ASSERT_NE(status.badgeItem, nullptr);
        EXPECT_EQ(status.badgeItem->GetObject() != nullptr, c.badge != AV_STATUS_NO_BADGE);
    }
}

TEST_F(AvStatusTest, TheBadgeFillsWithTheExperienceAfterItsDelay) {
    struct Case {
        uint32_t level, experience, added;
        Badge before, after; // drawn by the rebuild, then by the added points
        uint32_t lastBadge;  // "LastCompletedBadge", 0xDEAD when unwritten
    };
    const Case cases[] = {
        {1, 0, 0, Badge::Grey, Badge::Grey, 0xDEADu},  // no experience: untouched
        {1, 0, 1, Badge::Grey, Badge::Left, 0xDEADu},  // 1 of 3: mask 0x21E00000
        {1, 1, 2, Badge::Left, Badge::Whole, 1},       // the need reached: whole
        {2, 5, 1, Badge::Whole, Badge::Whole, 2},      // past it: whole again
        {13, 0, 1, Badge::Grey, Badge::Grey, 0xDEADu}, // level 13: counted only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.experience << "+" << c.added);
        const uint32_t badgeLevel = c.level <= kLevels ? c.level : 1;
        // A fill changes the texture itself, which outlives the status, so it's painted grey again
        // before each case.
        R0TextureFill(grey[badgeLevel - 1], kGrey);
        NewChild();
        SaveStatus(c.level, c.experience, 1);
        AvatarStatus status;
        CurrentAvatarStatus = &status; // the delay fills the current status's badge
        status.LoadAvatarStatus();
        // The table has no row 13, so loading leaves no badge and a need of 0. Setting both by
        // hand gives the rebuild a badge to show, so an untouched texture means that the level was
        // refused a fill and not that nothing was drawn.
        if (c.level > kLevels) // the earlier level's parameters
            status.badge = kBadgeOne, status.experienceNeeded = 3;
        status.RebuildBadgeItem();
        EXPECT_EQ(Drawn(badgeLevel), c.before);
        // Held across the frames below: the fill repaints the texture of this same object, and its
        // time key must be gone once the fill is done.
        const ObPosition* badge = status.badgeItem->GetObject();
        ASSERT_NE(badge, nullptr);
        MpVector3D scale;
        status.badgeItem->GetScale(&scale);
        EXPECT_EQ(scale.x, 1.5f);
        EXPECT_EQ(scale.z, 1.0f);

        status.AddExperience(c.added);
        EXPECT_EQ(status.GetExperience(), c.experience + c.added);
        EXPECT_EQ(SavedStatusValue("dkExperience"), c.experience + c.added);
        EXPECT_EQ(Drawn(badgeLevel), c.before); // not at once
        // The first frame notes the time; the fill waits more than 500 ms
        // (the last of these frames is 500 ms after the first).
        Run(status, 510);
        EXPECT_EQ(Drawn(badgeLevel), c.before);
        // One more frame makes it 510 ms since the time was noted, which is the first to exceed
        // 500.
        Run(status, 10);
        EXPECT_EQ(Drawn(badgeLevel), c.after);
        EXPECT_FALSE(badge->HasKey(AvKeys::dkNextTime));
        EXPECT_EQ(SavedU32("Online:World", "LastCompletedBadge"), c.lastBadge);
        // The fill draws through a mask, so this checks that it puts the blit flags back for
        // whoever draws next.
        EXPECT_EQ(R0TextureGetBlitFlags(), uint32_t(R0_BLIT_DEFAULT));
    }
}

TEST_F(AvStatusTest, AMissionPackNeedsThePackBeforeItAndARowOfTheTable) {
    struct Case {
        uint32_t level;
        const char* pack; // the curriculum value set, or null
        UtVariant value;
        int32_t result;
    };
    // Level n looks at "PackComplete" with n - 1, and a missing value counts like 0. Level 4 with
    // pack 3 complete gets past that check and fails on the table, whereas level 13 fails on the
    // pack although it has no row either, so the pack is checked first.
    const Case cases[] = {
        {1, nullptr, UtVariant(), 0},
        {2, "PackComplete1", UtVariant(1u), 0},
        {3, "PackComplete2", UtVariant(0u), AV_STATUS_ERR_PACK_INCOMPLETE},
        {3, nullptr, UtVariant(), AV_STATUS_ERR_PACK_INCOMPLETE},
        {3, "PackComplete1", UtVariant(1u), AV_STATUS_ERR_PACK_INCOMPLETE}, // another pack
        {4, "PackComplete3", UtVariant(1u), AV_STATUS_ERR_NO_LEVEL_ROW},
        {13, nullptr, UtVariant(), AV_STATUS_ERR_PACK_INCOMPLETE},
        {14, nullptr, UtVariant(), AV_STATUS_ERR_NO_LEVEL_ROW}, // no curriculum check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        NewChild();
        if (c.pack != nullptr)
            Save("Curriculum", c.pack, c.value);
        EXPECT_EQ(CanStartMissionPack(c.level), c.result);
    }
}

TEST_F(AvStatusTest, ANewLevelStartsWithoutExperienceAndARefusalKeepsTheLevel) {
    SaveStatus(1, 2, 5);
    AvatarStatus status;
    status.LoadAvatarStatus();
    status.RebuildBadgeItem();
    // Packs 1 and 3 are complete and 2 is not: level 2 may start, level 3 is stopped by its pack,
    // and level 4 passes the pack check but has no row.
    Save("Curriculum", "PackComplete1", UtVariant(1u));
    Save("Curriculum", "PackComplete3", UtVariant(1u));

    // Beyond the table: refused, the level kept, the mission written.
    EXPECT_EQ(status.SetLevel(4), AV_STATUS_ERR_NO_LEVEL_ROW);
    EXPECT_EQ(status.GetLevel(), 1u);
    EXPECT_EQ(status.GetExperience(), 2u);
    // The mission is the level asked for less one, and it's written even when the level is
    // refused: 4 gives 3, then 3 gives 2, then 2 gives 1.
    EXPECT_EQ(SavedU32("Online:World", "LastCompletedMission"), 3u);
    // The pack before it not complete.
    EXPECT_EQ(status.SetLevel(3), AV_STATUS_ERR_PACK_INCOMPLETE);
    EXPECT_EQ(SavedU32("Online:World", "LastCompletedMission"), 2u);
    EXPECT_EQ(status.GetLevel(), 1u);

    EXPECT_EQ(status.SetLevel(2), 0);
    EXPECT_EQ(status.GetLevel(), 2u);
    EXPECT_EQ(status.GetExperience(), 0u);
    // The photo number survives the level change; only the experience goes back to 0.
    EXPECT_EQ(status.GetPhotoNum(), 5u);
    EXPECT_EQ(status.GetExperienceNeeded(), kExperienceNeeded[1]);
    EXPECT_EQ(status.GetBadge(), kBadgeTwo);
    EXPECT_EQ(SavedStatusValue("dkLevel"), 2u);
    EXPECT_EQ(SavedStatusValue("dkExperience"), 0u);
    EXPECT_EQ(SavedU32("Online:World", "LastCompletedMission"), 1u);
    ASSERT_NE(status.badgeItem, nullptr);
    ASSERT_NE(status.badgeItem->GetObject(), nullptr);
    EXPECT_EQ(status.badgeItem->GetObject()->GetType(), kBadgeTwo);
    // The badge of level 1 was already in the panel, so a count of 2 shows that it was replaced
    // and not joined by the new one.
    EXPECT_EQ(status.panel->SizeOf(), 2); // the frame and the one badge
}

TEST_F(AvStatusTest, TheRewardPanelShowsWithTheQuestsLineAndGoesAgain) {
    TimedEventManager events;
    CurrentTimedEventManager = &events;
    QuestManager quest;
    CurrentQuestManager = &quest;
    // The prefix goes in front of the line's name, so "Reward" is looked up as "NS_Beach.Reward"
    // and found as kRewardLine.
    quest.dialoguePrefix = UtString("NS_Beach.");
    UtData& questData = quest.questData;
    const UtKeyId line = UtDictKeyFromName("tfRewardIMNsName");
    const UtKeyId speaker = UtDictKeyFromName("tfRewardObjectNsName");

    struct Case {
        const char* line;    // the quest's reward line name
        const char* speaker; // its speaker's name
        bool scheduled;
        uint32_t speakerId;
    };
    // A speaker that is empty or unknown falls back to the default one, but a line that can't be
    // found schedules no event. The panel, the frozen avatar and the sound are expected in every
    // case, with or without a line.
    const Case cases[] = {
        {"Reward", "", true, AV_STATUS_REWARD_SPEAKER},
        {"Reward", "Nobody", true, AV_STATUS_REWARD_SPEAKER},
        {"Reward", "Speaker", true, kSpeaker},
        {"", "Speaker", false, 0},
        {"Unknown", "Speaker", false, 0},
    };
    // The avatar and the in-world interface's heads-up screen.
    ObAnim avatar;
    AvatarAnim = &avatar;
    avatar[AvStateKeys::dkAvatarState].SetU32(AV_STATE_READY);
    // Reads the state anew at each call, since showing and hiding the panel both change it.
    const auto state = [&] { return avatar[AvStateKeys::dkAvatarState].GetU32Value(); };
    BrvMainInterface world;
    CurrentMainInterface = &world;
    world.hud = new UiInterface(4);
    GrGraphicsManagerAddInterface(0, world.hud);
    // One status serves all the cases, so each show after the first also tests that the hide
    // before it left the panel ready for use.
    AvatarStatus status;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Drops the event of the case before, so the count below is this case's own: 0 or 1.
        events.CancelAll();
        questData.SetValue(nullptr, line, UtVariant(UtString(c.line)), 0);
        questData.SetValue(nullptr, speaker, UtVariant(UtString(c.speaker)), 0);
        status.ShowLevelReward(true);
        EXPECT_EQ(status.panel->GetChannelID(), 0);
        EXPECT_EQ(state(), uint32_t(AV_STATE_FROZEN));
        EXPECT_FALSE(MainInterfaceShown());
        EXPECT_EQ(SnSoundManager::GetSoundID(3), AV_STATUS_REWARD_SOUND);
        ASSERT_EQ(events.GetCount(), c.scheduled ? 1u : 0u);
        if (c.scheduled) {
            Event* event = nullptr;
            // Next walks the queue from where it stands, so the walk is put back to the start
            // first.
            events.GetQueue().Reset();
            ASSERT_EQ(events.GetQueue().Next(&event), 0);
            EXPECT_EQ(event->speaker, c.speakerId);
            EXPECT_EQ(event->sound, kRewardLine);
            EXPECT_EQ(event->priority, AV_STATUS_REWARD_PRIORITY);
            EXPECT_EQ(event->flags, 0u);
            EXPECT_EQ(event->expiry, TIMED_EVENT_NEVER);
        }
        // Showing it again keeps it in its channel.
        status.ShowLevelReward(true);
        EXPECT_EQ(status.panel->GetChannelID(), 0);
        status.ShowLevelReward(false);
        EXPECT_EQ(status.panel->GetChannelID(), -1);
        EXPECT_EQ(state(), uint32_t(AV_STATE_READY));
        EXPECT_TRUE(MainInterfaceShown());
        SnSoundManager::Stop(3);
    }
    // Cleared while the objects they point at still exist, as the locals of this test are
    // destroyed right after.
    CurrentTimedEventManager = nullptr;
    CurrentMainInterface = nullptr;
    AvatarAnim = nullptr;
}

TEST_F(AvStatusTest, EngineCodeReadsTheStatusThroughTheApplicationServices) {
    EngineSetApplicationServices(GameApplicationServices());
    const R0ApplicationServices& services = R0AppServices();
    // With no current status the services answer 0 for all three values, rather than level 1 as a
    // new status would.
    EXPECT_EQ(services.AvatarStatusGetLevel(), 0); // between areas
    EXPECT_EQ(services.AvatarStatusGetExperience(), 0);
    EXPECT_EQ(services.AvatarStatusGetExperienceTarget(), 0);
    SaveStatus(2, 4, 1);
    AvatarStatus status;
    status.LoadAvatarStatus();
    // The services read whichever status is current, so loading alone isn't enough; the pointer
    // has to be set before they answer 2, 4 and 5.
    CurrentAvatarStatus = &status;
    EXPECT_EQ(services.AvatarStatusGetLevel(), 2);
    EXPECT_EQ(services.AvatarStatusGetExperience(), 4);
    EXPECT_EQ(services.AvatarStatusGetExperienceTarget(), int32_t(kExperienceNeeded[1]));
    // Both are undone before the status goes out of scope, so the services can't reach it
    // afterwards.
    CurrentAvatarStatus = nullptr;
    EngineSetApplicationServices(nullptr);
}
