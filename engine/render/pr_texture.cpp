// Texture formats and turning images into textures with their mipmaps.
#include "engine/render/pr_texture.h"

#include "engine/render/pr_core.h"
#include "engine/render/pr_draw2d.h"

#include <cstring>
#include <vector>

// Lists the texture formats the device accepts, picks one for the current request and turns 8-bit
// or 32-bit images into managed textures with mipmaps. PR_FindTextureFormats has to run before a
// conversion, because PR_ChooseTextureFormat reads the table and slot indices it leaves in
// PR_State.textures. Both converters then follow the same path: choose a format, limit the level
// count, create the texture, and for each level reduce the full-size image, turn it into Rgba
// pixels and pack those into the locked level.
PR_TextureFormat PR_TextureFormatOf(uint32_t format) {
    // format, palette, red, blue, green, index, alpha
    switch (format) {
    case HOST_FMT_R8G8B8:
        return {format, 0, 8, 8, 8, 0, 0};
    case HOST_FMT_A8R8G8B8:
        return {format, 0, 8, 8, 8, 0, 8};
    case HOST_FMT_R5G6B5:
        // Blue comes before green in the record, so 5-6-5 is written 5, 5, 6.
        return {format, 0, 5, 5, 6, 0, 0};
    case HOST_FMT_A1R5G5B5:
        return {format, 0, 5, 5, 5, 0, 1};
    case HOST_FMT_A4R4G4B4:
        return {format, 0, 4, 4, 4, 0, 4};
    case HOST_FMT_R3G3B2:
        return {format, 0, 3, 2, 3, 0, 0};
    case HOST_FMT_A8R3G3B2:
        return {format, 0, 3, 2, 3, 0, 8};
    case HOST_FMT_P8:
    case HOST_FMT_A8P8:
        return {format, 1, 0, 0, 0, 8, 0};
    default:
        return {format, 0, 0, 0, 0, 0, 0};
    }
}

void PR_FindTextureFormats() {
    static const uint32_t kProbe[17] = {23, 25, 27, 29, 26, 0,  0,  50, 28,
                                        52, 51, 41, 40, 61, 62, 60, 21};
    PR_TexturesBlock& t = PR_State.textures;
    PR_DevicesBlock& d = PR_State.devices;
    HostRenderSystem* d3d = PR_State.current.d3d;
    t.formatCount = 0;
    int32_t named = d.selection[0] >= 0 && d.selection[0] < 10 ? d.selection[0] : 0;
    for (uint32_t format : kProbe) {
        // Without a render system the table stays empty and every slot below stays -1;
        // PR_ChooseTextureFormat then reports HOST_FMT_UNKNOWN.
        if (d3d == nullptr || t.formatCount >= 50)
            break;
        if (HostFailed(d3d->CheckDeviceFormat(uint32_t(d.currentAdapter), d.devices[named].type,
                                              d.mode.adapterFormat, 0, HOST_RTYPE_TEXTURE, format)))
            continue;
        // Accepted formats are packed together in probe order. The slots set below are indices
        // into this table, not positions in kProbe.
        PR_TextureFormat& entry = t.formats[t.formatCount++];
        entry = PR_TextureFormatOf(format);
        if (PR_Settings.debug) {
            PR_Log(PR_LOG_INFO, "EnumTextureFormat %i", int32_t(format));
            PR_Log(PR_LOG_INFO, "Palette: %i", entry.palette);
            PR_Log(PR_LOG_INFO, "Index BPP: %i", entry.index);
            PR_Log(PR_LOG_INFO, "Red BPP: %i", entry.red);
            PR_Log(PR_LOG_INFO, "Green BPP: %i", entry.green);
            PR_Log(PR_LOG_INFO, "Blue BPP: %i", entry.blue);
        }
    }

    t.rgb565 = t.rgb555 = t.rgba4444 = t.rgba8888 = t.bits8 = -1;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Finding the default texture formats");
    // Each match overwrites the slot, so the last matching entry wins. A format that
    // PR_TextureFormatOf does not know has zero widths: it stays in the table but matches none of
    // the tests.
    for (int32_t i = 0; i < t.formatCount; ++i) {
        const PR_TextureFormat& f = t.formats[i];
        if (f.palette)
            continue;
        if (PR_Settings.debug)
            PR_Log(PR_LOG_INFO, "Looking at %i", i);
        const char* found = nullptr;
        // Alpha has to be tested here, because R8G8B8 has the same colour widths with alpha 0.
        if (f.red == 8 && f.green == 8 && f.blue == 8 && f.alpha == 8) {
            t.rgba8888 = i;
            found = "Found RGBA8888 at %i";
        } else if (f.red == 5 && f.green == 6 && f.blue == 5) {
            t.rgb565 = i;
            found = "Found RGB565 at %i";
        } else if (f.red == 5 && f.green == 5 && f.blue == 5) {
            t.rgb555 = i;
            found = "Found RGB555 at %i";
        } else if (f.red == 4 && f.green == 4 && f.blue == 4) {
            t.rgba4444 = i;
            found = "Found RGBA4444 at %i";
        }
        if (found != nullptr && PR_Settings.debug)
            PR_Log(PR_LOG_INFO, found, i);
    }
    // On a device with 5-5-5 but no 5-6-5, requests for RGB565 use the 5-5-5 entry.
    // PR_ChooseTextureFormat still returns the RGB565 code then, so the pixel layout must be taken
    // from the format it writes out.
    if (t.rgb565 == -1)
        t.rgb565 = t.rgb555;
}

