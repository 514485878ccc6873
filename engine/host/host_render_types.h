// Plain types and numeric values of the render device service.
//
// The values are the ones the device kit documents: stored object files keep
// vertex format bits, the renderer's state caches are indexed by render-state
// numbers, and result codes are reported by name. Nothing here is a system
// type; handles are opaque 64-bit values.
#pragma once

#include <cstdint>

#include "engine/host/host_rect.h"

// Result of a device call: 0 success, values with the top bit set failures.
using HostResult = uint32_t;

// Only the top bit counts, so a nonzero code such as 1 is still a success, while 0x8876086C is a
// failure. Comparing with HOST_OK is the stricter test.
inline bool HostFailed(HostResult result) {
    return (result & 0x80000000u) != 0;
}

constexpr HostResult HOST_OK = 0x00000000;
constexpr HostResult HOST_E_FAIL = 0x80004005;
constexpr HostResult HOST_E_OUTOFMEMORY = 0x8007000E;
// The device codes share the upper half 0x8876 and differ in the lower half, which holds the code
// number: 0x8876086C is number 2156.
constexpr HostResult HOST_ERR_WRONGTEXTUREFORMAT = 0x88760818;
constexpr HostResult HOST_ERR_UNSUPPORTEDCOLOROPERATION = 0x88760819;
constexpr HostResult HOST_ERR_UNSUPPORTEDCOLORARG = 0x8876081A;
constexpr HostResult HOST_ERR_UNSUPPORTEDALPHAOPERATION = 0x8876081B;
constexpr HostResult HOST_ERR_UNSUPPORTEDALPHAARG = 0x8876081C;
constexpr HostResult HOST_ERR_TOOMANYOPERATIONS = 0x8876081D;
constexpr HostResult HOST_ERR_CONFLICTINGTEXTUREFILTER = 0x8876081E;
constexpr HostResult HOST_ERR_UNSUPPORTEDFACTORVALUE = 0x8876081F;
constexpr HostResult HOST_ERR_CONFLICTINGRENDERSTATE = 0x88760821;
constexpr HostResult HOST_ERR_UNSUPPORTEDTEXTUREFILTER = 0x88760822;
constexpr HostResult HOST_ERR_CONFLICTINGTEXTUREPALETTE = 0x88760826;
constexpr HostResult HOST_ERR_DRIVERINTERNALERROR = 0x88760827;
constexpr HostResult HOST_ERR_NOTFOUND = 0x88760866;
constexpr HostResult HOST_ERR_MOREDATA = 0x88760867;
constexpr HostResult HOST_ERR_DEVICELOST = 0x88760868;
constexpr HostResult HOST_ERR_DEVICENOTRESET = 0x88760869;
constexpr HostResult HOST_ERR_NOTAVAILABLE = 0x8876086A;
// Its number, 380, lies far from those of its neighbours, so device errors cannot be recognised by
// one narrow range.
constexpr HostResult HOST_ERR_OUTOFVIDEOMEMORY = 0x8876017C;
constexpr HostResult HOST_ERR_INVALIDDEVICE = 0x8876086B;
constexpr HostResult HOST_ERR_INVALIDCALL = 0x8876086C;
constexpr HostResult HOST_ERR_DRIVERINVALIDCALL = 0x8876086D;
// The shader assembler returns this for a missing or unknown version word, as opposed to
// HOST_ERR_INVALIDCALL for missing arguments.
constexpr HostResult HOST_XERR_INVALIDDATA = 0x88760B59;

