/*
 * Drives a record keeper through its public calls and checks both what it returns and which files
 * appear in a sandboxed directory tree. Each test builds its LocationSandbox before the keeper, so
 * that settings and paths resolve inside the sandbox and a local keeper is destroyed first. The
 * usual path is to initialise, open a user, write and read values through Set and Value, flush,
 * and then look at the tree. Flushing or signing out comes before the file checks, because those
 * are the steps that save a record.
 */
#include "learning/tr_tutrec.h"

#include "engine/platform/r0_memory.h"
#include "engine/util/ut_dict.h"
#include "learning/qv_user_database.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

std::string AppName(TUTREC& keeper) {
    UtStrFixed<256> name;
    keeper.GetAppName(&name);
    return StringText(name);
}

// Reads a number back, with -1 standing for both a refused read and a value of another type. The
// result is 64 bits wide so that a stored 0xFFFFFFFF comes back as 4294967295 and cannot be
// mistaken for -1.
int64_t Value(TUTREC& keeper, const char* subPath, const char* key, bool global = false) {
    UtVariant out;
    if (!keeper.GetUserValue(Str(subPath), Str(key), out, -1, global) ||
        out.GetType() != UT_TYPE_ULONG)
        return -1;
    return out.GetU32();
}

// Stores an unsigned 32-bit variant, the one type that Value accepts on the way back.
bool Set(TUTREC& keeper, const char* subPath, const char* key, uint32_t value,
         bool global = false) {
    return keeper.SetUserValue(Str(subPath), Str(key), UtVariant(value), -1, global);
}

TEST(TUTREC, DefaultsPlaceTheValuesOfTheGameUnderTheDefaultApp) {
    LocationSandbox box("[TUTREC]\n");
    TUTREC keeper;
    EXPECT_TRUE(keeper.Initialize(nullptr, true, false));
    EXPECT_EQ(keeper.GetContentManager(), nullptr);
    EXPECT_EQ(keeper.GetLessonManager(), nullptr);
    EXPECT_EQ(AppName(keeper), "QVApp");
    EXPECT_EQ(StringText(keeper.GetCurriculumName()), "QV");
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    UtStrFixed<256> record;
    keeper.GetUserRecordName(&record);
    EXPECT_EQ(StringText(record), "QVU0000");
    ASSERT_TRUE(Set(keeper, "", "Stars", 5));
    EXPECT_EQ(Value(keeper, "", "Stars"), 5);
    // An empty sub path and the app name reach the same container, so both read 5. Naming the app
    // twice goes one level deeper and finds nothing.
    EXPECT_EQ(Value(keeper, "QVApp", "Stars"), 5);
    EXPECT_EQ(Value(keeper, "Other", "Stars"), -1);
    EXPECT_EQ(Value(keeper, "QVApp:QVApp", "Stars"), -1);
    UtVariant out;
    // The id made from the name by the dictionary must find a value that was stored by name.
    EXPECT_TRUE(keeper.GetUserValueById(Str(""), Key("Stars"), out, -1, false));
    EXPECT_EQ(keeper.FlushUsers(), 0);
    EXPECT_TRUE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Products/QVApp/QVApp"));
    // The failed read of "Other" above must not have created a file for it.
    EXPECT_FALSE(box.Tree().Exists("common/Vantorel/QVRecords/QVU0000/Products/QVApp/Other"));
    // Without a database the initialisation without alwaysOpenDatabase fails
    // at the content; with it, the database is enough.
    TUTREC second;
    EXPECT_FALSE(second.Initialize(nullptr, false, false));
    EXPECT_EQ(second.GetDatabase(), nullptr);
}

