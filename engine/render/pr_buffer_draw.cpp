// Drawing converted segments: lights, world matrix, materials, passes,
// shader paths, streams, palettes, wireframes.
#include "engine/graphics/r0_material.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_device.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_light.h"
#include "engine/render/pr_segment_local.h"
#include "engine/render/pr_streams.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Ends a chain of pass materials that leads back to itself.
constexpr int kMaxPasses = 16;

HostColorValue Colour(float r, float g, float b, float a) {
    return {r, g, b, a};
}

// Tests whether the three axis rows have unit length, comparing squared lengths and so needing no
// root. A scale of 2 gives 4 and fails, and NaN fails as well.
bool UnitRows(const PR_Matrix& m) {
    for (int r = 0; r < 3; ++r) {
        float length = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
        if (!(std::fabs(1.0f - length) < 1e-6f))
            return false;
    }
    return true;
}

// Lines of a node's triangles: 2 indices a line.
std::vector<uint32_t> LineIndices(const PR_BufferNode& node) {
    std::vector<uint32_t> source;
    if (node.indices == nullptr || node.indexCount <= 0)
        return {};
    HostBufferDesc desc{};
    node.indices->GetDesc(&desc);
    uint32_t width = desc.format == HOST_FMT_INDEX32 ? 4 : 2;
    uint32_t count = uint32_t(node.indexCount);
    // Never reads more indices than the buffer holds, whatever the node claims.
    if (uint64_t(count) * width > desc.size)
        count = desc.size / width;
    const void* raw = PR_LockIndexBuffer(node.indices, count * width);
    if (raw == nullptr)
        return {};
    source.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        source[i] = width == 4 ? static_cast<const uint32_t*>(raw)[i]
                               : static_cast<const uint16_t*>(raw)[i];
    PR_UnlockIndexBuffer(node.indices);

    std::vector<uint32_t> lines;
    if (node.flags & PR_NODE_STRIP) {
        for (uint32_t i = 0; i + 2 < count; ++i) {
            uint32_t a = source[i], b = source[i + 1], c = source[i + 2];
            // Repeated indices mark the empty triangles that join strips; they have no outline of
            // their own.
            if (a == b || b == c || a == c)
                continue;
            // Two edges suffice, as the next triangle supplies the third. Strip 0 1 2 3 gives 0-1,
            // 0-2, 1-2, 1-3, and the closing step adds 2-3: five edges, each once.
            lines.insert(lines.end(), {a, b, a, c});
        }
        // The strip's last edge closes it.
        if (!lines.empty())
            lines.insert(lines.end(), {source[count - 2], source[count - 1]});
    } else {
        for (uint32_t i = 0; i + 2 < count; i += 3) {
            uint32_t a = source[i], b = source[i + 1], c = source[i + 2];
            // List triangles are independent, so each brings all three edges and a shared edge
            // appears twice.
            lines.insert(lines.end(), {a, b, a, c, c, b});
        }
    }
    return lines;
}

// The node's line buffer, sized for the lines it holds.
void BuildLines(PR_BufferNode& node) {
    HostRenderDevice* device = PR_State.current.device;
    std::vector<uint32_t> lines = LineIndices(node);
    if (device == nullptr || lines.empty())
        return;
    HostIndexBuffer* buffer = nullptr;
    // The lines always use 32-bit indices, whatever the width of the node's own index buffer.
    HostResult result = device->CreateIndexBuffer(uint32_t(lines.size() * 4), 0, HOST_FMT_INDEX32,
                                                  HOST_POOL_MANAGED, &buffer);
    if (HostFailed(result) || buffer == nullptr) {
        PR_Error(-9, PR_D3DErrorString(result), "MakeIndexBuffer");
        return;
    }
    void* memory = PR_LockIndexBuffer(buffer, uint32_t(lines.size() * 4));
    if (memory == nullptr) {
        buffer->Release();
        return;
    }
    std::memcpy(memory, lines.data(), lines.size() * 4);
    PR_UnlockIndexBuffer(buffer);
    // Stored only on full success. Until then lines stays null and DrawWireframe tries again at
    // the next draw.
    node.lines = buffer;
    node.lineCount = int32_t(lines.size() / 2);
}

