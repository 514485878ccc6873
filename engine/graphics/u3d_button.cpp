/*
 * Runs clickable controls that are models in the 3D scene, with a text label painted into the
 * model's texture. A ray through a screen point is tested against the model; the hit is kept in
 * contact, from which GetHitInfo reads it back as texture pixels. A state change passes from
 * U3DButton through U3DButtonBase to UiItem, then picks a texture or material look and moves the
 * model between rest and pressed position. The object has to be set before textures and press
 * depth: SetObject clears the texture fields, and the positions are read from the object.
 */
#include "engine/graphics/u3d_button.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/u3d_interface.h"
#include "engine/graphics/ui_interface.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/cl_collision_manager.h"
#include "engine/scene/mp_shape.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions of the drawn controls are world positions.
constexpr int32_t U3D_WORLD_SPACE = 2;
// The query flag of the controls' ray tests.
constexpr uint32_t U3D_RAY_QUERY = 4;
// Blit flags of the redraws: a plain copy, and a copy onto the shown texture.
constexpr uint32_t U3D_BLIT_COPY = 0x10000;
constexpr uint32_t U3D_BLIT_SHOWN = 0x10200;
// Material modes of the looks.
constexpr uint32_t U3D_MODE_TEXTURED = 4;

// The quotient, or 0 on an axis of no extent.
float Fraction(float value, float min, float max) {
    const float extent = max - min;
    return extent != 0.0f ? (value - min) / extent : 0.0f;
}

// A null source leaves the earlier colour in place, which lets SetLabelColors change some colours
// and keep others.
void CopyColor(float to[4], const float* from) {
    if (from != nullptr)
        std::memcpy(to, from, 4 * sizeof(float));
}

const float kRed[4] = {1, 0, 0, 1};

} // namespace

// ---- U3DDraw ----

U3DDraw::U3DDraw() {
    U3DDraw::ClearObject();
}

// An owned texture is released here; one that was handed in through SetTexture stays with its
// giver.
U3DDraw::~U3DDraw() {
    if (textureOwned != 0 && texture != 0)
        R0TextureRelease(texture);
}

ObPosition* U3DDraw::GetObject() {
    return drawObject;
}

// The screen position is ignored: the caller has to supply the ray, and without one there is no
// hit.
bool U3DDraw::HitTest(int32_t, int32_t, const ClRay* ray) {
    return ray != nullptr && RayHit(ray->start, ray->end);
}

// Forgets the object and the texture handles without releasing anything. Whoever owns something
// has to let go of it first, as Detach does.
void U3DDraw::ClearObject() {
    drawObject = nullptr;
    texture = overlayTexture = sourceTexture = 0;
    textureWidth = textureHeight = sourceWidth = sourceHeight = 0;
    word = 0;
    disabled = shown = textureOwned = 0;
}

void U3DDraw::SetObjectFromResource(uint32_t resourceId) {
    ClearObject();
    ObBase* made = RsResourceManager::CreateObject(resourceId);
    auto* drawable = dynamic_cast<ObDraw*>(made);
    // An object that cannot be drawn is of no use here and would have no owner, so it is killed at
    // once.
    if (made != nullptr && drawable == nullptr)
        made->Kill();
    // Shown and switched on for updates, then kept.
    drawObject = drawable;
    // ClearObject has set shown to 0, so this call counts as a change and reaches the object.
    // SetObject then clears the fields again and reads shown back from the object's visibility.
    SetShown(true, true);
    SetObject(drawable);
}

void U3DDraw::SetObjectByName(const char* name) {
    ClearObject();
    const uint32_t id = RsResourceManager::GetResourceIDByName(name);
    ObBase* found = id != RS_NO_RESOURCE ? RsResourceManager::GetObject(int32_t(id)) : nullptr;
    SetObject(dynamic_cast<ObDraw*>(found));
}

