// Conversion of segments into hardware buffers: material runs, shared
// vertices, flushing at the vertex and palette limits, vertex layouts.
#include "engine/graphics/r0_material.h"
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_buffer_local.h"
#include "engine/render/pr_core.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr int32_t kMinVertices = 65535;
constexpr int32_t kMinIndices = 10000;
constexpr int32_t kMinRuns = 256;
// Checked after each face. Before a face the count is at most 65531, so three new corners bring it
// to 65534 at most: indices still fit 16 bits and the scratch array of at least 65535 entries.
constexpr int32_t kVertexLimit = 65535 - 3;

// The skin of the segment being converted.
const PR_Skin* g_skin = nullptr;

// Grows a scratch array to at least count entries (zero-filled); false
// without memory.
template <class T> bool Grow(T*& array, int32_t& size, int64_t count, int32_t minimum) {
    if (count < minimum)
        count = minimum;
    // A large enough array is returned as it is, with its old contents; only a new one is zeroed.
    if (array != nullptr && count <= size)
        return true;
    uint64_t bytes = sizeof(T) * uint64_t(count);
    // PR_MemAlloc takes a 32-bit size, so a larger request is refused rather than cut short.
    if (bytes > 0xFFFFFFFFu)
        return false;
    T* grown = static_cast<T*>(PR_MemAlloc(uint32_t(bytes)));
    if (grown == nullptr)
        return false;
    std::memset(grown, 0, size_t(bytes));
    // The old array is freed only once the new one exists, so a failure leaves array and size as
    // they were. Old entries are not copied over.
    if (array != nullptr)
        PR_MemFree(array);
    array = grown;
    size = int32_t(count);
    return true;
}

// Grows both run arrays, which share one recorded size. Each call works on a local copy: with
// runSize 256 and count 300 the first call sets size to 300, and without the reload the second
// would take runEnds for large enough. runSize changes only when both have succeeded.
bool GrowRuns(int32_t count) {
    PR_SegmentsBlock& s = PR_State.segments;
    int32_t size = s.runSize;
    if (!Grow(s.runStarts, size, count, kMinRuns))
        return false;
    size = s.runSize;
    if (!Grow(s.runEnds, size, count, kMinRuns))
        return false;
    s.runSize = size;
    return true;
}

// The vertex-format text of a material's shader, empty without one.
std::string FormatText(const PR_Material* material) {
    if (material == nullptr || material->vertexShader == nullptr ||
        material->vertexShader->block == nullptr)
        return {};
    const char* text = static_cast<const char*>(material->vertexShader->block);
    // The length is bounded by the block, so text without a terminator is not read past its end.
    return std::string(text, strnlen(text, material->vertexShader->blockLength));
}

bool NamesVertexShader(const PR_Material* material) {
    return material != nullptr && material->vertexShaderName[0] != 0;
}

// True when the material names a vertex shader but the device offers less than version 1.0.
// ConvertBufferToDX then creates the buffers for software processing and marks the node for the
// draw code.
bool SoftwareOnly(const PR_Material* material) {
    return NamesVertexShader(material) &&
           PR_State.devices.caps.vertexShaderVersion < HostVertexShaderVersion(1, 0);
}

// The entry of a skin for a segment vertex, or null.
const PR_WeightEntry* WeightOf(const PR_Skin* skin, int32_t segment, int32_t vertex) {
    if (skin == nullptr || skin->weights == nullptr || skin->vertexCounts == nullptr ||
        segment < 0 || segment >= skin->segmentCount || skin->weights[segment] == nullptr ||
        vertex < 0 || vertex >= skin->vertexCounts[segment])
        return nullptr;
    return &skin->weights[segment][vertex];
}

// Searches only the first paletteSize entries; what lies behind them is filler from
// PR_ResetPalette.
bool InPalette(uint32_t bone) {
    const PR_SegmentsBlock& s = PR_State.segments;
    for (int32_t i = 0; i < s.paletteSize; ++i)
        if (s.paletteList[i] == bone)
            return true;
    return false;
}

