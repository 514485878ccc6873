// The learning house's screen: set-up, the kits' progress, the pages and
// their tiles, the events of the screen and of its voice channel.
#include "learning/la_learning_house.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/la_launch.h"
#include "learning/lm_lesson_summary.h"
#include "learning/qv_user.h"
#include "learning/tr_tutrec.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

// Items of the house's own screen are looked up under this prefix; pictures and voices named in
// the lesson records go under kResourcePrefix instead.
constexpr const char* kScreenPrefix = "NS_LearningHouse.NS_uiLearningHouse.";
constexpr const char* kResourcePrefix = "NS_LearningHousePre.";
constexpr const char* kDefaultLessonPicture = "AniLesson010203";
constexpr const char* kVoiceActor = "Bodo";
constexpr uint16_t kAllChannels = 0xFFFF;
// A page holds the preview frame, the waiting item, the preview itself and up to three items for
// each tile (picture, check mark, frame), so this has to grow if LA_TILE_COUNT or the items per
// tile do.
constexpr int32_t kPageCapacity = 50;
constexpr uint32_t kVirtualLeftShift = 160, kVirtualRightShift = 161;
constexpr uint32_t kNoResource = 0xFFFFFFFF;
constexpr int32_t kNewKitArrowAnim = 3, kNewKitAnnounceAnim = 2;
constexpr uint16_t kLoopForever = 0xFFFF;
constexpr int32_t kNeighbourhood = 12;
constexpr const char* kNeighbourhoodMarker = "NS_Neighborhood.Marker_LearningHouseExit";

// A plain pointer that does not own the house. It is emptied by the house's destructor, by Exit
// and by a reset of the heap the house lives on, so users have to expect null.
LearningHouseActivity* g_house = nullptr;

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// The current house lives on its area's heap: a reset of that heap forgets
// it, whoever failed to clear it.
void ForgetHouseOfHeap(uint32_t heap) {
    if (g_house != nullptr && R0MemGetBlockHeap(g_house) == heap)
        g_house = nullptr;
}
void HeldHouse(R0MemHeldVisitor visit, void* context) {
    if (g_house != nullptr)
        visit(g_house, context);
}

// The characters are copied out with their length, so the result stays valid after the local copy
// is gone. A null buffer gives an empty string.
std::string Text8(const UtString& text) {
    UtString copy(text);
    const char* chars = UtStrGetChars(copy.Buffer());
    return chars != nullptr ? std::string(chars, UtStrGetLength(copy.Buffer())) : std::string();
}

uint32_t ResourceId(const std::string& name) {
    return RsResourceManager::GetResourceIDByName(name.c_str());
}

// Item names carry two-digit numbers: 7 gives "07" and 12 gives "12".
std::string TwoDigits(uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, n < 10 ? "0%lu" : "%lu", static_cast<unsigned long>(n));
    return text;
}

// Row 0's "ImageFilename" of the record's "tsImage", or empty.
std::string PictureOf(UtData* record) {
    UtData* images = UtDataGetDataPtr(record, nullptr, K("tsImage"), 0);
    const UtString* name =
        images != nullptr ? UtDataGetStringPtr(images, nullptr, K("ImageFilename"), 0) : nullptr;
    return name != nullptr ? Text8(*name) : std::string();
}

// The "VOFilename" of the record's "tsVO" row spoken by the house's actor.
std::string VoiceOf(UtData* record) {
    UtData* voices = UtDataGetDataPtr(record, nullptr, K("tsVO"), 0);
    if (voices == nullptr)
        return std::string();
    const uint32_t rows = voices->GetRowCount(nullptr);
    // The bound keeps the cast of r to a signed row number from turning negative.
    for (uint32_t r = 0; r < rows && r < 0x80000000u; ++r) {
        const UtString* actor = UtDataGetStringPtr(voices, nullptr, K("ActorName"), int32_t(r));
        // Rows of other actors, and rows without an actor, are passed over. The first row that
        // matches decides: if it has no file name the result is empty, and later rows are not
        // tried.
        if (actor == nullptr || Text8(*actor) != kVoiceActor)
            continue;
        const UtString* file = UtDataGetStringPtr(voices, nullptr, K("VOFilename"), int32_t(r));
        return file != nullptr ? Text8(*file) : std::string();
    }
    return std::string();
}

// The pointer returned points into the dictionary itself, so it is for immediate use and not for
// keeping. A null dictionary reads like one without the key.
const UtVariant* Entry(const UtDict* dict, UtKeyId key) {
    if (dict == nullptr)
        return nullptr;
    auto found = dict->Find(key);
    return found != dict->end() ? &found->second : nullptr;
}

