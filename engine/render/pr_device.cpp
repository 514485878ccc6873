// Adapters, device types, the display-mode table and the capability summary.
#include "engine/render/pr_device.h"

#include "engine/render/pr_core.h"

#include <cstring>

namespace {

// The colour formats modes and device types are looked for in, in order.
constexpr uint32_t kModeFormats[6] = {HOST_FMT_X8R8G8B8, HOST_FMT_A8R8G8B8, HOST_FMT_A2B10G10R10,
                                      HOST_FMT_X1R5G5B5, HOST_FMT_A1R5G5B5, HOST_FMT_R5G6B5};
// At most 255 entries are stored, in slots 0 to 254, so that slot 255 can always hold the -1 that
// ends the table.
constexpr int32_t kModeRoom = 255; // the 256th slot keeps the terminator

// Forces a value into 0 to count - 1. With a count of 10, -3 gives 0, 4 stays 4 and 12 gives 9. A
// count of zero also gives 0, so callers still index slot 0 of their fixed array and must cope
// with an unfilled record there.
int32_t ClampIndex(int32_t value, int32_t count) {
    if (value < 0 || count <= 0)
        return 0;
    return value < count ? value : count - 1;
}

// The table has no stored length: its size is found by walking to the first index of -1. The bound
// of 256 stops the walk inside the array when no terminator has been written yet.
int32_t CountModes() {
    int32_t count = 0;
    while (count < 256 && PR_State.devices.modes[count].index != -1)
        ++count;
    return count;
}

} // namespace

void PR_EnumerateAdapters() {
    PR_DevicesBlock& d = PR_State.devices;
    HostRenderSystem* d3d = PR_State.current.d3d;
    // Without a Direct3D object the count is 0, which also keeps the loop below from using the
    // null pointer.
    d.adapterCount = d3d != nullptr ? int32_t(d3d->GetAdapterCount()) : 0;
    if (d.adapterCount > 10)
        d.adapterCount = 10; // the records have room for 10
    for (int32_t i = 0; i < d.adapterCount; ++i) {
        d3d->GetAdapterIdentifier(uint32_t(i), 0, &d.adapters[i].identifier);
        d3d->GetAdapterDisplayMode(uint32_t(i), &d.adapters[i].displayMode);
    }
}

// Copies an adapter record into the current device block. The device pointer is copied without a
// new reference, so the record and the current block share one; the back buffer reference belongs
// to the current block alone.
void PR_SelectAdapter(int32_t slot) {
    PR_DevicesBlock& d = PR_State.devices;
    // The selection values come from a callback: keep them inside the table.
    int32_t index = ClampIndex(d.selection[slot == 0 ? 0 : 1], d.adapterCount);
    d.currentAdapter = index;
    PR_DeviceBlock& current = PR_State.current;
    // The Direct3D object is taken from record 0 whichever adapter is selected, so that record
    // must hold it before this call, or the current pointer becomes null and the enumeration finds
    // nothing.
    current.d3d = d.adapters[0].d3d;
    current.device = d.adapters[index].device;
    current.viewport = d.adapters[index].viewport;
    // GetBackBuffer adds a reference on every call, so the one held from before is given back
    // first. The pointer is then cleared because the new device may be null, and a stale pointer
    // would be released a second time later.
    if (current.backBuffer != nullptr)
        current.backBuffer->Release();
    current.backBuffer = nullptr;
    if (current.device != nullptr)
        current.device->GetBackBuffer(0, 0, HOST_BACKBUFFER_TYPE_MONO, &current.backBuffer);
}

namespace {

// The device entry the callback's first value names (inside the table).
PR_DeviceEntry& NamedEntry() {
    PR_DevicesBlock& d = PR_State.devices;
    // The clamp uses the array's room of 10, not deviceCount, because this runs before the devices
    // are counted. The entry may therefore still be empty, which callers recognise by a type of 0.
    return d.devices[ClampIndex(d.selection[0], 10)];
}

// Reads the capabilities straight into the named entry. The type stored there is part of the
// query, so it has to be set before this is called.
HostResult ReadNamedCaps() {
    HostRenderSystem* d3d = PR_State.current.d3d;
    PR_DeviceEntry& entry = NamedEntry();
    if (d3d == nullptr)
        return HOST_ERR_INVALIDCALL;
    return d3d->GetDeviceCaps(uint32_t(PR_State.devices.currentAdapter), entry.type, &entry.caps);
}

} // namespace