// Writes fields into one vertex of the stride, never past it.
struct VertexWriter {
    uint8_t* at;
    uint32_t stride;
    uint32_t offset = 0;
    void Put(const void* data, uint32_t bytes) {
        if (offset + bytes <= stride)
            std::memcpy(at + offset, data, bytes);
        // The offset moves on even when a field did not fit, so every later field is dropped as
        // well instead of landing in the wrong place.
        offset += bytes;
    }
    void Skip(uint32_t bytes) { offset += bytes; }
};

// Reads the number of texture sets from the format. It is clamped to 8 because a conversion vertex
// is filled with at most set 0 plus seven channels.
uint32_t TextureSets(uint32_t format) {
    uint32_t n = (format & HOST_FVF_TEXCOUNT_MASK) >> HOST_FVF_TEXCOUNT_SHIFT;
    return n > 8 ? 8 : n;
}

// Writes one vertex in the fixed field order of the format: position, blend weights, packed bone
// indices, normal, point size, diffuse, specular, texture sets. The order of the steps is
// therefore the memory layout and must not change.
void WriteVertex(uint8_t* at, uint32_t format, uint32_t stride, const PR_ConversionVertex& v,
                 const PR_WeightEntry* weights, uint32_t textureSets) {
    VertexWriter w{at, stride};
    w.Put(v.position, 12);
    uint32_t position = format & HOST_FVF_POSITION_MASK;
    if (position >= HOST_FVF_XYZB1 && position <= HOST_FVF_XYZB5) {
        // The blend formats lie two apart and their last blend value holds the packed indices.
        // HOST_FVF_XYZB4 thus gives three float weights and one packed word, 16 bytes in all;
        // HOST_FVF_XYZB1 gives only the packed word.
        int32_t count = int32_t((position - HOST_FVF_XYZB1) / 2);
        for (int32_t k = 0; k < count; ++k) {
            // A vertex without an entry, or with fewer influences than the format has room for,
            // gets zero weights so that the layout stays the same.
            float weight = weights != nullptr && k < weights->count && weights->influences
                               ? weights->influences[k].weight
                               : 0.0f;
            w.Put(&weight, 4);
        }
        uint32_t packed = MakePackedBoneIndex(v.slots, weights != nullptr ? weights->count : 0);
        w.Put(&packed, 4);
    }
    if (format & HOST_FVF_NORMAL)
        w.Put(v.normal, 12);
    if (format & HOST_FVF_PSIZE)
        w.Skip(4);
    if (format & HOST_FVF_DIFFUSE)
        w.Put(&v.colour, 4);
    if (format & HOST_FVF_SPECULAR)
        w.Skip(4);
    uint32_t sets = TextureSets(format);
    // Writes no more sets than the conversion filled, even if the format declares more.
    sets = sets < textureSets ? sets : textureSets;
    for (uint32_t k = 0; k < sets; ++k) {
        w.Put(&v.u[k], 4);
        w.Put(&v.v[k], 4);
    }
}

// Key of a vertex for the sharing lookup: position and texture coordinates.
struct VertexKey {
    const PR_ConversionVertex* v;
    int32_t sets;
};

float Plain(float f) {
    return f == 0.0f ? 0.0f : f;
} // -0 and 0 compare equal

// Hashes position and the used texture sets, the same values that Same compares. The two must stay
// in step: vertices that Same calls equal have to hash alike or they are never found.
uint64_t Hash(const PR_ConversionVertex& v, int32_t sets) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](float f) {
        // Same uses ==, for which -0 and 0 are equal although their bits differ, so the sign of
        // zero is removed before the bits are mixed in.
        f = Plain(f);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        h = (h ^ bits) * 1099511628211ull;
    };
    for (float f : v.position)
        mix(f);
    for (int32_t k = 0; k < sets; ++k) {
        mix(v.u[k]);
        mix(v.v[k]);
    }
    return h;
}

// Normal, colour, source and bone slots take no part, so a shared vertex keeps those of the corner
// that came first. A NaN coordinate never compares equal, and such a corner always gets a vertex
// of its own.
bool Same(const PR_ConversionVertex& a, const PR_ConversionVertex& b, int32_t sets) {
    for (int c = 0; c < 3; ++c)
        if (!(a.position[c] == b.position[c]))
            return false;
    for (int32_t k = 0; k < sets; ++k)
        if (!(a.u[k] == b.u[k]) || !(a.v[k] == b.v[k]))
            return false;
    return true;
}