// Pixel, depth and index formats.
enum : uint32_t {
    HOST_FMT_UNKNOWN = 0,
    HOST_FMT_R8G8B8 = 20,
    // Names list the channels from the highest bits down: alpha is in bits 24 to 31 and blue in
    // bits 0 to 7, so little-endian memory holds blue first.
    HOST_FMT_A8R8G8B8 = 21,
    // An X channel is padding that still takes up its bits, so this pixel is 4 bytes like
    // A8R8G8B8, but its top byte carries no alpha.
    HOST_FMT_X8R8G8B8 = 22,
    HOST_FMT_R5G6B5 = 23,
    HOST_FMT_X1R5G5B5 = 24,
    HOST_FMT_A1R5G5B5 = 25,
    HOST_FMT_A4R4G4B4 = 26,
    HOST_FMT_R3G3B2 = 27,
    HOST_FMT_A8 = 28,
    HOST_FMT_A8R3G3B2 = 29,
    HOST_FMT_X4R4G4B4 = 30,
    HOST_FMT_A2B10G10R10 = 31,
    // Red and blue trade places against A8R8G8B8. Copying pixels between the two without swapping
    // them changes the colours.
    HOST_FMT_A8B8G8R8 = 32,
    HOST_FMT_X8B8G8R8 = 33,
    HOST_FMT_G16R16 = 34,
    HOST_FMT_A2R10G10B10 = 35,
    HOST_FMT_A16B16G16R16 = 36,
    HOST_FMT_A8P8 = 40,
    HOST_FMT_P8 = 41,
    HOST_FMT_L8 = 50,
    HOST_FMT_A8L8 = 51,
    HOST_FMT_A4L4 = 52,
    HOST_FMT_V8U8 = 60,
    HOST_FMT_L6V5U5 = 61,
    HOST_FMT_X8L8V8U8 = 62,
    HOST_FMT_Q8W8V8U8 = 63,
    HOST_FMT_V16U16 = 64,
    HOST_FMT_A2W10V10U10 = 67,
    HOST_FMT_D16_LOCKABLE = 70,
    HOST_FMT_D32 = 71,
    // Depth and stencil share the pixel: 15 + 1 bits here, 24 + 8 in D24S8. The X formats leave
    // those bits unused.
    HOST_FMT_D15S1 = 73,
    HOST_FMT_D24S8 = 75,
    HOST_FMT_D24X8 = 77,
    HOST_FMT_D24X4S4 = 79,
    HOST_FMT_D16 = 80,
    // Index formats share the number space of the pixel formats, so one format field can describe
    // either. A 16-bit index reaches no further than 65535.
    HOST_FMT_INDEX16 = 101,
    HOST_FMT_INDEX32 = 102,
};

// Bytes per pixel (or per index) of a format; 0 for an unknown one.
uint32_t HostFormatBytes(uint32_t format);

// These are alternatives, not bits: 3 is a type of its own and not 1 and 2 together.
enum : uint32_t {
    HOST_DEVTYPE_HAL = 1,
    HOST_DEVTYPE_REF = 2,
    HOST_DEVTYPE_SW = 3,
};

// Device creation flags.
enum : uint32_t {
    HOST_CREATE_FPU_PRESERVE = 0x00000002,
    HOST_CREATE_MULTITHREADED = 0x00000004,
    HOST_CREATE_PUREDEVICE = 0x00000010,
    // The three vertex-processing bits name alternative modes, while the other flags are combined
    // with one of them: hardware processing with FPU preserve is 0x42.
    HOST_CREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020,
    HOST_CREATE_HARDWARE_VERTEXPROCESSING = 0x00000040,
    HOST_CREATE_MIXED_VERTEXPROCESSING = 0x00000080,
};

// The default pool is 0, so a zeroed description means the default pool and not "no pool".
enum : uint32_t {
    HOST_POOL_DEFAULT = 0,
    HOST_POOL_MANAGED = 1,
    HOST_POOL_SYSTEMMEM = 2,
    HOST_POOL_SCRATCH = 3,
};

// Bits that may be combined: a dynamic, write-only buffer is 0x208.
enum : uint32_t {
    HOST_USAGE_RENDERTARGET = 0x00000001,
    HOST_USAGE_DEPTHSTENCIL = 0x00000002,
    HOST_USAGE_WRITEONLY = 0x00000008,
    HOST_USAGE_SOFTWAREPROCESSING = 0x00000010,
    HOST_USAGE_DONOTCLIP = 0x00000020,
    HOST_USAGE_POINTS = 0x00000040,
    HOST_USAGE_DYNAMIC = 0x00000200,
};

// Numbering starts at 1, so the type field of a zeroed description matches none of these.
enum : uint32_t {
    HOST_RTYPE_SURFACE = 1,
    HOST_RTYPE_VOLUME = 2,
    HOST_RTYPE_TEXTURE = 3,
    HOST_RTYPE_VOLUMETEXTURE = 4,
    HOST_RTYPE_CUBETEXTURE = 5,
    HOST_RTYPE_VERTEXBUFFER = 6,
    HOST_RTYPE_INDEXBUFFER = 7,
};

