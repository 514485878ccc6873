// Object files: the ready-made hardware buffers of a segment (forms 1 to 3)
// and the colour adjustment of form 3 vertex data.
//
// Layout read (little-endian), one block of chunk 0x1050 (form 1), 0x1051
// (form 2, a software mesh) or 0x1052 (form 3) a segment:
//   u32 (unused); forms 2 and 3: u32 shared-vertices flag; u32 run count
//   per run: u32 material number (through the file's map), u32 node count
//   per node: u32 vertex count, s32 index count (negative: a strip), u32
//     vertex format, u32 stride; then
//     form 1: vertex count x stride bytes of vertices, the indices
//     form 2: u32 source index per vertex (passed over), the vertices (the
//       first 24 bytes of each are its position and normal), the indices,
//       the palette, u32 lowest and u32 highest index
//     form 3: u32 source index per vertex, the vertices (colour 0xAARRGGBB
//       at byte 24), the indices, the palette, u32 lowest and u32 highest
//       index; with the shared flag, the nodes of later runs take the first
//       run's vertices and carry none of their own
//   indices are u16, or u32 in forms 2 and 3 for more than 65535 vertices,
//   each below the vertex count; a palette is u32 count, and when not 0 a
//   u32 first register and count u32 bone numbers.
// Every count is checked against the bytes left before anything is made.
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_objfile_local.h"
#include "engine/render/r0_memfile.h"

#include <cstdint>
#include <cstring>

namespace {

enum : uint16_t {
    FORM_1 = 0x1050,
    FORM_2 = 0x1051,
    FORM_3 = 0x1052,
};

constexpr uint32_t SMALLEST_RUN = 8, SMALLEST_NODE = 16;
constexpr uint32_t COLOUR_OFFSET = 24;

template <class T> T* Zeroed(uint32_t count) {
    return static_cast<T*>(PR_AllocArray(count, sizeof(T)));
}

uint32_t TextureSets(uint32_t format) {
    uint32_t sets = (format & 0xF00) >> 8;
    return sets == 8 ? 8 : sets;
}

// The run's material: a file number through the map (kept as it is when the
// map is empty, as for faces); 512 or more is a fault.
int32_t RunMaterial(uint32_t number) {
    const PR_ObjectLoader& l = PR_Loader;
    if (number >= uint32_t(PR_MATERIAL_MAP_SIZE)) {
        PR_LoadFault();
        return 0;
    }
    return l.mapCount == 0 ? int32_t(number) : l.materialMap[number];
}

uint8_t Adjust(uint8_t value, uint32_t mode, float factor) {
    float v = mode == 1 ? float(value) * factor : float(value) + factor;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(v);
}

// Form 3 vertex colours (0xAARRGGBB at byte 24) under clear-colour modes 1
// (factors) and 2 (offsets).
void AdjustColours(uint8_t* vertices, uint32_t count, uint32_t stride) {
    const R0ClearColor* clear = R0GraphicsGetClearColor();
    if (clear == nullptr || (clear->flags != 1 && clear->flags != 2) || stride < COLOUR_OFFSET + 4)
        return;
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* c = vertices + size_t(v) * stride + COLOUR_OFFSET;
        uint32_t colour;
        std::memcpy(&colour, c, 4);
        uint8_t a = uint8_t(colour >> 24), r = uint8_t(colour >> 16), g = uint8_t(colour >> 8),
                b = uint8_t(colour);
        r = Adjust(r, clear->flags, clear->color[0]);
        g = Adjust(g, clear->flags, clear->color[1]);
        b = Adjust(b, clear->flags, clear->color[2]);
        a = Adjust(a, clear->flags, clear->color[3]);
        colour = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        std::memcpy(c, &colour, 4);
    }
}

PR_Palette* ReadPalette() {
    uint32_t count = PR_ReadU32();
    if (count == 0 || PR_Loader.failed)
        return nullptr;
    uint32_t first = PR_ReadU32();
    if (!PR_CountFits(count, 4)) {
        PR_LoadFault();
        return nullptr;
    }
    auto* palette = Zeroed<PR_Palette>(1);
    if (palette == nullptr)
        return nullptr;
    palette->bones = Zeroed<uint32_t>(count);
    palette->count = int32_t(count);
    palette->firstRegister = first;
    if (palette->bones != nullptr)
        PR_ReadBytes(palette->bones, count * 4);
    return palette;
}

