// Stand-ins of the parts not built yet, grouped by part: each records its
// call (GsStandinReport) and answers the value a test set, else the
// absent value. Whoever builds the real entry point deletes its body here.

#include "game/characters/ch_ai_entity.h"
#include "game/characters/ch_areas.h"
#include "game/characters/ch_characters.h"
#include "game/characters/ch_pets.h"
#include "game/characters/ch_voice_over.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_standin_report.h"

#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_results.h"

#include <new>

// ---- Characters ----

ObBase* GetCharacterAt(int32_t index) {
    // Reported before the index is checked, so a call for a row other than 0 is still recorded.
    GsStandinReport("GetCharacterAt", nullptr, index);
    // A table of one row: the character a test set.
    return index == 0 ? reinterpret_cast<ObBase*>(GsStandinAnswer("GetCharacterAt")) : nullptr;
}

bool GetCharacterPhysicsHeight(ObBase* object, float* height) {
    GsStandinReport("GetCharacterPhysicsHeight", object);
    // The height is optional. It is set to 0 even though the answer is false, so a caller that
    // ignores the result reads a defined value.
    if (height != nullptr)
        *height = 0.0f;
    return false;
}

void CharacterObjectInit(ObBase* object, int32_t argument) {
    GsStandinReport("CharacterObjectInit", object, argument);
}

void CharacterObjectKill(ObBase* object, int32_t argument) {
    GsStandinReport("CharacterObjectKill", object, argument);
}

