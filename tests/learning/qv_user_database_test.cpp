/*
 * Tests QVUserDatabase against files in a sandbox folder, checking both what its calls return and
 * what they leave on disk. The first test runs a table of small cases, each on a new Records; the
 * later tests plant files, locks or index rows and then watch how the database treats them. Where
 * nothing may change, a test lists the tree before and after the calls. A second database object
 * on the same folder stands for a later run of the program, as it has to read its state from disk.
 */
#include "learning/qv_user_database.h"

#include "engine/host/host_file.h"
#include "learning/qv_user.h"
#include "tests/learning/records_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The order of the members matters: box is constructed before db, so the database opens inside the
// sandbox, and db is destroyed first, while the folder still exists.
struct Records {
    LocationSandbox box;
    QVUserDatabase db{Str("Vantorel"), Str("QVRecords"), kRecordsLoc, true};

    std::string Dir(const std::string& relative = std::string()) {
        return box.Tree().At(DatabaseDir() + (relative.empty() ? "" : "/" + relative));
    }
    bool Has(const std::string& relative) {
        return box.Tree().Exists(DatabaseDir() + "/" + relative);
    }
    // Gives an empty string when GetRow fails, as it does for a name without a row, so a
    // comparison with a record name fails without a crash.
    std::string RecordOf(const char* name) {
        UtString record;
        return db.GetRow(db.FindUserRow(Str(name)), nullptr, &record) ? StringText(record) : "";
    }
    // A caller that doesn't care about the result code may leave it out; the database then writes
    // it to a local.
    QVUser* Open(const char* name, bool create = true, bool readOnly = false,
                 bool keepOnError = false, int32_t* result = nullptr) {
        int32_t unused = 0;
        return db.OpenUser(Str(name), create, readOnly, keepOnError,
                           result != nullptr ? result : &unused);
    }
};

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// The product is fixed as "QVApp" and only the path below it varies, so a refused write can be put
// down to subPath or to how the user was opened.
bool SetProduct(QVUser* user, const char* subPath, const char* key, uint32_t value) {
    return user->SetProductData(Str("QVApp"), Str(subPath), Key(key), UtVariant(value), -1);
}