// Carries the state of one segment's conversion from ConvertRun through AddFace to Flush. The
// vertices and indices themselves sit in the scratch arrays of PR_State.segments.
struct Conversion {
    PR_Segment* segment;
    PR_BufferRecord* record;
    const PR_Skin* skin;
    bool limitFlushed = false;
    // Buffer vertices of the node being built, by their hash. It lives only
    // for one segment's conversion: its memory comes from the heap current
    // then, which may be a level heap that is reset before the next one.
    std::unordered_multimap<uint64_t, uint32_t> shared;
};

// Turns the scratch buffers into one node of the run and empties them. ConvertBufferToDX reads the
// counts and the palette, so both may be reset only after it returns.
void Flush(Conversion& c, PR_MaterialRun* run) {
    PR_SegmentsBlock& s = PR_State.segments;
    ConvertBufferToDX(run);
    c.record->triangleTotal += s.bufferIndexCount / 3;
    c.record->vertexTotal += s.bufferVertexCount;
    s.bufferIndexCount = 0;
    s.bufferVertexCount = 0;
    // Buffer indices start again at 0, so remembered positions would point at vertices of the
    // finished node.
    c.shared.clear();
    if (c.skin != nullptr)
        PR_ResetPalette();
}

// Appends the face's three corners (sharing identical vertices); false for
// a face whose corners are not vertices of the segment.
bool AddFace(Conversion& c, int32_t faceIndex) {
    PR_SegmentsBlock& s = PR_State.segments;
    PR_Segment* seg = c.segment;
    const PR_Face& face = seg->faces[faceIndex];
    int32_t sets = s.textureSets;
    int32_t vertices[3];
    // All three corners are checked before anything is appended, so a refused face leaves no stray
    // vertices or indices behind.
    for (int k = 0; k < 3; ++k) {
        const PR_Vertex* corner = face.corners[k];
        uintptr_t at = reinterpret_cast<uintptr_t>(corner);
        uintptr_t first = reinterpret_cast<uintptr_t>(seg->vertices);
        if (at < first || at >= first + sizeof(PR_Vertex) * size_t(seg->vertexCount))
            return false;
        vertices[k] = PR_GetVertexNumber(seg->vertices, corner);
    }
    uint32_t corners[3];
    for (int k = 0; k < 3; ++k) {
        int32_t vertex = vertices[k];
        PR_ConversionVertex v{};
        const PR_Vertex& source = seg->vertices[vertex];
        std::memcpy(v.position, source.position, sizeof v.position);
        // Source normals are fixed point with 1024 as one: -512 becomes -0.5.
        for (int a = 0; a < 3; ++a)
            v.normal[a] = float(source.normal[a]) / 1024.0f;
        uint32_t bgr = face.colours[k];
        // Swaps the red and blue bytes and sets full alpha: 0x00332211 becomes 0xFF112233.
        v.colour = 0xFF000000u | (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        v.u[0] = face.u[k];
        v.v[0] = face.v[k];
        for (int32_t j = 0; j + 1 < sets; ++j) {
            const float* channel = seg->channels[j];
            if (channel == nullptr)
                continue;
            // A channel holds six floats per face, three u and then three v. For face 2, corner 1,
            // u is at 13 and v at 16. Set 0 comes from the face itself, and a null channel leaves
            // its set at zero.
            v.u[j + 1] = channel[faceIndex * 6 + k];
            v.v[j + 1] = channel[faceIndex * 6 + 3 + k];
        }
        v.source = uint32_t(vertex);
        if (const PR_WeightEntry* w = WeightOf(c.skin, seg->index, face.vertexIndex[k])) {
            for (int32_t i = 0; i < 4 && i < w->count && w->influences != nullptr; ++i) {
                uint32_t bone = w->influences[i].bone;
                // The slot is fixed at this moment, so AddNewMatrices must already have seen the
                // face. A bone without a slot of its own reads 0.
                v.slots[i] = bone < 256 ? s.boneToSlot[bone] : 0;
            }
        }
        uint64_t hash = Hash(v, sets);
        int32_t found = -1;
        auto range = c.shared.equal_range(hash);
        // Different vertices can have the same hash, so every candidate is compared in full.
        for (auto it = range.first; it != range.second && found < 0; ++it)
            if (Same(s.scratchVertices[it->second], v, sets))
                found = int32_t(it->second);
        if (found < 0) {
            found = s.bufferVertexCount++;
            s.scratchVertices[found] = v;
            c.shared.emplace(hash, uint32_t(found));
        }
        corners[k] = uint32_t(found);
    }
    for (uint32_t corner : corners)
        s.scratchIndices[s.bufferIndexCount++] = corner;
    return true;
}

// Converts one material run, starting a new node whenever the bone palette or the vertex limit
// would be exceeded. For skinned faces the order is: count new bones, flush if they do not fit,
// enter the bones, then add the face.
void ConvertRun(Conversion& c, int32_t r) {
    PR_SegmentsBlock& s = PR_State.segments;
    PR_Segment* seg = c.segment;
    PR_MaterialRun* run = &c.record->runs[r];
    int32_t start = s.runStarts[r], end = s.runEnds[r];
    // The faces are sorted, so the first face's material holds for the whole range.
    run->material = seg->faces[start].material;
    int32_t size = s.scratchIndexSize;
    // Room for the entire run, three indices a face, so AddFace needs no bounds check. The 64-bit
    // product cannot overflow.
    if (!Grow(s.scratchIndices, size, 3 * (int64_t(end) - start + 1), kMinIndices))
        return;
    s.scratchIndexSize = size;
    s.bufferIndexCount = 0;
    for (int32_t f = start; f <= end; ++f) {
        if (c.skin != nullptr) {
            const PR_WeightEntry* w[3];
            int32_t needed = s.paletteSize;
            for (int k = 0; k < 3; ++k) {
                w[k] = WeightOf(c.skin, seg->index, seg->faces[f].vertexIndex[k]);
                // Each corner is counted against the palette as it stands, so the sum may be too
                // high: two new bones shared by all three corners count as six. That can flush
                // early but never too late.
                needed += w[k] != nullptr ? CountNewMatrices(w[k]) : 0;
            }
            // With an empty palette a flush would gain no room, so the face goes ahead and
            // AddNewMatrices stops at the maximum.
            if (needed > PR_PALETTE_MAX && s.paletteSize > 0) {
                if (s.bufferVertexCount > 0)
                    Flush(c, run);
                // Also needed when no vertices are waiting, since refused faces may have left
                // bones in the palette.
                PR_ResetPalette();
            }
            for (const PR_WeightEntry* entry : w)
                if (entry != nullptr)
                    AddNewMatrices(entry);
        }
        if (!AddFace(c, f))
            continue;
        if (s.bufferVertexCount >= kVertexLimit) {
            Flush(c, run);
            c.limitFlushed = true;
        }
    }
    // The remainder becomes the last node. This also empties the scratch buffers before the next
    // run uses them.
    if (s.bufferVertexCount > 0)
        Flush(c, run);
}

} // namespace