// Draws a node as lines in a colour taken from a running counter. The material passed in by the
// caller is replaced on the device by a temporary one.
void DrawWireframe(HostRenderDevice* device, PR_BufferNode& node) {
    PR_SegmentsBlock& s = PR_State.segments;
    PR_Material debug{};
    debug.kind = R0_MATERIAL_UNLIT;
    uint32_t k = s.debugColorCounter++;
    // Each of the low three bits switches one component off: 0 is white, 1 is cyan, 7 is black,
    // and the colours repeat after eight nodes.
    debug.red = (k & 1) ? 0.0f : 255.0f;
    debug.green = (k & 2) ? 0.0f : 255.0f;
    debug.blue = (k & 4) ? 0.0f : 255.0f;
    debug.alpha = 255.0f;
    SetD3DMaterial(&debug);
    if (node.lines == nullptr)
        BuildLines(node);
    if (node.lines == nullptr)
        return;
    device->SetIndices(node.lines);
    device->DrawIndexedPrimitive(HOST_PT_LINELIST, 0, 0, uint32_t(node.vertexCount), 0,
                                 uint32_t(node.lineCount));
}

void DrawTriangles(HostRenderDevice* device, const PR_BufferNode& node) {
    device->SetIndices(node.indices);
    uint32_t primitives;
    if (node.flags & PR_NODE_STRIP) {
        // In a strip every index after the second completes a triangle, so 6 indices make 4; a
        // list of 6 makes 2.
        primitives = node.indexCount > 2 ? uint32_t(node.indexCount - 2) : 0;
        device->DrawIndexedPrimitive(HOST_PT_TRIANGLESTRIP, 0, node.minIndex,
                                     node.maxIndex - node.minIndex + 1, 0, primitives);
    } else {
        primitives = uint32_t(node.indexCount / 3);
        device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, uint32_t(node.vertexCount), 0,
                                     primitives);
    }
    PR_State.segments.triangleCount += primitives;
}

void FixedFunction(HostRenderDevice* device, const PR_BufferNode& node) {
    PR_SelectVertexProcessing(0, node.flags);
    device->SetVertexShader(nullptr);
    // Bit 0 is a marker used by this renderer and not a vertex field, so it is removed before the
    // device sees the format.
    device->SetFVF(node.format & ~1u);
}

// Decides whether a pass runs without its vertex shader. "TweenShade" also needs a second stream,
// so it falls back when the run's first node has none.
bool UsesFixedFunction(const PR_Material& material, const PR_MaterialRun& run) {
    const PR_VertexShader* shader = material.vertexShader;
    if (shader == nullptr || PR_State.shaders.vertexShadersOff)
        return true;
    if (strncmp(shader->name, "TweenShade", sizeof shader->name) == 0 &&
        (run.nodes == nullptr || run.nodes->stream1 == nullptr))
        return true;
    // An empty shader that was meant to be built stands for none.
    return shader->shader == nullptr && shader->kind != PR_SHADER_ASSEMBLY;
}

// One pass of a run; false ends the whole draw.
bool DrawPass(HostRenderDevice* device, const PR_BufferRecord& record, PR_MaterialRun& run,
              PR_Material& material) {
    PR_SegmentsBlock& s = PR_State.segments;
    SetD3DMaterial(&material);
    s.currentMaterial = &material;
    bool fixed = UsesFixedFunction(material, run);
    PR_VertexShader* shader = material.vertexShader;
    if (!fixed) {
        // Reached with a null shader only for the assembly kind, since UsesFixedFunction has taken
        // the other cases.
        if (shader->shader == nullptr || run.nodes == nullptr)
            return false;
        if (run.nodes->format & 1) {
            // The low four bits minus one, not below zero: 4 gives 3, while 1 and 0 both give 0.
            int32_t weights = int32_t(shader->weights & 0xF) - 1;
            s.weightCount = weights > 0 ? weights : 0;
        }
    }
    device->SetPixelShader(nullptr);
    // Asked once per pass. A nonzero answer suppresses the draw calls only; shaders, constants and
    // streams are still set.
    int32_t skip = PR_Settings.drawSegment != nullptr ? PR_Settings.drawSegment(&material) : 0;
    // Nodes without a vertex buffer of their own borrow that of the first node of the record's
    // first run.
    HostVertexBuffer* shared = record.sharedVertexBuffer && record.runs[0].nodes != nullptr
                                   ? record.runs[0].nodes->stream0
                                   : nullptr;
    for (PR_BufferNode* node = run.nodes; node != nullptr; node = node->next) {
        // The choice is made per node: if shader processing cannot be selected for its flags, that
        // node alone uses the fixed pipeline.
        if (fixed || !PR_SelectVertexProcessing(1, node->flags)) {
            FixedFunction(device, *node);
        } else {
            PR_SetVertexShaderConstants(shader);
            device->SetVertexShader(shader->shader);
            if (shader->vertexDeclaration != nullptr)
                device->SetVertexDeclaration(shader->vertexDeclaration);
            if (node->palette != nullptr)
                PR_SetMatrixPalette(node->palette);
        }
        HostVertexBuffer* stream0 = node->stream0 != nullptr ? node->stream0 : shared;
        if (stream0 != nullptr)
            PR_SetStreamSource(0, stream0, node->stride);
        if (node->stream1 != nullptr)
            PR_SetStreamSource(1, node->stream1, node->stride);
        if (skip != 0 || stream0 == nullptr)
            continue;
        if (material.kind == R0_MATERIAL_LINES)
            DrawWireframe(device, *node);
        else if (node->indices != nullptr)
            DrawTriangles(device, *node);
    }
    if (material.colourVertex)
        PR_SetRenderState(HOST_RS_COLORVERTEX, 0);
    return true;
}

} // namespace