TEST(TUTREC, SettingsComeFromTheIniThenFromTypedOverrides) {
    LocationSandbox box("[TUTREC]\nCompanyName=Acme\nDatabaseName=Kids\nAppName=../x\n"
                        "CurriculumName=Math\n");
    UtDict overrides;
    overrides[Key("UserRecordsLoc")].SetS32(0x40000001); // signed: ignored
    overrides[Key("AppName")].SetString(Str("Garden"));
    overrides[Key("CurriculumName")].SetString(Str("a:b")); // not a container name
    overrides[Key("DatabaseName")].SetU32(7);               // not a string
    TUTREC keeper;
    ASSERT_TRUE(keeper.Initialize(&overrides, true, false));
    // The ini text here names no UserRecordsLoc and the signed override is dropped, so this is the
    // keeper's own default.
    EXPECT_EQ(keeper.GetUserRecordsLoc(), 0x40000002u);
    EXPECT_EQ(AppName(keeper), "Garden");
    // The rejected override leaves the ini's value in place rather than going back to the default
    // "QV".
    EXPECT_EQ(StringText(keeper.GetCurriculumName()), "Math");
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    ASSERT_TRUE(Set(keeper, "", "Stars", 1));
    EXPECT_EQ(keeper.FlushUsers(), 0);
    // The path shows which source won for each part: company and database from the ini, since the
    // numeric override 7 was ignored, and the app from the override.
    EXPECT_TRUE(box.Tree().Exists("common/Acme/Kids/QVU0000/Products/Garden/Garden"));
    // An unsafe ini AppName falls back to the default.
    TUTREC plain;
    ASSERT_TRUE(plain.Initialize(nullptr, true, false));
    EXPECT_EQ(AppName(plain), "QVApp");
    EXPECT_EQ(StringText(plain.GetCurriculumName()), "Math");
    plain.Shutdown();
    EXPECT_EQ(AppName(plain), "");
}

TEST(TUTREC, SigningOutKeepsTheGlobalUser) {
    LocationSandbox box;
    TUTREC keeper;
    ASSERT_TRUE(keeper.InitializeDefault(true, false));
    UtStrFixed<256> name;
    keeper.GetUserName(&name);
    EXPECT_EQ(StringText(name), "");
    // Initialising opens no user, so there is no record yet to take the value.
    EXPECT_FALSE(Set(keeper, "", "Stars", 1));
    // The global record works while no child is signed in.
    ASSERT_TRUE(keeper.OpenUser(Str(""), false, true, false));
    ASSERT_NE(keeper.GetGlobalUser(), nullptr);
    EXPECT_TRUE(Set(keeper, "", "Holidays", 3, true));
    // Without a child, a write that is not global is refused; it does not fall through to the
    // global record.
    EXPECT_FALSE(Set(keeper, "", "Stars", 1));
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    keeper.GetUserName(&name);
    EXPECT_EQ(StringText(name), "Ann");
    ASSERT_TRUE(Set(keeper, "", "Stars", 2));
    // Kept to show below that signing out leaves the very same global object open, not a reopened
    // one.
    QVUser* global = keeper.GetGlobalUser();
    EXPECT_TRUE(keeper.OpenUser(Str(""), false, true, false));
    EXPECT_EQ(keeper.GetCurrentUser(), nullptr);
    EXPECT_EQ(keeper.GetGlobalUser(), global);
    EXPECT_EQ(Value(keeper, "", "Holidays", true), 3);
    // "Log" is present while a record has an unsaved close; its absence shows that signing out
    // closed Ann's record properly.
    EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Log"));
    // The learning house's hand-over: the global record becomes read-only.
    EXPECT_TRUE(keeper.OpenUser(Str(""), true, false, false));
    ASSERT_NE(keeper.GetGlobalUser(), nullptr);
    EXPECT_TRUE(keeper.GetGlobalUser()->IsReadOnly());
    EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVUGlobalUser/Log"));
    EXPECT_FALSE(Set(keeper, "", "Holidays", 4, true));
    EXPECT_EQ(Value(keeper, "", "Holidays", true), 3);
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    // FlushUsers has not been called in this test, so signing out alone must have kept the 2.
    EXPECT_EQ(Value(keeper, "", "Stars"), 2);
    // The user list.
    QVUserIterator* it = keeper.CreateUserIterator();
    ASSERT_NE(it, nullptr);
    it->First();
    UtString listed;
    it->GetUserName(&listed);
    EXPECT_EQ(StringText(listed), "Ann");
    it->Next();
    // One step past Ann ends the list, so the global user is not listed among the children.
    EXPECT_TRUE(it->IsDone());
    keeper.DestroyUserIterator(it);
    // Ann is still signed in, and her record cannot be deleted until she has been signed out.
    EXPECT_FALSE(keeper.DeleteUser(Str("Ann"), false));
    ASSERT_TRUE(keeper.OpenUser(Str(""), false, true, false));
    EXPECT_TRUE(keeper.DeleteUser(Str("Ann"), false));
}