int32_t PR_IsMaterialTransparent(int32_t material) {
    const PR_Material* m = R0MaterialAt(material);
    return m != nullptr && m->transparent != 0 ? 1 : 0;
}

// Sorts faces by ascending material number in place, so that each material forms one run. It
// compares faces a gap apart, repeats until a pass swaps nothing and then halves the gap: 8 faces
// use gaps 4, 2 and 1. Faces of equal material may change their order.
void PR_SortMaterials(PR_Segment* segment) {
    if (PR_ArgumentIsNull("PR_SortMaterials", 1, segment) || segment->faces == nullptr ||
        segment->faceCount < 2)
        return;
    int32_t n = segment->faceCount;
    int32_t channels = segment->channelCount < 7 ? segment->channelCount : 7;
    int32_t gap = n / 2;
    while (gap > 0) {
        bool swapped = false;
        for (int32_t i = 0; i < n - gap; ++i) {
            PR_Face& a = segment->faces[i];
            PR_Face& b = segment->faces[i + gap];
            if (b.material >= a.material)
                continue;
            std::swap(a, b);
            // Channel coordinates are addressed by face number, so their six floats must move
            // together with the face.
            for (int32_t ch = 0; ch < channels; ++ch) {
                float* array = segment->channels[ch];
                if (array == nullptr)
                    continue;
                for (int e = 0; e < 6; ++e)
                    std::swap(array[i * 6 + e], array[(i + gap) * 6 + e]);
            }
            swapped = true;
        }
        if (!swapped) {
            // A pass at gap 1 without a swap proves the order complete.
            if (gap < 2)
                break;
            gap /= 2;
        }
    }
}

