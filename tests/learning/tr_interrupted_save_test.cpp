// Saves interrupted at every changing file call: each changing call from the
// n-th on fails, as a crash there leaves the disk; the program then ends
// (its shutdown fails as well). A fresh record keeper on the same folder
// must find every record readable, each value old or new.
#include "learning/tr_tutrec.h"

#include "engine/util/ut_dict.h"
#include "learning/qv_user_database.h"
#include "tests/learning/records_test_util.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

constexpr uint32_t kOld = 1;
constexpr uint32_t kNew = 2;

// The length is tested first: for a name such as "abc", size() - 5 would wrap to a huge position
// and compare would throw.
bool EndsWithTemporary(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 5, 5, ".new~") == 0;
}

// Every container below container loads; no listed name is a temporary.
void LoadsWhole(UtData& store, UtDict* container, const std::string& path) {
    // Walks depth first from a null container, which RunInterrupted passes for the top of the
    // store. The iterator is handed back to the store after the loop; the checks are EXPECT, since
    // an ASSERT would return past that call.
    UtData::UtContainerIterator* it = store.CreateContainerIterator(container);
    for (it->First(); !it->IsDone(); it->Next()) {
        UtString name;
        it->GetName(&name);
        const std::string text = path + "/" + StringText(name);
        EXPECT_FALSE(EndsWithTemporary(text)) << text;
        UtDict* child = it->GetContainer();
        EXPECT_NE(child, nullptr) << text;
        if (child != nullptr && store.IsDynamic(child))
            LoadsWhole(store, child, text);
    }
    store.DestroyContainerIterator(it);
}

// The three values a record holds, in "User", "Curriculum" and "Products".
struct Values {
    // -1 stands for a value that is absent or of another type. The fields are 64 bits wide so that
    // even the unsigned 32-bit value 4294967295 cannot be mistaken for it.
    int64_t user = -1, curriculum = -1, product = -1;
};

int64_t U32Of(const UtVariant& v) {
    return v.GetType() == UT_TYPE_ULONG ? int64_t(v.GetU32Const()) : -1;
}

Values Read(QVUser* user, UtData& store) {
    Values values;
    UtVariant out;
    if (user->GetAttribute(Str("Birthday"), Key("Month"), out, -1))
        values.user = U32Of(out);
    const UtString lessons("Lessons");
    if (UtDict* c =
            user->ResolveProductPath(Str("Curriculum"), nullptr, nullptr, &lessons, false)) {
        UtVariant v;
        values.curriculum = U32Of(store.GetValue(c, Key("Lesson"), v, -1));
    }
    values.product = ProductValue(user, "QVApp", "QVApp", "Stars");
    return values;
}

// A child must be signed in, as the current user is used at once. The three writes are chained
// with &&: the first that fails keeps the later ones from being tried, so a false result can leave
// a mixture such as new, old, old.
bool Write(TUTREC& keeper, uint32_t value) {
    QVUser* user = keeper.GetCurrentUser();
    UtData& store = *keeper.GetDatabase()->GetStore();
    const UtString lessons("Lessons");
    UtDict* c = user->ResolveProductPath(Str("Curriculum"), nullptr, nullptr, &lessons);
    return user->SetAttribute(Str("Birthday"), Key("Month"), UtVariant(value), -1) &&
           c != nullptr && store.SetValue(c, Key("Lesson"), UtVariant(value), -1) == 0 &&
           keeper.SetUserValue(Str(""), Str("Stars"), UtVariant(value), -1, false);
}

// Each value is judged alone. After a cut-off save the mixture 2, 1, 1 passes, while -1 fails as a
// lost value.
void ExpectOldOrNew(const Values& v) {
    for (int64_t value : {v.user, v.curriculum, v.product})
        EXPECT_TRUE(value == kOld || value == kNew) << value;
}

// A read-only look at a listed child: null when not listed.
QVUser* Look(QVUserDatabase& db, const char* name) {
    int32_t result = 0;
    return db.OpenUser(Str(name), false, true, true, &result);
}

// prepare and change share one keeper; check gets another, opened afterwards, so it sees what
// reached the disk and nothing held in memory.
struct Scenario {
    std::function<void(TUTREC&)> prepare; // without failures
    std::function<void(TUTREC&)> change;  // interrupted
    // On a fresh keeper; completed: the change ran to its end.
    std::function<void(TUTREC&, LocationSandbox&, bool completed)> check;
};

