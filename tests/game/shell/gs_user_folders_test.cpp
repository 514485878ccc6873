/*
 * Checks, on a temporary folder tree, where the game finds data files, saved pictures and imported
 * photos, and how it answers questions about creation textures, holidays and birthdays. The
 * fixture runs the engine's start-up on a chosen date, opens a child's record and keeps that
 * record's name, from which the expected picture paths are built. Pictures are told apart by their
 * width, so reading one back shows which file was found. The file tests also check that the
 * working folder is the program folder again after each operation. Run state, such as the start
 * date and the creation textures already built, is global, so tests that need other values start
 * the engine again.
 */
#include "game/shell/gs_user_folders.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_child_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_cursor_fake.h"
#include "engine/host/host_file_fake.h"
#include "engine/host/host_process_fake.h"
#include "engine/host/host_video_fake.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_cursor.h"
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/ob_draw.h"
#include "engine/util/fl_dir.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_signin.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/gs_start_up_scope.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/process_state.h"
#include "tools/content/flat_record_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

UtString Str(const char* text) {
    return UtString(text);
}

// A started program on a temporary tree (the installed data in "installed")
// with a render device, the texture table and a signed-in child.
class UserFoldersTest : public ::testing::Test {
  protected:
    // The folder for installed data has to exist before the engine starts, and the screen must be
    // up before the graphics subsystems. The child is opened last, since the record name is read
    // from it.
    void SetUp() override {
        ASSERT_TRUE(box.Ready());
        box.Tree().MakeDir("installed");
        ASSERT_TRUE(screen.Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        // The date has the year and month first and the day in fourth place, so this is 15 June
        // 2026 at 10 o'clock.
        StartOn(HostDateTime{2026, 6, 0, 15, 10, 0, 0, 0});
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(Str("Ann"), false, true, false));
        UtStrFixed<256> name;
        GetGlobalTUTREC()->GetUserRecordName(&name);
        record = NativeText(name);
        // Guards the path helpers: with an empty record name they would point at the folder shared
        // by the children instead of at Ann's.
        ASSERT_EQ(record.size(), 7u);
    }
    void TearDown() override {
        // Zero switches the simulated write failures off, in case a test ended while they were
        // still on.
        HostFileFailChangesFrom(0);
        DestroyGlobalTUTREC();
        R0GraphicsSubsystemsShutDown();
    }

    // Runs the start-up on that date (the start date and the settings).
    static void StartOn(const HostDateTime& date) {
        ASSERT_EQ(HostClockSetStartDate(date), 0);
        Init_Engine(nullptr, nullptr);
        UserFoldersResetRunState();
    }

    // The child's picture folder and imported photos, in the tree.
    std::string Pictures(const std::string& sub) const {
        // Pictures("Photos/x.jpg") gives the child's folder followed by /Photos/x.jpg; an empty
        // argument gives the folder itself without a trailing slash.
        return "common/Vantorel/Saved Images/" + record + (sub.empty() ? "" : "/" + sub);
    }
    // Imported photos lie directly in the child's folder, with no sub folder in between.
    std::string Imported() const { return "common/Vantorel/Imported Photos/" + record; }

    // A picture of that size saved under the name in the sub folder.
    bool SavePicture(const char* sub, const char* name, uint32_t width) {
        // The texture is square and serves only as a source for the save. It is released whether
        // or not the save worked, so refused saves leave nothing loaded.
        const int32_t texture = R0TextureCreate("Source", width, width, 8, 0, 1);
        const bool saved = SaveUserImage(Str(sub), Str(name), texture);
        R0TextureRelease(texture);
        return saved;
    }
    // The width of the picture LoadUserPhoto finds, 0 when none.
    static uint32_t PhotoWidth(const char* sub, const char* name, bool alsoImported) {
        // The handle is used without a check: the tests count on a width of 0 when nothing was
        // found.
        const int32_t texture = LoadUserPhoto(Str(sub), Str(name), alsoImported);
        const uint32_t width = R0TextureGetWidth(texture);
        R0TextureRelease(texture);
        return width;
    }

    static bool WorkingDirIsProgramFolder() {
        uint32_t location = 0;
        UtString path;
        FlGetWorkingDir(&location, &path);
        // Both parts are needed: the right location with a path left over would mean that the
        // working folder is still somewhere below the program folder.
        return location == R0_LOC_APPDIR_ID && NativeText(path).empty();
    }

