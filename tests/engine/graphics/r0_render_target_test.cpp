// Render-target slots across a device reset, the camera's target record,
// locks and device contexts, the shared text texture and mip rebuilding.
#include "engine/graphics/r0_render_target.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_font_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/platform/r0_memory.h"
#include "engine/render/pr_shader.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/gr_call_log.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives render-target slots and the code that uses them on the fake render device, then checks
// the records left behind. A slot number leads to a slot record, its texture handle to a texture
// entry, and the entry to the device texture, so most checks walk that chain. Error codes reported
// on the way collect in this list, which a test compares whole or expects empty. SetUp needs the
// base fixture's device before it can take the screen record, and TearDown frees slots and
// surfaces before that device goes.
std::vector<int32_t> g_errors;
// The handler is a plain function without a context argument, so the codes have to live at file
// scope.
void KeepError(int32_t code) {
    g_errors.push_back(code);
}

class RenderTargetTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        PR_SetErrorHandler(KeepError);
        g_errors.clear();
        // Fills R0Device.screen, which the device-context and pixel-format tests read; TearDown
        // gives its surface back.
        R0GraphicsTakeScreenRecord();
    }
    void TearDown() override {
        R0TargetSlotFreeAll(1);
        R0TextTextureForget();
        // Both surfaces are references held by R0Device. They are released before the record is
        // overwritten with an empty one, which would otherwise lose the pointers and leave the
        // references counted.
        for (HostSurface** s : {&R0Device.savedBackBuffer, &R0Device.screen.surface})
            if (*s != nullptr)
                (*s)->Release();
        R0Device = R0DeviceState{};
        TextureDeviceTest::TearDown();
    }
    // Probes for a leftover lock by trying to take one: a refused lock counts as held. A lock that
    // succeeds is undone at once, so the probe itself leaves the surface as it was.
    static bool Locked(HostSurface* surface) {
        HostLockedRect locked{};
        if (HostFailed(surface->LockRect(&locked, nullptr, 0)))
            return true;
        surface->UnlockRect();
        return false;
    }
};

// Fills the table completely, so each later create or free has one possible outcome. Handles start
// at 1, which leaves 0 free to mean no slot.
TEST_F(RenderTargetTest, ThirtyOneSlotsAndTheNextCreateIsRefused) {
    std::vector<int32_t> slots;
    for (int i = 0; i < 31; ++i) {
        const std::string name = "Target" + std::to_string(i);
        slots.push_back(R0TargetSlotCreate(16, 16, name.c_str(), 0));
        ASSERT_EQ(slots.back(), i + 1);
    }
    EXPECT_EQ(R0TargetSlotCreate(16, 16, "One too many", 0), -1);
    const R0TargetSlot* slot = R0TargetSlotGet(5);
    ASSERT_NE(slot, nullptr);
    // inUse holds the key made from the name, not a plain flag. Slot 5 was made in the round with
    // i = 4, hence "Target4".
    EXPECT_EQ(slot->inUse, UtDictKeyFromName("Target4"));
    EXPECT_EQ(slot->kind, R0_TARGET_KIND_TEXTURE);
    const R0Texture* entry = R0TextureEntry(slot->texture);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, UtDictKeyFromName("Target4"));
    EXPECT_EQ(entry->levels, 1);
    EXPECT_EQ(entry->references, 1);
    EXPECT_EQ(entry->format, R0TextureFormatFromD3D(PR_State.devices.mode.adapterFormat));
    EXPECT_EQ(R0TargetSlotGet(0), nullptr);
    EXPECT_EQ(R0TargetSlotFree(5, 1), 0);
    // The first free returns 0; freeing a slot that is already free returns 1 and does no more
    // harm than that.
    EXPECT_EQ(R0TargetSlotFree(5, 1), 1);
    // Slot 5 is the one gap in a full table, so the new target must land there.
    EXPECT_EQ(R0TargetSlotCreate(16, 16, "Again", 0), 5);
}