void U3DDraw::SetObject(ObDraw* value) {
    ClearObject();
    drawObject = value;
    shown = value != nullptr && value->GetVisibility() != 0 ? 1 : 0;
}

// Lets go of the object and of the textures held. The overlay is released whenever there is one,
// the texture just when textureOwned is set. The handles are zeroed at the end, so a second call
// or the destructor releases nothing twice.
void U3DDraw::Detach(bool kill) {
    if (ui != nullptr)
        ui->Remove(this);
    if (kill && drawObject != nullptr)
        drawObject->Kill();
    drawObject = nullptr;
    if (overlayTexture != 0)
        R0TextureRelease(overlayTexture);
    if (textureOwned != 0 && texture != 0)
        R0TextureRelease(texture);
    ClearObject();
}

// Gives the bounds of the object's collision box, and false when there is no object, no shape or a
// shape other than a box. The callers compare them with points brought through the inverse world
// matrix, so they count as object coordinates.
bool U3DDraw::ShapeBox(MpVector3D* min, MpVector3D* max) {
    MpShape shape;
    if (drawObject == nullptr || drawObject->GetCollisionShape(&shape) != 0)
        return false;
    const auto* box = dynamic_cast<const MpBox*>(shape.geometry);
    if (box == nullptr)
        return false;
    *min = box->min;
    *max = box->max;
    return true;
}

// Runs one ray test against this object alone and leaves the result in info, which must not be
// null. A true result also tells the caller that drawObject is set.
bool U3DDraw::QueryRay(const MpVector3D& start, const MpVector3D& end, ClContactInfo* info,
                       uint32_t queryFlags) {
    if (drawObject == nullptr)
        return false;
    info->Reset(false);
    info->SetResultFlags(queryFlags);
    return ClCollisionManager::GetRayContactInfo(start, end, drawObject, info, queryFlags) ==
           U3D_RAY_HIT;
}

// A disabled or hidden control is not hit, and contact then keeps what an earlier test left in it.
// Otherwise contact is filled anew for GetHitInfo.
bool U3DDraw::RayHit(const MpVector3D& start, const MpVector3D& end) {
    if (disabled != 0 || shown == 0)
        return false;
    if (!QueryRay(start, end, &contact, contactQueryFlags | U3D_RAY_QUERY))
        return false;
    MpVector3D min, max;
    if (ShapeBox(&min, &max)) {
        MpVector3D point;
        contact.GetContactPoint(&point, 0);
        R0Matrix inverse;
        drawObject->GetInverseWorldMatrix(&inverse);
        R0MatrixTransformPoint(&inverse, &point, &point);
        // For a box the texture coordinates are worked out from the hit point, with u running
        // against x and v along z. With x from -2 to 2 and a hit at x = 1, the fraction is 0.75
        // and u is 0.25. For other shapes the coordinates of the ray test stay.
        contact.SetTexCoordU(1.0f - Fraction(point.x, min.x, max.x), 0);
        contact.SetTexCoordV(Fraction(point.z, min.z, max.z), 0);
    }
    return true;
}

// The ray runs from the camera of channel 0 to the world point behind the pixel at
// U3D_SCREEN_RAY_DEPTH. Without a camera, or when ScreenToWorld does not return 0, there is no ray
// and both callers report no hit.
bool U3DDraw::ScreenRay(int32_t x, int32_t y, MpVector3D* start, MpVector3D* end) {
    ObCamera* camera = GrGraphicsManagerGetChannelCamera(0);
    if (camera == nullptr)
        return false;
    camera->GetPosition(start, U3D_WORLD_SPACE);
    return camera->ScreenToWorld(float(x), float(y), U3D_SCREEN_RAY_DEPTH, end) == 0;
}

bool U3DDraw::ScreenHit(int32_t x, int32_t y) {
    if (disabled != 0 || shown == 0)
        return false;
    MpVector3D start, end;
    return ScreenRay(x, y, &start, &end) && RayHit(start, end);
}

