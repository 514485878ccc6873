// Shader constants: the shadow registers, and the value of each binding
// kind from the layer's state (transforms read back from the device, the
// active camera, the scene lights, fog, the current material, the timer).
#include "engine/graphics/r0_material.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_shader.h"

#include <cstring>
#include <string>

namespace {

// Computes the values of shader bindings and sends them to the device. PR_SetVertexShaderConstants
// walks a record's bindings, and Value turns each one into rows of four floats from PR_State at
// that moment, so transforms, lights, fog and material must be set before the call. Assembled
// shaders then go by register number, through the shadow arrays in PR_State.shaders and the range
// check in SendRegisters; compiled ones go by name through SetByName and touch no shadow. Pixel
// bindings bypass Value and send only the numbers stored in the binding.
enum : uint32_t {
    kLightDirection = 1, // to 8
    kLightColour = 9,    // to 16
    kLightPosition = 17, // to 24
    kStored = 25,
    kWorldViewProjection = 26,
    kWorld = 27,
    kView = 28,
    kProjection = 29,
    kWorldPlain = 30,
    kWorldView = 31,
    kCameraSource = 32,
    kStateVector = 33,
    kMaterialColour = 36,
    kFog = 37,
    kWorldViewPlain = 38,
    kMaterialColours = 39,
    kMaterialValue = 40,
    kWorld3 = 41,
    kTimer = 42,
    kDirections = 43,
    kDirectionalLights = 44,
};

// Reads the transform back from the device, so the device is the single source of the matrices.
// Without a device the caller gets the value-initialised matrix, not an identity.
HostMatrix Transform(uint32_t slot) {
    HostMatrix m{};
    if (PR_State.current.device != nullptr)
        PR_State.current.device->GetTransform(slot, &m);
    return m;
}

// The first argument is a copy because it also receives the result; the caller's matrix stays
// untouched. The left matrix is the one applied first.
HostMatrix Product(HostMatrix a, const HostMatrix& b) {
    HostXMatrixMultiply(&a, &a, &b);
    return a;
}

HostMatrix Transposed(const HostMatrix& m) {
    HostMatrix out;
    HostXMatrixTranspose(&out, &m);
    return out;
}

// The value of a binding kind: up to 12 registers of four floats (registers
// of the first one that a kind leaves alone keep the shadow's value). The
// register count, 0 for a kind without value. transpose: matrices as the
// assembled shaders take them.
uint32_t Value(uint32_t kind, const PR_ShaderConstant& binding, bool transpose, float (*out)[4]) {
    // The usable light count is the smaller of used and capacity, and 0 without an array: used 10
    // with capacity 8 gives 8. Every later index into the lights relies on this bound.
    const PR_LightList& scene = PR_State.lights.scene;
    int32_t used =
        scene.lights != nullptr ? (scene.used < scene.capacity ? scene.used : scene.capacity) : 0;
    // An index past the usable lights gives null, which the light kinds below turn into a zero
    // vector, so a light that has gone away does not leave its old value in the register.
    auto light = [&](uint32_t i) -> const PR_Light* {
        return int32_t(i) < used ? &scene.lights[i] : nullptr;
    };
    // Writes three components and leaves the fourth. For the light kinds that fourth component
    // therefore stays what the caller preloaded: the shadow's value for assembled shaders, 0 for
    // compiled ones.
    auto put3 = [&](uint32_t r, const PR_Vector3& v) {
        out[r][0] = v.x;
        out[r][1] = v.y;
        out[r][2] = v.z;
    };
    // Copies only the first rows of the matrix and returns that number, so a case can hand it
    // straight back as its register count.
    auto matrix = [&](const HostMatrix& m, bool t, uint32_t rows) {
        HostMatrix v = t ? Transposed(m) : m;
        std::memcpy(out, v.m, sizeof(float) * 4 * rows);
        return rows;
    };
    const PR_Material* material = PR_State.segments.currentMaterial;
    // The kind number carries the light index: kind 3 is the direction of light 3 - 1 = 2, and
    // kind 12 further down is the colour of light 12 - 9 = 3.
    if (kind >= kLightDirection && kind < kLightColour) {
        const PR_Light* l = light(kind - kLightDirection);
        put3(0, l != nullptr ? l->direction : PR_Vector3{});
        return 1;
    }
    if (kind >= kLightColour && kind < kLightPosition) {
        const PR_Light* l = light(kind - kLightColour);
        put3(0, l != nullptr ? l->colour : PR_Vector3{});
        return 1;
    }
    if (kind >= kLightPosition && kind < kStored) {
        const PR_Light* l = light(kind - kLightPosition);
        put3(0, l != nullptr ? l->position : PR_Vector3{});
        return 1;
    }
    switch (kind) {
    case kStored:
        // The binding keeps its numbers as 32-bit words that already hold float bits, so they are
        // copied and not converted.
        std::memcpy(out[0], binding.values, sizeof binding.values);
        return 1;
    case kWorldViewProjection:
        // World comes first, then view, then projection; the products are not interchangeable. The
        // transpose is applied to the finished product.
        return matrix(Product(Product(Transform(HOST_TS_WORLD), Transform(HOST_TS_VIEW)),
                              Transform(HOST_TS_PROJECTION)),
                      transpose, 4);
    case kWorld:
        return matrix(Transform(HOST_TS_WORLD), transpose, 4);
    case kView:
        return matrix(Transform(HOST_TS_VIEW), transpose, 4);
    case kProjection:
        return matrix(Transform(HOST_TS_PROJECTION), transpose, 4);
    case kWorldPlain:
        // This kind ignores the transpose flag, so assembled shaders get the matrix in the
        // device's own layout here, unlike kWorld.
        return matrix(Transform(HOST_TS_WORLD), false, 4);
    case kWorldView:
        return matrix(Product(Transform(HOST_TS_WORLD), Transform(HOST_TS_VIEW)), transpose, 4);
    case kWorldViewPlain:
        return matrix(Product(Transform(HOST_TS_WORLD), Transform(HOST_TS_VIEW)), false, 4);
    case kWorld3:
        // Transposed for both shader forms and cut to three registers, which drops the last column
        // of the original matrix.
        return matrix(Transform(HOST_TS_WORLD), true, 3);
    case kCameraSource: {
        const PR_Camera* camera = PR_State.view.activeCamera;
        put3(0, camera != nullptr ? camera->source : PR_Vector3{});
        out[0][3] = 0;
        return 1;
    }
    case kStateVector: {
        const float* v = PR_State.shaders.vector33;
        put3(0, {v[0], v[1], v[2]});
        out[0][3] = 0;
        return 1;
    }
    case kMaterialColour:
        // A count of 0 makes the callers send nothing, so without a material the register keeps
        // its last contents instead of turning black.
        if (material == nullptr)
            return 0;
        // Scales the colour so that 255 becomes 1.0 and 51 becomes 0.2.
        out[0][0] = material->red / 255.0f;
        out[0][1] = material->green / 255.0f;
        out[0][2] = material->blue / 255.0f;
        out[0][3] = material->alpha / 255.0f;
        return 1;
    case kFog: {
        const PR_TexturesBlock& t = PR_State.textures;
        // The third component is the reciprocal of the fog range, so a shader can multiply instead
        // of divide: start 100 and end 300 give 1 / 200 = 0.005. Equal start and end give 0, which
        // avoids a division by zero.
        float range = t.fogEnd - t.fogStart;
        out[0][0] = t.fogStart;
        out[0][1] = t.fogEnd;
        out[0][2] = range != 0.0f ? 1.0f / range : 0.0f;
        out[0][3] = 0;
        return 1;
    }
    case kMaterialColours:
        if (material == nullptr)
            return 0;
        std::memcpy(out[0], material->colours, sizeof material->colours);
        return 1;
    case kMaterialValue:
        if (material == nullptr)
            return 0;
        out[0][0] = material->value;
        out[0][1] = out[0][2] = out[0][3] = 0;
        return 1;
    case kTimer:
        out[0][0] = PR_Settings.timer.total;
        out[0][1] = out[0][2] = out[0][3] = 0;
        return 1;
    case kDirections:
    case kDirectionalLights: {
        // Counts the directional lights taken, not the list position. With a point light at index
        // 0 and directional ones at 1 and 2, those two fill slots 0 and 1. The search stops after
        // three.
        uint32_t found = 0;
        // Rows 0 to 2 hold directions. The larger kind adds colours in rows 3 to 5 and strengths
        // in rows 6 to 8, so slot 1 uses rows 1, 4 and 7.
        uint32_t rows = kind == kDirections ? 3 : 9;
        // Clears the preloaded shadow values, so slots without a light read as zero and not as a
        // light from an earlier call.
        std::memset(out, 0, sizeof(float) * 4 * rows);
        for (int32_t i = 0; i < used && found < 3; ++i) {
            const PR_Light& l = scene.lights[i];
            if (l.type != PR_LIGHT_DIRECTIONAL)
                continue;
            put3(found, l.direction);
            if (kind == kDirectionalLights) {
                put3(found + 3, l.colour);
                // The stored strength is a 1024th of the value the shader gets, and it is repeated
                // in all four components of its row.
                float strength = l.strength1024 * 1024.0f;
                for (float& c : out[found + 6])
                    c = strength;
            }
            ++found;
        }
        return rows;
    }
    default:
        return 0;
    }
}

// The one place where a row is checked against the record's count; a null result means the caller
// has nothing to do.
const PR_ShaderConstant* Binding(uint32_t count, const PR_ShaderConstant* constants, uint32_t row) {
    return constants != nullptr && row < count ? &constants[row] : nullptr;
}

void SetByName(HostXConstantTable* table, const char* name, const float* values, uint32_t count) {
    HostRenderDevice* device = PR_State.current.device;
    if (table == nullptr || name == nullptr || values == nullptr || device == nullptr)
        return;
    // A zero handle means the table has no constant of that name; the value is then dropped
    // silently.
    HostXHandle handle = table->GetConstantByName(0, name);
    if (handle == 0)
        return;
    if (count == 16) {
        // The floats are copied into a real matrix object because the caller passes a plain array.
        HostMatrix m;
        std::memcpy(m.m, values, sizeof m.m);
        table->SetMatrix(device, handle, &m);
    } else if (count == 4) {
        table->SetVector(device, handle, values);
    } else if (count == 1) {
        table->SetFloat(device, handle, values[0]);
    } else {
        table->SetFloatArray(device, handle, values, count);
    }
}

// A binding's name as text of at most its field's size.
std::string NameOf(const PR_ShaderConstant& binding) {
    // A name that fills all 32 bytes has no terminator, so the length search stops at the field's
    // size. The string then supplies the terminator that the lookup by name needs.
    return std::string(binding.name, strnlen(binding.name, sizeof binding.name));
}

using RegisterSetter = HostResult (HostRenderDevice::*)(uint32_t, const float*, uint32_t);

// The member pointer lets both shader kinds share one range check. Comparing count with limit -
// first avoids a sum that could wrap: with limit 256, first 250 and count 10, 10 > 6 refuses the
// whole range, and no part of it is sent.
HostResult SendRegisters(RegisterSetter set, uint32_t limit, uint32_t first, const float* values,
                         uint32_t count) {
    HostRenderDevice* device = PR_State.current.device;
    if (device == nullptr || values == nullptr || first > limit || count > limit - first)
        return HOST_ERR_INVALIDCALL;
    return (device->*set)(first, values, count);
}

} // namespace

