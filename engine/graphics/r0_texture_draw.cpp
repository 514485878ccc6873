// Textures drawn as screen rectangles, cut to the current camera's
// viewport with their texture coordinates moved in proportion.
#include "engine/graphics/r0_texture_draw.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_texture.h"

#include <cmath>

namespace {

// The colour used when a caller of R0TextureDrawRect passes null.
constexpr float WHITE[4] = {1, 1, 1, 1};

// Counts rectangles handed to R0DrawScreenRect. Those that are clipped away or whose material
// fails to apply are not counted.
uint32_t g_drawn = 0;

// The draw material: made once, on first use (zeroed, colours white).
PR_Material& DrawMaterial() {
    // One material serves the draws here, and R0TextureDrawRect puts its own texture into it
    // before applying it.
    static PR_Material material = [] {
        PR_Material m{};
        m.red = m.green = m.blue = m.alpha = 255;
        return m;
    }();
    return material;
}

} // namespace

// Resolves the defaults, cuts the rectangle to the viewport, then applies the material and draws.
// It returns 1 only for a bad handle or an empty texture; having nothing to draw is 0.
int32_t R0TextureDrawRect(int32_t handle, float srcX, float srcY, float srcWidth, float srcHeight,
                          int32_t left, int32_t top, int32_t width, int32_t height,
                          const float colour[4]) {
    const R0Texture* entry = R0TextureEntry(handle);
    if (entry == nullptr || entry->width == 0 || entry->height == 0)
        return 1;
    const float w = entry->width, h = entry->height;
    // A negative size stands for the texture's full size. A destination size of 0 is kept and
    // draws nothing.
    if (srcWidth < 0)
        srcWidth = w;
    if (srcHeight < 0)
        srcHeight = h;
    if (width < 0)
        width = entry->width;
    if (height < 0)
        height = entry->height;
    const R0Camera* camera = R0CameraGetCurrent();
    if (camera == nullptr || width == 0 || height == 0)
        return 0;
    // Edges as floats: left, top inclusive, right, bottom exclusive.
    float l = float(left), t = float(top), r = l + float(width), b = t + float(height);
    const PR_Viewport& viewport = camera->viewport;
    const float vl = float(viewport.left), vt = float(viewport.top);
    // The viewport's right and bottom are inclusive, so one is added to compare them with
    // exclusive edges: 0..639 ends at 640.
    const float vr = float(viewport.right) + 1.0f, vb = float(viewport.bottom) + 1.0f;
    if (r <= vl || l >= vr || b <= vt || t >= vb)
        return 0;
    float u0 = srcX / w, v0 = srcY / h, u1 = (srcX + srcWidth) / w, v1 = (srcY + srcHeight) / h;
    // Texture units per screen pixel, taken before any edge moves, because the cuts below change r
    // - l. A zero width or height has already returned, so neither divisor is 0.
    const float du = (u1 - u0) / (r - l), dv = (v1 - v0) / (b - t);
    // For left = -32, width 64 and u from 0 to 1, du is 1/64. The cut moves l to 0 and u0 to 0.5,
    // so the visible half keeps its scale.
    if (l < vl) {
        u0 += (vl - l) * du;
        l = vl;
    }
    if (r > vr) {
        u1 -= (r - vr) * du;
        r = vr;
    }
    if (t < vt) {
        v0 += (vt - t) * dv;
        t = vt;
    }
    if (b > vb) {
        v1 -= (b - vb) * dv;
        b = vb;
    }
    PR_Material& material = DrawMaterial();
    material.textures[0] = handle;
    if (R0MaterialApplyStates(&material) != 0)
        return 0;
    // Converts back to inclusive pixel edges: l = 0 and r = 32 become 0 and 31.
    R0DrawScreenRect(int32_t(l), int32_t(r) - 1, int32_t(t), int32_t(b) - 1, u0, u1, v0, v1,
                     colour != nullptr ? colour : WHITE);
    ++g_drawn;
    return 0;
}

int32_t R0TextureDraw(int32_t handle, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    // right and bottom are exclusive here. An empty or reversed span becomes -1, which asks for
    // the texture's own size.
    const int32_t width = right > left ? right - left : -1;
    const int32_t height = bottom > top ? bottom - top : -1;
    return R0TextureDrawRect(handle, 0, 0, -1, -1, left, top, width, height, WHITE);
}

int32_t R0TextureDrawAt(int32_t handle, int32_t x, int32_t y, const float colour[4]) {
    return R0TextureDrawRect(handle, 0, 0, -1, -1, x, y, -1, -1, colour);
}

int32_t R0TextureDrawScaled(int32_t handle, int32_t x, int32_t y, float scaleX, float scaleY,
                            const float colour[4]) {
    if (scaleX == 1.0f && scaleY == 1.0f)
        return R0TextureDrawAt(handle, x, y, colour);
    const float width = float(R0TextureGetWidth(handle)) * scaleX;
    const float height = float(R0TextureGetHeight(handle)) * scaleY;
    // Written as a negated test so that NaN fails it too. The upper limit also keeps the
    // conversion to int32_t in range.
    if (!(width >= 0.0f && height >= 0.0f && width < 65536.0f && height < 65536.0f))
        return 0; // a negative or absurd scale draws nothing
    return R0TextureDrawRect(handle, 0, 0, -1, -1, x, y, int32_t(width), int32_t(height), colour);
}

uint32_t R0TextureDrawnCount() {
    return g_drawn;
}
