/*
 * Checks how UtData records are written to disk and read back. A static record is one file with
 * its whole tree inside, while a dynamic record is a folder whose children are files or folders of
 * their own. Tests that use the disk first set up a LocationSandbox, save through one record and
 * then open another on the same name, so the result comes from the disk and not from memory. The
 * rest covers what must stay untouched when something fails: damaged files, blocked writes,
 * read-only records and names that point outside the record.
 */
#include "engine/util/ut_data.h"

#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_table_cell.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/path_rule_cases.h"
#include "tests/support/string_text.h"
#include "tests/support/trace_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <string>

namespace {

// Files written to this location appear below "app/" in the sandbox tree, which is why the tree
// checks use that prefix.
constexpr uint32_t kApp = R0_LOC_APPDIR_ID;

UtKeyId Key(const char* name) {
    return UtDictKeyFromName(name);
}

// A null container stands for the root, so this also gives the name of the record itself.
std::string NameOf(UtData& data, UtDict* container) {
    UtString name;
    data.GetContainerName(container, &name);
    return StringText(name);
}

// A static record with a field, two rows and a child holding a grandchild.
void FillStatic(UtData& data) {
    UtDict* root = data.GetContainer(nullptr);
    data.SetValue(root, Key("level"), UtVariant(uint32_t(3)), -1);
    // Row 1 is the first row written, so row 0 is added with it and the table has the two rows
    // checked after loading.
    data.SetValue(root, Key("score"), UtVariant(int32_t(-4)), 1);
    UtDict* child = data.OpenContainer(root, UtString("child"), false);
    // A failed ASSERT leaves this helper only. The calling test goes on with a partly filled
    // record.
    ASSERT_NE(child, nullptr);
    data.SetValue(child, Key("name"), UtVariant(UtString("Pip")), 0);
    ASSERT_NE(data.OpenContainer(child, UtString("leaf"), false), nullptr);
}

// The file size limit lowered for the scope, so writes past it fail.
class WriteLimit {
  public:
    explicit WriteLimit(rlim_t bytes) {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. It must be
        // ignored before the limit drops, so that the write returns an error instead. Both
        // settings belong to the whole process, so other file writes in the scope are limited too.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Just the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~WriteLimit() {
        // The limit goes back up before the signal handler returns, the reverse of the
        // constructor, so the default action is never active while the limit is low.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

} // namespace

TEST(UtDataStore, StaticRecordSavesAndLoadsItsTree) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData data;
    FillStatic(data);
    // Without a path nothing is written.
    EXPECT_EQ(data.Save(nullptr), -5);

    UtData record(kApp, nullptr, UtString("player.utd"), false, false);
    // The file does not exist yet, which gives -5, but the record still knows its place and a
    // later Save creates the file.
    EXPECT_EQ(record.GetStatus(), -5);
    // Copies the root's content into the record that has a path, so Save writes it to player.utd.
    data.CopyContainer(nullptr, record);
    ASSERT_EQ(record.Save(nullptr), 0);

    UtData back(kApp, nullptr, UtString("player.utd"), false, false);
    ASSERT_EQ(back.GetStatus(), 0);
    EXPECT_FALSE(back.IsDynamic(nullptr));
    UtVariant v;
    EXPECT_EQ(back.GetValue(nullptr, Key("level"), v, -1).GetU32(), 3u);
    EXPECT_EQ(back.GetValue(nullptr, Key("score"), v, 1).GetS32(), -4);
    EXPECT_EQ(back.GetRowCount(nullptr), 2u);
    UtDict* root = back.GetContainer(nullptr);
    // Parents are memory addresses and have to be set anew on loading: none for the root, the root
    // for "child", and "child" for "leaf".
    EXPECT_EQ(UtDataGetParent(*root), nullptr);
    UtDict* leaf = back.FindContainer(nullptr, UtString("child:leaf"));
    ASSERT_NE(leaf, nullptr);
    UtDict* child = back.GetContainerByPath(UtString("child"));
    EXPECT_EQ(UtDataGetParent(*child), root);
    EXPECT_EQ(UtDataGetParent(*leaf), child);
    EXPECT_EQ(NameOf(back, leaf), "leaf");
    EXPECT_EQ(StringText(back.GetValue(child, Key("name"), v, 0).GetUtString()), "Pip");
    EXPECT_EQ(back.FindContainer(nullptr, UtString("child:x")), nullptr);
    // A path is a list of names parted by colons. A colon at the end is accepted and gives the
    // container before it, while an empty path gives null.
    EXPECT_EQ(back.FindContainer(nullptr, UtString("child:")), child);
    EXPECT_EQ(back.FindContainer(nullptr, UtString("")), nullptr);

