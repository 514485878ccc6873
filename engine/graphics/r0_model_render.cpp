// Rendering by model type (flip-books as screen images, entities at the
// level of detail the pass or the camera asks for), and hit tests.
#include "engine/graphics/r0_model.h"

#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model_local.h"
#include "engine/graphics/r0_shadow_map.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/r0_texture_draw.h"
#include "engine/scene/cl_contact.h"
#include "engine/scene/cl_contact_info.h"

namespace {

// The current frame's screen rectangle: its size times the per-axis scale
// (with size-to-largest the integer quotient of the largest size and the
// frame's own, 1 on an axis where the frame has no size), times the scale
// vector, placed by the hot spot from the matrix's translation.
struct FrameRect {
    int32_t texture;
    int32_t left;
    int32_t top;
    float scaleX;
    float scaleY;
    float width;
    float height;
};

bool CurrentFrameRect(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale,
                      FrameRect* out) {
    if (model == nullptr || matrix == nullptr || model->controller < 0)
        return false;
    const R0ModelFrame* frame = R0ModelGetTextureEntry(model, model->frame);
    if (frame == nullptr)
        return false;
    const uint32_t width = R0TextureGetWidth(frame->texture);
    const uint32_t height = R0TextureGetHeight(frame->texture);
    float sx = 1;
    float sy = 1;
    if (model->sizeToLargest != 0) {
        uint32_t largestWidth = 0;
        uint32_t largestHeight = 0;
        R0ModelGetMaxFrameSize(model, &largestWidth, &largestHeight);
        if (width != 0)
            sx = float(largestWidth / width);
        if (height != 0)
            sy = float(largestHeight / height);
    }
    if (scale != nullptr) {
        sx *= scale->x;
        sy *= scale->y;
    }
    out->texture = frame->texture;
    out->scaleX = sx;
    out->scaleY = sy;
    out->width = float(width) * sx;
    out->height = float(height) * sy;
    out->left = int32_t(matrix->m[3][0] - float(frame->hotSpotX) * sx);
    out->top = int32_t(matrix->m[3][1] - float(frame->hotSpotY) * sy);
    return true;
}

} // namespace

void R0ModelRender(R0Model* model, const R0Matrix* matrix, const MpVector3D* scale) {
    const int32_t type = R0ModelGetType(model);
    if (type == R0_MODEL_TYPE_ENTITY || type == R0_MODEL_TYPE_CHARACTER) {
        // Shadow casters draw the coarsest level; otherwise the camera's
        // distance chooses it.
        if (R0ShadowMapGetMode() == R0_SHADOW_PASS_CASTERS) {
            R0ModelSetLod(model, model->levelCount);
        } else if (const R0Camera* camera = R0CameraGetCurrent()) {
            R0ModelSetLod(model, R0ModelSelectLod(model, camera, matrix));
            if (R0ModelRenderHidden(model, camera, matrix, scale))
                return;
        }
        R0ModelDraw(model, matrix, scale, nullptr, 0);
        return;
    }
    if (type != R0_MODEL_TYPE_FLIPBOOK)
        return;
    FrameRect rect;
    if (CurrentFrameRect(model, matrix, scale, &rect))
        R0TextureDrawScaled(rect.texture, rect.left, rect.top, rect.scaleX, rect.scaleY,
                            model->colour);
}

int32_t R0ModelHitTest(R0Model* model, const ClRay* ray, int32_t x, int32_t y,
                       const R0Matrix* matrix, const MpVector3D* scale, ClContactInfo* info,
                       uint32_t resultFlags) {
    if (info != nullptr)
        info->SetResultFlags(resultFlags);
    const int32_t type = R0ModelGetType(model);
    if (type == R0_MODEL_TYPE_CHARACTER || type == R0_MODEL_TYPE_ENTITY)
        return R0ModelHitTestRay(model, ray, matrix, scale, info, resultFlags);
    if (type != R0_MODEL_TYPE_FLIPBOOK)
        return 0;
    FrameRect rect;
    if (!CurrentFrameRect(model, matrix, scale, &rect))
        return 0;
    const float dx = float(x - rect.left);
    const float dy = float(y - rect.top);
    if (dx < 0 || dy < 0 || dx >= rect.width || dy >= rect.height)
        return 0;
    if ((resultFlags & CL_RESULT_OPAQUE_ONLY) != 0 &&
        !R0TextureHitTest(rect.texture, int32_t(dx / rect.scaleX), int32_t(dy / rect.scaleY)))
        return 0;
    return R0_MODEL_HIT;
}