HostResult PR_SetVertexShaderConstant(uint32_t first, const float* values, uint32_t count) {
    return SendRegisters(&HostRenderDevice::SetVertexShaderConstantF, PR_VERTEX_REGISTERS, first,
                         values, count);
}

HostResult PR_SetPixelShaderConstant(uint32_t first, const float* values, uint32_t count) {
    return SendRegisters(&HostRenderDevice::SetPixelShaderConstantF, PR_PIXEL_REGISTERS, first,
                         values, count);
}

// Works in four steps: preload from the shadow, let Value overwrite what the kind defines, check
// the range, then store in the shadow and send from there. The shadow is updated even when there
// is no device to send to.
void PR_InitializeVertexShaderConstant(PR_VertexShader* shader, uint32_t row) {
    if (shader == nullptr)
        return;
    const PR_ShaderConstant* binding = Binding(shader->constantCount, shader->constants, row);
    if (binding == nullptr)
        return;
    float value[12][4] = {};
    uint32_t r = binding->registerIndex;
    // Components a kind leaves alone keep the shadow's value.
    float(*shadow)[4] = PR_State.shaders.vertexRegisters;
    // Testing r against the register count first keeps the subtraction from wrapping. A binding at
    // register 254 preloads two rows and leaves the rest zero.
    for (uint32_t i = 0; i < 12 && r < PR_VERTEX_REGISTERS && i < PR_VERTEX_REGISTERS - r; ++i)
        std::memcpy(value[i], shadow[r + i], sizeof value[i]);
    uint32_t rows = Value(binding->kind, *binding, true, value);
    // The range is checked before the shadow is written, so a four-row matrix at register 254
    // changes neither the shadow nor the device.
    if (rows == 0 || r > PR_VERTEX_REGISTERS || rows > PR_VERTEX_REGISTERS - r)
        return;
    std::memcpy(shadow[r], value, sizeof(float) * 4 * rows);
    PR_SetVertexShaderConstant(r, shadow[r], rows);
}

