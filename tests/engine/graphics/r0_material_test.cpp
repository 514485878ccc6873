// The material table: slots, contexts, lookups, references, images and
// instances.
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_key.h"
#include "tests/support/material_entries.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Runs each test on a new table of three slots with heap 0 current. The table is global, so it is
// emptied before and after each test, and the heap that was current is put back.
struct MaterialTableTest : ::testing::Test {
    void SetUp() override {
        heap = R0MemGetCurrentHeap();
        // Heap 0 must be current before the shutdown, because on a level heap that call frees one
        // context and does not restart the table.
        R0MemSetCurrentHeap(0);
        R0MaterialTableShutdown(0);
        // The 3 is both the first size and the step by which a full table grows, small enough for
        // a test to fill.
        ASSERT_EQ(R0MaterialTableInit(3), 0);
    }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        R0MaterialTableShutdown(0);
        R0MemSetCurrentHeap(heap);
    }
    // Runs body with another heap current, since lookups and releases take their context from the
    // current heap. The result is stored before the heap is put back, so body has to return
    // something; callers with nothing to report return 0.
    template <typename F> static auto OnHeap(R0HeapIndex level, F body) {
        const R0HeapIndex saved = R0MemGetCurrentHeap();
        R0MemSetCurrentHeap(level);
        auto result = body();
        R0MemSetCurrentHeap(saved);
        return result;
    }
    static int32_t FindOn(R0HeapIndex level, const char* name) {
        return OnHeap(level, [&] { return R0MaterialFind(UtDictKeyFromName(name)); });
    }
    R0HeapIndex heap = 0;
};

// A lookup prefers the entry of the current heap's context and falls back to context 0. GRASS is
// in both: heap 2 finds its own in slot 0, while heaps 0 and 1 must pass over that slot and find
// the shared one in slot 1.
TEST_F(MaterialTableTest, FindSeesContextZeroEverywhereAndALevelsOwnOnlyOnItsHeap) {
    ASSERT_EQ(AddTestMaterial("GRASS", 2), 0);
    ASSERT_EQ(AddTestMaterial("GRASS", 0), 1);
    ASSERT_EQ(AddTestMaterial("STONE", 2), 2);
    for (R0HeapIndex level : {0, 1, 2})
        EXPECT_EQ(FindOn(level, "GRASS"), level == 2 ? 0 : 1) << int(level);
    EXPECT_EQ(FindOn(2, "STONE"), 2);
    // -14 means not found. STONE belongs to context 2 and has no shared entry to fall back on.
    EXPECT_EQ(FindOn(1, "STONE"), -14);
    EXPECT_EQ(FindOn(0, "STONE"), -14);
    EXPECT_EQ(FindOn(0, "grass"), -14); // keys are case-sensitive
    EXPECT_EQ(R0MaterialFind(0), -14);  // free slots are never found
    EXPECT_EQ(R0MaterialAt(1)->context, 0);
    EXPECT_EQ(R0MaterialAt(2)->context, 2);
    EXPECT_EQ(R0MaterialAt(1)->references, 1);
    EXPECT_EQ(R0MaterialAt(-1), nullptr);
    // The table has slots 0 to 2, so 3 is the first index past its end.
    EXPECT_EQ(R0MaterialAt(3), nullptr);
}

TEST_F(MaterialTableTest, AFullTableGrowsByItsStepAndFreeSlotsAreTakenFirst) {
    for (const char* name : {"A", "B", "C"})
        ASSERT_GE(AddTestMaterial(name), 0);
    EXPECT_EQ(R0Materials.count, 3);
    // The fourth entry finds the table full. It grows from 3 to 6 slots, the old entries keep
    // their indexes and the new one gets index 3.
    EXPECT_EQ(AddTestMaterial("D"), 3);
    EXPECT_EQ(R0Materials.count, 6);
    // The enlarged array has to be on heap 0: it holds entries of every context, and on a level
    // heap it would be lost when that heap is reset.
    EXPECT_EQ(R0MemGetBlockHeap(R0Materials.entries), 0u);
    // -16 reports that the last reference went and the slot was freed.
    EXPECT_EQ(R0MaterialRelease(1), -16);
    EXPECT_EQ(R0MaterialAt(1), nullptr);
    // Slot 1 is free again and is used before the untouched slots 4 and 5.
    EXPECT_EQ(AddTestMaterial("E"), 1);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("E")), 1);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("D")), 3);
    // An image whose key is 0 would sit in a slot that counts as free.
    PR_Material unnamed = TestMaterialEntry("");
    EXPECT_EQ(unnamed.nameKey, 0u);
    EXPECT_EQ(AddTestMaterial(unnamed), -1);
    EXPECT_EQ(R0MaterialAddEntry(nullptr), -1);
}