// The database's own edge cases, each on a fresh database.
TEST(QVUserDatabase, RecordsAreAddedSharedVerifiedAndKept) {
    const std::vector<std::pair<const char*, std::function<void(Records&)>>> cases = {
        {"the first children get QVU0000 and QVU0001",
         [](Records& r) {
             EXPECT_EQ(r.db.AddUser(Str("Ann")), 0);
             EXPECT_EQ(r.db.AddUser(Str("Bo")), 0);
             EXPECT_EQ(r.RecordOf("Ann"), "QVU0000");
             EXPECT_EQ(r.RecordOf("Bo"), "QVU0001");
             EXPECT_FALSE(r.Has("AddingUser"));
         }},
        {"a listed name is refused without a row",
         [](Records& r) {
             ASSERT_EQ(r.db.AddUser(Str("Ann")), 0);
             // A duplicate and an empty name give the same code, so the row count is what shows
             // that neither left a row behind.
             EXPECT_EQ(r.db.AddUser(Str("Ann")), QV_ERR_ADDING);
             EXPECT_EQ(r.db.GetRowCount(), 1u);
             EXPECT_EQ(r.db.AddUser(Str("")), QV_ERR_ADDING);
             EXPECT_EQ(r.db.GetRowCount(), 1u);
         }},
        {"two opens share one object; the second close saves and releases it",
         [](Records& r) {
             QVUser* first = r.Open("Ann");
             ASSERT_NE(first, nullptr);
             QVUser* second = r.Open("Ann");
             EXPECT_EQ(first, second);
             // The count goes 2, 1, then release. Log must outlast the first close because the
             // second holder still uses the record; it disappears with the last one. After that
             // the pointer is only handed to CloseUser, which answers -5, and is not dereferenced
             // here.
             EXPECT_EQ(first->GetOpenCount(), 2);
             ASSERT_TRUE(SetProduct(first, "QVApp", "Stars", 7));
             EXPECT_EQ(r.db.CloseUser(first), 0);
             EXPECT_EQ(second->GetOpenCount(), 1);
             EXPECT_TRUE(r.Has("QVU0000/Log"));
             EXPECT_EQ(r.db.CloseUser(second), 0);
             EXPECT_FALSE(r.Has("QVU0000/Log"));
             EXPECT_EQ(r.db.CloseUser(second), -5); // released
             // Reads through a new database object, so the 7 must come from disk and not from the
             // user object released above.
             QVUserDatabase again(Str("Vantorel"), Str("QVRecords"), kRecordsLoc, false);
             int32_t result = 0;
             QVUser* back = again.OpenUser(Str("Ann"), false, true, false, &result);
             EXPECT_EQ(ProductValue(back, "QVApp", "QVApp", "Stars"), 7);
         }},
        {"a record in use opens only with keepOnError",
         [](Records& r) {
             QVUser* user = r.Open("Ann");
             ASSERT_NE(user, nullptr);
             r.db.CloseUser(user);
             // The close removed Log, so putting one back makes the record look as if somebody
             // still had it open. Its content is a copy of the index, a file the database wrote
             // itself.
             r.box.Tree().WriteFile(DatabaseDir() + "/QVU0000/Log",
                                    r.box.Tree().ReadFile(DatabaseDir() + "/QVU.idx"));
             int32_t result = 0;
             EXPECT_EQ(r.Open("Ann", false, false, false, &result), nullptr);
             EXPECT_EQ(result, QV_ERR_IN_USE);
             EXPECT_NE(r.Open("Ann", false, false, true, &result), nullptr);
             EXPECT_EQ(result, 0);
         }},
        {"a read-only open writes nothing",
         [](Records& r) {
             r.db.CloseUser(r.Open("Ann"));
             // Taken after the close, when the record exists and its Log is gone, so a Log created
             // by the read-only open would show up as a difference. The list holds names, not file
             // contents.
             const std::vector<std::string> before = ListTree(r.Dir());
             int32_t result = 0;
             QVUser* user = r.Open("Ann", false, true, false, &result);
             ASSERT_NE(user, nullptr);
             EXPECT_EQ(result, 0);
             EXPECT_FALSE(SetProduct(user, "a:b", "Stars", 1));
             UtVariant out;
             EXPECT_FALSE(user->GetProductData(Str("Other"), Str("x"), Key("Stars"), out, -1));
             EXPECT_EQ(user->Save(), 0);
             EXPECT_EQ(r.db.CloseUser(user), 0);
             EXPECT_EQ(ListTree(r.Dir()), before);
         }},
        {"an open child is not deleted",
         [](Records& r) {
             QVUser* user = r.Open("Ann");
             ASSERT_NE(user, nullptr);
             // Neither value of the second argument gets past an open user: row and files both
             // stay. After the close the same call succeeds once, and a repeat returns false
             // because the row is gone.
             EXPECT_FALSE(r.db.DeleteUser(Str("Ann"), false));
             EXPECT_FALSE(r.db.DeleteUser(Str("Ann"), true));
             EXPECT_EQ(r.RecordOf("Ann"), "QVU0000");
             EXPECT_TRUE(r.Has("QVU0000/User"));
             r.db.CloseUser(user);
             EXPECT_TRUE(r.db.DeleteUser(Str("Ann"), false));
             EXPECT_EQ(r.db.FindUserRow(Str("Ann")), QV_ROW_ABSENT);
             EXPECT_FALSE(r.Has("QVU0000"));
             EXPECT_FALSE(r.db.DeleteUser(Str("Ann"), false));
         }},
        {"the global user's name typed by a child is an ordinary child",
         [](Records& r) {
             int32_t result = 0;
             QVUser* global = r.db.OpenGlobalUser(false, false, &result);
             ASSERT_NE(global, nullptr);
             // The global user has no row in the index, so the child of the same name gets row 0
             // and the first ordinary record, QVU0000. The two must remain separate objects with
             // separate records.
             QVUser* child = r.Open(QV_GLOBAL_USER_NAME);
             ASSERT_NE(child, nullptr);
             EXPECT_NE(child, global);
             EXPECT_EQ(StringText(child->RecordName()), "QVU0000");
             EXPECT_EQ(StringText(global->RecordName()), "QVUGlobalUser");
             EXPECT_EQ(r.db.FindUserRow(Str(QV_GLOBAL_USER_NAME)), 0);
             EXPECT_TRUE(r.Has("QVUGlobalUser/Products"));
         }},
        {"a path a:b:c makes nested containers on a write only",
         [](Records& r) {
             QVUser* user = r.Open("Ann");
             ASSERT_NE(user, nullptr);
             // The preset 99 shows that a failed read leaves the caller's value as it was.
             UtVariant out(uint32_t(99));
             EXPECT_FALSE(user->GetProductData(Str("QVApp"), Str("a:b:c"), Key("Stars"), out, -1));
             EXPECT_EQ(out.GetU32(), 99u);
             // One colon at the end is accepted and adds no level: the value is read back below as
             // "a:b:c".
             ASSERT_TRUE(SetProduct(user, "a:b:c:", "Stars", 3));
             UtData& store = *r.db.GetStore();
             // With no further arguments this yields the container that holds the products.
             // Walking down from it name by name proves that c lies in b and b in a, which the
             // read through the path alone wouldn't show.
             UtDict* c = user->ResolveProductPath(Str("Products"), nullptr, nullptr, nullptr);
             for (const char* name : {"QVApp", "a", "b", "c"}) {
                 c = c != nullptr ? store.FindContainer(c, Str(name)) : nullptr;
                 ASSERT_NE(c, nullptr) << name;
             }
             EXPECT_EQ(ProductValue(user, "QVApp", "a:b:c", "Stars"), 3);
             EXPECT_EQ(ProductValue(user, "QVApp", "a:b", "Stars"), -1);
             ASSERT_EQ(r.db.CloseUser(user), 0);
             EXPECT_TRUE(r.Has("QVU0000/Products/QVApp/a"));
             // b belongs below a, so it must not appear beside it directly under QVApp.
             EXPECT_FALSE(r.Has("QVU0000/Products/QVApp/b"));
         }},
    };
    // Each case gets its own sandbox and database, which is why record numbers start at QVU0000 in
    // every one and the order of the cases doesn't matter.
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        Records r;
        ASSERT_TRUE(r.db.IsOpen());
        run(r);
    }
}