// Goes from request to layer code, from code to table slot, and from slot to device format, with a
// fallback at each step. Either output pointer may be null. The returned code names the layer's
// choice, while the outputs describe the table entry really used.
int32_t PR_ChooseTextureFormat(uint32_t* format, int32_t* bytesPerPixel) {
    const PR_TexturesBlock& t = PR_State.textures;
    int32_t request = t.formatRequest;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Determine texture format.. current format is %i", request);
    int32_t code;
    switch (request) {
    case 0:
    case 2:
    case 5:
    case 7:
        code = PR_TEXFMT_RGB565;
        break;
    case 1:
        code = PR_TEXFMT_RGB555;
        break;
    case 3:
    case 4:
    case 6:
    case 9:
    case 10:
        code = PR_TEXFMT_RGBA4444;
        break;
    case 11:
    case 12:
        code = PR_TEXFMT_8BIT;
        break;
    case 16:
        code = PR_TEXFMT_RGBA8888;
        break;
    default:
        code = -1;
        break;
    }
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Modified format is %i", code);
    // These two codes are replaced before the slot lookup, so they try RGB565 first. Request 16
    // without an RGBA8888 entry becomes RGB565, whereas a missing RGBA4444 keeps its code and goes
    // to the 8-bit fallback further down.
    if ((code == PR_TEXFMT_8BIT && t.bits8 == -1) ||
        (code == PR_TEXFMT_RGBA8888 && t.rgba8888 == -1))
        code = PR_TEXFMT_RGB565;
    if (code == -1) {
        if (PR_Settings.debug)
            PR_Log(PR_LOG_INFO, "  Unknown texture format.. assuming RGB565");
        code = PR_TEXFMT_RGB565;
    }
    int32_t slot;
    switch (code) {
    case PR_TEXFMT_RGB555:
        slot = t.rgb555;
        break;
    case PR_TEXFMT_RGBA4444:
        slot = t.rgba4444;
        break;
    case PR_TEXFMT_8BIT:
        slot = t.bits8;
        break;
    case PR_TEXFMT_RGBA8888:
        slot = t.rgba8888;
        break;
    default:
        slot = t.rgb565;
        break;
    }
    if (slot == -1) {
        if (PR_Settings.debug)
            PR_Log(PR_LOG_INFO, " Still unknown texture format.. assuming 8 bit");
        slot = t.bits8;
        code = PR_TEXFMT_8BIT;
        if (slot == -1) {
            if (PR_Settings.debug)
                PR_Log(PR_LOG_INFO, " Still unknown texture format.. assuming first format");
            // Entry 0 can be of another format than the code says. Request 3 with neither an
            // RGBA4444 nor an 8-bit slot ends here, with the code RGB565 and whatever format was
            // accepted first.
            slot = 0;
            code = PR_TEXFMT_RGB565;
        }
    }
    // The entry's own pixel size, whichever way it was reached.
    uint32_t chosen = t.formatCount > 0 ? t.formats[slot].format : HOST_FMT_UNKNOWN;
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, " Format Chosen: %i", int32_t(chosen));
    if (format != nullptr)
        *format = chosen;
    if (bytesPerPixel != nullptr)
        *bytesPerPixel = int32_t(HostFormatBytes(chosen));
    return code;
}

