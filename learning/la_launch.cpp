// Starting a learning house activity, the interconnect protocol with the
// learning-game launcher, the wait for the activity's end and the return
// processing.
#include "learning/la_launch.h"

#include "engine/graphics/ui_item.h"
#include "engine/host/host_child.h"
#include "engine/host/host_desktop.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_child.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/r0_linkage.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/r0_thread.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_data.h"
#include "engine/util/ut_data_keyed.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_dict.h"
#include "engine/util/ut_variant.h"
#include "learning/cm_activity_info.h"
#include "learning/la_flash_activity.h"
#include "learning/la_learning_house.h"
#include "learning/qv_user.h"
#include "learning/tr_message_codec.h"
#include "learning/tr_tutrec.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint16_t kAllChannels = 0xFFFF;
constexpr const char* kCurriculum = "Curriculum";
constexpr const char* kPresentPath = "Learning Activities:EarnedPresent";
constexpr const char* kPresentKey = "EarnedPresent";
constexpr uint32_t kDefaultContentLoc = 0x40000001;

UtKeyId K(const char* name) {
    return UtDictKeyFromName(name);
}

// An integer value of a record: an unsigned or signed entry, else 0.
int64_t IntegerOf(const UtVariant& value) {
    // Both integer types widen to 64 bits, so an unsigned 4294967295 stays positive and a signed
    // -1 stays -1. An entry of another type counts as 0.
    if (value.GetType() == UT_TYPE_ULONG)
        return value.GetU32Const();
    if (value.GetType() == UT_TYPE_SLONG)
        return value.GetS32Const();
    return 0;
}

std::string Text8(const UtString& text) {
    UtString copy(text);
    const char* chars = UtStrGetChars(copy.Buffer());
    // The length is passed explicitly, so a zero byte inside the text does not cut it short. A
    // null pointer gives an empty string, because std::string must not be built from null.
    return chars != nullptr ? std::string(chars, UtStrGetLength(copy.Buffer())) : std::string();
}

std::string Formatted(const char* format, uint32_t number) {
    // snprintf cuts the result to 63 characters. The number goes through int to match the %d of
    // the formats: "KitComplete%d" with 3 gives "KitComplete3".
    char text[64];
    std::snprintf(text, sizeof text, format, int(number));
    return text;
}

UtString ReadConfigText(const char* section, const char* key) {
    const UtString empty;
    UtString out;
    // The result of the read is not passed on, so a caller cannot tell a missing key from an empty
    // value.
    R0ConfigReadString(UtString(section), UtString(key), &empty, &out);
    return out;
}

bool SetCurriculumValue(TUTREC* keeper, const std::string& key, uint32_t value) {
    return keeper->SetUserValue(UtString(kCurriculum), UtString(key.c_str()), UtVariant(value), -1,
                                false);
}

int64_t GetCurriculumValue(TUTREC* keeper, const char* key) {
    UtVariant value;
    // A value that was never written reads as 0, so a counter needs no setup: the first finished
    // kit reads 0 and writes 1.
    if (!keeper->GetUserValue(UtString(kCurriculum), UtString(key), value, -1, false))
        return 0;
    return IntegerOf(value);
}

// The present a learning game booked into the child's record.
bool EarnedPresent(TUTREC* keeper) {
    // The present is read from the current user's record, so ReopenUser has to bring the child
    // back before the return processing asks for it. No user, no entry and a stored 0 all mean no
    // present.
    QVUser* child = keeper->GetCurrentUser();
    if (child == nullptr)
        return false;
    UtStrFixed<256> app;
    keeper->GetAppName(&app);
    UtVariant value;
    if (!child->GetProductData(app, UtString(kPresentPath), K(kPresentKey), value, -1))
        return false;
    return IntegerOf(value) != 0;
}

void PlaySound(uint32_t soundId) {
    SnSoundManager::PlayDefault(soundId, nullptr);
}

void Show(UiItem* item, bool on) {
    // Null is accepted because items may be absent, such as the check mark of a kit.
    if (item != nullptr)
        item->SetVisibility(on);
}

} // namespace

// Process-wide state, zeroed at the first call. It holds the launcher's process id and takes the
// finished and force-quit flags when no learning house exists to receive them.
LearnHouseProcessFlags& LearnHouseProcessState() {
    static LearnHouseProcessFlags flags{};
    return flags;
}