// A missing key and a value of another type both read as 0. A signed value is reinterpreted rather
// than clamped, so -1 would come back as 0xFFFFFFFF.
uint32_t U32Of(const UtDict* dict, UtKeyId key) {
    const UtVariant* value = Entry(dict, key);
    if (value == nullptr)
        return 0;
    if (value->GetType() == UT_TYPE_ULONG)
        return value->GetU32Const();
    if (value->GetType() == UT_TYPE_SLONG)
        return uint32_t(value->GetS32Const());
    return 0;
}

UtString StringOf(const UtDict* dict, UtKeyId key) {
    const UtVariant* value = Entry(dict, key);
    return value != nullptr && value->GetType() == UT_TYPE_STRING ? value->GetUtString()
                                                                  : UtString();
}

void Show(UiItem* item, bool on) {
    if (item != nullptr)
        item->SetVisibility(on);
}

void PlaySound(uint32_t soundId) {
    SnSoundManager::PlayDefault(soundId, nullptr);
}

int32_t RestartList(ObBase*, uint32_t) {
    return OB_RESULT_RESTART;
}

// The list the logic object gets while an activity runs. ClickPreview installs it just before the
// launch and the destructor takes it off again. It is static, so the pointer handed over stays
// valid.
const ObjectBehaviour kWaitForActivity[] = {LearnHouseFrameProc, RestartList, nullptr};

// An item of the page from an object resource, placed and hidden.
UiItem* PageObject(UiInterface* page, uint32_t resourceId, int32_t x, int32_t y, int32_t priority) {
    if (page == nullptr)
        return nullptr;
    UiItem* item = R0AppServices().CreateObjectItem(page, resourceId, 0, x, y, priority);
    if (item == nullptr) {
        UtDebugPrint("LearnHouse: object 0x%08lX is missing",
                     static_cast<unsigned long>(resourceId));
        return nullptr;
    }
    item->SetVisibility(false);
    item->SetCursorInteractive(false);
    return item;
}

} // namespace

// The wide signed parameter lets saved values and levels come in unconverted: -3 becomes the first
// kit, and a count beyond the last kit becomes the last.
uint32_t LaClampKit(int64_t kit) {
    if (kit < LA_KIT_FIRST)
        return LA_KIT_FIRST;
    if (kit > LA_KIT_LAST)
        return LA_KIT_LAST;
    return uint32_t(kit);
}

LearningHouseActivity* LearnHouseGetCurrent() {
    return g_house;
}

// The heap listener is registered before the pointer is stored, so there is no moment when a house
// is current and a reset of its heap would go unnoticed. Passing null only forgets the house; it
// does not delete it.
void LearnHouseSetCurrent(LearningHouseActivity* house) {
    R0MemAddResetListener("LearnHouse", ForgetHouseOfHeap, HeldHouse);
    g_house = house;
}

LearningHouseActivity::LearningHouseActivity(TUTREC* recordKeeper)
    : resourcePrefix(kResourcePrefix), keeper(recordKeeper) {}

LearningHouseActivity::~LearningHouseActivity() {
    if (g_house == this)
        g_house = nullptr;
    // The logic object may still carry kWaitForActivity; without this its frame procedure could go
    // on running for a house that is gone.
    if (ObBase* logic = logicObject.Get())
        logic->SetBehaviourList(nullptr);
    ClearPage();
    // The house owns the activity being started, so one that never reached the end of its return
    // processing is freed here.
    delete currentActivity;
    currentActivity = nullptr;
}

uint8_t LearningHouseActivity::GetKitState(uint32_t kit) const {
    // Kits are numbered from 1 and the array from 0. A number outside the range reads as locked,
    // so callers need no check of their own.
    return kit >= LA_KIT_FIRST && kit <= LA_KIT_LAST ? kitStates[kit - 1] : uint8_t(LA_KIT_LOCKED);
}

UiItem* LearningHouseActivity::GetTile(uint32_t index) const {
    return index < LA_TILE_COUNT ? tiles[index] : nullptr;
}

ObBase* LearningHouseActivity::GetLogicObject() const {
    return logicObject.Get();
}

// Null when the screen is not open, the name has no resource or the screen has no such item. The
// miss is only logged, so set-up can go on with a gap; Show and the click tests cope with null
// items.
UiItem* LearningHouseActivity::FindItem(const char* name) const {
    const uint32_t id = ResourceId(std::string(kScreenPrefix) + name);
    UiItem* item = ui != nullptr && id != kNoResource ? ui->GetItem(int32_t(id)) : nullptr;
    if (item == nullptr)
        UtDebugPrint("LearnHouse: item %s%s is missing", kScreenPrefix, name);
    return item;
}