    // Saving a container inside the file saves the whole file.
    back.SetValue(leaf, Key("deep"), UtVariant(uint32_t(8)), -1);
    ASSERT_EQ(back.Save(leaf), 0);
    UtData again(kApp, nullptr, UtString("player.utd"), false, true);
    UtDict* leafAgain = again.FindContainer(nullptr, UtString("child:leaf"));
    ASSERT_NE(leafAgain, nullptr);
    EXPECT_EQ(again.GetValue(leafAgain, Key("deep"), v, -1).GetU32(), 8u);
    // The last constructor argument made this record read-only, so reading worked but saving is
    // refused.
    EXPECT_EQ(again.Save(nullptr), -10004);
}

TEST(UtDataStore, ASmallerRecordLeavesTheFileExactlyItsLength) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData big;
    // The first file holds 500 characters of text and the second an empty record. Bytes left over
    // from the longer file would show in the size below.
    big.GetRootContainer()[Key("text")].SetString(UtString(std::string(500, 'x').c_str()));
    ASSERT_EQ(UtDataWriteFile(kApp, UtString("r.utd"), big.GetRootContainer()), 0);
    UtData small;
    ASSERT_EQ(UtDataWriteFile(kApp, UtString("r.utd"), small.GetRootContainer()), 0);
    // The file is the packed dictionary plus 12 more bytes, with nothing after them.
    EXPECT_EQ(box.Tree().ReadFile("app/r.utd").size(),
              RsDictResSize(small.GetRootContainer()) + 12);
}

TEST(UtDataStore, AnInterruptedSaveLeavesTheOldFile) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData record(kApp, nullptr, UtString("keep.utd"), false, false);
    record.GetRootContainer()[Key("a")].SetU32(1);
    ASSERT_EQ(record.Save(nullptr), 0);
    const std::string before = box.Tree().ReadFile("app/keep.utd");
    // 4000 characters cannot fit under the limit of 1024 bytes, so the save must fail while
    // writing.
    record.GetRootContainer()[Key("text")].SetString(UtString(std::string(4000, 'y').c_str()));
    {
        WriteLimit limit(1024);
        EXPECT_EQ(record.Save(nullptr), -10004);
    }
    EXPECT_EQ(box.Tree().ReadFile("app/keep.utd"), before);
    // A failed save must not leave a partial file beside the record either.
    EXPECT_FALSE(box.Tree().Exists("app/keep.utd.new~"));
}

TEST(UtDataStore, BadFilesFailWithoutTouchingAnything) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData good;
    good.GetRootContainer()[Key("a")].SetU32(1);
    ASSERT_EQ(UtDataWriteFile(kApp, UtString("p.utd"), good.GetRootContainer()), 0);
    std::string bytes = box.Tree().ReadFile("app/p.utd");
    // Without its last 3 bytes the file no longer holds the full record. That gives a different
    // code from an empty file and from a missing one.
    box.Tree().WriteFile("app/cut.utd", bytes.substr(0, bytes.size() - 3));
    box.Tree().WriteFile("app/empty.utd", "");
    // State flags claiming a converted record are ignored.
    std::string flagged = bytes;
    flagged[7] = 5;
    box.Tree().WriteFile("app/flagged.utd", flagged);

    UtDict container;
    // This entry is there before any read. The three failing reads must leave it as the sole
    // entry, and the good read adds its fields beside it instead of clearing the container.
    container[9].SetU32(9);
    EXPECT_EQ(UtDataReadFile(kApp, UtString("cut.utd"), &container, false), -3010);
    EXPECT_EQ(UtDataReadFile(kApp, UtString("empty.utd"), &container, false), -10003);
    EXPECT_EQ(UtDataReadFile(kApp, UtString("none.utd"), &container, false), -10002);
    EXPECT_EQ(container.GetCount(), 1u);
    ASSERT_EQ(UtDataReadFile(kApp, UtString("flagged.utd"), &container, true), 0);
    EXPECT_EQ(container[Key("a")].GetU32(), 1u);
    EXPECT_EQ(container[9].GetU32(), 9u);

    TraceCapture trace;
    // Permission to create does not replace a damaged file. The record keeps the read error as its
    // status and refuses to save, otherwise an empty record would overwrite what is left of the
    // data.
    UtData broken(kApp, nullptr, UtString("cut.utd"), true, false);
    EXPECT_EQ(broken.GetStatus(), -3010);
    EXPECT_EQ(broken.Save(nullptr), -5);
    EXPECT_EQ(box.Tree().ReadFile("app/cut.utd"), bytes.substr(0, bytes.size() - 3));
}