// Sends the scene's lights to the device, once until lightsSent is cleared elsewhere. Lights that
// are on are packed into consecutive device slots from 0, up to the device's maximum.
void PR_UploadLights() {
    PR_SegmentsBlock& s = PR_State.segments;
    HostRenderDevice* device = PR_State.current.device;
    if (s.lightsSent || device == nullptr)
        return;
    s.lightsSent = 1;
    int32_t max = PR_State.devices.caps.maxLights;
    // Every slot is switched off first, so lights from an earlier upload do not stay on behind the
    // new ones.
    for (int32_t i = 0; i < max; ++i)
        device->LightEnable(uint32_t(i), 0);
    const PR_LightList& scene = PR_State.lights.scene;
    int32_t used =
        scene.lights != nullptr ? (scene.used < scene.capacity ? scene.used : scene.capacity) : 0;
    int32_t set = 0;
    // One device light is reused for all, so a field not assigned for a light type keeps the value
    // of the light before it.
    HostLight& d = s.deviceLight;
    for (int32_t i = 0; i < used && set < max; ++i) {
        const PR_Light& l = scene.lights[i];
        if (!l.on)
            continue;
        // Strength is stored divided by 1024, so 1/1024 gives the factor 1 and leaves the colour
        // as it is.
        float k = l.strength1024 * 1024.0f;
        d.diffuse.r = l.colour.x * k;
        d.diffuse.g = l.colour.y * k;
        d.diffuse.b = l.colour.z * k;
        d.specular.r = l.specular.x * k;
        d.specular.g = l.specular.y * k;
        d.specular.b = l.specular.z * k;
        switch (l.type) {
        case PR_LIGHT_DIRECTIONAL:
            d.type = HOST_LIGHT_DIRECTIONAL;
            // A directional light shines from its position towards the origin: position (0, 10, 0)
            // gives direction (0, -10, 0).
            d.direction = {-l.position.x, -l.position.y, -l.position.z};
            break;
        case PR_LIGHT_POINT:
        case PR_LIGHT_SPOT:
            d.type = l.type == PR_LIGHT_POINT ? HOST_LIGHT_POINT : HOST_LIGHT_SPOT;
            d.position = {l.position.x, l.position.y, l.position.z};
            d.range = l.falloff;
            d.attenuation0 = l.attenuation[0];
            d.attenuation1 = l.attenuation[1];
            d.attenuation2 = l.attenuation[2];
            if (l.type == PR_LIGHT_POINT) {
                d.falloff = 0;
                d.theta = d.phi = 0;
            } else {
                d.direction = {l.target.x - l.position.x, l.target.y - l.position.y,
                               l.target.z - l.position.z};
                d.falloff = 1.0f;
                d.theta = l.cone[0];
                d.phi = l.cone[1];
            }
            break;
        default:
            continue; // stays disabled
        }
        device->SetLight(uint32_t(set), &d);
        device->LightEnable(uint32_t(set), 1);
        // Advances only for lights actually sent, which keeps the slots free of gaps.
        ++set;
    }
}

void ConvertPRtoD3DMatrix(const PR_Matrix* source, HostMatrix* destination) {
    if (PR_ArgumentIsNull("ConvertPRtoD3DMatrix", 2, destination) || source == nullptr)
        return;
    // A plain copy, which relies on both matrix types having the same element layout. With a null
    // source the destination is left untouched.
    std::memcpy(destination->m, source->m, sizeof destination->m);
}

void SetTnLWorldMatrix(const PR_Matrix* matrix) {
    if (PR_ArgumentIsNull("SetTnLWorldMatrix", 1, matrix) || PR_State.current.device == nullptr)
        return;
    HostMatrix m;
    ConvertPRtoD3DMatrix(matrix, &m);
    PR_State.current.device->SetTransform(HOST_TS_WORLD, &m);
}