enum : uint32_t {
    HOST_LOCK_READONLY = 0x00000010,
    HOST_LOCK_NOSYSLOCK = 0x00000800,
    // With this flag the caller promises not to touch data that earlier draws may still use.
    // DISCARD instead gives up the old contents as a whole.
    HOST_LOCK_NOOVERWRITE = 0x00001000,
    HOST_LOCK_DISCARD = 0x00002000,
};

// Bits, so one clear can cover several targets: colour and depth together are 0x3.
enum : uint32_t {
    HOST_CLEAR_TARGET = 0x1,
    HOST_CLEAR_ZBUFFER = 0x2,
    HOST_CLEAR_STENCIL = 0x4,
};

// Three separate groups share this enum and their values overlap: 1 is a swap effect, a present
// flag and an interval. The field that holds a value decides its meaning.
enum : uint32_t {
    HOST_SWAPEFFECT_DISCARD = 1,
    HOST_SWAPEFFECT_FLIP = 2,
    HOST_SWAPEFFECT_COPY = 3,
    HOST_PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1,
    HOST_PRESENT_INTERVAL_DEFAULT = 0,
    HOST_PRESENT_INTERVAL_ONE = 1,
    HOST_PRESENT_INTERVAL_IMMEDIATE = 0x80000000,
    HOST_BACKBUFFER_TYPE_MONO = 0,
};

// The type sets how many vertices n primitives need: 3n for a triangle list, n + 2 for a strip or
// fan. Ten triangles take 30 or 12.
enum : uint32_t {
    HOST_PT_POINTLIST = 1,
    HOST_PT_LINELIST = 2,
    HOST_PT_LINESTRIP = 3,
    HOST_PT_TRIANGLELIST = 4,
    HOST_PT_TRIANGLESTRIP = 5,
    HOST_PT_TRIANGLEFAN = 6,
};

// Transform slots; world matrix n is HOST_TS_WORLD + n.
enum : uint32_t {
    HOST_TS_VIEW = 2,
    HOST_TS_PROJECTION = 3,
    // The texture matrix of stage n is at 16 + n. Slots 16 to 23 give one for each of the 8
    // stages.
    HOST_TS_TEXTURE0 = 16,
    HOST_TS_TEXTURE7 = 23,
    // Slots 256 to 511 hold 256 world matrices, so n must stay below 256.
    HOST_TS_WORLD = 256,
    HOST_TS_WORLD_LAST = 511,
};