// Reads back the contact of the last ray test made by RayHit, so it belongs right after a hit.
// Null outputs are skipped. Without a contact it returns false and writes nothing.
bool U3DDraw::GetHitInfo(MpVector3D* position, MpVector3D* normal, int32_t* index, float* u,
                         float* v, int32_t* pixelX, int32_t* pixelY, int32_t* part) {
    ClContact* first = contact.GetNumContacts() != 0 ? contact.GetContact(0) : nullptr;
    if (first == nullptr)
        return false;
    if (position != nullptr)
        contact.GetContactPoint(position, 0);
    if (normal != nullptr)
        contact.GetNormal(normal, 0);
    if (index != nullptr)
        *index = int32_t(contact.GetSurfaceId(0));
    const float tu = contact.GetTexCoordU(0), tv = contact.GetTexCoordV(0);
    if (u != nullptr)
        *u = tu;
    if (v != nullptr)
        *v = tv;
    // With a u of 0.25 on a texture 256 wide this gives pixel 64. A u of exactly 1 gives 256, one
    // past the last column.
    if (pixelX != nullptr)
        *pixelX = int32_t(tu * float(textureWidth));
    if (pixelY != nullptr)
        *pixelY = int32_t(tv * float(textureHeight));
    if (part != nullptr)
        *part = contact.GetHitPart();
    return true;
}

void U3DDraw::GetObjectPosition(MpVector3D* out) {
    if (drawObject != nullptr)
        drawObject->GetPosition(out, U3D_WORLD_SPACE);
}

void U3DDraw::SetObjectPosition(const MpVector3D& value) {
    if (drawObject != nullptr)
        drawObject->SetPosition(value, U3D_WORLD_SPACE);
}

void U3DDraw::MoveToScreen(int32_t x, int32_t y, float depth) {
    ObCamera* camera = GrGraphicsManagerGetChannelCamera(0);
    if (drawObject == nullptr || camera == nullptr)
        return;
    // A depth of 0 or less means that the object keeps its present distance: its position is
    // projected to the screen, and just the depth of the result is used.
    if (depth <= 0.0f) {
        MpVector3D position;
        GetObjectPosition(&position);
        int32_t sx = 0, sy = 0;
        camera->WorldToScreen(position, &sx, &sy, &depth);
    }
    MpVector3D target;
    if (camera->ScreenToWorld(float(x), float(y), depth, &target) == 0)
        SetObjectPosition(target);
}

// Returns true when the state changed, so repeated calls cost nothing. With activate the object is
// also switched on or off for events, after a test of IsActive that avoids doing it twice.
bool U3DDraw::SetShown(bool on, bool activate) {
    if ((shown != 0) == on)
        return false;
    shown = on ? 1 : 0;
    if (drawObject != nullptr) {
        if (activate && on && !drawObject->IsActive())
            EvEventManager::ActivateObject(drawObject);
        else if (activate && !on && drawObject->IsActive())
            EvEventManager::DeactivateObject(drawObject);
        drawObject->SetVisibility(on);
    }
    return true;
}

bool U3DDraw::SetDisabled(bool on) {
    if ((disabled != 0) == on)
        return false;
    disabled = on ? 1 : 0;
    // The cursor reaction follows the flag, so a disabled control no longer reacts to the cursor.
    SetCursorInteractive(!on);
    return true;
}

void U3DDraw::SetTexture(int32_t handle, int32_t textureSlot) {
    // The old texture is released if it was owned, but not when the same handle comes in again,
    // since it is still to be shown.
    if (textureOwned != 0 && texture != 0 && texture != handle)
        R0TextureRelease(texture);
    if (textureSlot >= 0)
        slot = int16_t(textureSlot);
    texture = handle;
    // The new handle is borrowed: neither Detach nor the destructor releases it while this is 0.
    textureOwned = 0;
    textureWidth = handle != 0 ? int32_t(R0TextureGetWidth(handle)) : 0;
    textureHeight = handle != 0 ? int32_t(R0TextureGetHeight(handle)) : 0;
    if (drawObject != nullptr)
        drawObject->SetTexture(slot, 0, handle);
}