// Index data of count entries, 32 or 16 bits wide, each below vertexCount;
// into a new array of 32-bit values.
uint32_t* ReadIndices(uint32_t count, bool wide, uint32_t vertexCount) {
    if (!PR_CountFits(count, wide ? 4 : 2)) {
        PR_LoadFault();
        return nullptr;
    }
    uint32_t* indices = Zeroed<uint32_t>(count);
    for (uint32_t i = 0; i < count && indices != nullptr && !PR_Loader.failed; ++i) {
        indices[i] = wide ? PR_ReadU32() : PR_ReadU16();
        if (indices[i] >= vertexCount)
            PR_LoadFault();
    }
    return indices;
}

struct NodeHeader {
    uint32_t vertexCount;
    uint32_t indexCount; // made positive
    bool strip;
    uint32_t format;
    uint32_t stride;
};

bool ReadNodeHeader(NodeHeader* h) {
    h->vertexCount = PR_ReadU32();
    int32_t indices = PR_ReadS32();
    h->strip = indices < 0;
    h->indexCount = indices < 0 ? 0u - uint32_t(indices) : uint32_t(indices);
    h->format = PR_ReadU32();
    h->stride = PR_ReadU32();
    return !PR_Loader.failed;
}

// The node's vertex data lies in what is left of the file; vertices of no
// bytes at all carry nothing.
bool VerticesFit(const NodeHeader& h) {
    return h.vertexCount == 0 || (h.stride > 0 && PR_CountFits(h.vertexCount, h.stride));
}

struct BlockState {
    uint16_t form;
    PR_BufferRecord* record;
    PR_Segment* segment;
    bool shared;
    bool software = false;
    PR_BufferNode* firstNode = nullptr;   // of the first run
    PR_MeshNode* firstMeshNode = nullptr; // of the segment
};

// A device node of forms 1 and 3.
PR_BufferNode* ReadDeviceNode(BlockState& b, const NodeHeader& h, int32_t run) {
    auto* node = Zeroed<PR_BufferNode>(1);
    if (node == nullptr)
        return nullptr;
    node->vertexCount = int32_t(h.vertexCount);
    node->indexCount = int32_t(h.indexCount);
    node->format = h.format;
    node->stride = h.stride;
    node->flags =
        (h.strip ? uint32_t(PR_NODE_STRIP) : 0u) | (b.software ? uint32_t(PR_NODE_SOFTWARE) : 0u);
    const bool third = b.form == FORM_3;
    const bool borrows = third && b.shared && run > 0;
    const int32_t savedIndex32 = PR_Settings.index32;
    const bool wide = third && h.vertexCount > 0xFFFF;
    if (third && h.vertexCount > 0)
        PR_Settings.index32 = wide ? 1 : 0;
    if (borrows) {
        node->sourceIndices = b.firstNode != nullptr ? b.firstNode->sourceIndices : nullptr;
    } else {
        if (third) {
            if (!PR_CountFits(h.vertexCount, 4)) {
                PR_LoadFault();
            } else {
                node->sourceIndices = Zeroed<uint32_t>(h.vertexCount);
                if (node->sourceIndices != nullptr)
                    PR_ReadBytes(node->sourceIndices, h.vertexCount * 4);
                for (uint32_t v = 0; v < h.vertexCount && !PR_Loader.failed; ++v)
                    if (node->sourceIndices[v] >= uint32_t(b.segment->vertexCount))
                        PR_LoadFault();
            }
        } else if (!VerticesFit(h)) {
            // Checked before the source indices are made: a count the file
            // cannot hold must not cost a table of that size first.
            PR_LoadFault();
        } else {
            node->sourceIndices = Zeroed<uint32_t>(h.vertexCount);
        }
        if (!PR_Loader.failed && !VerticesFit(h))
            PR_LoadFault();
        if (!PR_Loader.failed && h.vertexCount > 0) {
            node->stream0 = MakeVertexBuffer(h.format, h.stride, h.vertexCount, b.software);
            void* data = node->stream0 != nullptr ? PR_LockVertexBuffer(node->stream0) : nullptr;
            if (data == nullptr) {
                PR_LoadFault();
            } else {
                PR_ReadBytes(data, h.vertexCount * h.stride);
                if (third)
                    AdjustColours(static_cast<uint8_t*>(data), h.vertexCount, h.stride);
                PR_UnlockVertexBuffer(node->stream0);
            }
        }
    }
    const uint32_t vertices =
        borrows && b.firstNode != nullptr ? uint32_t(b.firstNode->vertexCount) : h.vertexCount;
    uint32_t* indices = ReadIndices(h.indexCount, wide, vertices);
    if (!PR_Loader.failed && h.indexCount > 0) {
        node->indexCopy = Zeroed<uint16_t>(h.indexCount);
        for (uint32_t i = 0; i < h.indexCount && node->indexCopy != nullptr; ++i)
            node->indexCopy[i] = uint16_t(indices[i]);
        const uint32_t width = PR_Settings.index32 ? 4 : 2;
        node->indices = MakeIndexBuffer(h.indexCount, b.software);
        void* data = node->indices != nullptr
                         ? PR_LockIndexBuffer(node->indices, h.indexCount * width)
                         : nullptr;
        if (data == nullptr) {
            PR_LoadFault();
        } else {
            for (uint32_t i = 0; i < h.indexCount; ++i) {
                if (width == 4)
                    static_cast<uint32_t*>(data)[i] = indices[i];
                else
                    static_cast<uint16_t*>(data)[i] = uint16_t(indices[i]);
            }
            PR_UnlockIndexBuffer(node->indices);
        }
    }
    if (indices != nullptr)
        PR_MemFree(indices);
    if (third) {
        node->palette = ReadPalette();
        node->minIndex = PR_ReadU32();
        node->maxIndex = PR_ReadU32();
    }
    // The flag belongs to the layer: each node's width is its own.
    PR_Settings.index32 = savedIndex32;
    return node;
}

