#include "tools/demo_content.h"
#include "tools/demo_content_outdoor.h"
#include "tools/demo_content_signin.h"

#include "tools/content/archive_writer.h"
#include "tools/content/content_archive_writer.h"
#include "tools/content/learning_content_writer.h"
#include "tools/content/wave_writer.h"

#include <fstream>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kLevelFlagStart = 0x1;
constexpr uint32_t kLevelFlagGlobal = 0x2;
constexpr uint32_t kLevelClass = 0;      // records kept in the level's slot
constexpr uint32_t kGlobalKeptClass = 1; // records kept by the engine manager
constexpr uint32_t kGlobalDiskClass = 2; // records left on disk until used
constexpr uint32_t kSampleRate = 8000;
// Ids of the first "SnFm" and "SsFm" records kept in a level slot.
constexpr uint32_t kLevelSoundId = 0x01A00000u;
constexpr uint32_t kLevelSettingsId = 0x01B00000u;
constexpr uint32_t kNoSettings = 0xFFFFFFFFu;
constexpr uint32_t kSoundDescriptionSize = 28;

// CRC-32 (reflected 0xEDB88320) of a name's 8-bit characters: its key id.
uint32_t KeyId(const std::string& name) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : name) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

ArchiveBytes LevelRecord(uint32_t flags, const std::vector<std::string>& files) {
    ArchiveBytes level;
    level.U32(flags).U32(0).U32(0).U32(0).F32(0.4f).F32(0.6f).F32(0.9f).F32(1.0f);
    level.U32(uint32_t(files.size()));
    for (const std::string& file : files)
        level.StoredString(file);
    return level;
}

// Physics settings: flags and 26 floats.
ArchiveBytes Physics(float mass) {
    ArchiveBytes physics;
    physics.U32(1).F32(mass);
    for (int i = 1; i < 26; ++i)
        physics.F32(0.0f);
    return physics;
}

// A sphere object record with defaults and a radius, little-endian for a
// "RIFF" chunk.
ArchiveBytes Sphere(float radius) {
    ArchiveBytes object(false);
    object.U16(7).U16(0).U16(0).U16(0).U32(0).U32(0);
    object.U16(32)
        .U16(4)
        .U32(0)
        .U32(0xFFFFFFFFu)
        .U32(0xFFFFFFFFu)
        .U32(0xFFFFFFFFu)
        .U32(0xFFFFFFFFu);
    object.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    object.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    object.U32(1).U32(0xFFFFFFFFu).F32(radius).U32(0);
    return object;
}

// A sound record: its head (settings id, default channel 0, priority 1), the
// sound description (the bytes lie in the record) and the WAVE bytes.
ArchiveBytes Sound(uint32_t settingsId, const std::vector<uint8_t>& wave) {
    ArchiveBytes sound;
    sound.U32(settingsId).U16(0).U16(1).U32(0).U32(20).U32(0);
    sound.U32(0)
        .U32(0xFFFFFFFFu)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(uint32_t(wave.size()))
        .U32(kSoundDescriptionSize);
    sound.Raw(wave);
    return sound;
}

// Settings of a play: loop count, volume 0-255, mode bits, then the 3D
// distances and position.
ArchiveBytes Settings(uint16_t loops, uint16_t volume) {
    ArchiveBytes settings;
    settings.U16(loops).U16(volume).U16(0).U16(0).F32(1.0f).F32(100.0f).F32(0).F32(0).F32(0);
    return settings;
}

std::vector<uint8_t> Tone(uint32_t ms, uint32_t hz, const std::vector<TestWaveCue>& cues = {}) {
    return TestWaveBuild(kSampleRate, 1, ms * kSampleRate / 1000, cues, 16, hz);
}

std::vector<uint8_t> Names(const std::vector<std::pair<std::string, uint32_t>>& names) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const auto& name : names)
        pairs.emplace_back(KeyId(name.first), name.second);
    return ArchiveNameTable(pairs);
}

// A plain (class 0) or positioned (class 1) object record with the
// defaults: priority 4, no scripts, no data; at the origin, unturned, scale 1.
ArchiveBytes ObjectRecord(uint16_t objectClass) {
    ArchiveBytes object;
    object.U16(objectClass).U16(0).U16(0).U16(0).U32(0).U32(0);
    object.U16(32).U16(4).U32(0);
    for (int script = 0; script < 4; ++script)
        object.U32(0xFFFFFFFFu);
    if (objectClass == 1) {
        object.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
        object.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U16(0).U16(0);
    }
    return object;
}

