// The render-state pass: before each segment the rendering layer draws, the
// segment's material entry becomes render, material, texture-stage and
// sampler states. Every state goes through the rendering layer's caches
// (PR_SetRenderState ...), so only changes reach the device.
#include "engine/graphics/r0_material.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_state.h"

namespace {

// The half-grey ambient of shading type 9.
constexpr uint32_t kDarkenedAmbient = 0x7F7F7F7F;
// Named because two places need it: the case that darkens the ambient and the test that decides
// whether to restore it.
constexpr uint32_t kShadowCatcherType = 9;

enum Blend : int32_t {
    BLEND_ALPHA = 1,    // source alpha, inverse source alpha
    BLEND_MULTIPLY = 2, // zero, source colour
    BLEND_ADD = 3,      // one, one
    BLEND_ADD_ALPHA = 4 // source alpha, one
};

// What the pass last did to device state beyond the entry's own states.
struct PassState {
    int32_t mode = R0_SHADOW_PASS_NORMAL;
    bool darkened = false; // the ambient is type 9's half grey
};
// Kept between calls of R0MaterialApplyStates, so that the next segment knows whether the ambient
// must be put back.
PassState g_pass;

HostRenderDevice* Device() {
    return PR_State.current.device;
}

void Render(uint32_t state, uint32_t value) {
    PR_SetRenderState(state, value);
}
void Stage(uint32_t stage, uint32_t type, uint32_t value) {
    PR_SetTextureStageState(stage, type, value);
}

HostColorValue Colour(float r, float g, float b, float a) {
    HostColorValue c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

// Goes straight to the device on each call, not through the PR_ caches, and does nothing while
// there is no device.
void SetMaterial(const HostMaterial& material) {
    if (Device() != nullptr)
        Device()->SetMaterial(&material);
}

// A material of ambient (1, 1, 1, 1) only.
void AmbientOnlyMaterial() {
    // Diffuse, specular and emissive stay zero, so with lighting on the surface takes its colour
    // from the ambient light and the lights' diffuse part adds nothing.
    HostMaterial m{};
    m.ambient = Colour(1, 1, 1, 1);
    SetMaterial(m);
}

void ClearStageZero() {
    if (Device() != nullptr)
        Device()->SetTexture(0, nullptr);
}

// The result is source times its factor plus destination times its factor. Multiply gives
// destination times source: 0.5 drawn over 0.8 leaves 0.4. An unlisted mode falls back to alpha
// blending, and BLEND_ADD_ALPHA keeps the source alpha factor set above.
void SetBlend(int32_t mode) {
    uint32_t source = HOST_BLEND_SRCALPHA, destination = HOST_BLEND_INVSRCALPHA;
    switch (mode) {
    case BLEND_MULTIPLY:
        source = HOST_BLEND_ZERO;
        destination = HOST_BLEND_SRCCOLOR;
        break;
    case BLEND_ADD:
        source = destination = HOST_BLEND_ONE;
        break;
    case BLEND_ADD_ALPHA:
        destination = HOST_BLEND_ONE;
        break;
    default:
        break;
    }
    Render(HOST_RS_SRCBLEND, source);
    Render(HOST_RS_DESTBLEND, destination);
}

// Blending on with a mode; alpha testing off.
void BlendOn(int32_t mode) {
    Render(HOST_RS_ALPHABLENDENABLE, 1);
    Render(HOST_RS_ALPHATESTENABLE, 0);
    SetBlend(mode);
}

// The blend factors stay as they were; they have no effect until blending is on again, and BlendOn
// and AlphaPath set them anew.
void BlendOff() {
    Render(HOST_RS_ALPHABLENDENABLE, 0);
    Render(HOST_RS_ALPHATESTENABLE, 0);
}

// Blending and alpha testing from the entry's alpha blending.
void AlphaPath(const PR_Material& entry) {
    if (!entry.transparent) {
        BlendOff();
        return;
    }
    // Testing and blending go together here: the test can drop pixels by their alpha before the
    // rest are blended. The comparison function is not set here, just the reference value.
    Render(HOST_RS_ALPHABLENDENABLE, 1);
    Render(HOST_RS_ALPHATESTENABLE, 1);
    SetBlend(BLEND_ALPHA);
    Render(HOST_RS_ALPHAREF, uint32_t(entry.alphaReference));
}

// Direct3D writes no depth while ZENABLE is off, so writes matter only together with test.
void Depth(bool test, bool writes, bool always) {
    Render(HOST_RS_ZENABLE, test ? 1 : 0);
    Render(HOST_RS_ZWRITEENABLE, writes ? 1 : 0);
    Render(HOST_RS_ZFUNC, always ? HOST_CMP_ALWAYS : HOST_CMP_LESSEQUAL);
}

// Depth testing on, writes and function from the type word's bits.
void DepthFromFlags(const PR_Material& entry) {
    // Reads the whole type word, because the flag bits share it with the type number. An entry
    // with neither bit writes depth and compares with less-or-equal.
    Depth(true, !(entry.kind & R0_MATERIAL_NO_DEPTH_WRITES), entry.kind & R0_MATERIAL_DEPTH_ALWAYS);
}

void Fog(bool on) {
    Render(HOST_RS_FOGENABLE, on ? 1 : 0);
}

// The current render camera's fog switch.
void CameraFog() {
    Fog(R0CameraGetFogEnable(R0CameraGetCurrent()) != 0);
}

void Lighting(bool on) {
    Render(HOST_RS_LIGHTING, on ? 1 : 0);
}

void Shade(uint32_t mode) {
    Render(HOST_RS_SHADEMODE, mode);
}

// Packs the colour as ARGB with alpha in the top byte, although alpha is the last element of the
// array. Fractions are cut off: (0.5, 0, 0, 1) gives bytes 127, 0, 0, 255 and so 0xFF7F0000.
// Components are expected within 0 to 1.
uint32_t PackShadowColour() {
    float colour[4] = {};
    R0ShadowMapGetColor(colour);
    auto byte = [](float c) { return uint32_t(uint8_t(c * 255)); };
    return byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
}

// Shadow casters: the shadow colour, flat, without depth testing.
int32_t CasterStates(const PR_Material& entry) {
    // A result of 1 means that the states for this segment were not set. It comes before any
    // change below, so g_pass still describes the device correctly.
    if (entry.shadowSwitches & R0_MATERIAL_NOT_CASTER)
        return 1;
    AmbientOnlyMaterial();
    ClearStageZero();
    // Material ambient is 1 and lighting is on, so this ambient becomes the colour of the whole
    // caster. Vertex colours are turned off next, since they could otherwise stand in for material
    // colours.
    Render(HOST_RS_AMBIENT, PackShadowColour());
    Render(HOST_RS_COLORVERTEX, 0);
    Fog(false);
    Lighting(true);
    Shade(HOST_SHADE_FLAT);
    Depth(false, false, false);
    BlendOff();
    R0TextureStagesSimple(false, false, false);
    // Marks the ambient as replaced, so the next normal segment restores it. The darkened flag is
    // cleared because the shadow colour has overwritten the half grey.
    g_pass.mode = R0_SHADOW_PASS_CASTERS;
    g_pass.darkened = false;
    return 0;
}

// Shadow receivers: the shadow map projected and multiplied in.
int32_t ReceiverStates(const PR_Material& entry) {
    if (entry.shadowSwitches & R0_MATERIAL_NOT_RECEIVER)
        return 1;
    HostMaterial m{};
    m.diffuse = Colour(1, 1, 1, 1);
    SetMaterial(m);
    const int32_t map = R0ShadowMapGetTexture();
    // R0SelectTexture gets just the handle, so the stage is put in the texture's record first. An
    // earlier R0MaterialSelectTextures may have left another stage number there.
    if (R0Texture* texture = R0TextureEntry(map))
        texture->stage = 0;
    R0SelectTexture(map);
    Fog(false);
    Lighting(false);
    Shade(HOST_SHADE_FLAT);
    // The receiver is drawn over a surface that may already be in the depth buffer: less-or-equal
    // lets equal depths through, and nothing new needs writing.
    Depth(true, false, false);
    // Multiplying means a white map texel leaves the picture unchanged and a darker one darkens
    // it.
    BlendOn(BLEND_MULTIPLY);
    R0TextureStagesSimple(true, false, true);
    g_pass.mode = R0_SHADOW_PASS_RECEIVERS;
    g_pass.darkened = false;
    return 0;
}

// The entry's colours as the Direct3D material.
void EntryMaterial(const PR_Material& entry) {
    HostMaterial m{};
    m.ambient = Colour(1, 1, 1, 1);
    const HostColorValue colour =
        Colour(entry.red / 255, entry.green / 255, entry.blue / 255, entry.alpha / 255);
    if (R0MaterialIsLit(&entry)) {
        m.diffuse = colour;
    } else {
        // Emissive colour shows regardless of the lights. Diffuse is black so that they add
        // nothing, but it still carries the alpha, because Direct3D takes the alpha of a lit
        // vertex from the diffuse colour.
        m.emissive = colour;
        m.diffuse = Colour(0, 0, 0, entry.alpha / 255);
    }
    const bool specular = entry.specularPower != 0;
    if (specular) {
        m.specular = Colour(entry.specularRed / 255, entry.specularGreen / 255,
                            entry.specularBlue / 255, entry.specularAlpha / 255);
        m.power = entry.specularPower;
    }
    SetMaterial(m);
    Render(HOST_RS_SPECULARENABLE, specular ? 1 : 0);
}

// Addressing modes of a stage's texture to a sampler. Entries made at run
// time hold 0, which is no mode: the sampler keeps the one it has.
void Addressing(const PR_Material& entry, uint32_t stage, uint32_t sampler) {
    if (entry.addressU[stage] != 0)
        PR_SetSamplerState(sampler, HOST_SAMP_ADDRESSU, entry.addressU[stage]);
    if (entry.addressV[stage] != 0)
        PR_SetSamplerState(sampler, HOST_SAMP_ADDRESSV, entry.addressV[stage]);
}

// The entry's own shade mode; 0 (entries made at run time) is none and
// leaves the device's.
void EntryShade(const PR_Material& entry) {
    if (entry.shadeMode != 0)
        Shade(uint32_t(entry.shadeMode));
}

} // namespace

// Vertex colours feed either diffuse or emissive, and the other source goes back to the material.
// Unlit types use emissive, which matches where EntryMaterial puts an unlit entry's colour. These
// sources matter only while lighting is on.
void R0SetVertexColourSource(bool on, bool emissive) {
    Render(HOST_RS_COLORVERTEX, on ? 1 : 0);
    Render(HOST_RS_DIFFUSEMATERIALSOURCE, on && !emissive ? HOST_MCS_COLOR1 : HOST_MCS_MATERIAL);
    Render(HOST_RS_EMISSIVEMATERIALSOURCE, on && emissive ? HOST_MCS_COLOR1 : HOST_MCS_MATERIAL);
}

void R0TextureStagesSimple(bool textured, bool alphaFromTexture, bool projected) {
    // Ends the colour chain after stage 0, which may still run on into stages left enabled by
    // R0TextureStagesLayered.
    Stage(1, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
    if (textured && projected) {
        // Positions outside the projected map then take its edge texels instead of repeating the
        // map across the scene.
        PR_SetSamplerState(0, HOST_SAMP_ADDRESSU, HOST_TADDRESS_CLAMP);
        PR_SetSamplerState(0, HOST_SAMP_ADDRESSV, HOST_TADDRESS_CLAMP);
        // The texture coordinates are made from the camera-space position, turned by the stage's
        // texture matrix and divided by the fourth component. That matrix must be set elsewhere
        // before drawing.
        Stage(0, HOST_TSS_TEXCOORDINDEX, HOST_TSS_TCI_CAMERASPACEPOSITION);
        Stage(0, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_COUNT4 | HOST_TTFF_PROJECTED);
        Stage(0, HOST_TSS_COLORARG1, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_COLOROP, HOST_TOP_SELECTARG1);
    } else if (textured) {
        Stage(0, HOST_TSS_COLORARG1, HOST_TA_DIFFUSE);
        // Stage states persist, so the generated coordinates and the projection of an earlier
        // receiver pass have to be undone here.
        Stage(0, HOST_TSS_TEXCOORDINDEX, 0);
        Stage(0, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_DISABLE);
        Stage(0, HOST_TSS_COLORARG2, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
    } else {
        Stage(0, HOST_TSS_COLORARG1, HOST_TA_DIFFUSE);
        Stage(0, HOST_TSS_COLOROP, HOST_TOP_SELECTARG1);
    }
    if (!alphaFromTexture) {
        Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
        return;
    }
    // With a texture the two alphas multiply: 0.5 in the vertex and 0.5 in the texel give 0.25.
    // Without one the diffuse alpha passes through.
    Stage(0, HOST_TSS_ALPHAARG1, HOST_TA_DIFFUSE);
    if (textured) {
        Stage(0, HOST_TSS_ALPHAARG2, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_MODULATE);
    } else {
        Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_SELECTARG1);
    }
    Stage(1, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
}

// Doubles the texture's brightness. With vertex colours it is texture times colour times two, so a
// colour of 0.5 leaves the texture as it is and 1 doubles it. Without them the texture is added to
// itself, 0.4 becoming 0.8, the same as white vertex colours would give. Results above 1 are
// clamped.
void R0TextureStagesModulate(bool vertexColours, bool alphaFromTexture) {
    Stage(0, HOST_TSS_TEXCOORDINDEX, 0);
    Stage(0, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_DISABLE);
    if (vertexColours) {
        Stage(0, HOST_TSS_COLORARG1, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_COLORARG2, HOST_TA_DIFFUSE);
        Stage(0, HOST_TSS_COLOROP, HOST_TOP_MODULATE2X);
    } else {
        Stage(0, HOST_TSS_COLORARG1, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_COLORARG2, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_COLOROP, HOST_TOP_ADD);
    }
    if (alphaFromTexture) {
        Stage(0, HOST_TSS_ALPHAARG1, HOST_TA_DIFFUSE);
        Stage(0, HOST_TSS_ALPHAARG2, HOST_TA_TEXTURE);
        Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_MODULATE);
        Stage(1, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    } else {
        Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    }
    Stage(1, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
}

// Combines two textures and then the diffuse colour. In mode 2 the second texture multiplies the
// first; any other mode uses its complement. With texels 0.8 and 0.25, mode 2 gives 0.2 and mode 1
// gives 0.8 times 0.75, or 0.6. Mode 2 also reads the first texture through coordinate set 2
// instead of 0.
void R0TextureStagesLayered(int32_t mode) {
    Stage(0, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_DISABLE);
    Stage(1, HOST_TSS_TEXTURETRANSFORMFLAGS, HOST_TTFF_DISABLE);
    Stage(0, HOST_TSS_COLORARG1, HOST_TA_TEXTURE);
    Stage(0, HOST_TSS_COLOROP, HOST_TOP_SELECTARG1);
    Stage(0, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    Stage(0, HOST_TSS_TEXCOORDINDEX, mode == 2 ? 2 : 0);
    Stage(1, HOST_TSS_COLORARG1, HOST_TA_CURRENT);
    Stage(1, HOST_TSS_COLORARG2,
          mode == 2 ? HOST_TA_TEXTURE : HOST_TA_TEXTURE | HOST_TA_COMPLEMENT);
    Stage(1, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
    Stage(1, HOST_TSS_TEXCOORDINDEX, 1);
    Stage(1, HOST_TSS_ALPHAOP, HOST_TOP_DISABLE);
    // This stage samples no texture; it just brings the diffuse colour into the product of the
    // first two.
    Stage(2, HOST_TSS_COLORARG1, HOST_TA_CURRENT);
    Stage(2, HOST_TSS_COLORARG2, HOST_TA_DIFFUSE);
    Stage(2, HOST_TSS_COLOROP, HOST_TOP_MODULATE);
    Stage(3, HOST_TSS_COLOROP, HOST_TOP_DISABLE);
}

// Binds either the single texture of the current pass or one texture for each stage, depending on
// the multi-pass switch.
void R0MaterialSelectTextures(const PR_Material* entry) {
    if (entry == nullptr)
        return;
    const PR_TexturesBlock& switches = PR_State.textures;
    if (switches.multiPass) {
        // Pass n draws the texture of stage n - 1, which sits on stage 0.
        const int32_t pass = switches.passNumber > 0 ? switches.passNumber : 1;
        uint32_t stage = uint32_t(pass - 1);
        // Pass 2 normally draws slot 1. With the third texture switched on it draws slot 2 in its
        // place.
        if (switches.thirdTexture && pass == 2)
            stage = 2;
        // A pass beyond the entry's slots leaves the current binding alone and does not read past
        // the array.
        if (stage >= R0_MATERIAL_STAGES)
            return;
        R0SelectTexture(entry->textures[stage]);
        Addressing(*entry, stage, 0);
        return;
    }
    if (R0Texture* texture = R0TextureEntry(entry->textures[0]))
        texture->stage = 0;
    R0SelectTexture(entry->textures[0]);
    Addressing(*entry, 0, 0);
    // The count is capped to the array size. A count of 0 or 1 skips the loop; a count of 3 binds
    // slots 1 and 2, or just slot 2 with the third texture on.
    const uint32_t stages =
        entry->stageCount < R0_MATERIAL_STAGES ? entry->stageCount : R0_MATERIAL_STAGES;
    for (uint32_t s = switches.thirdTexture ? 2 : 1; s < stages; ++s) {
        // A stage without a texture is skipped: binding none would clear stage 0.
        R0Texture* texture = R0TextureEntry(entry->textures[s]);
        if (texture == nullptr)
            continue;
        texture->stage = uint8_t(s);
        R0SelectTexture(entry->textures[s]);
        Addressing(*entry, s, s);
    }
}

// Returns 0 once the states are set and 1 when the entry is null, is of the skipped type or takes
// no part in the current shadow pass. The order matters: shadow passes leave early with states of
// their own, then the ambient is restored, then material and textures are set, and last the type's
// case may override them.
int32_t R0MaterialApplyStates(PR_Material* entry) {
    if (entry == nullptr)
        return 1;
    const uint32_t type = entry->kind & ~R0_MATERIAL_TYPE_FLAG_BITS;
    if (type == R0_MATERIAL_SKIPPED)
        return 1;
    // Set before the shadow branches so that casters and receivers follow the entry's two-sided
    // switch too.
    Render(HOST_RS_CULLMODE, entry->twoSided ? HOST_CULL_NONE : HOST_CULL_CCW);

    const int32_t mode = R0ShadowMapGetMode();
    if (mode == R0_SHADOW_PASS_CASTERS)
        return CasterStates(*entry);
    if (mode == R0_SHADOW_PASS_RECEIVERS)
        return ReceiverStates(*entry);
    // Back to the renderer's ambient after a shadow pass, and after type 9's
    // darkening once another type follows.
    if (g_pass.mode != R0_SHADOW_PASS_NORMAL || (g_pass.darkened && type != kShadowCatcherType)) {
        Render(HOST_RS_AMBIENT, R0LightsGetAmbient());
        g_pass.mode = R0_SHADOW_PASS_NORMAL;
        g_pass.darkened = false;
    }

    PR_State.segments.currentMaterial = entry;
    EntryMaterial(*entry);
    // The first slot decides for all of them: if its handle is 0 or less, the textures of later
    // slots are not bound either.
    const bool textured = entry->textures[0] > 0;
    if (textured)
        R0MaterialSelectTextures(entry);

    const bool vertexColours = entry->colourVertex != 0;
    const bool alphaBlending = entry->transparent != 0;
    switch (type) {
    case 2:
        R0SetVertexColourSource(vertexColours, false);
        Fog(false);
        Lighting(entry->lighting != 0);
        Shade(HOST_SHADE_FLAT);
        DepthFromFlags(*entry);
        Render(HOST_RS_ALPHABLENDENABLE, 0);
        R0TextureStagesSimple(false, false, false);
        break;
    case 3:
        R0SetVertexColourSource(vertexColours, false);
        CameraFog();
        Lighting(true);
        EntryShade(*entry);
        DepthFromFlags(*entry);
        if (alphaBlending)
            BlendOn(BLEND_ALPHA);
        else
            Render(HOST_RS_ALPHABLENDENABLE, 0);
        R0TextureStagesSimple(false, false, false);
        break;
    case R0_MATERIAL_UNLIT:
        R0SetVertexColourSource(vertexColours, true);
        CameraFog();
        // Without vertex colours the entry's colour sits in the emissive material, which reaches
        // the screen only through the lighting stage. With them lighting can be off, as Direct3D
        // then uses the vertex colour directly.
        Lighting(!vertexColours);
        EntryShade(*entry);
        DepthFromFlags(*entry);
        AlphaPath(*entry);
        R0TextureStagesSimple(textured, alphaBlending, false);
        break;
    case 5:
        R0SetVertexColourSource(vertexColours, false);
        Fog(false);
        // With lighting off the material colours play no part; R0TextureStagesModulate below works
        // from the texture and the vertex colour.
        Lighting(false);
        EntryShade(*entry);
        DepthFromFlags(*entry);
        AlphaPath(*entry);
        R0TextureStagesModulate(vertexColours, alphaBlending);
        break;
    case 6:
    case 7:
        R0SetVertexColourSource(vertexColours, false);
        CameraFog();
        Lighting(true);
        EntryShade(*entry);
        DepthFromFlags(*entry);
        Render(HOST_RS_ALPHABLENDENABLE, 1);
        // Type 6 brightens what lies behind by the source colour scaled with its alpha; type 7
        // darkens it by multiplication.
        SetBlend(type == 6 ? BLEND_ADD_ALPHA : BLEND_MULTIPLY);
        R0TextureStagesSimple(textured, alphaBlending, false);
        break;
    // Sets just the colour source and fog here. Lighting, shading, depth, blending and texture
    // stages stay as the previous draw left them.
    case 8:
        R0SetVertexColourSource(vertexColours, false);
        CameraFog();
        break;
    case kShadowCatcherType:
        R0SetVertexColourSource(false, false);
        Fog(false);
        Lighting(true);
        Shade(HOST_SHADE_FLAT);
        Depth(true, true, false);
        BlendOn(BLEND_MULTIPLY);
        ClearStageZero();
        R0TextureStagesSimple(textured, false, false);
        // Replaces the material that EntryMaterial set before the switch. Without a texture the
        // surface then has the ambient's grey of 127, and multiplied in, a background value of 200
        // becomes about 100.
        AmbientOnlyMaterial();
        Render(HOST_RS_AMBIENT, kDarkenedAmbient);
        // Tells the next segment of another type to restore the ambient.
        g_pass.darkened = true;
        break;
    case R0_MATERIAL_LAYERED:
        R0SetVertexColourSource(vertexColours, false);
        CameraFog();
        Lighting(false);
        Shade(HOST_SHADE_GOURAUD);
        Depth(true, true, false);
        BlendOff();
        R0TextureStagesLayered(1);
        break;
    // Adds its layers to the picture, so it tests depth but does not write it, and it multiplies
    // the second texture in directly.
    case 65538:
        R0SetVertexColourSource(vertexColours, false);
        Fog(false);
        Lighting(false);
        Shade(HOST_SHADE_GOURAUD);
        Depth(true, false, false);
        BlendOn(BLEND_ADD);
        R0TextureStagesLayered(2);
        break;
    case 65540:
        R0SetVertexColourSource(vertexColours, false);
        Fog(false);
        Lighting(false);
        Shade(HOST_SHADE_FLAT);
        Render(HOST_RS_ZENABLE, 0);
        BlendOn(BLEND_ALPHA);
        R0TextureStagesSimple(true, true, false);
        break;
    // Takes vertex colours even if the entry has them switched off, and blends without writing
    // depth, so surfaces behind it can still be drawn later.
    case 65541:
        R0SetVertexColourSource(true, true);
        CameraFog();
        Lighting(false);
        Shade(HOST_SHADE_FLAT);
        Depth(true, false, false);
        BlendOn(BLEND_ALPHA);
        R0TextureStagesSimple(textured, true, false);
        break;
    // The type adds no states of its own; culling, material and any textures were set above.
    case 65542:
        break;
    default:
        R0SetVertexColourSource(vertexColours, false);
        CameraFog();
        Lighting(true);
        EntryShade(*entry);
        DepthFromFlags(*entry);
        AlphaPath(*entry);
        R0TextureStagesSimple(textured, alphaBlending, false);
        break;
    }
    return 0;
}
