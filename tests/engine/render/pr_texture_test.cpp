/*
 * Runs the texture code against the fake host device: choosing a format, converting 8-bit and
 * 32-bit images, building smaller levels, locking surfaces and setting fog. A test shapes the
 * adapter first where it needs to, then starts the device, which fills the format table in
 * PR_State.textures. After that it sets formatRequest and the state palette, because the
 * conversions read both, and reads the result back texel by texel. Error codes reach g_handled
 * through the handler, and the fixture resets the shared state around each test.
 */
#include "pr_test_fixture.h"
#include "tests/support/host_exit_catcher.h"

#include "engine/host/host_process_fake.h"
#include "engine/host/host_render_device_fake.h"
#include "engine/render/pr_draw2d.h"
#include "engine/render/pr_texture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Kept at file scope because the layer reports to a plain function, which has no test object to
// write to. SetUp empties it so that no code carries over from an earlier test.
std::vector<int32_t> g_handled;
void RecordingHandler(int32_t code) {
    g_handled.push_back(code);
}

class PrTexture : public RenderLayerTest {
  protected:
    void SetUp() override {
        RenderLayerTest::SetUp();
        g_handled.clear();
    }
    static void StartDevice() { RenderLayerTest::StartDevice(RecordingHandler); }
    // Fills an 8-bit surface from a function of x and y. The device must be started first, since
    // allocation gives null without one, and the caller frees the surface.
    static HostSurface* MakeIndexed(int32_t w, int32_t h,
                                    const std::function<uint8_t(int32_t, int32_t)>& index) {
        HostSurface* surface = PR_AllocateSurface(w, h, HOST_FMT_P8);
        EXPECT_NE(surface, nullptr);
        int32_t pitch = 0;
        uint8_t* bits = PR_LockSurface(surface, &pitch);
        // Rows lie pitch bytes apart, and the pitch may exceed the width, so y * w + x would be
        // the wrong address.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bits[y * pitch + x] = index(x, y);
        PR_UnlockSurface(surface);
        return surface;
    }
    // Gives one texel as a raw number in the level's own format. The size comes from the level's
    // description, so formats of 1, 2 and 4 bytes all work. A short texel fills only the low bytes
    // of the zeroed value on a little-endian machine, so full red in 5-6-5 reads as 0xF800.
    static uint32_t Texel(HostTexture* texture, uint32_t level, int32_t x, int32_t y) {
        HostSurfaceDesc desc{};
        texture->GetLevelDesc(level, &desc);
        HostLockedRect locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), HOST_OK);
        uint32_t bytes = HostFormatBytes(desc.format), value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * bytes,
                    bytes);
        texture->UnlockRect(level);
        return value;
    }
};

std::vector<uint32_t> TableFormats() {
    std::vector<uint32_t> formats;
    for (int32_t i = 0; i < PR_State.textures.formatCount; ++i)
        formats.push_back(PR_State.textures.formats[i].format);
    return formats;
}

TEST_F(PrTexture, FormatSearchFindsTheDefaults) {
    StartDevice();
    // The index fields checked below are positions in this list, with -1 for a format the adapter
    // lacks.
    EXPECT_EQ(TableFormats(), (std::vector<uint32_t>{23, 25, 26, 21}));
    const PR_TexturesBlock& t = PR_State.textures;
    EXPECT_EQ(t.rgb565, 0);
    EXPECT_EQ(t.rgb555, 1);
    EXPECT_EQ(t.rgba4444, 2);
    EXPECT_EQ(t.rgba8888, 3);
    EXPECT_EQ(t.bits8, -1);
    EXPECT_EQ(t.formats[0].green, 6);
    EXPECT_EQ(t.formats[1].alpha, 1);

    // PR_State is not reset here, so the second start has to replace the table of the first:
    // rgba4444 goes from 2 to -1. The formats are set before the start because that is when the
    // table is filled.
    HostRenderResetHost();
    HostRenderAdapters()[0].hal.textureFormats = {HOST_FMT_A1R5G5B5, HOST_FMT_A8R8G8B8};
    StartDevice();
    EXPECT_EQ(PR_State.textures.rgb565, 0); // the A1R5G5B5 entry
    EXPECT_EQ(PR_State.textures.rgba4444, -1);
}