// Writes the launch parameters as a Lingo property list, with the texts passed through
// TrLingoQuote and the numbers as signed 32-bit decimals. A content location of 0x40000001 becomes
// "#ContentLoc: 1073741825", and a window of (0, 0, 800, 600) ends the list with "#left:0, #top:0,
// #right:800, #bottom:600]". A null out does nothing.
void LaBuildPropertyList(const UtString& launchData, uint32_t pack, uint32_t packet,
                         uint32_t lesson, const UtString& userName, const UtString& activitiesPath,
                         const UtString& contentSubPath, uint32_t contentLoc,
                         const LaWindowRect& window, UtString* out) {
    if (out == nullptr)
        return;
    auto number = [](uint32_t value) { return std::to_string(int32_t(value)); };
    auto signedNumber = [](int32_t value) { return std::to_string(value); };
    std::string list = "[#LaunchPath: " + TrLingoQuote(launchData) + ", #pack:" + number(pack) +
                       ", #packet:" + number(packet) + ", #lesson:" + number(lesson) + ", ";
    list += "#user: " + TrLingoQuote(userName) + ", ";
    list += "#LearningActivitiesPath: " + TrLingoQuote(activitiesPath) + ", ";
    list += "#ContentSubPath: " + TrLingoQuote(contentSubPath) + ", ";
    list += "#ContentLoc: " + number(contentLoc) + ", ";
    list += "#left:" + signedNumber(window.left) + ", #top:" + signedNumber(window.top) +
            ", #right:" + signedNumber(window.right) + ", #bottom:" + signedNumber(window.bottom) +
            "]";
    *out = UtString(list.c_str(), R0_TEXT_ANSI);
}

// Receives the launcher's messages. An end or a force quit is merely noted in flags here; the
// return processing runs later in LearnHouseFrameProc, which polls the house's finished flag. The
// result is 0 for every message.
int32_t LearnHouseInterconCallback(int32_t type, int32_t message, const char* data,
                                   int32_t length) {
    // The data may come without a terminating zero: at most length bytes.
    std::string content;
    if (data != nullptr && length > 0) {
        int32_t n = 0;
        while (n < length && data[n] != '\0')
            ++n;
        content.assign(data, size_t(n));
    }
    UtDebugPrint("InterCon type: %d msg# %d Content: %s len: %d", type, message, content.c_str(),
                 length);
    if (type != LA_LINK_TYPE)
        return 0;
    LearningHouseActivity* house = LearnHouseGetCurrent();
    LearnHouseProcessFlags& process = LearnHouseProcessState();
    switch (message) {
    case LA_LINK_GAME_ENDED:
        // Ends the registration made in LaunchExternalGame. The failure path there unregisters by
        // itself, since this message then never comes.
        R0LinkageUnregister();
        if (house != nullptr)
            house->SetFinished(true);
        else
            process.finished = true;
        break;
    case LA_LINK_PREPARE_SHUTDOWN:
    case LA_LINK_PREPARE_FORCE_QUIT:
        // Both shutdown messages share the steps below; a force quit also leaves a flag that makes
        // LearnHouseFrameProc stop after the return processing. Neither sets the finished flag,
        // which waits for LA_LINK_GAME_ENDED.
        if (message == LA_LINK_PREPARE_FORCE_QUIT) {
            if (house != nullptr)
                house->SetForceQuit(true);
            else
                process.forceQuit = true;
        }
        // Takes back the binding to the launcher made at its first movie, shows the game's own
        // window and restores the pacing. The answer is posted last, so the launcher hears it once
        // the game is in front again.
        R0SystemBindApplication(0);
        R0ShowProcessWindow(HostProcessCurrentId());
        EvEventManager::SetFrameRate(LA_DEFAULT_FRAME_RATE);
        R0LinkagePost(LA_LINK_SHUTDOWN_ANSWER, LA_LINK_SHUTDOWN_TEXT, LA_LINK_SHUTDOWN_LENGTH);
        break;
    case LA_LINK_FIRST_MOVIE:
        UtDebugPrint("Projector the first movie start");
        // The launcher was started with R0_LAUNCH_BIND_LATER, so the switch to its process happens
        // here, when it has something to show. The id is the one LaunchExternalGame stored.
        R0SystemBindApplication(process.launcherProcessId);
        R0ShowProcessWindow(process.launcherProcessId);
        break;
    default:
        break;
    }
    return 0;
}

