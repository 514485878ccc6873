/*
 * Runs the file service against real files in temporary trees and checks names, opens, moves,
 * links, listings and data folders. Handles are compared with HOST_FILE_INVALID, and byte counts
 * and positions are -1 on failure. Two pieces of state outlive a single call: the failure switch
 * with its change counter, which a test must turn off again, and the system call counter, which is
 * read as a difference. The later tests check that a handle's buffering is invisible in its bytes
 * and positions, yet saves system calls.
 */
#include "engine/host/host_file_fake.h"

#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(HostFile, PatternMatchingFollowsWindowsRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The less obvious rules: "*.*" also takes names without a dot, a final ".*" may match nothing
    // at all, "*." takes only names without an extension, "?" needs exactly one character, case is
    // ignored, and an empty pattern does not match a name.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", "x", true},
        {"*.utd", "levelData.UTD", true},
        {"*.utd", "levelData.utdx", false},
        {"level?.qvr", "level1.qvr", true},
        {"level?.qvr", "level.qvr", false},
        {"abc.*", "abc", true},
        {"abc.*", "abcd", false},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "x", false},
        {"Tex*", "texture.png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, HostPathMatchPattern(c.pattern, c.name)) << c.pattern << " / " << c.name;
}

TEST(HostFile, CaselessLookupFindsTheStoredSpelling) {
    TempTree tree;
    tree.WriteFile("Data/Levels/Town.QVR", "x");
    std::string found;
    // The folders as well as the file name are spelled differently from the disk, so the lookup
    // has to correct each of these components, not just the last.
    ASSERT_TRUE(HostPathFindCaseless((tree.Path() + "/data/LEVELS/town.qvr").c_str(), &found));
    EXPECT_EQ(tree.Path() + "/Data/Levels/Town.QVR", found);
    // The parent folder can be resolved, but a missing last component still fails the whole
    // lookup.
    EXPECT_FALSE(HostPathFindCaseless((tree.Path() + "/data/other.qvr").c_str(), &found));
    EXPECT_TRUE(HostPathFindCaseless((tree.Path() + "/Data").c_str(), &found));
    EXPECT_EQ(tree.Path() + "/Data", found);
}

TEST(HostFile, MoveRefusesAnExistingTargetAndReplaceDoesNot) {
    TempTree tree;
    tree.WriteFile("a.txt", "old a");
    tree.WriteFile("b.txt", "old b");
    // The refusal must leave the target's content alone, which the next line reads back.
    EXPECT_FALSE(HostFileMove(tree.At("a.txt").c_str(), tree.At("b.txt").c_str()));
    EXPECT_EQ("old b", tree.ReadFile("b.txt"));
    EXPECT_TRUE(HostFileMove(tree.At("a.txt").c_str(), tree.At("c.txt").c_str()));
    EXPECT_EQ(HOST_PATH_NONE, HostPathGetKind(tree.At("a.txt").c_str()));
    // Replacing takes the place of an existing file: b.txt now holds what began as a.txt and
    // travelled through c.txt.
    EXPECT_TRUE(HostFileReplace(tree.At("c.txt").c_str(), tree.At("b.txt").c_str()));
    EXPECT_EQ("old a", tree.ReadFile("b.txt"));
    tree.MakeDir("d");
    // A folder is not replaced by a file, even though it is empty.
    EXPECT_FALSE(HostFileReplace(tree.At("b.txt").c_str(), tree.At("d").c_str()));
}

