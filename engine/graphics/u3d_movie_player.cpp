// The movie player: the catalogue, the cover, the buttons, the media item's
// events and the quit countdown.
#include "engine/graphics/u3d_movie_player.h"

#include "engine/graphics/r0_media_item.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/r0_texture_load.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ax_host.h"
#include "engine/platform/r0_date.h"
#include "engine/platform/r0_ini.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/util/fl_dir.h"
#include "engine/util/fl_file.h"
#include "engine/util/r0_location.h"
#include "engine/util/ut_debug.h"

// Scans a folder of ini files into a table of movies, then shows one cover at a time and plays the
// chosen movie in a media item. Init must succeed before Start, which opens the interface, looks
// up the buttons and makes this player the current one. Clicks arrive in OnItemClicked and media
// events in MovieEvent, which passes them on only for the current player; both end in Refresh when
// the picture or the buttons must follow. File names are relative, so code that reads the
// catalogue folder first calls EnterCatalogue and afterwards restores the process-wide working
// folder with FlResetWorkingDir.
U3DMoviePlayer* U3DMoviePlayer::current = nullptr;

namespace {

constexpr char kCoverTextureName[] = "DVDinfoName";
constexpr uint32_t kCoverFormat = R0_PIXEL_FORMAT_R5G6B5;
constexpr uint32_t kCoverBlitFlags = 0x10200;
constexpr uint32_t kSmallestCover = 32;
// Caps the texture side at 32 * 2^4 = 512, whatever cover size Init is given.
constexpr int32_t kCoverDoublings = 4;
constexpr int32_t kCoverPriority = 3;
constexpr uint16_t kMusicChannel = 1;
constexpr int32_t kQuitFrames = 3;

// Today's local date as yyyymmdd (0 when the calendar has none).
int32_t Today() {
    R0LocalDate date{};
    if (R0TimeToLocalDate(R0GetTime(), &date) == nullptr)
        return 0;
    // Year first makes plain integer order the same as date order: 5 March 2024 gives 20240305,
    // which is below 1 April's 20240401. The failure value 0 lies below any real date, so without
    // a calendar no dated entry counts as expired.
    return date.year * 10000 + date.month * 100 + date.day;
}

// A file name of the folder itself: not empty, no separator or drive, not
// "." or "..".
bool IsPlainFileName(const UtString& name) {
    UtStrBuffer* buffer = name.Buffer();
    uint32_t encoding = 0;
    const char* raw = UtStrGetRawChars(buffer, &encoding);
    const uint32_t bytes = UtStrGetLength(buffer);
    if (raw == nullptr || bytes == 0)
        return false;
    // The length is in bytes, so UTF-16 text has half as many characters.
    const uint32_t unit = encoding == R0_TEXT_UTF16 ? 2 : 1;
    const uint32_t count = bytes / unit;
    uint32_t dots = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Both bytes of a UTF-16 character are joined, low byte first, before the comparison.
        // Testing the low byte alone would reject U+012F, whose low byte 0x2F equals a slash.
        uint32_t c = uint8_t(raw[i * unit]);
        if (unit == 2)
            c |= uint32_t(uint8_t(raw[i * unit + 1])) << 8;
        if (c == '/' || c == '\\' || c == ':' || c == 0)
            return false;
        if (c == '.')
            ++dots;
    }
    // Rejects names made only of one or two dots. "a." has one dot in two characters and passes,
    // and so does "...", with three.
    return !(dots == count && count <= 2);
}

// The entry's key from section "Data" of the ini file; false when it is
// missing or empty.
bool ReadName(const UtString& ini, const char* key, UtString* out) {
    // The caller reuses its strings from file to file, so an old value must not survive when the
    // key is missing.
    UtStrClear(out->Buffer());
    return R0IniReadString(R0_LOC_CURRENTDIR_ID, ini, UtString("Data"), UtString(key), nullptr,
                           out) == 0 &&
           UtStrGetLength(out->Buffer()) != 0;
}

// Buttons the interface does not have are null and are skipped here, so callers need no check of
// their own.
void Enable(U3DInterface* screen, UiItem* item, bool on) {
    if (item == nullptr)
        return;
    if (on)
        screen->EnableItem(item);
    else
        screen->DisableItem(item);
}

// The name is resolved against the working folder, so this may run only between EnterCatalogue and
// FlResetWorkingDir. The result is ignored.
void DeleteFile(const UtString& name) {
    FlFileDeleteStr(R0_LOC_CURRENTDIR_ID, name);
}

} // namespace

U3DMoviePlayer::~U3DMoviePlayer() {
    U3DMoviePlayer::Close(true);
}