int32_t PR_EnumerateDevices() {
    PR_DevicesBlock& d = PR_State.devices;
    // The caps of the entry the device-selection callback filled; without
    // such a callback the entry is still empty and is read once it exists.
    bool known = NamedEntry().type != 0;
    // This has to be decided before PR_EnumerateDeviceTypes writes types into the same entries.
    // That function leaves the caps field alone, so what is read here stays in the entry.
    if (known) {
        HostResult caps = ReadNamedCaps();
        if (HostFailed(caps))
            PR_LogResult("PR_Hardware", 280, caps);
    }
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Device can render to a window");

    // Both lists are appended to, so they are emptied first. Writing -1 into slot 0 is enough to
    // empty the mode table; without it, a second enumeration would add behind the old modes.
    d.modes[0].index = -1;
    d.deviceCount = 0;
    PR_EnumerateDeviceTypes(d.selection[0]);
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "%i suitable device(s) found", d.deviceCount);
    if (d.deviceCount == 0)
        return 0;
    // The entry had no type at the start and has received one from the enumeration, so its caps
    // can be read now. The type is tested again because the callback may name a slot beyond the
    // devices found.
    if (!known && NamedEntry().type != 0) {
        HostResult caps = ReadNamedCaps();
        if (HostFailed(caps))
            PR_LogResult("PR_Hardware", 280, caps);
    }
    // Taken here from the entry's caps, so it must follow both possible reads above.
    // PR_ReadDeviceCaps does not set this field, it merely logs it.
    d.caps.agpTextures = (NamedEntry().caps.devCaps & HOST_DEVCAPS_TEXTURENONLOCALVIDMEM) ? 1 : 0;

    PR_EnumerateModes();
    // A terminator still in slot 0 means that no mode was added.
    if (d.modes[0].index == -1) {
        PR_Error(-2, "No video modes found!  Try a different bit depth or device.",
                 "EnumDisplaymodes");
        return 0;
    }
    PR_SortModes();
    // PR_BeginScene opens the device's scene only while this value is 6.
    d.mode.renderMode = 6;
    return 1;
}

// Tries HAL before REF, so HAL gets the lower index when both are suitable. Entries go in at
// deviceCount, which the caller must have reset.
void PR_EnumerateDeviceTypes(int32_t adapter) {
    static const struct {
        uint32_t type;
        const char* name;
    } kTypes[2] = {{HOST_DEVTYPE_HAL, "HAL"}, {HOST_DEVTYPE_REF, "REF"}};
    PR_DevicesBlock& d = PR_State.devices;
    HostRenderSystem* d3d = PR_State.current.d3d;
    if (d3d == nullptr)
        return;
    for (const auto& type : kTypes) {
        // Counts the listed modes that pass over all six formats. Just zero or non-zero matters
        // afterwards, so one passing mode is enough to list the type.
        int32_t suitable = 0;
        for (uint32_t format : kModeFormats) {
            uint32_t modes = d3d->GetAdapterModeCount(uint32_t(adapter), format);
            for (uint32_t i = 0; i < modes; ++i) {
                HostDisplayMode mode{};
                if (HostFailed(d3d->EnumAdapterModes(uint32_t(adapter), format, i, &mode)))
                    continue;
                // The mode's format is passed both as display and as back buffer format, and the
                // final 0 asks about full-screen use rather than a window.
                if (!HostFailed(d3d->CheckDeviceType(uint32_t(adapter), type.type, mode.format,
                                                     mode.format, 0)))
                    ++suitable;
            }
        }
        if (suitable == 0 || d.deviceCount >= 10)
            continue;
        PR_DeviceEntry& entry = d.devices[d.deviceCount++];
        std::strcpy(entry.name, type.name);
        std::strcpy(entry.about, " ");
        entry.type = type.type;
        entry.isHardware = 1;
        if (PR_Settings.debug) {
            PR_Log(PR_LOG_INFO, "D3D Device OK %i", d.deviceCount - 1);
            PR_Log(PR_LOG_INFO, "  Device Name: %s", entry.name);
            PR_Log(PR_LOG_INFO, "  Device About:%s", entry.about);
            PR_Log(PR_LOG_INFO, "  Device Is Hardware: %i", entry.isHardware);
            PR_Log(PR_LOG_INFO, "  Device uses Zbuffer: %i", 1);
        }
    }
}