int32_t PR_MipMapCount(int32_t width, int32_t height) {
    int32_t count = 1;
    int32_t w = width, h = height;
    // Halving stops as soon as either side is 8 or less, or at five levels. 256x256 gives 5
    // levels, the last 16x16; 64x16 gives 2, the last 32x8. A halved side is therefore never below
    // 4 (9 >> 1), so the converters get no zero-sized level.
    while (w > 8 && h > 8 && count < 5) {
        w >>= 1;
        h >>= 1;
        ++count;
    }
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, " Mipmaps: %i  from width %i height %i", count, width, height);
    return count;
}

namespace {

// The field order matches the bytes of a 32-bit image, which PR_ConvertTexture32 copies straight
// over an array of these. It must stay four bytes without padding.
struct Rgba {
    uint8_t r, g, b, a;
};

// The setting can only lower the computed count. The floor of 1 keeps the full-size level even
// when the setting is 0 or negative.
int32_t ClampedLevels(int32_t width, int32_t height) {
    int32_t levels = PR_MipMapCount(width, height);
    if (levels > PR_Settings.maxMipmapLevels)
        levels = PR_Settings.maxMipmapLevels;
    return levels < 1 ? 1 : levels;
}

// Packs one pixel into the format's standard layout: blue lowest, then
// green, red and (for formats with alpha) alpha.
uint32_t Pack(const PR_TextureFormat& f, Rgba c) {
    uint32_t value = 0;
    int32_t shift = 0;
    auto put = [&](uint8_t component, int32_t width) {
        if (width <= 0)
            return;
        // Keeps the top bits of the component and drops the rest. For 5-6-5, red 255, green 128
        // and blue 8 become 31, 32 and 1, placed at bits 11, 5 and 0: 0xFC01.
        value |= uint32_t(component >> (8 - width)) << shift;
        shift += width;
    };
    put(c.b, f.blue);
    put(c.g, f.green);
    put(c.r, f.red);
    put(c.a, f.alpha);
    return value;
}

void Store(uint8_t* row, int32_t x, int32_t bytes, uint32_t value) {
    uint8_t* p = row + size_t(x) * size_t(bytes);
    // memcpy avoids any need for the target to be aligned. Other sizes are written lowest byte
    // first, so a 3-byte pixel is stored as blue, green, red.
    if (bytes == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else if (bytes == 4) {
        std::memcpy(p, &value, 4);
    } else {
        for (int32_t i = 0; i < bytes; ++i)
            p[i] = uint8_t(value >> (8 * i));
    }
}

// The line argument serves only the log. A missing device takes the same failure path as a refused
// creation, and the caller gets null. On success the caller holds the new texture.
HostTexture* MakeTexture(int32_t width, int32_t height, int32_t levels, uint32_t format,
                         int32_t line) {
    HostRenderDevice* device = PR_State.current.device;
    HostTexture* texture = nullptr;
    HostResult result = device != nullptr ? device->CreateTexture(uint32_t(width), uint32_t(height),
                                                                  uint32_t(levels), 0, format,
                                                                  HOST_POOL_MANAGED, &texture)
                                          : HOST_ERR_INVALIDCALL;
    if (HostFailed(result) || texture == nullptr) {
        PR_LogResult("PR_D3DTexture", line, result);
        PR_Error(-10, "CreateSurface for texture failed", nullptr);
        return nullptr;
    }
    return texture;
}

// The texture is released before the fatal error is raised, so it must not be used after a failed
// lock. After a successful one the caller has to unlock the same level.
uint8_t* LockLevel(HostTexture* texture, int32_t level, int32_t line, int32_t* pitch) {
    HostLockedRect locked{};
    HostResult result = texture->LockRect(uint32_t(level), &locked, nullptr, 0);
    if (HostFailed(result)) {
        PR_LogResult("PR_D3DTexture", line, result);
        texture->Release();
        PR_FatalError("Lock failed while loading surface.", nullptr);
    }
    *pitch = locked.pitch;
    return static_cast<uint8_t*>(locked.bits);
}

// Writes w x h pixels into a locked level of the format.
void WriteLevel(uint8_t* bits, int32_t pitch, const std::vector<Rgba>& pixels, int32_t w, int32_t h,
                uint32_t format, const std::vector<uint8_t>* indices) {
    PR_TextureFormat f = PR_TextureFormatOf(format);
    int32_t bytes = int32_t(HostFormatBytes(format));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < w; ++x) {
            // The source pixels are packed with no gap between rows, while the target rows are
            // pitch bytes apart. The two offsets must not be mixed up. An indexed format without
            // source indices gets index 0 throughout.
            size_t i = size_t(y) * size_t(w) + size_t(x);
            // An indexed format keeps the palette index itself.
            uint32_t value =
                f.palette ? (indices != nullptr ? (*indices)[i] : 0u) : Pack(f, pixels[i]);
            Store(row, x, bytes, value);
        }
    }
}

