// The render-state pass on the headless device: the states of each shading
// type, the depth bits of the type word, the shadow passes, the ambient
// after type 9, and the textures of single and multi-pass drawing.
#include "engine/graphics/r0_material.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_lights.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/render/pr_device.h"
#include "tests/engine/graphics/r0_texture_fixture.h"
#include "tests/support/material_entries.h"
#include "tests/support/shadow_map_pass.h"

#include <string>
#include <vector>

namespace {

// Written into each watched state before a row is applied, so reading it back means the pass sent
// nothing for that state. This holds as long as no row expects 0xAB as a real value.
constexpr uint32_t U = 0xAB; // a state the pass leaves as it was

// Gives each test three small textures, a current camera with fog on, and cleared texture
// switches. What the tests check is read back from the device after R0MaterialApplyStates has run.
class MaterialPassTest : public TextureDeviceTest {
  protected:
    void SetUp() override {
        TextureDeviceTest::SetUp();
        // Creation order matters: textures[i] is the texture named "T" plus i, and the tests pick
        // them by that index.
        for (const char* name : {"T0", "T1", "T2"})
            textures.push_back(R0TextureCreate(name, 4, 4, R0_PIXEL_FORMAT_A8R8G8B8, 0, 1));
        camera = R0CameraCreate();
        ASSERT_NE(camera, nullptr);
        R0CameraSetFogEnable(camera, 1);
        ASSERT_EQ(R0CameraSetCurrent(camera), 0);
        ClearSwitches();
        // The pass starts from normal mode.
        PR_Material plain = TestMaterialEntry("PLAIN");
        R0MaterialApplyStates(&plain);
    }
    void TearDown() override {
        TestShadowMapReset();
        ClearSwitches();
        // The camera stops being current before it is destroyed, so the current-camera setting is
        // not left pointing at a dead object.
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera);
        TextureDeviceTest::TearDown();
    }
    // These switches sit in the global PR_State and outlive a test, so they are cleared both
    // before and after each one. A multiPass left at 1 would send the next test down the
    // multi-pass path.
    static void ClearSwitches() {
        PR_TexturesBlock& t = PR_State.textures;
        t.singleStage = t.multiPass = t.passNumber = t.thirdTexture = 0;
    }
    // Asks the device itself, so a test sees what really arrived there and not what the rendering
    // layer meant to send.
    static uint32_t State(uint32_t state) {
        uint32_t value = 0;
        Device()->GetRenderState(state, &value);
        return value;
    }
    static uint32_t StageState(uint32_t stage, uint32_t type) {
        uint32_t value = 0;
        Device()->GetTextureStageState(stage, type, &value);
        return value;
    }
    static uint32_t Sampler(uint32_t sampler, uint32_t type) {
        uint32_t value = 0;
        Device()->GetSamplerState(sampler, type, &value);
        return value;
    }
    // GetTexture hands out a counted reference, which is dropped at once so that the tests leak
    // none. The returned pointer is borrowed and is good for comparing, not for keeping.
    static HostTexture* Bound(uint32_t stage) {
        HostTexture* texture = nullptr;
        Device()->GetTexture(stage, &texture);
        if (texture != nullptr)
            texture->Release();
        return texture;
    }
    // The device object behind textures[i], to compare with Bound. The stage is an output the call
    // also fills in, and it is not needed here.
    HostTexture* DeviceTexture(size_t i) const {
        HostTexture* texture = nullptr;
        uint8_t stage = 0;
        R0TextureGetDevice(textures[i], &texture, &stage);
        return texture;
    }
    // A white, opaque entry with one texture on stage 0. Colours in an entry run from 0 to 255,
    // and kind takes the whole type word, flag bits included.
    PR_Material Textured(uint32_t kind) const {
        PR_Material entry = TestMaterialEntry("ENTRY");
        entry.kind = kind;
        entry.textures[0] = textures[0];
        entry.stageCount = 1;
        entry.red = entry.green = entry.blue = entry.alpha = 255;
        return entry;
    }

    std::vector<int32_t> textures;
    R0Camera* camera = nullptr;
};

