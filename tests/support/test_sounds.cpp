/*
 * Runs the sound manager over fake audio and mixer hosts with in-memory sounds. The scope resets
 * shared global state, starts the sound system, sets the services and only then starts the
 * manager; Frame sets the time step offered through FrameMs and runs an update.
 */
#include "tests/support/test_sounds.h"

#include "engine/host/host_audio_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/r0_sound.h"
#include "tests/support/sound_services.h"
#include "tools/content/wave_writer.h"

#include <vector>

namespace {

uint32_t g_frameMs = 0;

void Position(ObPosition*, MpVector3D* position) {
    *position = MpVector3D(0, 0, 0);
}
void Orientation(ObPosition*, MpVector3D* forward, MpVector3D* up) {
    *forward = MpVector3D(1, 0, 0);
    *up = MpVector3D(0, 0, 1);
}
uint32_t FrameMs() {
    return g_frameMs;
}
bool MixerSavingDisabled() {
    return false;
}

const SnSoundManagerServices& Services() {
    static const SnSoundManagerServices services = TestSoundServices(
        {nullptr, nullptr, nullptr, Position, Orientation, FrameMs, MixerSavingDisabled});
    return services;
}

} // namespace

TestSoundScope::TestSoundScope() {
    // Clears whatever an earlier user left in the global sound system, fakes and record maps.
    R0SoundSystemUninit();
    HostAudioReset();
    HostMixerReset();
    TestSounds().clear();
    TestSoundSettings().clear();
    g_frameMs = 0;
    // m_ready stays false here, so Ready tells the test that start-up failed.
    if (R0SoundSystemInit(0) != 0)
        return;
    SnSoundManagerSetServices(&Services());
    m_ready = SnSoundManager::Init(32) == 0;
    SnSoundManager::SetupLevel();
}

TestSoundScope::~TestSoundScope() {
    SnSoundManager::Shutdown();
    SnSoundManagerSetServices(nullptr);
    R0SoundSystemUninit();
    HostAudioReset();
    HostMixerReset();
    TestSounds().clear();
    TestSoundSettings().clear();
}

void TestSoundScope::AddSound(uint32_t soundId, uint32_t ms, uint16_t defaultChannel) {
    // At 8000 frames a second a millisecond is 8 frames, so 250 ms gives 2000.
    TestAddSound(soundId, TestWaveBuild(8000, 1, ms * 8, {}), 0, defaultChannel);
}

void TestSoundScope::Frame(uint32_t ms) {
    g_frameMs = ms;
    SnSoundManager::Update();
}