// What counts is whether someone holds the lock file open, not whether it exists. A file nobody
// holds is cleared away, while a held one makes adds and deletes fail.
TEST(QVUserDatabase, ALockWithoutHolderIsALeftoverAndALiveOneBlocksAdds) {
    Records r;
    const std::string lock = DatabaseDir() + "/AddingUser";
    // Left by a crash: removed when the database opens, and by an add.
    r.box.Tree().WriteFile(lock, "x");
    {
        QVUserDatabase opened(Str("Vantorel"), Str("QVRecords"), kRecordsLoc, true);
        ASSERT_TRUE(opened.IsOpen());
        EXPECT_FALSE(r.box.Tree().Exists(lock));
    }
    // r.db is open already, so this leftover can't be cleared by opening; the add has to remove it
    // itself.
    r.box.Tree().WriteFile(lock, "x");
    EXPECT_EQ(r.db.AddUser(Str("Ann")), 0);
    EXPECT_FALSE(r.box.Tree().Exists(lock));
    EXPECT_EQ(r.RecordOf("Ann"), "QVU0000");

    // Another adder holds it.
    r.box.Tree().WriteFile(lock, "x");
    // The exclusive handle plays the part of another process in the middle of an add.
    const HostFileHandle holder =
        HostFileOpen(r.box.Tree().At(lock).c_str(), HOST_FILE_READ | HOST_FILE_EXCLUSIVE);
    ASSERT_NE(holder, HOST_FILE_INVALID);
    EXPECT_EQ(r.db.AddUser(Str("Bo")), QV_ERR_ADDING);
    int32_t result = 0;
    // An open that would have to create the child runs into the same lock and reports the add's
    // error.
    EXPECT_EQ(r.Open("Bo", true, false, false, &result), nullptr);
    EXPECT_EQ(result, QV_ERR_ADDING);
    EXPECT_FALSE(r.db.DeleteUser(Str("Ann"), false));
    {
        // Opening the database is still possible during another adder's work, but it must leave
        // that adder's lock in place.
        QVUserDatabase opened(Str("Vantorel"), Str("QVRecords"), kRecordsLoc, true);
        EXPECT_TRUE(opened.IsOpen());
    }
    EXPECT_TRUE(r.box.Tree().Exists(lock));
    EXPECT_EQ(r.db.GetRowCount(), 1u);
    // Closing the handle leaves the file itself behind, so the next add succeeds by treating it as
    // a leftover. Bo gets QVU0001, which shows that the refused attempts used up no record number.
    HostFileClose(holder);
    EXPECT_EQ(r.db.AddUser(Str("Bo")), 0);
    EXPECT_EQ(r.RecordOf("Bo"), "QVU0001");
}

