/*
 * Exercises the resource manager's font, mask, bitmap and native control services, plus a few
 * texture calls, against fake host fonts, windows and controls. Tests that need records write a
 * small archive, load it and look elements up by id, where the top bits select the kept or the
 * on-disk records and the low bits the element's index. Fonts and controls are listed in the slot
 * that belongs to the current heap, so a test picks a slot with R0MemSetCurrentHeap before it
 * creates, registers or deletes. The manager's state is static and shared, so the fixture resets
 * it before and after a test.
 */
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/r0_flash_item.h"
#include "engine/graphics/r0_font.h"
#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_native_control.h"
#include "engine/host/host_control_fake.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/render/pr_state.h"
#include "engine/util/r0_location.h"
#include "tests/engine/platform/rs_archive_test_util.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/mask_record_writer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

class RsServicesGraphicsTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(nullptr, 0, 0), 0);
        HostFontReset();
        GrCallLogStart();
    }
    void TearDown() override {
        // A test that stops early on a failed assertion can leave heap 1 or 2 current, so heap 0
        // is selected again before the manager is reset.
        R0MemSetCurrentHeap(0);
        RsResourceManager::Reset();
        // The count has to be read between the two resets. Several tests leave fonts undeleted on
        // purpose and rely on the manager's Reset to free them, and the fake's own reset must not
        // hide one that was missed.
        EXPECT_EQ(HostFontLiveCount(), 0u); // nothing outlives the slots
        HostFontReset();
    }
    // Global records: font records kept (class 8) and on disk (class 2),
    // masks on disk.
    void LoadRecords() {
        ArchiveWriter archive;
        archive.BeginCat();
        // The order inside a record gives the index: Arial with character set 1 becomes 0x80000000
        // and Comic with 3 becomes 0x80000001. Tahoma in the next record is on disk and so becomes
        // 0x20000000.
        archive.FormRecord(
            "FtFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0,
            {ArchiveBytes().FontRecord("Arial", 1), ArchiveBytes().FontRecord("Comic", 3)});
        archive.FormRecord("FtFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
                           {ArchiveBytes().FontRecord("Tahoma", 5)});
        // One mask, 3 pixels wide and 2 high. Its twelve data bytes come out as six pixels, so
        // creating a mask expands the data and does not merely copy it.
        archive.FormRecord(
            "MkFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
            {ArchiveBytes().Raw(MaskRecord(3, 2, {0, 3, 9, 8, 7, 0, 0, 0, 2, 6, 0, 1}, true))});
        archive.EndChunk();
        Save(archive);
        // In these tests 3002 is the result of a load that includes on-disk records; archives with
        // kept records alone give 0.
        ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 3002);
    }
    // The cache entry of element 0 of the on-disk record of a form type.
    const RsElementCache& DiskCache(const char* formType) {
        // The walk has no end check, so the form type must have an on-disk record in the loaded
        // archive. The first match is used, and the result is a reference to the live entry, so
        // lock counts read through it follow later calls.
        const RsFormRecord* node = RsResourceManager::EngineManager().DiskData().list;
        while (node->formType != RsFourCC(formType))
            node = node->next;
        return node->cache[0];
    }
    // The calls of one kind the graphics stand-ins were given.
    std::vector<GrLoggedCall> Calls(const char* what) {
        std::vector<GrLoggedCall> calls;
        for (const GrLoggedCall& call : GrCallLog())
            if (call.what == what)
                calls.push_back(call);
        return calls;
    }
    // The level heaps as a level switch leaves them: 1 active, 2 loading.
    void UseLevelHeaps() { RsResourceManager::SetLevelHeaps(1, 2); }
};

// The low digits count elements within the group, so kFont1 is the second kept font and kMask the
// first on-disk mask.
constexpr uint32_t kFont0 = 0x80000000u;
constexpr uint32_t kFont1 = 0x80000001u;
constexpr uint32_t kMask = 0x20000000u;

