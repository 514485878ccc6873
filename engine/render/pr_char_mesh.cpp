// Character meshes: skinned deformation and recomputed normals.
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_entity.h"
#include "engine/render/pr_math.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Moves the vertices of a mesh with its skeleton, rebuilds the normals and copies the result to
// the hardware buffers. Data flows one way: skin influences and bone matrices give positions,
// positions give face normals, face normals give vertex normals, and the buffers are filled last.
// Each step reads what the one before it stored in the mesh, so the order matters. Segments are
// matched by index between mesh, skin and buffer records.
constexpr uint32_t FVF_DECLARATION = 0x001, FVF_POSITION_MASK = 0x00E, FVF_XYZ = 0x002,
                   FVF_NORMAL = 0x010;

// Whether the buffer layout holds a normal right after an untransformed
// position, the only place the deformation writes one.
bool NormalAtTwelve(uint32_t format) {
    // The position bits are compared as a group because other layouts share the 0x002 bit: 0x012
    // passes, while 0x016 masks to 0x006 and fails.
    return !(format & FVF_DECLARATION) && (format & FVF_POSITION_MASK) == FVF_XYZ &&
           (format & FVF_NORMAL);
}

} // namespace

// Follows each segment's runs and their node chains. One segment vertex may feed several buffer
// vertices, so the result counts buffer vertices and can exceed the mesh's own vertex count.
int32_t CHR_WriteVertexBuffers(PR_Object* mesh, int32_t segmentCount, bool keepNormals) {
    int32_t written = 0;
    if (mesh == nullptr || mesh->buffers == nullptr)
        return 0;
    for (int32_t i = 0; i < segmentCount && i < mesh->segmentCount; ++i) {
        const PR_Segment& s = mesh->segments[i];
        const PR_BufferRecord& record = mesh->buffers[i];
        for (int32_t r = 0; r < record.runCount && record.runs != nullptr; ++r) {
            for (PR_BufferNode* node = record.runs[r].nodes; node != nullptr; node = node->next) {
                if (node->stream0 == nullptr || node->sourceIndices == nullptr || node->stride < 12)
                    continue;
                auto* bytes = static_cast<uint8_t*>(PR_LockVertexBuffer(node->stream0));
                if (bytes == nullptr)
                    continue;
                // Position and normal take 12 bytes each, so a stride below 24 has no room for
                // both.
                const bool normal =
                    !keepNormals && NormalAtTwelve(node->format) && node->stride >= 24;
                for (int32_t v = 0; v < node->vertexCount; ++v, bytes += node->stride) {
                    // The stride is added in the loop header, so a skipped vertex still advances
                    // the write pointer and the later ones stay aligned.
                    uint32_t source = node->sourceIndices[v];
                    if (source >= uint32_t(s.vertexCount))
                        continue;
                    const PR_Vertex& vertex = s.vertices[source];
                    std::memcpy(bytes, vertex.position, 12);
                    ++written;
                    if (normal) {
                        float n[3] = {vertex.normal[0] / 1024.0f, vertex.normal[1] / 1024.0f,
                                      vertex.normal[2] / 1024.0f};
                        std::memcpy(bytes + 12, n, 12);
                    }
                }
                PR_UnlockVertexBuffer(node->stream0);
            }
        }
    }
    return written;
}

// Takes the cross product of edges p0-p1 and p1-p2, so the corner order decides the side the
// normal points to. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), stored as (0,0,1024).
void CHR_InitializeFaceNormals(PR_Object* object) {
    if (PR_ArgumentIsNull("CHR_InitializeFaceNormals", 1, object))
        return;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment& s = object->segments[i];
        for (int32_t f = 0; f < s.faceCount; ++f) {
            PR_Face& face = s.faces[f];
            const float* p0 = face.corners[0]->position;
            const float* p1 = face.corners[1]->position;
            const float* p2 = face.corners[2]->position;
            float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                          a[0] * b[1] - a[1] * b[0]};
            float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // Written as a negation so that a NaN length also takes this branch instead of
            // reaching the division.
            if (!(length2 > 0.0f)) {
                face.normal[0] = face.normal[1] = face.normal[2] = 0;
                continue;
            }
            float scale = 1024.0f / PR_Math.squareRoot(length2);
            for (int k = 0; k < 3; ++k)
                face.normal[k] = int16_t(n[k] * scale);
        }
    }
}