TEST(QVUserDatabase, CreatingNeverDeletes) {
    Records r;
    // A directory of a lost row is skipped, with what it holds.
    r.box.Tree().WriteFile(DatabaseDir() + "/QVU0000/User/keep", "photo");
    // The index is empty, so by rows alone Ann would get QVU0000. That directory exists on disk,
    // so the number is passed over and its content survives.
    EXPECT_EQ(r.db.AddUser(Str("Ann")), 0);
    EXPECT_EQ(r.RecordOf("Ann"), "QVU0001");
    EXPECT_EQ(r.box.Tree().ReadFile(DatabaseDir() + "/QVU0000/User/keep"), "photo");

    // A global record missing "Products" gets it; "Holidays" stays.
    int32_t result = 0;
    QVUser* global = r.db.OpenGlobalUser(false, false, &result);
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(global->SetAttribute(Str("Dates"), Key("Holidays"), UtVariant(uint32_t(0x5A)), -1));
    ASSERT_EQ(r.db.CloseUser(global), 0);
    // Removed after the close and reopened below through a new database object, so the repair
    // works from what is on disk.
    std::filesystem::remove_all(r.Dir("QVUGlobalUser/Products"));
    QVUserDatabase again(Str("Vantorel"), Str("QVRecords"), kRecordsLoc, true);
    global = again.OpenGlobalUser(false, false, &result);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(r.Has("QVUGlobalUser/Products"));
    UtVariant out;
    ASSERT_TRUE(global->GetAttribute(Str("Dates"), Key("Holidays"), out, -1));
    EXPECT_EQ(out.GetU32(), 0x5Au);
}

// Bad rows are planted straight in the index, since AddUser picks record names itself. They must
// be neither listed, found, opened nor deleted, and the files their names point at must stay
// untouched.
TEST(QVUserDatabase, RowsWithoutAValidRecordNameAreIgnored) {
    Records r;
    r.box.Tree().WriteFile("common/Vantorel/outside/keep", "x");
    ASSERT_EQ(r.db.AddUser(Str("Ann")), 0);
    QVUser* global = r.db.OpenGlobalUser(false, false, nullptr);
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(r.db.CloseUser(global), 0);
    // Valid records look like QVU0000. These are, in order, a path leading out of the folder, the
    // global user's record, the index file, a name with two digits and one with five.
    const char* bad[] = {"../outside", "QVUGlobalUser", "QVU.idx", "QVU12", "QVU00001"};
    UtData& store = *r.db.GetStore();
    UtDict* index = r.db.GetIndex();
    // Ann has row 0, so the count of 1 is the first free row and the five bad ones fill rows 1 to
    // 5.
    int32_t row = int32_t(r.db.GetRowCount());
    for (const char* data : bad) {
        const std::string name = std::string("kid ") + data;
        store.SetValue(index, Key(QV_USER_NAME_KEY), UtVariant(Str(name.c_str())), row);
        store.SetValue(index, Key(QV_DATA_NAME_KEY), UtVariant(Str(data)), row);
        ++row;
    }
    ASSERT_EQ(store.SaveTree(index), 0);
    const std::vector<std::string> before = ListTree(r.box.Tree().At("common"));
    // ListTree compares names only, so the bytes of the index are kept as well to catch a rewrite
    // that leaves the tree looking the same.
    const std::string indexBytes = r.box.Tree().ReadFile(DatabaseDir() + "/QVU.idx");

    QVUserIterator it(&r.db);
    std::vector<std::string> listed;
    for (it.First(); !it.IsDone(); it.Next()) {
        UtString name;
        it.GetUserName(&name);
        listed.push_back(StringText(name));
    }
    EXPECT_EQ(listed, std::vector<std::string>{"Ann"});
    for (const char* data : bad) {
        SCOPED_TRACE(data);
        const std::string name = std::string("kid ") + data;
        EXPECT_EQ(r.db.FindUserRow(Str(name.c_str())), QV_ROW_ABSENT);
        int32_t result = 0;
        // keepOnError is true here, yet it doesn't help: the row is treated as unknown, not as a
        // record with an error.
        EXPECT_EQ(r.Open(name.c_str(), false, false, true, &result), nullptr);
        EXPECT_EQ(result, QV_ERR_UNKNOWN_USER);
        EXPECT_FALSE(r.db.DeleteUser(Str(name.c_str()), true));
    }
    EXPECT_EQ(ListTree(r.box.Tree().At("common")), before);
    EXPECT_EQ(r.box.Tree().ReadFile(DatabaseDir() + "/QVU.idx"), indexBytes);
    // With creation allowed the name becomes a new child; the old row stays.
    QVUser* kid = r.Open("kid ../outside");
    ASSERT_NE(kid, nullptr);
    // The bad rows take no numbers, so the new child follows Ann's QVU0000 directly. The count of
    // 7 is Ann, the five bad rows and this child.
    EXPECT_EQ(StringText(kid->RecordName()), "QVU0001");
    EXPECT_EQ(r.db.GetRowCount(), 7u);
    EXPECT_EQ(r.box.Tree().ReadFile("common/Vantorel/outside/keep"), "x");
}