// The meadow's instance list: {object record id, class 0 (no data of its
// own), flags (0x1: has a parent), instance id, name key, parent instance,
// node, place} per member.
std::vector<uint8_t> MeadowInstances() {
    constexpr uint32_t kMemberSize = 28;
    ArchiveBytes list;
    const auto member = [&list](uint32_t object, uint32_t instance, uint32_t parent) {
        list.FourCC("ObIn").U32(kMemberSize);
        list.U32(object).U16(0).U16(parent != 0 ? 0x1 : 0).U32(instance).U32(0);
        list.U32(parent).U32(0).F32(0);
    };
    member(DEMO_LOGIC_RECORD_ID, DEMO_LOGIC_INSTANCE, 0);
    const uint32_t firstWalker = DEMO_LOGIC_INSTANCE + 1;
    for (uint32_t i = 0; i < DEMO_WALKER_COUNT; ++i) {
        const bool rider = i >= DEMO_WALKER_COUNT - DEMO_RIDER_COUNT;
        member(DEMO_WALKER_RECORD_ID, firstWalker + i, rider ? firstWalker : 0);
    }
    return list.Bytes();
}

bool SaveText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// A stored texture of one 1 x 1 level, named by its key.
ArchiveBytes Texture(uint32_t nameKey) {
    ArchiveBytes texture;
    texture.U32(nameKey).U32(92);
    for (int i = 1; i < 10; ++i)
        texture.U32(0);
    texture.U32(16 + 4);
    for (int i = 1; i < 10; ++i)
        texture.U32(0);
    texture.U32(8).U8(4).U8(0).U8(0).U8(1);
    texture.U16(1).U16(1).U16(4).U16(4).U32(4).U32(21).U32(0xFFFFFFFFu);
    return texture;
}

// The loading screen's pictures: background, destinations, animation frames
// and the two alternating pictures, the global textures 0x21 to 0x2E.
constexpr uint32_t kFirstLoadingPicture = 0x21;
constexpr uint32_t kLoadingPictureCount = 14;

uint32_t LevelRecordId(uint16_t level) {
    return 0x80000000u + level;
}

// The managed content, its archive and the lessons that train its skill.
bool WriteLearning(const std::string& folder, std::string* failedFile) {
    const LearningSkill skill{{1, 1, 1, 1}, {{1, 10, {{1, 101, 3, 100}, {2, 102, 3, 0}}, 2}}};
    if (!LearningWriteManagedContent(folder, {skill})) {
        *failedFile = "ManagedContent";
        return false;
    }
    const uint32_t item = 1000;
    if (!ContentArchive()
             .Chunk(0, ContentIndexChunk({{item, 1}}, item))
             .Item(1, ContentItemRecord(item, "Ducks"))
             .List({})
             .Save(folder + "/CMResource.qvr")) {
        *failedFile = "CMResource.qvr";
        return false;
    }
    LearningLesson first;
    first.name = "Counting1";
    first.displayName = DEMO_LESSON_DISPLAY_NAME;
    first.defaultActivity = DEMO_ACTIVITY_ID;
    first.skills = {skill};
    LearningLesson second = first;
    second.name = "Counting2";
    second.displayName = "Count the Frogs";
    const LearningPack pack{
        1,
        {{"Counting", {first, second}}},
        {{DEMO_ACTIVITY_ID, DEMO_ACTIVITY_NAME, "MCContent", "Meadow", "Flash"}}};
    if (!LearningWriteLessons(folder, DEMO_PRODUCT_NAME, 0, {pack})) {
        *failedFile = "Lessons";
        return false;
    }
    return true;
}

} // namespace