TEST_F(RsServicesGraphicsTest, FontRecordsAreLookedUpAndReleased) {
    LoadRecords();
    void* element = nullptr;
    // This overload returns a status and hands the element out through the pointer. The one
    // without the pointer returns the element itself, or null when it is missing.
    EXPECT_EQ(RsResourceManager::GetFont(kFont1, &element), 0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(RsReadU32(element), 3u); // the character set, in native order
    // Two lookups give the same address, so callers share the kept element and do not receive
    // copies.
    EXPECT_EQ(RsResourceManager::GetFont(kFont0), RsResourceManager::GetFont(kFont0));
    EXPECT_EQ(RsResourceManager::ReleaseFont(kFont1), 0);

    // Only indices 0 and 1 exist among the kept fonts. The failing lookup also clears the pointer,
    // which still held the Comic record from above.
    EXPECT_EQ(RsResourceManager::GetFont(0x80000007u, &element), -3008);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(RsResourceManager::GetFont(0x80000007u), nullptr);

    // An element on disk stays locked until the font record is released.
    EXPECT_EQ(RsResourceManager::GetFont(0x20000000u, &element), 0);
    EXPECT_EQ(RsReadU32(element), 5u);
    EXPECT_EQ(DiskCache("FtFm").lockCount, 1u);
    EXPECT_EQ(RsResourceManager::ReleaseFont(0x20000000u), 0);
    EXPECT_EQ(DiskCache("FtFm").lockCount, 0u);
    // Tahoma is the only font on disk, so index 1 is already out of range.
    EXPECT_EQ(RsResourceManager::GetFont(0x20000001u), nullptr);
}

// The moment of conversion decides how far the damage spreads. A kept record is converted during
// the load, so one bad element fails the load with -3010; an on-disk record is converted when it
// is looked up, so the load succeeds and the bad element alone is missing.
TEST_F(RsServicesGraphicsTest, TruncatedFontRecordsAreRefusedWhenRead) {
    // The old 8-byte records: a character set and no whole face name.
    const ArchiveBytes cut = ArchiveBytes().U32(1).U32(2);
    ArchiveWriter kept;
    kept.BeginCat();
    kept.FormRecord("FtFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 0, {cut});
    kept.EndChunk();
    Save(kept);
    EXPECT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), -3010);
    EXPECT_EQ(RsResourceManager::GetFont(kFont0), nullptr);

    // The second half needs an empty manager, so that nothing from the failed load can take part
    // in it.
    RsResourceManager::Reset();
    ASSERT_EQ(RsResourceManager::Init(nullptr, 0, 0), 0);
    ArchiveWriter disk;
    disk.BeginCat();
    disk.FormRecord("FtFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_DISK, 0,
                    {cut, ArchiveBytes().FontRecord("Arial", 7)});
    disk.EndChunk();
    Save(disk);
    ASSERT_EQ(RsResourceManager::LoadResourceFile("test.qvr"), 3002);
    // Starts out non-null, so the check below proves that the failing lookup cleared it.
    void* element = &element;
    // An element that fails its conversion is not there.
    EXPECT_EQ(RsResourceManager::GetFont(0x20000000u, &element), -3008);
    EXPECT_EQ(element, nullptr);
    // The failed lookup must give back any lock it took, because the caller has no element to
    // release.
    EXPECT_EQ(DiskCache("FtFm").lockCount, 0u);
    // Its neighbour reads whole.
    ASSERT_EQ(RsResourceManager::GetFont(0x20000001u, &element), 0);
    EXPECT_EQ(RsReadU32(element), 7u);
    EXPECT_EQ(RsResourceManager::ReleaseFont(0x20000001u), 0);
}

