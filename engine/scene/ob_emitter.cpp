/*
 * Ties a particle emitter's life to a scene object. The constructor builds the emitter from its
 * record and registers it, Update steps it while the object is on, and the destructor takes it
 * down again. The emitter pointer is shared with the graphics manager, which is given its address,
 * so it can become null while the object lives. Particle callbacks come back through a handle, not
 * an object pointer.
 */
#include "engine/scene/ob_emitter.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_particles.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_ref.h"
#include "engine/util/ut_debug.h"

namespace {

constexpr uint32_t DEFINITION_REFERENCE = 1; // the second resource reference
constexpr float MS_PER_INTERVAL_STEP = 66.66667f;

// The particle system's call: the object travels as its handle, so a
// particle that outlives the object finds nothing to call.
int32_t CallObject(void* handle, R0Particle* particle) {
    // The pointer argument carries a 32-bit handle value and must not be dereferenced. A handle
    // that no longer resolves gives null, which the cast passes on, and the answer 0 lets the
    // particle live.
    ObBase* object = R0HandleResolveObject(uint32_t(reinterpret_cast<uintptr_t>(handle)));
    ObEmitter* owner = dynamic_cast<ObEmitter*>(object);
    if (owner == nullptr || owner->particleCallback == nullptr)
        return 0;
    return owner->particleCallback(owner, particle);
}

} // namespace

ObEmitter::ObEmitter() {
    InitEmitter();
}

ObEmitter::ObEmitter(uint32_t type, void* recordElement, const void* data, void* subList,
                     RsElementCache** entries)
    : ObPosition(type, recordElement, data, subList, entries) {
    // Member initialisers have already set the emitter fields to off and null, so each early
    // failure below leaves a usable object without emitter.
    InitEmitter();
    if (data != nullptr)
        on = (RsReadU16(static_cast<const uint8_t*>(data)) & OB_EMITTER_RECORD_ON) != 0 ? 1 : 0;
    auto* definition =
        static_cast<RsRecord*>(ObFindRecordReference(element, subRecords, DEFINITION_REFERENCE));
    if (definition != nullptr) {
        emitter = R0EmitterCreateFromResource(definition);
        // A failed registration only prints a warning: the object keeps the emitter and still
        // steps and frees it.
        if (emitter == nullptr)
            UtDebugPrint("WARNING: ObEmitter - no particle emitter for object type %lx.\n",
                         static_cast<unsigned long>(typeId));
        else if (GrGraphicsManagerAddEmitter(emitter, &emitter) < 0)
            UtDebugPrint("WARNING: ObEmitter - emitter of object type %lx not registered.\n",
                         static_cast<unsigned long>(typeId));
    }
    if (on != 0) {
        if (R0EmitterReset(emitter) == 0)
            started = 1;
        else
            on = 0;
    }
    // The translation stays; the rotation goes.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            localMatrix.m[row][column] = row == column ? 1.0f : 0.0f;
    // Copied after the rotation is cleared, so the last world matrix starts without rotation too.
    lastWorldMatrix = localMatrix;
}

void ObEmitter::InitEmitter() {
    SetClassBits(ObClassMaskBit(OB_EMITTER));
}

ObEmitter::~ObEmitter() {
    if (emitter == nullptr)
        return;
    R0EmitterKillParticles(emitter);
    // Unregistering comes before the destruction because the manager holds the address of this
    // object's field, which is about to go away.
    GrGraphicsManagerRemoveEmitter(emitter);
    R0EmitterDestroy(emitter);
    emitter = nullptr;
}

int32_t ObEmitter::Update(uint32_t frameArgument) {
    const int32_t result = ObPosition::Update(frameArgument);
    // While the object is off its emitter gets no steps, so existing particles stand still and do
    // not run out.
    if (result != 0 || on == 0 || emitter == nullptr)
        return result;
    const int32_t elapsed = int32_t(EvEventManager::GetMillisecondsDiff());
    if (R0EmitterStep(emitter, GetWorldMatrix(), &scale, elapsed) == R0_EMITTER_FINISHED) {
        // Switched off before Kill, since no member may be touched after it; the return value is a
        // constant for the same reason.
        on = 0;
        Kill(); // the object may be gone now
    }
    return OB_OK;
}

int32_t ObEmitter::SetEmitterOnOff(bool value) {
    if ((on != 0) == value)
        return OB_OK;
    if (!value) {
        on = 0;
        return OB_OK;
    }
    // Switching on again skips the reset, so the emitter carries on from where it stood.
    if (started != 0) {
        on = 1;
        return OB_OK;
    }
    if (R0EmitterReset(emitter) == 0) {
        on = 1;
        started = 1;
    }
    return OB_OK;
}

bool ObEmitter::EmitterIsOn() {
    return on != 0;
}

int32_t ObEmitter::StopEmitting() {
    R0EmitterStop(emitter);
    return OB_OK;
}

int32_t ObEmitter::SetParticleCallback(ObParticleCallback callback) {
    particleCallback = callback;
    if (callback == nullptr)
        R0EmitterSetCallback(emitter, nullptr, nullptr);
    else
        R0EmitterSetCallback(emitter, CallObject,
                             reinterpret_cast<void*>(uintptr_t(ObHandleOf(this))));
    return OB_OK;
}

int32_t ObEmitter::KillParticles() {
    R0EmitterKillParticles(emitter);
    return OB_OK;
}

int32_t ObEmitter::RestartEmitter() {
    const R0EmitterDefinition* definition = R0EmitterGetDefinition(emitter);
    if (definition == nullptr)
        return OB_OK;
    R0EmitterReload(emitter);
    R0EmitterSetRate(emitter, definition->stored.rate);
    return OB_OK;
}

int32_t ObEmitter::SetEmitInterval(float milliseconds) {
    // An interval of 100 ms becomes a step length of about 1.5.
    if (emitter != nullptr)
        emitter->stepLength = milliseconds / MS_PER_INTERVAL_STEP;
    return OB_OK;
}

R0EmitterDefinition* ObEmitter::GetEmitterDefinition() const {
    return R0EmitterGetDefinition(emitter);
}

int32_t ObEmitter::SetEmissionBox(const MpVector3D& size) {
    R0EmitterDefinition* definition = GetEmitterDefinition();
    if (definition == nullptr)
        return OB_ERROR_MISSING;
    definition->stored.movement[0] = size.x;
    definition->stored.movement[1] = size.y;
    definition->stored.movement[2] = size.z;
    return OB_OK;
}