TEST_F(RenderTargetTest, SlotsComeBackAfterAResetUnderTheSameHandles) {
    const int32_t shadow = R0TargetSlotCreate(64, 64, "R0_ShadowMap", 1);
    ASSERT_GT(shadow, 0);
    const int32_t surface = R0TargetSlotCreateSurface(-1, 32, 16, R0_PIXEL_FORMAT_R5G6B5, 1);
    ASSERT_GT(surface, 0);
    // This has to be a copy: the reset rewrites the slot record in place, and a reference would
    // show the new values on both sides of the comparison.
    const R0TargetSlot before = *R0TargetSlotGet(shadow);
    ASSERT_NE(before.depth, nullptr);
    EXPECT_EQ(R0SurfaceGetFormat(before.depth), uint32_t(HOST_FMT_D16));
    EXPECT_EQ(R0TargetSlotGet(surface)->kind, R0_TARGET_KIND_SURFACE);
    EXPECT_EQ(R0TargetSlotGet(surface)->format, uint32_t(R0_PIXEL_FORMAT_R5G6B5));
    // 5 + 6 + 5 bits make 16, so two bytes a pixel.
    EXPECT_EQ(R0TargetSlotGet(surface)->bytesPerPixel, 2);

    // The default-pool objects would hold the reset back: the slots let go
    // of them first and make them again afterwards.
    ASSERT_EQ(R0GraphicsResetDevice(), 0);
    const R0TargetSlot& after = *R0TargetSlotGet(shadow);
    // The texture handle survives although the device texture behind it is made anew, so holders
    // of the handle need not look it up again.
    EXPECT_EQ(after.texture, before.texture);
    EXPECT_EQ(after.inUse, UtDictKeyFromName("R0_ShadowMap"));
    EXPECT_NE(after.depth, nullptr);
    const R0Texture* entry = R0TextureEntry(after.texture);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->texture, nullptr);
    EXPECT_NE(R0TargetSlotGet(surface)->surface, nullptr);
    EXPECT_NE(R0TargetSlotGet(surface)->depth, nullptr);
    EXPECT_TRUE(g_errors.empty());
}

