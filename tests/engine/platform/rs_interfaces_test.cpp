// Interfaces made from "IfFm" records, item texts given later, and the
// script natives that reach these and the other resource services.
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_state.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_endian.h"
#include "engine/util/ut_key.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/native_caller.h"
#include "tests/support/trace_capture.h"

#include <functional>

namespace {

// Each constant names element 0 of its record. The tests reach other elements by setting low bits,
// so kObjects | 1 is the second "ObFm" element and kObjects | 9 lies past the two that SetUp
// writes.
constexpr uint32_t kObjects = 0x80100000u;     // kept global "ObFm" records
constexpr uint32_t kScreens = 0x21F00000u;     // global "IfFm" records on disk
constexpr uint32_t kKeptScreens = 0x81F00000u; // kept global "IfFm" records
constexpr uint32_t kDicts = 0x81900000u;       // kept global "DtFm" records
constexpr uint32_t kTextures = 0x81D00000u;    // kept global "TrFm" records
constexpr uint32_t kNameKey = 0x1234;

// An object element of the class with its base fields and zeros after them.
ArchiveBytes ObjectElement(uint16_t objectClass, uint16_t priority, bool bigEndian = true) {
    // The fields below fill 40 bytes, with the class in the first word and the priority at byte
    // 18. The loop then pads to the size the class itself reports, so a class without an
    // RsObjResInt must not be passed.
    ArchiveBytes element(bigEndian);
    element.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    element.U16(0).U16(priority).U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu);
    element.U32(0xFFFFFFFFu);
    while (element.Size() < RsObjResIntGet(objectClass)->GetElementSize())
        element.U32(0);
    return element;
}

// Item records; `data` = {flags, type id, priority, x, y} then zeros.
void ItemHeader(ArchiveBytes& b, uint16_t type, uint32_t flags, uint32_t typeId,
                uint32_t priority) {
    // The type and its padding make an 8-byte item header. The five words after it bring each item
    // to 28 bytes before its own data, the base of the offsets used in the tests below.
    b.U16(type).U16(0).Zeros(4);
    b.U32(flags).U32(typeId).U32(priority).U32(10).U32(20);
}
// The builder is taken by value, so a caller can pass one empty builder again and again just to
// choose the byte order. The result is 56 bytes, 28 of item and 28 of member, unless class data
// follows.
ArchiveBytes PlainItem(ArchiveBytes b, uint32_t typeId, uint32_t priority, uint32_t objectId,
                       uint16_t memberFlags = 0) {
    ItemHeader(b, RS_UI_ITEM, UI_ITEM_VISIBLE, typeId, priority);
    b.U32(objectId).U16(RS_OBJ_POSITION).U16(memberFlags).U32(0xFFFFFFFFu).U32(kNameKey);
    b.U32(0xFFFFFFFFu).U32(0).F32(0);
    if (memberFlags & RS_MEMBER_HAS_DATA) {
        // The member's class data is a whole object element without its header, in the byte order
        // of the item. Priority 9 differs from the 6 in the "ObFm" record, which lets a test tell
        // the two sources apart.
        ArchiveBytes own = ObjectElement(RS_OBJ_POSITION, 9, b.BigEndian());
        b.Raw(std::vector<uint8_t>(own.Bytes().begin() + RS_OBJECT_HEADER, own.Bytes().end()));
    }
    return b;
}
// A text (type 1) or edit (type 2) item with its text word stored 0.
ArchiveBytes TextItem(ArchiveBytes b, uint16_t type, uint32_t typeId, uint32_t priority,
                      const char* text, uint32_t flags = UI_ITEM_VISIBLE) {
    // The flag is set only when a string is stored, because a record whose flag and string
    // disagree is refused. The malformed list cases break this on purpose.
    ItemHeader(b, type, flags | (text != nullptr ? RS_UI_HAS_TEXT : 0), typeId, priority);
    // The text word of a text item lands at 28 + 4 + 64 = 96 and its fixed part ends at 100. An
    // edit item has one more word before it, so it ends at 104.
    b.U32(0xFFFFFFFFu).Zeros(64); // font id and the rest of the text data
    if (type == RS_UI_EDIT)
        b.U32(0);
    b.U32(0);
    if (text != nullptr)
        b.StoredString(text, 32);
    return b;
}

// The header takes nine words, so the first item starts at byte 36. The item count comes from the
// vector, and a test that needs a wrong count overwrites the first word afterwards.
ArchiveBytes Screen(uint32_t id, const std::vector<ArchiveBytes>& items) {
    ArchiveBytes screen;
    screen.U32(uint32_t(items.size())).U32(0).U32(0);
    // Flags, type id, native width and height, offset x and y.
    screen.U32(0x7).U32(id).U32(800).U32(600).U32(12).U32(uint32_t(-8));
    for (const ArchiveBytes& item : items)
        screen.Raw(item);
    return screen;
}