// Finds the number of changing calls by trying: n grows by one until the change gets by with fewer
// than n calls. A change of 5 calls is cut off at n = 1 to 5; at n = 6 the count is 5, completed
// becomes true, and the loop ends after that last check.
void RunInterrupted(const Scenario& scenario) {
    TraceCapture trace;
    bool completed = false;
    for (uint64_t n = 1; !completed && n < 400; ++n) {
        SCOPED_TRACE("changing call " + std::to_string(n));
        LocationSandbox box;
        {
            // Held by pointer so that it can be destroyed while the failures are still in force,
            // at the reset below.
            auto keeper = std::make_unique<TUTREC>();
            ASSERT_TRUE(keeper->InitializeDefault(true, false));
            scenario.prepare(*keeper);
            // Armed after prepare, so that its calls are neither counted nor failed.
            FailChangesFrom fail(n);
            scenario.change(*keeper);
            // Taken before the reset: calls made by the shutdown would raise the count and could
            // hide that the change itself ran through.
            completed = fail.Count() < n;
            keeper.reset(); // the end of the program: its own saves fail too
        }
        TUTREC fresh;
        ASSERT_TRUE(fresh.InitializeDefault(true, false));
        QVUserDatabase& db = *fresh.GetDatabase();
        ASSERT_TRUE(db.IsOpen());
        // An adding cut off half way may have left this entry; opening the database has to clear
        // it away.
        EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/AddingUser"));
        LoadsWhole(*db.GetStore(), nullptr, "");
        QVUserIterator it(&db);
        for (it.First(); !it.IsDone(); it.Next()) {
            UtString record;
            it.GetRecordName(&record);
            EXPECT_FALSE(EndsWithTemporary(StringText(record)));
        }
        scenario.check(fresh, box, completed);
        // An ASSERT inside check or a helper returns from that function only; without this test
        // the loop would go on with the next n.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // Fails when the change has not run through within 399 tries, which would leave the completed
    // case unchecked.
    EXPECT_TRUE(completed);
}

// The flush puts the values on the disk before a change is cut off, so there is an old value to
// fall back on.
void SignInWithValues(TUTREC& keeper, const char* name, uint32_t value) {
    ASSERT_TRUE(keeper.OpenUser(Str(name), false, true, false));
    ASSERT_TRUE(Write(keeper, value));
    ASSERT_EQ(keeper.FlushUsers(), 0);
}

TEST(InterruptedSave, FlushOfValuesInEveryContainer) {
    Scenario s;
    s.prepare = [](TUTREC& k) { SignInWithValues(k, "Ann", kOld); };
    s.change = [](TUTREC& k) {
        Write(k, kNew);
        // This container has no value from prepare, so Seeds may be absent afterwards (-1) or new,
        // but not kOld.
        k.SetUserValue(Str("Garden:Beds"), Str("Seeds"), UtVariant(kNew), -1, false);
        k.FlushUsers();
    };
    s.check = [](TUTREC& k, LocationSandbox&, bool completed) {
        QVUser* ann = Look(*k.GetDatabase(), "Ann");
        ASSERT_NE(ann, nullptr);
        const Values v = Read(ann, *k.GetDatabase()->GetStore());
        ExpectOldOrNew(v);
        const int64_t seeds = ProductValue(ann, "QVApp", "Garden:Beds", "Seeds");
        EXPECT_TRUE(seeds == -1 || seeds == kNew);
        if (completed) {
            EXPECT_EQ(v.user, kNew);
            EXPECT_EQ(v.curriculum, kNew);
            EXPECT_EQ(v.product, kNew);
            EXPECT_EQ(seeds, kNew);
        }
        // The change made again without a failure lands whole.
        k.GetDatabase()->CloseUser(ann);
        ASSERT_TRUE(k.OpenUser(Str("Ann"), false, true, false));
        ASSERT_TRUE(Write(k, kNew));
        EXPECT_EQ(k.FlushUsers(), 0);
        EXPECT_EQ(Read(k.GetCurrentUser(), *k.GetDatabase()->GetStore()).curriculum, kNew);
    };
    RunInterrupted(s);
}

TEST(InterruptedSave, AddingAChild) {
    Scenario s;
    s.prepare = [](TUTREC& k) { SignInWithValues(k, "Ann", kOld); };
    s.change = [](TUTREC& k) {
        int32_t result = 0;
        k.GetDatabase()->OpenUser(Str("Bo"), true, false, false, &result);
    };
    s.check = [](TUTREC& k, LocationSandbox& box, bool completed) {
        QVUserDatabase& db = *k.GetDatabase();
        QVUser* ann = Look(db, "Ann");
        ASSERT_NE(ann, nullptr);
        EXPECT_EQ(Read(ann, *db.GetStore()).product, kOld);
        // Bo is either absent or whole. Absent is allowed only for a change that was cut off; a
        // listed Bo must have the record name and the three directories, even if a later call
        // failed.
        if (db.FindUserRow(Str("Bo")) == QV_ROW_ABSENT) {
            EXPECT_FALSE(completed);
        } else {
            int32_t result = 0;
            QVUser* bo = db.OpenUser(Str("Bo"), false, false, true, &result);
            ASSERT_NE(bo, nullptr);
            EXPECT_EQ(StringText(bo->RecordName()), "QVU0001");
            for (const char* c : {"User", "Curriculum", "Products"})
                EXPECT_TRUE(box.Tree().Exists(DatabaseDir() + "/QVU0001/" + c)) << c;
        }
        ASSERT_TRUE(k.OpenUser(Str("Bo"), false, true, false));
        ASSERT_TRUE(Write(k, kNew));
        EXPECT_EQ(k.FlushUsers(), 0);
    };
    RunInterrupted(s);
}

TEST(InterruptedSave, TheLastCloseOfAChild) {
    Scenario s;
    s.prepare = [](TUTREC& k) {
        SignInWithValues(k, "Ann", kOld);
        ASSERT_TRUE(Write(k, kNew)); // not saved yet
    };
    // Switching away from Ann is what saves kNew here, as no flush follows the write.
    s.change = [](TUTREC& k) { k.OpenUser(Str(""), false, true, false); };
    s.check = [](TUTREC& k, LocationSandbox& box, bool completed) {
        QVUserDatabase& db = *k.GetDatabase();
        QVUser* ann = Look(db, "Ann");
        ASSERT_NE(ann, nullptr);
        ExpectOldOrNew(Read(ann, *db.GetStore()));
        // Log marks a record in use: a completed close removes it, a cut-off one may leave it, and
        // the sign-in and close below must clear it.
        const bool inUse = box.Tree().Exists(DatabaseDir() + "/QVU0000/Log");
        if (completed) {
            EXPECT_EQ(Read(ann, *db.GetStore()).product, kNew);
            EXPECT_FALSE(inUse);
        }
        db.CloseUser(ann);
        // A record left in use opens with keepOnError, as the sign-in does.
        ASSERT_TRUE(k.OpenUser(Str("Ann"), false, true, false));
        EXPECT_TRUE(k.OpenUser(Str(""), false, true, false));
        EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVU0000/Log"));
    };
    RunInterrupted(s);
}

TEST(InterruptedSave, DeletingAChild) {
    Scenario s;
    s.prepare = [](TUTREC& k) {
        SignInWithValues(k, "Ann", kOld);
        SignInWithValues(k, "Bo", kOld);
        ASSERT_TRUE(k.OpenUser(Str(""), false, true, false));
    };
    s.change = [](TUTREC& k) { k.DeleteUser(Str("Ann"), false); };
    s.check = [](TUTREC& k, LocationSandbox& box, bool completed) {
        QVUserDatabase& db = *k.GetDatabase();
        QVUser* bo = Look(db, "Bo");
        ASSERT_NE(bo, nullptr);
        EXPECT_EQ(Read(bo, *db.GetStore()).product, kOld);
        db.CloseUser(bo);
        // While Ann is still listed her three values must be untouched, so the deletion may not
        // begin on her data before she is off the list. Deleting her again then has to succeed.
        if (db.FindUserRow(Str("Ann")) != QV_ROW_ABSENT) {
            EXPECT_FALSE(completed);
            QVUser* ann = Look(db, "Ann");
            ASSERT_NE(ann, nullptr);
            const Values v = Read(ann, *db.GetStore());
            EXPECT_EQ(v.user, kOld);
            EXPECT_EQ(v.curriculum, kOld);
            EXPECT_EQ(v.product, kOld);
            db.CloseUser(ann);
            EXPECT_TRUE(k.DeleteUser(Str("Ann"), true));
        }
        if (completed) {
            EXPECT_FALSE(box.Tree().Exists(DatabaseDir() + "/QVU0000"));
        }
        EXPECT_EQ(db.FindUserRow(Str("Ann")), QV_ROW_ABSENT);
        // A half-deleted directory is never handed to a new child.
        const bool leftover = box.Tree().Exists(DatabaseDir() + "/QVU0000");
        // Cy takes the lowest free number: with Bo on QVU0001 that is QVU0000 once Ann's directory
        // is gone, and QVU0002 while remains of it are there.
        ASSERT_TRUE(k.OpenUser(Str("Cy"), false, true, false));
        UtStrFixed<256> record;
        k.GetUserRecordName(&record);
        EXPECT_EQ(StringText(record), leftover ? "QVU0002" : "QVU0000");
    };
    RunInterrupted(s);
}

} // namespace