TEST(TUTREC, PoolsComeInPairsAndAllocateOnTheOwnHeap) {
    LocationSandbox box;
    TUTREC keeper;
    ASSERT_TRUE(keeper.InitializeDefault(true, false));
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    {
        TraceCapture trace;
        R0MemSetCurrentHeap(1);
        // A pop without a matching push must leave the current heap as it was, here 1.
        keeper.PopMemoryPool();
        const R0HeapIndex after = R0MemGetCurrentHeap();
        // Heap 0 is put back before the checks, so that they do not run with a test heap current.
        R0MemSetCurrentHeap(0);
        EXPECT_EQ(after, 1);
    }
    // The arguments are built before the block counts are taken, so their own allocations do not
    // enter the comparison.
    const UtString subPath("Garden:Beds");
    const UtString key("Seeds");
    const UtVariant value(UtString("tulips and daisies, a long text to allocate"));
    const R0HeapStats before2 = R0MemGetHeapStats(2);
    const R0HeapStats before0 = R0MemGetHeapStats(0);
    R0MemSetCurrentHeap(2);
    const bool written = keeper.SetUserValue(subPath, key, value, -1, false);
    const R0HeapIndex current = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    EXPECT_TRUE(written);
    EXPECT_EQ(current, 2);
    // An unchanged count on heap 2 means the call left nothing on the caller's heap, while the
    // growth on heap 0 is the stored value.
    EXPECT_EQ(R0MemGetHeapStats(2).blocks, before2.blocks);
    EXPECT_GT(R0MemGetHeapStats(0).blocks, before0.blocks);
    // Failing paths give the heap back too.
    R0MemSetCurrentHeap(2);
    // The slash makes the sub path invalid, which takes the call out through its refusal path.
    const bool refused = keeper.SetUserValue(UtString("a/b"), key, value, -1, false);
    const R0HeapIndex afterRefusal = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(afterRefusal, 2);
}

TEST(TUTREC, WithoutADatabaseEverySavedValueCallIsRefused) {
    LocationSandbox box;
    // A plain file takes the name of a folder on the database's path, so the database cannot be
    // created even though Initialize is asked to open it.
    box.Tree().WriteFile("common/Vantorel", "a file where the folder should be");
    TUTREC keeper;
    EXPECT_FALSE(keeper.Initialize(nullptr, true, false));
    EXPECT_EQ(keeper.GetDatabase(), nullptr);
    EXPECT_FALSE(keeper.OpenUser(Str("Ann"), false, true, false));
    UtVariant out;
    EXPECT_FALSE(keeper.GetUserValue(Str(""), Str("Stars"), out, -1, false));
    EXPECT_FALSE(keeper.GetUserValue(Str(""), Str("Stars"), out, -1, true));
    EXPECT_FALSE(keeper.SetUserValue(Str(""), Str("Stars"), UtVariant(1u), -1, false));
    EXPECT_FALSE(keeper.SetUserValueById(Str(""), Key("Stars"), UtVariant(1u), -1, true));
    EXPECT_FALSE(keeper.GetUserValueById(Str(""), Key("Stars"), out, -1, true));
    // With no database there is nothing to save, which counts as success and not as an error.
    EXPECT_EQ(keeper.FlushUsers(), 0);
    EXPECT_FALSE(keeper.DeleteUser(Str("Ann"), true));
    EXPECT_EQ(keeper.CreateUserIterator(), nullptr);
    EXPECT_EQ(box.Tree().ReadFile("common/Vantorel"), "a file where the folder should be");
}

TEST(TUTREC, TheGlobalInstanceLivesOnHeapZero) {
    LocationSandbox box;
    EXPECT_EQ(GetGlobalTUTREC(), nullptr);
    // Creation starts from heap 1 to show that the instance still lands on heap 0 and that the
    // caller's heap is current again afterwards.
    R0MemSetCurrentHeap(1);
    const bool created = CreateGlobalTUTREC();
    const R0HeapIndex current = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(0);
    ASSERT_TRUE(created);
    EXPECT_EQ(current, 1);
    TUTREC* keeper = GetGlobalTUTREC();
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(R0MemGetBlockHeap(keeper), 0u);
    EXPECT_TRUE(keeper->GetSkillMasteryFlag());
    EXPECT_TRUE(keeper->GetLessonLogFlag());
    EXPECT_NE(TRGetReplyText(), nullptr);
    EXPECT_NE(keeper->GetMessageData(), nullptr);
    EXPECT_EQ(TUTREC::LoadContentResources(), -3008);
    // Ann is left signed in on purpose: destroying the instance has to close her record, which the
    // missing "Log" below confirms.
    ASSERT_TRUE(keeper->OpenUser(Str("Ann"), false, true, false));
    DestroyGlobalTUTREC();
    EXPECT_EQ(GetGlobalTUTREC(), nullptr);
    EXPECT_EQ(TRGetReplyText(), nullptr);
    EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Log"));
    // Destroying again with no instance left is allowed.
    DestroyGlobalTUTREC();
}

