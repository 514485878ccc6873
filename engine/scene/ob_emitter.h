// Emitter objects: a positioned object that owns one particle emitter,
// switches it on and off, steps it every frame at its place and kills
// itself once a one-shot emitter has finished.
//
// The emitter is made from the definition record of the object record's
// second resource reference and registered with the graphics manager. At
// a level switch the graphics manager destroys the emitters registered in
// its main context before the objects go; it then clears the object's
// emitter, so the object never frees it a second time. Emitters carry no
// orientation: the object keeps only the translation of its record's
// matrix.
#pragma once

#include "engine/scene/ob_position.h"

#include <cstdint>

struct R0Emitter;
struct R0EmitterDefinition;
struct R0Particle;
class ObEmitter;

// Called for every particle of the object's emitter while it is updated:
// an answer other than 0 kills the particle.
using ObParticleCallback = int32_t (*)(ObEmitter* object, R0Particle* particle);

// The instance record's flag that switches the emitter on.
constexpr uint16_t OB_EMITTER_RECORD_ON = 0x200;

class ObEmitter : public ObPosition {
  public:
    // Off, without emitter.
    ObEmitter();
    // From the record as ObPosition takes it: on from the record's flags;
    // the emitter from the second reference's definition, registered; when
    // on, it is reset (a failure switches it off, success marks it
    // started).
    ObEmitter(uint32_t typeId, void* element, const void* classData, void* subRecords,
              RsElementCache** cacheEntries);
    // Kills its particles, unregisters and frees the emitter (unless the
    // graphics manager has destroyed it already).
    ~ObEmitter() override;
    uint32_t GetClass() const override { return OB_EMITTER; }
    // ObPosition's update; when that gives 0 and the emitter is on, the
    // emitter steps by the frame's milliseconds at the world matrix and the
    // object's scale. A one-shot emitter that has finished switches off and
    // kills the object. Any result of the positioned update other than 0 is
    // returned without a step.
    int32_t Update(uint32_t frameArgument) override;

    // The same state: 0. Off: off. On: an emitter started before is only
    // switched on; else it is reset first, and stays off when the reset
    // fails (no emitter, or no particle type). 0.
    virtual int32_t SetEmitterOnOff(bool on);
    virtual bool EmitterIsOn();
    // No new particles from now on. 0.
    int32_t StopEmitting();
    // The callback for this emitter's particles (null removes it). 0.
    int32_t SetParticleCallback(ObParticleCallback callback);
    // Every particle of the emitter goes. 0.
    int32_t KillParticles();
    // Flags and rate from the definition again, its time from 0. 0.
    int32_t RestartEmitter();
    // The emission interval in steps of 1/15 s. 0.
    int32_t SetEmitInterval(float milliseconds);
    // Null without emitter.
    R0EmitterDefinition* GetEmitterDefinition() const;
    // The box in which new particles start (the definition's per-axis
    // extents, shared by every emitter of the definition). 0, or -3 without
    // emitter.
    int32_t SetEmissionBox(const MpVector3D& size);
    R0Emitter* GetEmitter() const { return emitter; }

    // Fields, in order.
    uint8_t on = 0;
    uint8_t started = 0; // the emitter has been reset once
    R0Emitter* emitter = nullptr;
    ObParticleCallback particleCallback = nullptr;

  private:
    void InitEmitter();
};