// Polls for the end of an activity and runs the return in a fixed order: the house's controls, the
// child's record, then the present and the progress, which are read from that record.
int32_t LearnHouseFrameProc(ObBase*, uint32_t) {
    LearningHouseActivity* house = LearnHouseGetCurrent();
    if (house == nullptr || !house->IsFinished())
        return OB_RESULT_GO_ON;
    UtDebugPrint("Exitting Learning App");
    // Cleared first, so one reported end is processed once and not again in the next frame.
    house->SetFinished(false);
    house->OnActivityEnd();
    house->ReopenUser();
    house->OnReturnFromActivity();
    // A force quit leaves before the sound is resumed.
    if (house->IsForceQuit())
        return OB_RESULT_STOP;
    SnSoundManager::Resume(kAllChannels);
    return OB_RESULT_GO_ON;
}

// ---- The launch ----------------------------------------------------------

void LearningHouseActivity::LaunchKit() {
    // Chooses the launcher by the platform of the current kit, which must have been made
    // beforehand. Each refusal here sets finished, so the frame procedure cleans up as after a
    // real end.
    LearnHouseKit* kit = currentActivity;
    if (kit == nullptr) {
        // Nothing starts, so nothing would ever end the wait.
        UtDebugPrint("mCurActivity doesn't exist!");
        finished = true;
        return;
    }
    kit->activitiesPath = ReadConfigText("R0Loc", "DynamicPath1");
    if (kit->platform == K("Director")) {
        LaunchExternalGame();
    } else if (kit->platform == K("Flash")) {
        LaunchFlashActivity();
    } else {
        UtDebugPrint("Error starting activity %s", Text8(kit->launchData).c_str());
        // startFailed keeps OnReturnFromActivity from looking for a present; finished still lets
        // it delete the kit and return the house to idle.
        kit->startFailed = true;
        finished = true;
    }
}

void LearningHouseActivity::LaunchFlashActivity() {
    LearnHouseKit* kit = currentActivity;
    if (kit == nullptr || keeper == nullptr)
        return;
    // The name is kept for ReopenUser, which opens the child's record by it when the activity
    // ends.
    keeper->GetUserName(&userName);
    keeper->FlushUsers();
    EvEventManager::SetFrameRate(LA_ACTIVITY_FRAME_RATE);
    CMActivityInfo info;
    // The selection narrows from pack to packet to lesson and stops at the first refusal.
    // FindActivityInfo takes no keys of its own, so it has to come after the three selections.
    const bool found = keeper->SelectPack(kit->pack) && keeper->SelectPacket(kit->packet, true) &&
                       keeper->SelectLesson(int32_t(kit->lesson)) &&
                       keeper->FindActivityInfo(&info);
    if (!found || !StartLearningActivity(keeper, info, false)) {
        UtDebugPrint("Error starting activity %s", Text8(kit->launchData).c_str());
        // Nothing will report an end: the house goes back to idle at the
        // next frame.
        EvEventManager::SetFrameRate(LA_DEFAULT_FRAME_RATE);
        kit->startFailed = true;
        finished = true;
    }
}