// Relies on a terminated table, since the duplicate search and PR_AddMode both look for the -1.
// PR_EnumerateDevices writes it beforehand.
void PR_EnumerateModes() {
    PR_DevicesBlock& d = PR_State.devices;
    HostRenderSystem* d3d = PR_State.current.d3d;
    if (d3d == nullptr)
        return;
    uint32_t adapter = uint32_t(d.currentAdapter);
    for (uint32_t format : kModeFormats) {
        uint32_t modes = d3d->GetAdapterModeCount(adapter, format);
        for (uint32_t i = 0; i < modes; ++i) {
            HostDisplayMode mode{};
            if (HostFailed(d3d->EnumAdapterModes(adapter, format, i, &mode)))
                continue;
            // Either side being too small rejects the mode: 640 x 350 and 512 x 480 are both
            // dropped, while 640 x 400 is kept.
            if (mode.width < 640 || mode.height < 400)
                continue;
            bool seen = false;
            // Direct3D lists a size once per refresh rate. If 800 x 600 comes at 60, 75 and 85 Hz
            // in one format, the first is stored and the others match it here. The same size in
            // another format is a separate entry.
            for (int32_t k = 0; k < 256 && d.modes[k].index != -1 && !seen; ++k)
                seen = d.modes[k].width == int32_t(mode.width) &&
                       d.modes[k].height == int32_t(mode.height) && d.modes[k].format == format;
            // The stored index counts within one format, so entries of different formats can share
            // it. It is never negative here and so cannot be mistaken for the terminator.
            if (!seen)
                PR_AddMode(int32_t(i), int32_t(mode.width), int32_t(mode.height),
                           PR_FormatBits(format), format);
        }
    }
}

// The log line is written before the room check, so a logged mode is not necessarily a stored one.
void PR_AddMode(int32_t index, int32_t width, int32_t height, int32_t bits, uint32_t format) {
    PR_ModeEntry* modes = PR_State.devices.modes;
    int32_t count = CountModes();
    if (PR_Settings.debug)
        PR_Log(PR_LOG_INFO, "Add Mode Width: %i  Height %i  Bits: %i  Format: %i", width, height,
               bits, int32_t(format));
    if (count >= kModeRoom)
        return;
    // The new entry overwrites the old terminator, so the next slot must be marked at once. With
    // 254 modes stored, the entry goes to slot 254 and the -1 to slot 255.
    modes[count] = {index, width, height, bits, format};
    modes[count + 1].index = -1;
}

// A selection sort: each pass swaps the smallest remaining mode into slot i. The terminator lies
// beyond count and is not moved.
void PR_SortModes() {
    PR_ModeEntry* modes = PR_State.devices.modes;
    int32_t count = CountModes();
    for (int32_t i = 0; i < count; ++i) {
        int32_t best = i;
        // The products are formed in 64 bits so that large sizes cannot overflow. For example, 640
        // x 480 gives 307200 and sorts before 1280 x 1024 with 1310720.
        for (int32_t j = i + 1; j < count; ++j)
            if (int64_t(modes[j].width) * modes[j].height <
                int64_t(modes[best].width) * modes[best].height)
                best = j;
        if (best != i) {
            PR_ModeEntry swap = modes[i];
            modes[i] = modes[best];
            modes[best] = swap;
        }
    }
}

// A format of 4 bytes gives 32 and one of 2 bytes gives 16. PR_SetMode searches for 32 or 16, so a
// mode stored with 0 bits stays in the table but is never chosen.
int32_t PR_FormatBits(uint32_t format) {
    // The colour, luminance, bump and palette formats a mode or texture may
    // have; depth, index and wide formats count as none.
    static const uint32_t kKnown[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                      40, 41, 50, 51, 52, 60, 61, 62, 63, 64};
    for (uint32_t known : kKnown)
        if (known == format)
            return int32_t(HostFormatBytes(format) * 8);
    return 0;
}