void LearningHouseActivity::RestartVoicePrompts() {
    R0AppServices().VoicePromptQueueStart(voicePrompts);
}

void LearningHouseActivity::StopVoicePrompts() {
    R0AppServices().VoicePromptQueueStop(voicePrompts);
}

void LearningHouseActivity::ShowTileFrames(bool on) {
    for (UiItem* frame : tileFrames)
        Show(frame, on);
}

void LearningHouseActivity::SetPresentEarned() {
    // Without a keeper or a child signed in there is no record to write to, and the call does
    // nothing.
    QVUser* child = keeper != nullptr ? keeper->GetCurrentUser() : nullptr;
    if (child == nullptr)
        return;
    UtStrFixed<256> app;
    keeper->GetAppName(&app);
    child->SetProductData(app, UtString("Learning Activities:EarnedPresent"), K("EarnedPresent"),
                          UtVariant(int32_t(1)), -1);
}

// ---- Set-up and progress -------------------------------------------------

void LearningHouseActivity::SetUp() {
    // 1. The logic object.
    ObBase* logic = RsResourceManager::CreateBaseObject();
    if (logic != nullptr) {
        // The object is kept in logicObject only once it has been activated; ClickPreview and the
        // destructor fetch it from there and skip their work if there is none.
        EvEventManager::ActivateObject(logic);
        logicObject.Set(logic);
    } else {
        UtDebugPrint("LearnHouse: no logic object");
    }
    // 2. Every later connection books with this mastery.
    if (keeper != nullptr)
        keeper->SetMasteryPercentage(LA_HOUSE_MASTERY_PERCENTAGE);
    // 3. The voice channel's events.
    SnSoundManager::SetChannelCallback(LA_HOUSE_VOICE_CHANNEL, R0AppServices().GlobalInputHook);
    lastPage = LA_KIT_LAST;
    // 4. The idle prompts.
    const uint32_t sounds[] = {LA_SOUND_IDLE, LA_SOUND_IDLE_FOLLOW, LA_SOUND_IDLE,
                               LA_SOUND_IDLE_FOLLOW};
    // The delays pair up with the sounds by index: the first idle line after 20000, its follow-up
    // with no delay, the idle line again after 40000 and its follow-up. The queue is only created
    // here; RestartVoicePrompts starts it once the opening line has ended.
    const uint32_t delays[] = {20000, 0, 40000, 0};
    voicePrompts = R0AppServices().VoicePromptQueueCreate(sounds, delays, 4);
    // 5. The items.
    for (uint32_t k = 1; k <= LA_KIT_COUNT; ++k)
        kitIcons[k - 1] = FindItem(("AniLhKitIcon" + TwoDigits(k)).c_str());
    // The icons and scroll buttons must be found before SetPage below, which shows and hides them
    // through SelectKitIcon.
    scrollLeft = FindItem("BtnLhScrollLt");
    scrollRight = FindItem("BtnLhScrollRt");
    backButton = FindItem("BtnLhBack");
    helpButton = FindItem("BtnLhHelp");
    // 6. The page of the current kit.
    LoadKitProgress();
    SetPage(currentKit);
    // 7. The opening line.
    UtVariant intro;
    // A value that is missing, empty or zero counts as not introduced. OnSoundEvent writes the
    // flag only when the last part of the intro has ended, so an intro that was cut short plays
    // again on the next visit.
    const bool introduced =
        keeper != nullptr &&
        keeper->GetUserValue(UtString(), UtString("LearnHouseIntro"), intro, -1, false) &&
        intro.GetType() != UT_TYPE_NONE && intro.GetU32Value() != 0;
    if (!introduced) {
        PlaySound(LA_SOUND_INTRO);
    } else if (newKit) {
        PlaySound(LA_SOUND_NEW_KIT);
        newKit = false;
    } else {
        PlaySound(LA_SOUND_WELCOME_BACK);
    }
}

