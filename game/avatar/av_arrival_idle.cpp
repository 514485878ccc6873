// The avatar while the child does nothing (idle prompts, face fidgets), its
// debug trail and the backpack's gift callback.

#include "game/avatar/av_arrival.h"
#include "game/avatar/av_arrival_local.h"

#include "game/avatar/av_avatar.h"
#include "game/characters/ch_ai_entity.h"
#include "game/creative/cr_inventory.h"
#include "game/shell/gs_engagement.h"
#include "game/shell/gs_object_helpers.h"
#include "game/shell/gs_quest_manager.h"
#include "game/shell/gs_voice_prompts.h"

#include "engine/graphics/r0_debug_draw.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_position.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_random.h"

// Covers the time when the child does nothing, along with the debug trail and gifts from the
// backpack. The face fidgets run as a behaviour procedure that compares the playing animation with
// AvatarAnimTable and moves it on one stage at a time: idle, face-in, looping face, fidget. The
// trail functions share one fixed array, and its count also says whether the log is empty or full.
// The gift callback goes through the engaged character's wishes and lets the quest manager decide
// whether a delivery counts.
uint32_t AvatarNoFidgetBeforeTime = 0;
uint32_t AvatarFaceFidgetDueTime = 0;

namespace {

// ---- Idle prompts ----

struct IdlePrompt {
    uint32_t sound;
    uint32_t delayMs;
};
constexpr IdlePrompt kIdlePrompts[] = {{0x21A0009D, 20000}, {0x21A000A0, 30000}};
constexpr uint32_t kIdleAlternatives[] = {0x21A0009E, 0x21A000A0, 0x21A000A2, 0x21A000A1,
                                          0x21A0009F};
constexpr int32_t kPlaysOnce = 0;

// ---- Face fidgets ----

constexpr uint32_t AnimKey(const char* name) {
    return UtDictKeyConst(name);
}
constexpr uint32_t kFidgets[] = {AnimKey("IdleFaceFidget1"), AnimKey("IdleFaceFidget2"),
                                 AnimKey("IdleFaceFidgetBoy"), AnimKey("IdleFaceFidgetGirl")};
constexpr int32_t kFidgetCount = 4;
constexpr uint32_t kSwimFaceFidget = AnimKey("SwimFaceFidg");
constexpr uint32_t kAnimFinished = 4;
constexpr int32_t kBlendMs = 200;
constexpr int32_t kOnce = 0;
constexpr int32_t kEndless = -1;
// The animation table's entries the fidgets use.
constexpr uint32_t kIdle = 1, kIdleFaceIn = 11, kIdleFace = 12, kSwimIdle = 15, kSwimFaceIn = 18,
                   kSwimFaceIdle = 19, kScubaIdle = 20, kScubaFaceIn = 22, kScubaFaceIdle = 23;

// The next fidget of the rotation (-1: the rotation starts at random), and
// the one chosen last (0 none).
int32_t g_fidgetIndex = -1;
uint32_t g_lastFidget = 0;

// ---- Trail ----

constexpr int32_t kTrailStop = 999;
constexpr float kTrailSpacingSquared = 25.0f;
constexpr float kTrailColour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
// Run-long storage: an area change never takes it away.
MpVector3D g_trail[kTrailStop];
int32_t g_trailCount = AV_TRAIL_NONE;

// ---- Gifts ----

constexpr int32_t kNoSlot = -1;
constexpr int32_t kNoSlotResult = -3;
constexpr int32_t kNoCharacterResult = -5;
constexpr uint32_t kNoItem = 0xFFFFFFFFu;
constexpr uint32_t kDeliveryEvent = UtDictKeyConst("Delivery");
constexpr uint32_t kReactNeg = UtDictKeyConst("ReactNeg");
// The character's refusal gesture, as its AI plays it.
constexpr uint32_t kRefusalDirective =
    UtDictKeyConst("AllProgrammatic_GestureObjectReactionNeg_Default");
constexpr float kRefusalPriority = 2500.0f;
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;

// Gives 0 when the key cannot be read, which the callers treat as nothing playing.
uint32_t CurrentAnimKey(ObAnim* anim) {
    int32_t key = 0;
    return anim->GetAnimKey(&key) == OB_OK ? uint32_t(key) : 0;
}

// Key 0 is refused first, because CurrentAnimKey also gives 0 on failure and an empty table entry
// would otherwise match it.
bool Finished(ObAnim* anim, uint32_t key) {
    return key != 0 && CurrentAnimKey(anim) == key && anim->GetAnimState() == kAnimFinished;
}

void Play(ObAnim* anim, uint32_t key, int32_t loops) {
    if (key != 0)
        PlayAnimByName(anim, key, 0.0f, kBlendMs, loops, 1.0f);
}

// Only the first pick is random; after that the table is walked in order and wraps round. A start
// at 2 gives entries 2, 3, 0, 1, so all four are used before one repeats.
uint32_t NextFidget() {
    if (g_fidgetIndex < 0)
        g_fidgetIndex = UtRand() % kFidgetCount;
    g_lastFidget = kFidgets[g_fidgetIndex];
    g_fidgetIndex = (g_fidgetIndex + 1) % kFidgetCount;
    return g_lastFidget;
}

} // namespace

