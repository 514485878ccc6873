// The library house: an area whose screen offers an ABC book and six story
// books, each a plain Flash movie (la_flash_activity.h). The books unlock
// with the avatar's level: the newest unlocked book is the level's (n =
// min(level, 6), then n - 1 when n > 0), and it shows the child's progress
// toward the next level; while the experience is short of the level's
// target it cannot be opened. Buttons 0 to 2 are on page 1, 3 to 5 on page
// 2. While a book plays, the screen is hidden and ignores every click; the
// movie's quit (or a movie that cannot start) brings it back.
#pragma once

#include "engine/graphics/u3d_interface.h"
#include "engine/platform/r0_application.h"

#include <cstdint>

class ObBase;
class UiItem;

constexpr int32_t LA_LIBRARY_SCREEN = 0x1F00000;
constexpr int32_t LA_LIBRARY_SCREEN_CHANNEL = 0;
constexpr int32_t LA_LIBRARY_SCREEN_ROOM = 10;
constexpr uint32_t LA_LIBRARY_MUSIC = 0x11A00010;
constexpr const char* LA_LIBRARY_TUTORIAL =
    "NS_LibraryHouse.NS_tsTutorial.TbTutLibraryHouse_tnLibraryHouseFirstTime";
constexpr const char* LA_LIBRARY_EXIT_MARKER = "NS_Neighborhood.Marker_LibraryExit";
constexpr uint16_t LA_LIBRARY_NEIGHBORHOOD = 12;

constexpr int32_t LA_LIBRARY_BOOK_COUNT = 6;
constexpr int32_t LA_LIBRARY_BOOKS_PER_PAGE = 3;
// Item type ids of the screen: book button i is LA_LIBRARY_BOOK_BUTTON_FIRST + i.
constexpr int32_t LA_LIBRARY_BOOK_BUTTON_FIRST = 0x2000004;
constexpr int32_t LA_LIBRARY_PAGE_LEFT = 0x200000A;
constexpr int32_t LA_LIBRARY_PAGE_RIGHT = 0x200000B;
// Type ids of the buttons' scene objects, by which a click is told apart.
constexpr uint32_t LA_LIBRARY_ABC_BOOK = 0x10C00001;
constexpr uint32_t LA_LIBRARY_STORY_BOOK_FIRST = 0x20C000E5; // story books 1 to 6
constexpr uint32_t LA_LIBRARY_BACK = 0x10C00002;
constexpr uint32_t LA_LIBRARY_PAGE1 = 0x10C00004;
constexpr uint32_t LA_LIBRARY_PAGE2 = 0x10C00005;
// The progress picture of the newest book: its texture entry 3 drawn onto
// entry 0 through the mask LA_LIBRARY_PROGRESS_MASK_BASE + experience.
constexpr uint32_t LA_LIBRARY_PROGRESS_MASK_BASE = 0x21DFFFFF;
constexpr int32_t LA_LIBRARY_PROGRESS_SOURCE_ENTRY = 3;
constexpr int32_t LA_LIBRARY_PROGRESS_TARGET_ENTRY = 0;
constexpr uint32_t LA_LIBRARY_PROGRESS_BLIT_FLAGS = 0x10000;

// The index of the newest unlocked book for the avatar's level.
int32_t LaNewestBook(int32_t avatarLevel);
// The movie of a book button's object type id, or null.
const char* LaBookMovie(uint32_t objectTypeId);

class LibraryHouseActivity : public U3DInterface {
  public:
    LibraryHouseActivity() = default;
    // Stops being the current library house.
    ~LibraryHouseActivity() override;
    LibraryHouseActivity(const LibraryHouseActivity&) = delete;
    LibraryHouseActivity& operator=(const LibraryHouseActivity&) = delete;

    // Clicks, as the game's 3D buttons complete them: back, the page
    // buttons and the books. Ignored while a book plays.
    void HandleEvent(UiEvent* event) override;

    // Clears the unlock-all flag and the running book, sets each book's
    // interactivity and animation by the unlock rule, draws the newest
    // book's progress and shows page 2 when a book of it is unlocked.
    void SetUpBooks();
    void ShowPage1();
    void ShowPage2();
    // The newest book's button: not interactive while the experience is
    // below the level's target, disabled-looking without experience, and
    // otherwise its progress picture drawn (without it when the mask is
    // missing from the area's archives).
    void ShowProgress(UiItem* button);
    // The movie ended (or could not start): voice prompts and sound back,
    // the screen shown and the book's button interactive again. 0.
    int32_t OnMovieEnd();
    // Developer console: every book interactive on the shown page.
    void UnlockAll();
    // Back to the neighbourhood at the library's exit, or to the area the
    // child came from.
    void Exit();

    UiItem* GetBookButton(int32_t index);
    UiItem* GetRunningBook() const { return m_bookItem; }
    int32_t GetShownPage() const { return m_shownPage; }
    bool GetUnlockAll() const { return m_unlockAll; }

  private:
    void ShowPage(int32_t page);
    void SetBookState(UiItem* button, bool interactive);

    UiItem* m_bookItem = nullptr; // the button of the running book
    int32_t m_shownPage = 1;
    bool m_unlockAll = false;
};
using LibraryHouse = LibraryHouseActivity;

// The current library house (null outside the area).
LibraryHouseActivity* LibraryHouseGetCurrent();
void LibraryHouseSetCurrent(LibraryHouseActivity* house);
// Leaving the area: the house goes with the level heap, only the pointer
// is forgotten.
void LibraryHouseResetRunState();

// The area's init: the interior scene with the library's behaviour list,
// the house and its screen, the books, the first-visit tutorial, the music.
int32_t Init_LibraryHouse(LevelInitInfo* info);
// Each frame: a finished flag set by the learning-game launcher's callback
// without a learning house is taken here; with its force-quit flag the
// program ends (1199), else the house's movie end runs. 1101 otherwise.
int32_t LibraryHouseFrameProc(ObBase* object, uint32_t frameArgument);