// The screen of most tests: an item showing a positioned object, a text, an
// edit control, an item whose object is no positioned object and one whose
// object record is missing.
ArchiveBytes MainScreen() {
    // The priorities 5, 1, 3, 4, 2 are out of order on purpose, so that the ordering check fails
    // if items are merely kept as stored. The items start at bytes 36, 92, 248, 352 and 408.
    ArchiveBytes b;
    return Screen(kScreens, {PlainItem(b, 11, 5, kObjects), TextItem(b, RS_UI_TEXT, 12, 1, "Hello"),
                             TextItem(b, RS_UI_EDIT, 13, 3, nullptr),
                             PlainItem(b, 14, 4, kObjects | 1), PlainItem(b, 15, 2, kObjects | 9)});
}

std::vector<uint8_t> DictRecord() {
    UtDict dict;
    dict[UtDictKeyFromName("dkLevel")].SetU32(42);
    uint32_t size = 0;
    // The record is written in big-endian order like the rest of the archive. It comes from the
    // engine's memory, so it is copied out and given back with R0MemFree.
    void* record = RsDictResCreate(dict, &g_UtEndianNToB, &size);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + size);
    R0MemFree(record);
    return bytes;
}

// It does nothing, because only its address matters: a test compares it with the initCallback of
// an object made through the binding.
void Init(ObBase*, int32_t) {}

// Builds a one-level manager and an archive with one record for each id range above, then loads
// it. Tests deriving from it can rely on the element numbers and instance ids starting afresh.
class RsInterfacesTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        // The value 77 and the callback are attached to the id kObjects, not to a screen. Finding
        // them on an object shown by an item proves that the item's object went through the
        // binding table.
        bindings[0] = ObjectBinding{kObjects, Init, nullptr, 77, nullptr};
        levels[0] = LevelTableEntry{0, nullptr, bindings, 1, nullptr, 0, nullptr, 0};
        ASSERT_EQ(RsResourceManager::Init(levels, 1, 0), 0);
        // The current heap is remembered so that TearDown can put it back, and heap 2 is handed to
        // the manager for its levels.
        heap = R0MemGetCurrentHeap();
        RsResourceManager::SetLevelHeaps(heap, 2);
        ArchiveWriter archive;
        archive.BeginCat();
        // Element 0 is a positioned object and element 1 only a base object, which an item cannot
        // show. The main screen refers to both.
        archive.FormRecord("ObFm", Version("ObFm"), RS_CLASS_GLOBAL_KEPT, 0,
                           {ObjectElement(RS_OBJ_POSITION, 6), ObjectElement(RS_OBJ_BASE, 0)});
        // Element 0 is the main screen and element 1 a screen without items. This is the one
        // on-disk record of the archive, which ScreenLocks relies on.
        archive.FormRecord("IfFm", Version("IfFm"), RS_CLASS_GLOBAL_DISK, 0,
                           {MainScreen(), Screen(kScreens | 1, {})});
        ArchiveBytes b;
        archive.FormRecord("IfFm", Version("IfFm"), RS_CLASS_GLOBAL_KEPT, 0,
                           {Screen(kKeptScreens, {PlainItem(b, 21, 0, kObjects, RS_MEMBER_HAS_DATA),
                                                  TextItem(b, RS_UI_TEXT, 22, 0, "Hi")})});
        ArchiveBytes dict;
        dict.Raw(DictRecord());
        archive.FormRecord("DtFm", Version("DtFm"), RS_CLASS_GLOBAL_KEPT, 0, {dict});
        // A stored texture of one 1 x 1 level of format 8.
        ArchiveBytes texture;
        // The 92 equals the bytes that precede the level data: 22 words and four single bytes. The
        // later 16 + 4 equals the level's 16-byte header and its one 4-byte pixel, so a change to
        // either part must change these numbers too.
        texture.U32(UtDictKeyFromName("stored")).U32(92);
        for (int i = 1; i < 10; ++i)
            texture.U32(0);
        texture.U32(16 + 4);
        for (int i = 1; i < 10; ++i)
            texture.U32(0);
        texture.U32(8).U8(4).U8(0).U8(0).U8(1);
        texture.U16(1).U16(1).U16(4).U16(4).U32(4).U32(21).U32(0xFFFFFFFFu);
        archive.FormRecord("TrFm", Version("TrFm"), RS_CLASS_GLOBAL_KEPT, 0, {texture});
        archive.EndChunk();
        Save(archive);
        ASSERT_GE(RsResourceManager::LoadResourceFile("test.qvr"), 0);
    }
    void TearDown() override {
        // The manager is reset before heap 2, since it was told to use that heap and may still
        // hold blocks in it.
        R0MemSetCurrentHeap(heap);
        RsResourceManager::Reset();
        R0MemHeapReset(2);
    }
    static uint32_t Version(const char* type) { return RsFormTypeGetVersion(RsFourCC(type)); }

    // Locks of the on-disk screen `number`.
    uint32_t ScreenLocks(uint32_t number) {
        // The head of the list is enough because the archive has a single on-disk record. Without
        // a node the result is 0xFFFFFFFF, which matches neither of the counts the tests expect.
        const RsFormRecord* node = RsResourceManager::EngineManager().DiskData().list;
        return node != nullptr ? node->cache[number].lockCount : 0xFFFFFFFFu;
    }
    // Kills (and so destroys) the objects the screen's items show.
    static void DropObjects(UiInterface* ui) {
        // The objects are found through the items, so this has to run before the screen is
        // deleted. Items that show no object are skipped.
        for (int32_t i = 0; i < ui->SizeOf(); ++i) {
            if (ObPosition* object = ui->GetItemAt(i)->GetObject())
                object->Kill();
        }
    }

    // Kept as members because the level entry points at the bindings and the manager is given the
    // level table, so both must outlive SetUp.
    ObjectBinding bindings[1];
    LevelTableEntry levels[1];
    R0HeapIndex heap = 0;
};