int32_t CharacterFrameProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CharacterFrameProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t AIUpdateCallback(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("AIUpdateCallback", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

int32_t CharacterIdleProc(ObBase* object, uint32_t frameArgument) {
    GsStandinReport("CharacterIdleProc", object, int32_t(frameArgument));
    return OB_RESULT_GO_ON;
}

// Elements stay as stored.
int32_t AIRecordResConvert(void* element, uint32_t length, const UtEndian*) {
    // Only the element's address and length go into the report; the bytes are neither read nor
    // changed, and 0 is returned for every length.
    GsStandinReport("AIRecordResConvert", element, int32_t(length));
    return 0;
}

void RegisterActionFactories() {
    GsStandinReport("RegisterActionFactories");
}

void InitNPCs(uint32_t npcTableId) {
    GsStandinReport("InitNPCs", nullptr, int32_t(npcTableId));
}

// ---- AI entities ----

AIEntity::AIEntity() {
    GsStandinReport("AIEntity::AIEntity", this);
}

AIEntity::~AIEntity() {
    GsStandinReport("AIEntity::~AIEntity", this);
}

// The template's name is the call's subject (valid while the observer runs).
int32_t AIEntity::SetUpFromTemplate(const char* name) {
    // The subject here is the name, not the entity, so the report doesn't tell which entity was
    // set up.
    GsStandinReport("AIEntity::SetUpFromTemplate", name);
    return int32_t(GsStandinAnswer("AIEntity::SetUpFromTemplate"));
}

int32_t AIEntity::LoadRecord(uint32_t recordId) {
    GsStandinReport("AIEntity::LoadRecord", this, int32_t(recordId));
    // The id -1 is decided first, so an answer set for LoadRecord has no effect on it: 0xFFFFFFFF
    // gives -3008 even when the set answer is 0.
    return recordId == 0xFFFFFFFFu ? -3008 : int32_t(GsStandinAnswer("AIEntity::LoadRecord"));
}

// Keeps a plain pointer: the previous owner isn't deleted here, nor is the current one in the
// destructor, so the object's lifetime stays with others.
void AIEntity::SetOwner(ObBase* object) {
    GsStandinReport("AIEntity::SetOwner", object);
    m_object = object;
}

ObBase* AIEntity::GetOwner() const {
    return m_object;
}

AIGoal* AIEntity::GetTopGoal() {
    GsStandinReport("AIEntity::GetTopGoal", this);
    return reinterpret_cast<AIGoal*>(GsStandinAnswer("AIEntity::GetTopGoal"));
}

void AIEntity::ClearGoals(bool notify) {
    GsStandinReport("AIEntity::ClearGoals", this, notify ? 1 : 0);
}

void AIEntity::PopTopGoal(bool notify) {
    GsStandinReport("AIEntity::PopTopGoal", this, notify ? 1 : 0);
}

void RegisterAIEntity(AIEntity* entity) {
    GsStandinReport("RegisterAIEntity", entity);
}

uint32_t GetAIRecordId(uint32_t typeKey) {
    GsStandinReport("GetAIRecordId", nullptr, int32_t(typeKey));
    // Without a set answer the -1 becomes 0xFFFFFFFF, the "no record" id, which LoadRecord in turn
    // answers with -3008.
    return uint32_t(GsStandinAnswer("GetAIRecordId", -1));
}

// The directive's key is the call's argument.
AIGoal* IssueDirective(AIEntity* entity, uint32_t directiveKey, float, uint32_t) {
    GsStandinReport("IssueDirective", entity, int32_t(directiveKey));
    return reinterpret_cast<AIGoal*>(GsStandinAnswer("IssueDirective"));
}

// ---- Pet manager ----

void CreatePetManager() {
    GsStandinReport("CreatePetManager");
}

ObBase* GetPet(bool create) {
    GsStandinReport("GetPet", nullptr, create ? 1 : 0);
    // The answer is a number turned back into a pointer. The create flag only shows in the report
    // and doesn't change the result.
    return reinterpret_cast<ObBase*>(GsStandinAnswer("GetPet"));
}

int32_t PlacePetNearAvatar(bool instant, bool arg) {
    // Packs both flags into one number: instant is bit 0 and arg is bit 1, so false and true give
    // 2, and both true give 3.
    GsStandinReport("PlacePetNearAvatar", nullptr, (instant ? 1 : 0) | (arg ? 2 : 0));
    // Reads the answer set for GetPet, so both functions agree on whether there is a pet, without
    // a GetPet call being recorded.
    return GsStandinAnswer("GetPet") != 0 ? 0 : -5;
}

void PetFollowAvatar() {
    GsStandinReport("PetFollowAvatar");
}

void TryKickBall() {
    GsStandinReport("TryKickBall");
}

// ---- Pets and characters: arrival ----

void PetStay() {
    GsStandinReport("PetStay");
}

// The type is the call's number; the answer is the character a test set.
ObBase* FindNPC(uint32_t typeId) {
    GsStandinReport("FindNPC", nullptr, int32_t(typeId));
    return reinterpret_cast<ObBase*>(GsStandinAnswer("FindNPC"));
}

// The position is the call's subject (valid while the observer runs).
ObBase* CreateNPC(uint32_t id, MpVector3D position, MpVector3D, int32_t, int32_t, int32_t) {
    GsStandinReport("CreateNPC", &position, int32_t(id));
    return reinterpret_cast<ObBase*>(GsStandinAnswer("CreateNPC"));
}

// ---- Pet house and Zidodor ----

int32_t Init_PetHouse(LevelInitInfo* info) {
    // A null info is allowed and reports level 0, since the level id is read only through a valid
    // pointer.
    GsStandinReport("Init_PetHouse", info, info != nullptr ? info->levelId : 0);
    return 0;
}

int32_t Init_Zidodor(LevelInitInfo* info) {
    GsStandinReport("Init_Zidodor", info, info != nullptr ? info->levelId : 0);
    return 0;
}

// ---- Voice-over display ----

VoiceOverDisplay* CurrentVoiceOverDisplay = nullptr;

void CreateVoiceOverDisplay() {
    GsStandinReport("CreateVoiceOverDisplay");
    // The nothrow form yields null instead of throwing when memory runs out. A new display starts
    // idle through its member defaults.
    GsLevelScoped(&CurrentVoiceOverDisplay, new (std::nothrow) VoiceOverDisplay);
}

void VoiceOverDisplay::Play(uint32_t speaker, uint32_t sound, uint32_t flags) {
    GsStandinReport("VoiceOverDisplay::Play", this, int32_t(sound));
    // An idle sound leaves the current line and its speaker, channel and flag untouched; the call
    // has been recorded by then.
    if (sound == VOICE_OVER_IDLE)
        return;
    m_speaker = speaker;
    m_sound = sound;
    // Only bit 0 counts: flags 3 make the line stoppable, flags 2 don't.
    m_stoppable = (flags & VOICE_OVER_STOPPABLE) != 0;
    m_channel = SnSoundManager::PlayDefault(sound, nullptr);
}

void VoiceOverDisplay::StopVoice() {
    GsStandinReport("VoiceOverDisplay::StopVoice", this);
    // Nothing is stopped when the line was played without the flag, when the display is idle, or
    // when no channel is held (0xFFFF).
    if (!m_stoppable || m_sound == VOICE_OVER_IDLE || m_channel == 0xFFFF)
        return;
    // The channel may have passed to another sound since Play, so its sound id must still match
    // before it is stopped. The fields aren't reset here; OnSoundEvent does that when the stop is
    // reported.
    if (SnSoundManager::IsPlaying(m_channel) && SnSoundManager::GetSoundID(m_channel) == m_sound)
        SnSoundManager::Stop(m_channel);
}

void VoiceOverDisplay::OnSoundEvent(uint32_t event, uint32_t soundId, uint16_t) {
    // Matches by sound id, not by channel. If sound 7 is current, a late end event for sound 5 is
    // ignored and the newer line stays current.
    if ((event == SN_EVENT_STOPPED || event == SN_EVENT_FINISHED) && soundId == m_sound) {
        // Puts the fields back to their member defaults, so IsIdle turns true and a later
        // StopVoice returns early.
        m_sound = VOICE_OVER_IDLE;
        m_speaker = VOICE_OVER_IDLE;
        m_channel = 0xFFFF;
        m_stoppable = false;
    }
}

// ---- Characters and the pet, for the in-world interface ----

void PauseNPCs(int32_t pause, int32_t, int32_t) {
    GsStandinReport("PauseNPCs", nullptr, pause);
}

void PetSitFacingAvatar() {
    GsStandinReport("PetSitFacingAvatar");
}

// ---- The pet, for the photo contents ----

ObBase* GetPetWithAI(bool create) {
    GsStandinReport("GetPetWithAI", nullptr, create ? 1 : 0);
    // Has its own answer, separate from GetPet's: setting one leaves the other unchanged.
    return reinterpret_cast<ObBase*>(GsStandinAnswer("GetPetWithAI"));
}