// Render states.
enum : uint32_t {
    HOST_RS_ZENABLE = 7,
    HOST_RS_FILLMODE = 8,
    HOST_RS_SHADEMODE = 9,
    HOST_RS_ZWRITEENABLE = 14,
    HOST_RS_ALPHATESTENABLE = 15,
    HOST_RS_LASTPIXEL = 16,
    HOST_RS_SRCBLEND = 19,
    HOST_RS_DESTBLEND = 20,
    HOST_RS_CULLMODE = 22,
    HOST_RS_ZFUNC = 23,
    HOST_RS_ALPHAREF = 24,
    HOST_RS_ALPHAFUNC = 25,
    HOST_RS_DITHERENABLE = 26,
    HOST_RS_ALPHABLENDENABLE = 27,
    HOST_RS_FOGENABLE = 28,
    HOST_RS_SPECULARENABLE = 29,
    HOST_RS_FOGCOLOR = 34,
    HOST_RS_FOGTABLEMODE = 35,
    // Fog distances and density are floats handed over as their 32-bit pattern, not converted to
    // an integer: 1.0f is 0x3F800000. Point sizes and depth biases work the same way.
    HOST_RS_FOGSTART = 36,
    HOST_RS_FOGEND = 37,
    HOST_RS_FOGDENSITY = 38,
    HOST_RS_RANGEFOGENABLE = 48,
    HOST_RS_STENCILENABLE = 52,
    HOST_RS_STENCILFAIL = 53,
    HOST_RS_STENCILZFAIL = 54,
    HOST_RS_STENCILPASS = 55,
    HOST_RS_STENCILFUNC = 56,
    HOST_RS_STENCILREF = 57,
    HOST_RS_STENCILMASK = 58,
    HOST_RS_STENCILWRITEMASK = 59,
    HOST_RS_TEXTUREFACTOR = 60,
    // Texture coordinate set n uses 128 + n, up to 135 for set 7. The numbers between the two
    // names are valid states.
    HOST_RS_WRAP0 = 128,
    HOST_RS_WRAP7 = 135,
    HOST_RS_CLIPPING = 136,
    HOST_RS_LIGHTING = 137,
    HOST_RS_AMBIENT = 139,
    HOST_RS_FOGVERTEXMODE = 140,
    HOST_RS_COLORVERTEX = 141,
    HOST_RS_LOCALVIEWER = 142,
    HOST_RS_NORMALIZENORMALS = 143,
    HOST_RS_DIFFUSEMATERIALSOURCE = 145,
    HOST_RS_SPECULARMATERIALSOURCE = 146,
    HOST_RS_AMBIENTMATERIALSOURCE = 147,
    HOST_RS_EMISSIVEMATERIALSOURCE = 148,
    HOST_RS_VERTEXBLEND = 151,
    HOST_RS_CLIPPLANEENABLE = 152,
    HOST_RS_POINTSIZE = 154,
    HOST_RS_POINTSIZE_MIN = 155,
    HOST_RS_POINTSPRITEENABLE = 156,
    HOST_RS_POINTSCALEENABLE = 157,
    HOST_RS_MULTISAMPLEANTIALIAS = 161,
    HOST_RS_MULTISAMPLEMASK = 162,
    HOST_RS_POINTSIZE_MAX = 166,
    HOST_RS_INDEXEDVERTEXBLENDENABLE = 167,
    HOST_RS_COLORWRITEENABLE = 168,
    HOST_RS_TWEENFACTOR = 170,
    HOST_RS_BLENDOP = 171,
    HOST_RS_SCISSORTESTENABLE = 174,
    HOST_RS_SLOPESCALEDEPTHBIAS = 175,
    HOST_RS_TWOSIDEDSTENCILMODE = 185,
    // The CCW stencil states apply to counter-clockwise faces while two-sided stencil mode is on.
    // The plain stencil states then serve the other faces.
    HOST_RS_CCW_STENCILFAIL = 186,
    HOST_RS_CCW_STENCILZFAIL = 187,
    HOST_RS_CCW_STENCILPASS = 188,
    HOST_RS_CCW_STENCILFUNC = 189,
    HOST_RS_BLENDFACTOR = 193,
    HOST_RS_SRGBWRITEENABLE = 194,
    HOST_RS_DEPTHBIAS = 195,
    HOST_RS_SEPARATEALPHABLENDENABLE = 206,
    // The separate alpha factors and operation matter only while HOST_RS_SEPARATEALPHABLENDENABLE
    // is on. Otherwise alpha follows the colour blend states.
    HOST_RS_SRCBLENDALPHA = 207,
    HOST_RS_DESTBLENDALPHA = 208,
    HOST_RS_BLENDOPALPHA = 209,
    // A table indexed by state number needs this many entries, although the numbers have gaps and
    // the highest one named here is 209. An index of 256 is already outside.
    HOST_RS_COUNT = 256, // states are numbered below this
};

// Values of some render states.
enum : uint32_t {
    // The value names the winding that is dropped, not the one that is kept: CCW removes
    // counter-clockwise triangles.
    HOST_CULL_NONE = 1,
    HOST_CULL_CW = 2,
    HOST_CULL_CCW = 3,
    // Each value less 1 is a set of bits, less 1, equal 2 and greater 4: LESSEQUAL is 4, and 4 - 1
    // = 3 = 1 + 2.
    HOST_CMP_NEVER = 1,
    HOST_CMP_LESS = 2,
    HOST_CMP_EQUAL = 3,
    HOST_CMP_LESSEQUAL = 4,
    HOST_CMP_GREATER = 5,
    HOST_CMP_NOTEQUAL = 6,
    HOST_CMP_GREATEREQUAL = 7,
    HOST_CMP_ALWAYS = 8,
    HOST_FOG_NONE = 0,
    HOST_FOG_EXP = 1,
    HOST_FOG_EXP2 = 2,
    HOST_FOG_LINEAR = 3,
    HOST_MCS_MATERIAL = 0,
    HOST_MCS_COLOR1 = 1,
    HOST_MCS_COLOR2 = 2,
    HOST_STENCILOP_KEEP = 1,
    // The SAT operations stop at the end of the stencil range, while INCR and DECR wrap: in 8
    // bits, 255 stays 255 or becomes 0.
    HOST_STENCILOP_INCRSAT = 4,
    HOST_STENCILOP_DECRSAT = 5,
    HOST_STENCILOP_INCR = 7,
    HOST_STENCILOP_DECR = 8,
};