// A software mesh node of form 2.
PR_MeshNode* ReadMeshNode(BlockState& b, const NodeHeader& h) {
    auto* node = Zeroed<PR_MeshNode>(1);
    if (node == nullptr)
        return nullptr;
    const bool wide = h.vertexCount > 0xFFFF;
    node->flags = (h.strip ? 0x2u : 0u) | (wide ? 0x20u : 0u) | (TextureSets(h.format) << 28);
    node->format = h.format;
    node->vertexCount = int32_t(h.vertexCount);
    node->stride = h.stride;
    node->indexCount = int32_t(h.indexCount);
    if (!PR_CountFits(h.vertexCount, 4) || (h.vertexCount > 0 && h.stride < 24)) {
        PR_LoadFault();
        return node;
    }
    R0MemFileSeek(PR_Loader.file, int32_t(h.vertexCount * 4), 1); // source indices
    if (!PR_CountFits(h.vertexCount, h.stride)) {
        PR_LoadFault();
        return node;
    }
    if (h.vertexCount == 0) {
        if (b.firstMeshNode != nullptr) {
            node->colours = b.firstMeshNode->colours;
            node->positions = b.firstMeshNode->positions;
            node->normals = b.firstMeshNode->normals;
            node->texcoords = b.firstMeshNode->texcoords;
        }
    } else {
        node->positions = Zeroed<float>(h.vertexCount * 3);
        node->normals = Zeroed<float>(h.vertexCount * 3);
        uint8_t vertex[256];
        for (uint32_t v = 0; v < h.vertexCount && !PR_Loader.failed; ++v) {
            uint32_t left = h.stride;
            uint32_t first = left < sizeof vertex ? left : uint32_t(sizeof vertex);
            PR_ReadBytes(vertex, first);
            R0MemFileSeek(PR_Loader.file, int32_t(left - first), 1);
            std::memcpy(node->positions + v * 3, vertex, 12);
            std::memcpy(node->normals + v * 3, vertex + 12, 12);
        }
    }
    uint32_t* indices = ReadIndices(h.indexCount, wide, h.vertexCount);
    if (indices != nullptr && !wide) {
        auto* narrow = Zeroed<uint16_t>(h.indexCount);
        for (uint32_t i = 0; i < h.indexCount && narrow != nullptr; ++i)
            narrow[i] = uint16_t(indices[i]);
        PR_MemFree(indices);
        node->indices = narrow;
    } else {
        node->indices = indices;
    }
    node->palette = ReadPalette();
    node->minIndex = PR_ReadU32();
    node->maxIndex = PR_ReadU32();
    return node;
}