TEST_F(PrTexture, RequestsMapToFormatsAndPixelSizes) {
    StartDevice();
    const struct {
        int32_t request;
        int32_t code;
        uint32_t format;
        int32_t bytes;
    } cases[] = {
        {0, 0, HOST_FMT_R5G6B5, 2},     {2, 0, HOST_FMT_R5G6B5, 2},
        {1, 1, HOST_FMT_A1R5G5B5, 2},   {6, 4, HOST_FMT_A4R4G4B4, 2},
        {16, 16, HOST_FMT_A8R8G8B8, 4}, {11, 0, HOST_FMT_R5G6B5, 2}, // no 8-bit format
        {8, 0, HOST_FMT_R5G6B5, 2},     {40, 0, HOST_FMT_R5G6B5, 2},
    };
    // The returned code is not the request: 6 gives code 4, and 2 gives code 0. Requests that
    // can't be met, such as 11 and 40, end at code 0 too, here the 5-6-5 entry.
    for (const auto& c : cases) {
        PR_State.textures.formatRequest = c.request;
        uint32_t format = 0;
        int32_t bytes = 0;
        EXPECT_EQ(PR_ChooseTextureFormat(&format, &bytes), c.code) << c.request;
        EXPECT_EQ(format, c.format) << c.request;
        EXPECT_EQ(bytes, c.bytes) << c.request;
    }
}

TEST_F(PrTexture, FallbackToTheFirstEntryReportsItsOwnPixelSize) {
    HostRenderAdapters()[0].hal.textureFormats = {HOST_FMT_A8R8G8B8};
    StartDevice();
    PR_State.textures.formatRequest = 4; // no RGBA4444, no 8-bit format
    uint32_t format = 0;
    int32_t bytes = 0;
    // Code 0 meant a 2-byte format in the test above, but here it comes with 4 bytes. A caller
    // must therefore take the pixel size from bytes and not work it out from the code.
    EXPECT_EQ(PR_ChooseTextureFormat(&format, &bytes), 0);
    EXPECT_EQ(format, HOST_FMT_A8R8G8B8);
    EXPECT_EQ(bytes, 4);

    // A texture made that way holds whole 32-bit texels.
    HostSurface* surface = MakeIndexed(8, 8, [](int32_t, int32_t) { return uint8_t(5); });
    // Palette components run from 0 to 63, and 63 becomes 255. With full alpha, index 5 turns into
    // 0xFFFF0000.
    PR_State.textures.palette[5][0] = 63;
    int32_t levels = 0;
    HostTexture* texture = PR_ConvertTexture(surface, nullptr, 0, &levels);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Texel(texture, 0, 7, 7), 0xFFFF0000u);
    texture->Release();
    PR_FreeSurface(surface);
}