bool U3DMoviePlayer::Init(int32_t interfaceId, uint32_t location, const UtString& folder,
                          int32_t quitId, int32_t playId, int32_t stopId, int32_t previousId,
                          int32_t nextId, uint32_t coverObjectId, int32_t coverX, int32_t coverY,
                          uint32_t coverSize, int32_t windowX, int32_t windowY, int32_t windowRight,
                          int32_t windowBottom, int32_t soundButtonId, uint32_t soundId,
                          uint32_t levelLimit) {
    // Drops the media item, catalogue and cover texture of an earlier Init before the new settings
    // overwrite the old ones.
    Close(true);
    settings.interfaceId = interfaceId;
    settings.quitId = quitId;
    settings.playId = playId;
    settings.stopId = stopId;
    settings.previousId = previousId;
    settings.nextId = nextId;
    settings.coverObjectId = coverObjectId;
    settings.coverX = coverX;
    settings.coverY = coverY;
    settings.coverSize = coverSize;
    settings.windowX = windowX;
    settings.windowY = windowY;
    settings.windowRight = windowRight;
    settings.windowBottom = windowBottom;
    settings.soundButtonId = soundButtonId;
    settings.soundId = soundId;
    entryCount = 0;
    LoadCatalogue(location, folder, levelLimit);
    if (entryCount == 0) {
        Close(true);
        return false;
    }
    // A cover size of 200 gives 32, 64, 128, 256 and stops there; 20 keeps 32; 1000 stops at 512
    // after four doublings.
    uint32_t side = kSmallestCover;
    for (int32_t i = 0; i < kCoverDoublings && side < coverSize; ++i)
        side *= 2;
    if (coverTexture == 0)
        coverTexture = R0TextureCreate(kCoverTextureName, side, side, kCoverFormat, 0, 1);
    return true;
}

// Works in two steps, the location and then the folder relative to it. The first may succeed and
// the second fail, hence the reset on failure. After true, the caller must reset the working
// folder itself.
bool U3DMoviePlayer::EnterCatalogue() {
    if (FlSetWorkingDir(catalogueLocation, nullptr) == 0 &&
        FlSetWorkingDir(R0_LOC_CURRENTDIR_ID, &catalogueFolder) == 0)
        return true;
    FlResetWorkingDir();
    return false;
}

void U3DMoviePlayer::LoadCatalogue(uint32_t location, const UtString& folder, uint32_t levelLimit) {
    catalogueLocation = location;
    catalogueFolder = folder;
    if (!EnterCatalogue())
        return;
    const int32_t today = Today();
    const UtString pattern("*.ini");
    FlDirIterator files(R0_LOC_CURRENTDIR_ID, nullptr, &pattern, false);
    UtString date;
    // Stops as soon as the table is full, so later files are neither read nor checked for expiry.
    for (files.First(); !files.IsDone() && entryCount < U3D_MOVIE_MAX_ENTRIES; files.Next()) {
        if (!files.IsFile())
            continue;
        // The slot is filled in place but counts only once entryCount moves on. A rejected file
        // leaves its data there for the next file to overwrite.
        U3DMovieEntry& entry = entries[entryCount];
        files.GetName(&entry.iniName);
        // An incomplete entry, or one naming a file elsewhere, is left as
        // it is: nothing of it may be deleted.
        if (!ReadName(entry.iniName, "MovieName", &entry.movieName) ||
            !ReadName(entry.iniName, "CoverName", &entry.coverName) ||
            !ReadName(entry.iniName, "ExpDate", &date) || !IsPlainFileName(entry.iniName) ||
            !IsPlainFileName(entry.movieName) || !IsPlainFileName(entry.coverName))
            continue;
        uint32_t expiry = 0;
        // The date was read as text above because a number alone cannot tell a missing key from 0.
        R0IniReadInt(R0_LOC_CURRENTDIR_ID, entry.iniName, UtString("Data"), UtString("ExpDate"), 0,
                     &expiry);
        entry.expiryDate = int32_t(expiry);
        entry.level = 0;
        R0IniReadInt(R0_LOC_CURRENTDIR_ID, entry.iniName, UtString("Data"), UtString("Level"), 0,
                     &entry.level);
        // Expiry is tested before the level, so an expired movie is deleted even when this player
        // could not show it. An entry dated today is kept: with today 20240305, 20240304 goes and
        // 20240305 stays.
        if (entry.expiryDate < today) {
            DeleteFile(entry.movieName);
            DeleteFile(entry.coverName);
            DeleteFile(entry.iniName);
            continue;
        }
        if (entry.level <= levelLimit)
            ++entryCount;
    }
    FlResetWorkingDir();
}