// Reads the stored face normals, so CHR_InitializeFaceNormals must run first. The average is not
// brought back to unit length: faces (1024,0,0) and (0,1024,0) give (512,512,0).
void CHR_InitializeVertexNormals(PR_Object* object) {
    if (PR_ArgumentIsNull("CHR_InitializeVertexNormals", 1, object))
        return;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment& s = object->segments[i];
        if (s.vertexCount <= 0)
            continue;
        // Sums are kept wide: many aligned normals exceed 16 bits.
        std::vector<int32_t> sums(size_t(s.vertexCount) * 3, 0);
        std::vector<int32_t> counts(size_t(s.vertexCount), 0);
        for (int32_t f = 0; f < s.faceCount; ++f) {
            const PR_Face& face = s.faces[f];
            for (int k = 0; k < 3; ++k) {
                // The index comes from pointer distance, so every corner must point into this
                // segment's own vertex array.
                size_t v = size_t(face.corners[k] - s.vertices);
                for (int c = 0; c < 3; ++c)
                    sums[v * 3 + size_t(c)] += face.normal[c];
                ++counts[v];
            }
        }
        for (int32_t v = 0; v < s.vertexCount; ++v)
            for (int c = 0; c < 3; ++c)
                s.vertices[v].normal[c] =
                    counts[size_t(v)] != 0
                        ? int16_t(sums[size_t(v) * 3 + size_t(c)] / counts[size_t(v)])
                        : 0;
    }
}

void CHR_DeformMesh(PR_Object* mesh, PR_Entity* bones, PR_Skin* skin, int32_t keepNormals) {
    if (PR_ArgumentIsNull("CHR_DeformMesh", 1, mesh) ||
        PR_ArgumentIsNull("CHR_DeformMesh", 2, bones) ||
        PR_ArgumentIsNull("CHR_DeformMesh", 3, skin) || bones->object == nullptr)
        return;
    const PR_Object* skeleton = bones->object;
    // The skin sets the number of segments: extra mesh segments keep their positions, while a mesh
    // with fewer ends the program.
    for (int32_t i = 0; i < skin->segmentCount; ++i) {
        if (i >= mesh->segmentCount)
            PR_FatalError("Number of segments in mesh doesn't match animation data.",
                          "CHR_DeformMesh");
        PR_Segment& s = mesh->segments[i];
        if (s.vertexCount != skin->vertexCounts[i]) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "Number of vertices in mesh doesn't match animation data.  Was expecting "
                          "%i but got %i from segment %s.",
                          skin->vertexCounts[i], s.vertexCount, s.name != nullptr ? s.name : "");
            PR_FatalError(text, "CHR_DeformMesh");
        }
        for (int32_t j = 0; j < s.vertexCount; ++j) {
            const PR_WeightEntry& entry = skin->weights[i][j];
            // Positions are built from zero and not from the old ones, so repeated calls do not
            // accumulate. A vertex without influences ends up at the origin.
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int32_t k = 0; k < entry.count; ++k) {
                const PR_Influence& in = entry.influences[k];
                // A bone index outside the skeleton contributes nothing.
                if (in.bone >= uint32_t(skeleton->segmentCount))
                    continue;
                const PR_Matrix& w = skeleton->segments[in.bone].world;
                const float* p = in.position;
                // Points are row vectors with the translation in row 3. With no rotation, position
                // (2,0,0), translation (10,0,0) and weight 0.5 add 0.5 x (2 + 10) = 6 to x.
                for (int c = 0; c < 3; ++c)
                    sum[c] += in.weight *
                              (p[0] * w.m[0][c] + p[1] * w.m[1][c] + p[2] * w.m[2][c] + w.m[3][c]);
            }
            std::memcpy(s.vertices[j].position, sum, sizeof sum);
        }
    }
    // Must follow the position loop, since the face normals are computed from the new corners.
    if (!keepNormals) {
        CHR_InitializeFaceNormals(mesh);
        CHR_InitializeVertexNormals(mesh);
    }
    // Comes last so that the buffers receive both the new positions and the normals just rebuilt.
    if (mesh->buffers != nullptr)
        CHR_WriteVertexBuffers(mesh, skin->segmentCount, keepNormals != 0);
}