// The states a row sets; U where the type leaves them alone.
struct Row {
    // The wide types are 0x10000 plus a small number: 65537 is 0x10001 and 65542 is 0x10006. They
    // are types of their own, as the differing rows for 1 and 65537 show.
    uint32_t type;
    uint32_t colourVertex, diffuseSource, emissiveSource;
    uint32_t fog, lighting, shade, depth, depthWrites, depthFunction;
    uint32_t blending, alphaTest, source, destination;
    // The digit at the end is the texture stage. A texCoord0 of 2 means that stage 0 reads the
    // third coordinate set.
    uint32_t colourOp0, alphaOp0, colourOp1, texCoord0;
};

constexpr uint32_t C1 = HOST_MCS_COLOR1, MAT = HOST_MCS_MATERIAL;
// ENTRY is the shade mode the test puts in the entry. No type picks Phong by itself, so finding it
// on the device shows that the entry's mode was passed through, while FLAT and GOURAUD show a
// type's own choice.
constexpr uint32_t FLAT = HOST_SHADE_FLAT, GOURAUD = HOST_SHADE_GOURAUD, ENTRY = HOST_SHADE_PHONG;
constexpr uint32_t LE = HOST_CMP_LESSEQUAL;
constexpr uint32_t SA = HOST_BLEND_SRCALPHA, ISA = HOST_BLEND_INVSRCALPHA, ONE = HOST_BLEND_ONE,
                   ZERO = HOST_BLEND_ZERO, SC = HOST_BLEND_SRCCOLOR;
constexpr uint32_t SEL = HOST_TOP_SELECTARG1, MOD = HOST_TOP_MODULATE, MOD2 = HOST_TOP_MODULATE2X,
                   OFF = HOST_TOP_DISABLE;

// The entry: vertex colours on, alpha blending off, texture 0 set, shade
// mode "ENTRY", lighting switch on, the camera's fog on.
const Row kRows[] = {
    // type  cv  diff emis fog light shade  z  zw zf  blend at src dst  cop0 aop0 cop1 tci0
    {2, 1, C1, MAT, 0, 1, FLAT, 1, 1, LE, 0, U, U, U, SEL, OFF, OFF, U},
    {3, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 0, U, U, U, SEL, OFF, OFF, U},
    {4, 1, MAT, C1, 1, 0, ENTRY, 1, 1, LE, 0, 0, U, U, MOD, OFF, OFF, 0},
    {5, 1, C1, MAT, 0, 0, ENTRY, 1, 1, LE, 0, 0, U, U, MOD2, OFF, OFF, 0},
    {6, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 1, U, SA, ONE, MOD, OFF, OFF, 0},
    {7, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 1, U, ZERO, SC, MOD, OFF, OFF, 0},
    {8, 1, C1, MAT, 1, U, U, U, U, U, U, U, U, U, U, U, U, U},
    {9, 0, MAT, MAT, 0, 1, FLAT, 1, 1, LE, 1, 0, ZERO, SC, MOD, OFF, OFF, 0},
    {65537, 1, C1, MAT, 1, 0, GOURAUD, 1, 1, LE, 0, 0, U, U, SEL, OFF, MOD, 0},
    {65538, 1, C1, MAT, 0, 0, GOURAUD, 1, 0, LE, 1, 0, ONE, ONE, SEL, OFF, MOD, 2},
    {65540, 1, C1, MAT, 0, 0, FLAT, 0, U, U, 1, 0, SA, ISA, MOD, MOD, OFF, 0},
    {65541, 1, MAT, C1, 1, 0, FLAT, 1, 0, LE, 1, 0, SA, ISA, MOD, MOD, OFF, 0},
    {65542, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U},
    {0, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 0, 0, U, U, MOD, OFF, OFF, 0},
    {1, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 0, 0, U, U, MOD, OFF, OFF, 0},
    {65539, 1, C1, MAT, 1, 1, ENTRY, 1, 1, LE, 0, 0, U, U, MOD, OFF, OFF, 0},
};

