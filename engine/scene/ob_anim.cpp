// Animated objects: construction, the commands of both tracks and their
// propagation to the children, the model's animations, and the update.
#include "engine/scene/ob_anim.h"

#include "engine/graphics/r0_anim.h"
#include "engine/graphics/r0_model.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim_local.h"
#include "engine/scene/ob_record_read.h"

#include <cmath>

// Animation indexes can differ between models, so starting a child needs its own index for the
// key. The later commands act on what a child already plays.
enum class ObAnim::Reach : uint8_t {
    BY_KEY,   // those with an animation of the track's key, by its index
    SAME_KEY, // those whose track plays the track's key
    ALL,      // every animated child
};

namespace {

// The cast relies on the class bit, which both ObAnim constructors set. Null or an object without
// the bit gives null.
ObAnim* AsAnim(ObBase* object) {
    return object != nullptr && (object->GetClassMask() & ObClassMaskBit(OB_ANIM)) != 0
               ? static_cast<ObAnim*>(object)
               : nullptr;
}

// A finished track that has room to play again is paused.
void CheckFinished(ObAnimTrack* t) {
    if (t->state != OB_ANIM_FINISHED)
        return;
    // A track that finished forwards at 1000 of 1000 has room again once its scale turns negative,
    // since its time is not 0. It is only paused, so Resume is still needed to play it.
    const bool room = t->scale >= 0 ? t->time < t->length : t->time != 0;
    if (t->loops != 0 || room)
        t->state = OB_ANIM_PAUSED;
}

} // namespace

ObAnim::ObAnim() {
    SetClassBits(ObClassMaskBit(OB_ANIM));
    InitAnim(nullptr);
}

ObAnim::ObAnim(uint32_t typeId, void* element, const void* classData, void* subRecords,
               RsElementCache** cacheEntries)
    : ObDraw(typeId, element, classData, subRecords, cacheEntries) {
    SetClassBits(ObClassMaskBit(OB_ANIM));
    InitAnim(static_cast<const uint8_t*>(classData));
}

void ObAnim::InitAnim(const uint8_t* record) {
    // Both tracks get their kind, owner and reset before either is started, so an object built
    // without a record still has usable, empty tracks.
    for (uint8_t kind : {OB_TRACK_MOTION, OB_TRACK_TEXTURE}) {
        tracks[kind].kind = kind;
        tracks[kind].owner = this;
        ObAnimTrackReset(&tracks[kind]);
    }
    if (record == nullptr)
        return;
    for (uint8_t kind : {OB_TRACK_MOTION, OB_TRACK_TEXTURE}) {
        const uint32_t at =
            kind == OB_TRACK_MOTION ? OB_ANIM_RECORD_MOTION_AT : OB_ANIM_RECORD_TEXTURE_AT;
        const int32_t id = int32_t(RsReadU32(record + at));
        if (!R0ModelIsAnimIndexValid(model, id))
            continue;
        // Both propagate switches are still 0 here, so no child is reached. The result is dropped:
        // a record whose time scale is not finite leaves the track reset and the object is still
        // built.
        Start(&tracks[kind], OB_ANIM_STARTING, id, ObRecordFloat(record, at + 4), 0,
              RsReadU16(record + at + 8), ObRecordFloat(record, at + 12));
    }
}

ObAnim::~ObAnim() {
    // Calls ObAnimTrackReset directly because Reset would also reset the children when a propagate
    // switch is on.
    ObAnimTrackReset(&tracks[OB_TRACK_MOTION]);
    ObAnimTrackReset(&tracks[OB_TRACK_TEXTURE]);
}

int32_t ObAnim::Update(uint32_t frameArgument) {
    // Read before UpdateTracks clears the flag, so that the children's attachments are brought up
    // to date once more after the last animated frame and take the final pose.
    const bool wasAnimating = (flags & OB_FLAG_ANIMATING) != 0;
    const int32_t result = ObPosition::Update(frameArgument);
    // An error here leaves the tracks where they were and submits nothing.
    if (result < 0)
        return result;
    UpdateTracks();
    if (wasAnimating || (flags & OB_FLAG_ANIMATING) != 0) {
        // Children aligned by their own bone follow the new pose.
        ObAnimForEachChild(children, [](ObBase* child) {
            if ((child->GetClassMask() & OB_MASK_DRAW) != 0)
                static_cast<ObDraw*>(child)->UpdateBoneAttachment();
        });
    }
    drawnChannels = 0;
    return Submit();
}

