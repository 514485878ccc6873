/*
 * Loads small archives as level extensions and checks how their records are found, renumbered,
 * bound to a row and dropped again. The helpers build the bytes, SaveArchive puts them in the
 * sandbox, LoadExtension takes them in, and Target locks an object to read the id converted inside
 * it. Archives of one test often carry the same ids, so the number a record ends up under shows
 * the offset its extension was given. The resource and scripting managers hold static state, so
 * the fixture sets them up before each test and clears them after it.
 */
#include "engine/platform/r0_engine.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_extension_manager.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/rs_string_table.h"
#include "engine/platform/sc_scripting_manager.h"
#include "engine/util/ut_key.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/script_assembler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kObjectIds = 0x00120000u; // level class, "ObFm", bit 17
// The class bits of an id have to agree with the class handed to FormRecord: RS_CLASS_LEVEL_DISK
// records are looked up under 0x1012xxxx, RS_CLASS_GLOBAL_KEPT ones under 0x8012xxxx.
constexpr uint32_t kDiskObjectIds = 0x10120000u;
constexpr uint32_t kGlobalObjectIds = 0x80120000u;

// Takes the version from the engine's own table, so the archives written here keep matching it
// when a form type's version is raised.
uint32_t Version(const char* formType) {
    return RsFormTypeGetVersion(RsFourCC(formType));
}

// A base object record whose one sub-record points at object `target`.
ArchiveBytes ObjectRecord(uint32_t target) {
    ArchiveBytes element;
    // The third field is the number of sub-records; it has to match the single reference appended
    // at the end.
    element.U16(RS_OBJ_BASE).U16(0).U16(1).U16(0).U32(0).U32(0);
    const uint32_t dataSize = RsObjResIntGet(RS_OBJ_BASE)->GetDataSize();
    // The class itself gives the size of its data, which the words of this loop must fill exactly:
    // a size that is no multiple of 4 would be rounded up and push the sub-record off the place
    // where Target looks.
    for (uint32_t at = 0; at < dataSize; at += 4)
        element.U32(0xFFFFFFFFu); // no scripts, no dictionary
    // Form type first, then the id: this is why Target reads 4 bytes past the end of the element.
    element.FourCC("ObFm").U32(target).U32(0);
    return element;
}

// Objects 0 to count-1, each pointing at the next one of the same ids.
std::vector<ArchiveElement> Objects(uint32_t ids, uint32_t count) {
    std::vector<ArchiveElement> elements;
    // The modulo closes the ring: with a count of 10, object 9 points at object 0, so no object
    // points outside its own archive.
    for (uint32_t n = 0; n < count; ++n)
        elements.push_back(ObjectRecord(ids + (n + 1) % count));
    return elements;
}

// A string table (kind 11) of one entry; its id is sub-kind << 16.
std::vector<uint8_t> StringTable(uint8_t subKind) {
    ArchiveBytes table;
    // Raw copies these four bytes as they stand, without passing them through the word writer used
    // for the other fields.
    table.U8(11).U8(subKind).U8(0).U8(0).Raw(std::vector<uint8_t>{1, 0, 0, 0});
    table.U32(0).U32(0).U32(0).U32(5).U32(256).U32(0).Zeros(256);
    // The text starts at 32: 4 single bytes, 4 raw bytes and 6 words of 4 bytes. The 256 zeros
    // behind the header leave the rest of the text area empty.
    std::copy_n("hello", 5, table.Bytes().begin() + 32);
    return table.Bytes();
}

// Builds a script whose public functions do nothing but return 0, so a RunScript result of 0 means
// that the public was found and ran. Only the number of publics matters to the tests, since it
// moves the base id of the next script.
std::vector<uint8_t> Script(int32_t publics) {
    ScriptAssembler a;
    for (int32_t k = 0; k < publics; ++k) {
        // The address has to be taken before the function's first instruction is emitted, or the
        // public would start inside its body.
        a.AddPublic("p" + std::to_string(k), a.Here());
        a.Emit(HOST_OP_PROC);
        a.Emit(HOST_OP_ZERO_PRI);
        a.Emit(HOST_OP_RETN);
    }
    return a.Build();
}

// Calls of InitA and InitB, the init functions of rowA and rowB. A test reads them to see whether
// a load got as far as the level init, and how often.
int g_inits[2];
int32_t g_status = 1;
int32_t InitA(LevelInitInfo* info) {
    ++g_inits[0];
    g_status = info->status;
    return 0;
}
int32_t InitB(LevelInitInfo* info) {
    ++g_inits[1];
    g_status = info->status;
    return 0;
}

class RsExtensionTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        // The level table holds an empty level 0 only; the rows of the extensions are passed to
        // LoadExtension instead of being listed here.
        rows[0] = LevelTableEntry{0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(rows, 1, 0), 0);
        rowA = LevelTableEntry{100, InitA, nullptr, 0, nullptr, 0, nullptr, 0};
        rowB = LevelTableEntry{101, InitB, nullptr, 0, nullptr, 0, nullptr, 0};
        // These are globals, so counts left by an earlier test would otherwise carry over.
        g_inits[0] = g_inits[1] = 0;
        g_status = 1;
        RsResourceManager::SetLevelHeaps(1, 2);
        // Read before the switch below, so that TearDown can put back the heap the test program
        // was running on.
        heap = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(1); // the main thread on the active level
        // Comes after the heap switch, so the scripting level is set up while heap 1 is current.
        ASSERT_EQ(ScScriptingManager::SetupLevel(), 0);
    }
    void TearDown() override {
        // The resource manager goes first and the heap is put back last, so both resets still run
        // with the level's heap current.
        RsResourceManager::Reset();
        ScScriptingManager::ResetLevel();
        R0MemSetCurrentHeap(heap);
    }

    // Saves an archive of the records `fill` writes.
    template <typename Fill> void SaveArchive(const std::string& name, Fill fill) {
        // The records have to lie between BeginCat and EndChunk; the callback only writes records
        // and never opens or closes the enclosing chunk.
        ArchiveWriter archive;
        archive.BeginCat();
        fill(archive);
        archive.EndChunk();
        Save(archive, name);
    }

    bool Found(uint32_t formType, uint32_t id) { return Target(id, formType) != 0; }
    // The id the object's sub-record points at (1 for an element of another
    // form type), or 0 when it is missing.
    uint32_t Target(uint32_t id, uint32_t formType = RsFourCC("ObFm")) {
        // The request carries the lock: LockResource fills in its data pointer, and the same
        // request is handed to UnlockResource.
        RsResourceRequest request{formType, id, nullptr, 0};
        if (RsResourceManager::LockResource(&request, nullptr) != 0)
            return 0;
        const uint8_t* object = static_cast<const uint8_t*>(request.data);
        // Read while the lock is held, as the object's memory is not to be used after the unlock.
        // The ids tested are all non-zero, so 0 is free to mean a failed lock.
        const uint32_t target =
            formType == RsFourCC("ObFm")
                ? RsReadU32(object + RsObjResIntGet(RS_OBJ_BASE)->GetElementSize() + 4)
                : 1;
        RsResourceManager::UnlockResource(&request);
        return target;
    }

    LevelTableEntry rows[1];
    LevelTableEntry rowA, rowB;
    R0HeapIndex heap = 0;
};

// Both archives hold objects 0 to 9. The first extension keeps them, the second gets the offset
// 10, one past the highest number before it, for its own ids and for those stored inside its
// objects.
TEST_F(RsExtensionTest, LaterLevelExtensionsAreRenumbered) {
    for (const char* name : {"a.qvr", "b.qvr"})
        SaveArchive(name, [](ArchiveWriter& archive) {
            archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
        });
    EXPECT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    EXPECT_EQ(RsResourceManager::LoadExtension("b.qvr", &rowB), 0);
    EXPECT_EQ(g_inits[0], 1);
    EXPECT_EQ(g_inits[1], 1);
    EXPECT_EQ(Target(kObjectIds + 3), kObjectIds + 4);   // the first keeps its numbers
    EXPECT_EQ(Target(kObjectIds + 13), kObjectIds + 14); // the second moves by 10, ids too
    // The second's object 9 wraps to its object 0, which now has number 10, not 0.
    EXPECT_EQ(Target(kObjectIds + 19), kObjectIds + 10);
    EXPECT_FALSE(Found(RsFourCC("ObFm"), kObjectIds + 20));
    EXPECT_FALSE(Found(RsFourCC("ObFm"), 0x00100003u)); // not the level's own records

    RsExtensionManager* manager = RsResourceManager::ExtensionManager();
    ASSERT_NE(manager, nullptr);
    // Numbers 9 and 10 are the two sides of the border between the extensions.
    EXPECT_EQ(manager->FindBindingRow(kObjectIds + 9), &rowA);
    EXPECT_EQ(manager->FindBindingRow(kObjectIds + 10), &rowB);
    EXPECT_EQ(manager->FindBindingRow(0x01920001u), &rowB); // "DtFm": the newest
    EXPECT_EQ(manager->FindBindingRow(kGlobalObjectIds), nullptr);
    // Remapping takes an id as the newest extension's archive has it, so 2 becomes 12. Ids without
    // bit 17 and ids of the global class come back unchanged.
    EXPECT_EQ(RsResourceManager::RemapResourceId(kObjectIds + 2, RsFourCC("ObFm")),
              kObjectIds + 12);
    EXPECT_EQ(RsResourceManager::RemapResourceId(0x00100002u, RsFourCC("ObFm")), 0x00100002u);
    EXPECT_EQ(RsResourceManager::RemapResourceId(kGlobalObjectIds + 2, RsFourCC("ObFm")),
              kGlobalObjectIds + 2);
}