// An item that is neither a text nor an edit control gives an empty string, as does a null item,
// because both casts then fail.
std::string ItemText(UiItem* item) {
    UtString text;
    if (UiText* t = dynamic_cast<UiText*>(item))
        t->GetText(&text);
    else if (UiEditControl* e = dynamic_cast<UiEditControl*>(item))
        e->GetText(&text);
    return UtStrGetChars(text.Buffer());
}

TEST_F(RsInterfacesTest, ScreenWithItsItemsAndTheirObjects) {
    TraceCapture trace;
    UiInterface* ui = nullptr;
    // The second argument asks for room beyond the stored items: five items and 2 extra give the
    // capacity of 7 checked below.
    ASSERT_EQ(RsResourceManager::CreateUiInterface(kScreens, 2, &ui), 0);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ScreenLocks(0), 0u); // unlocked again
    EXPECT_EQ(ui->GetType(), int32_t(kScreens));
    // The header stores 0x7, so bit 2 must not reach the interface's flags.
    EXPECT_EQ(ui->flags, 3u); // bits 0 and 1 of the header's flags
    int32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    ui->GetNativeResolution(&width, &height);
    ui->GetOffset(&offsetX, &offsetY);
    EXPECT_EQ(std::vector<int32_t>({width, height, offsetX, offsetY}),
              std::vector<int32_t>({800, 600, 12, -8}));
    EXPECT_EQ(ui->SizeOf(), 5);
    EXPECT_EQ(ui->Capacity(), 7);
    // From the highest priority to the lowest.
    for (int32_t i = 1; i < ui->SizeOf(); ++i)
        EXPECT_GE(ui->GetItemAt(i - 1)->GetPriority(), ui->GetItemAt(i)->GetPriority());

    UiItem* plain = ui->GetItem(11);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetInterface(), ui);
    EXPECT_EQ(plain->GetPriority(), 5);
    int32_t x = 0, y = 0;
    plain->GetPosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    ObPosition* object = plain->GetObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetType(), kObjects);
    EXPECT_EQ(object->priority, 6);
    // The manager was reset in SetUp, so the first object made from a record gets instance number
    // 1.
    EXPECT_EQ(object->GetID(), RS_INSTANCE_MADE | 1);
    EXPECT_EQ(object->GetIDKey(), kNameKey);
    EXPECT_EQ(RsResourceManager::GetObject(object->GetID()), object);
    EXPECT_EQ(object->userValue, 77u); // the record's binding (a global id)
    EXPECT_EQ(object->initCallback, &Init);

    EXPECT_NE(dynamic_cast<UiText*>(ui->GetItem(12)), nullptr);
    EXPECT_EQ(ItemText(ui->GetItem(12)), "Hello");
    EXPECT_NE(dynamic_cast<UiEditControl*>(ui->GetItem(13)), nullptr);
    EXPECT_EQ(ItemText(ui->GetItem(13)), "");

    // Objects that cannot be shown are reported; their items stay, without.
    ASSERT_NE(ui->GetItem(14), nullptr);
    EXPECT_EQ(ui->GetItem(14)->GetObject(), nullptr);
    EXPECT_EQ(ui->GetItem(15)->GetObject(), nullptr);
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 2), nullptr);
    // The item types are printed in hexadecimal, so e and f are items 14 and 15. The lines are
    // compared before the second screen is made, since that reads the same two unusable objects
    // again.
    const std::vector<std::string> warnings = {
        "WARNING: RsResourceManager::ProcessUiItemList --> Unable to create object type 80100001 "
        "for UiItem type e.\n",
        "WARNING: RsResourceManager::ProcessUiItemList --> Unable to create object type 80100009 "
        "for UiItem type f.\n"};
    EXPECT_EQ(trace.Lines(), warnings);

    // A second screen from the same element: new items, a new instance (the
    // objects refused above took no instance id).
    UiInterface* again = RsResourceManager::CreateUiInterface(kScreens, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Capacity(), 5);
    // The first screen is still alive here, so its object keeps number 1 and the new one takes 2.
    EXPECT_EQ(again->GetItem(11)->GetObject()->GetID(), RS_INSTANCE_MADE | 2);
    DropObjects(again);
    delete again;
    DropObjects(ui);
    delete ui;
    EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | 1), nullptr);
}