void U3DMoviePlayer::Start() {
    playing = 0;
    quitCounter = 0;
    // Makes the Close that runs inside Open skip the player's own cleanup. Otherwise it would
    // empty the catalogue, release the cover texture and start the quit countdown just before they
    // are needed.
    opening = true;
    Open(settings.interfaceId, 0, 0);
    opening = false;
    UiInterface* ui = GetInterface();
    const auto find = [ui](int32_t typeId) -> UiItem* {
        return ui != nullptr && typeId != -1 ? ui->GetItem(typeId) : nullptr;
    };
    quitButton = find(settings.quitId);
    playButton = find(settings.playId);
    stopButton = find(settings.stopId);
    previousButton = find(settings.previousId);
    nextButton = find(settings.nextId);
    soundButton = find(settings.soundButtonId);
    Enable(this, playButton, true);
    Enable(this, stopButton, false);
    // The item is made from the shared cover texture, so Refresh changes the picture by redrawing
    // that texture and never has to remake the item.
    coverItem = CreateItem(uint32_t(coverTexture), settings.coverObjectId, settings.coverSize,
                           kCoverPriority, U3D_NO_SOUND, true);
    if (coverItem != nullptr) {
        coverItem->SetCursorInteractive(false);
        coverItem->SetPosition(settings.coverX, settings.coverY);
    }
    currentEntry = 0;
    Refresh();
    current = this;
}

void U3DMoviePlayer::Refresh() {
    // With three entries, index 0 enables only next, 1 both and 2 only previous. With none, 0 < -1
    // is false and both stay disabled.
    Enable(this, previousButton, currentEntry != 0);
    Enable(this, nextButton, currentEntry < entryCount - 1);
    bool drawn = false;
    if (coverTexture != 0 && entryCount > 0 && EnterCatalogue()) {
        // The texture layer takes 8-bit names.
        UtString name(entries[currentEntry].coverName);
        // A name that cannot be converted to ANSI is handled like a cover that fails to load: the
        // value 0 leads to the white fill below.
        const int32_t cover = UtStrSetEncoding(name.Buffer(), R0_TEXT_ANSI) == R0_TEXT_ANSI
                                  ? R0TextureLoadFromFile(R0_LOC_CURRENTDIR_ID,
                                                          UtStrGetRawChars(name.Buffer(), nullptr),
                                                          R0_TEXTURE_LOAD_IMAGE)
                                  : 0;
        if (cover != 0) {
            // The blit flags are state of the texture layer, not of this call, so the previous
            // ones are put back for other users.
            const uint32_t saved = R0TextureGetBlitFlags();
            R0TextureSetBlitFlags(kCoverBlitFlags);
            R0TextureStretchBlit(cover, 0, 0, 0, 0, coverTexture, 0, 0,
                                 int32_t(R0TextureGetWidth(coverTexture)),
                                 int32_t(R0TextureGetHeight(coverTexture)), nullptr, 0, 0);
            R0TextureSetBlitFlags(saved);
            R0TextureRelease(cover);
            drawn = true;
        }
    }
    // Without this fill, the previous movie's cover would stay on show beside the newly chosen
    // entry.
    if (!drawn && coverTexture != 0) {
        const float white[4] = {1, 1, 1, 1};
        R0TextureFill(coverTexture, white);
    }
    FlResetWorkingDir();
    // Undoes the switch-off made when play was clicked; the stop button and the stopped event both
    // come through here.
    SetRolloverSoundsEnabled(true);
}

