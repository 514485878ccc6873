/*
 * Runs the file functions on real files in a sandbox: opening by mode bits, reading, writing and
 * seeking, then renaming, replacing and deleting by path, and finally lock files. Results are
 * compared with what the sandbox reads from disk, so a file is closed before its content is
 * checked. Open files also block one another, so a handle left open would change the outcome of
 * later opens. The path functions for names and extensions work on text alone and need no sandbox.
 */
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_string.h"

#include "tests/support/location_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kApp = R0_LOC_APPDIR_ID;

TEST(FlFile, OpenModes) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    TempTree& tree = box.Tree();
    tree.WriteFile("app/old.txt", "old content");
    tree.MakeDir("app/dir");
    // The rows run in order against one folder. The row that empties old.txt has to stay after
    // those that expect its content.
    struct Case {
        const char* path;
        uint32_t mode;
        bool opens;
        const char* contentAfter; // null: the file does not exist afterwards
    };
    const Case cases[] = {
        {"new1.txt", 0x24, true, ""},       // open or create: created
        {"new2.txt", 0x04, false, nullptr}, // read: must exist
        {"new3.txt", 0x01, false, nullptr}, // write: must exist
        {"new4.txt", 0x10, true, ""},       // create
        {"nofolder/new.txt", 0x24, false, nullptr},
        {"old.txt", 0x04, true, "old content"},
        {"old.txt", 0x20, true, "old content"}, // not emptied
        {"old.txt", 0x10, true, ""},            // emptied
        {"dir", 0x04, false, nullptr},
    };
    for (const Case& c : cases) {
        FlFile* file = FlFileOpen(kApp, c.path, c.mode);
        EXPECT_EQ(c.opens, file != nullptr) << c.path << " " << c.mode;
        // Closing comes before the content is read back, and old.txt is opened again by later
        // rows. Rows that fail to open pass null here, which is accepted.
        FlFileClose(file);
        if (c.contentAfter != nullptr) {
            EXPECT_EQ(c.contentAfter, tree.ReadFile(std::string("app/") + c.path)) << c.path;
        } else if (std::strcmp(c.path, "dir") != 0) {
            // The folder is left out of this check: it can't be opened as a file, but it is still
            // there afterwards.
            EXPECT_FALSE(tree.Exists(std::string("app/") + c.path)) << c.path;
        }
    }
    FlFileClose(nullptr);
}

TEST(FlFile, AppendStartsAtTheEndAndWritersDoNotShare) {
    LocationSandbox box;
    box.Tree().WriteFile("app/log.txt", "abc");
    FlFile* file = FlFileOpen(kApp, "log.txt", 0x02);
    ASSERT_NE(nullptr, file);
    // Appending begins at the file's size, 3, without a seek by the caller.
    EXPECT_EQ(3u, FlFileTell(file));
    EXPECT_EQ(nullptr, FlFileOpen(kApp, "log.txt", 0x04)); // no sharing while written
    // The result counts items, not bytes: one item of 2 bytes gives 1.
    EXPECT_EQ(1u, FlFileWrite(file, "de", 2, 1));
    FlFileClose(file);
    EXPECT_EQ("abcde", box.Tree().ReadFile("app/log.txt"));

    FlFile* reader1 = FlFileOpen(kApp, "log.txt", 0x04);
    FlFile* reader2 = FlFileOpen(kApp, "log.txt", 0x04);
    EXPECT_NE(nullptr, reader1);
    EXPECT_NE(nullptr, reader2);
    // Readers share with each other but keep a writer out, just as an open writer keeps out even a
    // reader.
    EXPECT_EQ(nullptr, FlFileOpen(kApp, "log.txt", 0x01));
    FlFileClose(reader1);
    FlFileClose(reader2);
}