// Texture-stage states.
enum : uint32_t {
    HOST_TSS_COLOROP = 1,
    HOST_TSS_COLORARG1 = 2,
    HOST_TSS_COLORARG2 = 3,
    HOST_TSS_ALPHAOP = 4,
    HOST_TSS_ALPHAARG1 = 5,
    HOST_TSS_ALPHAARG2 = 6,
    HOST_TSS_BUMPENVMAT00 = 7,
    HOST_TSS_BUMPENVMAT01 = 8,
    HOST_TSS_BUMPENVMAT10 = 9,
    HOST_TSS_BUMPENVMAT11 = 10,
    HOST_TSS_TEXCOORDINDEX = 11,
    HOST_TSS_BUMPENVLSCALE = 22,
    HOST_TSS_BUMPENVLOFFSET = 23,
    HOST_TSS_TEXTURETRANSFORMFLAGS = 24,
    HOST_TSS_COLORARG0 = 26,
    HOST_TSS_ALPHAARG0 = 27,
    HOST_TSS_RESULTARG = 28,
    HOST_TSS_CONSTANT = 32,
    // One more than the highest state, 32, so that a table can be indexed by state number. Entry 0
    // and the gaps stay unused.
    HOST_TSS_COUNT = 33,
    HOST_TOP_DISABLE = 1,
    HOST_TOP_SELECTARG1 = 2,
    HOST_TOP_MODULATE = 4,
    HOST_TA_CURRENT = 1,
    HOST_TA_TEXTURE = 2,
    HOST_TA_DIFFUSE = 0,
    // A modifier bit added to an argument source, not a source itself: 0x12 reads the texture as
    // one minus its value.
    HOST_TA_COMPLEMENT = 0x10,
};

// Sampler states.
enum : uint32_t {
    HOST_SAMP_ADDRESSU = 1,
    HOST_SAMP_ADDRESSV = 2,
    HOST_SAMP_ADDRESSW = 3,
    HOST_SAMP_BORDERCOLOR = 4,
    HOST_SAMP_MAGFILTER = 5,
    HOST_SAMP_MINFILTER = 6,
    HOST_SAMP_MIPFILTER = 7,
    HOST_SAMP_MIPMAPLODBIAS = 8,
    HOST_SAMP_MAXMIPLEVEL = 9,
    HOST_SAMP_MAXANISOTROPY = 10,
    HOST_SAMP_SRGBTEXTURE = 11,
    HOST_SAMP_ELEMENTINDEX = 12,
    HOST_SAMP_DMAPOFFSET = 13,
    // One more than the highest sampler state, 13. States start at 1, so entry 0 of a table
    // indexed by state is unused.
    HOST_SAMP_COUNT = 14,
    HOST_TADDRESS_WRAP = 1,
    HOST_TEXF_NONE = 0,
    HOST_TEXF_POINT = 1,
    HOST_TEXF_LINEAR = 2,
};

// Values of the fixed-function states the material pass sends.
enum : uint32_t {
    HOST_SHADE_FLAT = 1,
    HOST_SHADE_GOURAUD = 2,
    HOST_SHADE_PHONG = 3,
    HOST_BLEND_ZERO = 1,
    HOST_BLEND_ONE = 2,
    HOST_BLEND_SRCCOLOR = 3,
    HOST_BLEND_INVSRCCOLOR = 4,
    HOST_BLEND_SRCALPHA = 5,
    HOST_BLEND_INVSRCALPHA = 6,
    HOST_TOP_SELECTARG2 = 3,
    HOST_TOP_MODULATE2X = 5,
    HOST_TOP_ADD = 7,
    // The generation mode sits in the upper half and leaves the lower half for a coordinate set
    // index: 0x20001 is this mode with index 1.
    HOST_TSS_TCI_CAMERASPACEPOSITION = 0x20000,
    HOST_TTFF_DISABLE = 0,
    HOST_TTFF_COUNT4 = 4,
    // A flag added to a coordinate count: four coordinates with projection are 256 + 4 = 260.
    HOST_TTFF_PROJECTED = 256,
    HOST_TADDRESS_MIRROR = 2,
    HOST_TADDRESS_CLAMP = 3,
};

// Stages and samplers the device keeps state for.
constexpr uint32_t HOST_STAGE_COUNT = 8;
constexpr uint32_t HOST_SAMPLER_COUNT = 16;
constexpr uint32_t HOST_STREAM_COUNT = 16;