// The first archive holds numbers 0xFFF8 to 0xFFFB, so the second moves by 0xFFFC. Its object 3
// lands on 0xFFFF, but the object 4 it points at would be 0x10000; carried into the upper half,
// that would turn 0x0012xxxx into 0x0013xxxx, another id altogether. The reference becomes
// RS_NO_RESOURCE instead.
TEST_F(RsExtensionTest, IdsMovedPastSixteenBitsAddressNothing) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0xFFF8, Objects(kObjectIds + 0xFFF8, 4));
    });
    SaveArchive("b.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", nullptr), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("b.qvr", nullptr), 0);
    EXPECT_EQ(Target(kObjectIds + 0xFFFC), kObjectIds + 0xFFFD);
    EXPECT_EQ(Target(kObjectIds + 0xFFFF), RS_NO_RESOURCE); // its object 4 is out of reach
}

// The ten level objects loaded first do not push the global ones along: global object 3 stays 3,
// and each class finds its own binding row.
TEST_F(RsExtensionTest, GlobalClassRecordsKeepTheirNumbers) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
    });
    SaveArchive("g.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), RS_CLASS_GLOBAL_KEPT, 0,
                           Objects(kGlobalObjectIds, 10));
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("g.qvr", &rowB), 0);
    EXPECT_EQ(Target(kGlobalObjectIds + 3), kGlobalObjectIds + 4);
    EXPECT_EQ(RsResourceManager::ExtensionManager()->FindBindingRow(kGlobalObjectIds + 3), &rowB);
    EXPECT_EQ(RsResourceManager::ExtensionManager()->FindBindingRow(kObjectIds + 3), &rowA);
}

// A repeated load reports success but runs no init, adds no objects and leaves the first row in
// place. A file that cannot be found gives an error, also without running the init.
TEST_F(RsExtensionTest, TheSameArchiveTwiceChangesNothing) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    EXPECT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowB), 0);
    EXPECT_EQ(g_inits[1], 0);
    EXPECT_FALSE(Found(RsFourCC("ObFm"), kObjectIds + 10));
    EXPECT_EQ(RsResourceManager::ExtensionManager()->FindBindingRow(kObjectIds + 3), &rowA);

    EXPECT_EQ(RsResourceManager::LoadExtension("missing.qvr", &rowB), -3001);
    EXPECT_EQ(g_inits[1], 0);
}

TEST_F(RsExtensionTest, NamesResolveToTheNewerExtension) {
    const uint32_t pond = UtDictKeyFromName("Pond");
    const uint32_t tree = UtDictKeyFromName("Tree");
    SaveArchive("a.qvr", [&](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
        // The table stores ids as the archive numbers them; they need the same offset as the
        // objects, so the second archive's 5 is returned as 15.
        archive.RawRecord("IdFm", Version("IdFm"), 0,
                          ArchiveNameTable({{pond, kObjectIds + 1}, {tree, kObjectIds + 2}}));
    });
    SaveArchive("b.qvr", [&](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
        archive.RawRecord("IdFm", Version("IdFm"), 0, ArchiveNameTable({{pond, kObjectIds + 5}}));
    });
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), RS_NO_RESOURCE);
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", nullptr), 0);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), kObjectIds + 1);
    ASSERT_EQ(RsResourceManager::LoadExtension("b.qvr", nullptr), 0);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Pond"), kObjectIds + 15); // remapped too
    // Only the first archive names it, so the search has to go on past the newest extension.
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Tree"), kObjectIds + 2);
}