bool NamesVertexShader(int32_t material) {
    const PR_Material* m = R0MaterialAt(material);
    return m != nullptr && m->vertexShaderName[0] != '\0';
}

void ReadBlock(uint16_t form) {
    PR_ObjectLoader& l = PR_Loader;
    PR_Object* object = l.object;
    PR_Segment* segment = l.segment;
    if (segment == nullptr || object->segments == nullptr) {
        PR_LoadFault();
        return;
    }
    if (object->buffers == nullptr) {
        object->buffers = Zeroed<PR_BufferRecord>(uint32_t(object->segmentCount));
        if (object->buffers == nullptr)
            return;
    }
    PR_BufferRecord& record = object->buffers[segment->index];
    if (record.runs != nullptr) { // a second block for the segment
        PR_LoadFault();
        return;
    }
    BlockState b{form, &record, segment, false};
    PR_ReadU32();
    if (form != FORM_1)
        b.shared = PR_ReadU32() != 0;
    uint32_t runs = PR_ReadU32();
    if (l.failed || !PR_CountFits(runs, SMALLEST_RUN)) {
        PR_LoadFault();
        return;
    }
    record.runs = Zeroed<PR_MaterialRun>(runs);
    if (l.failed)
        return;
    record.runCount = int32_t(runs);
    record.sharedVertexBuffer = form == FORM_3 && b.shared ? 1 : 0;
    record.vertexTotal = record.triangleTotal = 0;
    for (uint32_t r = 0; r < runs && !l.failed; ++r) {
        PR_MaterialRun& run = record.runs[r];
        run.material = RunMaterial(PR_ReadU32());
        uint32_t nodes = PR_ReadU32();
        if (l.failed || !PR_CountFits(nodes, SMALLEST_NODE)) {
            PR_LoadFault();
            return;
        }
        if (form == FORM_1 && NamesVertexShader(run.material) &&
            PR_State.devices.caps.vertexShaderVersion < 0xFFFE0100u)
            b.software = true;
        if (form != FORM_1 && PR_IsMaterialTransparent(run.material))
            record.transparentLast = 1;
        PR_BufferNode** nodeTail = &run.nodes;
        PR_MeshNode** meshTail = &run.meshNodes;
        for (uint32_t n = 0; n < nodes && !l.failed; ++n) {
            NodeHeader h;
            if (!ReadNodeHeader(&h))
                return;
            // Totals no file can hold (nodes that borrow vertices are not
            // bounded by their own bytes) are a fault, not a wrapped count.
            const uint64_t vertexTotal = uint64_t(uint32_t(record.vertexTotal)) + h.vertexCount;
            const uint64_t triangleTotal =
                uint64_t(uint32_t(record.triangleTotal)) + h.indexCount / 3;
            if (vertexTotal > uint64_t(INT32_MAX) || triangleTotal > uint64_t(INT32_MAX)) {
                PR_LoadFault();
                return;
            }
            record.vertexTotal = int32_t(vertexTotal);
            record.triangleTotal = int32_t(triangleTotal);
            int32_t extra = int32_t(TextureSets(h.format)) - 1;
            if (extra > segment->channelCount && extra <= 7)
                segment->channelCount = extra;
            if (form == FORM_2) {
                PR_MeshNode* node = ReadMeshNode(b, h);
                if (node == nullptr)
                    return;
                *meshTail = node;
                meshTail = &node->next;
                if (b.firstMeshNode == nullptr)
                    b.firstMeshNode = node;
            } else {
                PR_BufferNode* node = ReadDeviceNode(b, h, int32_t(r));
                if (node == nullptr)
                    return;
                *nodeTail = node;
                nodeTail = &node->next;
                if (r == 0 && b.firstNode == nullptr)
                    b.firstNode = node;
            }
        }
    }
    if (form == FORM_2)
        l.softwareMeshes = 1;
    l.buffersRead = 1;
}

} // namespace

void PR_ReadSegmentBufferChunk(uint16_t id) {
    if (id == FORM_1 || id == FORM_2 || id == FORM_3)
        ReadBlock(id);
}