TEST(UtDataStore, DynamicRecordRoundTrip) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData other;
    other.GetRootContainer()[Key("o")].SetU32(5);
    box.Tree().MakeDir("app/saves/db");
    ASSERT_EQ(UtDataWriteFile(kApp, UtString("saves/db/other.utd"), other.GetRootContainer()), 0);
    box.Tree().WriteFile("app/saves/db/broken", "junk");

    UtString sub("saves");
    // Neither a file nor a folder of this name exists below "saves", and creating is not allowed,
    // so the status is -5.
    UtData missing(kApp, &sub, UtString("nothing"), false, false);
    EXPECT_EQ(missing.GetStatus(), -5);
    // Creating is allowed but the record is read-only, which wins: no folder appears.
    UtData readOnly(kApp, &sub, UtString("ro"), true, true);
    EXPECT_EQ(readOnly.GetStatus(), -10004);
    EXPECT_FALSE(box.Tree().Exists("app/saves/ro"));

    UtData db(kApp, &sub, UtString("db"), true, false);
    ASSERT_EQ(db.GetStatus(), 0);
    EXPECT_TRUE(db.IsDynamic(nullptr));
    UtDict* child = db.OpenContainer(nullptr, UtString("child"), false);
    ASSERT_NE(child, nullptr);
    db.SetValue(child, Key("x"), UtVariant(uint32_t(7)), -1);
    // The last argument asks for a dynamic child. Its folder is made at once, before any Save,
    // while the static "child" gets its file when the root is saved.
    UtDict* sub1 = db.OpenContainer(nullptr, UtString("sub"), true);
    ASSERT_NE(sub1, nullptr);
    EXPECT_TRUE(box.Tree().Exists("app/saves/db/sub"));
    // A static container is stored inside a single file, so it cannot hold a dynamic child, which
    // needs a folder.
    EXPECT_EQ(db.OpenContainer(child, UtString("dyn"), true), nullptr);
    UtDict* inner = db.OpenContainer(sub1, UtString("inner"), false);
    db.SetValue(inner, Key("y"), UtVariant(uint32_t(2)), 0);
    EXPECT_EQ(db.SetValue(nullptr, Key("z"), UtVariant(uint32_t(1)), -1), -3);
    ASSERT_EQ(db.Save(nullptr), 0);
    EXPECT_TRUE(box.Tree().Exists("app/saves/db/child"));
    EXPECT_TRUE(box.Tree().Exists("app/saves/db/sub/inner"));

    // The file on disk is other.utd, yet the child is asked for without the ending. It was not
    // opened before, so this call loads it.
    UtDict* found = db.OpenContainer(nullptr, UtString("other"), false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(NameOf(db, found), "other");
    EXPECT_EQ(UtDataGetParent(*found), db.GetContainer(nullptr));
    // A file that is no record is no child.
    EXPECT_EQ(db.FindContainer(nullptr, UtString("broken")), nullptr);
    EXPECT_FALSE(db.GetContainer(nullptr)->HasKey(Key("broken")));

    UtData reopened(kApp, &sub, UtString("db"), false, false);
    ASSERT_EQ(reopened.GetStatus(), 0);
    UtVariant v;
    // Neither part of the path is in memory yet: "sub" is found as a folder and "inner" as a file
    // in it, each loaded on the way.
    UtDict* innerBack = reopened.FindContainer(nullptr, UtString("sub:inner"));
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(reopened.GetValue(innerBack, Key("y"), v, 0).GetU32(), 2u);
    UtDict* childBack = reopened.GetContainerByPath(UtString("child"));
    ASSERT_NE(childBack, nullptr);
    EXPECT_EQ(reopened.GetValue(childBack, Key("x"), v, -1).GetU32(), 7u);
    // Saving a container of a child file saves that file.
    UtDict* deep = reopened.OpenContainer(childBack, UtString("deep"), false);
    reopened.SetValue(deep, Key("d"), UtVariant(uint32_t(4)), -1);
    ASSERT_EQ(reopened.Save(deep), 0);
    // A fresh record has nothing in memory, so finding "deep" proves that it reached the child's
    // file.
    UtData third(kApp, &sub, UtString("db"), false, false);
    UtDict* deepBack = third.FindContainer(nullptr, UtString("child:deep"));
    ASSERT_NE(deepBack, nullptr);
    EXPECT_EQ(third.GetValue(deepBack, Key("d"), v, -1).GetU32(), 4u);

    std::vector<std::string> names;
    UtData::UtContainerIterator* it = third.CreateContainerIterator(nullptr);
    for (it->First(); !it->IsDone(); it->Next()) {
        UtString name;
        it->GetName(&name);
        names.push_back(StringText(name));
    }
    third.DestroyContainerIterator(it);
    // The iterator lists what the folder holds, in name order and without the .utd ending.
    // "broken" is listed although it cannot be opened as a container.
    EXPECT_EQ(names, (std::vector<std::string>{"broken", "child", "other", "sub"}));

    // Only a child in memory is removed.
    third.ReleaseContainer(nullptr, UtString("sub"), false);
    EXPECT_EQ(third.RemoveContainer(nullptr, UtString("sub")), -5);
    EXPECT_TRUE(box.Tree().Exists("app/saves/db/sub"));
    ASSERT_NE(third.FindContainer(nullptr, UtString("sub")), nullptr);
    EXPECT_EQ(third.RemoveContainer(nullptr, UtString("sub")), 0);
    EXPECT_FALSE(box.Tree().Exists("app/saves/db/sub"));
    EXPECT_EQ(third.RemoveContainer(nullptr, UtString("sub")), -5);
}