void ArrivalResetIdleState() {
    AvatarNoFidgetBeforeTime = 0;
    AvatarFaceFidgetDueTime = 0;
    g_fidgetIndex = -1;
    g_lastFidget = 0;
    g_trailCount = AV_TRAIL_NONE;
}

// ---- Idle prompts ----

void StartAvatarIdlePrompts() {
    VoicePromptQueue* queue = AvatarVoicePromptQueue;
    if (queue == nullptr)
        return;
    for (const IdlePrompt& prompt : kIdlePrompts) {
        // The result of Push identifies the new entry, so the alternatives join this prompt and
        // not the other one.
        const int32_t entry = queue->Push(prompt.sound, prompt.delayMs, kPlaysOnce, false);
        // An entry holds five sounds: the last offer is refused.
        for (uint32_t alternative : kIdleAlternatives)
            queue->AddAlternative(alternative, entry);
    }
}

// ---- Face fidgets ----

int32_t AvatarFaceFidgetProc(ObBase* object, uint32_t) {
    auto* anim = dynamic_cast<ObAnim*>(object);
    if (anim == nullptr)
        return OB_RESULT_GO_ON;
    const uint32_t now = EvEventManager::GetMilliseconds();
    const uint32_t* table = AvatarAnimTable;
    // Both times must have passed; both are 0 after a reset, so the first call is already due. The
    // table test keeps the branches below distinct: with equal idle and swim entries, such as the
    // zeros before InitAvatar fills the table, the idle branch would also take the swim case.
    if (now >= AvatarFaceFidgetDueTime && now >= AvatarNoFidgetBeforeTime &&
        table[kIdle] != table[kSwimIdle]) {
        UtDebugPrint("fidget\n");
        // Set before the animation is looked at, so a turn with nothing suitable playing is used
        // up as well. A turn at 50000 makes the next one due at 60000.
        AvatarFaceFidgetDueTime = now + AV_FIDGET_SPACING_MS;
        const uint32_t current = CurrentAnimKey(anim);
        if (current == 0) {
            // Nothing plays: no face to pull.
        } else if (current == table[kIdle]) {
            Play(anim, table[kIdleFaceIn], kOnce);
        } else if (current == table[kSwimIdle]) {
            Play(anim, table[kSwimFaceIn], kOnce);
        } else if (current == table[kScubaIdle]) {
            Play(anim, table[kScubaFaceIn], kOnce);
        } else if (current == table[kIdleFace]) {
            Play(anim, NextFidget(), kOnce);
        } else if (current == table[kSwimFaceIdle]) {
            Play(anim, kSwimFaceFidget, kOnce);
        }
    }
    // Checked on every call, outside the timer, so the looping face follows as soon as the face-in
    // ends instead of up to ten seconds later.
    if (Finished(anim, table[kIdleFaceIn]))
        Play(anim, table[kIdleFace], kEndless);
    else if (Finished(anim, table[kSwimFaceIn]))
        Play(anim, table[kSwimFaceIdle], kEndless);
    else if (Finished(anim, table[kScubaFaceIn]))
        Play(anim, table[kScubaFaceIdle], kEndless);
    return OB_RESULT_GO_ON;
}