// Counts runs of equal neighbours, not distinct materials. Materials 3, 3, 5, 3 give 3; only after
// PR_SortMaterials, as 3, 3, 3, 5, is the result 2 and equal to the number of materials.
int32_t ReturnNumberOfMaterials(PR_Segment* segment) {
    if (PR_ArgumentIsNull("ReturnNumberOfMaterials", 1, segment) || segment->faces == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < segment->faceCount; ++i)
        if (i == 0 || segment->faces[i].material != segment->faces[i - 1].material)
            ++count;
    return count;
}

// Replaces the object's buffer records with newly converted ones. Records are stored by position
// here but fetched by segment->index in PR_RenderSegmentTnL, so the two must agree.
void PR_ConvertObjectToTnL(PR_Object* object) {
    if (PR_ArgumentIsNull("PR_ConvertObjectToTnL", 1, object) || object->segments == nullptr ||
        object->segmentCount <= 0)
        return;
    PR_FreeBufferRecords(object);
    uint64_t bytes = sizeof(PR_BufferRecord) * uint64_t(object->segmentCount);
    if (bytes > 0xFFFFFFFFu)
        return;
    object->buffers = static_cast<PR_BufferRecord*>(PR_MemAlloc(uint32_t(bytes)));
    if (object->buffers == nullptr)
        return;
    // A segment whose conversion stops early keeps a zeroed record, which PR_DrawSegmentBuffer
    // passes over because runs is null.
    std::memset(object->buffers, 0, size_t(bytes));
    for (int32_t i = 0; i < object->segmentCount; ++i)
        PR_ConvertSegmentToTnL(&object->segments[i], &object->buffers[i],
                               PR_State.segments.currentSkin);
}

// Sorts the faces, cuts them into material runs and fills each run with nodes. The record must
// come in empty, because its runs pointer is overwritten without freeing. The segment changes too:
// its faces and channels are reordered.
void PR_ConvertSegmentToTnL(PR_Segment* segment, PR_BufferRecord* record, PR_Skin* skin) {
    if (PR_ArgumentIsNull("PR_ConvertSegmentToTnL", 1, segment) ||
        PR_ArgumentIsNull("PR_ConvertSegmentToTnL", 2, record))
        return;
    PR_SegmentsBlock& s = PR_State.segments;
    s.convertingSegment = segment->index;
    if (segment->faces == nullptr || segment->vertices == nullptr)
        return;
    PR_SortMaterials(segment);
    int32_t n = ReturnNumberOfMaterials(segment);
    if (n <= 0 || !GrowRuns(n))
        return;
    record->runs = static_cast<PR_MaterialRun*>(PR_MemAlloc(uint32_t(sizeof(PR_MaterialRun) * n)));
    if (record->runs == nullptr)
        return;
    std::memset(record->runs, 0, sizeof(PR_MaterialRun) * size_t(n));
    record->runCount = n;

    int32_t run = -1;
    for (int32_t f = 0; f < segment->faceCount; ++f) {
        if (f == 0 || segment->faces[f].material != segment->faces[f - 1].material) {
            if (run >= 0)
                s.runEnds[run] = f - 1;
            s.runStarts[++run] = f;
        }
    }
    // The last run has no successor to close it. A positive n guarantees at least one face, so run
    // is not -1 here.
    s.runEnds[run] = segment->faceCount - 1;

    // Transparent runs go last; only the face ranges move.
    int32_t target = n - 1;
    // Slots above target are already transparent. For transparent A and C and opaque B and D, in
    // order A B C D, k = 2 gives A B D C and k = 0 gives D B A C.
    for (int32_t k = n - 1; k >= 0; --k) {
        if (!PR_IsMaterialTransparent(segment->faces[s.runStarts[k]].material))
            continue;
        if (k < target) {
            std::swap(s.runStarts[k], s.runStarts[target]);
            std::swap(s.runEnds[k], s.runEnds[target]);
        }
        --target;
        record->transparentLast = 1;
    }

    int32_t channels =
        segment->channelCount < 0 ? 0 : (segment->channelCount > 7 ? 7 : segment->channelCount);
    s.textureSets = channels + 1;
    s.bufferVertexCount = 0;
    s.bufferIndexCount = 0;
    if (skin != nullptr)
        PR_ResetPalette();
    int32_t size = s.scratchVertexSize;
    // The minimum of 65535 entries matters more than vertexCount: texture seams can make more
    // buffer vertices than the segment has, and the vertex limit keeps them within that minimum.
    if (!Grow(s.scratchVertices, size, segment->vertexCount, kMinVertices))
        return;
    s.scratchVertexSize = size;

    // ConvertBufferToDX receives only the run, so it finds the skin here and the segment number in
    // convertingSegment.
    g_skin = skin;
    Conversion c{segment, record, skin, false, {}};
    for (int32_t r = 0; r < n; ++r)
        ConvertRun(c, r);
    g_skin = nullptr;
    segment->flags |= PR_SEGMENT_CONVERTED;
}