TEST_F(RsServicesGraphicsTest, AFontIsMadeFromItsRecordAndKeptInTheCallersSlot) {
    LoadRecords();
    void* record = RsResourceManager::GetFont(kFont0);
    R0Font* font = nullptr;
    ASSERT_EQ(RsResourceManager::CreateFont(record, 8, 16, 0x5, &font), 0);
    ASSERT_NE(font, nullptr);
    HostFontInfo info{};
    // The size and style come from the call, while the face name and character set come from the
    // record. Reading them back through the fake shows that both halves reached the host.
    ASSERT_TRUE(HostFontGetInfo(font->native, &info));
    EXPECT_EQ(info.spec.width, 8);
    EXPECT_EQ(info.spec.height, 16);
    EXPECT_EQ(info.spec.weight, HOST_FW_BOLD); // style bits 0 and 2
    EXPECT_FALSE(info.spec.italic);
    EXPECT_TRUE(info.spec.underline);
    EXPECT_EQ(info.face, "Arial"); // the record's face name and character set
    EXPECT_EQ(info.spec.charset, 1);
    EXPECT_FALSE(info.wide);
    // The handle record does not live in a level heap.
    EXPECT_EQ(R0MemGetBlockHeap(font), 0u);
    // No heap was selected in this test, so the caller's slot is the one for heap 0. Its entry
    // ties the font to the record it was made from.
    const RsLevelSlot& slot = RsResourceManager::CallerSlot();
    ASSERT_NE(slot.fonts, nullptr);
    EXPECT_EQ(slot.fonts->font, font);
    EXPECT_EQ(slot.fonts->record, record);

    // A negative width is accepted, unlike the zero width refused in the next test.
    R0Font* second = RsResourceManager::CreateFont(record, -12, 20, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(HostFontLiveCount(), 2u);
    EXPECT_EQ(RsResourceManager::DeleteFont(font), 0);
    // Deletion goes by the slot's list. The first call removed the entry, so the same pointer is
    // now unknown and gives -3, and the host font is not freed twice.
    EXPECT_EQ(RsResourceManager::DeleteFont(font), -3);
    EXPECT_EQ(HostFontLiveCount(), 1u);
    EXPECT_EQ(RsResourceManager::CallerSlot().fonts->font, second);
}

TEST_F(RsServicesGraphicsTest, BadFontArgumentsAndARefusingHostMakeNoFont) {
    LoadRecords();
    void* record = RsResourceManager::GetFont(kFont0);
    struct Case {
        const void* record;
        int32_t width, height;
    };
    for (const Case& c : {Case{nullptr, 8, 16}, Case{record, 0, 16}, Case{record, 8, 0}}) {
        // Seeded with a non-null value, so that a refused call has to be the one that clears it.
        R0Font* font = reinterpret_cast<R0Font*>(&record);
        EXPECT_EQ(RsResourceManager::CreateFont(c.record, c.width, c.height, 0, &font), -3);
        EXPECT_EQ(font, nullptr);
    }
    EXPECT_EQ(HostFontLiveCount(), 0u);

    // With valid arguments a refusal by the host gives -1, not the -3 of bad arguments. The empty
    // font list checked below shows that no half-made entry stays behind.
    HostFontSetRefuse(true);
    R0Font* font = nullptr;
    EXPECT_EQ(RsResourceManager::CreateFont(record, 8, 16, 0, &font), -1);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(RsResourceManager::CreateFont(record, 8, 16, 0), nullptr);
    HostFontSetRefuse(false);
    EXPECT_EQ(RsResourceManager::CallerSlot().fonts, nullptr);
    EXPECT_EQ(RsResourceManager::DeleteFont(nullptr), -3);
    EXPECT_EQ(RsResourceManager::CreateFont(record, 8, 16, 0, nullptr), -3);
    EXPECT_EQ(RsResourceManager::GetFont(kFont0, nullptr), -3);
    EXPECT_EQ(HostFontLiveCount(), 0u);
}

TEST_F(RsServicesGraphicsTest, WithoutMemoryNothingIsMadeOrKept) {
    LoadRecords();
    void* record = RsResourceManager::GetFont(kFont0);
    R0NativeControl control;
    int32_t fontResult = 0, controlResult = 0;
    R0Font* font = reinterpret_cast<R0Font*>(&record);
    // The results are carried out in locals and checked once memory is available again, so the
    // assertions do not run while heap 0 is exhausted.
    WithoutHeap0Memory([&] {
        fontResult = RsResourceManager::CreateFont(record, 8, 16, 0, &font);
        controlResult = RsResourceManager::RegisterNativeControl(&control);
    });
    EXPECT_EQ(fontResult, -4);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(controlResult, -4);
    // A host font without a record to own it could not be deleted later, so the failed call must
    // leave none alive.
    EXPECT_EQ(HostFontLiveCount(), 0u);
    EXPECT_EQ(RsResourceManager::CallerSlot().fonts, nullptr);
    EXPECT_EQ(RsResourceManager::CallerSlot().nativeControls, nullptr);
}

// The current heap decides which slot a call works on: heap 1 stands for the active level and heap
// 2 for the loading one. A font deleted from the wrong slot is refused with -3 and stays alive, so
// the live count holds at 2 until its owner's slot is current.
TEST_F(RsServicesGraphicsTest, EachSlotDeletesOnlyItsOwnFonts) {
    LoadRecords();
    UseLevelHeaps();
    void* record = RsResourceManager::GetFont(kFont0);
    R0MemSetCurrentHeap(1); // the active level
    R0Font* active = RsResourceManager::CreateFont(record, 8, 16, 0);
    R0MemSetCurrentHeap(2); // the level being loaded
    R0Font* loading = RsResourceManager::CreateFont(record, 8, 16, 0);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(RsResourceManager::DeleteFont(active), -3);
    R0MemSetCurrentHeap(1);
    EXPECT_EQ(RsResourceManager::DeleteFont(loading), -3);
    EXPECT_EQ(HostFontLiveCount(), 2u);
    EXPECT_EQ(RsResourceManager::DeleteFont(active), 0);
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(HostFontLiveCount(), 1u);
}

TEST_F(RsServicesGraphicsTest, ALevelResetFreesTheFontsLeftInItsMap) {
    LoadRecords();
    UseLevelHeaps();
    void* record = RsResourceManager::GetFont(kFont0);
    R0MemSetCurrentHeap(2);
    R0Font* first = RsResourceManager::CreateFont(record, 8, 16, 0);
    ASSERT_NE(RsResourceManager::CreateFont(record, 10, 20, 1), nullptr);
    ASSERT_NE(first, nullptr);
    // Taken while the font is alive, to show at the end that a handle to a freed font resolves to
    // null and not to stale memory.
    const uint32_t handle = R0HandleCreateFont(first);
    ASSERT_NE(handle, 0u);
    // The level heap goes first, as at a level switch; the slot follows.
    R0MemSetCurrentHeap(0);
    // The slot's reset still has to reach the host fonts after heap 2 is wiped. That works because
    // the font records live in heap 0, as the creation test checks.
    R0MemHeapReset(2);
    RsResourceManager::ResetLevelSlot(RsResourceManager::LoadingSlotIndex(), RS_NO_LEVEL);
    EXPECT_EQ(HostFontLiveCount(), 0u);
    EXPECT_EQ(RsResourceManager::LoadingSlot().fonts, nullptr);
    EXPECT_EQ(R0HandleResolveFont(handle), nullptr);
}

TEST_F(RsServicesGraphicsTest, MasksAreCopiedFromTheirRecord) {
    LoadRecords();
    R0Bitmap* first = RsResourceManager::CreateMask(kMask);
    R0Bitmap* second = RsResourceManager::CreateMask(kMask);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second); // a private copy each time
    EXPECT_NE(first->pixels, second->pixels);
    EXPECT_EQ(first->ownership, 3u);
    // The expected pixels are two rows of three: 9, 8, 7 and then 6, 6, 0.
    ASSERT_EQ(first->width, 3u);
    EXPECT_EQ(std::vector<uint8_t>(first->pixels, first->pixels + 6),
              (std::vector<uint8_t>{9, 8, 7, 6, 6, 0}));
    // The pixels are copied out, so the record is unlocked before CreateMask returns. An on-disk
    // font, in contrast, stays locked until its release.
    EXPECT_EQ(DiskCache("MkFm").lockCount, 0u);
    EXPECT_EQ(RsResourceManager::DeleteBitmap(first), nullptr);
    EXPECT_EQ(RsResourceManager::DeleteBitmap(second), nullptr);

    EXPECT_EQ(RsResourceManager::CreateMask(kMask + 1), nullptr);
    // The archive holds its mask on disk only, and an id for a kept record does not fall back to
    // it.
    EXPECT_EQ(RsResourceManager::CreateMask(0x80000000u), nullptr);
}