// A directory where the child's value file goes makes that one save fail.
class BlockedSave {
  public:
    // Creates the path as a folder, along with missing parents. The inner "blocker" keeps that
    // folder from being empty, so a plain remove cannot clear it out of the way.
    BlockedSave(LocationSandbox& box, const std::string& file)
        : m_path(box.Tree().At(DatabaseDir() + "/" + file)) {
        std::filesystem::create_directories(m_path + "/blocker");
    }
    // There is no destructor to do this, so the block lasts until the test lifts it.
    void Lift() { std::filesystem::remove_all(m_path); }

  private:
    std::string m_path;
};

TEST(TUTREC, AFailedChildSaveIsReportedAndItsRecordHeldUntilItSaves) {
    LocationSandbox box;
    TUTREC keeper;
    ASSERT_TRUE(keeper.InitializeDefault(true, false));
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    ASSERT_TRUE(Set(keeper, "", "Stars", 1));
    // Both records now have unsaved changes, so the flush below has one save that fails and one
    // that succeeds.
    ASSERT_TRUE(Set(keeper, "", "Holidays", 2, true));
    BlockedSave blocked(box, "QVU0000/Products/QVApp/QVApp");
    EXPECT_LT(keeper.FlushUsers(), 0);
    EXPECT_FALSE(keeper.GetGlobalUser()->IsDirty()); // its save ran and succeeded

    // The close cannot save: the record stays, with its values and "Log".
    QVUser* ann = keeper.GetCurrentUser();
    // Opening the next child succeeds although Ann's record could not be saved on its close.
    EXPECT_TRUE(keeper.OpenUser(Str("Bo"), false, true, false));
    keeper.GetCurrentUser();
    UtStrFixed<256> name;
    keeper.GetUserName(&name);
    EXPECT_EQ(StringText(name), "Bo");
    EXPECT_TRUE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Log"));
    EXPECT_TRUE(keeper.GetDatabase()->HasHeldUsers());
    // Read straight from Ann's record, because the keeper's own calls now address Bo. The pointer
    // is still valid because the record is held.
    EXPECT_EQ(ProductValue(ann, "QVApp", "QVApp", "Stars"), 1);
    EXPECT_TRUE(keeper.OpenUser(Str(""), false, true, false));
    // With nobody signed in, the flush still retries the held record and reports that it failed
    // again.
    EXPECT_LT(keeper.FlushUsers(), 0);
    // Signing Ann in again takes the held record back.
    ASSERT_TRUE(keeper.OpenUser(Str("Ann"), false, true, false));
    EXPECT_EQ(keeper.GetCurrentUser(), ann);
    // The count is 1 and not 2: taking a held record back does not add to an earlier open.
    EXPECT_EQ(ann->GetOpenCount(), 1);
    EXPECT_EQ(Value(keeper, "", "Stars"), 1);
    // The block is still in place, so this sign-out puts the record back among the held ones for
    // the flush after Lift.
    EXPECT_TRUE(keeper.OpenUser(Str(""), false, true, false));

    blocked.Lift();
    EXPECT_EQ(keeper.FlushUsers(), 0);
    EXPECT_FALSE(keeper.GetDatabase()->HasHeldUsers());
    EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Log"));
    // A second keeper starts with no records in memory, so the 1 and 2 it reads must have come
    // from the files.
    TUTREC fresh;
    ASSERT_TRUE(fresh.InitializeDefault(true, false));
    ASSERT_TRUE(fresh.OpenUser(Str("Ann"), true, true, true));
    EXPECT_EQ(Value(fresh, "", "Stars"), 1);
    EXPECT_EQ(Value(fresh, "", "Holidays", true), 2);
}

} // namespace