// Builds one node from the scratch arrays and appends it to the run. The node joins the list only
// after its buffers are filled, so a failure leaves the run unchanged.
void ConvertBufferToDX(PR_MaterialRun* run) {
    if (PR_ArgumentIsNull("ConvertBufferToDX", 1, run))
        return;
    PR_SegmentsBlock& s = PR_State.segments;
    const PR_Material* material = R0MaterialAt(run->material);
    uint32_t stride = 0, format;
    std::string text = FormatText(material);
    uint32_t sets = uint32_t(s.textureSets < 1 ? 1 : s.textureSets);
    if (text.empty()) {
        // 0x52 means position, normal and diffuse colour, 12 + 12 + 4 = 28 bytes, and each texture
        // set adds 8. Two sets give format 0x252 and stride 44.
        format = 0x52 + 0x100 * sets;
        stride = 28 + 8 * sets;
    } else {
        format = PR_ParseFVF(text.c_str(), &stride);
    }
    int32_t software = SoftwareOnly(material) ? 1 : 0;
    int32_t vertices = s.bufferVertexCount, indices = s.bufferIndexCount;
    if (vertices <= 0 || indices <= 0 || stride == 0)
        return;

    auto* node = static_cast<PR_BufferNode*>(PR_MemAlloc(sizeof(PR_BufferNode)));
    if (node == nullptr)
        return;
    // Zeroed so that a partly built node can be handed to PR_FreeBufferNodes.
    std::memset(node, 0, sizeof *node);
    node->vertexCount = vertices;
    node->indexCount = indices;
    node->format = format;
    node->stride = stride;
    node->flags = uint32_t(software) * PR_NODE_SOFTWARE;
    node->stream0 = MakeVertexBuffer(format, stride, uint32_t(vertices), software);
    node->sourceIndices = static_cast<uint32_t*>(PR_MemAlloc(uint32_t(4 * vertices)));
    node->indexCopy = static_cast<uint16_t*>(PR_MemAlloc(uint32_t(2 * indices)));
    node->indices = MakeIndexBuffer(uint32_t(indices), software);
    void* vertexMemory = node->stream0 != nullptr ? PR_LockVertexBuffer(node->stream0) : nullptr;
    uint32_t width = PR_Settings.index32 ? 4 : 2;
    void* indexMemory = node->indices != nullptr
                            ? PR_LockIndexBuffer(node->indices, uint32_t(indices) * width)
                            : nullptr;
    if (vertexMemory == nullptr || indexMemory == nullptr || node->sourceIndices == nullptr ||
        node->indexCopy == nullptr) {
        // Nothing drawable: the node is dropped (the failure was reported).
        if (vertexMemory != nullptr)
            PR_UnlockVertexBuffer(node->stream0);
        if (indexMemory != nullptr)
            PR_UnlockIndexBuffer(node->indices);
        PR_FreeBufferNodes(node, true);
        return;
    }
    for (int32_t i = 0; i < indices; ++i) {
        uint32_t index = s.scratchIndices[i];
        // The vertex limit keeps every index below 65536, so the 16-bit copy loses nothing.
        node->indexCopy[i] = uint16_t(index);
        if (width == 4)
            static_cast<uint32_t*>(indexMemory)[i] = index;
        else
            static_cast<uint16_t*>(indexMemory)[i] = uint16_t(index);
    }
    PR_UnlockIndexBuffer(node->indices);
    for (int32_t i = 0; i < vertices; ++i) {
        const PR_ConversionVertex& v = s.scratchVertices[i];
        const PR_WeightEntry* w = WeightOf(g_skin, s.convertingSegment, int32_t(v.source));
        // Keeps, for each buffer vertex, the number of the segment vertex it came from.
        node->sourceIndices[i] = v.source;
        WriteVertex(static_cast<uint8_t*>(vertexMemory) + size_t(i) * stride, format, stride, v, w,
                    sets);
    }
    PR_UnlockVertexBuffer(node->stream0);

    // Appending at the tail keeps the nodes in the order of the faces.
    PR_BufferNode** link = &run->nodes;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;

    // PR_CreateBasisVectors locks both buffers itself, so this must come after the unlocks above.
    if ((format & 1) && material != nullptr && material->kind == R0_MATERIAL_BASIS)
        PR_CreateBasisVectors(node->stream0, node->indices);
    if (s.paletteSize > 0) {
        node->palette = static_cast<PR_Palette*>(PR_MemAlloc(sizeof(PR_Palette)));
        if (node->palette != nullptr) {
            node->palette->bones = static_cast<uint32_t*>(PR_MemAlloc(uint32_t(4 * s.paletteSize)));
            node->palette->count = node->palette->bones != nullptr ? s.paletteSize : 0;
            node->palette->firstRegister = PR_PALETTE_REGISTER;
            // The node needs its own copy, because Flush resets the shared palette right
            // afterwards.
            if (node->palette->bones != nullptr)
                std::memcpy(node->palette->bones, s.paletteList, size_t(4 * s.paletteSize));
        }
    }
}