TEST(UtDataStore, ReleaseKeepsAChildWhoseSaveFails) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData db(kApp, nullptr, UtString("db"), true, false);
    ASSERT_EQ(db.GetStatus(), 0);
    EXPECT_TRUE(db.IsDynamic(nullptr));
    EXPECT_TRUE(box.Tree().Exists("app/db"));
    EXPECT_EQ(NameOf(db, nullptr), "db");
    UtDict* child = db.OpenContainer(nullptr, UtString("c"), false);
    db.SetValue(child, Key("x"), UtVariant(uint32_t(1)), -1);
    box.Tree().MakeDir("app/db/c"); // its file cannot be written now
    // The failed save keeps the child in memory, since dropping it would lose the value of "x"
    // that was never written.
    EXPECT_EQ(db.ReleaseContainer(nullptr, UtString("c"), true), -10004);
    EXPECT_TRUE(db.GetContainer(nullptr)->HasKey(Key("c")));
    // Without a save there is nothing to fail, so the same child is dropped and its unsaved value
    // with it.
    EXPECT_EQ(db.ReleaseContainer(nullptr, UtString("c"), false), 0);
    EXPECT_FALSE(db.GetContainer(nullptr)->HasKey(Key("c")));
    EXPECT_EQ(db.ReleaseContainer(nullptr, UtString("c"), false), -5);
}

