/*
 * Runs a ContentManager against content folders and archives that the tests write into a sandbox.
 * The usual order is to write the folders and archives, open the archives with
 * LoadContentResources, call Initialize to load the index and symbols, and then look things up.
 * Archives live in the shared resource manager and folders belong to the content manager, so a
 * test can vary one and keep the other. Tests that rewrite an archive reset the resource manager
 * first, and a manager that has been initialized is shut down before it is initialized again for
 * another set-up.
 */
#include "learning/cm_content_manager.h"

#include "engine/platform/r0_text.h"
#include "learning/cm_local.h"
#include "learning/tr_tutrec.h"
#include "tests/learning/cm_content_test_util.h"

#include <filesystem>
#include <functional>

namespace {

// --- Set-up -------------------------------------------------------------------

TEST_F(ContentTest, WithoutContentOrListsInitializeGivesMinusFiveAndNoPrompts) {
    ContentArchive archive;
    // Each index pair is {id, record number}, so prompt set 5 is read from record 1. Chunk 0 has
    // no last id, yet set 5 must still load once the folders are complete.
    archive.Prompt(0, ContentIndexChunk({{5, 1}}, std::nullopt).Record())
        .Prompt(1, ContentItemRecord(1, "prompt"))
        .List({});
    SaveArchive(archive);
    ASSERT_GE(LoadContentResources(), 0);
    // The folders are made through callbacks because each must run after the previous case's tree
    // has been deleted.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"no Content", [&] { ASSERT_TRUE(FlatMakeFolder(Content("Other"))); }},
        {"Content without Lists", [&] { ASSERT_TRUE(FlatMakeFolder(Content("Content/More"))); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(Content());
        make();
        ContentManager fresh;
        // The archive with set 5 is already loaded here, so the failure and the missing prompts
        // come from the folders alone. A separate manager per case keeps the fixture's one unused
        // for the successful call below.
        EXPECT_EQ(fresh.Initialize(kContentLoc, nullptr, UtString("ManagedContent"), false), -5);
        UtData set;
        EXPECT_FALSE(LoadPromptSet(5, &set));
        EXPECT_EQ(CMGetOperatorSymbols(), nullptr);
        fresh.Shutdown();
    }
    // With the containers the prompt index loads.
    MakeContent();
    ASSERT_EQ(Initialize(), 0);
    UtData set;
    EXPECT_TRUE(LoadPromptSet(5, &set));
    EXPECT_EQ(Initialize(), -1); // a second call changes nothing
    EXPECT_TRUE(LoadPromptSet(5, &set));
}

TEST_F(ContentTest, AMissingStoreGivesItsLoadResultAndOpenOnlyStopsAfterTheLoad) {
    EXPECT_EQ(Initialize(), -5);
    manager.Shutdown();
    MakeContent();
    SaveArchive(ContentArchive()
                    .Chunk(0, ContentIndexChunk({{7, 1}}, 7))
                    .Item(1, Item(7, "seven"))
                    .List({}));
    ASSERT_GE(LoadContentResources(), 0);
    // With openOnly set, success says nothing about the index or the symbol table: both stay
    // unloaded although the archive is already open. A full Initialize after Shutdown then finds
    // item 7.
    ASSERT_EQ(Initialize(true), 0);
    UtData item;
    EXPECT_FALSE(FindContentItemRecord(7, &item)); // no index
    EXPECT_EQ(CMGetOperatorSymbols(), nullptr);
    manager.Shutdown();
    ASSERT_EQ(Initialize(), 0);
    EXPECT_TRUE(FindContentItemRecord(7, &item));
}

TEST_F(ContentTest, TheSymbolTableHoldsElevenTextsAndFollowsTheEncoding) {
    MakeContent();
    ASSERT_EQ(Initialize(), 0);
    UtDict* symbols = CMGetOperatorSymbols();
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->GetCount(), 11u);
    const std::pair<const char*, const char*> expected[] = {
        {"Add", "+"},
        {"Subtract", "-"},
        {"Multiply", "\xD7"},
        {"Divide", "\xF7"},
        {"Space", " "},
        {"Blank", "_"},
        {"=", "="},
        {"<", "<"},
        {"LessThanOrEqual", "<="},
        {">", ">"},
        {"GreaterThanOrEqual", ">="},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(StringText((*symbols)[Key(name)].GetUtString()), text) << name;
    manager.SetTextEncoding(R0_TEXT_UTF16);
    // The text is fetched again by key after the switch, because the table now has to give UTF-16
    // text where it gave the single byte D7 before.
    UtString& multiply = (*symbols)[Key("Multiply")].GetUtString();
    ASSERT_EQ(multiply.Buffer()->encoding, uint32_t(R0_TEXT_UTF16));
    // The length counts bytes, not characters: one UTF-16 unit gives 2.
    ASSERT_EQ(UtStrGetLength(multiply.Buffer()), 2u);
    char16_t unit;
    // The unit is copied out of the raw character bytes, which avoids reading them through a
    // pointer of another type.
    std::memcpy(&unit, multiply.Buffer()->characters, 2);
    EXPECT_EQ(unit, u'\u00D7');
    manager.Shutdown();
    EXPECT_EQ(CMGetOperatorSymbols(), nullptr);
}

// --- Containers by name ---------------------------------------------------------

TEST_F(ContentTest, ThePrefixSearchTakesTheNameThenUnderscoreAndTheKindAsked) {
    MakeContent();
    // The names share leading digits on purpose. A plain prefix match on "120" could also take
    // "1200_C.utd"; requiring the underscore after the name leaves "120_B.utd".
    for (const char* file : {"12_A.utd", "120_B.utd", "1200_C.utd", "ab_Case.utd"})
        ASSERT_TRUE(FlatContainer()
                        .Field("Name", FlatValue::Text(file))
                        .Save(Content(std::string("Content/Groups/") + file)));
    // Directories with the same number stand beside the file, so the third argument of
    // FindContainer, true for a directory and false for a file, has to decide which one is
    // returned.
    ASSERT_TRUE(FlatMakeFolder(Content("Content/Groups/120_D")));
    ASSERT_TRUE(FlatMakeFolder(Content("Content/Groups/120")));
    ASSERT_EQ(Initialize(), 0);
    UtData* data = manager.GetContentData();
    // A null parent starts at the root of the content data, and the colon separates the levels of
    // the path.
    UtDict* groups = manager.FindContainer(nullptr, UtString("Content:Groups"), true, nullptr);
    ASSERT_NE(groups, nullptr);
    // Reads the "Name" field stored in a file's container. A directory's container is dynamic and
    // gives "dir", as does a file without the field; a null container gives "none".
    auto nameOf = [&](UtDict* c) {
        const UtString* name = c != nullptr && !data->IsDynamic(c)
                                   ? UtDataGetStringPtr(data, c, Key("Name"), -1)
                                   : nullptr;
        return name != nullptr ? StringText(*name) : std::string(c != nullptr ? "dir" : "none");
    };
    // While exact names hold, the directory "120" is found as it is.
    EXPECT_EQ(manager.FindContainer(groups, UtString("120"), true, nullptr),
              manager.GetSubContainer(groups, UtString("120")));
    EXPECT_TRUE(manager.GetExactNamesFlag());
    // No "120.utd": the prefix search finds the file and clears the flag.
    EXPECT_EQ(nameOf(manager.FindContainer(groups, UtString("120"), false, nullptr)), "120_B.utd");
    // The cleared flag stays with the manager and changes later look-ups, so the exact-name checks
    // above must come before the first prefix search.
    EXPECT_FALSE(manager.GetExactNamesFlag());
    // Flag clear: "120" as a directory is now "120_D", not "120".
    UtDict* dir = manager.FindContainer(groups, UtString("120"), true, nullptr);
    EXPECT_EQ(dir, manager.GetSubContainer(groups, UtString("120_D")));
    // The search ignores case: "AB" matches "ab_Case.utd".
    EXPECT_EQ(nameOf(manager.FindContainer(groups, UtString("AB"), false, nullptr)), "ab_Case.utd");
    // Several names begin with "1", but none with "1_", so nothing is found.
    EXPECT_EQ(nameOf(manager.FindContainer(groups, UtString("1"), false, nullptr)), "none");
    // With a suffix the path is direct.
    const UtString suffix("C");
    // Name, underscore, suffix and extension are joined: "1200" and "C" give "1200_C.utd". With
    // "X" the result is null, as there is no fall-back to the prefix search that would find
    // "1200_C.utd".
    EXPECT_EQ(nameOf(manager.FindContainer(groups, UtString("1200"), false, &suffix)),
              "1200_C.utd");
    const UtString other("X");
    EXPECT_EQ(manager.FindContainer(groups, UtString("1200"), false, &other), nullptr);
}

TEST_F(ContentTest, AFlagSetFindsTheExactFileAndKeepsTheFlag) {
    MakeContent();
    ASSERT_TRUE(FlatContainer().Save(Content("Content/7.utd")));
    ASSERT_TRUE(FlatContainer().Save(Content("Content/7_Late.utd")));
    ASSERT_EQ(Initialize(), 0);
    UtDict* content = manager.GetSubContainer(nullptr, UtString("Content"));
    // "7_Late.utd" would satisfy a prefix search, but the exact "7.utd" is tried first while the
    // flag is set. Since it exists, no prefix search runs and the flag survives.
    EXPECT_EQ(manager.FindContainer(content, UtString("7"), false, nullptr),
              manager.GetSubContainer(content, UtString("7.utd")));
    EXPECT_TRUE(manager.GetExactNamesFlag());
}

TEST_F(ContentTest, TheSkillContainerIsTheFileNamedAfterTheSkill) {
    MakeContent();
    FlatContainer skill;
    // The same record is saved under both skills, so the marker is 31 for skill 32 too. Reading
    // "Marker" directly from the result shows that GetSkillContainer returns the "tsSkill" child,
    // not the root of the file.
    skill.Child("tsSkill").Field("Marker", FlatValue::U32(31));
    ASSERT_TRUE(skill.Save(Content("SkillTree/31_Counting/31_Counting.utd")));
    ASSERT_TRUE(FlatMakeFolder(Content("SkillTree/32")));
    ASSERT_TRUE(skill.Save(Content("SkillTree/32/32.utd")));
    ASSERT_EQ(Initialize(), 0);
    UtData* data = manager.GetContentData();
    UtDict* exact = manager.GetSubContainer(nullptr, UtString("SkillTree:32"));
    UtDict* found = manager.GetSkillContainer(exact);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*UtDataGetU32Ptr(data, found, Key("Marker"), -1), 31u);
    // With the flag cleared the name is cut at its "_" and found by prefix.
    UtDict* tree = manager.GetSubContainer(nullptr, UtString("SkillTree"));
    // There is no directory "31", so this look-up falls back to the prefix search, finds
    // "31_Counting" and clears the flag that the next step needs cleared.
    UtDict* counting = manager.FindContainer(tree, UtString("31"), true, nullptr);
    ASSERT_NE(counting, nullptr);
    ASSERT_FALSE(manager.GetExactNamesFlag());
    // "31_Counting" is cut to "31", and the prefix search inside that directory then finds
    // "31_Counting.utd".
    EXPECT_NE(manager.GetSkillContainer(counting), nullptr);
}

TEST_F(ContentTest, ContainerNamesByFormatAndFormatsThatResolveNothing) {
    const std::pair<const char*, const char*> names[] = {{"MCContent", "tsMCContent"},
                                                         {"MOContent", "tsMOContent"},
                                                         {"SeqContent", "tsSeqContent"},
                                                         {"BasicContent", "tsBasicContent"}};
    for (const auto& [format, name] : names) {
        UtString out("kept");
        manager.GetContainerName(Key(format), &out);
        EXPECT_EQ(StringText(out), name);
    }
    // An unknown format must leave the caller's string as it was, so it starts with a text that
    // would show a change.
    UtString out("kept");
    manager.GetContainerName(Key("Other"), &out);
    EXPECT_EQ(StringText(out), "kept");
    UtData packet;
    // Having a container name does not make a format resolvable: both of these have one in the
    // table above, and both give false.
    EXPECT_FALSE(manager.ResolveContentItems(&packet, nullptr, 0, Key("MOContent")));
    EXPECT_FALSE(manager.ResolveContentItems(&packet, nullptr, 0, Key("SeqContent")));
}

TEST_F(ContentTest, TheContentHeapBracketSwitchesOnlyWhenTheHeapsDiffer) {
    const R0HeapIndex before = R0MemGetCurrentHeap();
    manager.SetContentHeap(before);
    manager.EnterContentHeap();
    EXPECT_EQ(R0MemGetCurrentHeap(), before);
    manager.LeaveContentHeap();
    // Picks an index that surely differs from the current heap: 1 when that is 0, otherwise 0.
    manager.SetContentHeap(R0HeapIndex(before == 0 ? 1 : 0));
    manager.EnterContentHeap();
    EXPECT_EQ(R0MemGetCurrentHeap(), manager.GetContentHeap());
    EXPECT_EQ(manager.GetSavedHeap(), before);
    manager.LeaveContentHeap();
    EXPECT_EQ(R0MemGetCurrentHeap(), before);
}

// --- The content-item index -----------------------------------------------------

TEST_F(ContentTest, TheChainStopsAtAChunkWithoutItsLastIdAndLaterChunksWin) {
    MakeContent();
    // Chunks 0 (items 1-9), 10 (items 10-19, 5 again) and 20 (no last id).
    SaveArchive(ContentArchive()
                    .Chunk(0, ContentIndexChunk({{1, 100}, {5, 105}}, 9))
                    .Chunk(10, ContentIndexChunk({{12, 112}, {5, 205}}, 19))
                    .Chunk(20, ContentIndexChunk({{21, 121}}, std::nullopt))
                    .Item(100, Item(1, "one"))
                    .Item(105, Item(5, "five old"))
                    .Item(205, Item(5, "five new"))
                    .Item(112, Item(12, "twelve"))
                    .Item(121, Item(21, "twenty-one"))
                    .List({}));
    ASSERT_GE(LoadContentResources(), 0);
    ASSERT_EQ(Initialize(), 0);
    // Each last id plus one names the next chunk: 9 leads to 10, and 19 leads to 20. Chunk 20 has
    // no last id, so it is not kept, and item 21 stays unknown although its record 121 exists.
    EXPECT_EQ(CMStateGet().chunks.size(), 2u);
    UtData target;
    // Item 5 is listed in both chunks, as record 105 and then 205. The later entry wins even
    // though 5 lies outside the range 10 to 19 of its chunk.
    for (const auto& [id, text] : std::vector<std::pair<int32_t, std::string>>{
             {1, "one"}, {5, "five new"}, {12, "twelve"}}) {
        ASSERT_TRUE(ResolveContentItem(id, &target, nullptr, 0, false)) << id;
        EXPECT_EQ(TextOf(&target), text);
    }
    EXPECT_FALSE(ResolveContentItem(21, &target, nullptr, 0, false));
    EXPECT_FALSE(ResolveContentItem(-1, &target, nullptr, 0, false));
    EXPECT_EQ(TextOf(&target), "twelve"); // a failed look-up leaves the target
}

TEST_F(ContentTest, AChunkPointingBackEndsTheChain) {
    MakeContent();
    struct Case {
        const char* name;
        // The next chunk is this value plus one: 9 gives 10 again, 3 gives 4, 0xFFFFFFFF wraps to
        // 0, 0x10000 gives 0x10001, and 29 gives 30. Only the last moves forward to a chunk that
        // exists.
        uint32_t secondLast; // the last id of chunk 10
        size_t chunks;
    };
    const Case cases[] = {
        {"points at itself", 9, 2},
        {"points before itself", 3, 2},
        {"wraps past the last id", 0xFFFFFFFFu, 2},
        {"names no element number", 0x10000u, 2},
        {"moves on", 29, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's archive before the file of the same name is written and loaded
        // again.
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        SaveArchive(ContentArchive()
                        .Chunk(0, ContentIndexChunk({{1, 100}}, 9))
                        .Chunk(10, ContentIndexChunk({{12, 112}}, c.secondLast))
                        .Chunk(30, ContentIndexChunk({{31, 131}}, 39))
                        .List({}));
        ASSERT_GE(LoadContentResources(), 0);
        ASSERT_EQ(Initialize(), 0);
        EXPECT_EQ(CMStateGet().chunks.size(), c.chunks);
        manager.Shutdown();
    }
}

// --- Content archives -------------------------------------------------------------

TEST_F(ContentTest, TheListLoadsItsArchivesAfterTheContentArchiveInOrder) {
    MakeContent();
    // The index entry for item 11 is in this archive but its record 111 is in "Extra.qvr", so
    // resolving it needs both archives open.
    SaveArchive(ContentArchive()
                    .Chunk(0, ContentIndexChunk({{1, 100}}, 9))
                    .Chunk(10, ContentIndexChunk({{11, 111}}, 19))
                    .Item(100, Item(1, "base"))
                    .ListElement(ArchiveBytes()
                                     .U32(3)
                                     .StoredString("Extra.qvr")
                                     .StoredString("/Lead.qvr")
                                     .StoredWideString(u"Wide\u00E9.qvr")));
    SaveArchive(ContentArchive().Item(111, Item(11, "extra")), "Extra.qvr");
    SaveArchive(ContentArchive().Item(112, Item(12, "lead")), "Lead.qvr");
    SaveArchive(ContentArchive().Item(113, Item(13, "wide")),
                "Wide\xC3\xA9.qvr"); // native names are UTF-8
    EXPECT_EQ(LoadContentResources(), RS_ON_DISK);
    ASSERT_EQ(Initialize(), 0);
    UtData target;
    ASSERT_TRUE(ResolveContentItem(11, &target, nullptr, 0, false));
    EXPECT_EQ(TextOf(&target), "extra");
    UtData item;
    // The leading "/" is taken under the resource folder.
    for (uint32_t number : {112u, 113u}) {
        // Items 12 and 13 are in no index chunk, so their records are requested directly by
        // number. Each successful request is paired with a release.
        RsResourceRequest request{RsFourCC("CIFm"), CM_RECORD_BASE + number, nullptr, 0};
        EXPECT_EQ(RsResourceManager::GetResource(&request), 0) << number;
        RsResourceManager::ReleaseResource(&request);
    }
}

TEST_F(ContentTest, ABadArchiveListLoadsNothingFurther) {
    ArchiveBytes shortList = ContentArchiveList({"Extra.qvr", "Other.qvr"});
    shortList.PatchU32(0, 3); // three names in the room of two
    ArchiveBytes wideCapacity;
    wideCapacity.U32(1).StoredString("Extra.qvr", 260);
    ArchiveBytes longText;
    longText.U32(1).StoredString("Extra.qvr");
    // The first name record starts after the 4-byte count, and its length field lies 12 bytes into
    // it.
    longText.PatchU32(4 + 12, 257); // the length passes the 256 bytes
    ArchiveBytes huge;
    // Multiplied by any even record size, this count is 0 in 32 bits, so a size check done in 32
    // bits would let it pass.
    huge.U32(0x80000000u).StoredString("Extra.qvr");
    ArchiveBytes notAnsi;
    notAnsi.U32(1).StoredWideString(u"Extra\u4E00.qvr");
    struct Case {
        const char* name;
        // An empty optional writes no list element at all. That differs from List({}), an empty
        // list, with which loading succeeds.
        std::optional<ArchiveBytes> list;
    };
    const Case cases[] = {
        {"no list", std::nullopt},
        {"count past the end", shortList},
        {"count that wraps the size", huge},
        {"capacity other than 256", wideCapacity},
        {"text longer than its record", longText},
        {"a name the 8-bit page cannot hold", notAnsi},
    };
    SaveArchive(ContentArchive().Item(111, Item(11, "extra")), "Extra.qvr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        ContentArchive archive;
        archive.Item(100, Item(1, "base"));
        if (c.list)
            archive.ListElement(*c.list);
        SaveArchive(archive);
        EXPECT_EQ(LoadContentResources(), -3008);
        // "Extra.qvr" is on disk and holds record 111, so finding it would mean a listed archive
        // had been opened. In the short list its name is even well formed, yet the bad count stops
        // it from being loaded.
        RsResourceRequest request{RsFourCC("CIFm"), CM_RECORD_BASE + 111, nullptr, 0};
        EXPECT_EQ(RsResourceManager::GetResource(&request), -3008);
    }
}

TEST_F(ContentTest, AListedNameThatLeavesTheResourceFolderIsNotOpened) {
    // A well-formed archive is written outside the program folder, so finding record 111 would
    // show that the listed name had been followed.
    ASSERT_TRUE(ContentArchive().Item(111, Item(11, "outside")).Save(box.Tree().At("Outside.qvr")));
    SaveArchive(ContentArchive().List({"../Outside.qvr"}));
    EXPECT_LT(LoadContentResources(), 0);
    RsResourceRequest request{RsFourCC("CIFm"), CM_RECORD_BASE + 111, nullptr, 0};
    EXPECT_EQ(RsResourceManager::GetResource(&request), -3008);
}

TEST_F(ContentTest, TheRecordKeeperLoadsTheContentArchivesUnderBothNames) {
    SaveArchive(ContentArchive().List({}));
    EXPECT_EQ(TUTREC::LoadContentResources(), 0);
    // Called while the archives are already loaded, and still expected to give 0.
    EXPECT_EQ(TUTREC::LoadContentArchives(), 0);
    std::filesystem::remove(box.App() + "/CMResource.qvr");
    // Deleting the file is not enough: the archive opened above must also leave the resource
    // manager, so that the next call has to look on disk.
    RsResourceManager::Reset();
    ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
    EXPECT_EQ(TUTREC::LoadContentArchives(), -3008);
}

} // namespace