TEST_F(MaterialTableTest, AddEntryTakesTheImageAndSetsReferencesContextAndNextPass) {
    PR_Material entry = TestMaterialEntry("WATER");
    entry.kind = 0x204;
    entry.textures[0] = 7;
    entry.red = 10;
    // References, context and next-pass index describe a place in a running table, so the values
    // in the image are replaced: 9 becomes 1, 1 becomes the requested 2, and 5 becomes -1. The
    // next-pass key is kept as given.
    entry.references = 9;
    entry.context = 1;
    entry.nextPassIndex = 5;
    entry.nextPassKey = 0x1234;
    entry.vertexShader = reinterpret_cast<PR_VertexShader*>(&entry); // never stored
    const int32_t index = AddTestMaterial(entry, 2);
    ASSERT_GE(index, 0);
    const PR_Material* m = R0MaterialAt(index);
    EXPECT_STREQ(m->name, "WATER");
    EXPECT_EQ(m->kind, 0x204u);
    EXPECT_EQ(m->textures[0], 7);
    EXPECT_EQ(m->red, 10.0f);
    EXPECT_EQ(m->references, 1);
    EXPECT_EQ(m->context, 2);
    EXPECT_EQ(m->nextPassIndex, -1);
    EXPECT_EQ(m->nextPassKey, 0x1234u);
    EXPECT_EQ(m->vertexShader, nullptr);
}

// References are added by key but released by index. The first release goes from 2 to 1 and
// returns 0, the second frees the slot and returns -16.
TEST_F(MaterialTableTest, ReleasingTwiceFreesTheSlotOnce) {
    const uint32_t key = UtDictKeyFromName("ROCK");
    const int32_t index = AddTestMaterial("ROCK");
    EXPECT_EQ(R0MaterialAddRef(key), index);
    EXPECT_EQ(R0MaterialAt(index)->references, 2);
    EXPECT_EQ(R0MaterialAddRef(UtDictKeyFromName("SAND")), -14);
    EXPECT_EQ(R0MaterialRelease(index), 0);
    EXPECT_EQ(R0MaterialRelease(index), -16);
    EXPECT_EQ(R0MaterialFind(key), -14);
    // A key of 0 is what marks a slot as free.
    EXPECT_EQ(R0Materials.entries[index].nameKey, 0u);
    EXPECT_EQ(R0MaterialRelease(index), 0); // finds key 0
    // An index outside the table is ignored and also gives 0, so a result of 0 does not prove that
    // a reference was dropped.
    EXPECT_EQ(R0MaterialRelease(99), 0);
    EXPECT_EQ(R0MaterialRelease(-1), 0);
}