// Converts colours from 0..255 to 0..1 and sends them as the device material.
void SetD3DMaterial(const PR_Material* material) {
    if (PR_ArgumentIsNull("SetD3DMaterial", 1, material) || PR_State.current.device == nullptr)
        return;
    HostMaterial m{};
    m.ambient = Colour(1, 1, 1, 1);
    const float r = material->red / 255.0f, g = material->green / 255.0f,
                b = material->blue / 255.0f, a = material->alpha / 255.0f;
    if (R0MaterialIsLit(material)) {
        m.diffuse = Colour(r, g, b, a);
    } else {
        // An unlit material glows in its own colour and reflects no light. Alpha stays in diffuse,
        // where the fixed pipeline takes it from.
        m.diffuse = Colour(0, 0, 0, a);
        m.emissive = Colour(r, g, b, a);
    }
    m.power = material->specularPower;
    PR_State.current.device->SetMaterial(&m);
    PR_SetRenderState(HOST_RS_SPECULARENABLE, material->specularPower != 0.0f ? 1 : 0);
}

// Loads the bone matrices of one node into the vertex shader registers. currentSkin and
// currentBones must be set beforehand; without them nothing is loaded.
void PR_SetMatrixPalette(const PR_Palette* palette) {
    if (PR_ArgumentIsNull("PR_SetMatrixPalette", 1, palette) || palette->bones == nullptr)
        return;
    const PR_Skin* skin = PR_State.segments.currentSkin;
    const PR_Segment* bones = PR_State.segments.currentBones;
    if (skin == nullptr || bones == nullptr || skin->offsets == nullptr)
        return;
    for (int32_t i = 0; i < palette->count; ++i) {
        uint32_t bone = palette->bones[i];
        // Each matrix fills three registers, so palette entry 2 starts at firstRegister + 6.
        // Entries past the skin's bones or the register file are skipped, and the others keep
        // their places.
        uint32_t first = palette->firstRegister + 3 * uint32_t(i);
        if (int64_t(bone) >= skin->boneCount || first + 3 > PR_VERTEX_REGISTERS)
            continue;
        // The skin offset is applied first and the bone's world matrix after it.
        PR_Matrix m = PR_MatrixThen(skin->offsets[bone], bones[bone].world);
        float(*stage)[4] = &PR_State.shaders.vertexRegisters[first];
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 4; ++c)
                stage[row][c] = m.m[c][row];
        PR_SetVertexShaderConstant(first, stage[0], 3);
    }
}

// Restarts the wireframe colours, so that nodes drawn in the same order get the same colours
// again.
void PR_ResetDebugColor() {
    PR_State.segments.debugColorCounter = 0;
}

// Draws the runs in record order, which conversion has arranged with transparent ones last. Each
// run is drawn once for every material in its pass chain.
void PR_DrawSegmentBuffer(PR_BufferRecord* record) {
    HostRenderDevice* device = PR_State.current.device;
    if (PR_ArgumentIsNull("PR_DrawSegmentBuffer", 1, record) || device == nullptr ||
        record->runs == nullptr)
        return;
    for (int32_t r = 0; r < record->runCount; ++r) {
        PR_MaterialRun& run = record->runs[r];
        PR_Material* material = R0MaterialAt(run.material);
        for (int pass = 0; material != nullptr && pass < kMaxPasses; ++pass) {
            if (!DrawPass(device, *record, run, *material))
                return;
            if (material->nextPassKey == 0)
                break;
            // The key is looked up on first use and the index kept in the material; -1 means not
            // yet looked up.
            if (material->nextPassIndex == -1)
                material->nextPassIndex = R0MaterialFind(material->nextPassKey);
            material = R0MaterialAt(material->nextPassIndex);
        }
    }
}

// Draws one visible segment from its converted buffers. Lights and world matrix must be on the
// device before the buffers are drawn.
void PR_RenderSegmentTnL(PR_Entity* entity, PR_Segment* segment) {
    if (PR_ArgumentIsNull("PR_RenderSegmentTnL", 1, entity) ||
        PR_ArgumentIsNull("PR_RenderSegmentTnL", 2, segment))
        return;
    if (!(segment->flags & PR_SEGMENT_VISIBLE))
        return;
    const PR_Object* object = entity->object;
    if (object == nullptr || object->buffers == nullptr || segment->index < 0 ||
        segment->index >= object->segmentCount)
        return;
    PR_UploadLights();
    SetTnLWorldMatrix(&segment->world);
    // Scaled axes would also scale the normals and so falsify the lighting. Renormalising is
    // switched on only for such segments and off again afterwards, so the next one is unaffected.
    bool normalize = !UnitRows(segment->world);
    if (normalize)
        PR_SetRenderState(HOST_RS_NORMALIZENORMALS, 1);
    PR_DrawSegmentBuffer(&object->buffers[segment->index]);
    if (normalize)
        PR_SetRenderState(HOST_RS_NORMALIZENORMALS, 0);
}

void PR_ResetSegmentCounter() {
    PR_State.segments.segmentCounter = 0;
}
