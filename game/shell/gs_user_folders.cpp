/*
 * Finds, loads and saves files in a child's folders, picks between updated and installed data
 * files, and answers whether creation textures are built, a holiday is on or a birthday is near.
 * The file functions share the working directory as hidden state: they walk it down one folder at
 * a time, then name the file relative to where they stand, and a guard object returns it to the
 * program folder on exit. Helpers that read from the current directory therefore depend on their
 * caller having entered the right folder first. The creation bits are the one other state kept
 * here, and they last until the run state is reset.
 */
#include "game/shell/gs_user_folders.h"

#include "engine/graphics/r0_device_texture.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/platform/r0_date.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/creative/cr_craft_repair.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_signin.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

#include <string>

namespace {

constexpr uint32_t kTextureKindImage = 1;
constexpr uint32_t kLoadIgnored = 0;
constexpr uint32_t kLoadMaxMips = 4;
constexpr int32_t kSaveKindJpeg = 1;
constexpr int32_t kPhotoFormat = 8;
constexpr int64_t kBirthdayWindowSeconds = 172800; // two days
constexpr UtKeyId kHolidaysKey = UtDictKeyConst("Holidays");

// These two repeat the CHRISTMAS and HANNUKAH rows of the table below and must keep the same
// values, since the combined holiday is tested with them.
constexpr uint32_t kChristmasBit = 0x40;
constexpr uint32_t kHanukkahBit = 0x80;

struct HolidayBit {
    UtKeyId key;
    uint32_t bit;
};
// One bit per holiday in the stored flags value. CHRISTMAKAH has no row because it is derived from
// two of these bits.
const HolidayBit kHolidays[] = {
    {GsAppKeys::CHINESE_NEW_YEAR, 0x1}, {GsAppKeys::VALENTINES_DAY, 0x2},
    {GsAppKeys::STPATRICKS_DAY, 0x4},   {GsAppKeys::INDEPENDENCE_DAY, 0x8},
    {GsAppKeys::HALLOWEEN, 0x10},       {GsAppKeys::THANKSGIVING, 0x20},
    {GsAppKeys::CHRISTMAS, 0x40},       {GsAppKeys::HANNUKAH, 0x80},
    {GsAppKeys::KWANZAA, 0x100},
};

struct CreationKind {
    uint32_t bit;
    int32_t family;
};
const CreationKind kCreationKinds[] = {
    {GS_CREATION_DRAWINGS, CR_FAMILY_DRAWINGS},
    {GS_CREATION_CUSTOM_TEXTURES, CR_FAMILY_CUSTOM_TEXTURES},
    {GS_CREATION_TSHIRTS, CR_FAMILY_TSHIRTS},
};

// GS_CREATION_* bits of the kinds whose rebuild has begun in this run.
uint32_t g_creationsBuilt = 0;

// Puts the working directory back to the program folder when it goes.
class ProgramFolderOnExit {
  public:
    ProgramFolderOnExit() = default;
    // Runs on every way out, including a walk that failed halfway down. A return expression is
    // evaluated before this, so a load written in the return statement still sees the folder that
    // was entered.
    ~ProgramFolderOnExit() { FlSetWorkingDir(R0_LOC_APPDIR_ID, nullptr); }
    ProgramFolderOnExit(const ProgramFolderOnExit&) = delete;
    ProgramFolderOnExit& operator=(const ProgramFolderOnExit&) = delete;
};

bool NativeOf(const UtString& name, std::string* out) {
    return R0LocNativeFromString(name, out);
}

bool IsSafeName(const UtString& name) {
    std::string native;
    return NativeOf(name, &native) && R0NameIsSafeComponent(native);
}

bool NameIs(const UtString& name, const char* text) {
    std::string native;
    return NativeOf(name, &native) && native == text;
}

// The name as 8-bit text, refused when a character has no 8-bit form (the
// file would be written under another name).
bool EightBitName(const UtString& name, char (&out)[512]) {
    if (UtStrCopyToBuffer(out, sizeof out, R0_TEXT_ANSI, name.Buffer()) == 0)
        return false;
    // Converting back and comparing catches a character that was replaced by a substitute on the
    // way to 8 bits.
    return UtString(out) == name;
}

// Moves the working directory into the folder below it, making the folder
// first when asked and missing.
bool EnterFolder(const UtString& folder, bool create) {
    if (create && !FlDirExistsStr(R0_LOC_CURRENTDIR_ID, folder) &&
        !FlCreateDir(R0_LOC_CURRENTDIR_ID, folder))
        return false;
    return FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &folder) == 0;
}