// The source is borrowed too; this class never releases it. Its size is taken from the caller, and
// Redraw copies that area.
void U3DDraw::SetSourceTexture(int32_t handle, int32_t width, int32_t height) {
    sourceTexture = handle;
    sourceWidth = width;
    sourceHeight = height;
}

// Copies the source picture over the overlay, or onto the shown texture when there is no overlay,
// stretched to the size of the shown texture. This wipes an earlier label, and with an overlay the
// result becomes visible when DrawLabel copies it on.
void U3DDraw::Redraw() {
    int32_t target = 0;
    uint32_t blitFlags = 0;
    if (overlayTexture != 0 && sourceTexture != 0) {
        target = overlayTexture;
        blitFlags = U3D_BLIT_COPY;
    } else if (texture != 0 && sourceTexture != 0) {
        target = texture;
        blitFlags = U3D_BLIT_SHOWN;
    } else {
        return;
    }
    // The blit flags are shared by all blits, so the earlier value is put back afterwards.
    const uint32_t saved = R0TextureGetBlitFlags();
    R0TextureSetBlitFlags(blitFlags);
    R0TextureStretchBlit(sourceTexture, 0, 0, sourceWidth, sourceHeight, target, 0, 0, textureWidth,
                         textureHeight, nullptr, 0, 0);
    R0TextureSetBlitFlags(saved);
}

void U3DDraw::FillTextures(const float color[4]) {
    if (overlayTexture != 0)
        R0TextureFill(overlayTexture, color);
    if (texture != 0)
        R0TextureFill(texture, color);
}

// ---- U3DButtonBase ----

U3DButtonBase::U3DButtonBase() {
    U3DButtonBase::ClearObject();
}

void U3DButtonBase::ClearObject() {
    U3DDraw::ClearObject();
    // Goes straight to UiItem, so that clearing plays no sound and does not reach a linked item.
    UiItem::SetState(U3D_STATE_UP);
    linkedItem = nullptr;
    SetValues(0, 0, 0, 0);
    clickSound = U3D_NO_SOUND;
}

void U3DButtonBase::SetValues(int32_t a, int32_t b, int32_t c, int32_t d) {
    values[0] = a;
    values[1] = b;
    values[2] = c;
    values[3] = d;
}

void U3DButtonBase::SetState(int32_t value) {
    if (value == GetState())
        return;
    // Stored before the state is passed on. Two such buttons linked to each other thus stop at the
    // equality test above, where they would otherwise call each other without end.
    UiItem::SetState(value);
    // The whole value is compared, so a down state combined with the selected bits makes no sound.
    if (value == U3D_STATE_DOWN && clickSound != U3D_NO_SOUND)
        SnSoundManager::PlayDefault(clickSound, nullptr);
    if (linkedItem != nullptr)
        linkedItem->SetState(value);
}

// ---- U3DButton ----

U3DButton::U3DButton() {
    U3DButton::ClearObject();
}

void U3DButton::ClearObject() {
    U3DButtonBase::ClearObject();
    // Set by hand because PressPositions returns before storing a depth when there is no object,
    // and the call above has just cleared the object.
    pressDepth = 0;
    std::fill(std::begin(stateTextures), std::end(stateTextures), 0);
    SetStatePictures(-1, U3D_LOOK_MODE_1, U3D_LOOK_MODE_5, U3D_LOOK_MODE_1, U3D_LOOK_MODE_1, 0.0f);
    SetLabel(UtString("???"), 0, 0, 0, 0, 0, 0, nullptr, 16);
    const float blue[4] = {0, 0, 1, 1}, black[4] = {0, 0, 0, 1}, yellow[4] = {1, 1, 0, 1};
    SetLabelColors(blue, black, kRed, black, yellow, false, 0, 0, false);
}