void LearningHouseActivity::LoadKitProgress() {
    // Anything absent, or of a type other than the two integers, reads as 0, so a kit without a
    // flag counts as incomplete. The wide result holds both signed and unsigned values without
    // wrapping.
    auto read = [this](const std::string& key) -> int64_t {
        UtVariant value;
        if (keeper == nullptr ||
            !keeper->GetUserValue(UtString("Curriculum"), UtString(key.c_str()), value, -1, false))
            return 0;
        if (value.GetType() == UT_TYPE_ULONG)
            return value.GetU32Const();
        if (value.GetType() == UT_TYPE_SLONG)
            return value.GetS32Const();
        return 0;
    };
    // 1. The first kit not complete is the current one.
    for (uint8_t& state : kitStates)
        state = LA_KIT_LOCKED;
    // This start value stands if the loop finds each kit complete.
    int64_t kit = LA_KIT_LAST;
    for (uint32_t k = 1; k <= LA_KIT_COUNT; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "KitComplete%d", int(k));
        if (read(key) == 0) {
            kit = k;
            kitStates[k - 1] = LA_KIT_CURRENT;
            // Kits after the first incomplete one stay locked, even if their own flag is set.
            break;
        }
        kitStates[k - 1] = LA_KIT_COMPLETE;
    }
    // 2. and 3. Saved counts and the avatar's level move it; any movie may
    // write the count, so the kit stays one of the six.
    const int64_t completed = read("NumKitsComplete");
    // The saved count can only raise the kit and the avatar's level can only lower it, and the
    // level has the last word. With kits 1 and 2 complete the loop gives 3, a saved count of 4
    // raises it to 4, and a level of 2 brings it down to 2. The clamp then turns a level of 0 into
    // the first kit.
    if (completed > kit)
        kit = completed;
    const int64_t level = R0AppServices().AvatarStatusGetLevel();
    if (level < kit)
        kit = level;
    currentKit = LaClampKit(kit);
    // Scrolling right stops at the current kit until UnlockAllKits raises the limit.
    lastPage = currentKit;
    // A negative count or one too large for 32 bits is taken as 0 instead of being cut down to
    // some other number.
    kitsCompleted = completed > 0 && completed <= 0xFFFFFFFF ? uint32_t(completed) : 0;
    allKitsComplete = completed > 5;
    // 4. A kit beyond the last one launched is new.
    if (read("LastKitLaunched") < currentKit)
        newKit = true;
    // The write has to follow the comparison above, or no kit would ever look new. From the next
    // visit on this kit is no longer announced.
    if (keeper != nullptr)
        keeper->SetUserValue(UtString("Curriculum"), UtString("LastKitLaunched"),
                             UtVariant(currentKit), -1, false);
}

// ---- Pages ----------------------------------------------------------------

void LearningHouseActivity::ClearPage() {
    // Only the pointers are dropped here. The check marks and frames go with the page, while the
    // tiles belong to the screen and stay for the next page.
    for (uint32_t i = 0; i < LA_TILE_COUNT; ++i) {
        tileFrames[i] = nullptr;
        checkMarks[i] = nullptr;
        tiles[i] = nullptr;
    }
    previewFrame = nullptr;
    waitingItem = nullptr;
    previewItem = nullptr;
    selectedTile = nullptr;
    // Tested while the page still exists, because the item has to be asked for its interface. An
    // item of another interface is kept.
    if (disabledItem != nullptr && disabledItem->GetInterface() == page)
        disabledItem = nullptr;
    if (page == nullptr)
        return;
    // The interface deletes its items with itself (later, while the frame
    // pass is inside it).
    GrGraphicsManagerRemoveInterface(page);
    page->RemoveAndDelete();
    page = nullptr;
}

void LearningHouseActivity::SetPage(uint32_t kit) {
    UtDebugPrint("LearnHouse::SetPage()");
    // Callers may pass a number one off either end, as the scroll buttons do by simple arithmetic,
    // and get the nearest page.
    currentPage = LaClampKit(kit);
    ClearPage();
    page = new UiInterface(kPageCapacity);
    // Events of the page's items then arrive in HandleEvent like those of the screen, which tells
    // the two apart by their interface.
    page->SetEventListener(this);
    page->SetNativeResolution(U3D_BLANK_WIDTH, U3D_BLANK_HEIGHT);
    page->SetVisibility(true);
    page->SetCursorInteractive(true);
    GrGraphicsManagerAddInterface(0, page);

    // The position is provisional: the frame stays hidden until a tile is clicked, and HandleClick
    // then moves it to that tile.
    previewFrame = PageObject(page, LA_OBJECT_PREVIEW_FRAME, 10, 10, 94);
    // The position is read before the waiting item is made, since that item and later the preview
    // are placed on it. If the item is missing, the previous coordinates stay in use.
    if (UiItem* shot = FindItem("SptLgScreenShot"))
        shot->GetPosition(&screenshotX, &screenshotY);
    highlightAnim = FindItem("AniLhHighlightPlay");
    selectedAnim = FindItem("AniLhSelectedPlay");
    waitingItem = PageObject(page, LA_OBJECT_WAITING, screenshotX, screenshotY, 90);
    BuildLessonPage();
    // currentPage is passed and not kit, because BuildLessonPage may have lowered it to the number
    // of packs.
    SelectKitIcon(currentPage);
}