TEST_F(PrTexture, IndexedFirstEntryKeepsIndicesAndSetsTheDevicePalette) {
    HostRenderAdapters()[0].hal.textureFormats = {HOST_FMT_P8};
    StartDevice();
    uint32_t format = 0;
    int32_t bytes = 0;
    EXPECT_EQ(PR_ChooseTextureFormat(&format, &bytes), 0);
    EXPECT_EQ(format, HOST_FMT_P8);
    EXPECT_EQ(bytes, 1);
    uint8_t palette[768] = {};
    // Three components to an entry: 5 * 3 + 0 = 15 is the red of index 5.
    palette[15] = 63;
    HostSurface* surface =
        MakeIndexed(8, 8, [](int32_t x, int32_t) { return uint8_t(x == 2 ? 5 : 0); });
    HostTexture* texture = PR_ConvertTexture(surface, palette, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    // The texels are still the indices, so the colours must reach the device another way: as its
    // palette 0, scaled from 63 to 255 and made current.
    EXPECT_EQ(Texel(texture, 0, 2, 4), 5u);
    EXPECT_EQ(Texel(texture, 0, 3, 4), 0u);
    HostPaletteEntry entries[256];
    ASSERT_EQ(PR_State.current.device->GetPaletteEntries(0, entries), HOST_OK);
    EXPECT_EQ(entries[5].red, 255);
    EXPECT_EQ(entries[5].flags, 255);
    uint32_t current = 0;
    PR_State.current.device->GetCurrentTexturePalette(&current);
    EXPECT_EQ(current, 0u);
    texture->Release();
    PR_FreeSurface(surface);
}

TEST_F(PrTexture, MipMapCount) {
    const struct {
        int32_t w, h, count;
    } cases[] = {{256, 256, 5}, {1024, 1024, 5}, {16, 8, 1}, {16, 16, 2}, {9, 9, 2}, {8, 8, 1}};
    // The counts fit a rule of adding a level while the smaller side is above 8, up to five
    // levels. 16 x 16 gives 16 and 8, so two; 16 x 8 stops at one; 9 x 9 still gets a second; 1024
    // x 1024 gets no more than 256 x 256.
    for (const auto& c : cases)
        EXPECT_EQ(PR_MipMapCount(c.w, c.h), c.count) << c.w << "x" << c.h;
}

TEST_F(PrTexture, EightBitSurfaceThroughTheCurrentPalette) {
    StartDevice();
    uint8_t palette[768] = {};
    palette[15] = 63; // index 5 red in the image's palette too
    PR_State.textures.palette[5][0] = 63;
    HostSurface* surface = MakeIndexed(16, 16, [](int32_t, int32_t) { return uint8_t(5); });
    int32_t levels = 0;
    HostTexture* texture = PR_ConvertTexture(surface, palette, 0, &levels);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(levels, 2);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    // Red 63 becomes 31 in the top five bits: 31 << 11 = 0xF800. This colour comes from the state
    // palette, which is also why other tests can pass a null image palette.
    EXPECT_EQ(Texel(texture, 0, 0, 0), 0xF800u);
    EXPECT_EQ(Texel(texture, 0, 15, 15), 0xF800u);
    EXPECT_EQ(Texel(texture, 1, 7, 7), 0xF800u);
    texture->Release();
    PR_FreeSurface(surface);

    // 256 x 256 has 5 levels before the limit of 4.
    surface = MakeIndexed(256, 256, [](int32_t, int32_t) { return uint8_t(5); });
    texture = PR_ConvertTexture(surface, palette, 0, &levels);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(levels, 4);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    texture->Release();
    PR_FreeSurface(surface);
    EXPECT_TRUE(HostRenderErrors().empty()) << HostRenderErrors()[0].error;

    // A component above 63 counts as full, not as a wrapped byte.
    PR_State.textures.palette[5][0] = 200;
    surface = MakeIndexed(8, 8, [](int32_t, int32_t) { return uint8_t(5); });
    texture = PR_ConvertTexture(surface, palette, 0, &levels);
    ASSERT_NE(texture, nullptr);
    // Scaling 200 as if it were at most 63 goes far past 255, and keeping only the low byte would
    // give a dark red. The limit gives the same 0xF800 as 63.
    EXPECT_EQ(Texel(texture, 0, 3, 3), 0xF800u);
    texture->Release();
    PR_FreeSurface(surface);
}

TEST_F(PrTexture, BlackIsTransparentAndAlphaIsPacked) {
    StartDevice();
    PR_State.textures.formatRequest = 6; // RGBA4444
    PR_State.textures.palette[5][0] = 63;
    HostSurface* surface =
        MakeIndexed(8, 8, [](int32_t x, int32_t) { return uint8_t(x < 4 ? 0 : 5); });
    HostTexture* texture = PR_ConvertTexture(surface, nullptr, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    // Black gets alpha 0, so the whole texel is zero. Red gets full alpha, and with four bits to a
    // component that is F, F, 0, 0.
    EXPECT_EQ(Texel(texture, 0, 0, 0), 0x0000u);
    EXPECT_EQ(Texel(texture, 0, 5, 0), 0xFF00u);
    texture->Release();
    PR_FreeSurface(surface);
}

// Filtering blends the colour of transparent texels as well, so black ones beside an opaque shape
// would show as a dark rim. The conversion gives them a neighbour's colour and leaves their alpha
// bit clear.
TEST_F(PrTexture, TransparentEdgesTakeTheColourBesideThem) {
    StartDevice();
    PR_State.textures.formatRequest = 1; // RGB555: A1R5G5B5 here
    PR_State.textures.palette[5][0] = 63;
    PR_State.textures.palette[6][2] = 63;
    // Index 5 at (1, 1), index 6 at (3, 1), 0 elsewhere.
    HostSurface* surface = MakeIndexed(8, 8, [](int32_t x, int32_t y) {
        return uint8_t(y == 1 && x == 1 ? 5 : y == 1 && x == 3 ? 6 : 0);
    });
    HostTexture* texture = PR_ConvertTexture(surface, nullptr, 0, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Texel(texture, 0, 1, 1), 0xFC00u); // opaque red
    EXPECT_EQ(Texel(texture, 0, 0, 0), 0x7C00u); // red, still transparent
    // (2, 2) touches both (1, 1) and (3, 1) diagonally, so it shows which of the two wins. The
    // spread is one texel wide: (4, 0) is blue, while (5, 0) and (0, 3) stay zero.
    EXPECT_EQ(Texel(texture, 0, 2, 2), 0x001Fu); // blue came later and replaced red
    EXPECT_EQ(Texel(texture, 0, 4, 0), 0x001Fu);
    EXPECT_EQ(Texel(texture, 0, 5, 0), 0x0000u);
    EXPECT_EQ(Texel(texture, 0, 0, 3), 0x0000u);
    texture->Release();
    PR_FreeSurface(surface);
}

TEST_F(PrTexture, ThirtyTwoBitPixelsWithAveragedLevels) {
    StartDevice();
    PR_State.textures.formatRequest = 16;
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t* p = &pixels[(y * 16 + x) * 4];
            p[0] = x % 2 == 0 ? 200 : 100; // red alternates, so level 1 averages it
            p[1] = 0x20;
            p[2] = 0x30;
            p[3] = 0x80;
        }
    int32_t levels = 0;
    HostTexture* texture = PR_ConvertTexture32(pixels.data(), 16, 16, 0, &levels);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(levels, 2);
    // The source bytes are red, green, blue, alpha, but the texel is packed as alpha, red, green,
    // blue: 200 is C8 and goes into the second byte from the top.
    EXPECT_EQ(Texel(texture, 0, 0, 0), 0x80C82030u);
    EXPECT_EQ(Texel(texture, 0, 1, 0), 0x80642030u);
    // Each 2 x 2 block holds two 200s and two 100s, so the average is 150, or 0x96. Green, blue
    // and alpha are even and stay as they were.
    EXPECT_EQ(Texel(texture, 1, 3, 3), 0x80962030u);
    texture->Release();

    // The last argument switches averaging off, so level 2 takes one source pixel for each 4 x 4
    // block. Those lie in even columns, hence 200 and not 150. The caller frees the block.
    uint8_t* top = PR_MipMapCreate32(pixels.data(), 16, 16, 2, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top[0], 200);
    EXPECT_EQ(top[4], 200);
    PR_MemFree(top);
    // 16 >> 5 is 0, so there is no such level and nothing is made.
    EXPECT_EQ(PR_MipMapCreate32(pixels.data(), 16, 16, 5, 1), nullptr);
    EXPECT_EQ(PR_ConvertTexture32(nullptr, 16, 16, 0, &levels), nullptr);
}

TEST_F(PrTexture, IndexedMipMapsPickTheClosestColour) {
    StartDevice();
    uint8_t palette[768] = {};
    palette[3 * 1 + 0] = 60; // 1: bright red
    palette[3 * 2 + 0] = 30; // 2: half red
    // A 2 x 2 block of three 0s (black) and one 1: the average is red 15,
    // closest to entry 0 (distance 15) before entry 2 (15 as well): 0 wins.
    HostSurface* surface = MakeIndexed(4, 4, [](int32_t x, int32_t y) {
        if (x < 2 && y < 2)
            return uint8_t(x == 0 && y == 0 ? 1 : 0);
        return uint8_t(x < 2 ? 1 : 2);
    });
    HostSurface* mip = PR_MipMapCreate(surface, 1, 1, palette);
    ASSERT_NE(mip, nullptr);
    EXPECT_EQ(PR_GetSurfaceWidth(mip), 2);
    int32_t pitch = 0;
    uint8_t* bits = PR_LockSurface(mip, &pitch);
    // Entries 3 to 255 are black as well and just as near as entry 0, so the lowest index wins a
    // tie. The blocks read next are of one colour and keep their index.
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 2);
    EXPECT_EQ(bits[pitch], 1);
    PR_UnlockSurface(mip);
    PR_FreeSurface(mip);

    mip = PR_MipMapCreate(surface, 1, 0, palette);
    bits = PR_LockSurface(mip, &pitch);
    EXPECT_EQ(bits[0], 1); // the block's top-left pixel
    PR_UnlockSurface(mip);
    PR_FreeSurface(mip);
    // A 4 x 4 surface has no level 3, as 4 >> 3 is 0.
    EXPECT_EQ(PR_MipMapCreate(surface, 3, 1, palette), nullptr);
    EXPECT_EQ(PR_MipMapCreate(nullptr, 1, 1, palette), nullptr);
    PR_FreeSurface(surface);
}