// The colours of an 8-bit level through the layer's current palette; black
// is transparent. With request 1 the transparent pixels around an opaque
// interior pixel take its colour, so filtering does not darken the edges.
void ExpandIndexed(const std::vector<uint8_t>& indices, int32_t w, int32_t h,
                   std::vector<Rgba>& out) {
    Rgba table[256];
    for (int32_t i = 0; i < 256; ++i) {
        // Widens 6-bit palette components to 8 bits with truncation: 63 gives 255 and 32 gives
        // 129. Values above 63 are held at 255 instead of wrapping in the cast.
        auto scale = [](uint8_t v) { return uint8_t(v > 63 ? 255 : v * 255 / 63); };
        const uint8_t* c = PR_State.textures.palette[i];
        table[i] = {scale(c[0]), scale(c[1]), scale(c[2]), 0};
        // Transparency follows the colour, not the index: each black palette entry gets alpha 0,
        // whichever position it has.
        table[i].a = (table[i].r + table[i].g + table[i].b) > 0 ? 255 : 0;
    }
    out.resize(indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        out[i] = table[indices[i]];
    if (PR_State.textures.formatRequest != 1)
        return;
    // Border pixels are left out as centres, so the 3x3 neighbourhood below never leaves the
    // image. An image less than 3 pixels wide or high is not changed.
    for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
            uint8_t index = indices[size_t(y) * size_t(w) + size_t(x)];
            if (index == 0)
                continue;
            const Rgba& colour = table[index];
            for (int32_t by = y - 1; by <= y + 1; ++by)
                for (int32_t bx = x - 1; bx <= x + 1; ++bx) {
                    size_t k = size_t(by) * size_t(w) + size_t(bx);
                    // Looks at the source index, not at out, so a pixel filled earlier can be
                    // filled again and the last opaque neighbour in scan order wins. Alpha is
                    // kept, so the pixel takes the colour but stays as transparent as it was.
                    if (indices[k] == 0)
                        out[k] = {colour.r, colour.g, colour.b, out[k].a};
                }
        }
}