// Runs each row on the same device, one after the other. Type 65542 sends none of the watched
// states and still returns 0, so it counts as drawn. Types 0, 1 and 65539 share one set of values.
TEST_F(MaterialPassTest, EachShadingTypeSendsTheStatesOfItsRow) {
    // The order here must match that of expected below, since the two arrays are compared index by
    // index. A new state needs an entry in both, and a column in Row.
    const uint32_t states[] = {HOST_RS_COLORVERTEX,
                               HOST_RS_DIFFUSEMATERIALSOURCE,
                               HOST_RS_EMISSIVEMATERIALSOURCE,
                               HOST_RS_FOGENABLE,
                               HOST_RS_LIGHTING,
                               HOST_RS_SHADEMODE,
                               HOST_RS_ZENABLE,
                               HOST_RS_ZWRITEENABLE,
                               HOST_RS_ZFUNC,
                               HOST_RS_ALPHABLENDENABLE,
                               HOST_RS_ALPHATESTENABLE,
                               HOST_RS_SRCBLEND,
                               HOST_RS_DESTBLEND};
    for (const Row& row : kRows) {
        // The marker goes through the layer's own setter and not straight to the device, so any
        // record the layer keeps of the last value sent agrees with the device. Otherwise a real
        // change could be taken for a repeat and dropped.
        for (uint32_t state : states)
            PR_SetRenderState(state, U);
        for (uint32_t type : {HOST_TSS_COLOROP, HOST_TSS_ALPHAOP, HOST_TSS_TEXCOORDINDEX})
            for (uint32_t stage : {0u, 1u})
                PR_SetTextureStageState(stage, type, U);
        PR_Material entry = Textured(row.type);
        // The entry asks for vertex colours, its own shade mode and lighting, so a row that
        // differs shows the type overruling it: type 9 turns vertex colours off, type 4 turns
        // lighting off and type 2 forces flat shading.
        entry.colourVertex = 1;
        entry.shadeMode = int32_t(ENTRY);
        entry.lighting = 1;
        ASSERT_EQ(R0MaterialApplyStates(&entry), 0) << row.type;
        const uint32_t expected[] = {row.colourVertex, row.diffuseSource, row.emissiveSource,
                                     row.fog,          row.lighting,      row.shade,
                                     row.depth,        row.depthWrites,   row.depthFunction,
                                     row.blending,     row.alphaTest,     row.source,
                                     row.destination};
        for (size_t i = 0; i < std::size(states); ++i)
            EXPECT_EQ(State(states[i]), expected[i])
                << "type " << row.type << " state " << states[i];
        EXPECT_EQ(StageState(0, HOST_TSS_COLOROP), row.colourOp0) << row.type;
        EXPECT_EQ(StageState(0, HOST_TSS_ALPHAOP), row.alphaOp0) << row.type;
        EXPECT_EQ(StageState(1, HOST_TSS_COLOROP), row.colourOp1) << row.type;
        EXPECT_EQ(StageState(0, HOST_TSS_TEXCOORDINDEX), row.texCoord0) << row.type;
    }
}