// Depth is the lesser part of a target: without it the slot stays usable and the failure goes to
// the error handler. Without the texture there is no target at all, and the create returns -1.
TEST_F(RenderTargetTest, AFailingDepthSurfaceIsReportedAndTheTargetKept) {
    HostRenderFailCall("CreateDepthStencilSurface", HOST_ERR_OUTOFVIDEOMEMORY);
    const int32_t slot = R0TargetSlotCreate(32, 32, "NoDepth", 1);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(R0TargetSlotGet(slot)->depth, nullptr);
    EXPECT_NE(R0TextureEntry(R0TargetSlotGet(slot)->texture), nullptr);
    // Comparing the whole list also proves that the failure was reported exactly once.
    EXPECT_EQ(g_errors, std::vector<int32_t>{-10});

    // A device that cannot make the texture gives -1 and no entry.
    HostRenderFailCall("CreateTexture", HOST_ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(R0TargetSlotCreate(32, 32, "Refused", 0), -1);
    EXPECT_EQ(R0TextureFindByKey(UtDictKeyFromName("Refused")), 0);
    // The refused target would have taken the next slot. A free slot still hands out its record,
    // with inUse at 0, so callers test that field and not the pointer.
    EXPECT_EQ(R0TargetSlotGet(slot + 1)->inUse, 0u);
}

TEST_F(RenderTargetTest, ACameraTargetLocksAndHandsOutContextsWithoutLeavingLocks) {
    const int32_t slot = R0TargetSlotCreate(8, 4, "CameraTexture", 0);
    R0RenderTarget target;
    // The target names its slot by number, so the camera reaches the texture through the slot
    // table and follows whatever that slot holds.
    target.slot = slot;
    R0Camera camera;
    camera.target = &target;
    EXPECT_EQ(R0CameraTargetGetTexture(&camera), R0TargetSlotGet(slot)->texture);
    R0LockedSurface lock{};
    ASSERT_EQ(R0CameraTargetLock(&camera, &lock), 0);
    EXPECT_EQ(lock.width, 8u);
    EXPECT_NE(lock.pixels, nullptr);
    R0CameraTargetUnlock(&lock);
    // Unlocking clears the surface in the lock record, which marks the record as no longer holding
    // anything.
    EXPECT_EQ(lock.surface, nullptr);

    // Its own surface instead of a slot: size and format from the record.
    R0RenderTarget own;
    // This surface belongs to the target record and not to the slot table, so the record's size
    // and format fields must be filled by hand below.
    ASSERT_EQ(Device()->CreateRenderTarget(6, 3, HOST_FMT_A8R8G8B8, 0, 0, 0, &own.surface),
              HOST_OK);
    own.width = 6;
    own.height = 3;
    own.bytesPerPixel = 4;
    own.format = R0_PIXEL_FORMAT_A8R8G8B8;
    R0Camera second;
    second.target = &own;
    EXPECT_EQ(R0CameraTargetGetTexture(&second), 0);
    ASSERT_EQ(R0CameraTargetLock(&second, &lock), 0);
    EXPECT_EQ(lock.height, 3u);
    // Six pixels of four bytes need 24 bytes a row. The device may pad rows, so the pitch can be
    // larger and must be used for stepping between them.
    EXPECT_GE(lock.pitch, 24u);
    EXPECT_EQ(lock.format, uint32_t(R0_PIXEL_FORMAT_A8R8G8B8));
    R0CameraTargetUnlock(&lock);
    EXPECT_FALSE(Locked(own.surface));

    // Device contexts of the screen, of the own surface and of the slot's texture.
    for (R0RenderTarget* t : {static_cast<R0RenderTarget*>(nullptr), &own, &target}) {
        // A null target stands for the screen. Each context is released before the next is asked
        // for, since an open one would keep its surface from being locked.
        EXPECT_NE(R0TargetGetDC(t), 0u);
        R0TargetReleaseDC(t);
    }
    EXPECT_FALSE(Locked(own.surface));
    EXPECT_FALSE(Locked(R0Device.screen.surface));
    HostSurface* level = nullptr;
    // GetSurfaceLevel adds a reference to the level, which is why it is released after the probe.
    ASSERT_EQ(R0TextureEntry(R0TargetSlotGet(slot)->texture)->texture->GetSurfaceLevel(0, &level),
              HOST_OK);
    EXPECT_FALSE(Locked(level));
    level->Release();
    R0TargetReleaseDC(&own); // nothing out: nothing happens

    // Freeing treats the two kinds of target differently: an own surface is let go and its pointer
    // cleared, while a slot target gives its slot back to the table, after which the camera has no
    // texture.
    R0CameraTargetFree(&second);
    EXPECT_EQ(own.surface, nullptr);
    R0CameraTargetFree(&camera);
    EXPECT_EQ(R0TargetSlotGet(slot)->inUse, 0u);
    EXPECT_EQ(R0CameraTargetGetTexture(&camera), 0);
}

TEST_F(RenderTargetTest, TheTextTextureDoublesUntilItHoldsAndStopsAtTheDevicesMaximum) {
    // Sizes go up in powers of two: a width of 200 needs 256 and a height of 20 needs 32.
    const int32_t handle = R0TextTextureEnsure(200, 20);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(R0TextureGetWidth(handle), 256u);
    EXPECT_EQ(R0TextureGetHeight(handle), 32u);
    EXPECT_EQ(R0TextureEntry(handle)->format, uint32_t(R0_PIXEL_FORMAT_R5G6B5));
    EXPECT_EQ(R0TextureEntry(handle)->levels, 1);
    EXPECT_EQ(R0TextureEntry(handle)->heap, 0);
    // A smaller request is already covered, so the texture keeps its size; it does not shrink
    // back.
    EXPECT_EQ(R0TextTextureEnsure(100, 10), handle);
    EXPECT_EQ(R0TextureGetWidth(handle), 256u);
    // 2048 texels at most on this device: a wider text is clipped.
    EXPECT_EQ(R0TextTextureEnsure(5000, 40), handle);
    EXPECT_EQ(R0TextureGetWidth(handle), 2048u);
    EXPECT_EQ(R0TextureGetHeight(handle), 64u);
    EXPECT_EQ(R0TextureFind("Temp16Texture"), handle);
    R0TextureRelease(handle);
}

TEST_F(RenderTargetTest, Level2DownsamplingAveragesFourByFourBlocks) {
    // Three levels: 8 x 8, 4 x 4 and 2 x 2.
    const int32_t handle = R0TextureCreate("Mips", 8, 8, R0_PIXEL_FORMAT_A8R8G8B8, 0, 3);
    R0LockedSurface lock{};
    ASSERT_EQ(R0TextureLock(handle, &lock), 0);
    // Red grows with x and green with y, so an average tells which texels went into it. Blue
    // splits the image at x = 4, and alpha differs in column 7 alone.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            R0PixelWrite(lock.format, lock.pixels + y * lock.pitch + 4 * x, int32_t(x * 16),
                         int32_t(y * 16), x < 4 ? 0 : 255, x == 7 ? 3 : 255);
    R0TextureUnlock(&lock);
    R0TextureRebuildMips(handle);
    HostTexture* texture = R0TextureEntry(handle)->texture;
    HostLockedRect locked{};
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, HOST_LOCK_READONLY), HOST_OK);
    int32_t r, g, b, a;
    R0PixelRead(R0_PIXEL_FORMAT_A8R8G8B8, static_cast<uint8_t*>(locked.bits), &r, &g, &b, &a);
    texture->UnlockRect(2);
    // The top-left 4 x 4 block: x and y from 0 to 3.
    EXPECT_EQ(r, (0 + 16 + 32 + 48) / 4);
    // 96 / 4 = 24 for both channels, which only a mean over all four columns and rows gives.
    EXPECT_EQ(g, (0 + 16 + 32 + 48) / 4);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 255);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, HOST_LOCK_READONLY), HOST_OK);
    // One row down and three texels in: texel (3, 1) of level 1, which covers columns 6 and 7 of
    // rows 2 and 3. Red is then 208 / 2 = 104, green 80 / 2 = 40 and alpha 516 / 4 = 129.
    R0PixelRead(R0_PIXEL_FORMAT_A8R8G8B8, static_cast<uint8_t*>(locked.bits) + locked.pitch + 4 * 3,
                &r, &g, &b, &a);
    texture->UnlockRect(1);
    EXPECT_EQ(r, (96 + 112) / 2);
    EXPECT_EQ(g, (32 + 48) / 2);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(a, (255 + 3) * 2 / 4); // two pixels of each alpha, truncated
    EXPECT_EQ(R0SurfaceDownsample(nullptr, nullptr, 2, 0), 0); // mode 0 changes nothing
}

} // namespace