// Copies an 8-bit surface's pixels out (false when it cannot be locked).
bool ReadIndexed(HostSurface* surface, int32_t w, int32_t h, std::vector<uint8_t>& out) {
    int32_t pitch = 0;
    uint8_t* bits = PR_LockSurface(surface, &pitch);
    if (bits == nullptr)
        return false;
    // The copy drops the surface's row padding, so pixel (x, y) is at y * w + x, as ExpandIndexed
    // and WriteLevel expect. The caller must pass a w and h no larger than the surface.
    out.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w)], bits + size_t(y) * size_t(pitch), size_t(w));
    PR_UnlockSurface(surface);
    return true;
}

void SetDevicePalette(int32_t number, const uint8_t* palette) {
    HostPaletteEntry entries[256];
    for (int32_t i = 0; i < 256; ++i) {
        // A null palette means the layer's own. Both hold three 6-bit components per entry, so the
        // same widening applies to either.
        const uint8_t* c = palette != nullptr ? palette + 3 * i : PR_State.textures.palette[i];
        auto scale = [](uint8_t v) { return uint8_t(v > 63 ? 255 : v * 255 / 63); };
        entries[i] = {scale(c[0]), scale(c[1]), scale(c[2]), 0xFF};
    }
    HostRenderDevice* device = PR_State.current.device;
    HostResult result = device->SetCurrentTexturePalette(uint32_t(number));
    if (!HostFailed(result))
        result = device->SetPaletteEntries(uint32_t(number), entries);
    if (HostFailed(result)) {
        PR_LogResult("PR_D3DTexture", 1199, result);
        PR_FatalError("Create palette failed while loading surface.", nullptr);
    }
}

// Tests the pixel size, not one particular format, so any 1-byte format passes. A null surface or
// a failed description counts as not 8-bit.
bool SurfaceIs8Bit(HostSurface* surface) {
    HostSurfaceDesc desc{};
    return surface != nullptr && !HostFailed(surface->GetDesc(&desc)) &&
           HostFormatBytes(desc.format) == 1;
}

} // namespace

// The source surface remains the caller's, and so does the returned texture. A level whose source
// cannot be made or read is left unwritten while the others go on, and the texture is still
// returned.
HostTexture* PR_ConvertTexture(HostSurface* surface, const uint8_t* palette, int32_t paletteNumber,
                               int32_t* levels) {
    if (PR_ArgumentIsNull("PR_ConvertTexture", 1, surface))
        return nullptr;
    // The palette number only reaches the device for 1-byte formats, which
    // check it themselves; the debug build refuses a wrong one early.
    if (PR_Settings.debug && PR_ArgumentOutOfRange("PR_ConvertTexture", 3, paletteNumber, 0,
                                                   PR_State.textures.highestPalette))
        return nullptr;
    if (!SurfaceIs8Bit(surface))
        return nullptr; // the pixels are read one byte each
    uint32_t format = 0;
    int32_t bytes = 0;
    PR_ChooseTextureFormat(&format, &bytes);
    int32_t width = PR_GetSurfaceWidth(surface), height = PR_GetSurfaceHeight(surface);
    int32_t count = ClampedLevels(width, height);
    HostTexture* texture = MakeTexture(width, height, count, format, 1141);
    if (texture == nullptr)
        return nullptr;
    std::vector<uint8_t> indices;
    std::vector<Rgba> colours;
    for (int32_t i = 0; i < count; ++i) {
        // Each level is reduced from the full-size surface, not from the level before, so rounding
        // does not build up. Method 1 asks for averaging, which takes place only when a palette
        // was passed.
        HostSurface* source = i == 0 ? surface : PR_MipMapCreate(surface, i, 1, palette);
        // The same shifts as in PR_MipMapCreate, so the size matches the surface it made.
        int32_t w = width >> i, h = height >> i;
        if (source != nullptr && ReadIndexed(source, w, h, indices)) {
            ExpandIndexed(indices, w, h, colours);
            int32_t pitch = 0;
            uint8_t* bits = LockLevel(texture, i, 1161, &pitch);
            WriteLevel(bits, pitch, colours, w, h, format, &indices);
            texture->UnlockRect(uint32_t(i));
        }
        if (bytes == 1)
            SetDevicePalette(paletteNumber, palette);
        // Level 0 is the caller's own surface and must not be released here.
        if (i > 0)
            PR_FreeSurface(source);
    }
    if (levels != nullptr)
        *levels = count;
    return texture;
}

