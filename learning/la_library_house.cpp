// The library house: the area's init, the book buttons and their unlock
// rule, the newest book's progress picture, the clicks and the movie's end.
#include "learning/la_library_house.h"

#include "engine/graphics/r0_mask.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture_blit.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "learning/la_flash_activity.h"
#include "learning/la_launch.h"

#include <algorithm>
#include <new>

namespace {

// Runs the library screen: it opens books by the avatar's level, starts a book's movie on a click
// and brings the screen back afterwards. Init_LibraryHouse builds the scene, hangs the behaviour
// list on a logic object, then creates the house that g_current points to. HandleEvent turns
// clicks into page changes, an exit or a movie, and m_bookItem marks a running book from the click
// until OnMovieEnd. LibraryHouseFrameProc polls the shared launch flags and hands a finished movie
// to the house through g_current, so that pointer must be null or a live house.
LibraryHouseActivity* g_current = nullptr;

struct Book {
    uint32_t objectTypeId;
    const char* movie;
};
// LaBookMovie searches by id, so the order of the rows is free. Story book ids run on from the
// first: 0x20C000E5 + 2 = 0x20C000E7 plays StStoryKit03.swf.
const Book kBooks[] = {
    {LA_LIBRARY_ABC_BOOK, "LearningActivities/ABCBook.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 0, "LearningActivities/StStory/StStoryKit01.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 1, "LearningActivities/StStory/StStoryKit02.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 2, "LearningActivities/StStory/StStoryKit03.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 3, "LearningActivities/StStory/StStoryKit04.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 4, "LearningActivities/StStory/StStoryKit05.swf"},
    {LA_LIBRARY_STORY_BOOK_FIRST + 5, "LearningActivities/StStory/StStoryKit06.swf"},
};
// Six story books and the ABC book make 7 rows; a changed LA_LIBRARY_BOOK_COUNT without matching
// rows stops the build.
static_assert(std::size(kBooks) == LA_LIBRARY_BOOK_COUNT + 1);

// The area's logic object's list; the shell's procedures are the game's.
ObjectBehaviour g_behaviours[7];

int32_t RestartProc(ObBase*, uint32_t) {
    return OB_RESULT_RESTART;
}

void StopVoicePrompts() {
    const R0ApplicationServices& app = R0AppServices();
    app.VoicePromptQueueStop(app.AvatarVoicePromptQueue());
}

void RestartVoicePrompts() {
    const R0ApplicationServices& app = R0AppServices();
    app.VoicePromptQueueStart(app.AvatarVoicePromptQueue());
}

// The texture of a model's flip-book entry, or 0.
int32_t EntryTexture(R0Model* model, int32_t entry) {
    // A missing model and a missing entry both come out as 0, which ShowProgress takes as no
    // picture.
    const R0ModelFrame* frame = model != nullptr ? R0ModelGetTextureEntry(model, entry) : nullptr;
    return frame != nullptr ? frame->texture : 0;
}

// Runs the area's list on the logic object Init_Scene made; without one a
// logic object of the house's own.
void GiveBehaviourList() {
    // The procedures come from the services at run time, so the list is put together here and
    // copied into the static g_behaviours, which outlives this call.
    const R0ApplicationServices& app = R0AppServices();
    const ObjectBehaviour list[] = {app.QuestProc,      app.CursorIdleProc,    app.ConsoleKeyProc,
                                    app.TimedEventProc, LibraryHouseFrameProc, RestartProc};
    // Six procedures and the closing null fill the 7 slots exactly; one more procedure needs a
    // larger g_behaviours.
    static_assert(std::size(list) + 1 == std::size(g_behaviours));
    std::copy(std::begin(list), std::end(list), g_behaviours);
    g_behaviours[std::size(list)] = nullptr;
    ObBase* logic = app.AreaLogicObject();
    if (logic != nullptr) {
        logic->SetBehaviourList(g_behaviours);
        return;
    }
    logic = RsResourceManager::CreateBaseObject();
    if (logic == nullptr) {
        UtDebugPrint("Init_LibraryHouse: no logic object\n");
        return;
    }
    logic->SetBehaviourList(g_behaviours);
    // The object made above is discarded when it cannot be activated, since this function keeps no
    // pointer to it.
    if (EvEventManager::ActivateObject(logic) < 0)
        RsResourceManager::DiscardObject(logic);
}

} // namespace

int32_t LaNewestBook(int32_t avatarLevel) {
    // Level 2 gives 1; level 9 is cut to 6 and gives 5. Levels 0 and 1 both give 0 and a negative
    // level is raised to 0, so the result is always a button index from 0 to 5.
    int32_t n = std::min(avatarLevel, LA_LIBRARY_BOOK_COUNT);
    if (n > 0)
        --n;
    return std::max(n, 0);
}

const char* LaBookMovie(uint32_t objectTypeId) {
    for (const Book& book : kBooks)
        if (book.objectTypeId == objectTypeId)
            return book.movie;
    return nullptr;
}

// ---- The house ---------------------------------------------------------------

LibraryHouseActivity::~LibraryHouseActivity() {
    // Another house may have become current by now, so only a pointer to this one is cleared.
    if (g_current == this)
        g_current = nullptr;
}

UiItem* LibraryHouseActivity::GetBookButton(int32_t index) {
    // Index 3 asks the screen for item 0x2000007. Null also stands for a house without a page
    // interface, so callers must test the result.
    if (ui == nullptr || index < 0 || index >= LA_LIBRARY_BOOK_COUNT)
        return nullptr;
    return ui->GetItem(LA_LIBRARY_BOOK_BUTTON_FIRST + index);
}

void LibraryHouseActivity::SetBookState(UiItem* button, bool interactive) {
    // Input and look change together, so a closed book also looks closed. The button must not be
    // null; both callers skip missing buttons first.
    button->SetCursorInteractive(interactive);
    if (interactive)
        R0AppServices().PlayButtonUpAnim(button);
    else
        R0AppServices().PlayButtonDisabledAnim(button);
}

void LibraryHouseActivity::SetUpBooks() {
    // Both fields are reset before a page is shown below, because ShowPage reads them to decide
    // which books are open.
    m_unlockAll = false;
    m_bookItem = nullptr;
    const int32_t level = R0AppServices().AvatarStatusGetLevel();
    const int32_t newest = LaNewestBook(level);
    for (int32_t i = 0; i < LA_LIBRARY_BOOK_COUNT; ++i) {
        UiItem* button = GetBookButton(i);
        if (button == nullptr) {
            UtDebugPrint("LibraryHouse: no book button %d\n", i);
            continue;
        }
        SetBookState(button, i <= newest);
        // Progress belongs to the book whose number equals the level: at level 3 that is button 2.
        // At level 0 or above 6 no button matches, so the newest book stays open without a look at
        // the experience.
        if (level == i + 1 && i == newest)
            ShowProgress(button);
    }
    // Level 4 gives newest 3, the first book of page 2. The page call applies the book states
    // again, now together with visibility.
    if (newest >= LA_LIBRARY_BOOKS_PER_PAGE)
        ShowPage2();
    else
        ShowPage1();
}

void LibraryHouseActivity::ShowPage(int32_t page) {
    const int32_t level = R0AppServices().AvatarStatusGetLevel();
    const int32_t newest = LaNewestBook(level);
    const int32_t first = (page - 1) * LA_LIBRARY_BOOKS_PER_PAGE;
    for (int32_t i = 0; i < LA_LIBRARY_BOOK_COUNT; ++i) {
        UiItem* button = GetBookButton(i);
        if (button == nullptr)
            continue;
        const bool onPage = i >= first && i < first + LA_LIBRARY_BOOKS_PER_PAGE;
        button->SetVisibility(onPage);
        if (!onPage) {
            // A hidden button also loses its interactivity; SetBookState decides it afresh when
            // the button's page is shown.
            button->SetCursorInteractive(false);
            continue;
        }
        // The running book stays closed until its movie ends.
        SetBookState(button, button != m_bookItem && (m_unlockAll || i <= newest));
        // Comes after SetBookState because ShowProgress may close the button again. With
        // unlock-all on it is skipped, or the newest book would be shut while the experience is
        // short.
        if (!m_unlockAll && level == i + 1 && i == newest && button != m_bookItem)
            ShowProgress(button);
    }
    if (ui != nullptr) {
        if (UiItem* left = ui->GetItem(LA_LIBRARY_PAGE_LEFT))
            left->SetVisibility(page != 1);
        if (UiItem* right = ui->GetItem(LA_LIBRARY_PAGE_RIGHT))
            right->SetVisibility(page == 1);
    }
    m_shownPage = page;
}

void LibraryHouseActivity::ShowPage1() {
    ShowPage(1);
}

void LibraryHouseActivity::ShowPage2() {
    ShowPage(2);
}

void LibraryHouseActivity::ShowProgress(UiItem* button) {
    if (button == nullptr)
        return;
    const R0ApplicationServices& app = R0AppServices();
    const int32_t experience = app.AvatarStatusGetExperience();
    const int32_t target = app.AvatarStatusGetExperienceTarget();
    // Overrides the open state the caller has just set. At or above the target the button is left
    // open.
    if (experience < target) {
        button->SetCursorInteractive(false);
        app.PlayButtonDisabledAnim(button);
    }
    if (experience <= 0) {
        app.PlayButtonDisabledAnim(button);
        return;
    }
    auto* object = dynamic_cast<ObDraw*>(button->GetObject());
    R0Model* model = object != nullptr ? object->GetModel() : nullptr;
    const int32_t source = EntryTexture(model, LA_LIBRARY_PROGRESS_SOURCE_ENTRY);
    const int32_t target0 = EntryTexture(model, LA_LIBRARY_PROGRESS_TARGET_ENTRY);
    // Stays null once the target is reached, and the blit below then gets no mask.
    R0Bitmap* mask = nullptr;
    if (experience < target) {
        // Experience is at least 1 here, so the first mask is 0x21DFFFFF + 1 = 0x21E00000, and
        // experience 5 takes 0x21E00004.
        const uint32_t maskId = LA_LIBRARY_PROGRESS_MASK_BASE + uint32_t(experience);
        mask = RsResourceManager::CreateMask(maskId);
        if (mask == nullptr) {
            UtDebugPrint("LibraryHouse: no progress mask 0x%x\n", maskId);
            return;
        }
    }
    if (source == 0 || target0 == 0) {
        UtDebugPrint("LibraryHouse: the book has no progress picture\n");
    } else {
        // The blit flags are shared by other drawing, so the former value is put back right after
        // the blit.
        const uint32_t saved = R0TextureGetBlitFlags();
        R0TextureSetBlitFlags(LA_LIBRARY_PROGRESS_BLIT_FLAGS);
        R0TextureBlit(source, 0, 0, 0, 0, target0, 0, 0, mask, 0, 0);
        R0TextureSetBlitFlags(saved);
    }
    // Reached with or without a picture, so a mask created above is released on both paths.
    RsResourceManager::DeleteBitmap(mask);
}

void LibraryHouseActivity::HandleEvent(UiEvent* event) {
    // The rollover handler gets the event before the running-book test, so it still sees events
    // while a book plays; only the resulting click is dropped.
    UiItem* clicked = R0AppServices().ButtonRolloverHandler(event);
    if (clicked == nullptr || m_bookItem != nullptr)
        return;
    ObPosition* object = clicked->GetObject();
    if (object == nullptr)
        return;
    const uint32_t type = object->GetType();
    if (type == LA_LIBRARY_BACK) {
        if (g_current == this)
            g_current = nullptr;
        Exit();
        return;
    }
    if (type == LA_LIBRARY_PAGE1) {
        ShowPage1();
        return;
    }
    if (type == LA_LIBRARY_PAGE2) {
        ShowPage2();
        return;
    }
    const char* movie = LaBookMovie(type);
    if (movie == nullptr)
        return;
    // OnMovieEnd undoes the steps from here on, so anything more that is stopped or hidden here
    // needs its counterpart there.
    StopVoicePrompts();
    clicked->SetCursorInteractive(false);
    // Set before the movie starts: a failed start calls OnMovieEnd at once, and that needs
    // m_bookItem to reopen the button.
    m_bookItem = clicked;
    SnSoundManager::Pause(SN_CHANNEL_ANY);
    if (ui != nullptr)
        ui->SetVisibility(false);
    if (!StartFlashMovie(UtString(movie)))
        OnMovieEnd();
}

int32_t LibraryHouseActivity::OnMovieEnd() {
    // Also works without a running book: sound and screen come back and only the button step is
    // skipped.
    RestartVoicePrompts();
    SnSoundManager::Resume(SN_CHANNEL_ANY);
    if (ui != nullptr)
        ui->SetVisibility(true);
    if (m_bookItem != nullptr) {
        m_bookItem->SetCursorInteractive(true);
        m_bookItem = nullptr;
    }
    return 0;
}

void LibraryHouseActivity::UnlockAll() {
    // The flag holds across page changes until SetUpBooks clears it. Showing the current page
    // again applies it at once, though a running book is still kept closed.
    m_unlockAll = true;
    ShowPage(m_shownPage);
}

void LibraryHouseActivity::Exit() {
    // Dropped before the level change, so the frame procedure can no longer reach a house that is
    // leaving.
    if (g_current == this)
        g_current = nullptr;
    const R0ApplicationServices& app = R0AppServices();
    if (app.PreviousLevelId() == LA_LIBRARY_NEIGHBORHOOD) {
        app.SetArrivalMarkerName(LA_LIBRARY_EXIT_MARKER);
        app.ChangeLevel(LA_LIBRARY_NEIGHBORHOOD);
    } else {
        app.ChangeLevel(-1);
    }
}

// ---- The area ------------------------------------------------------------------

LibraryHouseActivity* LibraryHouseGetCurrent() {
    return g_current;
}

void LibraryHouseSetCurrent(LibraryHouseActivity* house) {
    g_current = house;
}

void LibraryHouseResetRunState() {
    g_current = nullptr;
}

int32_t Init_LibraryHouse(LevelInitInfo*) {
    const R0ApplicationServices& app = R0AppServices();
    // Has to come first: GiveBehaviourList looks up the logic object made here.
    app.Init_Scene();
    GiveBehaviourList();
    auto* house = new (std::nothrow) LibraryHouseActivity;
    if (house == nullptr)
        return -1;
    g_current = house;
    // A failed open is traced and not fatal, as SetUpBooks tests the interface and each button
    // before use.
    if (house->Open(LA_LIBRARY_SCREEN, LA_LIBRARY_SCREEN_CHANNEL, LA_LIBRARY_SCREEN_ROOM) < 0)
        UtDebugPrint("Init_LibraryHouse: no screen 0x%x\n", uint32_t(LA_LIBRARY_SCREEN));
    house->SetUpBooks();
    app.TutorialManagerStartTutorialByName(UtString(LA_LIBRARY_TUTORIAL), true, true);
    SnSoundManager::PlayDefault(LA_LIBRARY_MUSIC, nullptr);
    return 0;
}

int32_t LibraryHouseFrameProc(ObBase*, uint32_t) {
    LearnHouseProcessFlags& flags = LearnHouseProcessState();
    if (!flags.finished)
        return OB_RESULT_GO_ON;
    // Cleared before either outcome, so one finished movie is handled once. The flag is used up
    // even when no house is current.
    flags.finished = false;
    if (flags.forceQuit)
        return OB_RESULT_STOP;
    if (g_current != nullptr)
        g_current->OnMovieEnd();
    return OB_RESULT_GO_ON;
}