// Asks Value for untransposed matrices and starts from zeros, so components a kind leaves alone
// are sent as 0. The two kinds that gather several directional lights are skipped for compiled
// shaders.
void PR_InitializeHLSLVertexShaderConstant(PR_VertexShader* shader, uint32_t row) {
    if (shader == nullptr)
        return;
    const PR_ShaderConstant* binding = Binding(shader->constantCount, shader->constants, row);
    if (binding == nullptr || binding->kind == kDirections || binding->kind == kDirectionalLights)
        return;
    float value[12][4] = {};
    uint32_t rows = Value(binding->kind, *binding, false, value);
    if (rows == 0)
        return;
    // Turns rows into the float count by which SetByName picks its call: four rows give 16 and a
    // matrix, kWorld3 gives 12 and a float array, and a single row gives 4 and a vector.
    uint32_t count = rows == 4 ? 16 : (binding->kind == kWorld3 ? 12 : 4);
    std::string name = NameOf(*binding);
    PR_SetHLSLVertexShaderConstant(shader, name.c_str(), &value[0][0], count);
}

void PR_InitializePixelShaderConstant(PR_PixelShader* shader, uint32_t row) {
    if (shader == nullptr)
        return;
    const PR_ShaderConstant* binding = Binding(shader->constantCount, shader->constants, row);
    // For pixel bindings kind 1 means the stored values, while Value reads 1 as a light's
    // direction; the two numberings must not be mixed. Other kinds are ignored.
    if (binding == nullptr || binding->kind != 1 || binding->registerIndex >= PR_PIXEL_REGISTERS)
        return;
    float* shadow = PR_State.shaders.pixelRegisters[binding->registerIndex];
    std::memcpy(shadow, binding->values, sizeof binding->values);
    PR_SetPixelShaderConstant(binding->registerIndex, shadow, 1);
}

