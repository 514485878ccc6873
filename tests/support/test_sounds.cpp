#include "tests/support/test_sounds.h"

#include "engine/host/host_audio_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/r0_sound.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

struct TestSound {
    std::vector<uint8_t> bytes; // record head, description, wave
};
std::map<uint32_t, TestSound>& Sounds() {
    static std::map<uint32_t, TestSound> sounds;
    return sounds;
}
uint32_t g_frameMs = 0;

int32_t CreateSound(uint32_t id, SnSound** out) {
    auto found = Sounds().find(id);
    if (found == Sounds().end())
        return -3008;
    const uint8_t* bytes = found->second.bytes.data();
    SnSoundRecord head;
    std::memcpy(&head, bytes, sizeof(head));
    *out = new SnSound(id, head.defaultChannel, head.settingsId, head.priority,
                       reinterpret_cast<const R0SoundDescription*>(bytes + head.descriptionRef));
    return 0;
}
int32_t ReleaseSound(SnSound* sound) {
    delete sound;
    return 0;
}
int32_t NoSettings(uint32_t, SnSoundSettings*) {
    return -3008;
}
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

const SnSoundManagerServices kServices = {CreateSound, ReleaseSound, NoSettings,         Position,
                                          Orientation, FrameMs,      MixerSavingDisabled};

} // namespace

TestSoundScope::TestSoundScope() {
    R0SoundSystemUninit();
    HostAudioReset();
    HostMixerReset();
    Sounds().clear();
    g_frameMs = 0;
    if (R0SoundSystemInit(0) != 0)
        return;
    SnSoundManagerSetServices(&kServices);
    m_ready = SnSoundManager::Init(32) == 0;
    SnSoundManager::SetupLevel();
}

TestSoundScope::~TestSoundScope() {
    SnSoundManager::Shutdown();
    SnSoundManagerSetServices(nullptr);
    R0SoundSystemUninit();
    HostAudioReset();
    HostMixerReset();
    Sounds().clear();
}

void TestSoundScope::AddSound(uint32_t soundId, uint32_t ms, uint16_t defaultChannel) {
    const std::vector<uint8_t> wave = TestWaveBuild(8000, 1, ms * 8, {});
    SnSoundRecord head{SN_SETTINGS_NONE, defaultChannel, 0, 0, sizeof(SnSoundRecord), 0};
    TestSound& sound = Sounds()[soundId];
    sound.bytes.resize(sizeof(head));
    std::memcpy(sound.bytes.data(), &head, sizeof(head));
    const std::vector<uint8_t> description = TestSoundDescriptionBytes(wave);
    sound.bytes.insert(sound.bytes.end(), description.begin(), description.end());
    R0SoundDescriptionPrepare(
        reinterpret_cast<R0SoundDescription*>(sound.bytes.data() + sizeof(head)),
        uint32_t(sound.bytes.size() - sizeof(head)));
}

void TestSoundScope::Frame(uint32_t ms) {
    g_frameMs = ms;
    SnSoundManager::Update();
}