void LearningHouseActivity::BuildLessonPage() {
    lessonsOnPage = 0;
    completedOnPage = 0;
    for (uint32_t i = 0; i < LA_TILE_COUNT; ++i) {
        tiles[i] = nullptr;
        checkMarks[i] = nullptr;
        tileFrames[i] = nullptr;
    }
    if (keeper == nullptr)
        return;
    // 1. The page's pack and its first packet.
    const uint32_t packs = keeper->GetPackCount();
    // With four packs, a request for page 6 builds page 4. With none the page number becomes 0 and
    // the page stays without tiles.
    if (currentPage > packs)
        currentPage = packs;
    if (currentPage == 0 || !keeper->SelectPack(currentPage) || !keeper->SelectPacket(1, true))
        return;
    const uint32_t pack = keeper->GetCurrentPack();
    const uint32_t count = keeper->GetLessonCount();
    // The limit keeps the index l - 1 inside the tile arrays.
    lessonsOnPage = count < LA_TILE_COUNT ? count : LA_TILE_COUNT;

    for (uint32_t l = 1; l <= lessonsOnPage; ++l) {
        // 2. The lesson's picture and voice.
        if (!keeper->SelectLesson(int32_t(l)))
            continue;
        UtData display;
        keeper->GetLessonDisplayName(int32_t(l), &display);
        std::string lessonPicture = PictureOf(&display);
        if (lessonPicture.empty())
            lessonPicture = kDefaultLessonPicture;
        const std::string lessonVoice = VoiceOf(&display);
        // 3. Its activity.
        CMActivityInfo info;
        if (!keeper->FindActivityInfo(&info))
            continue;
        UtData name;
        info.WriteNameRecord(&name);
        const std::string activityVoice = VoiceOf(&name);
        const std::string activityPicture = PictureOf(&name);
        // 4. A tile only for an activity with a picture.
        if (activityPicture.empty())
            continue;
        UiItem* tile = FindItem(("SptLgGame" + TwoDigits(l)).c_str());
        ObPosition* tileObject = tile != nullptr ? tile->GetObject() : nullptr;
        if (tileObject == nullptr)
            continue;
        // The tile's own position is the anchor for the three page items laid over it.
        int32_t x = 0, y = 0;
        tile->GetPosition(&x, &y);
        // No pointer to the picture is kept; it lives and goes with the page.
        if (UiItem* picture =
                PageObject(page, ResourceId(kResourcePrefix + activityPicture), x, y, 100))
            picture->SetVisibility(true);
        UtString activityName;
        info.GetDisplayName(&activityName);
        // The tile's object carries all that a later click needs: HandleClick reads the preview
        // picture and lesson voice from it, and MakeKitFromTile the launch data. A key changed
        // here has to change there too.
        UtDict& keys = *tileObject;
        keys[dkRMActivityName] = UtVariant(activityName);
        keys[dkRMActLaunchData] = UtVariant(UtString(info.GetLaunchData()));
        keys[dkRMLaunchPack] = UtVariant(pack);
        keys[dkRMLaunchPacket] = UtVariant(uint32_t(1));
        keys[dkRMLaunchLesson] = UtVariant(l);
        keys[dkRMLaunchPlatform] = UtVariant(uint32_t(info.GetPlatform()));
        keys[dkRMPrevImage] = UtVariant(UtString(lessonPicture.c_str()));
        keys[dkRMLessonVO] = UtVariant(UtString(lessonVoice.c_str()));
        keys[dkRMActVO] = UtVariant(UtString(activityVoice.c_str()));
        const uint32_t voice = ResourceId(kResourcePrefix + activityVoice);
        // The rollover speaks the activity's voice; the lesson's voice goes to the preview when
        // the tile is clicked.
        if (!activityVoice.empty() && voice != kNoResource)
            keys[dkRolloverID] = UtVariant(voice);
        tiles[l - 1] = tile;

        // 5. Completed before: a check mark.
        bool completed = false;
        if (LMLessonSummary* summary = keeper->CreateLessonSummary(pack, 1, int32_t(l), 0, 0)) {
            completed = summary->IsCompleted();
            // The keeper made the summary and has to take it back, so the answer is copied out
            // first.
            keeper->DeleteLessonSummary(summary);
        }
        keys[dkRMPrevCompleted] = UtVariant(uint32_t(completed ? 1 : 0));
        // The mark is made for lessons not yet completed too, only left hidden, so that
        // MakeKitFromTile has one to hand on. For a tile at 200, 150 it sits at 183, 133.
        UiItem* check = PageObject(page, LA_OBJECT_CHECK_MARK, x - 17, y - 17, 80);
        if (completed) {
            Show(check, true);
            ++completedOnPage;
        }
        checkMarks[l - 1] = check;
        if (check != nullptr && check->GetObject() != nullptr)
            keys[dkRMCheckID] = UtVariant(check->GetObject()->GetID());
        UiItem* frame = PageObject(page, LA_OBJECT_TILE_FRAME, x - 15, y - 15, 95);
        tileFrames[l - 1] = frame;
        if (frame != nullptr && frame->GetObject() != nullptr)
            keys[dkRMRollID] = UtVariant(frame->GetObject()->GetID());
    }
}