    // The process state is saved first and so restored last, after the screen, the sandbox and the
    // start-up scope are gone.
    ProcessStateScope process;
    GrManagerScope graphics;
    GsStartUpScope startUp;
    // Points DynamicPath2 at the "installed" folder, which SetUp makes and the data file test
    // fills.
    LocationSandbox box{"[R0Loc]\nDynamicPath2=@/installed\n"};
    HeadlessScreen screen;
    std::string record;
};

std::string SourceOf(const UtData& data) {
    // Works on a copy because the lookup takes a pointer to data that is not const. The text found
    // is converted before the copy goes away.
    UtData copy(data);
    const UtString* text = UtDataGetStringPtr(&copy, nullptr, UtDictKeyFromName("Source"), -1);
    return text != nullptr ? NativeText(*text) : "";
}

} // namespace

TEST_F(UserFoldersTest, DataFilesComeFromTheUpdatedCopyOnlyWhenItsWholePathExists) {
    const std::string update = "common/Vantorel/Brenlow World/Meadowplay/Data";
    struct Case {
        const char* name;
        bool updated;        // the updated copy is written
        bool installed;      // the installed copy is written
        const char* removed; // a folder of the updated path taken away again
        const char* source;  // where the record comes from ("" none)
    };
    // When both copies exist the updated one wins. In the noBrenlow case the updated copy is
    // written and then removed together with a parent folder, so the installed one must be found.
    const Case cases[] = {
        {"both.utd", true, true, nullptr, "update"},
        {"updatedOnly.utd", true, false, nullptr, "update"},
        {"installedOnly.utd", false, true, nullptr, "installed"},
        {"noBrenlow.utd", true, true, "common/Vantorel/Brenlow World", "installed"},
        {"nowhere.utd", false, false, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round because the noBrenlow case takes part of this path away. The
        // last case thus has the folder but neither file.
        box.Tree().MakeDir(update);
        FlatContainer updated, installed;
        updated.Field("Source", FlatValue::Text("update"));
        installed.Field("Source", FlatValue::Text("installed"));
        if (c.updated) {
            ASSERT_TRUE(updated.Save(box.Tree().At(update + "/" + c.name)));
        }
        if (c.installed) {
            ASSERT_TRUE(installed.Save(box.Tree().At(std::string("installed/") + c.name)));
        }
        // This has to follow the writing of both copies, as the updated file goes away with the
        // folder.
        if (c.removed != nullptr)
            std::filesystem::remove_all(box.Tree().At(c.removed));

        UtData data;
        const int32_t result = AppLoadDataFile(data, Str(c.name));
        // 0 means that a copy was loaded and -5 that neither place has the file. In the second
        // case the data must also stay without a source.
        EXPECT_EQ(result, c.source[0] != '\0' ? 0 : -5);
        EXPECT_EQ(SourceOf(data), c.source);
        EXPECT_TRUE(WorkingDirIsProgramFolder());
    }
}

TEST_F(UserFoldersTest, SavingMakesEveryFolderAndWritesAPictureThatReadsBack) {
    // The folder must be absent at first, or the save below would not prove that it makes the
    // folders itself.
    ASSERT_FALSE(box.Tree().Exists("common/Vantorel/Saved Images"));
    ASSERT_TRUE(SavePicture("Photos", "Photo1.jpg", 32));
    EXPECT_TRUE(WorkingDirIsProgramFolder());
    EXPECT_TRUE(box.Tree().Exists(Pictures("Photos/Photo1.jpg")));
    EXPECT_EQ(PhotoWidth("Photos", "Photo1.jpg", false), 32u);
    // Another sub folder beside it.
    ASSERT_TRUE(SavePicture("Drawings", "d.jpg", 16));
    // The second picture has another width, so reading back 16 cannot be a mistaken hit on
    // Photo1.jpg.
    EXPECT_EQ(PhotoWidth("Drawings", "d.jpg", false), 16u);
    EXPECT_TRUE(WorkingDirIsProgramFolder());
}

TEST_F(UserFoldersTest, ASaveThatCannotBeMadeAnswersFalseAndWritesNothing) {
    struct Case {
        const char* what;
        const char* sub;
        const char* name;
    };
    const Case cases[] = {
        {"file name leaving the folder", "Photos", "../x.jpg"},
        {"file name with a folder", "Photos", "a/x.jpg"},
        {"empty file name", "Photos", ""},
        {"sub folder leaving the folder", "..", "x.jpg"},
        {"sub folder with a folder", "a/b", "x.jpg"},
        {"a file where the folder should be", "Blocked", "x.jpg"},
    };
    // A plain file now has the name of the sub folder that the last case wants, so that folder
    // cannot be made.
    box.Tree().WriteFile(Pictures("Blocked"), "not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SavePicture(c.sub, c.name, 8));
        EXPECT_TRUE(WorkingDirIsProgramFolder());
    }
    // These are the places an escaping name would reach: "../x.jpg" from Photos lands in the
    // child's folder, and the sub folder ".." with x.jpg lands one level higher, beside the
    // children's folders.
    EXPECT_FALSE(box.Tree().Exists(Pictures("x.jpg")));
    EXPECT_FALSE(box.Tree().Exists("common/Vantorel/Saved Images/x.jpg"));

    // Nobody signed in: no folder to save into.
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(Str(""), false, true, false));
    EXPECT_FALSE(SavePicture("Photos", "y.jpg", 8));
    // The member record still holds Ann's name, so this looks into her folder and shows that the
    // save did not fall back to the last child.
    EXPECT_FALSE(box.Tree().Exists(Pictures("Photos/y.jpg")));
}