// Takes the present position as the rest position, so it has to be called while the button is not
// pressed. With rest at (0, 0, 10), forward (0, 0, 1) and depth 0.5, the pressed position is (0,
// 0, 9.5). Without an object the earlier values stay.
void U3DButton::PressPositions(float depth) {
    if (drawObject == nullptr)
        return;
    GetObjectPosition(&restPosition);
    const MpVector3D forward = drawObject->GetOrientationAtVec();
    pressedPosition =
        MpVector3D(restPosition.x - forward.x * depth, restPosition.y - forward.y * depth,
                   restPosition.z - forward.z * depth);
    pressDepth = depth;
}

void U3DButton::SetStatePictures(int32_t textureSlot, uint32_t up, uint32_t highlight,
                                 uint32_t disabledPicture, uint32_t selected, float depth) {
    PressPositions(depth);
    slot = int16_t(textureSlot);
    // The order differs from the parameters: the tables hold up, disabled, highlight, selected and
    // are read through the PICTURE_ indices.
    const uint32_t pictures[4] = {up, disabledPicture, highlight, selected};
    for (int32_t i = 0; i < 4; ++i) {
        lookCodes[i] = pictures[i];
        stateTextures[i] = 0;
        // A value within the range of look codes is left to ApplyLook. A value outside it is a
        // resource id, and its texture is created here.
        if (pictures[i] < U3D_LOOK_FIRST || pictures[i] > U3D_LOOK_MODE_6)
            stateTextures[i] = RsResourceManager::CreateTexture(pictures[i]);
    }
}

void U3DButton::SetStateTextures(int32_t textureSlot, int32_t up, int32_t highlight,
                                 int32_t disabledTexture, int32_t selected, float depth) {
    PressPositions(depth);
    slot = int16_t(textureSlot);
    const int32_t handles[4] = {up, disabledTexture, highlight, selected};
    for (int32_t i = 0; i < 4; ++i) {
        stateTextures[i] = handles[i];
        // The selected entry keeps its earlier look code, which ShowPicture falls back on when the
        // selected handle is 0.
        if (i != PICTURE_SELECTED)
            lookCodes[i] = uint32_t(handles[i]);
    }
}

// Turns a look code into material settings on the slot, or on the whole model when slot is
// negative. A code without a case changes nothing.
void U3DButton::ApplyLook(uint32_t code) {
    if (drawObject == nullptr)
        return;
    const auto mode = [&](uint32_t value) {
        if (slot < 0)
            drawObject->SetMaterialModeAll(value);
        else
            drawObject->SetMaterialMode(slot, value);
    };
    // A tint colours the material and then sets mode 1, while the vertex looks colour the vertices
    // and set the textured mode. Colour and mode belong together, so a new look should set both.
    const auto tint = [&](float grey) {
        R0AppServices().SetModelMaterialColor(drawObject, slot, grey, grey, grey, 1.0f);
        mode(1);
    };
    const auto vertex = [&](float grey) {
        R0AppServices().SetModelVertexColor(drawObject, slot, grey, grey, grey, 1.0f);
        mode(U3D_MODE_TEXTURED);
    };
    switch (code) {
    case U3D_LOOK_TINT_GREY4:
        tint(0.4f);
        break;
    case U3D_LOOK_TINT_GREY1:
        tint(0.1f);
        break;
    case U3D_LOOK_TINT_WHITE:
        tint(1.0f);
        break;
    case U3D_LOOK_VERTEX_GREY7:
        vertex(0.7f);
        break;
    case U3D_LOOK_VERTEX_GREY4:
        vertex(0.4f);
        break;
    case U3D_LOOK_VERTEX_WHITE:
        vertex(1.0f);
        break;
    case U3D_LOOK_MODE_1:
        mode(1);
        break;
    case U3D_LOOK_MODE_5:
        mode(5);
        break;
    case U3D_LOOK_MODE_4:
        mode(4);
        break;
    case U3D_LOOK_MODE_7:
        mode(7);
        break;
    case U3D_LOOK_MODE_6:
        mode(6);
        break;
    default:
        break;
    }
}

