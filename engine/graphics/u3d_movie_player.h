// The movie player: a U3D screen that shows a catalogue of movies, one at a
// time with its cover picture, and plays the chosen one in a media item over
// the screen.
//
// The catalogue is every "*.ini" file of a folder, section "Data":
// "MovieName" and "CoverName" (files in the same folder), "ExpDate"
// (yyyymmdd) and "Level" (the lowest level that sees the movie). An entry
// that lacks a name or its date, or names a file outside the folder (a path
// separator, a drive, "." or ".."), is skipped and nothing of it is touched;
// a complete entry whose date lies before today has its movie, cover and
// ini file deleted; one above the level limit is left out. At most 128
// entries are kept, in the folder's listing order.
#pragma once

#include "engine/graphics/u3d_interface.h"
#include "engine/util/ut_string.h"

#include <cstdint>

struct R0MediaItem;

constexpr int32_t U3D_MOVIE_MAX_ENTRIES = 128;

struct U3DMovieEntry {
    UtStrFixed<256> movieName, coverName, iniName;
    int32_t expiryDate = 0; // yyyymmdd
    uint32_t level = 0;
};

// What Init was given.
struct U3DMoviePlayerSettings {
    int32_t interfaceId = -1;
    int32_t quitId = -1, playId = -1, stopId = -1, previousId = -1, nextId = -1;
    uint32_t coverObjectId = 0;
    int32_t coverX = 0, coverY = 0;
    uint32_t coverSize = 0;
    int32_t windowX = 0, windowY = 0, windowRight = 0, windowBottom = 0;
    int32_t soundButtonId = -1;
    uint32_t soundId = U3D_NO_SOUND;
};

class U3DMoviePlayer : public U3DInterface {
  public:
    U3DMoviePlayer() = default;
    ~U3DMoviePlayer() override;
    U3DMoviePlayer(const U3DMoviePlayer&) = delete;
    U3DMoviePlayer& operator=(const U3DMoviePlayer&) = delete;

    // Closes, stores the settings (the interface, the type ids of its
    // buttons with -1 for no sound button, the cover object, place and size,
    // the media window's rectangle) and loads the catalogue at the
    // location's folder; then makes the square cover texture "DVDinfoName"
    // (32 doubled at most four times while below the cover size). False,
    // closed again, when no entry is kept.
    bool Init(int32_t interfaceId, uint32_t location, const UtString& folder, int32_t quitId,
              int32_t playId, int32_t stopId, int32_t previousId, int32_t nextId,
              uint32_t coverObjectId, int32_t coverX, int32_t coverY, uint32_t coverSize,
              int32_t windowX, int32_t windowY, int32_t windowRight, int32_t windowBottom,
              int32_t soundButtonId, uint32_t soundId, uint32_t levelLimit);
    // Opens the interface in channel 0, finds the buttons, makes the cover
    // item and shows the first movie; the player becomes the current one.
    void Start();
    // False while no quit is pending; after the quit button the second
    // query answers true (and the count starts again).
    bool QuitPending();
    // Stops and closes the movie, empties the catalogue, then the base
    // close.
    void Close(bool deleteInterface) override;
    bool OnItemClicked(UiItem* item) override;

    bool IsPlaying() const { return playing != 0; }
    // The current entry's movie file, null without an entry.
    const UtString* GetCurrentMovieName() const;
    int32_t GetEntryCount() const { return entryCount; }
    int32_t GetCurrentIndex() const { return currentEntry; }
    const U3DMovieEntry* GetEntry(int32_t index) const;
    int32_t GetCoverTexture() const { return coverTexture; }
    UiItem* GetCoverItem() const { return coverItem; }
    R0MediaItem* GetMediaItem() const { return media; }
    // The player whose media item's events are handled, or null.
    static U3DMoviePlayer* GetCurrent() { return current; }

  protected:
    void LoadCatalogue(uint32_t location, const UtString& folder, uint32_t levelLimit);
    // The working folder becomes the catalogue's; false (and the default
    // again) when it does not exist.
    bool EnterCatalogue();
    void Refresh();
    void StopAndCloseMovie();
    void OnMovieEvent(int32_t event);
    static void MovieEvent(R0MediaItem* item, int32_t event, int32_t value, void* userData);

    U3DMovieEntry entries[U3D_MOVIE_MAX_ENTRIES];
    uint8_t playing = 0;
    UiItem *quitButton = nullptr, *playButton = nullptr, *stopButton = nullptr,
           *nextButton = nullptr, *previousButton = nullptr, *soundButton = nullptr;
    int32_t entryCount = 0, currentEntry = 0;
    uint32_t catalogueLocation = 0;
    UtStrFixed<256> catalogueFolder;
    int32_t coverTexture = 0;
    UiItem* coverItem = nullptr;
    R0MediaItem* media = nullptr;
    int32_t quitCounter = 0;
    U3DMoviePlayerSettings settings;

  private:
    bool opening = false; // Start's open keeps the catalogue
    static U3DMoviePlayer* current;
};