// Scripts are numbered by public function: the first takes 0 to 2, the second 3 and 4, and a later
// level script would start at 5. The global script counts separately, from 0x80000000.
TEST_F(RsExtensionTest, ScriptsTakeBaseIdsAdvancedByTheirPublics) {
    const std::vector<uint8_t> three = Script(3);
    const std::vector<uint8_t> two = Script(2);
    SaveArchive("a.qvr", [&](ArchiveWriter& archive) {
        archive.RawRecord("ScFm", Version("ScFm"), 0, three);
    });
    SaveArchive("b.qvr", [&](ArchiveWriter& archive) {
        archive.RawRecord("ScFm", Version("ScFm"), 0, two);
    });
    SaveArchive("g.qvr", [&](ArchiveWriter& archive) {
        archive.RawRecord("ScFm", Version("ScFm"), RS_CLASS_GLOBAL_KEPT, two);
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", nullptr), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("b.qvr", nullptr), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("g.qvr", nullptr), 0);
    std::vector<uint32_t> bases;
    for (ScScriptNode* node = ScScriptingManager::ActiveLevel()->extensions; node != nullptr;
         node = node->next)
        bases.push_back(node->baseId);
    // The list runs from the newest extension to the oldest.
    EXPECT_EQ(bases, (std::vector<uint32_t>{0x80000000u, 3, 0}));
    // Number 4 less the base 3 is public 1 of the second script. Number 5 would be its public 2,
    // which it does not have.
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x00020004u), 0);  // the second's public 1
    EXPECT_EQ(ScScriptingManager::RunScript(nullptr, 0x00020005u), -1); // past its publics
    EXPECT_EQ(RsResourceManager::RemapResourceId(0x00020001u, RsFourCC("ScFm")),
              0x00020001u + 5); // the maps before the newest
}

// Objects and string table both have to disappear with the level, and the same archive must then
// load as new. If the record of loaded archives survived, the second load would be taken for a
// repeat and skip the init.
TEST_F(RsExtensionTest, AnExtensionLastsOneLevel) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 10));
        archive.RawRecord("StFm", Version("StFm"), 0, StringTable(9), true);
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    EXPECT_NE(RsStringTableGetEntry(0x00090000u), nullptr);
    EXPECT_TRUE(Found(RsFourCC("ObFm"), kObjectIds + 1));

    RsResourceManager::ShutDown(); // the level reset of a switch, before the heap goes
    EXPECT_EQ(RsResourceManager::ExtensionManager(), nullptr);
    EXPECT_EQ(RsStringTableGetEntry(0x00090000u), nullptr);
    EXPECT_FALSE(Found(RsFourCC("ObFm"), kObjectIds + 1));
    RsResourceRequest request{RsFourCC("ObFm"), kObjectIds + 1, nullptr, 0};
    // With the extension gone the id belongs to nothing, so unlocking it is an error and not a
    // crash.
    EXPECT_EQ(RsResourceManager::UnlockResource(&request), -3008);
    // ShutDown leaves the scripting level alone; it is reset and set up again on its own before
    // the next load.
    ScScriptingManager::ResetLevel();

    ASSERT_EQ(ScScriptingManager::SetupLevel(), 0); // level B's init loads it again
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    EXPECT_EQ(g_inits[0], 2);
    // No extension comes before it any more, so the offset is 0 again.
    EXPECT_EQ(Target(kObjectIds + 1), kObjectIds + 2);
    EXPECT_NE(RsStringTableGetEntry(0x00090000u), nullptr);
}

TEST_F(RsExtensionTest, TheLevelSwitchDeletesTheExtensions) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.RawRecord("StFm", Version("StFm"), 0, StringTable(9), true);
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    ASSERT_NE(RsResourceManager::ExtensionManager(), nullptr);
    RsResourceManager::ShutDown(); // the level switch's resource reset
    EXPECT_EQ(RsResourceManager::ExtensionManager(), nullptr);
    EXPECT_EQ(RsStringTableGetEntry(0x00090000u), nullptr);
}

TEST_F(RsExtensionTest, AFullStringRegistryEndsTheProcessing) {
    std::vector<uint8_t> filler = StringTable(1);
    // Prepared once; the loop below then registers the same buffer again and again, each time
    // taking a slot.
    ASSERT_GE(RsStringTablePrepare(filler.data(), uint32_t(filler.size())), 0);
    uint32_t taken = 0;
    // Ends at the first refusal, with the slot count as an upper bound so that it cannot run
    // forever.
    while (taken < RS_STRING_TABLE_SLOTS && RsStringTableRegister(filler.data()) == 0)
        ++taken;
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.RawRecord("StFm", Version("StFm"), 0, StringTable(9), true);
    });
    EXPECT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), -1);
    // The failure comes before the level init, which is therefore never called.
    EXPECT_EQ(g_inits[0], 0);
    // The registered pointers lead into a local vector, so they must all be out of the registry
    // before the test returns.
    while (RsStringTableUnregister(filler.data()) == 0) {
    }
}