void LearningHouseActivity::SelectKitIcon(uint32_t kit) {
    // A kit number outside the six icons shows none of them.
    if (kit < LA_KIT_FIRST || kit > LA_KIT_LAST)
        return;
    for (UiItem* icon : kitIcons)
        Show(icon, false);
    Show(kitIcons[kit - 1], true);
    UpdateScrollButtons();
}

void LearningHouseActivity::UpdateScrollButtons() {
    Show(scrollLeft, currentPage > LA_KIT_FIRST);
    // Both limits count: with lastPage 3, page 2 shows the right button and page 3 hides it,
    // although more kits exist.
    Show(scrollRight, currentPage < LA_KIT_LAST && currentPage < lastPage);
}

void LearningHouseActivity::ShowPreview(const UtString& picture) {
    if (previewItem != nullptr && page != nullptr) {
        // The item leaves the page before it is deleted, so the page is not left holding a dead
        // item.
        page->Remove(previewItem);
        delete previewItem;
        if (disabledItem == previewItem)
            disabledItem = nullptr;
        previewItem = nullptr;
    }
    // If the picture has no resource there is no preview, and the null pointer matches no click
    // until another tile is chosen.
    previewItem = PageObject(page, ResourceId(kResourcePrefix + Text8(picture)), screenshotX,
                             screenshotY, 95);
    if (previewItem != nullptr) {
        previewItem->SetVisibility(true);
        previewItem->SetCursorInteractive(true);
    }
}

void LearningHouseActivity::UnlockAllKits() {
    lastPage = LA_KIT_LAST;
    // Called for its last step, which shows the right scroll button again under the new limit.
    SelectKitIcon(currentPage);
}

void LearningHouseActivity::Exit() {
    LearnHouseSetCurrent(nullptr);
    const R0ApplicationServices& game = R0AppServices();
    if (game.PreviousLevelId() == kNeighbourhood) {
        // The marker is set before the level change is requested, so that it is in place for the
        // arrival.
        game.SetArrivalMarkerName(kNeighbourhoodMarker);
        game.ChangeLevel(kNeighbourhood);
    } else {
        game.ChangeLevel(-1);
    }
}

int32_t Init_LearningHouse(LevelInitInfo*) {
    const R0ApplicationServices& game = R0AppServices();
    game.Init_Scene();
    if (ObBase* logic = game.AreaLogicObject()) {
        // Static, because the logic object goes on using the list after this function has
        // returned.
        static ObjectBehaviour list[5];
        list[0] = game.QuestProc;
        list[1] = game.CursorIdleProc;
        list[2] = game.ConsoleKeyProc;
        list[3] = RestartList;
        list[4] = nullptr;
        logic->SetBehaviourList(list);
    }
    auto* house = new (std::nothrow) LearningHouseActivity(GetGlobalTUTREC());
    if (house == nullptr)
        return 0;
    LearnHouseSetCurrent(house);
    // A failed open is logged and the set-up still runs, with its items null.
    if (house->Open(LA_HOUSE_SCREEN, 0, LA_HOUSE_SCREEN_CAPACITY) != 0)
        UtDebugPrint("LearnHouse: the screen 0x%08lX is missing",
                     static_cast<unsigned long>(LA_HOUSE_SCREEN));
    house->SetUp();
    PlaySound(LA_HOUSE_MUSIC);
    return 0;
}

// ---- Events ---------------------------------------------------------------