TEST_F(PrTexture, SurfacesAndRefusals) {
    EXPECT_EQ(PR_AllocateSurface(16, 16, HOST_FMT_R5G6B5), nullptr); // no device yet
    StartDevice();
    EXPECT_EQ(PR_AllocateSurface(0, 16, HOST_FMT_R5G6B5), nullptr);
    EXPECT_EQ(PR_AllocateSurface(16, -1, HOST_FMT_R5G6B5), nullptr);
    EXPECT_EQ(PR_GetSurfaceWidth(nullptr), 0);
    EXPECT_EQ(PR_GetSurfaceHeight(nullptr), 0);
    EXPECT_EQ(PR_LockSurface(nullptr, nullptr), nullptr);
    HostSurface* surface = PR_AllocateSurface(12, 5, HOST_FMT_R5G6B5);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(PR_GetSurfaceWidth(surface), 12);
    EXPECT_EQ(PR_GetSurfaceHeight(surface), 5);
    int32_t pitch = 0;
    EXPECT_NE(PR_LockSurface(surface, &pitch), nullptr);
    // Twelve pixels of 2 bytes need at least 24 bytes a row; the host may pad the rows further.
    EXPECT_GE(pitch, 24);
    EXPECT_EQ(PR_LockSurface(surface, &pitch), nullptr); // already locked
    PR_UnlockSurface(surface);
    // Only 8-bit surfaces are converted as 8-bit images.
    EXPECT_EQ(PR_ConvertTexture(surface, nullptr, 0, nullptr), nullptr);
    PR_FreeSurface(surface);

    HostSurface* indexed = MakeIndexed(8, 8, [](int32_t, int32_t) { return uint8_t(1); });
    // Both calls convert to the same 2-byte format with the same palette number, 3. Only the debug
    // switch makes the number count.
    PR_Settings.debug = 1;
    EXPECT_EQ(PR_ConvertTexture(indexed, nullptr, 3, nullptr), nullptr); // no such palette
    PR_Settings.debug = 0;
    HostTexture* made =
        PR_ConvertTexture(indexed, nullptr, 3, nullptr); // not asked of a 2-byte format
    ASSERT_NE(made, nullptr);
    made->Release();
    HostRenderFailCall("CreateTexture", HOST_ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(PR_ConvertTexture(indexed, nullptr, 0, nullptr), nullptr);
    // A failed creation is reported as -10 and gives null. The list holds that one code, so the
    // refusals above never called the handler.
    EXPECT_EQ(g_handled, std::vector<int32_t>{-10});
    HostRenderFailCall("Texture::LockRect", HOST_ERR_INVALIDCALL);
    // A failed lock is not returned to the caller: it shows a message box and ends the process
    // with code 1, so the call has to run inside the exit catcher.
    EXPECT_EQ(CatchHostExit([&] { PR_ConvertTexture(indexed, nullptr, 0, nullptr); }), 1);
    EXPECT_EQ(HostMessageBoxLog().back().text, "Lock failed while loading surface.");
    PR_FreeSurface(indexed);
}

TEST_F(PrTexture, FogValuesAndStates) {
    StartDevice();
    // Starting the device may set states too; clearing the log makes the counts below cover the
    // fog calls alone.
    HostRenderClearCallLog();
    EXPECT_EQ(PR_SetFogRange(10.0f, 110.0f), HOST_OK);
    // 1 / (110 - 10) = 0.01.
    EXPECT_FLOAT_EQ(PR_State.textures.fogInverseRange, 0.01f);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGVERTEXMODE, HOST_FOG_LINEAR), 1u);
    uint32_t bits;
    float end = 110.0f;
    // A render state takes a 32-bit integer, so the float is passed as its bit pattern and not
    // converted to 110.
    std::memcpy(&bits, &end, 4);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGEND, bits), 1u);
    PR_SetFogRange(10.0f, 110.0f);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGEND), 1u); // cached

    // Equal start and end would divide by zero; the inverse is stored as 0 instead.
    PR_SetFogRange(50.0f, 50.0f);
    EXPECT_EQ(PR_State.textures.fogInverseRange, 0.0f);
    EXPECT_EQ(PR_State.textures.fogStart, 50.0f);

    EXPECT_EQ(PR_SetFogEnable(0), 0); // unchanged
    EXPECT_EQ(PR_SetFogEnable(1), HOST_OK);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState", HOST_RS_FOGENABLE, 1), 1u);

    // Without vertex fog only the values are kept.
    PR_State.devices.caps.fogVertex = 0;
    HostRenderClearCallLog();
    PR_SetFogRange(1.0f, 3.0f);
    PR_SetFogEnable(0);
    EXPECT_FLOAT_EQ(PR_State.textures.fogInverseRange, 0.5f);
    EXPECT_EQ(HostRenderCountCalls("SetRenderState"), 0u);
}

} // namespace