// Flexible vertex format bits (object files store them).
enum : uint32_t {
    HOST_FVF_RESERVED0 = 0x001,
    // Mask first, then compare for equality. Testing single bits misleads, because XYZB1 (6) holds
    // the bits of both XYZ (2) and XYZRHW (4), and XYZW differs from XYZ only in bit 14.
    HOST_FVF_POSITION_MASK = 0x400E,
    HOST_FVF_XYZ = 0x002,
    HOST_FVF_XYZRHW = 0x004,
    HOST_FVF_XYZB1 = 0x006,
    HOST_FVF_XYZB2 = 0x008,
    HOST_FVF_XYZB3 = 0x00A,
    HOST_FVF_XYZB4 = 0x00C,
    HOST_FVF_XYZB5 = 0x00E,
    HOST_FVF_XYZW = 0x4002,
    HOST_FVF_NORMAL = 0x010,
    HOST_FVF_PSIZE = 0x020,
    HOST_FVF_DIFFUSE = 0x040,
    HOST_FVF_SPECULAR = 0x080,
    HOST_FVF_TEXCOUNT_MASK = 0xF00,
    // The set count is (fvf & 0xF00) >> 8. For 0x152, which is XYZ, normal, diffuse and one
    // texture set, that gives 1.
    HOST_FVF_TEXCOUNT_SHIFT = 8,
    HOST_FVF_TEX1 = 0x100,
    // The two LASTBETA bits lie outside the position mask, so masking drops them. They change how
    // the last blend value is stored, not which position form is used.
    HOST_FVF_LASTBETA_UBYTE4 = 0x1000,
    HOST_FVF_LASTBETA_D3DCOLOR = 0x8000,
};

// Vertex declaration element types, methods and usages (in their order).
enum : uint8_t {
    // One byte wide, like the type field of HostVertexElement that holds these values.
    HOST_DECLTYPE_FLOAT1 = 0,
    HOST_DECLTYPE_FLOAT2 = 1,
    HOST_DECLTYPE_FLOAT3 = 2,
    HOST_DECLTYPE_FLOAT4 = 3,
    // A packed colour of 4 bytes that the shader reads as four values from 0 to 1, whereas UBYTE4
    // passes 0 to 255 unscaled.
    HOST_DECLTYPE_D3DCOLOR = 4,
    HOST_DECLTYPE_UBYTE4 = 5,
    HOST_DECLTYPE_SHORT2 = 6,
    HOST_DECLTYPE_SHORT4 = 7,
    HOST_DECLTYPE_UBYTE4N = 8,
    // The N types are normalised: a signed short of 32767 reads as 1.0, whereas in SHORT2 it reads
    // as 32767.0.
    HOST_DECLTYPE_SHORT2N = 9,
    HOST_DECLTYPE_SHORT4N = 10,
    HOST_DECLTYPE_USHORT2N = 11,
    HOST_DECLTYPE_USHORT4N = 12,
    HOST_DECLTYPE_UDEC3 = 13,
    HOST_DECLTYPE_DEC3N = 14,
    HOST_DECLTYPE_FLOAT16_2 = 15,
    HOST_DECLTYPE_FLOAT16_4 = 16,
    // Marks an element without data. HOST_DECL_END carries it, along with stream 0xFF.
    HOST_DECLTYPE_UNUSED = 17,
};
enum : uint8_t {
    HOST_DECLMETHOD_DEFAULT = 0,
    HOST_DECLMETHOD_PARTIALU = 1,
    HOST_DECLMETHOD_PARTIALV = 2,
    HOST_DECLMETHOD_CROSSUV = 3,
    HOST_DECLMETHOD_UV = 4,
    HOST_DECLMETHOD_LOOKUP = 5,
    HOST_DECLMETHOD_LOOKUPPRESAMPLED = 6,
};
// A usage is told apart further by the element's usageIndex: two texture coordinate sets are
// TEXCOORD with index 0 and TEXCOORD with index 1.
enum : uint8_t {
    HOST_DECLUSAGE_POSITION = 0,
    HOST_DECLUSAGE_BLENDWEIGHT = 1,
    HOST_DECLUSAGE_BLENDINDICES = 2,
    HOST_DECLUSAGE_NORMAL = 3,
    HOST_DECLUSAGE_PSIZE = 4,
    HOST_DECLUSAGE_TEXCOORD = 5,
    HOST_DECLUSAGE_TANGENT = 6,
    HOST_DECLUSAGE_BINORMAL = 7,
    HOST_DECLUSAGE_TESSFACTOR = 8,
    // A position already transformed to screen space, the counterpart of HOST_FVF_XYZRHW. Plain
    // POSITION still goes through the vertex stage.
    HOST_DECLUSAGE_POSITIONT = 9,
    HOST_DECLUSAGE_COLOR = 10,
    HOST_DECLUSAGE_FOG = 11,
    HOST_DECLUSAGE_DEPTH = 12,
    HOST_DECLUSAGE_SAMPLE = 13,
};