TEST_F(MaterialTableTest, ReleaseOnALevelHeapFreesOnlyItsContextAndKeepsIndexes) {
    ASSERT_EQ(AddTestMaterial("SKY", 0), 0);
    ASSERT_EQ(AddTestMaterial("TREE", 1), 1);
    ASSERT_EQ(AddTestMaterial("ROCK", 2), 2);
    OnHeap(1, [] {
        R0MaterialTableShutdown(1); // no restart away from heap 0
        return 0;
    });
    // Freed entries leave gaps and nothing moves up, so indexes held by other contexts stay valid.
    EXPECT_EQ(R0Materials.count, 3);
    EXPECT_EQ(FindOn(1, "TREE"), -14);
    EXPECT_EQ(FindOn(1, "SKY"), 0);
    EXPECT_EQ(FindOn(2, "ROCK"), 2);
    EXPECT_EQ(AddTestMaterial("LEAF", 1), 1); // the freed slot
    // This call takes no context and frees that of the current heap, here 2. LEAF in context 1 is
    // untouched.
    OnHeap(2, [] {
        R0MaterialTableRelease();
        return 0;
    });
    EXPECT_EQ(FindOn(2, "ROCK"), -14);
    EXPECT_EQ(FindOn(1, "LEAF"), 1);

    // A level heap's reset frees its context as its release does.
    R0MemHeapReset(1);
    EXPECT_EQ(FindOn(1, "LEAF"), -14);
    EXPECT_EQ(FindOn(1, "SKY"), 0);

    // Heap 0 is current again, so this time the whole table starts anew: SKY in context 0 goes as
    // well, and the size becomes the default step instead of 3.
    R0MaterialTableShutdown(1);
    EXPECT_EQ(R0Materials.count, R0_MATERIAL_TABLE_STEP); // restarted on heap 0
    EXPECT_EQ(FindOn(0, "SKY"), -14);
    // On heap 0 the release gives up the array itself. Lookups must then cope with having no
    // table, and they answer -14.
    R0MaterialTableRelease();
    EXPECT_EQ(R0Materials.entries, nullptr);
    EXPECT_EQ(R0MaterialFind(UtDictKeyFromName("SKY")), -14);
    EXPECT_EQ(R0MaterialFindByName("SKY"), -14);
}

// The name field has 128 bytes, one of them for the terminator, so a name is cut to 127 characters
// before its key is made. That is why 200 letters find the entry with 127, while a single one does
// not.
TEST_F(MaterialTableTest, FindByNameUpperCasesAndCutsTheName) {
    const std::string name(127, 'Q');
    const int32_t index = AddTestMaterial(name.c_str());
    EXPECT_EQ(R0MaterialFindByName("q"), -14);
    EXPECT_EQ(R0MaterialFindByName(std::string(127, 'q').c_str()), index);
    EXPECT_EQ(R0MaterialFindByName(std::string(200, 'q').c_str()), index);
    // An empty name has key 0, the mark of a free slot, and must not be found as one.
    EXPECT_EQ(R0MaterialFindByName(""), -14);
    EXPECT_EQ(R0MaterialFindByName(nullptr), -14);
}