TEST_F(RsServicesGraphicsTest, BitmapsComeFromThePixelBufferLayer) {
    // Asks for 4 bits per pixel, yet the bitmap holds 8, and a row takes 11 bytes for its 10
    // pixels. Code that walks rows must step by rowBytes and not by the width.
    R0Bitmap* bitmap = RsResourceManager::CreateBitmap(10, 3, 4);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->bitsPerPixel, 8u);
    EXPECT_EQ(bitmap->rowBytes, 11u);
    EXPECT_EQ(RsResourceManager::DeleteBitmap(bitmap), nullptr);
    EXPECT_EQ(RsResourceManager::DeleteBitmap(nullptr), nullptr);
    // Multiplied in 32 bits, this width and height wrap round to 1, so the size has to be refused
    // before a tiny buffer is made for it.
    EXPECT_EQ(RsResourceManager::CreateBitmap(0xFFFFFFFFu, 0xFFFFFFFFu, 32), nullptr);
}

TEST_F(RsServicesGraphicsTest, TexturesByNameTakeAFinalZero) {
    // The texture loader's own tests load pictures on a device; here a
    // missing file, a name without a file part and an unknown kind give 0.
    EXPECT_EQ(R0TextureLoadFromFile(0x40000005u, "grass.png", 1), 0);
    EXPECT_EQ(R0TextureLoadFromFile(0x40000005u, "", 1), 0);
    // The file exists this time, so the failure cannot be put down to a missing file. The name
    // must not be findable afterwards either.
    SaveBytes({'B', 'M', 0, 0}, "grass.bmp");
    EXPECT_EQ(R0TextureLoadFromFile(0x40000005u, "grass.bmp", 3), 0);
    EXPECT_EQ(R0TextureFind("grass.bmp"), 0);
    // Without a render device nothing is made, and no entry is left.
    EXPECT_EQ(R0TextureCreateNamed("canvas", 64, 32, 5, 1), 0);
    EXPECT_EQ(R0TextureFind("canvas"), 0);
}

