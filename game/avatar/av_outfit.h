// The avatar's outfit: the body built from the child's avatar record and
// the face layers drawn onto its face texture.
#pragma once

#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"

#include <cstdint>

class ObAnim;
class ObBase;
// The list of the parts an avatar body wears (kept under dkAvatar).
struct AvatarParts;

// One part of an outfit: the eight u32 columns of every part table and of
// the saved outfit, in this order. Name keys become resource ids through
// RsResourceManager::GetResourceID (0 or an unknown name: none).
struct AvatarPartInfo {
    uint32_t category = 0;      // category key id
    uint32_t icon = 0;          // name key of the dress-up screen's icon object
    uint32_t model = 0;         // name key of the part's model; 0 none (eyes, mouth)
    uint32_t secondModel = 0;   // the right shoe's model (shoes only)
    uint32_t mask = 0;          // name key of the mask drawn with the texture
    uint32_t texture = 0;       // name key of the part's texture
    uint32_t secondTexture = 0; // eyes: the closed eyes
    uint32_t secondMask = 0;    // the mask drawn with the second texture
    // A part that is gone names nothing.
    ~AvatarPartInfo() {
        category = icon = model = secondModel = mask = texture = secondTexture = secondMask =
            0xFFFFFFFF;
    }
    // The build activity's icon: the second field (a name key here; the
    // dress-up screen shows its own choices).
    uint32_t IconResourceId() const { return icon; }
};

// The face layers.
constexpr UtKeyId AV_PART_EYES = UtDictKeyConst("Eyes");
constexpr UtKeyId AV_PART_MOUTH = UtDictKeyConst("Mouth");

// The body of the avatar record of that name, or null.
ObAnim* CreateAvatarFromRecord(const UtString& valueName);
// Releases the outfit attached to a body.
void ReleaseAvatarParts(ObBase* body);
// The texture the face layers are drawn onto (0 none).
int32_t AvatarFaceTexture(AvatarParts* list);
// Draws the part's layer onto the face texture; the closed eyes draw the
// part's second layer.
void DrawFacePart(AvatarParts* list, UtKeyId part);
void DrawClosedEyes(AvatarParts* list, UtKeyId part);
