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