// The working directory becomes "SaveLoc" / "CompanyName" / the folder
// setting / the child's record name [/ sub folder].
bool EnterChildFolder(const UtString& setting, const UtString* subFolder, bool create) {
    TUTREC* keeper = GetGlobalTUTREC();
    if (keeper == nullptr)
        return false;
    UtStrFixed<256> record;
    keeper->GetUserRecordName(&record);
    // Both names are checked before the first directory change, so a refused name leaves no folder
    // behind.
    if (!IsSafeName(record) || (subFolder != nullptr && !IsSafeName(*subFolder)))
        return false;
    // Each step is relative to the one before, so the order is the path itself. The first failure
    // stops the chain and leaves the directory wherever it got to, which is why callers hold a
    // ProgramFolderOnExit.
    return FlSetWorkingDir(GsSaveLocation(), nullptr) == 0 && EnterFolder(GsCompanyName, create) &&
           EnterFolder(setting, create) && EnterFolder(record, create) &&
           (subFolder == nullptr || EnterFolder(*subFolder, create));
}

// Which of the two places a lookup tries, in order.
struct PhotoPlaces {
    bool own;      // the sub folder of the child's picture folder
    bool imported; // the imported photos
};
// The imported folder gives only the imported place, the photos folder with alsoImported gives
// both, and any other folder gives only the child's own.
PhotoPlaces PlacesOf(const UtString& subFolder, bool alsoImported) {
    const bool importedFolder = NameIs(subFolder, GS_IMPORTED_PHOTOS_FOLDER);
    return {!importedFolder,
            importedFolder || (alsoImported && NameIs(subFolder, GS_PHOTOS_FOLDER))};
}

int32_t LoadPicture(const UtString& fileName) {
    return R0TextureLoad(R0_LOC_CURRENTDIR_ID, fileName, kTextureKindImage, kLoadIgnored,
                         kLoadMaxMips);
}

// The calendar time of the start date on the birthday, the year moved.
int64_t BirthdayTime(const R0LocalDate& start, int32_t month, int32_t day, int32_t yearShift) {
    // Works on a copy that keeps the remaining fields of the start date, so the two times compared
    // differ by the date alone.
    R0LocalDate date = start;
    date.month = month;
    date.day = day;
    date.year += yearShift;
    return R0DateToTime(&date);
}

int64_t Distance(int64_t a, int64_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

// An updated copy wins over the installed one, and any failed step on the way to it falls back to
// the installed file. Once the updated file is found its load result is final: a failure there
// does not try the installed copy.
int32_t AppLoadDataFile(UtData& data, const UtString& fileName) {
    ProgramFolderOnExit back;
    const UtString updateFolder(GS_UPDATE_DATA_FOLDER);
    const bool updated = FlSetWorkingDir(R0_LOC_COMMONDATA_ID, nullptr) == 0 &&
                         FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &GsCompanyName) == 0 &&
                         FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &updateFolder) == 0 &&
                         FlFileExistsStr(R0_LOC_CURRENTDIR_ID, fileName);
    if (updated)
        return data.Load(R0_LOC_CURRENTDIR_ID, nullptr, fileName, true);
    return data.Load(GS_INSTALLED_DATA_LOCATION, nullptr, fileName, true);
}

bool SaveUserImage(const UtString& subFolder, const UtString& fileName, int32_t texture) {
    ProgramFolderOnExit back;
    char path[512];
    if (!IsSafeName(fileName) || !EightBitName(fileName, path))
        return false;
    // Saving is the one caller that passes create, so missing folders are made here while lookups
    // leave the disk as it is.
    if (!EnterChildFolder(GsSaveImageFolder, &subFolder, true))
        return false;
    return R0TextureSave(texture, R0_LOC_CURRENTDIR_ID, path, kSaveKindJpeg) == 0;
}

bool TextureFileLoads(const UtString& fileName) {
    // A loaded texture of the name would answer for the file without
    // reading it, also after the file was deleted.
    if (!FlFileExistsStr(R0_LOC_CURRENTDIR_ID, fileName))
        return false;
    const int32_t texture = LoadPicture(fileName);
    if (texture == 0)
        return false;
    // Only the answer is wanted, so the reference taken by the load is given back.
    R0TextureRelease(texture);
    return true;
}

bool UserPhotoExists(const UtString& subFolder, const UtString& fileName, bool alsoImported) {
    ProgramFolderOnExit back;
    if (!IsSafeName(fileName))
        return false;
    const PhotoPlaces places = PlacesOf(subFolder, alsoImported);
    if (places.own && EnterChildFolder(GsSaveImageFolder, &subFolder, false) &&
        TextureFileLoads(fileName))
        return true;
    // The second walk starts again from the save location, so it does not matter how far the first
    // one got. A file that exists in the first place but does not load also ends up here.
    return places.imported && EnterChildFolder(GsPhotoImportFolder, nullptr, false) &&
           TextureFileLoads(fileName);
}