TEST(HostFile, ExclusiveOpensExcludeOthers) {
    TempTree tree;
    tree.WriteFile("f.bin", "1234");
    // Two plain readers can hold the file together; it is the exclusive request below that
    // conflicts with them.
    HostFileHandle shared1 = HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_READ);
    HostFileHandle shared2 = HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_READ);
    ASSERT_NE(HOST_FILE_INVALID, shared1);
    ASSERT_NE(HOST_FILE_INVALID, shared2);
    EXPECT_EQ(HOST_FILE_INVALID,
              HostFileOpen(tree.At("f.bin").c_str(),
                           HOST_FILE_WRITE | HOST_FILE_EXCLUSIVE | HOST_FILE_TRUNCATE));
    // This guards an order of steps: the file may be emptied only once exclusive access is
    // granted. Truncating as part of the open itself would destroy the content before the refusal.
    EXPECT_EQ("1234", tree.ReadFile("f.bin")); // the refused open emptied nothing
    HostFileClose(shared1);
    HostFileClose(shared2);
    HostFileHandle own =
        HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_WRITE | HOST_FILE_EXCLUSIVE);
    ASSERT_NE(HOST_FILE_INVALID, own);
    // Exclusion works in the other direction too: a plain read is refused while the exclusive
    // handle is open.
    EXPECT_EQ(HOST_FILE_INVALID, HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_READ));
    HostFileClose(own);
    // Directories are not files.
    EXPECT_EQ(HOST_FILE_INVALID, HostFileOpen(tree.Path().c_str(), HOST_FILE_READ));
}

// No open file: every call on it fails without touching a descriptor the
// process holds for something else.
TEST(HostFile, CallsOnTheInvalidHandleFail) {
    TempTree tree;
    tree.WriteFile("f.bin", "1234");
    char byte = 0;
    EXPECT_EQ(HostFileRead(HOST_FILE_INVALID, &byte, 1), -1);
    EXPECT_EQ(HostFileWrite(HOST_FILE_INVALID, "x", 1), -1);
    EXPECT_EQ(HostFileSeek(HOST_FILE_INVALID, 0, 2), -1);
    EXPECT_FALSE(HostFileSync(HOST_FILE_INVALID));
    EXPECT_FALSE(HostFileIsPath(HOST_FILE_INVALID, tree.At("f.bin").c_str()));
    // Closing the invalid handle has to be harmless, so callers can close without checking first.
    HostFileClose(HOST_FILE_INVALID);
    // Two opens of one file are two handles, each with its own position.
    HostFileHandle first = HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_READ);
    HostFileHandle second = HostFileOpen(tree.At("f.bin").c_str(), HOST_FILE_READ);
    ASSERT_NE(first, HOST_FILE_INVALID);
    ASSERT_NE(second, HOST_FILE_INVALID);
    EXPECT_NE(first, second);
    // Moving the first handle to 3 must not move the second, which still reads the byte at 0, '1'.
    EXPECT_EQ(HostFileSeek(first, 3, 0), 3);
    ASSERT_EQ(HostFileRead(second, &byte, 1), 1);
    EXPECT_EQ(byte, '1');
    HostFileClose(first);
    HostFileClose(second);
    EXPECT_EQ(tree.ReadFile("f.bin"), "1234");
}

TEST(HostFile, FullPathsFoldDotComponents) {
    std::string full;
    // "." and the empty component vanish, ".." takes "b" away with it, and the closing slash is
    // dropped.
    ASSERT_TRUE(HostPathMakeFull("/a/./b/../c//d/", &full));
    EXPECT_EQ("/a/c/d", full);
    // ".." at the root has nothing to remove and stays at the root.
    ASSERT_TRUE(HostPathMakeFull("/..", &full));
    EXPECT_EQ("/", full);
    ASSERT_TRUE(HostPathMakeFull("rel", &full));
    EXPECT_EQ('/', full[0]);
    // What comes before "/rel" depends on where the test is run, so only the leading slash and the
    // end are compared.
    EXPECT_EQ("/rel", full.substr(full.size() - 4));
}