// Reduces the raw caps to mostly 0 or 1 flags for the rest of the renderer. It has to run before
// PR_SetDefaultRenderStates, which picks its filters and vertex processing from the result.
void PR_ReadDeviceCaps() {
    PR_CapsSummary& s = PR_State.devices.caps;
    const HostCaps& c = NamedEntry().caps;
    auto bit = [](uint32_t value, uint32_t mask) { return (value & mask) != 0 ? 1 : 0; };
    // The reference rasteriser's filtering is too slow to use.
    bool reference = PR_State.devices.chosenDevice == 1;
    s.fogTable = 0;
    s.fogVertex = bit(c.rasterCaps, HOST_PRASTERCAPS_FOGVERTEX);
    s.bilinear = reference ? 0 : bit(c.textureFilterCaps, HOST_PTFILTERCAPS_MAGFLINEAR);
    s.trilinear = reference ? 0 : bit(c.textureFilterCaps, HOST_PTFILTERCAPS_MIPFLINEAR);
    s.mipPoint = bit(c.textureFilterCaps, HOST_PTFILTERCAPS_MIPFPOINT);
    s.alphaBlend = bit(c.shadeCaps, HOST_PSHADECAPS_ALPHAGOURAUDBLEND);
    s.wBuffer = bit(c.rasterCaps, HOST_PRASTERCAPS_WBUFFER);
    s.scissorTest = bit(c.rasterCaps, HOST_PRASTERCAPS_SCISSORTEST);
    s.maxTextureWidth = int32_t(c.maxTextureWidth);
    s.maxTextureHeight = int32_t(c.maxTextureHeight);
    s.squareOnly = bit(c.textureCaps, HOST_PTEXTURECAPS_SQUAREONLY);
    s.pow2Only = bit(c.textureCaps, HOST_PTEXTURECAPS_POW2);
    s.projected = bit(c.textureCaps, HOST_PTEXTURECAPS_PROJECTED);
    // Just the low byte is kept: 8 stays 8, and a value with all bits set becomes 255. The
    // singleTexture test below looks at the full value instead.
    s.maxBlendStages = int32_t(uint8_t(c.maxTextureBlendStages));
    s.maxSimultaneous = int32_t(uint8_t(c.maxSimultaneousTextures));
    s.singleTexture = c.maxSimultaneousTextures == 1 ? 1 : 0;
    s.separateTextureMemories = bit(c.devCaps, HOST_DEVCAPS_SEPARATETEXTUREMEMORIES);
    s.hardwareTnL = bit(c.devCaps, HOST_DEVCAPS_HWTRANSFORMANDLIGHT);
    s.nPatches = bit(c.devCaps, HOST_DEVCAPS_NPATCHES);
    s.twoSidedStencil = bit(c.stencilCaps, HOST_STENCILCAPS_TWOSIDED);
    constexpr uint32_t kStencilOps = HOST_STENCILCAPS_INCRSAT | HOST_STENCILCAPS_DECRSAT |
                                     HOST_STENCILCAPS_INCR | HOST_STENCILCAPS_DECR;
    // The mask holds four bits and the helper tests for an overlap, so one supported operation is
    // enough to set the flag.
    s.stencilOps = bit(c.stencilCaps, kStencilOps);
    if (s.stencilOps) {
        // The saturating forms are preferred, because the plain ones wrap around at the ends of
        // the stencil range. Without stencil operations both fields keep their former values.
        s.incrementOp = (c.stencilCaps & HOST_STENCILCAPS_INCRSAT) ? HOST_STENCILOP_INCRSAT
                                                                   : HOST_STENCILOP_INCR;
        s.decrementOp = (c.stencilCaps & HOST_STENCILCAPS_DECRSAT) ? HOST_STENCILOP_DECRSAT
                                                                   : HOST_STENCILOP_DECR;
    }
    // Light loops run to this count: none reported counts as 256, and so
    // does "unlimited" or anything larger.
    s.maxLights =
        (c.maxActiveLights < 1 || c.maxActiveLights > 256) ? 256 : int32_t(c.maxActiveLights);
    s.vertexShaderVersion = c.vertexShaderVersion;
    s.pixelShaderVersion = c.pixelShaderVersion;
    if (!PR_Settings.debug)
        return;
    PR_Log(PR_LOG_INFO, "Device Caps:");
    const struct {
        const char* line;
        int32_t value;
    } kLines[] = {
        {"FogTable: %i", s.fogTable},
        {"FogVertex: %i", s.fogVertex},
        {"AlphaBlend: %i", s.alphaBlend},
        {"AlphaStippled: %i", 0},
        {"BilinearFilter: %i", s.bilinear},
        {"DDRAWHasAGP: %i", s.agpTextures},
        {"HasAGPTextures: %i", s.agpTextures},
        {"WBuffer: %i", s.wBuffer},
        {"MaxTextureWidth: %i", s.maxTextureWidth},
        {"MaxTextureHeight: %i", s.maxTextureHeight},
        {"SquareTexture: %i", s.squareOnly},
        {"Pow2Textures: %i", s.pow2Only},
        {"MaxBlendStages: %i", s.maxBlendStages},
        {"MaxSimultaneous: %i", s.maxSimultaneous},
        {"SeparateTextureMemory: %i", s.separateTextureMemories},
        {"Projected Textures: %i", s.projected},
        {"Hardware TnL: %i", s.hardwareTnL},
        {"ScissorTest: %i", s.scissorTest},
        {"StencilDepth: %i", s.stencilOps},
        {"Two Sided Stencil: %i", s.twoSidedStencil},
        {"NPatches: %i", s.nPatches},
    };
    // The texts serve as format strings, so each line in the table must contain exactly one %i for
    // its value.
    for (const auto& line : kLines)
        PR_Log(PR_LOG_INFO, line.line, line.value);
}