void U3DButton::ShowPicture(int32_t i) {
    // A texture takes precedence over the look code. With a texture but a negative slot nothing is
    // changed.
    if (stateTextures[i] != 0) {
        if (drawObject != nullptr && slot >= 0)
            drawObject->SetTexture(slot, 0, stateTextures[i]);
    } else {
        ApplyLook(lookCodes[i]);
    }
}

void U3DButton::ShowUpPicture() {
    if (stateTextures[PICTURE_UP] == 0) {
        ApplyLook(lookCodes[PICTURE_UP]);
        return;
    }
    if (drawObject == nullptr)
        return;
    // The texture goes on the slot only when there is one; the textured
    // mode is set on the whole model either way.
    if (slot >= 0)
        drawObject->SetTexture(slot, 0, stateTextures[PICTURE_UP]);
    drawObject->SetMaterialModeAll(U3D_MODE_TEXTURED);
}

// Stores the state through the base class first, which also handles sound and linked item, then
// brings picture, position and the disabled flag in line with it.
void U3DButton::SetState(int32_t value) {
    if (value == GetState())
        return;
    U3DButtonBase::SetState(value);
    const int32_t low = value & U3D_STATE_LOW_MASK;
    // Selected shows its own picture and leaves position and disabled flag alone, so a selected
    // button that is pressed does not move. Selected together with highlight falls through to the
    // switch and shows the highlight picture.
    if ((value & ~U3D_STATE_LOW_MASK) == U3D_STATE_SELECTED && low != U3D_STATE_HIGHLIGHT) {
        ShowPicture(PICTURE_SELECTED);
        return;
    }
    switch (low) {
    case U3D_STATE_UP:
        ShowUpPicture();
        if (pressDepth != 0.0f)
            SetObjectPosition(restPosition);
        // Makes the button open to ray tests again after the disabled state. A hidden button keeps
        // its flag.
        if (shown != 0)
            SetDisabled(false);
        break;
    case U3D_STATE_DOWN:
        // Down has no picture of its own: it shows the up picture and is told apart by the pressed
        // position and the label colour.
        ShowUpPicture();
        if (pressDepth != 0.0f)
            SetObjectPosition(pressedPosition);
        break;
    case U3D_STATE_HIGHLIGHT:
        ShowPicture(PICTURE_HIGHLIGHT);
        break;
    case U3D_STATE_DISABLED:
        ShowPicture(PICTURE_DISABLED);
        if (shown != 0)
            SetDisabled(true);
        break;
    default:
        break;
    }
}

void U3DButton::SetLabel(const UtString& text, int32_t x, int32_t y, int32_t left, int32_t right,
                         int32_t top, int32_t bottom, R0Font* font, uint32_t textFlags) {
    labelText = text;
    labelX = x;
    labelY = y;
    labelLeft = left;
    labelRight = right;
    labelTop = top;
    labelBottom = bottom;
    labelFont = font;
    labelFlags = textFlags;
    // A rectangle without width stands for the size of the texture: left 10, right 0 and a texture
    // 256 wide give right 266. This works just when the texture is set before the label; otherwise
    // the values stay as given.
    if (texture != 0 && left >= right) {
        labelRight = left + textureWidth;
        labelBottom = top + textureHeight;
    }
}