void LearningHouseActivity::LaunchExternalGame() {
    LearnHouseKit* kit = currentActivity;
    if (kit == nullptr || keeper == nullptr)
        return;
    // 1. The window, the child, a flush.
    HostRect rect{0, 0, 0, 0};
    HostDesktopGetRect(R0SystemGetState()->mainWindow, &rect);
    // Must happen while the child is still the current user: step 3 opens an empty name in its
    // place, and ReopenUser needs this one to come back. The flush writes the records out before
    // the launcher opens them.
    keeper->GetUserName(&userName);
    keeper->FlushUsers();

    // 2. The property list.
    uint32_t contentLoc = kDefaultContentLoc;
    // The default is both passed to the read and preset in the variable, so it also holds if the
    // read leaves the variable untouched.
    R0ConfigReadInt(UtString(TR_SECTION), UtString("ContentLoc"), kDefaultContentLoc, &contentLoc);
    UtString list;
    LaBuildPropertyList(kit->launchData, kit->pack, kit->packet, kit->lesson, userName,
                        kit->activitiesPath, ReadConfigText(TR_SECTION, "ContentSubPath"),
                        contentLoc, {rect.left, rect.top, rect.right, rect.bottom}, &list);

    // 3. The launcher opens the records itself.
    keeper->OpenUser(UtString(), true, false, false);

    // 4. Pacing and the registration.
    EvEventManager::SetFrameRate(LA_ACTIVITY_FRAME_RATE);
    const std::string text = Text8(list);
    // The registration comes before the program start, so the linkage already exists when the
    // launcher comes up. The length counts the bytes without the terminating zero, and a negative
    // result means failure.
    const bool registered = R0LinkageRegister(LA_LINKAGE_APPLICATION, LearnHouseInterconCallback,
                                              text.c_str(), int32_t(text.size())) >= 0;
    // Cleared before the launcher starts: a leftover flag would end the new activity in the next
    // frame, and clearing it later could wipe out the launcher's own report.
    finished = false;

    // 5. The launcher.
    uint32_t process = 0;
    if (registered)
        process = R0LaunchProgram(LA_LAUNCHER_PROGRAM, LA_LAUNCHER_LOCATION, nullptr,
                                  R0_LAUNCH_BIND_LATER);
    // Kept for the first-movie message, which binds the game to this process. A failed
    // registration skips the launch and leaves 0, so both failures share the branch below.
    LearnHouseProcessState().launcherProcessId = process;
    if (process == 0) {
        UtDebugPrint("Error starting activity %s", Text8(kit->launchData).c_str());
        // No launcher will ever send its end: back to idle at the next frame.
        if (registered)
            R0LinkageUnregister();
        EvEventManager::SetFrameRate(LA_DEFAULT_FRAME_RATE);
        kit->startFailed = true;
        // The return is also needed after a failure, because its ReopenUser brings back the
        // child's record given up in step 3.
        finished = true;
    }
}

// ---- The return ----------------------------------------------------------

void LearningHouseActivity::OnActivityEnd() {
    RestartVoicePrompts();
    if (disabledItem != nullptr)
        disabledItem->SetCursorInteractive(true);
}

void LearningHouseActivity::ReopenUser() {
    if (keeper == nullptr)
        return;
    const UtString empty;
    // The empty name is opened first, as in LaunchExternalGame, so the child's record is opened
    // anew and not taken as already current.
    keeper->OpenUser(empty, true, false, false);
    bool open = keeper->OpenUser(userName, true, false, false);
    // The launcher may still hold the record's in-use marker.
    for (uint32_t retry = 0; !open && retry < LA_REOPEN_RETRIES; ++retry) {
        // Sleeps on the calling thread, so the game stands still meanwhile, for at most
        // LA_REOPEN_RETRIES times LA_REOPEN_SLEEP_MS.
        R0Sleep(LA_REOPEN_SLEEP_MS);
        open = keeper->OpenUser(userName, true, false, false);
    }
    if (open)
        return;
    // The last attempt differs from the earlier ones in its third argument alone. Its outcome goes
    // into the name of the key, as 1 or 0, while the stored value is 0 either way.
    const bool kept = keeper->OpenUser(userName, true, true, false);
    char key[64];
    std::snprintf(key, sizeof key, LA_REOPEN_FAIL_KEY, kept ? 1 : 0);
    keeper->SetUserValue(UtString(LA_REOPEN_FAIL_PATH), UtString(key), UtVariant(int32_t(0)), -1,
                         false);
    if (!kept)
        UtDebugPrint("Problem restoring user file");
}

void LearningHouseActivity::OnReturnFromActivity() {
    // 1. Back to idle.
    busy = false;
    Show(selectedAnim, false);
    Show(waitingItem, false);
    ShowTileFrames(false);
    Show(backButton, true);
    Show(helpButton, true);
    UpdateScrollButtons();

    LearnHouseKit* kit = currentActivity;
    // A start that failed played nothing: a present read now would be an
    // old one.
    if (kit != nullptr && !kit->startFailed && keeper != nullptr) {
        // 2. The present.
        if (!EarnedPresent(keeper)) {
            PlaySound(LA_SOUND_NO_PRESENT);
        } else {
            // 3. The lesson.
            AddRewardItem();
            Show(kit->checkMark, true);
            // A replayed lesson does not raise the count. With 6 lessons on the page and 5 done, a
            // first success makes 6 and finishes the kit; a later replay reaches ReturnKitProgress
            // again, where the kit's state prevents a second count.
            if (!kit->previouslyCompleted) {
                ++completedOnPage;
                if (kit->tileObject != nullptr)
                    (*kit->tileObject)[dkRMPrevCompleted] = UtVariant(uint32_t(1));
            }
            // 4. The kit.
            if (completedOnPage < lessonsOnPage)
                PlaySound(LA_SOUND_LESSON_DONE);
            else
                ReturnKitProgress(R0AppServices().QuestManagerHasCurrentQuest());
            // 5. The quest system.
            R0AppServices().QuestManagerNotifyEvent(R0AppServices().CurrentQuestManager(),
                                                    K("LearningGame"), K("Any"), 0, 0);
        }
    }
    // 6.
    delete kit;
    // The kit was owned by the house and is gone now, so the pointer must not survive it.
    // AddRewardItem and ReturnKitProgress read the pack from it and therefore run earlier.
    currentActivity = nullptr;
}