int32_t ObAnim::UpdateTracks() {
    flags &= ~OB_FLAG_ANIMATING;
    // Read once, so that both tracks advance by the same time. Paused and finished tracks are
    // handed over too, and ObAnimTrackUpdate has to tell the states apart.
    const uint32_t elapsed = EvEventManager::GetMillisecondsDiff();
    for (ObAnimTrack& track : tracks)
        if (track.state != OB_ANIM_NONE)
            ObAnimTrackUpdate(&track, elapsed);
    return OB_OK;
}

// ---- Propagation ----

template <typename Command>
void ObAnim::Propagate(const ObAnimTrack* track, Reach reach, Command command) {
    // Only direct children are visited here. A command goes deeper when the child's own method
    // propagates in turn, so a child whose switch is off ends the chain below it. What the
    // children's commands return is dropped.
    const bool on = track->kind == OB_TRACK_MOTION ? propagateMotion != 0 : propagateTexture != 0;
    // Without a controller there is no key to match, and only a command for ALL goes on.
    if (!on || (reach != Reach::ALL && track->controller == nullptr))
        return;
    const uint32_t key = reach != Reach::ALL ? track->controller->nameKey : 0;
    const uint8_t kind = track->kind;
    ObAnimForEachChild(children, [&](ObBase* object) {
        ObAnim* child = AsAnim(object);
        if (child == nullptr)
            return;
        int32_t id = 0;
        if (reach == Reach::BY_KEY && child->FindAnimIDByKey(key, &id) != OB_OK)
            return;
        const R0AnimController* own = child->tracks[kind].controller;
        if (reach == Reach::SAME_KEY && (own == nullptr || own->nameKey != key))
            return;
        command(child, &child->tracks[kind], id);
    });
}

int32_t ObAnim::SetPropagate(uint8_t kind, bool on, bool recursive) {
    (kind == OB_TRACK_MOTION ? propagateMotion : propagateTexture) = on ? 1 : 0;
    // The recursion ignores the children's own switches, so propagation can be turned on again
    // below a child that has it off.
    if (recursive)
        ObAnimForEachChild(children, [&](ObBase* object) {
            if (ObAnim* child = AsAnim(object))
                child->SetPropagate(kind, on, true);
        });
    return OB_OK;
}

// ---- Track commands ----

int32_t ObAnim::Start(ObAnimTrack* track, uint8_t state, int32_t id, float fraction, int32_t blend,
                      uint16_t loops, float scale) {
    // elapsed x scale must be a number.
    if (!std::isfinite(scale))
        return OB_ERROR_MISSING;
    // The cast turns a loop count of 0xFFFF into -1, which is OB_ANIM_LOOP_FOREVER. The track must
    // start before Propagate runs, because the key is taken from the track's controller. A failure
    // returns before any child is touched.
    const int32_t result =
        ObAnimTrackStart(track, model, id, state, fraction, blend, int16_t(loops), scale);
    if (result < 0)
        return result;
    Propagate(track, Reach::BY_KEY, [&](ObAnim* child, ObAnimTrack* own, int32_t childId) {
        child->Start(own, state, childId, fraction, blend, loops, scale);
    });
    return OB_OK;
}

int32_t ObAnim::Change(int32_t id, float fraction, int32_t blend, uint16_t loops, float scale) {
    ObAnimTrack* track = &tracks[OB_TRACK_MOTION];
    // With nothing to blend from, the blend time is dropped and StartAnim does the work, including
    // the handing on to the children.
    if (track->state == OB_ANIM_NONE || restartPending != 0)
        return StartAnim(id, fraction, loops, scale);
    if (!std::isfinite(scale))
        return OB_ERROR_MISSING;
    const int32_t result = ObAnimTrackStart(track, model, id, OB_ANIM_STARTING, fraction, blend,
                                            int16_t(loops), scale);
    if (result < 0)
        return result;
    // The children get Change and not Start, so each one decides for itself whether it blends or
    // starts afresh.
    Propagate(track, Reach::BY_KEY, [&](ObAnim* child, ObAnimTrack*, int32_t childId) {
        child->Change(childId, fraction, blend, loops, scale);
    });
    return OB_OK;
}