TEST(HostFile, DataFoldersComeFromTheEnvironment) {
    // Values are usable only when absolute. Closing slashes are stripped, one or several, and the
    // relative temporary folder below falls back to /tmp.
    ScopedEnv common("MEADOW_COMMON_DATA", "/srv/common/");
    ScopedEnv user("XDG_DATA_HOME", "/home/kid/data//");
    ScopedEnv temp("TMPDIR", "not-absolute");
    std::string folder;
    ASSERT_TRUE(HostGetDataFolder(HOST_FOLDER_COMMON_DATA, &folder));
    EXPECT_EQ("/srv/common", folder);
    ASSERT_TRUE(HostGetDataFolder(HOST_FOLDER_USER_DATA, &folder));
    EXPECT_EQ("/home/kid/data", folder);
    ASSERT_TRUE(HostGetDataFolder(HOST_FOLDER_TEMP, &folder));
    EXPECT_EQ("/tmp", folder);
    {
        // With its own variable unusable, the common folder is placed under the user data folder.
        // This must be checked while XDG_DATA_HOME still has its outer value, before the next
        // lines remove it.
        ScopedEnv noCommon("MEADOW_COMMON_DATA", "relative");
        ASSERT_TRUE(HostGetDataFolder(HOST_FOLDER_COMMON_DATA, &folder));
        EXPECT_EQ("/home/kid/data/Meadow Common", folder);
        // Without XDG_DATA_HOME the user folder is built from HOME, by the usual .local/share
        // rule.
        ScopedEnv noUser("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/kid");
        ASSERT_TRUE(HostGetDataFolder(HOST_FOLDER_USER_DATA, &folder));
        EXPECT_EQ("/home/kid/.local/share", folder);
    }
}

TEST(HostFile, ListingReportsLinksWithoutFollowingNames) {
    TempTree tree;
    tree.WriteFile("dir/file.txt", "abc");
    tree.MakeDir("dir/sub");
    tree.MakeDir("outside");
    tree.Link("outside", "dir/link");
    HostDir* dir = HostDirOpen(tree.At("dir").c_str());
    ASSERT_NE(nullptr, dir);
    HostDirEntry entry;
    int files = 0, dirs = 0, links = 0;
    while (HostDirRead(dir, &entry)) {
        // Being a link and being a directory are independent flags, so there is no else between
        // the two checks and the link to "outside" is counted in both.
        if (entry.isLink)
            ++links;
        if (entry.isDirectory)
            ++dirs;
        else if (entry.name == "file.txt" && entry.size == 3)
            ++files;
    }
    HostDirClose(dir);
    EXPECT_EQ(1, files);
    // The exact count also shows that "." and ".." are not listed; they would make it 4.
    EXPECT_EQ(2, dirs); // sub and the link to a folder
    EXPECT_EQ(1, links);
}

} // namespace