// Pins the byte layout of stored material images. Nearly every field gets a value of its own, so
// that two swapped fields or a shifted offset show up. Moving a field in the image breaks reading
// of data already stored.
TEST(MaterialImageTest, FieldsSitAtTheirStoredOffsets) {
    PR_Material entry = TestMaterialEntry("LAYOUT");
    entry.kind = 65537;
    for (uint32_t s = 0; s < R0_MATERIAL_STAGES; ++s) {
        entry.textures[s] = int32_t(s + 1);
        entry.addressU[s] = 10 + s;
        entry.addressV[s] = 20 + s;
    }
    entry.red = 1, entry.green = 2, entry.blue = 3, entry.alpha = 4;
    entry.stageCount = 2;
    entry.specularRed = 5, entry.specularGreen = 6, entry.specularBlue = 7;
    entry.specularAlpha = 8;
    entry.specularPower = 9;
    entry.twoSided = 1;
    entry.nextPassIndex = -1;
    entry.lighting = 11;
    entry.colourVertex = 1;
    entry.transparent = 1;
    entry.alphaReference = 12;
    entry.shadeMode = 2;
    entry.references = 0x1234;
    entry.context = 2;
    entry.shadowSwitches = 3;
    entry.nextPassKey = 0xCAFEF00D;
    std::strcpy(entry.vertexShaderName, "Bend");
    // Set to something other than null so that the null read back further down means the pointer
    // was left out.
    entry.vertexShader = reinterpret_cast<PR_VertexShader*>(&entry);
    const std::vector<uint8_t> image = TestMaterialImage(entry);
    // Copies the bytes out, since reading the buffer through a cast pointer would break the
    // aliasing rules.
    auto u32 = [&](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, image.data() + offset, 4);
        return v;
    };
    auto f32 = [&](uint32_t offset) {
        float v;
        std::memcpy(&v, image.data() + offset, 4);
        return v;
    };
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data()), "LAYOUT");
    EXPECT_EQ(u32(128), 65537u);
    EXPECT_EQ(u32(132), 1u);
    // Textures start at 132 with four bytes each, so stage 6 is at 132 + 24 = 156 and holds 6 + 1
    // = 7.
    EXPECT_EQ(u32(156), 7u);
    EXPECT_EQ(f32(212), 1.0f);
    EXPECT_EQ(f32(224), 4.0f);
    EXPECT_EQ(image[228], 2);
    EXPECT_EQ(f32(252), 5.0f);
    EXPECT_EQ(f32(264), 8.0f);
    EXPECT_EQ(f32(284), 9.0f);
    EXPECT_EQ(image[288], 1);
    EXPECT_EQ(u32(492), 0xFFFFFFFFu);
    EXPECT_EQ(u32(568), 11u);
    EXPECT_EQ(image[572], 1);
    EXPECT_EQ(image[576], 1);
    EXPECT_EQ(u32(588), 12u);
    EXPECT_EQ(u32(600), 2u);
    EXPECT_EQ(u32(900), 10u);
    EXPECT_EQ(u32(904), 20u);
    // The two addressing modes of a stage sit side by side, and stages are 16 bytes apart: stage 6
    // has U at 996 and V at 1000.
    EXPECT_EQ(u32(900 + 16 * 6), 16u);
    EXPECT_EQ(u32(904 + 16 * 6), 26u);
    // The reference count takes the low 16 bits. The two bytes after it are the context and the
    // shadow switches, checked next.
    EXPECT_EQ(u32(1028) & 0xFFFF, 0x1234u);
    EXPECT_EQ(image[1030], 2);
    EXPECT_EQ(image[1031], 3);
    EXPECT_EQ(u32(1032), UtDictKeyFromName("LAYOUT"));
    EXPECT_EQ(u32(1036), 0xCAFEF00Du);
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 292), "Bend");

    PR_Material back{};
    R0MaterialReadImage(image.data(), &back);
    // Compares everything laid out before vertexShader in one go. A field placed after that
    // pointer would not be covered here.
    EXPECT_EQ(std::memcmp(&back, &entry, offsetof(PR_Material, vertexShader)), 0);
    EXPECT_EQ(back.vertexShader, nullptr); // pointers never travel in images

    // A stored name without its terminator stops at the field's end.
    std::vector<uint8_t> unterminated = image;
    std::memset(unterminated.data(), 'N', 128);
    R0MaterialReadImage(unterminated.data(), &back);
    EXPECT_EQ(std::strlen(back.name), 127u);
}