int32_t LoadUserPhoto(const UtString& subFolder, const UtString& fileName, bool alsoImported) {
    ProgramFolderOnExit back;
    if (!IsSafeName(fileName))
        return 0;
    const PhotoPlaces places = PlacesOf(subFolder, alsoImported);
    const int32_t allowDuplicates = R0TextureGetAllowDuplicates();
    const uint32_t format = R0TextureGetDefaultFormat();
    // Both settings are shared by later texture loads, so the old values are read first and put
    // back below. A return added between here and the restore would leave them changed.
    R0TextureSetAllowDuplicates(1);
    R0TextureSetDefaultFormat(kPhotoFormat);
    int32_t texture = 0;
    if (places.own && EnterChildFolder(GsSaveImageFolder, &subFolder, false))
        texture = LoadPicture(fileName);
    if (texture == 0 && places.imported && EnterChildFolder(GsPhotoImportFolder, nullptr, false))
        texture = LoadPicture(fileName);
    R0TextureSetDefaultFormat(int32_t(format));
    R0TextureSetAllowDuplicates(allowDuplicates);
    // Zero when neither place gave a picture; otherwise the texture is handed over unreleased.
    return texture;
}

void EnsureCreationTexturesBuilt(uint32_t kindBits) {
    for (const CreationKind& kind : kCreationKinds) {
        // Skips kinds that were not asked for and kinds already begun, so repeated calls cost
        // nothing more.
        if ((kindBits & kind.bit) == 0 || (g_creationsBuilt & kind.bit) != 0)
            continue;
        // Marked first: a repair that asks again does not start over.
        g_creationsBuilt |= kind.bit;
        RebuildCraftTextures(kind.family);
    }
}

uint32_t CreationTexturesBuilt() {
    return g_creationsBuilt;
}

uint32_t GetHolidayFlags() {
    TUTREC* keeper = GetGlobalTUTREC();
    QVUser* global = keeper != nullptr ? keeper->GetGlobalUser() : nullptr;
    if (global == nullptr)
        return 0;
    UtVariant value;
    global->GetAttribute(UtString("Brvland"), kHolidaysKey, value, -1);
    // A missing or differently typed value reads as no holidays, the same as having no record
    // open.
    return value.GetType() == UT_TYPE_ULONG ? value.GetU32() : 0;
}

bool IsHolidayEnabled(UtKeyId holiday) {
    // Key 0 means no holiday is required.
    if (holiday == 0)
        return true;
    const uint32_t flags = GetHolidayFlags();
    // Needs both bits, 0x40 | 0x80 = 0xC0: flags of 0x40 alone give 0x40, which is not equal, so
    // the answer is false.
    if (holiday == GsAppKeys::CHRISTMAKAH)
        return (flags & (kChristmasBit | kHanukkahBit)) == (kChristmasBit | kHanukkahBit);
    for (const HolidayBit& row : kHolidays)
        if (row.key == holiday)
            return (flags & row.bit) != 0;
    return false;
}

bool IsBirthdaySoon() {
    const uint32_t month = SigninBirthdayMonth, day = SigninBirthdayDay;
    // Out-of-range fields would carry over into another date.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    const R0LocalDate& start = GsStartDate();
    const int64_t today = R0DateToTime(&start);
    // First tried in the start date's own year. A start on 10 January and a birthday on the 8th
    // are 2 * 86400 = 172800 seconds apart, just inside the window.
    int64_t birthday = BirthdayTime(start, int32_t(month), int32_t(day), 0);
    if (today == R0_DATE_NO_TIME || birthday == R0_DATE_NO_TIME)
        return false;
    if (Distance(today, birthday) <= kBirthdayWindowSeconds)
        return true;
    // Only the last and first two days of the year look across its turn.
    int32_t shift = 0;
    // With a start on 31 December and a birthday on 1 January, the same-year distance is about a
    // year; moving the birthday one year on makes it one day. A late December birthday seen from
    // early January moves one year back instead.
    if (month == 1 && day <= 2)
        shift = 1;
    else if (month == 12 && day >= 30)
        shift = -1;
    else
        return false;
    birthday = BirthdayTime(start, int32_t(month), int32_t(day), shift);
    return birthday != R0_DATE_NO_TIME && Distance(today, birthday) < kBirthdayWindowSeconds;
}

void UserFoldersResetRunState() {
    // Only the marks are cleared, so the next request for a kind rebuilds it.
    g_creationsBuilt = 0;
}