// Size in bytes of one vertex of a flexible vertex format.
uint32_t HostFvfVertexSize(uint32_t fvf);

// Size in bytes of a declaration element type; 0 for UNUSED or unknown.
uint32_t HostDeclTypeBytes(uint32_t type);

// Capability bits.
enum : uint32_t {
    // The groups reuse the same bits, so test each one against its own field of HostCaps: 0x4000
    // is a device, a shading and a texture capability.
    HOST_DEVCAPS_TEXTURENONLOCALVIDMEM = 0x00001000,
    HOST_DEVCAPS_SEPARATETEXTUREMEMORIES = 0x00004000,
    HOST_DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
    HOST_DEVCAPS_HWRASTERIZATION = 0x00080000,
    HOST_DEVCAPS_PUREDEVICE = 0x00100000,
    HOST_DEVCAPS_NPATCHES = 0x01000000,
    HOST_PRASTERCAPS_DITHER = 0x00000001,
    HOST_PRASTERCAPS_ZTEST = 0x00000010,
    HOST_PRASTERCAPS_FOGVERTEX = 0x00000080,
    HOST_PRASTERCAPS_FOGTABLE = 0x00000100,
    HOST_PRASTERCAPS_WBUFFER = 0x00040000,
    HOST_PRASTERCAPS_SCISSORTEST = 0x01000000,
    HOST_PSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000,
    // POW2 and SQUAREONLY report limits, not abilities: when set, texture sizes are restricted.
    HOST_PTEXTURECAPS_POW2 = 0x00000002,
    HOST_PTEXTURECAPS_ALPHA = 0x00000004,
    HOST_PTEXTURECAPS_SQUAREONLY = 0x00000020,
    HOST_PTEXTURECAPS_PROJECTED = 0x00000400,
    HOST_PTEXTURECAPS_MIPMAP = 0x00004000,
    HOST_PTFILTERCAPS_MINFPOINT = 0x00000100,
    HOST_PTFILTERCAPS_MINFLINEAR = 0x00000200,
    HOST_PTFILTERCAPS_MIPFPOINT = 0x00010000,
    HOST_PTFILTERCAPS_MIPFLINEAR = 0x00020000,
    HOST_PTFILTERCAPS_MAGFPOINT = 0x01000000,
    HOST_PTFILTERCAPS_MAGFLINEAR = 0x02000000,
    // The bit of a stencil operation is 1 << (operation - 1): DECRSAT is operation 5 and bit 0x10.
    // TWOSIDED is not an operation and falls outside this rule.
    HOST_STENCILCAPS_KEEP = 0x001,
    HOST_STENCILCAPS_ZERO = 0x002,
    HOST_STENCILCAPS_REPLACE = 0x004,
    HOST_STENCILCAPS_INCRSAT = 0x008,
    HOST_STENCILCAPS_DECRSAT = 0x010,
    HOST_STENCILCAPS_INVERT = 0x020,
    HOST_STENCILCAPS_INCR = 0x040,
    HOST_STENCILCAPS_DECR = 0x080,
    HOST_STENCILCAPS_TWOSIDED = 0x100,
};