TEST_F(RsInterfacesTest, ATextItemRecordGivesItsColoursFlagsAndRectangle) {
    // Native order: the header, {flags, type id, priority, x, y, font id,
    // width, height, style, text RGBA, background RGBA, text flags, top,
    // bottom, left, right}, the text word.
    std::vector<uint8_t> record(RS_UI_ITEM_HEADER + 88 + 4);
    // Offsets count from the end of the item header. Exactly four bytes are copied whatever the
    // argument's type, so each caller passes a 4-byte value, with a cast where a literal could
    // mislead.
    const auto put = [&](uint32_t at, auto value) {
        std::memcpy(record.data() + RS_UI_ITEM_HEADER + at, &value, 4);
    };
    const uint16_t type = RS_UI_TEXT;
    std::memcpy(record.data(), &type, 2);
    put(0, uint32_t(0x3));
    put(4, uint32_t(31));
    put(8, uint32_t(2));
    put(12, int32_t(40));
    put(16, int32_t(50));
    put(20, uint32_t(0xFFFFFFFFu)); // no font resource
    const float colours[8] = {0.25f, 0.5f, 0.75f, 0.5f, 1.0f, 0.0f, 0.5f, 0.25f};
    for (uint32_t i = 0; i < 8; ++i)
        put(36 + 4 * i, colours[i]);
    // One stored word carries three settings, which the item hands out separately as transparency,
    // clipping and alignment. The alignment getter must return the right-align bit alone, without
    // the other two.
    put(68, uint32_t(R0_CAMERA_TEXT_CLIP | R0_CAMERA_TEXT_OPAQUE | R0_CAMERA_TEXT_RIGHT));
    put(72, int32_t(3));  // top
    put(76, int32_t(22)); // bottom
    put(80, int32_t(5));  // left
    put(84, int32_t(64)); // right
    UiItem* item = nullptr;
    ASSERT_EQ(RsResourceManager::CreateUiItem(record.data(), uint32_t(record.size()), &item), 0);
    auto* text = dynamic_cast<UiText*>(item);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetType(), 31);
    EXPECT_EQ(text->flags, UI_ITEM_PIXEL_ALPHA | UI_ITEM_VISIBLE | UI_ITEM_CURSOR_INTERACTIVE);
    EXPECT_EQ(text->GetFontResourceId(), -1);
    EXPECT_EQ(text->GetFontStyle(), nullptr);
    float rgba[4];
    text->GetTextColor(rgba);
    // The stored alphas are 0.5 for the text and 0.25 for the background, yet both read back as
    // 1.0, because this record is flagged opaque.
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), std::vector<float>({0.25f, 0.5f, 0.75f, 1.0f}));
    text->GetBackgroundColor(rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), std::vector<float>({1.0f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(text->GetTransparency(), R0_CAMERA_TEXT_TRANS_NONE);
    EXPECT_EQ(text->GetClipping(), 1);
    EXPECT_EQ(text->GetAlignmentFlags(), uint32_t(R0_CAMERA_TEXT_RIGHT));
    int32_t top = 0, bottom = 0, left = 0, right = 0;
    text->GetRect(&top, &bottom, &left, &right);
    EXPECT_EQ(std::vector<int32_t>({top, bottom, left, right}),
              std::vector<int32_t>({3, 22, 5, 64}));
    // The item was made on its own and never added to an interface, so the test owns it.
    delete item;
}

TEST_F(RsInterfacesTest, MemberClassDataAndEmptyScreens) {
    UiInterface* ui = RsResourceManager::CreateUiInterface(kKeptScreens, 0);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->SizeOf(), 2);
    ObPosition* object = ui->GetItem(21)->GetObject();
    ASSERT_NE(object, nullptr);
    // The record of kObjects gives priority 6, so 9 can only come from the data stored with the
    // member.
    EXPECT_EQ(object->priority, 9); // the member's own class data
    EXPECT_EQ(ItemText(ui->GetItem(22)), "Hi");
    DropObjects(ui);
    delete ui;

    UiInterface* empty = nullptr;
    ASSERT_EQ(RsResourceManager::CreateUiInterface(kScreens | 1, 0, &empty), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->SizeOf(), 0);
    UiItem extra;
    // No items and no extra room give a capacity of 0. The refusal also matters for ownership,
    // since the item lives on the stack and the screen is deleted next.
    EXPECT_FALSE(empty->Add(&extra)); // no room asked
    delete empty;
}