bool DemoContentWrite(const std::string& folder, std::string* failedFile) {
    ArchiveWriter global;
    global.BeginCat();
    // The game's 18 areas: level 0 global, the meadow the start level (the
    // sign-in area), the pond the Beach; the other areas have no archives.
    std::vector<ArchiveElement> levels;
    for (uint16_t level = 0; level < DEMO_LEVEL_COUNT; ++level) {
        if (level == DEMO_LEVEL_GLOBAL)
            levels.emplace_back(
                LevelRecord(kLevelFlagGlobal, {"QVMeadowGlobal.qvr", DEMO_OUTDOOR_GLOBAL_ARCHIVE}));
        else if (level == DEMO_LEVEL_MEADOW)
            levels.emplace_back(LevelRecord(kLevelFlagStart, {"QVMeadow.qvr"}));
        else if (level == DEMO_LEVEL_POND)
            levels.emplace_back(LevelRecord(0, {"QVPond.qvr"}));
        else if (level == DEMO_LEVEL_OUTDOOR)
            levels.emplace_back(LevelRecord(0, {DEMO_OUTDOOR_ARCHIVE}));
        else
            levels.emplace_back(LevelRecord(0, {}));
    }
    global.FormRecord("LvFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0, levels);
    global.RawRecord("IdFm", ArchiveVersion(0, 0), kGlobalKeptClass,
                     Names({{DEMO_MEADOW_NAME, LevelRecordId(DEMO_LEVEL_MEADOW)},
                            {DEMO_POND_NAME, LevelRecordId(DEMO_LEVEL_POND)},
                            {DEMO_OUTDOOR_NAME, LevelRecordId(DEMO_LEVEL_OUTDOOR)}}));
    std::vector<ArchiveElement> pictures;
    for (uint32_t i = 0; i < kLoadingPictureCount; ++i)
        pictures.emplace_back(Texture(KeyId("LoadingScreen" + std::to_string(i))));
    global.FormRecord("TrFm", ArchiveVersion(1, 0), kGlobalDiskClass, kFirstLoadingPicture,
                      pictures);
    global.FormRecord("PhFm", ArchiveVersion(1, 0), kGlobalKeptClass, 0,
                      {Physics(1.0f), Physics(4.0f)});
    // The sign-in screen's exit dialog.
    std::vector<ArchiveElement> dialogs(DEMO_SIGNIN_EXIT_DIALOG_ID - 0x81F00000u + 1);
    dialogs.back() = DemoSigninExitDialogRecord();
    global.FormRecord("IfFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0, dialogs);
    global.EndChunk();

    ArchiveWriter shared;
    shared.BeginCat();
    shared.FormRecord("ObFm", ArchiveVersion(2, 0), kGlobalKeptClass, 0,
                      {Sphere(1.0f), Sphere(2.5f)}, true);
    shared.EndChunk();

    const uint32_t syncSample = DEMO_MEADOW_SYNC_MS * kSampleRate / 1000;
    ArchiveWriter meadow;
    meadow.BeginCat();
    meadow.FormRecord("SnFm", ArchiveVersion(2, 0), kLevelClass, 0,
                      {Sound(kLevelSettingsId,
                             Tone(DEMO_MEADOW_TUNE_MS, 440, {{1, syncSample, DEMO_SYNC_NAME}}))});
    meadow.FormRecord("SsFm", ArchiveVersion(2, 0), kLevelClass, 0, {Settings(0, 204)});
    meadow.RawRecord("IdFm", ArchiveVersion(0, 0), kLevelClass,
                     Names({{DEMO_TUNE_NAME, kLevelSoundId}}));
    // The logic object, the walkers and the sign-in screen's two turn arrows.
    meadow.FormRecord("ObFm", ArchiveVersion(2, 0), kLevelClass, 0,
                      {ObjectRecord(0), ObjectRecord(1), ObjectRecord(1), ObjectRecord(1)});
    meadow.RawRecord("InFm", ArchiveVersion(1, 0), kLevelClass, MeadowInstances());
    meadow.FormRecord("IfFm", ArchiveVersion(2, 0), kLevelClass, 0, {DemoSigninScreenRecord()});
    meadow.EndChunk();

    ArchiveWriter pond;
    pond.BeginCat();
    pond.FormRecord("SnFm", ArchiveVersion(2, 0), kLevelClass, 0,
                    {Sound(kNoSettings, Tone(DEMO_POND_TUNE_MS, 660))});
    pond.RawRecord("IdFm", ArchiveVersion(0, 0), kLevelClass,
                   Names({{DEMO_TUNE_NAME, kLevelSoundId}}));
    pond.EndChunk();

    const std::pair<const ArchiveWriter*, const char*> files[] = {
        {&global, "QVResource.qvr"},
        {&shared, "QVMeadowGlobal.qvr"},
        {&meadow, "QVMeadow.qvr"},
        {&pond, "QVPond.qvr"},
    };
    for (const auto& [archive, name] : files) {
        if (!archive->Save(folder + "/" + name)) {
            if (failedFile != nullptr)
                *failedFile = name;
            return false;
        }
    }
    // A placeholder for the launcher the game starts when it ends.
    if (!SaveText(folder + "/" + DEMO_LAUNCHER_NAME, "placeholder launcher\n")) {
        if (failedFile != nullptr)
            *failedFile = DEMO_LAUNCHER_NAME;
        return false;
    }
    if (!DemoContentWriteOutdoor(folder, failedFile) || !DemoSigninWriteLogos(folder, failedFile))
        return false;
    std::string failed;
    if (!WriteLearning(folder, &failed)) {
        if (failedFile != nullptr)
            *failedFile = failed;
        return false;
    }
    return true;
}