TEST_F(UserFoldersTest, AnInterruptedSaveKeepsTheOldPicture) {
    ASSERT_TRUE(SavePicture("Photos", "Photo1.jpg", 32));
    bool saved = false;
    // File changes fail from number failAt on. At 1 the first change already fails; each further
    // round lets one more through, so the save is cut off at every step until it succeeds.
    for (uint64_t failAt = 1; failAt < 20 && !saved; ++failAt) {
        SCOPED_TRACE(failAt);
        HostFileFailChangesFrom(failAt);
        saved = SavePicture("Photos", "Photo1.jpg", 16);
        // The failures end before the picture is read, so that the check sees what the save left
        // on disk under normal conditions.
        HostFileFailChangesFrom(0);
        // The old picture is 32 wide and the new one 16. A width of 0 would mean that the cut-off
        // save had lost or damaged the file.
        EXPECT_EQ(PhotoWidth("Photos", "Photo1.jpg", false), saved ? 16u : 32u);
    }
    // If the save still failed at 19, the loop would have ended without covering all its steps,
    // and the limit would have to grow.
    EXPECT_TRUE(saved);
}

TEST_F(UserFoldersTest, PhotosAreLookedForInTheirFolderThenAmongTheImportedOnes) {
    ASSERT_TRUE(SavePicture("Photos", "own.jpg", 16));
    ASSERT_TRUE(SavePicture("Imports", "imported.jpg", 8));
    box.Tree().MakeDir(Imported());
    // Saving writes only into the child's picture folder, so the imported photo is made there and
    // then copied over. The one under Imports stays and serves the cases that name that folder.
    std::filesystem::copy_file(box.Tree().At(Pictures("Imports/imported.jpg")),
                               box.Tree().At(Imported() + "/imported.jpg"));
    // A file of the right name that is not a picture lies in both places, so the search meets it
    // in the second place too and must still answer that there is none.
    box.Tree().WriteFile(Pictures("Photos/junk.jpg"), "not a picture");
    box.Tree().WriteFile(Imported() + "/junk.jpg", "not a picture");

    struct Case {
        const char* sub;
        const char* name;
        bool alsoImported;
        uint32_t width; // of the picture found, 0 none
    };
    // For example, imported.jpg is not in Photos, so it is found at width 8 only when imported
    // photos are allowed. The last case names a file that does exist, so it can fail only because
    // the name contains a folder.
    const Case cases[] = {
        {"Photos", "own.jpg", false, 16},
        {"Photos", "imported.jpg", false, 0},
        {"Photos", "imported.jpg", true, 8},
        {"ImportedPhotos", "imported.jpg", false, 8},
        {"ImportedPhotos", "own.jpg", true, 0},      // never the picture folder
        {"importedphotos", "imported.jpg", true, 0}, // the name is compared exactly
        {"photos", "imported.jpg", true, 0},
        {"Imports", "imported.jpg", true, 8}, // only "Photos" looks further
        {"Imports", "own.jpg", true, 0},
        {"Photos", "junk.jpg", true, 0},
        {"Photos", "missing.jpg", true, 0},
        {"Photos", "../Imports/imported.jpg", true, 0},
    };
    for (const int32_t duplicates : {0, 1}) {
        // Each case runs under both settings, because a load must leave the setting for duplicate
        // textures as it found it, and the default format as well.
        R0TextureSetAllowDuplicates(duplicates);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sub) + "/" + c.name + (c.alsoImported ? " +" : ""));
            // The question whether a photo exists has to agree with the load below: a file that
            // cannot be read as a picture does not exist in this sense.
            EXPECT_EQ(UserPhotoExists(Str(c.sub), Str(c.name), c.alsoImported), c.width != 0);
            EXPECT_TRUE(WorkingDirIsProgramFolder());
            EXPECT_EQ(PhotoWidth(c.sub, c.name, c.alsoImported), c.width);
            EXPECT_TRUE(WorkingDirIsProgramFolder());
            EXPECT_EQ(R0TextureGetAllowDuplicates(), duplicates);
            EXPECT_EQ(R0TextureGetDefaultFormat(), 8u);
        }
    }
    // The setting is global, so it is put back for the tests that follow.
    R0TextureSetAllowDuplicates(0);
}