int32_t ObAnim::Resume(ObAnimTrack* track) {
    // The refusal also skips the propagation, so paused children of a track that is not paused
    // stay paused.
    if (track->state != OB_ANIM_PAUSED)
        return OB_ERROR_ANIM_STATE;
    track->state = OB_ANIM_STARTING;
    ++track->settings;
    Propagate(track, Reach::SAME_KEY,
              [](ObAnim* child, ObAnimTrack* own, int32_t) { child->Resume(own); });
    return OB_OK;
}

// Unlike in Resume, a track that is not running is no error and the command still goes on, so
// children playing the same key stop even when this track is already paused.
int32_t ObAnim::Stop(ObAnimTrack* track) {
    if (track->state == OB_ANIM_STARTING || track->state == OB_ANIM_PLAYING) {
        track->state = OB_ANIM_PAUSED;
        ++track->settings;
    }
    Propagate(track, Reach::SAME_KEY,
              [](ObAnim* child, ObAnimTrack* own, int32_t) { child->Stop(own); });
    return OB_OK;
}

int32_t ObAnim::Reset(ObAnimTrack* track) {
    ObAnimTrackReset(track);
    // Needs no key, so the children are reset whichever animation they play and whether or not
    // this track still has a controller.
    Propagate(track, Reach::ALL,
              [](ObAnim* child, ObAnimTrack* own, int32_t) { child->Reset(own); });
    return OB_OK;
}

int32_t ObAnim::SetOffset(ObAnimTrack* track, float fraction) {
    if (track->state == OB_ANIM_NONE)
        return OB_ERROR_ANIM_STATE;
    // Written as a negated range so that NaN is refused as well.
    if (!(fraction >= 0 && fraction <= 1))
        return OB_ERROR_MISSING;
    // Worked out in double because a float holds whole numbers exactly only up to 16777216. The
    // result is cut to a whole number: 0.25 of 1000 gives 250, and 1 gives the length itself.
    track->time = uint32_t(double(fraction) * track->length);
    ++track->settings;
    CheckFinished(track);
    // The fraction is handed on and not the time, because a child's animation of the same key may
    // have another length.
    Propagate(track, Reach::SAME_KEY,
              [&](ObAnim* child, ObAnimTrack* own, int32_t) { child->SetOffset(own, fraction); });
    return OB_OK;
}

int32_t ObAnim::SetLoops(ObAnimTrack* track, int32_t count) {
    if (track->state == OB_ANIM_NONE)
        return OB_ERROR_ANIM_STATE;
    // Cut to 16 bits, so -1 and 65535 both mean for ever. With 0 the present pass is the last.
    track->loops = int16_t(count);
    CheckFinished(track);
    Propagate(track, Reach::SAME_KEY,
              [&](ObAnim* child, ObAnimTrack* own, int32_t) { child->SetLoops(own, count); });
    return OB_OK;
}

int32_t ObAnim::SetScale(ObAnimTrack* track, float scale) {
    if (track->state == OB_ANIM_NONE)
        return OB_ERROR_ANIM_STATE;
    if (!std::isfinite(scale))
        return OB_ERROR_MISSING;
    // CheckFinished treats 0 as forwards, so a tiny backwards scale such as -0.000005 counts as
    // forwards from here on.
    if (std::fabs(scale) <= 0.00001f)
        scale = 0;
    track->scale = scale;
    CheckFinished(track);
    Propagate(track, Reach::SAME_KEY,
              [&](ObAnim* child, ObAnimTrack* own, int32_t) { child->SetScale(own, scale); });
    return OB_OK;
}

// ---- Getters ----