namespace {

// SetUp has already taken the record. The back buffer's X8 layout is filed under the A8 pixel
// format, so both count as one format here.
TEST_F(RenderTargetTest, TheScreenRecordHoldsThePixelFormatOfTheBackBuffer) {
    // The 32-bit mode's back buffer is X8R8G8B8: pixel format 8.
    EXPECT_EQ(R0Device.screen.pixelFormat, int32_t(R0_PIXEL_FORMAT_A8R8G8B8));
}

TEST_F(RenderTargetTest, TextIsDrawnThroughTheTopLevelsContext) {
    HostFontReset();
    HostFontSetFixedMetrics(true); // cells of 8 x 16 pixels in the stock font
    const int32_t handle = R0TextureCreate("Label", 64, 16, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1);
    const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
    R0TextSetColors(white, red);
    UtString text("Hello");
    int32_t rect[4] = {0, 64, 0, 16};
    ASSERT_EQ(R0TextureDrawTextDevice(handle, &text, 2, 3, rect, R0_TEXT_OPAQUE), 0);
    R0LockedSurface lock{};
    ASSERT_EQ(R0TextureLock(handle, &lock), 0); // no context left out
    ASSERT_NE(lock.pixels, nullptr);
    int32_t r, g, b, a;
    // Five cells of 8 starting at x = 2 end at column 42, so column 50 lies beyond the letters but
    // inside the rectangle and shows the background alone.
    R0PixelRead(lock.format, lock.pixels + 5 * lock.pitch + 4 * 50, &r, &g, &b, &a);
    R0TextureUnlock(&lock);
    EXPECT_EQ(r, 255); // filled with the background first
    EXPECT_EQ(g, 0);
    ASSERT_EQ(HostTextLog().size(), 1u);

    int32_t measured[4] = {0, 0, 0, 0};
    ASSERT_EQ(R0TextureMeasureTextDevice(handle, &text, 0, 0, measured, R0_TEXT_OPAQUE), 0);
    EXPECT_EQ(measured[1], 40);
    EXPECT_EQ(measured[3], 16);
    const HostTextCall& last = HostTextLog().back();
    EXPECT_NE(last.format & HOST_DT_CALCRECT, 0u);
    EXPECT_EQ(last.backgroundMode, HOST_BK_TRANSPARENT); // measuring never fills
    EXPECT_EQ(R0TextureDrawTextDevice(0, &text, 0, 0, rect, 0), 1);
    // The text colours outlive the test, so white on black is put back for whatever runs next.
    const float black[4] = {1, 1, 1, 1}, back[4] = {0, 0, 0, 1};
    R0TextSetColors(black, back);
    HostFontReset();
}

TEST_F(RenderTargetTest, AnUploadedBlockBecomesTheEntrysTexture) {
    const int32_t handle = R0TextureMakeEntry("Uploaded", 8, 8);
    // The block must come from R0MemAlloc, because the upload takes it over and frees it; it must
    // not be touched afterwards.
    auto* block = static_cast<uint8_t*>(R0MemAlloc(8 * 8 * 4));
    for (int i = 0; i < 64; ++i) {
        block[4 * i] = 10;
        block[4 * i + 1] = 20;
        block[4 * i + 2] = 30;
        block[4 * i + 3] = 255;
    }
    ASSERT_EQ(R0TextureUpload(handle, block, 1), 0); // the block is freed
    const R0Texture* entry = R0TextureEntry(handle);
    ASSERT_NE(entry->texture, nullptr);
    EXPECT_GE(entry->levels, 1);
    EXPECT_NE(entry->bytesPerPixel, 0);
    EXPECT_EQ(R0TextureUpload(0, nullptr, 1), 1);
}

} // namespace