TEST_F(MaterialTableTest, InstancesWriteAndReadTheirEntry) {
    const std::string longName(200, 'L');
    // Creating an instance also adds its table entry. A name too long for the field is cut, not
    // refused.
    R0Material* cut = R0MaterialCreate(longName.c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(R0MaterialAt(cut->entryIndex)->name), 127u);
    R0Material* fits = R0MaterialCreate(std::string(127, 'F').c_str());
    EXPECT_EQ(std::string(R0MaterialAt(fits->entryIndex)->name), std::string(127, 'F'));
    R0MaterialDestroy(fits);

    // The key is made from the mixed-case name, whereas R0MaterialFindByName looks for the
    // upper-cased one and so would not find this entry.
    R0Material* m = R0MaterialCreate("Pond");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, 1u);
    EXPECT_EQ(m->ownsEntry, 1);
    // Points straight into the table's array, so it is good only while the table does not grow.
    // Here cut and m take two of the three slots and the view below adds none.
    PR_Material* entry = R0MaterialAt(m->entryIndex);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nameKey, UtDictKeyFromName("Pond")); // keyed as given
    EXPECT_EQ(entry->kind, 1u);
    EXPECT_EQ(entry->red, 255.0f);
    EXPECT_EQ(entry->alpha, 255.0f);
    EXPECT_EQ(entry->alphaReference, 1);

    m->vertexColours = 1;
    // An instance holds colours from 0 to 1 and its entry from 0 to 255: 0.5 is written as 127.5
    // and 0.25 as 63.75. Setting a colour also turns the vertex colours off.
    const float colour[4] = {0.5f, 0.25f, 1, 0.5f};
    R0MaterialSetColor(m, colour);
    EXPECT_EQ(m->vertexColours, 0);
    R0MaterialSetTexture(m, 42);
    R0MaterialSetTransparent(m, 1);
    EXPECT_EQ(R0MaterialIsTransparent(m), 1);
    m->specular[1] = 1;
    m->specularPower = 4;
    // With 0 as the last argument only the instance changes, and the entry follows at the next
    // R0MaterialWriteEntry. With 1 the type goes into the entry at once.
    R0MaterialSetType(m, 3, 0);
    EXPECT_EQ(entry->kind, 1u); // not asked into the entry
    R0MaterialWriteEntry(m);
    EXPECT_EQ(entry->kind, 3u);
    EXPECT_EQ(entry->textures[0], 42);
    EXPECT_EQ(entry->red, 127.5f);
    EXPECT_EQ(entry->green, 63.75f);
    EXPECT_EQ(entry->specularGreen, 255.0f);
    EXPECT_EQ(entry->specularPower, 4.0f);
    EXPECT_EQ(entry->transparent, 1);

    R0MaterialSetType(m, 65541, 1);
    EXPECT_EQ(entry->kind, 65541u);
    R0MaterialSetType(m, 2, 1); // wide types stay
    EXPECT_EQ(m->type, 65541u);
    EXPECT_EQ(entry->kind, 65541u);

    // Builds a second instance from the entry, turning 127.5 back into 0.5. It does not own the
    // entry, so destroying it leaves the entry in the table for m.
    R0Material* view = R0MaterialCreateFromIndex(m->entryIndex);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ownsEntry, 0);
    EXPECT_EQ(view->texture, 42);
    EXPECT_EQ(view->colour[0], 0.5f);
    EXPECT_EQ(view->colour[3], 0.5f);
    EXPECT_EQ(view->alphaBlending, 1);
    R0MaterialDestroy(view); // not owning: the entry stays
    EXPECT_NE(R0MaterialAt(m->entryIndex), nullptr);
    EXPECT_EQ(R0MaterialCreateFromIndex(77), nullptr);

    // The index is copied first, because m cannot be read once it is destroyed.
    const int32_t index = m->entryIndex;
    R0MaterialDestroy(m);
    EXPECT_EQ(R0MaterialAt(index), nullptr);
    R0MaterialDestroy(nullptr);

    // A model's list releases every material it names.
    R0Material listed[2] = {};
    listed[0].entryIndex = AddTestMaterial("ONE");
    listed[1].entryIndex = AddTestMaterial("TWO");
    // A second reference on TWO shows that the list gives up one reference for each material it
    // names: ONE is freed, TWO stays with 1.
    R0MaterialAddRef(UtDictKeyFromName("TWO"));
    const R0MaterialList list{2, listed, 0};
    R0MaterialReleaseList(&list);
    EXPECT_EQ(R0MaterialAt(listed[0].entryIndex), nullptr);
    EXPECT_EQ(R0MaterialAt(listed[1].entryIndex)->references, 1);
    R0MaterialDestroy(cut);
}

TEST(MaterialSkinTest, CurrentSkinAndBonesAreTheRenderingLayersState) {
    // Any address that is not null will do, as it is compared and not dereferenced.
    PR_Segment* bones = reinterpret_cast<PR_Segment*>(&R0Materials);
    R0CurrentBoneSegments = bones;
    EXPECT_EQ(PR_State.segments.currentBones, bones);
    // Put back to null so that no later code takes the made-up address for real bones.
    R0CurrentBoneSegments = nullptr;
    EXPECT_EQ(R0CurrentSkin, PR_State.segments.currentSkin);
}

} // namespace