void LearningHouseActivity::MakeKitFromTile(ObBase* tile) {
    // A leftover kit is freed before the tile is examined, so a null tile leaves no activity at
    // all.
    if (currentActivity != nullptr) {
        UtDebugPrint("LearnHouse: the kit being started existed already");
        delete currentActivity;
        currentActivity = nullptr;
    }
    if (tile == nullptr)
        return;
    auto* kit = new LearnHouseKit;
    kit->pack = U32Of(tile, dkRMLaunchPack);
    kit->packet = U32Of(tile, dkRMLaunchPacket);
    kit->lesson = U32Of(tile, dkRMLaunchLesson);
    kit->previouslyCompleted = U32Of(tile, dkRMPrevCompleted) != 0;
    kit->launchData = StringOf(tile, dkRMActLaunchData);
    kit->platform = U32Of(tile, dkRMLaunchPlatform);
    // The tile object, tile and check mark are borrowed; deleting the kit leaves them alone.
    kit->tileObject = tile;
    for (uint32_t i = 0; i < LA_TILE_COUNT; ++i) {
        if (tiles[i] != nullptr && tiles[i]->GetObject() == tile) {
            kit->tile = tiles[i];
            kit->checkMark = checkMarks[i];
        }
    }
    currentActivity = kit;
}

void LearningHouseActivity::HandleEvent(UiEvent* event) {
    if (event == nullptr || event->kind != UI_EVENT_ITEM || event->item == nullptr)
        return;
    UiItem* item = event->item;
    // The screen's own items (buttons, tiles) keep the toolkit's states and
    // rollover sounds; the page's items are the house's alone.
    if (ui != nullptr && item->GetInterface() == ui)
        U3DInterface::HandleEvent(event);
    int32_t tile = -1;
    for (uint32_t i = 0; i < LA_TILE_COUNT; ++i)
        if (tiles[i] != nullptr && tiles[i] == item)
            tile = int32_t(i);
    if (event->action == UI_EVENT_ENTER || event->action == UI_EVENT_LEAVE) {
        const bool on = event->action == UI_EVENT_ENTER;
        // Entering a tile shows its frame and leaving hides it; the preview does the same with the
        // highlight animation. This happens before the busy test, so rollovers still answer while
        // clicks are ignored.
        if (tile >= 0)
            Show(tileFrames[tile], on);
        else if (item == previewItem)
            Show(highlightAnim, on);
        return;
    }
    // A click is the release of the button over the item.
    if ((event->buttons & 0x2) == 0 || busy)
        return;
    HandleClick(item);
}

bool LearningHouseActivity::HandleClick(UiItem* item) {
    ObPosition* object = item->GetObject();
    // The buttons are matched by item or by object type, so one that FindItem could not find still
    // works. Since item is not null here, a missing button never matches by pointer.
    const uint32_t type = object != nullptr ? object->GetType() : 0;
    if (item == backButton || type == LA_OBJECT_BACK) {
        Exit();
        return true;
    }
    if (item == helpButton || type == LA_OBJECT_HELP) {
        RestartVoicePrompts();
        PlaySound(LA_SOUND_HELP_FIRST + helpIndex);
        // The help lines take turns and start over after LA_HELP_PROMPTS of them, so their sound
        // ids must be consecutive from LA_SOUND_HELP_FIRST.
        helpIndex = (helpIndex + 1) % LA_HELP_PROMPTS;
        return true;
    }
    if (item == scrollLeft || item == scrollRight || type == LA_OBJECT_SCROLL_LEFT ||
        type == LA_OBJECT_SCROLL_RIGHT) {
        const bool left = item == scrollLeft || type == LA_OBJECT_SCROLL_LEFT;
        SnSoundManager::Stop(LA_HOUSE_VOICE_CHANNEL);
        RestartVoicePrompts();
        // SetPage keeps the number within the kits but does not look at lastPage; only the hidden
        // right button holds the child to that limit.
        SetPage(left ? currentPage - 1 : currentPage + 1);
        return true;
    }
    if (item == previewItem) {
        ClickPreview();
        return true;
    }
    for (UiItem* tile : tiles) {
        if (tile == nullptr || tile != item)
            continue;
        PlaySound(LA_SOUND_TILE_CLICK);
        int32_t x = 0, y = 0;
        tile->GetPosition(&x, &y);
        if (previewFrame != nullptr) {
            // The same offset of 15 as the tile's rollover frame, so the two cover the same place.
            previewFrame->SetPosition(x - 15, y - 15);
            previewFrame->SetVisibility(true);
        }
        selectedTile = tile;
        ShowPreview(StringOf(object, dkRMPrevImage));
        const uint32_t voice = ResourceId(kResourcePrefix + Text8(StringOf(object, dkRMLessonVO)));
        // ShowPreview has just made a new item, so the voice has to be attached after it, on each
        // click anew.
        if (previewItem != nullptr && previewItem->GetObject() != nullptr && voice != kNoResource)
            (*previewItem->GetObject())[dkRolloverID] = UtVariant(voice);
        RestartVoicePrompts();
        return true;
    }
    return false;
}