// Each extension loads the archives of its own level record, not those of
// the first extension's.
TEST_F(RsExtensionTest, ListedArchivesComeFromTheExtensionsOwnLevelRecord) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("LvFm", Version("LvFm"), 0, 0, {LevelRecord(0, {"a2.qvr"})});
    });
    SaveArchive("a2.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 4));
    });
    // If the first extension's level record were used here, b2.qvr would never be read and "Frog"
    // would not be found.
    SaveArchive("b.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("LvFm", Version("LvFm"), 0, 0, {LevelRecord(0, {"a2.qvr", "b2.qvr"})});
    });
    SaveArchive("b2.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 4));
        archive.RawRecord("IdFm", Version("IdFm"), 0,
                          ArchiveNameTable({{UtDictKeyFromName("Frog"), kObjectIds + 1}}));
    });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    EXPECT_EQ(Target(kObjectIds + 3), kObjectIds + 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("b.qvr", &rowB), 0);
    // The second extension moves by the 4 objects of a2.qvr: object 3 becomes 7 and its wrapped
    // target 0 becomes 4.
    EXPECT_EQ(Target(kObjectIds + 7), kObjectIds + 4);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Frog"), kObjectIds + 5);
    EXPECT_EQ(g_inits[1], 1);
}

// A listed archive that cannot be read is the result; what was read is still
// processed.
TEST_F(RsExtensionTest, AMissingListedArchiveIsReported) {
    SaveArchive("a.qvr", [](ArchiveWriter& archive) {
        archive.FormRecord("LvFm", Version("LvFm"), 0, 0, {LevelRecord(0, {"missing.qvr"})});
        archive.FormRecord("ObFm", Version("ObFm"), 0, 0, Objects(kObjectIds, 2));
        archive.RawRecord("IdFm", Version("IdFm"), 0,
                          ArchiveNameTable({{UtDictKeyFromName("Frog"), kObjectIds + 1}}));
    });
    // The error of the listed file is returned, yet the names and objects of a.qvr itself work, so
    // a caller cannot take a negative result to mean that nothing was loaded.
    EXPECT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), -3001);
    EXPECT_EQ(RsResourceManager::GetResourceIDByName("Frog"), kObjectIds + 1);
    EXPECT_EQ(Target(kObjectIds + 1), kObjectIds + 0);
}

// Class-4 elements are read on first lock, long after their load: their ids
// still take the offsets of their own extension.
TEST_F(RsExtensionTest, RecordsOnDiskConvertWithTheirOwnOffsets) {
    for (const char* name : {"a.qvr", "b.qvr", "c.qvr"})
        SaveArchive(name, [](ArchiveWriter& archive) {
            archive.FormRecord("ObFm", Version("ObFm"), RS_CLASS_LEVEL_DISK, 0,
                               Objects(kDiskObjectIds, 5));
        });
    ASSERT_EQ(RsResourceManager::LoadExtension("a.qvr", &rowA), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("b.qvr", &rowB), 0);
    ASSERT_EQ(RsResourceManager::LoadExtension("c.qvr", nullptr), 0);
    // The offsets are 0, 5 and 10. Number 7 is the second archive's object 2, whose target 3
    // becomes 8; with the newest offset it would wrongly read 13. Number 14 is the third's object
    // 4, which wraps to 10.
    EXPECT_EQ(Target(kDiskObjectIds + 7), kDiskObjectIds + 8);
    EXPECT_EQ(Target(kDiskObjectIds + 2), kDiskObjectIds + 3);
    EXPECT_EQ(Target(kDiskObjectIds + 14), kDiskObjectIds + 10);
    RsExtensionManager* manager = RsResourceManager::ExtensionManager();
    EXPECT_EQ(manager->FindBindingRow(kDiskObjectIds + 7), &rowB);
    EXPECT_EQ(manager->FindBindingRow(kDiskObjectIds + 4), &rowA);
    // The third extension was loaded without a row, so its ids find none rather than that of an
    // older extension.
    EXPECT_EQ(manager->FindBindingRow(kDiskObjectIds + 12), nullptr);
}

} // namespace