TEST_F(UserFoldersTest, ADeletedPhotoIsMissingWhileItsTextureIsStillLoaded) {
    ASSERT_TRUE(SavePicture("Photos", "Photo2.jpg", 16));
    // The texture is kept loaded while its file is removed. An answer taken from the loaded
    // textures would still be true, so the checks below show that the file decides.
    const int32_t shown = LoadUserPhoto(Str("Photos"), Str("Photo2.jpg"), false);
    ASSERT_NE(shown, 0);
    ASSERT_TRUE(UserPhotoExists(Str("Photos"), Str("Photo2.jpg"), false));
    std::filesystem::remove(box.Tree().At(Pictures("Photos/Photo2.jpg")));
    EXPECT_FALSE(UserPhotoExists(Str("Photos"), Str("Photo2.jpg"), true));
    R0TextureRelease(shown);
}

TEST_F(UserFoldersTest, ACreationKindIsRebuiltOncePerRun) {
    GsStandinLogStart();
    // The first call rebuilds both kinds, the two calls after it find them done, and the last one
    // adds only the third kind. This gives the families 0, 1 and 2, once each and in that order.
    EnsureCreationTexturesBuilt(GS_CREATION_DRAWINGS | GS_CREATION_CUSTOM_TEXTURES);
    EnsureCreationTexturesBuilt(GS_CREATION_DRAWINGS | GS_CREATION_CUSTOM_TEXTURES);
    EnsureCreationTexturesBuilt(GS_CREATION_DRAWINGS);
    EnsureCreationTexturesBuilt(0x7 | 0x8); // T-shirts; 0x8 names no kind
    std::vector<int32_t> families;
    for (const GsLoggedStandin& call : GsStandinLog()) {
        EXPECT_EQ(call.name, "RebuildCraftTextures");
        families.push_back(call.argument);
    }
    GsStandinLogStop();
    EXPECT_EQ(families, (std::vector<int32_t>{0, 1, 2}));
    // The bit 0x8 was asked for but is not kept: the mask holds 0x7, the three real kinds.
    EXPECT_EQ(CreationTexturesBuilt(), 0x7u);
    // A new run starts with nothing done.
    Init_Engine(nullptr, nullptr);
    EXPECT_EQ(CreationTexturesBuilt(), 0u);
}