TEST(FlFile, ReadAndWriteCountWholeItems) {
    LocationSandbox box;
    FlFile* file = FlFileOpen(kApp, "items.bin", 0x10);
    ASSERT_NE(nullptr, file);
    const char data[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    EXPECT_EQ(3u, FlFileWrite(file, data, 4, 3));
    EXPECT_EQ(0u, FlFileWrite(file, data, 0, 3)); // item size 0 writes nothing
    EXPECT_EQ(12, FlFileGetSize(file));
    ASSERT_TRUE(FlFileSeek(file, 0, 0));
    char buffer[16] = {};
    // An item size of 0 has to be answered before any division by it, and the position does not
    // move.
    EXPECT_EQ(0u, FlFileRead(file, buffer, 0, 5));
    EXPECT_EQ(0u, FlFileTell(file));
    // Three items of 5 would be 15 bytes. The 12 there are all read, and 12 / 5 counts 2 whole
    // items. The 2 bytes of the broken third item still land in the buffer and move the position
    // to the end, so the next read gets nothing.
    EXPECT_EQ(2u, FlFileRead(file, buffer, 5, 3)); // 12 bytes: two whole items of 5
    EXPECT_EQ(0, std::memcmp(buffer, data, 12));
    EXPECT_EQ(0u, FlFileRead(file, buffer, 1, 1)); // at the end
    FlFileClose(file);
}

TEST(FlFile, SeekTellAndSizeKeepsThePosition) {
    LocationSandbox box;
    box.Tree().WriteFile("app/s.bin", "0123456789");
    FlFile* file = FlFileOpen(kApp, "s.bin", 0x04);
    ASSERT_NE(nullptr, file);
    struct Case {
        int32_t offset, origin;
        bool ok;
        uint32_t position;
    };
    // Each row starts where the row before left off: 4, then 4 + 2 = 6, then 10 - 3 = 7 from the
    // end. Seeking to before the start fails and stays at 5, while going past the end of the 10
    // bytes is allowed.
    const Case cases[] = {
        {4, 0, true, 4},    {2, 1, true, 6},
        {-3, 2, true, 7},   {5, 9, true, 5}, // any other origin: the start
        {-20, 1, false, 5}, {20, 0, true, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, FlFileSeek(file, c.offset, c.origin)) << c.offset << "," << c.origin;
        EXPECT_EQ(c.position, FlFileTell(file)) << c.offset << "," << c.origin;
    }
    ASSERT_TRUE(FlFileSetPos(file, 3, 0));
    // Asking for the size must bring the position back to 3, or the next read would start
    // elsewhere.
    EXPECT_EQ(10, FlFileGetSize(file));
    EXPECT_EQ(3u, FlFileTell(file));
    FlFileClose(file);
}

TEST(FlFile, DeleteRenameAndReplace) {
    LocationSandbox box;
    TempTree& tree = box.Tree();
    tree.WriteFile("app/a.txt", "A");
    tree.WriteFile("app/b.txt", "B");
    tree.MakeDir("app/sub");

    EXPECT_FALSE(FlFileRename(kApp, UtString("a.txt"), UtString("b.txt"))); // target exists
    // Names match without regard to case, so B.TXT is the existing b.txt. Renaming onto it is
    // refused, and both files keep their content.
    EXPECT_FALSE(FlFileRename(kApp, UtString("a.txt"), UtString("B.TXT"))); // also in another case
    EXPECT_EQ("A", tree.ReadFile("app/a.txt"));
    EXPECT_EQ("B", tree.ReadFile("app/b.txt"));
    EXPECT_FALSE(FlFileRename(kApp, UtString("missing.txt"), UtString("c.txt")));
    EXPECT_FALSE(FlFileRename(kApp, UtString("a.txt"), UtString("nofolder/c.txt")));
    EXPECT_TRUE(FlFileMove(kApp, UtString("a.txt"), UtString("sub/c.txt")));
    EXPECT_FALSE(tree.Exists("app/a.txt"));
    EXPECT_EQ("A", tree.ReadFile("app/sub/c.txt"));

    EXPECT_TRUE(FlFileReplace(kApp, UtString("b.txt"), "new B", 5));
    EXPECT_EQ("new B", tree.ReadFile("app/b.txt"));
    // Replacing also creates a file that was not there, and a length of 0 makes an empty one. The
    // folder itself must exist.
    EXPECT_TRUE(FlFileReplace(kApp, UtString("sub/fresh.txt"), "", 0));
    EXPECT_TRUE(tree.Exists("app/sub/fresh.txt"));
    EXPECT_FALSE(FlFileReplace(kApp, UtString("sub"), "x", 1)); // a directory
    EXPECT_FALSE(FlFileReplace(kApp, UtString("nofolder/x.txt"), "x", 1));
    EXPECT_FALSE(FlFileReplace(kApp, UtString("../x.txt"), "x", 1));
    // No file of this name may be left beside the target once a replacement is over.
    EXPECT_FALSE(tree.Exists("app/b.txt.new~"));

    EXPECT_TRUE(FlFileExists(kApp, "b.txt"));
    EXPECT_TRUE(FlFileDelete(kApp, "b.txt"));
    EXPECT_FALSE(FlFileExists(kApp, "b.txt"));
    // Deleting what is not there reports failure, and a folder is not deleted as a file.
    EXPECT_FALSE(FlFileDelete(kApp, "b.txt"));
    EXPECT_FALSE(FlFileDeleteStr(kApp, UtString("sub")));
    EXPECT_TRUE(FlFileExistsStr(kApp, UtString("SUB/C.TXT")));
    EXPECT_TRUE(FlFileDeleteStr(kApp, UtString("sub/c.txt")));
}

TEST(FlFile, FileNamesAndExtensions) {
    struct Case {
        const char* path;
        bool nameOk;
        const char* name;
        bool extOk;
        const char* ext;
    };
    // A path ending in a separator has no name and fails, while an empty path succeeds with an
    // empty name. The extension starts at the last dot of the name alone: .gz for c.tar.gz, and
    // none for data.v2/readme, where the dot belongs to the folder.
    const Case cases[] = {
        {"a/b/c.txt", true, "c.txt", true, ".txt"},
        {"data/levelData.utd", true, "levelData.utd", true, ".utd"},
        {"README", true, "README", false, ""},
        {"a/b/", false, "", false, ""},
        {"a\\b\\c.tar.gz", true, "c.tar.gz", true, ".gz"},
        {"a\\b/c", true, "c", false, ""},
        {"data.v2/readme", true, "readme", false, ""},
        {"", true, "", false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the checks show that both results are emptied even when the call
        // fails.
        UtString name("junk"), ext("junk");
        EXPECT_EQ(c.nameOk, FlGetFileName(UtString(c.path), &name)) << c.path;
        EXPECT_EQ(c.name, NativeText(name)) << c.path;
        EXPECT_EQ(c.extOk, FlGetExtension(UtString(c.path), &ext)) << c.path;
        EXPECT_EQ(c.ext, NativeText(ext)) << c.path;
    }
    UtString wideName;
    ASSERT_TRUE(FlGetFileName(UtString(u"dir/w\u00e9.txt", R0_TEXT_UTF16), &wideName));
    // The name keeps the encoding of the path it came from; UTF-8 appears only in the text used
    // for comparing.
    EXPECT_EQ(R0_TEXT_UTF16, wideName.Buffer()->encoding);
    EXPECT_EQ("w\xc3\xa9.txt", NativeText(wideName));
}

TEST(FlFile, NonAsciiNamesReachTheSystemAsUtf8) {
    LocationSandbox box;
    // The byte e9 stands for U+00E9, which is c3 a9 in UTF-8, so the name on disk is one byte
    // longer. The UTF-16 spelling leads to the same file.
    FlFile* file = FlFileOpen(kApp, "caf\xe9.txt", 0x10); // Windows-1252 e acute
    ASSERT_NE(nullptr, file);
    FlFileClose(file);
    EXPECT_TRUE(box.Tree().Exists("app/caf\xc3\xa9.txt"));
    EXPECT_TRUE(FlFileExistsStr(kApp, UtString(u"caf\u00e9.txt", R0_TEXT_UTF16)));
}

} // namespace

namespace {

// A lock file is locked before it has its name; a live holder is told from
// a crash's leftover by its lock.
TEST(FlFile, LockFilesTellALiveHolderFromALeftover) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    TempTree& tree = box.Tree();
    const UtString path("lock");
    FlFile* held = nullptr;
    ASSERT_EQ(FlLockFileCreate(kApp, path, "L", 1, &held), FL_LOCK_DONE);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(tree.ReadFile("app/lock"), "L");
    FlFile* second = nullptr;
    // A second attempt is answered as busy, hands out no file and leaves the holder's content
    // alone. Clearing is refused as well while the lock is held.
    EXPECT_EQ(FlLockFileCreate(kApp, path, "M", 1, &second), FL_LOCK_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(FlLockFileClearLeftover(kApp, path), FL_LOCK_BUSY);
    EXPECT_EQ(tree.ReadFile("app/lock"), "L");
    // Release takes the handle and removes the file in one step, so the name is free again.
    EXPECT_TRUE(FlLockFileRelease(kApp, path, held));
    EXPECT_FALSE(tree.Exists("app/lock"));

    // A file without a holder is a leftover.
    tree.WriteFile("app/lock", "old");
    // Creating does not take over a leftover; it answers busy as for a live holder. A caller
    // therefore has to clear first and then create again.
    EXPECT_EQ(FlLockFileCreate(kApp, path, "N", 1, &second), FL_LOCK_BUSY);
    EXPECT_EQ(FlLockFileClearLeftover(kApp, path), FL_LOCK_DONE);
    EXPECT_FALSE(tree.Exists("app/lock"));
    // With nothing to clear the answer is still done, so clearing may be repeated.
    EXPECT_EQ(FlLockFileClearLeftover(kApp, path), FL_LOCK_DONE);
    // No temporary name stays behind.
    int files = 0;
    FlDirIterator it(kApp, nullptr, nullptr, false);
    for (it.First(); !it.IsDone(); it.Next())
        ++files;
    EXPECT_EQ(files, 1); // the program file
}

} // namespace