TEST_F(MaterialPassTest, TheTypeWordsDepthBitsCullingAndTheMaterialColours) {
    // 0x204 is type 4 with bit 0x200 set. The row for type 4 writes depth, so the 0 read for depth
    // writes below comes from that bit alone. The depth comparison keeps its usual value.
    PR_Material entry = Textured(0x204);
    // Entry colours are divided by 255 on their way to the device material: 51 becomes 0.2 and the
    // alpha of 102 becomes 0.4.
    entry.red = 51;
    entry.alpha = 102;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(0), DeviceTexture(0));
    EXPECT_EQ(State(HOST_RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ZFUNC), uint32_t(HOST_CMP_LESSEQUAL));
    EXPECT_EQ(State(HOST_RS_CULLMODE), uint32_t(HOST_CULL_CCW));
    EXPECT_EQ(StageState(0, HOST_TSS_COLOROP), uint32_t(HOST_TOP_MODULATE));
    HostMaterial m{};
    Device()->GetMaterial(&m);
    EXPECT_FLOAT_EQ(m.emissive.r, 0.2f); // type 4: the colour is emissive
    EXPECT_FLOAT_EQ(m.diffuse.r, 0.0f);
    // The alpha goes into the diffuse colour even for type 4, whose red, green and blue go to the
    // emissive colour instead.
    EXPECT_FLOAT_EQ(m.diffuse.a, 0.4f);
    EXPECT_EQ(State(HOST_RS_SPECULARENABLE), 0u);

    // 0x803 is type 3 with bit 0x800 set, which makes the depth comparison always pass. Bit 0x200
    // is gone, so depth writes are on again.
    entry.kind = 0x803;
    entry.twoSided = 1;
    // The power reaches the device unscaled, as 8, while the specular colour is divided by 255
    // like the others. With both set, the specular state that was off above is switched on.
    entry.specularPower = 8;
    entry.specularGreen = 255;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_ZFUNC), uint32_t(HOST_CMP_ALWAYS));
    EXPECT_EQ(State(HOST_RS_CULLMODE), uint32_t(HOST_CULL_NONE));
    Device()->GetMaterial(&m);
    EXPECT_FLOAT_EQ(m.diffuse.r, 0.2f);
    EXPECT_FLOAT_EQ(m.emissive.r, 0.0f);
    EXPECT_FLOAT_EQ(m.specular.g, 1.0f);
    EXPECT_FLOAT_EQ(m.power, 8.0f);
    EXPECT_EQ(State(HOST_RS_SPECULARENABLE), 1u);

    // The alpha path takes the entry's alpha reference.
    entry.kind = 1;
    // The row for type 1 has blending and alpha test off. This flag turns both on, and also
    // changes the alpha operation of stage 0 from disabled to modulate.
    entry.transparent = 1;
    entry.alphaReference = 17;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_ALPHAREF), 17u);
    EXPECT_EQ(State(HOST_RS_SRCBLEND), uint32_t(HOST_BLEND_SRCALPHA));
    EXPECT_EQ(StageState(0, HOST_TSS_ALPHAOP), uint32_t(HOST_TOP_MODULATE));

    // Without a current camera the fog follows none.
    R0CameraSetCurrent(nullptr);
    // Type 3 has fog on in its row, where a camera is current, so the 0 below comes from the
    // missing camera and not from the type.
    entry.kind = 3;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_FOGENABLE), 0u);
}

TEST_F(MaterialPassTest, SkippedTypesAndShadowPassExclusionsAreNotDrawn) {
    // A result of 1 tells the caller not to draw, 0 that the states are set. Type 10 is not drawn
    // at all.
    PR_Material entry = Textured(10);
    EXPECT_EQ(R0MaterialApplyStates(&entry), 1);
    entry.kind = 0x20A; // the flag bits do not count
    EXPECT_EQ(R0MaterialApplyStates(&entry), 1);
    // A missing entry is answered like a skipped type and is not dereferenced.
    EXPECT_EQ(R0MaterialApplyStates(nullptr), 1);

    entry.kind = 3;
    ASSERT_EQ(TestShadowMapBeginCasters(), 0);
    // Each switch counts in its own pass only. NOT_CASTER skips the material here, while
    // NOT_RECEIVER on the same entry lets it through.
    entry.shadowSwitches = R0_MATERIAL_NOT_CASTER;
    EXPECT_EQ(R0MaterialApplyStates(&entry), 1);
    entry.shadowSwitches = R0_MATERIAL_NOT_RECEIVER;
    EXPECT_EQ(R0MaterialApplyStates(&entry), 0);
    R0ShadowMapEndCasters();
    R0ShadowMapBeginReceivers();
    // The entry still carries NOT_RECEIVER from the caster pass, so the switch that had no effect
    // there now excludes it.
    EXPECT_EQ(R0MaterialApplyStates(&entry), 1);
    entry.shadowSwitches = R0_MATERIAL_NOT_CASTER;
    EXPECT_EQ(R0MaterialApplyStates(&entry), 0);
    R0ShadowMapEndReceivers();
}