// ---- Trail ----

void RecordAvatarTrail(ObPosition* avatar) {
    // A full log holds 1000, which also passes this test, so nothing is written past the array
    // until the log is emptied.
    if (avatar == nullptr || g_trailCount >= kTrailStop)
        return;
    const MpVector3D at = avatar->GetPositionVec(OB_SPACE_WORLD);
    if (g_trailCount < 0) {
        g_trail[0] = at;
        // Measured from the last recorded point, not from the last call, so slow walking still
        // adds up. The squared distance must exceed 25: a move of 3 and 4 on two axes gives
        // exactly 25 and is not recorded.
        g_trailCount = 1;
    } else if (R0Vec3DistanceSquared(&at, &g_trail[g_trailCount - 1]) > kTrailSpacingSquared) {
        g_trail[g_trailCount++] = at;
    }
    if (g_trailCount == kTrailStop) {
        g_trailCount = AV_TRAIL_FULL;
        UtDebugPrint("Trail log data full\n");
    }
}

int32_t DrawAvatarTrail() {
    // The full mark is one more than the points held, so it is turned back into 999 before it
    // serves as an index limit. A full log therefore draws 998 lines.
    const int32_t points = g_trailCount == AV_TRAIL_FULL ? kTrailStop : g_trailCount;
    if (points < 2)
        return 0;
    float saved[4];
    R0DebugGetColor(saved);
    R0DebugSetColor(kTrailColour);
    for (int32_t i = 1; i < points; ++i)
        R0DebugDrawLine(&g_trail[i - 1], &g_trail[i]);
    R0DebugSetColor(saved);
    return points - 1;
}

void ClearAvatarTrail() {
    // Only the count goes back; old points stay in the array and are overwritten by the next
    // recording.
    g_trailCount = AV_TRAIL_NONE;
}

int32_t AvatarTrailCount() {
    return g_trailCount;
}

// ---- Gifts ----

int32_t GiveBackpackItemToNPC(void*, int32_t slot) {
    if (slot == kNoSlot)
        return kNoSlotResult;
    EngagementInterface* engagement = CurrentEngagementInterface;
    ObBase* npc = engagement != nullptr ? engagement->GetCharacter() : nullptr;
    if (npc == nullptr)
        return kNoCharacterResult;
    bool delivered = false;
    // Tries the wishes in order until one is delivered or the list ends with kNoItem. A wish that
    // fails a test only moves the search on to the next.
    for (int32_t i = 0; !delivered; ++i) {
        const uint32_t item = engagement->GetWishedItem(i);
        if (item == kNoItem)
            break;
        if (AvatarInventory == nullptr || AvatarInventory->FindItem(item) < slot)
            continue;
        // The quest manager must accept the delivery before the item leaves the inventory, so a
        // refused gift stays with the child. Without a quest manager nothing can be delivered.
        if (CurrentQuestManager == nullptr ||
            !CurrentQuestManager->NotifyEvent(kDeliveryEvent, item, int32_t(npc->GetType()), -1))
            continue;
        AvatarInventory->RemoveItem(item);
        AvatarInventory->Save();
        engagement->AnswerDelivery();
        delivered = true;
    }
    if (!delivered) {
        PlayAnimByName(npc, kReactNeg, 0.0f, kBlendMs, kOnce, 1.0f);
        IssueDirective(AIEntityOf(npc), kRefusalDirective, kRefusalPriority, kNoTarget);
        engagement->RefuseDelivery(kReactNeg);
    }
    // Completed tasks are processed only after a delivery and before the poll; the poll runs after
    // a refusal too. Both outcomes return 0.
    if (CurrentQuestManager != nullptr) {
        if (delivered)
            CurrentQuestManager->ProcessCompletedTasks();
        CurrentQuestManager->PollTasks();
    }
    return 0;
}
