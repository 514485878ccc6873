// The game application's object keys, shared by every area, and the holiday flags.
//
// Fixed at build time: each id is the key id of its name (UtDictKeyFromName).
#pragma once

#include "engine/util/ut_key.h"

namespace GsAppKeys {

// The id comes from the quoted text, not from the constant's name. Renaming the constant changes
// nothing at run time, while a changed string gives another key, which no longer finds values
// stored under the old one.
constexpr UtKeyId dkAIEntity = UtDictKeyConst("dkAIEntity");
constexpr UtKeyId dkVertMove = UtDictKeyConst("dkVertMove");
constexpr UtKeyId dkHorzMove = UtDictKeyConst("dkHorzMove");
constexpr UtKeyId dkFrwdMove = UtDictKeyConst("dkFrwdMove");
constexpr UtKeyId dkCurSpeed = UtDictKeyConst("dkCurSpeed");
// Each axis has its own key, so an object can hold one rotation without the others and a reader
// has to check each lookup separately.
constexpr UtKeyId dkXRotate = UtDictKeyConst("dkXRotate");
constexpr UtKeyId dkYRotate = UtDictKeyConst("dkYRotate");
constexpr UtKeyId dkZRotate = UtDictKeyConst("dkZRotate");
// The data and its count are two separate entries; storing one does not update the other.
constexpr UtKeyId dkVertexColorData = UtDictKeyConst("dkVertexColorData");
constexpr UtKeyId dkVertexColorCount = UtDictKeyConst("dkVertexColorCount");
constexpr UtKeyId dkRenderMode = UtDictKeyConst("dkRenderMode");
constexpr UtKeyId dkChildren = UtDictKeyConst("dkChildren");
constexpr UtKeyId dkSpeed = UtDictKeyConst("dkSpeed");
constexpr UtKeyId dkIgnoreHighlight = UtDictKeyConst("dkIgnoreHighlight");
constexpr UtKeyId dkIgnoreMouseOverHighlight = UtDictKeyConst("dkIgnoreMouseOverHighlight");
constexpr UtKeyId dkIgnoreVisibility = UtDictKeyConst("dkIgnoreVisibility");
constexpr UtKeyId dkFollowTerrain = UtDictKeyConst("dkFollowTerrain");
constexpr UtKeyId dkObjID = UtDictKeyConst("dkObjID");
constexpr UtKeyId dkFlashTime = UtDictKeyConst("dkFlashTime");
// GsInterfaceKeys builds a dkFOV from the same text, so both constants are the same id and a value
// stored through one is found through the other. Change both strings or neither.
constexpr UtKeyId dkFOV = UtDictKeyConst("dkFOV");
constexpr UtKeyId dkNextAnim = UtDictKeyConst("dkNextAnim");
constexpr UtKeyId dkWalkDirection = UtDictKeyConst("dkWalkDirection");
constexpr UtKeyId CHINESE_NEW_YEAR = UtDictKeyConst("CHINESE_NEW_YEAR");
constexpr UtKeyId VALENTINES_DAY = UtDictKeyConst("VALENTINES_DAY");
constexpr UtKeyId STPATRICKS_DAY = UtDictKeyConst("STPATRICKS_DAY");
constexpr UtKeyId INDEPENDENCE_DAY = UtDictKeyConst("INDEPENDENCE_DAY");
constexpr UtKeyId HALLOWEEN = UtDictKeyConst("HALLOWEEN");
constexpr UtKeyId THANKSGIVING = UtDictKeyConst("THANKSGIVING");
constexpr UtKeyId CHRISTMAS = UtDictKeyConst("CHRISTMAS");
// The spelling is part of the key: a name spelled any other way in the data would give a different
// id.
constexpr UtKeyId HANNUKAH = UtDictKeyConst("HANNUKAH");
constexpr UtKeyId CHRISTMAKAH = UtDictKeyConst("CHRISTMAKAH");
constexpr UtKeyId KWANZAA = UtDictKeyConst("KWANZAA");

// A draw object holding this key may be the subject of a photo.
constexpr UtKeyId PhotoSubjectKey = 0x19A7FCBAu;

} // namespace GsAppKeys