namespace {

TEST(HostFile, LinksRefuseAnExistingTargetAndNameTheOpenFile) {
    TempTree tree;
    tree.WriteFile("a", "one");
    tree.WriteFile("b", "two");
    const std::string a = tree.At("a"), b = tree.At("b"), c = tree.At("c");
    EXPECT_FALSE(HostFileLink(a.c_str(), b.c_str()));
    EXPECT_EQ(tree.ReadFile("b"), "two");
    // After this, a and c are two names of one file, while b remains a different file.
    ASSERT_TRUE(HostFileLink(a.c_str(), c.c_str()));
    HostFileHandle file = HostFileOpen(a.c_str(), HOST_FILE_READ);
    ASSERT_NE(file, HOST_FILE_INVALID);
    EXPECT_TRUE(HostFileIsPath(file, a.c_str()));
    // The comparison is by the file itself, not by the name used to open it, so c matches a handle
    // opened through a.
    EXPECT_TRUE(HostFileIsPath(file, c.c_str()));
    EXPECT_FALSE(HostFileIsPath(file, b.c_str()));
    // The handle stays open after its name is gone, but a path that no longer exists cannot match
    // it.
    ASSERT_TRUE(HostFileRemove(a.c_str()));
    EXPECT_FALSE(HostFileIsPath(file, a.c_str()));
    HostFileClose(file);
}

// The switch fails the n-th changing call and every later one, and the
// disk stays as those calls found it; reads are neither counted nor failed.
TEST(HostFile, FailureSwitchStopsEveryChangeFromTheNth) {
    TempTree tree;
    tree.WriteFile("keep", "old");
    const std::string keep = tree.At("keep"), dir = tree.At("d"), made = tree.At("made");
    // Calls are numbered from 1, so the open that creates the file and the first write succeed and
    // the sync is the first to fail.
    HostFileFailChangesFrom(3);
    HostFileHandle file = HostFileOpen(made.c_str(), HOST_FILE_WRITE | HOST_FILE_CREATE); // 1
    ASSERT_NE(file, HOST_FILE_INVALID);
    EXPECT_EQ(HostFileWrite(file, "ab", 2), 2); // 2
    EXPECT_FALSE(HostFileSync(file));           // 3
    // This is change 4: the switch stays on after the n-th call instead of failing just once.
    EXPECT_EQ(HostFileWrite(file, "cd", 2), -1);
    HostFileClose(file);
    HostFileHandle reader = HostFileOpen(keep.c_str(), HOST_FILE_READ);
    EXPECT_NE(reader, HOST_FILE_INVALID);
    HostFileClose(reader);
    EXPECT_FALSE(HostDirCreate(dir.c_str()));
    EXPECT_FALSE(HostFileRemove(keep.c_str()));
    EXPECT_FALSE(HostFileReplace(made.c_str(), keep.c_str()));
    EXPECT_FALSE(HostFileMove(made.c_str(), dir.c_str()));
    EXPECT_FALSE(HostFileLink(made.c_str(), dir.c_str()));
    EXPECT_EQ(HostFileOpen(tree.At("other").c_str(), HOST_FILE_WRITE | HOST_FILE_CREATE),
              HOST_FILE_INVALID);
    // Failed changes are counted as well: three up to the sync, then the second write, the folder,
    // the removal, the replace, the move, the link and the last open. The read-only open and the
    // closes add nothing.
    EXPECT_EQ(HostFileChangeCount(), 10u);
    // Zero turns the switch off and restarts the count, so the folder created below is change 1.
    // It must come before the test ends, or later tests would find their changes failing.
    HostFileFailChangesFrom(0);
    EXPECT_EQ(tree.ReadFile("made"), "ab");
    EXPECT_EQ(tree.ReadFile("keep"), "old");
    EXPECT_FALSE(tree.Exists("d"));
    EXPECT_TRUE(HostDirCreate(dir.c_str()));
    EXPECT_EQ(HostFileChangeCount(), 1u);
}

// A file opened for reading only is read through the service's buffer at a
// position it keeps itself: any mix of small and large reads and seeks gives
// the file's bytes and the positions the system would give.
TEST(HostFile, ReadingOnlyGivesTheFileBytesAcrossReadsAndSeeks) {
    TempTree tree;
    std::string content(3 * 1024 * 1024 + 123, '\0');
    // The fixed seed gives the same content and the same steps on each run, so a failing step
    // number can be reproduced.
    std::mt19937 random(5);
    for (char& c : content)
        c = char(random());
    tree.WriteFile("big.bin", content);
    HostFileHandle file = HostFileOpen(tree.At("big.bin").c_str(), HOST_FILE_READ);
    ASSERT_NE(file, HOST_FILE_INVALID);
    EXPECT_EQ(HostFileGetSize(file), int64_t(content.size()));
    const int64_t size = int64_t(content.size());
    int64_t position = 0;
    std::vector<char> out(2 * 1024 * 1024 + 7);
    for (int step = 0; step < 400; ++step) {
        const uint32_t op = random() % 10;
        if (op < 6) {
            // Op 0 may ask for up to 2 MiB and a little more, the others for less than 3000 bytes,
            // so large requests and small buffered ones alternate on one handle.
            const uint64_t bytes = op == 0 ? random() % out.size() : random() % 3000;
            // A seek may have left the position beyond the end; size - position is then negative
            // and the expected count is held at 0.
            const int64_t expected =
                std::max<int64_t>(0, std::min<int64_t>(bytes, size - position));
            ASSERT_EQ(HostFileRead(file, out.data(), bytes), expected) << step;
            // The position is limited to the size so that the pointer stays within the content
            // even when nothing was read.
            ASSERT_EQ(std::memcmp(out.data(), content.data() + std::min(position, size), expected),
                      0);
            position += expected;
        } else if (op < 9) {
            const int32_t origin = int32_t(op - 6);
            const int64_t base = origin == 0 ? 0 : origin == 1 ? position : size;
            // The random number is the wanted absolute position, from 0 to 1999 bytes past the
            // end. Subtracting the base turns it into an offset for the chosen origin, often a
            // negative one.
            const int64_t offset = int64_t(random() % (size + 2000)) - base;
            ASSERT_EQ(HostFileSeek(file, offset, origin), base + offset);
            position = base + offset;
        } else {
            // From position p the target is p - p - 1 = -1. The check after it shows that the
            // failed seek left the position where it was.
            EXPECT_EQ(HostFileSeek(file, -position - 1, 1), -1); // before the start
        }
        ASSERT_EQ(HostFileSeek(file, 0, 1), position);
    }
    HostFileClose(file);
}

// Position queries ask nothing of the system, and small reads of a file
// opened for reading only share one system call per run of buffered bytes.
TEST(HostFile, PositionQueriesAndSmallReadsCostFewSystemCalls) {
    TempTree tree;
    tree.WriteFile("small.bin", std::string(200000, 'x'));
    HostFileHandle file = HostFileOpen(tree.At("small.bin").c_str(), HOST_FILE_READ);
    ASSERT_NE(file, HOST_FILE_INVALID);
    uint64_t before = HostFileSystemCallCount();
    char bytes[20];
    // 10000 reads of 20 bytes use up exactly the 200000 bytes of the file. The query before each
    // one must not throw the buffered bytes away.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(HostFileSeek(file, 0, 1), i * 20);
        ASSERT_EQ(HostFileRead(file, bytes, sizeof bytes), int64_t(sizeof bytes));
    }
    // At most five calls for 200000 bytes means 40000 bytes a call on average; a buffer fixed at
    // 16 KiB would need 13.
    EXPECT_LE(HostFileSystemCallCount() - before, 5u); // buffers of 16 KiB and more
    HostFileClose(file);

