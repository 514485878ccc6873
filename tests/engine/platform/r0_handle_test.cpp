#include "engine/platform/r0_handle.h"

#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_memory.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/ob_base.h"
#include "engine/util/ut_dict.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Each test leaves the table as it found it.
class R0Handle : public ::testing::Test {
  protected:
    void SetUp() override { before_ = R0HandleCount(); }
    void TearDown() override {
        R0MemSetCurrentHeap(0);
        EXPECT_EQ(R0HandleCount(), before_);
    }
    uint32_t before_ = 0;
};

TEST_F(R0Handle, ResolvesOnlyItsClassOrABase) {
    ObBase object;
    UtDict dict;
    const int32_t texture = 7; // a texture is keyed by its table index
    uint32_t o = R0HandleCreateObject(&object);
    uint32_t d = R0HandleCreateDict(&dict);
    uint32_t t = R0HandleCreateTexture(texture);
    ASSERT_NE(o, 0u);
    ASSERT_NE(d, 0u);
    ASSERT_NE(t, 0u);
    EXPECT_GT(static_cast<int32_t>(o), 0);

    // A scene object is a dictionary: its dictionary part, not its address
    // taken for one. A dictionary is no scene object.
    EXPECT_EQ(R0HandleResolveObject(o), &object);
    EXPECT_EQ(R0HandleResolveDict(o), static_cast<UtDict*>(&object));
    EXPECT_EQ(R0HandleResolveDict(d), &dict);
    EXPECT_EQ(R0HandleResolveObject(d), nullptr);
    EXPECT_EQ(R0HandleResolveDict(t), nullptr);
    EXPECT_EQ(R0HandleResolveTexture(t), texture);
    EXPECT_EQ(R0HandleResolveTexture(d), 0);
    EXPECT_EQ(R0HandleCreateTexture(texture), t);
    EXPECT_EQ(R0HandleCreateTexture(0), 0u);
    EXPECT_EQ(R0HandleGetClass(o), R0_HANDLE_CLASS_OBJECT);
    EXPECT_TRUE(R0HandleClassIsA(R0_HANDLE_CLASS_OBJECT, R0_HANDLE_CLASS_DICT));
    EXPECT_FALSE(R0HandleClassIsA(R0_HANDLE_CLASS_DICT, R0_HANDLE_CLASS_OBJECT));
    EXPECT_FALSE(R0HandleClassIsA(R0_HANDLE_CLASS_TEXTURE, R0_HANDLE_CLASS_NONE));

    // What is written through the resolved dictionary is the object's.
    (*R0HandleResolveDict(o))[7].SetS32(41);
    EXPECT_EQ(object[7].GetS32(), 41);

    // One handle per object; the same address under another class is refused.
    EXPECT_EQ(R0HandleCreateObject(&object), o);
    EXPECT_EQ(R0HandleCreateFont(reinterpret_cast<R0Font*>(&dict)), 0u);
    EXPECT_EQ(R0HandleFind(&object), o);

    // None and garbage resolve to nothing, whatever the class asked.
    for (uint32_t bad : {0u, 0xFFFFFFFFu, o | 0x80000000u, o ^ (1u << 19), o + 1000}) {
        EXPECT_EQ(R0HandleResolveDict(bad), nullptr) << bad;
        EXPECT_EQ(R0HandleResolveObject(bad), nullptr) << bad;
        EXPECT_EQ(R0HandleGetClass(bad), R0_HANDLE_CLASS_NONE) << bad;
    }
    EXPECT_EQ(R0HandleCreateDict(nullptr), 0u);

    EXPECT_EQ(R0HandleRelease(o), 0);
    EXPECT_EQ(R0HandleRelease(o), -1);
    R0HandleReleaseObject(&dict);
    R0HandleReleaseObject(&dict);
    EXPECT_EQ(R0HandleRelease(t), 0);
    EXPECT_EQ(R0HandleFind(&object), 0u);
}