TEST(UtDataStore, NamesThatWouldLeaveTheRecordAreRefused) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    box.Tree().WriteFile("app/victim/keep.txt", "keep");
    // The two files stand guard: "../victim" would lead from the record to the first, while "." or
    // an empty name would mean the record's own folder, which holds the second.
    box.Tree().WriteFile("app/db/x/victim", "inside");
    UtData db(kApp, nullptr, UtString("db"), true, false);
    ASSERT_EQ(db.GetStatus(), 0);
    UtDict* x = db.OpenContainer(nullptr, UtString("x"), true);
    ASSERT_NE(x, nullptr);
    // Besides steps to a parent or the same folder, the list has both slashes and the colon, which
    // parts the names in a container path.
    for (const char* name : {"../victim", "..", ".", "", "a/b", "a\\b", "a:b"}) {
        EXPECT_EQ(db.OpenContainer(nullptr, UtString(name), true), nullptr) << name;
        EXPECT_EQ(db.OpenContainer(x, UtString(name), false), nullptr) << name;
        EXPECT_EQ(db.RemoveContainer(nullptr, UtString(name)), -5) << name;
        EXPECT_EQ(db.AddContainerCopy(nullptr, UtString(name), UtData()), nullptr) << name;
    }
    // Even an entry planted under such a name is not followed to the disk.
    (*db.GetContainer(nullptr))[UtDictKeyFromName("..")].GetUtDict();
    EXPECT_EQ(db.RemoveContainer(nullptr, UtString("..")), -5);
    EXPECT_EQ(box.Tree().ReadFile("app/victim/keep.txt"), "keep");
    EXPECT_EQ(box.Tree().ReadFile("app/db/x/victim"), "inside");
    EXPECT_TRUE(box.Tree().Exists("app/db/x"));
    // The two dots as UTF-16 units must be recognised like the 8-bit form, whereas a dot inside a
    // name such as "a.b" is allowed.
    const char16_t wide[] = {u'.', u'.', 0};
    EXPECT_FALSE(UtDataIsSafeName(UtString(wide, R0_TEXT_UTF16)));
    EXPECT_TRUE(UtDataIsSafeName(UtString("a.b")));
}

TEST(UtDataStore, CopiesGetTheirOwnNameAndParent) {
    UtData source;
    source.SetValue(nullptr, Key("f"), UtVariant(uint32_t(1)), -1);
    UtData target;
    UtDict* copy = target.AddContainerCopy(nullptr, UtString("copy"), source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(NameOf(target, copy), "copy");
    EXPECT_EQ(UtDataGetParent(*copy), target.GetContainer(nullptr));
    // A name already in use gives null, so the first copy is not replaced.
    EXPECT_EQ(target.AddContainerCopy(nullptr, UtString("copy"), source), nullptr);
    UtDict* child = source.OpenContainer(nullptr, UtString("kid"), false);
    UtData other;
    // The copied child becomes the root of the other record, so it loses its parent but keeps the
    // name "kid".
    source.CopyContainer(child, other);
    EXPECT_EQ(UtDataGetParent(*other.GetContainer(nullptr)), nullptr);
    EXPECT_EQ(NameOf(other, nullptr), "kid");
}

// A container name follows the one name rule, in 8-bit and UTF-16 names.
TEST(UtDataStore, ContainerNamesFollowTheNameRule) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    UtData db(kApp, nullptr, UtString("db"), true, false);
    ASSERT_EQ(db.GetStatus(), 0);
    for (const PathRuleCase& c : PathRuleCases()) {
        // The names are passed as C strings, which end at the first NUL, so such a case would test
        // a shorter text than its verdict is for.
        if (c.HasNul())
            continue;
        SCOPED_TRACE(c.text.substr(0, 24));
        std::u16string wide(c.text.begin(), c.text.end());
        EXPECT_EQ(UtDataIsSafeName(UtString(c.text.c_str())), c.name);
        EXPECT_EQ(UtDataIsSafeName(UtString(wide.c_str(), R0_TEXT_UTF16)), c.name);
        // The same verdict must hold for a real open, which makes a folder in the record for an
        // accepted name and returns null for a refused one.
        EXPECT_EQ(db.OpenContainer(nullptr, UtString(c.text.c_str()), true) != nullptr, c.name);
    }
}
