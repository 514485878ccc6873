// The application-services table and its defaults: each default does the
// least its callers need.
#include "engine/platform/r0_application.h"

#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_results.h"
#include "engine/util/rs_dict_res.h"

namespace {

UiItem* NoButton(UiEvent*) {
    return nullptr;
}
void NoLevelChange(int32_t) {}
UiItem* NoIconItem(uint32_t, uint32_t, uint32_t, int32_t, bool) {
    return nullptr;
}
UiItem* NoObjectItem(UiInterface*, uint32_t, uint32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}
// Serves both DeveloperFlags and GetAvatarState, so a caller testing a bit, such as 0x4 for
// flying, finds it clear.
uint32_t NoFlags() {
    return 0;
}
int32_t IgnoreSoundEvent(uint32_t, uint32_t, uint16_t, void*, uint32_t) {
    return 0;
}
MpPhysicsModule* NoPhysics() {
    return nullptr;
}
void Nothing() {}
// Shared by the two button animations and TutorialManagerOnUiItemEvent, which have the same
// signature. Giving it an effect would change all three.
void NoItemAnimation(UiItem*) {}
void NoQuestEvent(void*, uint32_t, uint32_t, int32_t, int32_t) {}
void NoQuestUpdate(void*) {}
void NoColor(ObDraw*, int32_t, float, float, float, float) {}
void NoClick(int32_t, int32_t) {}
void NoTutorial(const UtString&, bool, bool) {}
void NoQueue(void*) {}
ObBase* NoAvatar() {
    return nullptr;
}
void NoRespawn(ObBase*) {}
// Answers the avatar's level, experience and experience target alike. A caller that divides by the
// target must therefore allow for 0.
int32_t Zero() {
    return 0;
}
void NoCameraReset(bool, bool) {}
void NoAvatarState(uint32_t, bool) {}
bool NoQuest() {
    return false;
}
void* NoPromptQueue(const uint32_t*, const uint32_t*, int32_t) {
    return nullptr;
}
// The absent level is 0xFFFF, the value EvFrameState also uses for no pending level, and not 0.
uint16_t NoLevel() {
    return 0xFFFF;
}
void NoMarker(const char*) {}
void* NoInstance() {
    return nullptr;
}
ObBase* NoObjectNamed(const char*) {
    return nullptr;
}
// Used for the four behaviour procedures. Behaviour lists are zero-terminated, so a null pointer
// in their place would end a list early, while this one lets the list carry on past it.
int32_t GoOn(ObBase*, uint32_t) {
    return OB_RESULT_GO_ON;
}

// The game's six form types of entry 0, the version of "DaFm" (1.0) for all
// but "AiFm" (0.0). The content rows: items and prompts are dictionary
// records, "PPFm" the content archives' list. The other handlers come with
// the parts that read them. Writable: the resource manager sorts the rows
// it is handed.
RsFormTypeInfo g_levelFormTypes[R0_LEVEL_FORM_TYPE_COUNT] = {
    {RsFourCC("GlFm"), 1, 0, RS_FORM_ELEMENTS, nullptr},
    {RsFourCC("AiFm"), 0, 0, RS_FORM_ELEMENTS, nullptr},
    {RsFourCC("CIFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("CPFm"), 1, 0, RS_FORM_ELEMENTS, RsDictResConvert},
    {RsFourCC("PPFm"), 1, 0, RS_FORM_ELEMENTS, RsArchiveListResConvert},
    {RsFourCC("TkFm"), 1, 0, RS_FORM_ELEMENTS, nullptr},
};

// The values are matched to the struct's fields by position, so their order must follow the
// declaration. Many neighbours share a type, and swapping two of those still compiles.
const R0ApplicationServices kDefaults = {
    NoButton,
    NoLevelChange,
    NoIconItem,
    NoObjectItem,
    NoFlags,
    IgnoreSoundEvent,
    NoPhysics,
    Nothing,
    g_levelFormTypes,
    NoItemAnimation,
    NoItemAnimation,
    NoQuestEvent,
    NoQuestUpdate,
    NoColor,
    NoColor,
    NoClick,
    NoItemAnimation,
    NoTutorial,
    NoQueue,
    NoQueue,
    NoLevel,
    NoMarker,
    NoInstance,
    NoInstance,
    NoObjectNamed,
    NoAvatar,
    GoOn,
    GoOn,
    GoOn,
    GoOn,
    NoAvatar,
    NoRespawn,
    Zero,
    Zero,
    Zero,
    NoFlags,
    NoCameraReset,
    NoAvatarState,
    Nothing,
    NoQuest,
    NoPromptQueue,
};

// Every entry has a default above and is taken below.
static_assert(sizeof(R0ApplicationServices) == 41 * sizeof(void*));

// Starts as a full copy, so calls made before any registration find every entry set. It is defined
// after kDefaults because objects in one source file are initialised in order of definition.
R0ApplicationServices g_services = kDefaults;

// All three parameters share one type, so an entry can only be filled from a field of the same
// signature. It works for the function pointers and for the form type table's pointer alike.
template <typename T> void Take(T& entry, T given, T fallback) {
    entry = given != nullptr ? given : fallback;
}

} // namespace

void EngineSetApplicationServices(const R0ApplicationServices* services) {
    // Each registration starts again from the defaults and does not add to the one before: if a
    // first table sets ChangeLevel and a second leaves it null, the default is back. The table
    // passed in must not be the one in force, because this line overwrites it before it is read.
    g_services = kDefaults;
    if (services == nullptr)
        return;
    const R0ApplicationServices& s = *services;
    R0ApplicationServices& t = g_services;
    const R0ApplicationServices& d = kDefaults;
// One name selects the same field in all three tables. A field missing from the list below would
// keep its default even when the program supplies it.
#define R0_TAKE(entry) Take(t.entry, s.entry, d.entry)
    R0_TAKE(ButtonRolloverHandler);
    R0_TAKE(ChangeLevel);
    R0_TAKE(CreateIconItem);
    R0_TAKE(CreateObjectItem);
    R0_TAKE(DeveloperFlags);
    R0_TAKE(GlobalInputHook);
    R0_TAKE(AppPhysics);
    R0_TAKE(Init_Scene);
    // Only the pointer is copied. The caller's rows must stay alive and writable, and there must
    // be R0_LEVEL_FORM_TYPE_COUNT of them.
    R0_TAKE(LevelFormTypeTable);
    R0_TAKE(PlayButtonUpAnim);
    R0_TAKE(PlayButtonDisabledAnim);
    R0_TAKE(QuestManagerNotifyEvent);
    R0_TAKE(QuestManagerProcessCompletedTasks);
    R0_TAKE(SetModelMaterialColor);
    R0_TAKE(SetModelVertexColor);
    R0_TAKE(TutorialManagerOnClick);
    R0_TAKE(TutorialManagerOnUiItemEvent);
    R0_TAKE(TutorialManagerStartTutorialByName);
    R0_TAKE(VoicePromptQueueStart);
    R0_TAKE(VoicePromptQueueStop);
    R0_TAKE(PreviousLevelId);
    R0_TAKE(SetArrivalMarkerName);
    R0_TAKE(AvatarVoicePromptQueue);
    R0_TAKE(CurrentQuestManager);
    R0_TAKE(FindMarkerObject);
    R0_TAKE(AreaLogicObject);
    R0_TAKE(QuestProc);
    R0_TAKE(CursorIdleProc);
    R0_TAKE(ConsoleKeyProc);
    R0_TAKE(TimedEventProc);
    R0_TAKE(AvatarObject);
    R0_TAKE(AvatarPhysicsRespawn);
    R0_TAKE(AvatarStatusGetLevel);
    R0_TAKE(AvatarStatusGetExperience);
    R0_TAKE(AvatarStatusGetExperienceTarget);
    R0_TAKE(GetAvatarState);
    R0_TAKE(ResetCameraSettings);
    R0_TAKE(SetAvatarState);
    R0_TAKE(UpdateAvatarHeightMapStamp);
    R0_TAKE(QuestManagerHasCurrentQuest);
    R0_TAKE(VoicePromptQueueCreate);
#undef R0_TAKE
}

// The reference is to the live table, so a holder sees the entries change at the next
// registration.
const R0ApplicationServices& R0AppServices() {
    return g_services;
}

// The table is const, but its form type pointer leads to writable rows shared with g_services, so
// a sort of them shows here too.
const R0ApplicationServices& R0AppServiceDefaults() {
    return kDefaults;
}