bool U3DMoviePlayer::OnItemClicked(UiItem* item) {
    // Must come before the comparisons: a button that was not found is null, and a null item would
    // match it.
    if (item == nullptr)
        return false;
    if (item == quitButton) {
        if (SnSoundManager::IsPlaying(kMusicChannel))
            SnSoundManager::Stop(kMusicChannel);
        // Starts the countdown that QuitPending reports. Unlike the other buttons, quit returns
        // false, so the caller sees the click as not taken.
        StopAndCloseMovie();
        return false;
    }
    if (item == nextButton) {
        if (currentEntry < entryCount - 1)
            ++currentEntry;
        Refresh();
        return true;
    }
    if (item == previousButton) {
        if (currentEntry > 0)
            --currentEntry;
        Refresh();
        return true;
    }
    if (item == playButton) {
        // Without an entry, or with its folder gone, nothing plays.
        if (entryCount == 0 || !EnterCatalogue())
            return true;
        // Made on the first play and reused for later movies until StopAndCloseMovie destroys it.
        if (media == nullptr) {
            media = R0MediaItemCreate(settings.windowX, settings.windowY, 0, 0,
                                      settings.windowRight, settings.windowBottom, 0, nullptr);
            R0MediaItemSetCallback(media, MovieEvent, this);
        }
        if (media != nullptr) {
            // The movie name is relative, so the item is opened before the working folder is
            // reset. The playing flag is not set here but by the AX_MEDIA_PLAYING event.
            R0MediaItemOpen(media, R0_LOC_CURRENTDIR_ID, &entries[currentEntry].movieName);
            R0MediaItemSetVisible(media, true);
            R0MediaItemPlay(media);
        }
        FlResetWorkingDir();
        Enable(this, stopButton, true);
        Enable(this, playButton, false);
        Enable(this, previousButton, false);
        Enable(this, nextButton, false);
        SetRolloverSoundsEnabled(false);
        return true;
    }
    if (item == stopButton) {
        if (playing != 0) {
            // Cleared before the stop, so a click event delivered meanwhile finds 0 and does not
            // stop the item again.
            playing = 0;
            R0MediaItemStop(media);
        }
        Enable(this, stopButton, false);
        Enable(this, playButton, true);
        Refresh();
        return true;
    }
    if (item == soundButton) {
        if (settings.soundId != U3D_NO_SOUND)
            SnSoundManager::PlayDefault(settings.soundId, nullptr);
        return true;
    }
    return false;
}

// The user data is only compared as a pointer until it proves to be the current player, so an
// event for a player that has closed is dropped without touching it.
void U3DMoviePlayer::MovieEvent(R0MediaItem*, int32_t event, int32_t, void* userData) {
    if (current != nullptr && current == userData)
        current->OnMovieEvent(event);
}

void U3DMoviePlayer::OnMovieEvent(int32_t event) {
    switch (event) {
    case 0:
    case 1: // a click on the movie
        // Only stops the movie; hiding the window and switching the buttons wait for
        // AX_MEDIA_STOPPED.
        if (playing != 0) {
            playing = 0;
            R0MediaItemStop(media);
        }
        break;
    case AX_MEDIA_STOPPED:
        R0MediaItemSetVisible(media, false);
        playing = 0;
        Enable(this, playButton, true);
        Enable(this, stopButton, false);
        Refresh();
        break;
    case AX_MEDIA_PAUSED:
        UtDebugPrint("Movie Paused!!\n");
        break;
    case AX_MEDIA_PLAYING:
        UtDebugPrint("Movie Playing!!\n");
        playing = 1;
        break;
    default:
        break;
    }
}

void U3DMoviePlayer::StopAndCloseMovie() {
    if (coverItem != nullptr) {
        // Taken out of the interface before deletion, so the interface keeps no pointer to a
        // deleted item.
        if (UiInterface* ui = GetInterface())
            ui->Remove(coverItem);
        delete coverItem;
        coverItem = nullptr;
    }
    // Close and Init come through here too and start the countdown as well; Start sets it back to
    // 0.
    quitCounter = 1;
    if (media != nullptr) {
        if (playing != 0)
            R0MediaItemStop(media);
        R0MediaItemDestroy(media);
        media = nullptr;
    }
    playing = 0;
    if (current == this)
        current = nullptr;
}

bool U3DMoviePlayer::QuitPending() {
    if (quitCounter == 0)
        return false;
    // From 1, the first query makes 2 and answers false, the second makes 3 and answers true. Each
    // query advances the count, so polling more than once per frame shortens the delay.
    if (++quitCounter < kQuitFrames)
        return false;
    quitCounter = 0;
    return true;
}

void U3DMoviePlayer::Close(bool deleteInterface) {
    if (!opening) {
        StopAndCloseMovie();
        entryCount = 0;
        currentEntry = 0;
        if (coverTexture != 0) {
            R0TextureRelease(coverTexture);
            coverTexture = 0;
        }
    }
    // The base close runs even while Start is opening; only the player's own cleanup is skipped
    // then.
    U3DInterface::Close(deleteInterface);
}

// Points into the player's own table, so a later Init can change the text behind it.
const UtString* U3DMoviePlayer::GetCurrentMovieName() const {
    return entryCount > 0 ? &entries[currentEntry].movieName : nullptr;
}

// Bounded by entryCount rather than the array size, because slots beyond it may hold data of
// rejected files.
const U3DMovieEntry* U3DMoviePlayer::GetEntry(int32_t index) const {
    return index >= 0 && index < entryCount ? &entries[index] : nullptr;
}