namespace {

// Shared by the getters of both tracks: a track without animation gives an error and leaves out
// untouched, otherwise the value function picks what is returned.
template <typename T, typename F> int32_t Read(const ObAnimTrack& track, T* out, F value) {
    if (track.state == OB_ANIM_NONE)
        return OB_ERROR_ANIM_STATE;
    *out = value(track);
    return OB_OK;
}

int32_t IdOf(const ObAnimTrack& t) {
    return t.id;
}
int32_t KeyOf(const ObAnimTrack& t) {
    return t.controller != nullptr ? int32_t(t.controller->nameKey) : -1;
}
float OffsetOf(const ObAnimTrack& t) {
    // A length of 0 reads as the start, which avoids dividing by zero.
    return t.length != 0 ? float(double(t.time) / double(t.length)) : 0.0f;
}
int32_t LoopsOf(const ObAnimTrack& t) {
    return t.loops;
}
float ScaleOf(const ObAnimTrack& t) {
    return t.scale;
}

} // namespace

// ---- Motion track ----

uint8_t ObAnim::GetAnimPropagate() {
    return propagateMotion;
}
int32_t ObAnim::SetAnimPropagate(bool on, bool recursive) {
    return SetPropagate(OB_TRACK_MOTION, on, recursive);
}
int32_t ObAnim::GetAnimID(int32_t* out) {
    return Read(tracks[OB_TRACK_MOTION], out, IdOf);
}
int32_t ObAnim::GetAnimKey(int32_t* out) {
    return Read(tracks[OB_TRACK_MOTION], out, KeyOf);
}
int32_t ObAnim::PrepareAnim(int32_t id, float fraction, uint16_t loops, float scale) {
    // The paused state is what Resume asks for, so PrepareAnim followed by ResumeAnim plays the
    // animation.
    return Start(&tracks[OB_TRACK_MOTION], OB_ANIM_PAUSED, id, fraction, 0, loops, scale);
}
int32_t ObAnim::ResetAnim() {
    return Reset(&tracks[OB_TRACK_MOTION]);
}
int32_t ObAnim::GetAnimOffset(float* out) {
    return Read(tracks[OB_TRACK_MOTION], out, OffsetOf);
}
int32_t ObAnim::SetAnimOffset(float fraction) {
    return SetOffset(&tracks[OB_TRACK_MOTION], fraction);
}
int32_t ObAnim::GetAnimLoopCount(int32_t* out) {
    return Read(tracks[OB_TRACK_MOTION], out, LoopsOf);
}
int32_t ObAnim::SetAnimLoopCount(int32_t count) {
    return SetLoops(&tracks[OB_TRACK_MOTION], count);
}
int32_t ObAnim::GetAnimTimeScale(float* out) {
    return Read(tracks[OB_TRACK_MOTION], out, ScaleOf);
}
int32_t ObAnim::SetAnimTimeScale(float scale) {
    return SetScale(&tracks[OB_TRACK_MOTION], scale);
}
uint32_t ObAnim::GetAnimState() {
    // Unlike the getters built on Read, an empty track is no error here and gives OB_ANIM_NONE.
    return tracks[OB_TRACK_MOTION].state;
}
int32_t ObAnim::StartAnim(int32_t id, float fraction, uint16_t loops, float scale) {
    return Start(&tracks[OB_TRACK_MOTION], OB_ANIM_STARTING, id, fraction, 0, loops, scale);
}
int32_t ObAnim::ResumeAnim() {
    return Resume(&tracks[OB_TRACK_MOTION]);
}
int32_t ObAnim::ChangeAnim(int32_t id, float fraction, int32_t blend, uint16_t loops, float scale) {
    // Blending is offered for the motion track only; the start and prepare methods of both tracks
    // pass a blend of 0.
    return Change(id, fraction, blend, loops, scale);
}
int32_t ObAnim::StopAnim() {
    return Stop(&tracks[OB_TRACK_MOTION]);
}

// ---- Texture track ----