// A window for edit boxes to be children of.
HostWindow EditParent() {
    // More than one test calls this, and the window class may still be registered from an earlier
    // one. A fatal assertion cannot be used here because the function returns a value.
    if (HostWindowFindClass("EditParent") == nullptr) {
        EXPECT_EQ(HostWindowRegisterClass({"EditParent", nullptr, 0, 0, 0, 0}), 0);
    }
    // The caller owns the window and destroys it after the edit boxes inside it.
    return HostWindowCreate("EditParent", "", HOST_WS_POPUP, 0, 0, 0, 320, 200, 0);
}

TEST_F(RsServicesGraphicsTest, ShutDownDestroysTheActiveLevelsControlsByKind) {
    UseLevelHeaps();
    // Three plain controls for the cases where nothing may be destroyed: a kind other than edit,
    // media or Flash, one that is unregistered before the shutdown, and one that sits in the
    // loading slot.
    R0NativeControl odd{8}, gone{R0_NATIVE_EDIT}, elsewhere{R0_NATIVE_MEDIA};
    R0MemSetCurrentHeap(2);
    EXPECT_EQ(RsResourceManager::RegisterNativeControl(&elsewhere), 0); // the loading slot
    R0MemSetCurrentHeap(1);
    const HostWindow parent = EditParent();
    R0EditBox* edit = R0EditBoxCreate(0, 0, 0, 0, 99, 19, 0, parent);
    ASSERT_NE(edit, nullptr);
    // Copied now because the shutdown frees the edit box. The media and Flash window ids are saved
    // below for the same reason.
    const HostWindow editWindow = edit->window;
    ASSERT_NE(editWindow, 0u);
    // A movie and a Flash movie in windows of their own (media items register
    // themselves).
    HostControlReset();
    AxHostInit();
    const uint64_t renderWindow = PR_State.window.window;
    // Both movies are created while the render window is the test's parent window. The old value
    // goes back before the assertions, so a failed one cannot leave the shared state changed.
    PR_State.window.window = parent;
    sandbox.Tree().WriteFile("app/movie.swf", "x");
    const UtString movie("movie.swf");
    R0MediaItem* media = R0MediaItemCreate(0, 0, 0, 0, 9, 9, 0, nullptr);
    R0FlashItem* flash = R0FlashCreate(0, 0, 0, 0, 9, 9, R0_LOC_APPDIR_ID, &movie);
    PR_State.window.window = renderWindow;
    ASSERT_NE(media, nullptr);
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(media->player, nullptr);
    ASSERT_NE(flash->player, nullptr);
    const uint64_t mediaWindow = media->player->hostWindow;
    const uint64_t flashWindow = flash->player->hostWindow;
    // The edit box appears twice, and registering it again still succeeds. The media item is left
    // out because it is already in the list.
    for (R0NativeControl* control :
         {static_cast<R0NativeControl*>(edit), &odd, &gone, static_cast<R0NativeControl*>(flash),
          static_cast<R0NativeControl*>(edit)})
        EXPECT_EQ(RsResourceManager::RegisterNativeControl(control), 0);
    EXPECT_EQ(RsResourceManager::RegisterNativeControl(nullptr), -3);
    EXPECT_EQ(RsResourceManager::UnregisterNativeControl(&gone), 0);
    // Removing a control that is no longer listed also counts as success, so callers need not
    // track whether it was registered.
    EXPECT_EQ(RsResourceManager::UnregisterNativeControl(&gone), 0);

    // Heap 1 is still current here. The active slot's list ends up empty, while the control
    // registered under heap 2 stays listed.
    RsResourceManager::ShutDown();
    R0MemSetCurrentHeap(0);
    EXPECT_FALSE(HostWindowExists(editWindow)); // registered twice, destroyed once (ASan)
    HostControlWindowInfo info;
    EXPECT_FALSE(HostControlGetWindowInfo(mediaWindow, &info)); // closed
    EXPECT_FALSE(HostControlGetWindowInfo(flashWindow, &info)); // and freed (ASan)
    EXPECT_EQ(media->flags, 0u);                                // back in the pool
    HostControlReset();
    EXPECT_EQ(RsResourceManager::ActiveSlot().nativeControls, nullptr);
    EXPECT_NE(RsResourceManager::LoadingSlot().nativeControls, nullptr);
    HostWindowDestroy(parent);
}