TEST_F(MaterialPassTest, CastersTakeTheShadowColourAndNormalModeRestoresTheAmbient) {
    // Each channel is scaled by 255 and cut, not rounded: 0.5 gives 127 (0x7F), 0.25 gives 63
    // (0x3F) and 1 gives 0xFF. Packed as alpha, red, green, blue this is 0xFF7F3FFF.
    const float shadow[4] = {0.5f, 0.25f, 1, 1};
    R0ShadowMapSetColor(shadow);
    PR_Material entry = Textured(3);
    entry.colourVertex = 1;
    ASSERT_EQ(TestShadowMapBeginCasters(), 0);
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), 0xFF7F3FFFu);
    // A caster is drawn as a plain silhouette, so its own texture is taken off and its vertex
    // colours and fog are ignored, although type 3 and the entry would have them on.
    EXPECT_EQ(Bound(0), nullptr);
    EXPECT_EQ(State(HOST_RS_COLORVERTEX), 0u);
    EXPECT_EQ(State(HOST_RS_FOGENABLE), 0u);
    // Lighting must stay on for the shadow colour to appear: it is sent as the ambient light, and
    // the caster's material reflects ambient fully and diffuse not at all.
    EXPECT_EQ(State(HOST_RS_LIGHTING), 1u);
    EXPECT_EQ(State(HOST_RS_SHADEMODE), uint32_t(HOST_SHADE_FLAT));
    // Casters share one flat colour and are not blended, so overlapping ones give the same picture
    // in either order and need no depth test.
    EXPECT_EQ(State(HOST_RS_ZENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(StageState(0, HOST_TSS_COLOROP), uint32_t(HOST_TOP_SELECTARG1));
    HostMaterial m{};
    Device()->GetMaterial(&m);
    EXPECT_EQ(m.ambient.r, 1.0f);
    EXPECT_EQ(m.diffuse.r, 0.0f);
    R0ShadowMapEndCasters();

    R0ShadowMapBeginReceivers();
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_LIGHTING), 0u);
    // Receivers are depth-tested against the scene but do not write depth, so the shadow is laid
    // over what is there without changing the depth buffer.
    EXPECT_EQ(State(HOST_RS_ZENABLE), 1u);
    EXPECT_EQ(State(HOST_RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(HOST_RS_ALPHABLENDENABLE), 1u);
    // Zero times the source plus the destination times the source colour multiplies the picture by
    // the shadow map: a white texel leaves a pixel as it is, and 0.5 halves it.
    EXPECT_EQ(State(HOST_RS_SRCBLEND), uint32_t(HOST_BLEND_ZERO));
    EXPECT_EQ(State(HOST_RS_DESTBLEND), uint32_t(HOST_BLEND_SRCCOLOR));
    // The coordinates come from the vertex position in camera space, not from the mesh. The
    // texture matrix turns them into four components and the projected flag divides by the last,
    // which casts the map onto the receiver.
    EXPECT_EQ(StageState(0, HOST_TSS_TEXCOORDINDEX), uint32_t(HOST_TSS_TCI_CAMERASPACEPOSITION));
    EXPECT_EQ(StageState(0, HOST_TSS_TEXTURETRANSFORMFLAGS),
              uint32_t(HOST_TTFF_COUNT4 | HOST_TTFF_PROJECTED));
    EXPECT_EQ(StageState(0, HOST_TSS_COLORARG1), uint32_t(HOST_TA_TEXTURE));
    // Clamping keeps the map from repeating across receivers that reach beyond its edge.
    EXPECT_EQ(Sampler(0, HOST_SAMP_ADDRESSU), uint32_t(HOST_TADDRESS_CLAMP));
    Device()->GetMaterial(&m);
    EXPECT_EQ(m.diffuse.r, 1.0f);
    R0ShadowMapEndReceivers();

    // The caster pass replaced the ambient light, so the first material in normal mode has to put
    // the renderer's own value back.
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), R0LightsGetAmbient());
}

TEST_F(MaterialPassTest, AMaterialAfterTypeNineGetsTheRenderersAmbientBack) {
    // A value that neither type 9 nor the renderer is expected to use, so that each later reading
    // shows who wrote it last.
    PR_SetRenderState(HOST_RS_AMBIENT, 0x01020304u);
    PR_Material darkening = Textured(9);
    ASSERT_EQ(R0MaterialApplyStates(&darkening), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), 0x7F7F7F7Fu);
    EXPECT_EQ(Bound(0), nullptr);
    // A second type 9 in a row must not count as the following material: the darkening ambient has
    // to stay until another type comes.
    ASSERT_EQ(R0MaterialApplyStates(&darkening), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), 0x7F7F7F7Fu);
    PR_Material lit = Textured(3);
    ASSERT_EQ(R0MaterialApplyStates(&lit), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), R0LightsGetAmbient());
    // Once restored, later materials leave the ambient alone.
    PR_SetRenderState(HOST_RS_AMBIENT, 0x01020304u);
    ASSERT_EQ(R0MaterialApplyStates(&lit), 0);
    EXPECT_EQ(State(HOST_RS_AMBIENT), 0x01020304u);
}