void U3DButton::SetLabelColors(const float up[4], const float down[4], const float highlight[4],
                               const float disabledColor[4], const float fifth[4],
                               bool letterHighlight, int32_t firstLetter, int32_t letterCount,
                               bool endingHighlight) {
    // The order of the table is the one DrawLabel reads by state: up, down, highlight, disabled.
    // Null pointers keep the earlier colours.
    CopyColor(labelColors[0], up);
    CopyColor(labelColors[1], down);
    CopyColor(labelColors[2], highlight);
    CopyColor(labelColors[3], disabledColor);
    CopyColor(labelColors[4], fifth);
    letterHighlightOn = letterHighlight ? 1 : 0;
    highlightFirst = firstLetter;
    highlightCount = letterCount;
    endingHighlightOn = endingHighlight ? 1 : 0;
}

void U3DButton::GetLabelRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const {
    *left = labelLeft;
    *right = labelRight;
    *top = labelTop;
    *bottom = labelBottom;
}

bool U3DButton::LabelHit(int32_t px, int32_t py) {
    if ((GetState() & U3D_STATE_LOW_MASK) == U3D_STATE_DISABLED)
        return false;
    // px and py are texture pixels, and the rectangle is relative to labelX and labelY. The right
    // edge counts as inside and the bottom edge does not: with labelX 10, left 0 and right 100,
    // columns 10 to 110 hit.
    return labelX + labelLeft <= px && px <= labelX + labelRight && labelY + labelTop <= py &&
           py < labelY + labelBottom;
}

// Follows a screen point to a texture pixel and tests it against the label, so a click beside the
// text is no hit.
bool U3DButton::ScreenLabelHit(int32_t x, int32_t y) {
    if ((GetState() & U3D_STATE_LOW_MASK) == U3D_STATE_DISABLED)
        return false;
    MpVector3D start, end;
    if (!ScreenRay(x, y, &start, &end))
        return false;
    // A contact of its own, so that the result of the last RayHit stays readable through
    // GetHitInfo.
    ClContactInfo own(1);
    if (!QueryRay(start, end, &own, U3D_RAY_QUERY))
        return false;
    MpVector3D point;
    own.GetContactPoint(&point, 0);
    R0Matrix inverse;
    drawObject->GetInverseWorldMatrix(&inverse);
    R0MatrixTransformPoint(&inverse, &point, &point);
    MpVector3D scale(1, 1, 1);
    drawObject->GetScale(&scale);
    // The x scale is applied to all three axes, so the object is taken to be scaled evenly. A
    // scale of 0 skips the division.
    if (scale.x != 0.0f)
        point = MpVector3D(point.x / scale.x, point.y / scale.x, point.z / scale.x);
    MpVector3D min, max;
    if (!ShapeBox(&min, &max))
        return false;
    // Here the label lies in the x and y plane of the box, and both axes run against the texture.
    // With x from -1 to 1, a point at x = -0.5 gives u 0.75, which is column 192 of 256.
    const float u = 1.0f - Fraction(point.x, min.x, max.x);
    const float v = 1.0f - Fraction(point.y, min.y, max.y);
    return LabelHit(int32_t(float(textureWidth) * u), int32_t(float(textureHeight) * v));
}

void U3DButton::SetLabelText(const UtString& text) {
    labelText = text;
}

// Draws count characters from first on, shifted right by dx. Out-of-range values are clamped, so
// callers may pass them freely: on a label of 5 characters, first 3 and count 10 draw the last 2.
void U3DButton::DrawLabelPart(int32_t target, int32_t first, int32_t count, int32_t dx,
                              const float color[4]) {
    const int32_t length = int32_t(UtStrGetCharCount(labelText.Buffer()));
    first = std::clamp(first, 0, length);
    count = std::clamp(count, 0, length - first);
    if (count == 0)
        return;
    UtStrBuffer* part = UtStrSubstring(labelText.Buffer(), first, uint16_t(count));
    if (part == nullptr)
        return;
    const UtString text(*part);
    // The substring is released here once text has been made from it.
    UtStrDelete(part);
    // The rectangle for drawing reaches a quarter of the label's height further down: top 0 and
    // bottom 32 give 40. The stored rectangle used for hit tests stays as it is.
    const int32_t q = (labelBottom - labelTop) / 4;
    int32_t rect[4] = {labelLeft, labelRight, labelTop, labelBottom + q};
    R0TextSetColors(color, nullptr);
    R0TextSetFont(labelFont);
    R0TextureDrawTextDevice(target, &text, labelX + dx, labelY, rect, labelFlags);
}