TEST_F(RsServicesGraphicsTest, ALevelResetForgetsItsControlsWithoutDestroyingThem) {
    const HostWindow parent = EditParent();
    R0EditBox* edit = R0EditBoxCreate(0, 0, 0, 0, 99, 19, 0, parent);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(RsResourceManager::RegisterNativeControl(edit), 0);
    // A slot reset drops the list alone, in contrast to ShutDown, which destroys the controls. The
    // test therefore still owns the edit box and must destroy it below.
    RsResourceManager::ResetLevelSlot(RsResourceManager::CallerSlotIndex(), RS_NO_LEVEL);
    EXPECT_EQ(RsResourceManager::CallerSlot().nativeControls, nullptr);
    EXPECT_TRUE(HostWindowExists(edit->window));
    R0EditBoxDestroy(edit);
    HostWindowDestroy(parent);
}

TEST_F(RsServicesGraphicsTest, GlobalArchivesMayBeNamedInUtf16) {
    ArchiveWriter extra;
    // The 3 makes this element's index 3, so it is found as 0x80000003. The id is absent from the
    // main archive, and finding it proves that the named archive was loaded too.
    extra.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 3,
                     {ArchiveBytes().U32(5).Zeros(104)});
    Save(extra, "extra.qvr");
    for (bool riff : {false, true}) {
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(nullptr, 0, 0), 0);
        // The record's numbers must match the byte order of their container. RIFF is little-endian
        // and the other form big-endian, hence the inverted flag.
        ArchiveBytes level(!riff);
        // The flags and 28 zero bytes fill the 32 bytes of fixed fields; then come the number of
        // archive names, here 1, and the name itself.
        level.U32(RS_LEVEL_GLOBAL).Zeros(28).U32(1).StoredWideString(u"extra.qvr");
        ArchiveWriter archive;
        archive.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0, {level}, riff);
        Save(archive, "QVResource.qvr");
        EXPECT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), 0);
        RsResourceRequest request{RsFourCC("PhFm"), 0x80000003u, nullptr, 0};
        EXPECT_EQ(RsResourceManager::LockResource(&request, nullptr), 0) << "riff " << riff;
    }
}

TEST_F(RsServicesGraphicsTest, Utf16ArchiveNamesWithoutAnEightBitFormAreRefused) {
    ArchiveWriter extra;
    extra.FormRecord("PhFm", ArchiveVersion(1, 0), RS_CLASS_GLOBAL_KEPT, 3,
                     {ArchiveBytes().U32(5).Zeros(104)});
    // Both decoys exist so that a lossy conversion would be caught. Replacing the character by a
    // question mark finds the first file, and dropping it finds the second.
    Save(extra, "extra?.qvr");
    Save(extra, "extra.qvr");
    // The second name needs its explicit length of 10, since otherwise the string would end at the
    // embedded zero after two characters.
    for (const std::u16string& name :
         {std::u16string(u"extra\u4E2D.qvr"), std::u16string(u"ex\0tra.qvr", 10)}) {
        RsResourceManager::Reset();
        ASSERT_EQ(RsResourceManager::Init(nullptr, 0, 0), 0);
        ArchiveBytes level;
        level.U32(RS_LEVEL_GLOBAL).Zeros(28).U32(1).StoredWideString(name);
        ArchiveWriter archive;
        archive.FormRecord("LvFm", ArchiveVersion(2, 0), RS_CLASS_GLOBAL_KEPT, 0, {level});
        Save(archive, "QVResource.qvr");
        // The bad name fails the whole load, and the lookup below confirms that neither decoy was
        // opened in its place.
        EXPECT_EQ(RsResourceManager::LoadGlobalResources("QVResource.qvr"), -3001);
        RsResourceRequest request{RsFourCC("PhFm"), 0x80000003u, nullptr, 0};
        EXPECT_EQ(RsResourceManager::LockResource(&request, nullptr), -3008);
    }
}

} // namespace