TEST_F(RsInterfacesTest, AFailingScreenIsUnlockedAndLeavesNothing) {
    // Hold the on-disk element so that it can be spoilt after its conversion.
    RsResourceRequest held{RsFourCC("IfFm"), kScreens, nullptr, 0};
    ASSERT_EQ(RsResourceManager::LockResource(&held, nullptr), 0);
    uint8_t* element = static_cast<uint8_t*>(held.data);
    const uint32_t handles = R0HandleCount();
    // The sum is 248: the 36-byte header, a 56-byte plain item and a 156-byte text item. The type
    // read on the next line confirms it before anything is overwritten there.
    const uint32_t editAt = 36 + 56 + 156; // after the plain and the text item
    ASSERT_EQ(RsReadU16(element + editAt), RS_UI_EDIT);

    struct Case {
        const char* what;
        // Changes the held element in place, in native order because it has already been
        // converted. The loop undoes the change after each case.
        std::function<void()> spoil;
        uint32_t extra;
        int32_t result;
    };
    // The type cases fail at the third item, after an object has already been made for the first.
    // A count of 6 only fails once the five real items have been walked. In the last case 5 +
    // 0xFFFFFFFF would wrap to 4 in 32 bits, so the sum has to be refused.
    const Case cases[] = {
        {"unknown item type", [&] { RsWriteU16(element + editAt, 9); }, 0, -3005},
        {"media item", [&] { RsWriteU16(element + editAt, RS_UI_MEDIA); }, 0, -3005},
        {"item count past the element", [&] { RsWriteU32(element, 1000); }, 0, -3010},
        {"one item more than stored", [&] { RsWriteU32(element, 6); }, 0, -3010},
        {"room beyond any count", [] {}, 0xFFFFFFFFu, -3010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole element is saved and put back at the end of the pass, so that no case sees the
        // damage of the one before.
        const std::vector<uint8_t> kept(element, element + held.size);
        c.spoil();
        // A non-null start value shows that a failing call clears the pointer itself.
        UiInterface* ui = reinterpret_cast<UiInterface*>(1);
        EXPECT_EQ(RsResourceManager::CreateUiInterface(kScreens, c.extra, &ui), c.result);
        EXPECT_EQ(ui, nullptr);
        EXPECT_EQ(RsResourceManager::CreateUiInterface(kScreens, c.extra), nullptr);
        EXPECT_EQ(ScreenLocks(0), 1u); // only ours
        // The object of the first item went with the screen.
        for (uint32_t n = 1; n <= 4; ++n)
            EXPECT_EQ(RsResourceManager::GetObject(RS_INSTANCE_MADE | int32_t(n)), nullptr);
        // An equal count shows that the interface and items built before the failure gave their
        // handles back.
        EXPECT_EQ(R0HandleCount(), handles);
        std::memcpy(element, kept.data(), kept.size());
    }
    RsResourceManager::UnlockResource(&held);
    EXPECT_EQ(ScreenLocks(0), 0u);

    // Neither id has an element behind it. One form of the call reports this with null and the
    // other with the code -3008.
    EXPECT_EQ(RsResourceManager::CreateUiInterface(kScreens | 7, 0), nullptr);
    UiInterface* ui = nullptr;
    EXPECT_EQ(RsResourceManager::CreateUiInterface(kKeptScreens | 3, 0, &ui), -3008);
}

TEST_F(RsInterfacesTest, NoMemoryForTheScreen) {
    // Uses the kept screen, so the failure concerns building the interface and not fetching an
    // on-disk element.
    WithoutMemory([] {
        UiInterface* ui = reinterpret_cast<UiInterface*>(1);
        EXPECT_EQ(RsResourceManager::CreateUiInterface(kKeptScreens, 0, &ui), -4);
        EXPECT_EQ(ui, nullptr);
    });
}

// Item lists in native order, checked item by item.
class RsItemListTest : public ::testing::Test {
  protected:
    static std::vector<uint8_t> Native(const ArchiveBytes& bytes) { return bytes.Bytes(); }
    // A converted text item with its stored string: the text word set.
    static std::vector<uint8_t> ConvertedScreen(const std::vector<ArchiveBytes>& items) {
        std::vector<uint8_t> bytes = Screen(kKeptScreens, items).Bytes();
        // The conversion works in place and also fills in the text words, which the archive form
        // stores as 0. The check is not a fatal one because gtest allows those only in functions
        // returning void.
        EXPECT_EQ(RsInterfaceResConvert(bytes.data(), uint32_t(bytes.size()), &g_UtEndianBToN), 0);
        return bytes;
    }
};

TEST_F(RsItemListTest, MalformedListsFailCleanly) {
    const ArchiveBytes n(false); // native order on the test machine
    // A valid 104-byte item that opens each list, so that the failure always comes at the second
    // item.
    const std::vector<uint8_t> edit = TextItem(n, RS_UI_EDIT, 1, 0, nullptr).Bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bad;
        uint32_t count; // items in the list, the good edit item first
        int32_t result;
    };
    std::vector<uint8_t> flaggedNoString = TextItem(n, RS_UI_TEXT, 2, 0, nullptr).Bytes();
    // The flag word follows the 8-byte item header. Setting the flag here claims a text although
    // the text word is still 0.
    RsWriteU32(flaggedNoString.data() + 8, RS_UI_HAS_TEXT);
    std::vector<uint8_t> stringPastEnd = TextItem(n, RS_UI_TEXT, 2, 0, "Cut").Bytes();
    // The text word holds the distance from the item's start to its string, which is 100 for a
    // text item. The word is therefore right, and the cut after the 24-byte string header and 8 of
    // the 32 text bytes is the only fault.
    RsWriteU32(stringPastEnd.data() + 96, 100);
    stringPastEnd.resize(100 + 24 + 8);
    std::vector<uint8_t> wordElsewhere = TextItem(n, RS_UI_TEXT, 2, 0, "Odd").Bytes();
    // A value of 60 points inside the item's fixed part, not at the string that starts at 100.
    RsWriteU32(wordElsewhere.data() + 96, 60);
    std::vector<uint8_t> memberPastEnd = PlainItem(n, 3, 0, kObjects).Bytes();
    // Leaves 20 of the member's 28 bytes.
    memberPastEnd.resize(28 + 20);
    std::vector<uint8_t> memberDataPastEnd =
        PlainItem(n, 3, 0, kObjects, RS_MEMBER_HAS_DATA).Bytes();
    // The item and member parts are whole at 28 bytes each, but only 40 bytes of the class data
    // remain.
    memberDataPastEnd.resize(28 + 28 + 40);
    std::vector<uint8_t> memberBadClass = PlainItem(n, 3, 0, kObjects, RS_MEMBER_HAS_DATA).Bytes();
    // The member's class is the 16-bit value after its 4-byte object id, at byte 32 of the item.
    RsWriteU16(memberBadClass.data() + 28 + 4, 11);
    std::vector<uint8_t> unknown = edit;
    RsWriteU16(unknown.data(), 5);
    std::vector<uint8_t> flash = edit;
    RsWriteU16(flash.data(), RS_UI_SHOCKWAVE);
    const Case cases[] = {
        {"more items than bytes", {}, 2, -3010},
        {"item header cut", {0, 0, 0, 0}, 2, -3010},
        {"item data cut", std::vector<uint8_t>(edit.begin(), edit.begin() + 50), 2, -3010},
        {"string flag without string", flaggedNoString, 2, -3010},
        {"stored string past the list", stringPastEnd, 2, -3010},
        {"text word not at the string", wordElsewhere, 2, -3010},
        {"member past the list", memberPastEnd, 2, -3010},
        {"member class data past the list", memberDataPastEnd, 2, -3010},
        {"member class above 10", memberBadClass, 2, -3010},
        {"unknown item type", unknown, 2, -3005},
        {"Flash item", flash, 2, -3005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> list = edit;
        list.insert(list.end(), c.bad.begin(), c.bad.end());
        UiInterface ui;
        EXPECT_EQ(
            RsResourceManager::ProcessUiItemList(list.data(), c.count, &ui, uint32_t(list.size())),
            c.result);
        // A list that fails part way does not take back what it has added. Removing those items is
        // left to the caller, as CreateUiInterface does for its failing screens.
        EXPECT_EQ(ui.SizeOf(), 1); // the good item stays
    }

    // With room for one item, the second valid item is refused with -6, a different code from that
    // of a damaged list.
    UiInterface full(nullptr, 1);
    std::vector<uint8_t> two = edit;
    two.insert(two.end(), edit.begin(), edit.end());
    EXPECT_EQ(RsResourceManager::ProcessUiItemList(two.data(), 2, &full, uint32_t(two.size())), -6);
    EXPECT_EQ(full.SizeOf(), 1);
    EXPECT_EQ(RsResourceManager::ProcessUiItemList(two.data(), 2, nullptr, uint32_t(two.size())),
              -3);
    UiItem* item = reinterpret_cast<UiItem*>(1);
    EXPECT_EQ(RsResourceManager::CreateUiItem(unknown.data(), uint32_t(unknown.size()), &item),
              -3005);
    EXPECT_EQ(item, nullptr);
}

TEST_F(RsItemListTest, TextsGivenLaterStayOutOfTheRecord) {
    const ArchiveBytes b;
    std::vector<uint8_t> bytes = ConvertedScreen(
        {TextItem(b, RS_UI_TEXT, 1, 0, "Hello"), TextItem(b, RS_UI_EDIT, 2, 1, nullptr)});
    const std::vector<uint8_t> stored = bytes;
    uint8_t* item = bytes.data() + 36;
    const uint32_t list = uint32_t(bytes.size()) - 36;
    const RsUiItemInt* text = RsUiItemIntGet(RS_UI_TEXT);
    const RsUiItemInt* editInt = RsUiItemIntGet(RS_UI_EDIT);
    // The fixed part, the 24-byte string header and the 32 bytes reserved for the text make 156,
    // which is also where the edit item starts.
    ASSERT_EQ(text->GetRecordSize(item, list), 100u + 24 + 32);

    EXPECT_EQ(text->SetText(item, "World!", 6, R0_TEXT_ANSI), 0);
    const RsStringRecordHeader* given =
        static_cast<const RsStringRecordHeader*>(text->GetText(item));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->length, 6u);
    EXPECT_EQ(given->encoding, uint32_t(R0_TEXT_ANSI));
    // The characters follow the string header directly and end with a zero, which this conversion
    // relies on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(given + 1)), "World!");
    // The record keeps its bytes and its walk; the new text is elsewhere.
    EXPECT_EQ(bytes, stored);
    EXPECT_EQ(text->GetRecordSize(item, list), 100u + 24 + 32);
    UiInterface ui;
    ASSERT_EQ(RsResourceManager::ProcessUiItemList(item, 2, &ui, list), 0);
    EXPECT_EQ(ItemText(ui.GetItem(1)), "World!");

    UtString wide(u"Wide", R0_TEXT_UTF16);
    EXPECT_EQ(text->SetText(item, wide), 0);
    given = static_cast<const RsStringRecordHeader*>(text->GetText(item));
    EXPECT_EQ(given->encoding, uint32_t(R0_TEXT_UTF16));
    // The length counts bytes, not characters: four UTF-16 units make 8.
    EXPECT_EQ(given->length, 8u);

    // No text: the flag is cleared and the stored string no longer shown.
    EXPECT_EQ(text->SetText(item, nullptr, 0, R0_TEXT_ANSI), 0);
    EXPECT_EQ(text->GetText(item), nullptr);
    EXPECT_EQ(RsReadU32(item + 8) & RS_UI_HAS_TEXT, 0u);
    // The size must still include the stored string although its flag is now clear. Otherwise a
    // walk over the list would look for the edit item 56 bytes too early.
    EXPECT_EQ(text->GetRecordSize(item, list), 100u + 24 + 32);

    // The edit item after it takes a text too; refusals change nothing.
    uint8_t* edit = item + 156;
    // The encoding 7 is refused before the item is touched, so it still has no text afterwards.
    EXPECT_EQ(editInt->SetText(edit, "Type", 4, 7), -3);
    EXPECT_EQ(editInt->GetText(edit), nullptr);
    EXPECT_EQ(RsUiItemIntGet(RS_UI_ITEM)->SetText(edit, "No", 2, R0_TEXT_ANSI), -3);
    EXPECT_EQ(editInt->SetText(edit, "Type", 4, R0_TEXT_ANSI), 0);
    EXPECT_EQ(editInt->GetRecordSize(edit, list - 156), 104u);
    // The failed call does not keep the earlier text "Type": the item ends up with none and its
    // flag is cleared, so the two still agree.
    WithoutMemory([&] { EXPECT_EQ(editInt->SetText(edit, "Gone", 4, R0_TEXT_ANSI), -4); });
    EXPECT_EQ(editInt->GetText(edit), nullptr); // left without text
    EXPECT_EQ(RsReadU32(edit + 8) & RS_UI_HAS_TEXT, 0u);
}