// Paints the label in the colour of the state. With an overlay the text goes there first and the
// finished picture is then copied to the shown texture; without one it goes straight onto the
// texture. Old text is not erased here, so Redraw or FillTextures has to come before.
void U3DButton::DrawLabel() {
    const int32_t target = overlayTexture != 0 ? overlayTexture : texture;
    if (target == 0)
        return;
    const int32_t state = GetState() & U3D_STATE_LOW_MASK;
    const float* color = labelColors[0];
    switch (state) {
    case U3D_STATE_DOWN:
        color = labelColors[1];
        break;
    case U3D_STATE_HIGHLIGHT:
        color = labelColors[2];
        break;
    case U3D_STATE_DISABLED:
        color = labelColors[3];
        break;
    default:
        break;
    }
    const int32_t length = int32_t(UtStrGetCharCount(labelText.Buffer()));
    // On a label shorter than three characters the count falls to 0 or below for the last rounds,
    // and DrawLabelPart then draws nothing.
    if (state == U3D_STATE_UP && endingHighlightOn != 0) {
        // From the whole label down to all but three characters, red and
        // the state colour by turns: the last character ends red, the one
        // before in the state colour, the third from last red.
        for (int32_t cut = 0; cut < 4; ++cut)
            DrawLabelPart(target, 0, length - cut, 0, (cut % 2) == 0 ? kRed : color);
    } else {
        DrawLabelPart(target, 0, length, 0, color);
        // The highlighted letters are drawn a second time in red over the finished label. Their
        // offset is the measured width of the text before them: for highlightFirst 2 the first two
        // characters are measured, and for 0 the offset stays 0.
        if (state == U3D_STATE_UP && letterHighlightOn != 0) {
            const int32_t first = std::clamp(highlightFirst, 0, length);
            int32_t before = 0;
            if (first > 0) {
                UtStrBuffer* head = UtStrSubstring(labelText.Buffer(), 0, uint16_t(first));
                if (head != nullptr) {
                    const UtString text(*head);
                    UtStrDelete(head);
                    int32_t rect[4] = {labelLeft, labelRight, labelTop, labelBottom};
                    R0TextSetFont(labelFont);
                    R0TextureMeasureTextDevice(target, &text, labelX, labelY, rect, labelFlags);
                    before = rect[1] - rect[0];
                }
            }
            DrawLabelPart(target, first, highlightCount, before, kRed);
        }
    }
    if (overlayTexture != 0 && texture != 0) {
        const uint32_t saved = R0TextureGetBlitFlags();
        R0TextureSetBlitFlags(U3D_BLIT_COPY);
        R0TextureStretchBlit(overlayTexture, 0, 0, 0, 0, texture, 0, 0, textureWidth, textureHeight,
                             nullptr, 0, 0);
        R0TextureSetBlitFlags(saved);
    }
    // Has to come last: the smaller mip levels are rebuilt from the picture with the label already
    // in it.
    if (texture != 0)
        R0TextureRebuildMips(texture);
}

// Replaces the label rectangle with the one that measuring wrote back, so that LabelHit tests the
// text and not the whole area. The stored rectangle is also the input, so a second call starts
// from the measured one. Text, font and position have to be set before.
void U3DButton::MeasureLabel() {
    if (texture == 0)
        return;
    int32_t rect[4] = {labelLeft, labelRight, labelTop, labelBottom};
    R0TextSetFont(labelFont);
    R0TextureMeasureTextDevice(texture, &labelText, labelX, labelY, rect, labelFlags);
    labelLeft = rect[0];
    labelRight = rect[1];
    labelTop = rect[2];
    labelBottom = rect[3];
}