HostTexture* PR_ConvertTexture32(const uint8_t* pixels, int32_t width, int32_t height,
                                 int32_t paletteNumber, int32_t* levels) {
    (void)paletteNumber; // no device palette for 32-bit images
    if (PR_ArgumentIsNull("PR_ConvertTexture32", 1, pixels) || width <= 0 || height <= 0)
        return nullptr;
    uint32_t format = 0;
    int32_t bytes = 0;
    PR_ChooseTextureFormat(&format, &bytes);
    int32_t count = ClampedLevels(width, height);
    HostTexture* texture = MakeTexture(width, height, count, format, 1372);
    if (texture == nullptr)
        return nullptr;
    std::vector<Rgba> colours;
    for (int32_t i = 0; i < count; ++i) {
        // made stays null for level 0, so only the reduced copies are freed below and never the
        // caller's pixels.
        uint8_t* made = i == 0 ? nullptr : PR_MipMapCreate32(pixels, width, height, i, 1);
        const uint8_t* source = i == 0 ? pixels : made;
        int32_t w = width >> i, h = height >> i;
        if (source != nullptr) {
            colours.resize(size_t(w) * size_t(h));
            std::memcpy(colours.data(), source, colours.size() * 4);
            int32_t pitch = 0;
            uint8_t* bits = LockLevel(texture, i, 1394, &pitch);
            WriteLevel(bits, pitch, colours, w, h, format, nullptr);
            texture->UnlockRect(uint32_t(i));
        }
        if (made != nullptr)
            PR_MemFree(made);
    }
    if (levels != nullptr)
        *levels = count;
    return texture;
}

// Returns a new P8 surface that the caller frees with PR_FreeSurface, or null when the level would
// shrink a side to 0. Levels stop at 30 because 1 << 31 does not fit the signed block size.
HostSurface* PR_MipMapCreate(HostSurface* surface, int32_t level, int32_t method,
                             const uint8_t* palette) {
    if (surface == nullptr || level < 0 || level > 30 || !SurfaceIs8Bit(surface))
        return nullptr;
    int32_t width = PR_GetSurfaceWidth(surface), height = PR_GetSurfaceHeight(surface);
    // Each target pixel stands for an l x l block: 64x32 at level 2 gives 16x8 with l = 4.
    // Leftover columns and rows are ignored, so a width of 65 at level 1 gives 32 and the last
    // column is not read.
    int32_t w = width >> level, h = height >> level, l = 1 << level;
    if (w <= 0 || h <= 0)
        return nullptr;
    HostSurface* out = PR_AllocateSurface(w, h, HOST_FMT_P8);
    if (out == nullptr)
        return nullptr;
    int32_t srcPitch = 0, dstPitch = 0;
    uint8_t* src = PR_LockSurface(surface, &srcPitch);
    uint8_t* dst = src != nullptr ? PR_LockSurface(out, &dstPitch) : nullptr;
    // A null dst covers a failed lock of either surface. The source is unlocked only if its own
    // lock succeeded, and the unused result is freed.
    if (dst == nullptr) {
        if (src != nullptr)
            PR_UnlockSurface(surface);
        PR_FreeSurface(out);
        return nullptr;
    }
    // Averaging needs the palette; without one the top-left pixel stands.
    bool average = method == 1 && palette != nullptr;
    float share = 1.0f / (float(l) * float(l));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* block = src + size_t(y * l) * size_t(srcPitch) + size_t(x * l);
            uint8_t index = block[0];
            if (average) {
                int32_t sum[3] = {0, 0, 0};
                for (int32_t by = 0; by < l; ++by)
                    for (int32_t bx = 0; bx < l; ++bx) {
                        const uint8_t* c =
                            palette + 3 * block[size_t(by) * size_t(srcPitch) + size_t(bx)];
                        sum[0] += c[0];
                        sum[1] += c[1];
                        sum[2] += c[2];
                    }
                // Indices cannot be averaged, so the palette colours are, and the mean is turned
                // back into an index. At level 2, share is 1/16 and a red sum of 160 gives 10.
                index = uint8_t(PR_ClosestColor(int32_t(float(sum[0]) * share),
                                                int32_t(float(sum[1]) * share),
                                                int32_t(float(sum[2]) * share), palette));
            }
            dst[size_t(y) * size_t(dstPitch) + size_t(x)] = index;
        }
    PR_UnlockSurface(out);
    PR_UnlockSurface(surface);
    return out;
}