// Shader version tokens.
constexpr uint32_t HostVertexShaderVersion(uint32_t major, uint32_t minor) {
    // Major and minor must each fit in 8 bits, or they spill into the neighbouring field. Version
    // 1.1 gives 0xFFFE0101.
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t HostPixelShaderVersion(uint32_t major, uint32_t minor) {
    // The upper half 0xFFFF tells pixel from vertex tokens. Within one kind a higher version
    // compares greater, so ps_2_0 (0xFFFF0200) is above ps_1_4 (0xFFFF0104).
    return 0xFFFF0000u | (major << 8) | minor;
}
// The upper half is zero, so this cannot equal a version token, whose upper half is 0xFFFE or
// 0xFFFF.
constexpr uint32_t HOST_SHADER_END_TOKEN = 0x0000FFFF;

// The first index is the row and the second the column, as HostXMatrixMultiply uses them. There is
// no constructor, so a plain local starts with undefined elements and needs {} to be zero.
struct HostMatrix {
    float m[4][4];
};

struct HostVector3 {
    float x, y, z;
};

// Floats in the order red, green, blue, alpha, unlike a packed A8R8G8B8 pixel, so converting means
// reordering as well as scaling.
struct HostColorValue {
    float r, g, b, a;
};

struct HostDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

// The texts lie in fixed arrays inside the record, so copying it copies them too, and a writer
// must keep each within its array.
struct HostAdapterIdentifier {
    char driver[512];
    char description[512];
    char deviceName[32];
    uint64_t driverVersion;
    uint32_t vendorId;
    uint32_t deviceId;
    uint32_t subSysId;
    uint32_t revision;
    uint8_t deviceIdentifier[16];
    uint32_t whqlLevel;
};

// The device capabilities the system reads.
struct HostCaps {
    uint32_t deviceType;
    uint32_t adapterOrdinal;
    uint32_t devCaps;
    uint32_t rasterCaps;
    uint32_t shadeCaps;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t stencilCaps;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t maxActiveLights;
    uint32_t maxStreams;
    uint32_t maxVertexIndex;
    // Shader versions are tokens, to be compared with HostVertexShaderVersion or
    // HostPixelShaderVersion and not with a plain number such as 2.
    uint32_t vertexShaderVersion;
    uint32_t maxVertexShaderConst;
    uint32_t pixelShaderVersion;
};

struct HostPresentParameters {
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    uint32_t backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t swapEffect;
    // The 64-bit handle follows seven 4-byte fields, so where it is aligned to 8 bytes there are 4
    // bytes of padding before it. Comparing whole records as raw bytes would include them.
    uint64_t deviceWindow;
    // An integer used as a truth value: 0 means full screen, nonzero means a window.
    int32_t windowed;
    int32_t enableAutoDepthStencil;
    // Matters only when enableAutoDepthStencil is nonzero.
    uint32_t autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

// Position and size are in pixels, while minZ and maxZ give the depth range, normally 0 to 1.
struct HostViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct HostMaterial {
    HostColorValue diffuse, ambient, specular, emissive;
    float power;
};

enum : uint32_t {
    HOST_LIGHT_POINT = 1,
    HOST_LIGHT_SPOT = 2,
    HOST_LIGHT_DIRECTIONAL = 3,
};

// The type decides which fields count: a directional light uses no position, range or attenuation,
// and only a spot uses falloff, theta and phi.
struct HostLight {
    uint32_t type;
    HostColorValue diffuse, specular, ambient;
    HostVector3 position, direction;
    float range, falloff;
    // Brightness is divided by a0 + a1 * d + a2 * d * d at distance d: with 1, 0 and 0.25 at
    // distance 2, the light is halved.
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;
};

// Offset counts bytes from the start of the vertex within its stream: a FLOAT3 normal right after
// a FLOAT3 position has offset 12.
struct HostVertexElement {
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};

// The element that ends a declaration.
constexpr HostVertexElement HOST_DECL_END = {0xFF, 0, HOST_DECLTYPE_UNUSED, 0, 0, 0};

struct HostLockedRect {
    // Bytes from one row to the next, which may be more than width times pixel size. Step through
    // rows by pitch, not by width.
    int32_t pitch;
    void* bits;
};

struct HostSurfaceDesc {
    uint32_t format;
    uint32_t type;
    uint32_t usage;
    uint32_t pool;
    uint32_t width;
    uint32_t height;
};

struct HostBufferDesc {
    uint32_t format; // HOST_FMT_INDEX16/32 for index buffers, else 0
    uint32_t type;
    uint32_t usage;
    uint32_t pool;
    // Counted in bytes, not elements: 3600 bytes hold 100 vertices of 36 bytes, or 1800 indices of
    // 16 bits.
    uint32_t size;
    uint32_t fvf;
};

// Red comes first in memory, whereas a little-endian A8R8G8B8 pixel starts with blue, so an entry
// cannot be copied over as a pixel unchanged.
struct HostPaletteEntry {
    uint8_t red, green, blue, flags;
};