// The natives that reach the resource services, with records behind them.
class RsResourceNativesTest : public RsInterfacesTest {
  protected:
    NativeCaller n_;
};

TEST_F(RsResourceNativesTest, InterfacesObjectsDictionariesAndTextures) {
    // The channel argument does not make room or place the screen.
    const int32_t u = n_.Call("UiInterfaceCreate", {int32_t(kScreens), 3});
    ASSERT_NE(u, 0);
    // Natives pass handles as integers. The handle is resolved here to check the interface itself
    // and to reach its objects for DropObjects.
    UiInterface* ui = R0HandleResolveUiInterface(uint32_t(u));
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Capacity(), 5);
    EXPECT_EQ(n_.Call("UiInterfaceSizeOf", {u}), 5);
    EXPECT_EQ(n_.Call("UiInterfaceGetType", {u}), int32_t(kScreens));
    EXPECT_EQ(n_.Call("UiInterfaceGetChannelID", {u}), -1);
    const int32_t text = n_.Call("UiInterfaceGetItem", {u, 12});
    ASSERT_NE(text, 0);
    EXPECT_EQ(n_.Call("UiItemGetType", {text}), 12);
    const int32_t plain = n_.Call("UiInterfaceGetItem", {u, 11});
    const int32_t object = n_.Call("UiItemGetObject", {plain});
    ASSERT_NE(object, 0);
    EXPECT_EQ(n_.Call("ObObjectGetID", {object}), RS_INSTANCE_MADE | 1);
    EXPECT_EQ(n_.Call("ObGetObject", {RS_INSTANCE_MADE | 1}), object);
    EXPECT_EQ(n_.Call("UiInterfaceCreate", {int32_t(kScreens | 7), 0}), 0);
    DropObjects(ui);
    EXPECT_EQ(n_.Call("UiInterfaceRemoveAndDelete", {u}), 0);
    // The handle died with the interface, so using it again gives -3 and does not reach freed
    // memory.
    EXPECT_EQ(n_.Call("UiInterfaceSizeOf", {u}), -3);

    // Both names must behave alike: a made object is found by its instance id until it is killed,
    // and a missing record gives 0.
    for (const char* name : {"ObObjectCreate", "RsResourceManagerCreateObject"}) {
        SCOPED_TRACE(name);
        const int32_t made = n_.Call(name, {int32_t(kObjects)});
        ASSERT_NE(made, 0);
        const int32_t id = n_.Call("ObObjectGetID", {made});
        EXPECT_EQ(id & RS_INSTANCE_MADE, RS_INSTANCE_MADE);
        EXPECT_EQ(n_.Call("ObGetObject", {id}), made);
        EXPECT_EQ(n_.Call("ObObjectGetType", {made}), int32_t(kObjects));
        ObBase* made_object = R0HandleResolveObject(uint32_t(made));
        made_object->Kill();
        EXPECT_EQ(n_.Call("ObGetObject", {id}), 0);
        EXPECT_EQ(n_.Call(name, {int32_t(kObjects | 9)}), 0);
    }

    const int32_t dict = n_.Call("UtDictCreate", {int32_t(kDicts)});
    ASSERT_NE(dict, 0);
    EXPECT_EQ(n_.Call("UtDictGetU32", {dict, int32_t(UtDictKeyFromName("dkLevel"))}), 42);
    EXPECT_EQ(n_.Call("UtDictDelete", {dict}), 0);
    // A missing record still gives an (empty) dictionary.
    const int32_t empty = n_.Call("UtDictCreate", {int32_t(kDicts | 5)});
    ASSERT_NE(empty, 0);
    EXPECT_EQ(n_.Call("UtDictHasKey", {empty, int32_t(UtDictKeyFromName("dkLevel"))}), 0);
    EXPECT_EQ(n_.Call("UtDictDelete", {empty}), 0);

    // The stored texture (written big-endian, converted when the archive
    // was read) becomes a device texture: a device is started for it.
    HostRenderResetHost();
    PR_Settings.color32 = 1;
    // The fake host needs no real window, so any values serve. The window, the initialisation and
    // the mode must come in this order before the texture is requested.
    PR_SetWindow(0x1234, 0x99);
    PR_Initialize(0);
    ASSERT_EQ(PR_SetMode(800, 600, 0), 1);
    const int32_t texture = n_.Call("RsResourceManagerCreateTexture", {int32_t(kTextures)});
    ASSERT_NE(texture, 0);
    EXPECT_EQ(R0TextureGetKey(R0HandleResolveTexture(uint32_t(texture))),
              UtDictKeyFromName("stored"));
    EXPECT_EQ(R0TextureGetWidth(R0HandleResolveTexture(uint32_t(texture))), 1u);
    const int32_t made = R0HandleResolveTexture(uint32_t(texture));
    ASSERT_NE(made, 0);
    // Deleting by the resolved texture also ends the script handle, which must resolve to 0
    // afterwards.
    RsResourceManager::DeleteTexture(made);
    EXPECT_EQ(R0HandleResolveTexture(uint32_t(texture)), 0); // the freed entry took it along
    EXPECT_EQ(n_.Call("RsResourceManagerCreateTexture", {int32_t(kTextures | 4)}), 0);
    PR_Shutdown();
    // The render state and settings are globals, so they are put back to their defaults for the
    // tests that run after this one.
    PR_State = PR_RenderState{};
    PR_Settings = PR_LayerSettings{};
    HostRenderResetHost();
}

} // namespace