void LearningHouseActivity::ClickPreview() {
    PlaySound(LA_SOUND_PREVIEW_CLICK);
    // The preview exists only after a tile was chosen, and ClearPage drops both together, so a
    // click on the preview has its tile.
    MakeKitFromTile(selectedTile != nullptr ? selectedTile->GetObject() : nullptr);
    forceQuit = false;
    // With shiftComplete on and a shift key held, the lesson is booked as complete without being
    // launched. The return processing is called directly, since no frame procedure was installed
    // to do it.
    if (shiftComplete &&
        (R0KeyboardKeyDown(kVirtualLeftShift) || R0KeyboardKeyDown(kVirtualRightShift))) {
        if (currentActivity != nullptr)
            CompleteLesson(currentActivity->pack, currentActivity->packet, currentActivity->lesson);
        SetPresentEarned();
        OnReturnFromActivity();
        return;
    }
    // From here HandleEvent drops clicks, so a second activity cannot be started on top of this
    // one.
    busy = true;
    Show(waitingItem, true);
    Show(scrollLeft, false);
    Show(scrollRight, false);
    Show(backButton, false);
    Show(helpButton, false);
    // The frame procedure is in place before LaunchKit runs, so the end of the activity finds it
    // waiting.
    if (ObBase* logic = logicObject.Get())
        logic->SetBehaviourList(kWaitForActivity);
    SnSoundManager::Pause(kAllChannels);
    Show(selectedAnim, true);
    StopVoicePrompts();
    if (previewItem != nullptr)
        previewItem->SetCursorInteractive(false);
    // Remembers which item lost its cursor response. ShowPreview and ClearPage clear this pointer
    // when they discard the item.
    disabledItem = previewItem;
    LaunchKit();
}

void LearningHouseActivity::OnSoundEvent(uint32_t code, uint32_t soundId) {
    auto animateScrollRight = [this](int32_t anim) {
        // The button's object need not be an animated one; if it is not, or the button is missing,
        // nothing is animated.
        ObAnim* object =
            scrollRight != nullptr ? dynamic_cast<ObAnim*>(scrollRight->GetObject()) : nullptr;
        if (object != nullptr)
            object->StartAnim(anim, 0.0f, kLoopForever, 1.0f);
    };
    if (code == LA_SOUND_EVENT_ENDED) {
        // Each line that ends starts the next. The first visit runs from the intro to the tiles
        // line, then to the frames line with the tile frames shown, and last come the saved flag
        // and the idle prompts. A new line in the chain needs its own case here, or the chain
        // stops at it.
        switch (soundId) {
        case LA_SOUND_INTRO_TILES:
            PlaySound(LA_SOUND_INTRO_FRAMES);
            ShowTileFrames(true);
            break;
        case LA_SOUND_INTRO_FRAMES:
            if (keeper != nullptr)
                keeper->SetUserValue(UtString(), UtString("LearnHouseIntro"),
                                     UtVariant(uint32_t(1)), -1, false);
            ShowTileFrames(false);
            RestartVoicePrompts();
            break;
        case LA_SOUND_WELCOME_BACK:
            RestartVoicePrompts();
            break;
        case LA_SOUND_INTRO:
            PlaySound(LA_SOUND_INTRO_TILES);
            break;
        case LA_SOUND_NEW_KIT_ARROW:
            if (newKit)
                animateScrollRight(kNewKitArrowAnim);
            newKit = false;
            break;
        case LA_SOUND_NEW_KIT:
            if (newKit) {
                PlaySound(LA_SOUND_NEW_KIT_ARROW);
                animateScrollRight(kNewKitAnnounceAnim);
            }
            break;
        default:
            break;
        }
    } else if (code == LA_SOUND_EVENT_STOPPED &&
               (soundId == LA_SOUND_NEW_KIT || soundId == LA_SOUND_NEW_KIT_ARROW)) {
        // Either new-kit line being cut off, as by a scroll click that stops the voice channel,
        // ends the announcement.
        newKit = false;
    }
}