TEST_F(UserFoldersTest, HolidaysFollowTheFlagsOfTheGlobalRecord) {
    QVUser* global = GetGlobalTUTREC()->GetGlobalUser();
    ASSERT_NE(global, nullptr);
    const UtKeyId holidays = UtDictKeyFromName("Holidays");
    // A key that belongs to no known holiday. It must stay disabled even with all nine flag bits
    // set.
    const UtKeyId unknown = UtDictKeyFromName("BOXING_DAY");
    struct Case {
        uint32_t flags;
        UtKeyId holiday;
        bool enabled;
    };
    // CHRISTMAKAH needs both 0x40 and 0x80: either bit alone enables only its own holiday,
    // CHRISTMAS or HANNUKAH, and 0xC0 enables the joint one. KWANZAA has the ninth bit, so 0xFF
    // does not reach it.
    const Case cases[] = {
        {0x40, GsAppKeys::CHRISTMAKAH, false},
        {0x80, GsAppKeys::CHRISTMAKAH, false},
        {0xC0, GsAppKeys::CHRISTMAKAH, true},
        {0x40, GsAppKeys::CHRISTMAS, true},
        {0x80, GsAppKeys::HANNUKAH, true},
        {0x0, 0, true},
        {0x1FF, unknown, false},
        {0x100, GsAppKeys::KWANZAA, true},
        {0xFF, GsAppKeys::KWANZAA, false},
        {0x1, GsAppKeys::CHINESE_NEW_YEAR, true},
        {0x10, GsAppKeys::HALLOWEEN, true},
        {0x20, GsAppKeys::HALLOWEEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(global->SetAttribute(Str("Brvland"), holidays, UtVariant(c.flags), -1));
        EXPECT_EQ(GetHolidayFlags(), c.flags);
        EXPECT_EQ(IsHolidayEnabled(c.holiday), c.enabled);
    }
    // Without a record keeper only key id 0 holds.
    DestroyGlobalTUTREC();
    EXPECT_EQ(GetHolidayFlags(), 0u);
    EXPECT_TRUE(IsHolidayEnabled(0));
    EXPECT_FALSE(IsHolidayEnabled(GsAppKeys::CHRISTMAS));
}

TEST_F(UserFoldersTest, ABirthdayIsNearWithinTwoDaysAcrossTheTurnOfTheYear) {
    struct Case {
        uint16_t year, month, day; // the start date
        uint32_t birthMonth, birthDay;
        bool near;
    };
    // Within a year two days count in either direction: from 15 June, the 13th and the 17th are
    // near and the 18th is not. Across the turn of the year only one day counts, so 31 December
    // and 1 January are near each other, but 30 December and 1 January are not.
    const Case cases[] = {
        {2026, 12, 28, 12, 30, true},
        {2026, 12, 30, 1, 1, false}, // two days across the turn do
                                     // not count
        {2027, 1, 1, 12, 31, true},
        {2026, 12, 31, 1, 2, false},
        {2026, 12, 31, 1, 1, true},
        {2026, 6, 15, 6, 17, true},
        {2026, 6, 15, 6, 18, false},
        {2026, 6, 15, 6, 13, true},
        {2026, 3, 1, 2, 28, true},
        {2026, 12, 31, 13, 1, false}, // would be the next January 1
        {2026, 11, 30, 0, 0, false},  // no birthday
        {2026, 6, 15, 6, 0, false},
        {2026, 6, 15, 6, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + " birthday " +
                     std::to_string(c.birthMonth) + "/" + std::to_string(c.birthDay));
        // The start date, not a running clock, is what the birthday is compared with, so every
        // case needs a start-up of its own. The time of 18:30 must not shorten the count of days.
        StartOn(HostDateTime{c.year, c.month, 0, c.day, 18, 30, 0, 0});
        // Month and day are plain globals that may hold nonsense. Month 13, day 0 and day 32 must
        // give false instead of being carried over into a neighbouring month.
        SigninBirthdayMonth = c.birthMonth;
        SigninBirthdayDay = c.birthDay;
        EXPECT_EQ(IsBirthdaySoon(), c.near);
    }
    // Clears the birthday set by the last case, so that later tests do not start with it.
    SigninResetRunState();
}

TEST_F(UserFoldersTest, HolidayFlagsOfAnotherTypeOrAbsentChooseNoHoliday) {
    QVUser* global = GetGlobalTUTREC()->GetGlobalUser();
    ASSERT_NE(global, nullptr);
    // No attribute has been written yet, so the flags read as 0, and key 0, which stands for no
    // holiday, holds.
    EXPECT_EQ(GetHolidayFlags(), 0u);
    EXPECT_TRUE(IsHolidayEnabled(0));
    const UtKeyId holidays = UtDictKeyFromName("Holidays");
    // The same bits as an unsigned 0xFF, which would include CHRISTMAS, but stored as a signed
    // number. The type decides, so the flags read as 0.
    ASSERT_TRUE(global->SetAttribute(Str("Brvland"), holidays, UtVariant(int32_t(0xFF)), -1));
    EXPECT_EQ(GetHolidayFlags(), 0u);
    EXPECT_FALSE(IsHolidayEnabled(GsAppKeys::CHRISTMAS));
}