namespace {

TEST_F(RenderTargetTest, ALevelsTargetsGoWithItsHeapAndTheOthersStay) {
    // The heap current at creation is written into the texture entry and later decides which
    // R0TextureFreeAll removes it.
    R0MemSetCurrentHeap(1);
    const int32_t level = R0TargetSlotCreate(16, 16, "LevelTarget", 1);
    R0MemSetCurrentHeap(0);
    const int32_t kept = R0TargetSlotCreate(16, 16, "KeptTarget", 0);
    ASSERT_GT(level, 0);
    ASSERT_GT(kept, 0);
    const int32_t levelTexture = R0TargetSlotGet(level)->texture;
    EXPECT_EQ(R0TextureEntry(levelTexture)->heap, 1);
    R0MemSetCurrentHeap(1);
    // Frees the entries of heap 1 only. A slot whose texture goes must be emptied with it, depth
    // surface included, or it would keep a handle to a missing entry.
    R0TextureFreeAll();
    R0MemSetCurrentHeap(0);
    EXPECT_EQ(R0TargetSlotGet(level)->inUse, 0u);
    EXPECT_EQ(R0TargetSlotGet(level)->depth, nullptr);
    EXPECT_EQ(R0TextureEntry(levelTexture), nullptr);
    EXPECT_NE(R0TargetSlotGet(kept)->inUse, 0u);
    EXPECT_NE(R0TextureEntry(R0TargetSlotGet(kept)->texture), nullptr);
}

} // namespace

namespace {

TEST_F(RenderTargetTest, AFormatTheDeviceCannotRenderToIsRefused) {
    // A4R4G4B4 is a texture format of this device, not a display format.
    EXPECT_EQ(R0TargetSlotCreateSurface(-1, 16, 16, R0_PIXEL_FORMAT_R4G4B4A4, 0), -1);
    // A record outside the table, to reach the creating function directly. It asks for depth too,
    // and a refusal must leave neither surface behind.
    R0TargetSlot spare{};
    EXPECT_EQ(R0RenderTargetCreateSurface(&spare, 16, 16, R0_PIXEL_FORMAT_R4G4B4A4, 1), -1);
    EXPECT_EQ(spare.surface, nullptr);
    EXPECT_EQ(spare.depth, nullptr);
    EXPECT_EQ(R0TargetSlotGet(1)->inUse, 0u);
    // Sizes the slot record cannot hold, and no name.
    EXPECT_EQ(R0TargetSlotCreate(70000, 16, "Wide", 0), -1);
    EXPECT_EQ(R0TargetSlotCreate(16, 16, "", 0), -1);
    EXPECT_EQ(R0TargetSlotCreate(16, 16, nullptr, 0), -1);
    // Bad arguments are answered by the -1 alone; nothing goes to the error handler, unlike a
    // device call that fails.
    EXPECT_TRUE(g_errors.empty());
}

} // namespace