uint8_t ObAnim::GetTUVPropagate() {
    return propagateTexture;
}
int32_t ObAnim::SetTUVPropagate(bool on, bool recursive) {
    return SetPropagate(OB_TRACK_TEXTURE, on, recursive);
}
int32_t ObAnim::GetTUVAnimID(int32_t* out) {
    return Read(tracks[OB_TRACK_TEXTURE], out, IdOf);
}
int32_t ObAnim::GetTUVAnimKey(int32_t* out) {
    return Read(tracks[OB_TRACK_TEXTURE], out, KeyOf);
}
int32_t ObAnim::PrepareTUVAnim(int32_t id, float fraction, uint16_t loops, float scale) {
    // The texture methods differ from the motion ones only in the track they hand to the shared
    // commands, so a change to those commands affects both.
    return Start(&tracks[OB_TRACK_TEXTURE], OB_ANIM_PAUSED, id, fraction, 0, loops, scale);
}
int32_t ObAnim::ResetTUVAnim() {
    return Reset(&tracks[OB_TRACK_TEXTURE]);
}
int32_t ObAnim::GetTUVAnimOffset(float* out) {
    return Read(tracks[OB_TRACK_TEXTURE], out, OffsetOf);
}
int32_t ObAnim::SetTUVAnimOffset(float fraction) {
    return SetOffset(&tracks[OB_TRACK_TEXTURE], fraction);
}
int32_t ObAnim::GetTUVAnimLoopCount(int32_t* out) {
    return Read(tracks[OB_TRACK_TEXTURE], out, LoopsOf);
}
int32_t ObAnim::SetTUVAnimLoopCount(int32_t count) {
    return SetLoops(&tracks[OB_TRACK_TEXTURE], count);
}
int32_t ObAnim::GetTUVAnimTimeScale(float* out) {
    return Read(tracks[OB_TRACK_TEXTURE], out, ScaleOf);
}
int32_t ObAnim::SetTUVAnimTimeScale(float scale) {
    return SetScale(&tracks[OB_TRACK_TEXTURE], scale);
}
uint32_t ObAnim::GetTUVAnimState() {
    return tracks[OB_TRACK_TEXTURE].state;
}
int32_t ObAnim::StartTUVAnim(int32_t id, float fraction, uint16_t loops, float scale) {
    return Start(&tracks[OB_TRACK_TEXTURE], OB_ANIM_STARTING, id, fraction, 0, loops, scale);
}
int32_t ObAnim::ResumeTUVAnim() {
    return Resume(&tracks[OB_TRACK_TEXTURE]);
}
int32_t ObAnim::StopTUVAnim() {
    return Stop(&tracks[OB_TRACK_TEXTURE]);
}

// ---- The model's animations ----

int32_t ObAnim::GetAnimCount() {
    return R0ModelGetAnimCount(model);
}

int32_t ObAnim::IsClipAnim(int32_t index, bool* out) {
    if (!R0ModelIsAnimIndexValid(model, index))
        return OB_ERROR_NOT_FOUND;
    const int32_t kind = model->controllers[index]->kind;
    *out = kind >= 5 && kind <= R0_ANIM_CLIP;
    return OB_OK;
}

// Propagate calls this on a child to turn the key into the child's own index. On failure out
// becomes -1, whereas the FindAnimID overloads leave it untouched.
int32_t ObAnim::FindAnimIDByKey(uint32_t key, int32_t* out) {
    const int32_t index = R0ModelFindAnimByKey(model, key);
    *out = index < 0 ? -1 : index;
    return index < 0 ? OB_ERROR_NOT_FOUND : OB_OK;
}

int32_t ObAnim::FindAnimID(const UtString& name, int32_t* out) {
    // The characters given to the model belong to this local copy, which lives until the search is
    // done.
    UtString copy(name);
    const int32_t index = R0ModelFindAnim(model, UtStrGetChars(copy.Buffer()));
    if (index < 0)
        return OB_ERROR_NOT_FOUND;
    *out = index;
    return OB_OK;
}

int32_t ObAnim::FindAnimID(int32_t number, int32_t* out) {
    // The number is already an index, so only its validity for this model is checked.
    if (!R0ModelIsAnimIndexValid(model, number))
        return OB_ERROR_NOT_FOUND;
    *out = number;
    return OB_OK;
}
