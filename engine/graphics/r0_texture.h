// The texture table and the textures of the graphics runtime.
#pragma once

#include <cstdint>

class HostTexture;

struct R0Texture {
    int32_t references = 1;
    const void* record = nullptr;
};

// The table of textures, started and stopped by the graphics services. A
// stop on heap 0 releases the table; on a level heap it forgets only that
// heap's textures.
int32_t R0TextureTableStart(int32_t capacity);
void R0TextureTableStop();
// Sets the rendering layer's texture-format request from an image type:
// 1 -> 11; 3, 4, 5 -> 1; 6 -> 4; 7, 8, 10, 11 -> 16; 9 -> 8; others -> 0. 0.
int32_t R0TextureSetDefaultFormat(int32_t imageType);
// Loader of a level's prepared texture set (mode 2: from the resource
// manager): 0.
int32_t R0TextureSetLoad(void* record, uint32_t mode);

// A texture from a "TrFm" element, or null for a null element.
R0Texture* R0TextureCreateFromRecord(const void* element, uint32_t a, void* b, uint32_t c,
                                     uint32_t d, uint32_t mode, uint32_t e);
// Drops one reference; the texture goes at zero.
void R0TextureRelease(R0Texture* texture);
// A texture file by name: a new texture, or null for an empty path.
R0Texture* R0TextureLoad(uint32_t location, const char* path, uint32_t kind, uint32_t last);
// A named texture: a new texture, or null for a size of 0.
R0Texture* R0TextureCreate(const char* name, uint32_t width, uint32_t height, uint32_t format,
                           uint32_t flags, uint32_t last);

// The new-entry reference count: 10001 when the flag is set, else 1.
void R0TextureSetNewRefCount(uint32_t flag);
// The texture table's own memory figures, in bytes.
void R0TextureGetMemoryFigures(uint32_t* total, uint32_t* used);
// The device texture of a handle and the stage it was last bound to: false
// for a handle without one.
bool R0TextureGetDevice(int32_t handle, HostTexture** texture, uint8_t* stage);

// Render-target slots: all released (destroy: entries too) before a device
// reset, and made again after it.
void R0TargetSlotFreeAll(int32_t destroy);
void R0TargetSlotRecreateAll();