void PR_InitializeHLSLPixelShaderConstant(PR_PixelShader* shader, uint32_t row) {
    if (shader == nullptr)
        return;
    const PR_ShaderConstant* binding = Binding(shader->constantCount, shader->constants, row);
    if (binding == nullptr || binding->kind != 1)
        return;
    float value[4];
    // Copies the stored bits into floats; a cast of each word would convert the integer instead.
    std::memcpy(value, binding->values, sizeof value);
    std::string name = NameOf(*binding);
    PR_SetHLSLPixelShaderConstant(shader, name.c_str(), value, 4);
}

void PR_SetHLSLVertexShaderConstant(PR_VertexShader* shader, const char* name, const float* values,
                                    uint32_t count) {
    if (shader != nullptr)
        SetByName(shader->constantTable, name, values, count);
}

void PR_SetHLSLPixelShaderConstant(PR_PixelShader* shader, const char* name, const float* values,
                                   uint32_t count) {
    if (shader != nullptr)
        SetByName(shader->constantTable, name, values, count);
}

void PR_SetVertexShaderConstants(PR_VertexShader* shader) {
    if (shader == nullptr)
        return;
    if (shader->kind == PR_SHADER_HLSL) {
        // The defaults must go first, because set afterwards they would overwrite the bindings
        // sent below.
        if (shader->constantTable != nullptr && PR_State.current.device != nullptr)
            shader->constantTable->SetDefaults(PR_State.current.device);
        for (uint32_t i = 0; i < shader->constantCount; ++i)
            PR_InitializeHLSLVertexShaderConstant(shader, i);
        return;
    }
    // Every kind other than the compiled one takes this path, so a record with nothing to build
    // still sends its bindings.
    for (uint32_t i = 0; i < shader->constantCount; ++i)
        PR_InitializeVertexShaderConstant(shader, i);
}