TEST(QVUserDatabase, UnsafeSubPathsTouchNothing) {
    Records r;
    QVUser* user = r.Open("Ann");
    ASSERT_NE(user, nullptr);
    // Saves first, so that pending changes from creating Ann can't appear later as a difference.
    // The listing covers the whole sandbox, not just the database folder, to catch a path that
    // leads outside.
    ASSERT_EQ(user->Save(), 0);
    const std::vector<std::string> before = ListTree(r.box.Tree().Path());
    // Refused are "." and ".." as parts, both kinds of slash, an empty part as in "a::b", and
    // paths with no part at all. SetAttribute must apply the same rule as SetProductData.
    for (const char* path : {"..:x", "a/b", "a\\b", "a::b", ":", ".", "x:..", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SetProduct(user, path, "Stars", 1));
        EXPECT_FALSE(user->SetAttribute(Str(path), Key("Stars"), UtVariant(uint32_t(1)), -1));
    }
    EXPECT_FALSE(
        user->SetProductData(Str("../QVApp"), Str("x"), Key("Stars"), UtVariant(uint32_t(1)), -1));
    // A refused write must not leave a half-made container in memory either, because this save
    // would bring it to disk.
    EXPECT_EQ(user->Save(), 0);
    EXPECT_EQ(ListTree(r.box.Tree().Path()), before);
}

TEST(QVUserDatabase, AListedChildWithoutContainersGetsThemOnAWritableOpen) {
    Records r;
    // AddUser alone writes the row but not the containers, which gives the wanted state. A
    // read-only open may not create them and fails; a writable one makes them even with create
    // off, since the child is already listed.
    ASSERT_EQ(r.db.AddUser(Str("Ann")), 0); // as an add interrupted after the index save
    int32_t result = 0;
    EXPECT_EQ(r.Open("Ann", false, true, false, &result), nullptr);
    EXPECT_EQ(result, QV_ERR_CONTAINERS_MISSING);
    QVUser* user = r.Open("Ann", false, false, false, &result);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(result, 0);
    for (const char* c : {"User", "Curriculum", "Products", "Log"})
        EXPECT_TRUE(r.Has(std::string("QVU0000/") + c)) << c;
}

TEST(QVUserDatabase, AnIndexThatCannotBeReadIsNeverWrittenOver) {
    LocationSandbox box;
    // Planted before the database is constructed, because the constructor is what reads the index.
    box.Tree().WriteFile(DatabaseDir() + "/QVU.idx", "not a record");
    QVUserDatabase db(Str("Vantorel"), Str("QVRecords"), kRecordsLoc, true);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(box.Tree().ReadFile(DatabaseDir() + "/QVU.idx"), "not a record");
    // Every later call must fail too, even though create is true; an add that started a new index
    // here would destroy the old file.
    EXPECT_EQ(db.AddUser(Str("Ann")), QV_ERR_NO_INDEX);
    EXPECT_EQ(db.OpenGlobalUser(false, true, nullptr), nullptr);
    // Without create a missing database stays closed and is not made.
    QVUserDatabase absent(Str("Other"), Str("Records"), kRecordsLoc, false);
    EXPECT_FALSE(absent.IsOpen());
    EXPECT_FALSE(box.Tree().Exists("common/Other"));
}

} // namespace
