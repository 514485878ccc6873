// Model and icon functions: colours and textures of a model's parts, and
// screen items showing a texture on a flat model.
//
// A part selector is a 16-bit value (the low 16 bits of the argument): a
// non-negative value is one material (material colour) or one part (vertex
// colour) of the model; a negative one (bit 0x8000) means all of them.
// Colours and modes are changed on the object's own model instance only:
// other objects of the same model keep theirs.
#pragma once

#include <cstdint>

class ObDraw;
class UiItem;

// Material modes the colour functions switch to.
constexpr uint32_t GS_MATERIAL_MODE_COLOUR = 1; // the material's own colour
constexpr uint32_t GS_MATERIAL_MODE_VERTEX = 4; // the vertex colours
// The vertex fields the vertex colour writes (red, green, blue, alpha).
constexpr uint32_t GS_VERTEX_COLOUR_MASK = 0x3C0;

// The material (or every material) shows its own colour, which becomes the
// one given (components 0 to 1). Nothing without object or model.
void SetButtonMaterialColour(ObDraw* object, int32_t part, float r, float g, float b, float a);
// Every vertex of the part (or of every part) takes the colour, and the
// part's material (or every material) shows the vertex colours.
void SetButtonVertexColour(ObDraw* object, int32_t part, float r, float g, float b, float a);
// Frame 0 of the model of the item's drawn object shows the texture:
// R0ModelSetTexture's result, or -1300 when the item has no drawn object
// with a model.
int32_t SetObjectModelTexture(UiItem* item, int32_t texture);
// A new drawn object of the resource showing the texture (0: the model's
// own) on frame 0 of its model, scaled so that the texture's larger side
// measures size pixels (0: the scale is kept), its origin at the texture's
// centre when asked, else at its corner. Null when the resource makes no
// drawn object (an object of another kind is killed).
ObDraw* CreateTexturedObject(uint32_t texture, uint32_t objectResourceId, uint32_t size,
                             bool centred);
// An item of priority 0 (then the priority given unless -1) holding
// CreateTexturedObject's object (none when it made none), visible and
// cursor-interactive. The caller adds it to a screen and owns it.
UiItem* CreateIconItem(uint32_t texture, uint32_t objectResourceId, uint32_t size, int32_t priority,
                       bool centred);
