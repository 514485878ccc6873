// The child's and the family's folders and dates: data files that may have
// been updated after installation, the child's pictures and imported photos,
// the repair of saved creations once per run, the family's holiday choices
// and whether today is near the child's birthday.
//
// Folders: the per-user picture folder is "SaveLoc" / "CompanyName" /
// "SaveImageFolder" / the child's record name / a sub folder ("Photos" for
// the photos taken in the game); the imported photos are in "SaveLoc" /
// "CompanyName" / "PhotoImportFolder" / the record name, designated by the
// sub folder name "ImportedPhotos". The record name is the record keeper's
// checked one ("QVU" and four digits), never the name the child typed. The
// sub folder and file names must each be one safe path component
// (R0NameIsSafeComponent): any other name is found nowhere and saved
// nowhere.
//
// Every operation that moves the working directory sets it back to the
// program folder (R0_LOC_APPDIR_ID, no path) before it returns, on failure
// too.
#pragma once

#include "engine/util/ut_key.h"

#include <cstdint>

class UtData;
class UtString;

// The updatable data: common data / "CompanyName" / this folder.
constexpr const char* GS_UPDATE_DATA_FOLDER = "Brenlow World/Meadowplay/Data";
// The installed data (a dynamic location of the configuration).
constexpr uint32_t GS_INSTALLED_DATA_LOCATION = 0x20000002;
// The sub folder names with a meaning of their own (compared exactly).
constexpr const char* GS_PHOTOS_FOLDER = "Photos";
constexpr const char* GS_IMPORTED_PHOTOS_FOLDER = "ImportedPhotos";

// Loads the data record from the updatable data folder when each folder of
// its path and the file exist there, else from the installed data. The
// record's load result (UtData::Load).
int32_t AppLoadDataFile(UtData& data, const UtString& fileName);

// Writes the texture as a JPEG picture (at the quality the start-up set)
// into the sub folder of the child's picture folder, creating each missing
// folder on the way. An existing picture of the name is replaced in one step,
// so a failed write leaves it as it was. True when every folder exists and
// the whole picture was written; false without a signed-in child, for an
// unsafe name or when a folder or the file cannot be made.
bool SaveUserImage(const UtString& subFolder, const UtString& fileName, int32_t texture);

// Whether the picture is found and loads as a texture: first in the sub
// folder of the child's picture folder (unless the sub folder is
// "ImportedPhotos"), then among the imported photos when the sub folder is
// "ImportedPhotos", or "Photos" with alsoImported set.
bool UserPhotoExists(const UtString& subFolder, const UtString& fileName, bool alsoImported);
// The texture of the first of those two places whose picture loads, or 0.
// While it loads, a texture of an equal name is refilled with the picture
// rather than shared, and new textures take the pixel format 8; both
// settings are given back afterwards. The caller releases the texture.
int32_t LoadUserPhoto(const UtString& subFolder, const UtString& fileName, bool alsoImported);
// Whether the file at the working directory exists and loads as a picture
// (the texture is released again). A texture of the same name that is
// already loaded does not stand in for a file that is gone.
bool TextureFileLoads(const UtString& fileName);

// The creation kinds whose saved textures were rebuilt this run.
enum : uint32_t {
    GS_CREATION_DRAWINGS = 0x1,
    GS_CREATION_CUSTOM_TEXTURES = 0x2,
    GS_CREATION_TSHIRTS = 0x4,
};
// For each of the three bits asked for and not done yet this run: marks it
// done and rebuilds the textures of that kind's saved creations
// (RebuildCraftTextures with 0, 1 or 2). Bits are never cleared in a run.
void EnsureCreationTexturesBuilt(uint32_t kindBits);
uint32_t CreationTexturesBuilt();

// The holiday flags the parents' tool stored: the u32 "Holidays" of the
// attribute container "Brvland" of the record keeper's global record; 0 when
// absent, of another type, or without a record keeper.
uint32_t GetHolidayFlags();
// True for key id 0; else whether the holiday of the key is chosen in the
// flags ("CHRISTMAKAH" needs both the Christmas and the Hanukkah bit); false
// for a key that names no holiday.
bool IsHolidayEnabled(UtKeyId holiday);
// Whether the start date lies within two days of the child's birthday (the
// month and day the sign-in set), across the turn of the year too. False
// without a birthday, or for a month outside 1 to 12 or a day outside 1 to 31.
bool IsBirthdaySoon();

// Run state put back at start-up: no creation kind rebuilt.
void UserFoldersResetRunState();