void LearningHouseActivity::ReturnKitProgress(bool quest) {
    const uint32_t pack = currentActivity != nullptr ? currentActivity->pack : currentPage;
    SetCurriculumValue(keeper, Formatted("KitComplete%d", pack), 1);
    SetCurriculumValue(keeper, Formatted("PackComplete%d", pack), 1);
    SetCurriculumValue(keeper, "NewestSuperGem", pack);
    keeper->SetUserValue(UtString(), UtString("LearnHouseIntro"), UtVariant(uint32_t(1)), -1,
                         false);
    // Pages count from 1 and the states from 0, so page 3 is kitStates[2]; the clamp keeps the
    // index in range. The reference makes the assignments below change the array itself.
    const uint32_t page = LaClampKit(currentPage);
    uint8_t& state = kitStates[page - 1];
    if (page > 5) {
        // Finishing a page above 5 completes the whole set. The flag lets this count once; later
        // returns just play a sound. This branch leaves LastKitLaunched and the kit icon alone.
        if (!allKitsComplete) {
            state = LA_KIT_COMPLETE;
            const uint32_t n = uint32_t(GetCurriculumValue(keeper, "NumKitsComplete"));
            SetCurriculumValue(keeper, "NumKitsComplete", n + 1);
            kitsCompleted = n + 1;
            allKitsComplete = true;
            PlaySound(LA_SOUND_KITS_ALL_DONE);
        } else {
            PlaySound(LA_SOUND_HELP_FIRST + 2);
        }
        return;
    }
    if (allKitsComplete) {
        PlaySound(LA_SOUND_HELP_FIRST + 2);
        return;
    }
    // Guards the counter: a kit already complete skips to the icon selection at the end.
    if (state != LA_KIT_COMPLETE) {
        state = LA_KIT_COMPLETE;
        const int64_t n = GetCurriculumValue(keeper, "NumKitsComplete");
        SetCurriculumValue(keeper, "NumKitsComplete", uint32_t(n + 1));
        kitsCompleted = uint32_t(n + 1);
        // With pages counted from 1, kitStates[page] is the following kit: page 3 opens kit 4. The
        // test keeps the last kit from writing past the array.
        if (page < LA_KIT_LAST)
            kitStates[page] = LA_KIT_CURRENT;
        const int64_t level = R0AppServices().AvatarStatusGetLevel();
        int64_t kit = currentKit;
        // n is the count before this kit. With n = 2 and no quest, level 3 moves on to kit 4 and
        // another level keeps the current kit. With a quest the kit is the smaller of level and n
        // + 2: level 3 gives 3, level 5 gives 4.
        if (!quest) {
            if (level == n + 1)
                kit = n + 2;
        } else {
            kit = level < n + 2 ? level : n + 2;
        }
        currentKit = LaClampKit(kit);
        lastPage = currentKit;
        SetCurriculumValue(keeper, "LastKitLaunched", currentKit);
        // A kit beyond the page on show is announced as new. From page 3, lastPage 4 sets newKit,
        // while lastPage 3 leaves it off and plays the quest or the all-done sound.
        if (currentPage < lastPage) {
            newKit = true;
            PlaySound(LA_SOUND_NEW_KIT);
        } else {
            newKit = false;
            PlaySound(quest ? LA_SOUND_QUEST_KIT : LA_SOUND_KITS_ALL_DONE);
        }
    }
    SelectKitIcon(currentPage);
}