// Takes tightly packed 4-byte pixels and returns a block of the same layout, to be freed with
// PR_MemFree. A method other than 1 copies the top-left pixel of each block.
uint8_t* PR_MipMapCreate32(const uint8_t* pixels, int32_t width, int32_t height, int32_t level,
                           int32_t method) {
    if (pixels == nullptr || level < 0 || level > 30)
        return nullptr;
    int32_t w = width >> level, h = height >> level, l = 1 << level;
    if (w <= 0 || h <= 0)
        return nullptr;
    auto* out = static_cast<uint8_t*>(PR_MemAlloc(uint32_t(w) * uint32_t(h) * 4));
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* o = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const uint8_t* block = pixels + (size_t(y * l) * size_t(width) + size_t(x * l)) * 4;
            if (method != 1) {
                std::memcpy(o, block, 4);
                continue;
            }
            for (int32_t c = 0; c < 4; ++c) {
                // 64 bits are needed for large blocks: 255 * l * l no longer fits 32 bits at l =
                // 8192.
                uint64_t sum = 0;
                for (int32_t by = 0; by < l; ++by)
                    for (int32_t bx = 0; bx < l; ++bx)
                        sum += block[(size_t(by) * size_t(width) + size_t(bx)) * 4 + size_t(c)];
                // All four channels, alpha included, are averaged alike and rounded down: 0, 0,
                // 255, 255 gives 510 / 4 = 127.
                o[c] = uint8_t(sum / (uint64_t(l) * uint64_t(l)));
            }
        }
    return out;
}

void PR_GetTextureSettings(PR_TextureSettings* settings) {
    if (settings == nullptr)
        return;
    settings->maxMipmapLevels = PR_Settings.maxMipmapLevels;
    settings->paletteCapture = PR_Settings.paletteCapture;
    // The palette lives in PR_State, which PR_Initialize clears, while the other two values are in
    // PR_Settings and survive it. A palette needed afterwards has to be saved here and set again.
    std::memcpy(settings->palette, PR_State.textures.palette, sizeof settings->palette);
}

void PR_SetTextureSettings(const PR_TextureSettings* settings) {
    if (settings == nullptr)
        return;
    // Stored without a range check; ClampedLevels applies the limits when a texture is made.
    // Textures that already exist keep their level count.
    PR_Settings.maxMipmapLevels = settings->maxMipmapLevels;
    PR_Settings.paletteCapture = settings->paletteCapture;
    std::memcpy(PR_State.textures.palette, settings->palette, sizeof settings->palette);
}