// Freeing a texture entry releases its handle: a stale handle never reaches
// the next texture in that entry.
TEST_F(R0Handle, AReleasedTextureIndexTakesItsHandleAlong) {
    const uint32_t first = R0HandleCreateTexture(3);
    ASSERT_NE(first, 0u);
    R0HandleReleaseTexture(3);
    EXPECT_EQ(R0HandleResolveTexture(first), 0);
    const uint32_t second = R0HandleCreateTexture(3);
    EXPECT_NE(second, first);
    EXPECT_EQ(R0HandleResolveTexture(second), 3);
    EXPECT_EQ(R0HandleResolveTexture(first), 0);
    R0HandleReleaseTexture(3);
    R0HandleReleaseTexture(3); // no handle: no effect
}

// Each class's resolver answers its own class only.
TEST_F(R0Handle, EachResolverTakesItsOwnClass) {
    UtDict dict;
    ObBase object;
    R0Font font;
    ClContactInfo contact(1);
    uint32_t handles[] = {R0HandleCreateDict(&dict), R0HandleCreateObject(&object),
                          R0HandleCreateTexture(4), R0HandleCreateFont(&font),
                          R0HandleCreateContact(&contact)};
    const struct {
        const char* name;
        bool (*resolves)(uint32_t);
        bool expected[5]; // dict, object, texture, font, contact
    } rows[] = {
        {"dict",
         [](uint32_t h) { return R0HandleResolveDict(h) != nullptr; },
         {true, true, false, false, false}},
        {"object",
         [](uint32_t h) { return R0HandleResolveObject(h) != nullptr; },
         {false, true, false, false, false}},
        {"texture",
         [](uint32_t h) { return R0HandleResolveTexture(h) != 0; },
         {false, false, true, false, false}},
        {"font",
         [](uint32_t h) { return R0HandleResolveFont(h) != nullptr; },
         {false, false, false, true, false}},
        {"contact",
         [](uint32_t h) { return R0HandleResolveContact(h) != nullptr; },
         {false, false, false, false, true}},
        {"item",
         [](uint32_t h) { return R0HandleResolveUiItem(h) != nullptr; },
         {false, false, false, false, false}},
        {"screen",
         [](uint32_t h) { return R0HandleResolveUiInterface(h) != nullptr; },
         {false, false, false, false, false}},
    };
    for (const auto& row : rows) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(row.resolves(handles[i]), row.expected[i]) << row.name << " " << i;
        }
    }
    for (uint32_t h : handles) {
        EXPECT_EQ(R0HandleRelease(h), 0);
    }
}

TEST_F(R0Handle, StaleHandlesNeverResolveEvenAfterManyReuses) {
    UtDict first, later;
    uint32_t stale = R0HandleCreateDict(&first);
    ASSERT_EQ(R0HandleRelease(stale), 0);
    std::set<uint32_t> seen = {stale};
    // More cycles than the generation counter has values.
    for (int i = 0; i < 5000; ++i) {
        uint32_t h = R0HandleCreateDict(&later);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(seen.insert(h).second) << "handle came back: " << h;
        EXPECT_EQ(R0HandleResolveDict(stale), nullptr);
        ASSERT_EQ(R0HandleRelease(h), 0);
    }
}

TEST_F(R0Handle, ResettingAHeapReleasesItsHandlesOnly) {
    ObBase global, level;
    UtDict other;
    R0MemSetCurrentHeap(0);
    uint32_t g = R0HandleCreateObject(&global);
    R0MemSetCurrentHeap(1);
    uint32_t l = R0HandleCreateObject(&level);
    R0MemSetCurrentHeap(2);
    uint32_t o = R0HandleCreateDict(&other);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(R0HandleCountInHeap(1), 1u);

    R0MemHeapReset(1);
    R0HandleReleaseHeap(7); // ignored
    EXPECT_EQ(R0HandleResolveObject(l), nullptr);
    EXPECT_EQ(R0HandleCountInHeap(1), 0u);
    EXPECT_EQ(R0HandleResolveObject(g), &global);
    EXPECT_EQ(R0HandleResolveDict(o), &other);
    // The object may be handed out again, under a new handle.
    uint32_t again = R0HandleCreateObject(&level);
    EXPECT_NE(again, l);
    EXPECT_EQ(R0HandleRelease(again), 0);
    EXPECT_EQ(R0HandleRelease(g), 0);
    EXPECT_EQ(R0HandleRelease(o), 0);
}

} // namespace
