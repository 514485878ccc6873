// Tangent frames of bump-mapped buffers.
#include "engine/render/pr_buffer.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_math.h"

#include <cmath>
#include <cstring>

namespace {

// Also turns a buffer size into a vertex count: 7200 bytes hold 100 vertices.
constexpr uint32_t kStride = 72;

// Laid straight over the locked vertex memory, so member order and the lack of padding matter; the
// asserts below pin both.
struct BasisVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float u, v;
    float tangent[3];
    float binormal[3];
    float third[3];
};
static_assert(sizeof(BasisVertex) == kStride);
static_assert(offsetof(BasisVertex, tangent) == 36);
static_assert(offsetof(BasisVertex, third) == 60);

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

// Sums a tangent and binormal per vertex over its triangles, normalises them and takes their cross
// product as the third axis. The buffers must be unlocked, hold a triangle list and use the
// BasisVertex layout.
void PR_CreateBasisVectors(HostVertexBuffer* vertices, HostIndexBuffer* indices) {
    if (PR_ArgumentIsNull("PR_CreateBasisVectors", 1, vertices) ||
        PR_ArgumentIsNull("PR_CreateBasisVectors", 2, indices))
        return;
    HostBufferDesc vd{}, id{};
    if (HostFailed(vertices->GetDesc(&vd)) || HostFailed(indices->GetDesc(&id)))
        return;
    uint32_t width = id.format == HOST_FMT_INDEX32 ? 4 : (id.format == HOST_FMT_INDEX16 ? 2 : 0);
    if (width == 0)
        return;
    uint32_t count = vd.size / kStride, indexCount = id.size / width;
    auto* v = static_cast<BasisVertex*>(PR_LockVertexBuffer(vertices));
    if (v == nullptr)
        return;
    void* raw = PR_LockIndexBuffer(indices, 0);
    if (raw == nullptr) {
        PR_UnlockVertexBuffer(vertices);
        return;
    }
    auto index = [&](uint32_t i) -> uint32_t {
        return width == 4 ? static_cast<const uint32_t*>(raw)[i]
                          : static_cast<const uint16_t*>(raw)[i];
    };
    // The triangle loop only accumulates, so both sums must start at zero.
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(v[i].tangent, 0, sizeof v[i].tangent);
        std::memset(v[i].binormal, 0, sizeof v[i].binormal);
    }
    for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
        uint32_t c[3] = {index(t), index(t + 1), index(t + 2)};
        if (c[0] >= count || c[1] >= count || c[2] >= count)
            continue;
        BasisVertex &p0 = v[c[0]], &p1 = v[c[1]], &p2 = v[c[2]];
        float du1 = p1.u - p0.u, dv1 = p1.v - p0.v, du2 = p2.u - p0.u, dv2 = p2.v - p0.v;
        float d = du1 * dv2 - dv1 * du2;
        // d is the triangle's signed area in texture space, doubled. Near zero the coordinates
        // give no direction; the negated test drops NaN too.
        if (!(std::fabs(d) > 1e-12f))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            float e1 = p1.position[axis] - p0.position[axis];
            float e2 = p2.position[axis] - p0.position[axis];
            // Both values carry a minus sign that the subtraction below cancels. With e1 =
            // (1,0,0), du1 = 1, dv1 = 0 and e2 = (0,1,0), du2 = 0, dv2 = 1, d is 1 and the
            // tangent's x is -1, which adds +1 to each corner.
            float tangent = (e2 * dv1 - e1 * dv2) / d;
            float binormal = (du2 * e1 - du1 * e2) / d;
            for (BasisVertex* corner : {&p0, &p1, &p2}) {
                corner->tangent[axis] -= tangent;
                corner->binormal[axis] -= binormal;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        BasisVertex& x = v[i];
        PR_Math.normalize(x.tangent);
        PR_Math.normalize(x.binormal);
        x.third[0] = x.tangent[1] * x.binormal[2] - x.tangent[2] * x.binormal[1];
        x.third[1] = x.tangent[2] * x.binormal[0] - x.tangent[0] * x.binormal[2];
        x.third[2] = x.tangent[0] * x.binormal[1] - x.tangent[1] * x.binormal[0];
        PR_Math.normalize(x.normal);
        // Mirrored texture coordinates turn the cross product away from the surface; flipping it
        // keeps it on the normal's side.
        if (Dot(x.third, x.normal) < 0)
            for (float& c : x.third)
                c = -c;
    }
    PR_UnlockIndexBuffer(indices);
    PR_UnlockVertexBuffer(vertices);
}