TEST_F(MaterialPassTest, SinglePassBindsEveryStageWithItsAddressingModes) {
    PR_Material entry = Textured(65537);
    entry.stageCount = 3;
    entry.textures[1] = textures[1];
    entry.textures[2] = 0; // none: skipped, stage 0 keeps its texture
    entry.addressU[0] = HOST_TADDRESS_CLAMP;
    entry.addressV[0] = HOST_TADDRESS_WRAP;
    entry.addressU[1] = HOST_TADDRESS_MIRROR;
    entry.addressV[1] = HOST_TADDRESS_CLAMP;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(0), DeviceTexture(0));
    EXPECT_EQ(Bound(1), DeviceTexture(1));
    // Binding also records the stage in the texture's own table entry.
    EXPECT_EQ(R0TextureEntry(textures[1])->stage, 1);
    EXPECT_EQ(Sampler(0, HOST_SAMP_ADDRESSU), uint32_t(HOST_TADDRESS_CLAMP));
    EXPECT_EQ(Sampler(1, HOST_SAMP_ADDRESSU), uint32_t(HOST_TADDRESS_MIRROR));
    EXPECT_EQ(Sampler(1, HOST_SAMP_ADDRESSV), uint32_t(HOST_TADDRESS_CLAMP));
    // Stage 1 uses the inverse of its texture as its second argument, so a texel of 0.25 enters
    // the modulate as 0.75.
    EXPECT_EQ(StageState(1, HOST_TSS_COLORARG2), uint32_t(HOST_TA_TEXTURE | HOST_TA_COMPLEMENT));
    // The disabled operation ends the chain of stages. Without it, a stage left on by an earlier
    // material could still add to the result.
    EXPECT_EQ(StageState(3, HOST_TSS_COLOROP), uint32_t(HOST_TOP_DISABLE));

    // An address mode is sent only when it changes.
    HostRenderClearCallLog();
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(HostRenderCountCalls("SetSamplerState"), 0u);
    // Applying the same entry again sends no render states either, so unchanged values are
    // filtered out before they reach the device.
    EXPECT_EQ(HostRenderCountCalls("SetRenderState"), 0u);

    // With the third-texture switch stage 1 is left to the layer.
    PR_State.textures.thirdTexture = 1;
    entry.textures[2] = textures[2];
    // The first apply left texture 1 here. Clearing the stage directly on the device makes
    // anything found on it afterwards the work of the pass.
    Device()->SetTexture(1, nullptr);
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(1), nullptr);
    EXPECT_EQ(Bound(2), DeviceTexture(2));
}

TEST_F(MaterialPassTest, MultiPassBindsThePassesTextureOnStageZero) {
    PR_Material entry = Textured(65537);
    entry.stageCount = 3;
    entry.textures[1] = textures[1];
    entry.textures[2] = textures[2];
    entry.addressU[1] = HOST_TADDRESS_MIRROR;
    PR_State.textures.multiPass = 1;
    // Passes count from 1, so pass 2 takes textures[1]. Its addressing modes come along from index
    // 1 of the entry but go to sampler 0, where the texture is bound.
    PR_State.textures.passNumber = 2;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(0), DeviceTexture(1));
    EXPECT_EQ(Sampler(0, HOST_SAMP_ADDRESSU), uint32_t(HOST_TADDRESS_MIRROR));
    PR_State.textures.passNumber = 1;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(0), DeviceTexture(0));
    // With the third-texture switch on, pass 2 takes textures[2] in place of textures[1].
    PR_State.textures.thirdTexture = 1;
    PR_State.textures.passNumber = 2;
    ASSERT_EQ(R0MaterialApplyStates(&entry), 0);
    EXPECT_EQ(Bound(0), DeviceTexture(2));
}

} // namespace