    // A file opened for writing keeps the system's position, known here.
    file = HostFileOpen(tree.At("small.bin").c_str(), HOST_FILE_READ | HOST_FILE_WRITE);
    ASSERT_NE(file, HOST_FILE_INVALID);
    before = HostFileSystemCallCount();
    EXPECT_EQ(HostFileSeek(file, 0, 1), 0);
    EXPECT_EQ(HostFileSystemCallCount(), before);
    EXPECT_EQ(HostFileWrite(file, "abc", 3), 3);
    EXPECT_EQ(HostFileSeek(file, 0, 1), 3);
    // One byte before the end of 200000. The write at the start changed bytes in place, so the
    // size is the same.
    EXPECT_EQ(HostFileSeek(file, -1, 2), 199999);
    // Two bytes are asked for and one is left, so the read comes back short, which costs a second
    // system call to find the end.
    EXPECT_EQ(HostFileRead(file, bytes, 2), 1);
    EXPECT_EQ(HostFileSeek(file, 0, 1), 200000);
    EXPECT_EQ(HostFileSystemCallCount(), before + 4); // the write, the seek, the read and its end
    HostFileClose(file);
    // Opening for writing without HOST_FILE_TRUNCATE kept the old content, so an 'x' follows the
    // three new bytes.
    EXPECT_EQ(tree.ReadFile("small.bin").substr(0, 4), "abcx");
}

} // namespace