void LearningHouseActivity::AddRewardItem() {
    if (keeper == nullptr || currentActivity == nullptr)
        return;
    const UtString empty, name("RewardItems");
    UtVariant stored;
    UtData rewards;
    // A missing value or one of another type leaves the table empty, so the list starts over with
    // this reward.
    if (keeper->GetUserValue(empty, name, stored, -1, false) && stored.GetType() == UT_TYPE_UTDATA)
        rewards = stored.GetUtData();
    // The row count is the index just past the last row, so the reward is appended: with 2 rows it
    // goes to row 2. Levels count from 0, so pack 3 is stored as level 2. The whole table is then
    // written back.
    const int32_t row = int32_t(rewards.GetRowCount(nullptr));
    const int32_t level = int32_t(currentActivity->pack) - 1;
    UtDataSetS32(&rewards, nullptr, K("Level"), &level, row);
    keeper->SetUserValue(empty, name, UtVariant(rewards), -1, false);
}

// Books a lesson as won without playing it: it connects the activity, opens a round, reports
// success on the first question's skill and closes the round. A lesson that cannot be selected,
// connected or read leaves no result.
void LearningHouseActivity::CompleteLesson(uint32_t pack, uint32_t packet, uint32_t lesson) {
    if (keeper == nullptr)
        return;
    CMActivityInfo info;
    if (!keeper->SelectPack(pack) || !keeper->SelectPacket(packet, true) ||
        !keeper->SelectLesson(int32_t(lesson)) || !keeper->FindActivityInfo(&info)) {
        UtDebugPrint("Content could not be retrieved for %d:%d:%d, no records generated.",
                     int(pack), int(packet), int(lesson));
        return;
    }
    // Nothing plays here, so no callback or window is given. Each path after a successful
    // connection must disconnect it again.
    CMActivityConnection* connection = keeper->ConnectActivity(info, nullptr, nullptr);
    if (connection == nullptr) {
        UtDebugPrint("CompleteLesson: no lesson to connect for %d:%d:%d", int(pack), int(packet),
                     int(lesson));
        return;
    }
    keeper->BeginRound(connection);
    int32_t count = 1;
    UtData* content = keeper->GetContentForCaller(connection, &count, false);
    UtDict* questions = nullptr;
    if (content != nullptr && count > 0) {
        // The content can hold its questions under one of three names; the first container found
        // is used.
        for (const char* name : {"tsMCContent", "tsSeqContent", "tsBasicContent"}) {
            questions = content->GetSubContainer(nullptr, UtString(name));
            if (questions != nullptr)
                break;
        }
    }
    const UtString* skill = questions != nullptr
                                ? UtDataGetStringPtr(content, questions, K("SkillAddress"), 0)
                                : nullptr;
    if (skill == nullptr) {
        UtDebugPrint("Content could not be retrieved for %d:%d:%d, no records generated.",
                     int(pack), int(packet), int(lesson));
        // Disconnects without ending the round, so no success is reported for a lesson without a
        // skill address.
        keeper->DisconnectActivity(connection);
        return;
    }
    // A copy, because skill points into the content table and the keeper is called again below. A
    // missing level or sub-level is reported as 0.
    const UtString address(*skill);
    const uint32_t* level = UtDataGetU32Ptr(content, questions, K("Level"), 0);
    const uint32_t* subLevel = UtDataGetU32Ptr(content, questions, K("SubLevelID"), 0);
    keeper->SetResultSuccess(connection, address, level != nullptr ? int32_t(*level) : 0,
                             subLevel != nullptr ? *subLevel : 0);
    keeper->EndRoundWithResult(connection, true);
    keeper->DisconnectActivity(connection);
}

void LearningHouseActivity::CompletePage() {
    // The lesson count depends on the selection, so pack and packet 1 are chosen first.
    if (keeper == nullptr || !keeper->SelectPack(currentPage) || !keeper->SelectPacket(1, true))
        return;
    const uint32_t count = keeper->GetLessonCount();
    // Capped at the number of tiles, since each lesson uses its own tile: lesson 1 is tiles[0].
    const uint32_t lessons = count < LA_TILE_COUNT ? count : LA_TILE_COUNT;
    for (uint32_t i = 1; i <= lessons; ++i) {
        UiItem* tile = tiles[i - 1];
        // Each lesson needs a fresh kit, because OnReturnFromActivity deletes the current one. The
        // present is set between the two, as the return processing reads it to decide whether the
        // lesson counts.
        MakeKitFromTile(tile != nullptr ? tile->GetObject() : nullptr);
        CompleteLesson(currentPage, 1, i);
        SetPresentEarned();
        OnReturnFromActivity();
    }
}