void PR_ResetPalette() {
    PR_SegmentsBlock& s = PR_State.segments;
    std::memset(s.paletteList, 0xFF, sizeof s.paletteList);
    std::memset(s.boneToSlot, 0, sizeof s.boneToSlot);
    s.paletteSize = 0;
}

// Counts the influences whose bone is not in the palette, without changing it. A bone named twice
// counts twice, and bones from 256 up count each time because AddNewMatrices never enters them.
int32_t CountNewMatrices(const PR_WeightEntry* entry) {
    if (PR_ArgumentIsNull("CountNewMatrices", 1, entry) || entry->influences == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < entry->count; ++i)
        if (!InPalette(entry->influences[i].bone))
            ++count;
    return count;
}

void AddNewMatrices(const PR_WeightEntry* entry) {
    if (PR_ArgumentIsNull("AddNewMatrices", 1, entry) || entry->influences == nullptr)
        return;
    PR_SegmentsBlock& s = PR_State.segments;
    for (int32_t i = 0; i < entry->count; ++i) {
        uint32_t bone = entry->influences[i].bone;
        // Bones past the table, or past a full palette, get no slot of their own.
        if (bone >= 256 || InPalette(bone) || s.paletteSize >= PR_PALETTE_MAX)
            continue;
        // The two tables are inverses of each other: paletteList gives the bone of a slot,
        // boneToSlot the slot of a bone. Both must change together.
        s.paletteList[s.paletteSize] = bone;
        s.boneToSlot[bone] = uint32_t(s.paletteSize);
        ++s.paletteSize;
    }
}

// Packs up to four slots into one word, each raised by 4, with the first in the red byte of an
// ARGB colour, then green, blue and alpha. Slots 3 and 7 with count 2 become 7, 11, 4, 4 and give
// 0x04070B04; unused places stand for slot 0.
uint32_t MakePackedBoneIndex(const uint32_t* slots, int32_t count) {
    if (PR_ArgumentIsNull("MakePackedBoneIndex", 1, slots))
        return 0;
    uint32_t s[4];
    for (int k = 0; k < 4; ++k)
        s[k] = (k < count ? slots[k] : 0) + 4;
    return (s[3] & 0xFF) << 24 | (s[0] & 0xFF) << 16 | (s[1] & 0xFF) << 8 | (s[2] & 0xFF);
}
