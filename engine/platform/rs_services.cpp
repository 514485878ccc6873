// Typed resource services: sounds and their settings, physics settings,
// tables and dictionaries, textures, and the level records' settings.
#include "engine/graphics/r0_texture.h"
#include "engine/platform/rs_record.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/platform/sn_sound.h"
#include "engine/scene/mp_physics_entity.h"
#include "engine/util/rs_dict_res.h"
#include "engine/util/ut_dict.h"

#include <cstring>
#include <new>

namespace {

// Locks a resource record by form type and id, passes its bytes to a loader or to an object's
// setters, and reports a result code or a handle. Physics records, tables, dictionaries and
// textures are read and unlocked within one call, while a created sound and loaded sound settings
// keep their lock on success. A path that fails after its lock has to unlock before it returns.
// Level settings go another way: they read a level's record through LevelRecord and use the global
// level's record to add to it or to stand in for it.
constexpr uint32_t kSoundDescription = 20; // the description follows the sound's head
constexpr uint32_t kSettingsSize = 28;
constexpr uint32_t kPhysicsSize = 108;

// Level record fields read here.
constexpr uint32_t kLevelFlags = 0;
constexpr uint32_t kLevelCount = 4;
constexpr uint32_t kLevelValue = 8; // two words
constexpr uint32_t kLevelFloats = 16;

// Copying the bytes means the offset need not be aligned for a float. The caller must already know
// that offset + 4 lies within the record.
float F32(const uint8_t* bytes, uint32_t offset) {
    float value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

MpVector3D Vector(const uint8_t* bytes, uint32_t offset) {
    return MpVector3D{F32(bytes, offset), F32(bytes, offset + 4), F32(bytes, offset + 8)};
}

// The level record of `level`, or null.
const uint8_t* LevelRecord(uint16_t level) {
    // Any result other than 0 counts as no record here, while the locks below fail only on a
    // negative result.
    void* record = nullptr;
    if (RsResourceManager::GetLevelRecord(level, &record) != 0)
        return nullptr;
    return static_cast<const uint8_t*>(record);
}

// Locks {form type, id}: the result, with the request filled.
int32_t Lock(RsResourceRequest* request, const char* formType, uint32_t id) {
    *request = RsResourceRequest{RsFourCC(formType), id, nullptr, 0};
    return RsResourceManager::LockResource(request, nullptr);
}

// Reads the flat record {form type, id} into the target and unlocks it.
template <typename T>
int32_t LoadFlat(const char* formType, uint32_t id, T* target,
                 int32_t (*load)(const void*, uint32_t, T*)) {
    RsResourceRequest request;
    int32_t result = Lock(&request, formType, id);
    if (result < 0)
        return result;
    // The loader's result goes back to the caller, and the unlock runs whether it succeeded or
    // not. Whatever the target needs from request.data must be taken during this call.
    result = load(request.data, request.size, target);
    RsResourceManager::UnlockResource(&request);
    return result;
}

} // namespace

// ---- Sounds ----

int32_t RsResourceManager::CreateSound(uint32_t soundId, SnSound** out) {
    *out = nullptr;
    RsResourceRequest request;
    const int32_t result = Lock(&request, "SnFm", soundId);
    if (result < 0)
        return result;
    const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
    SnSoundRecord head;
    std::memcpy(&head, bytes, sizeof head);
    // The description's offset stays as stored; one that leaves the element is refused.
    if (request.size < kSoundDescription + sizeof(R0SoundDescription) ||
        head.descriptionRef < kSoundDescription ||
        head.descriptionRef > request.size - sizeof(R0SoundDescription)) {
        // The first size test also keeps the subtraction in the last one from wrapping below zero.
        // If a description took 52 bytes, an element of 100 bytes would accept offsets 20 to 48.
        UnlockResource(&request);
        return RS_ERR_NO_RESOURCE;
    }
    // This points into the locked element and is no copy, so the success path below must not
    // unlock.
    const auto* description =
        reinterpret_cast<const R0SoundDescription*>(bytes + head.descriptionRef);
    SnSound* sound = new (std::nothrow)
        SnSound(soundId, head.defaultChannel, head.settingsId, head.priority, description);
    if (sound == nullptr) {
        UnlockResource(&request);
        return RS_ERR_NO_MEMORY;
    }
    *out = sound; // the record stays locked until the sound is released
    return RS_OK;
}

int32_t RsResourceManager::ReleaseSound(SnSound* sound) {
    if (sound == nullptr)
        return RS_ERR_NULL;
    // The unlock request is rebuilt from the form type and the sound's id, so it has to be filled
    // before the sound is deleted. The sound is deleted even when the unlock reports an error, and
    // that error is returned.
    RsResourceRequest request{RsFourCC("SnFm"), sound->soundId, nullptr, 0};
    const int32_t result = UnlockResource(&request);
    delete sound;
    return result;
}

int32_t RsResourceManager::GetSoundSettings(uint32_t settingsId, SnSoundSettings* out) {
    RsResourceRequest request;
    const int32_t result = Lock(&request, "SsFm", settingsId);
    if (result < 0)
        return result;
    // A short element is refused before anything is written to out, and its lock is given back.
    if (request.size < kSettingsSize) {
        UnlockResource(&request);
        return RS_ERR_NO_RESOURCE;
    }
    SnSoundSettingsRecord record;
    std::memcpy(&record, request.data, sizeof record);
    SnSoundSettingsLoad(out, &record);
    return RS_OK; // the element stays locked
}

// ---- Physics ----

int32_t RsResourceManager::ApplyPhysicsRecord(uint32_t id, MpPhysicsEntity* entity) {
    if (entity == nullptr)
        return RS_ERR_NULL;
    RsResourceRequest request;
    int32_t result = Lock(&request, "PhFm", id);
    if (result < 0)
        return result;
    // One check covers the reads below: the furthest, the float at offset 96, ends at byte 99.
    if (request.size < kPhysicsSize) {
        UnlockResource(&request);
        return RS_ERR_NO_RESOURCE;
    }
    const uint8_t* p = static_cast<const uint8_t*>(request.data);
    const uint32_t flags = RsReadU32(p);
    // Each step runs while everything before it succeeded.
    auto step = [&result](int32_t r) {
        // Keeps the first error; a later one cannot replace it, and a positive result from a
        // setter is dropped.
        if (result >= 0 && r < 0)
            result = r;
        return result >= 0;
    };
    // Clears a positive lock result, so the method ends with 0 or the first negative setter
    // result. Setters that ran before a failure are not undone.
    result = 0;
    if (flags & 0x20)
        step(entity->SetConstantForce(Vector(p, 4)));
    // Gravity is set either way, on or off by bit 0x80, whereas the optional parameters are left
    // alone when their bit is clear.
    step(result >= 0 ? entity->SetGravityEnabled((flags & 0x80) != 0) : 0);
    // The float at offset 16 has two readings: density when bit 0x1 is set, mass when it is clear.
    if (result >= 0)
        step((flags & 0x1) ? entity->SetDensity(F32(p, 16)) : entity->SetMass(F32(p, 16)));
    if (result >= 0 && (flags & 0x2))
        step(entity->SetExtraParameter3(F32(p, 60)));
    if (result >= 0 && (flags & 0x4))
        step(entity->SetExtraParameter1(F32(p, 84)));
    if (result >= 0 && (flags & 0x8))
        step(entity->SetExtraParameter4(F32(p, 72)));
    if (result >= 0 && (flags & 0x10))
        step(entity->SetExtraParameter2(F32(p, 96)));
    if (result >= 0)
        step((flags & 0x40) ? entity->ResetFriction() : entity->SetFriction(F32(p, 24)));
    if (result >= 0)
        step(entity->SetRestitution(F32(p, 20)));
    if (result >= 0)
        step(entity->SetLinearDamping(F32(p, 28)));
    if (result >= 0)
        step(entity->SetAngularDamping(F32(p, 32)));
    if (result >= 0)
        step(entity->SetVelocity(Vector(p, 36)));
    if (result >= 0)
        step(entity->SetAngularVelocity(Vector(p, 48)));
    UnlockResource(&request);
    return result;
}

// ---- Tables, dictionaries, textures ----

int32_t RsResourceManager::LoadTable(uint32_t id, UtTable* table) {
    return LoadFlat("TbFm", id, table, RsTableResLoad);
}

int32_t RsResourceManager::LoadDict(uint32_t id, UtDict* dict) {
    return LoadFlat("DtFm", id, dict, RsDictResLoad);
}

int32_t RsResourceManager::LoadDictCleared(uint32_t id, UtDict* dict) {
    // The clear comes before the lock, so the old entries are gone even when the record cannot be
    // locked.
    dict->Clear();
    return LoadDict(id, dict);
}

int32_t RsResourceManager::CreateTexture(uint32_t id) {
    RsResourceRequest request;
    if (Lock(&request, "TrFm", id) < 0)
        return 0;
    // A load: its entry starts with the loader's one reference (a pack's
    // entries keep the table's standing count).
    R0TextureSetNewRefCount(0);
    const int32_t texture = R0TextureCreateFromStored(request.data, request.size);
    // The count for new textures is shared state, so it goes back to 1 whatever the creation
    // returned. A return placed between the two settings would leave 0 in force for later
    // textures.
    R0TextureSetNewRefCount(1);
    UnlockResource(&request);
    return texture;
}

int32_t RsResourceManager::DeleteTexture(int32_t texture) {
    R0TextureRelease(texture);
    return RS_OK;
}

// ---- Level settings ----

uint32_t RsResourceManager::GetLevelGraphicsCount(uint16_t level) {
    // The counts of the global level and of the given level are added, each only if its record has
    // the flag. Counts of 4 and 12 give 16; a sum of 0 gives the default of 8.
    uint32_t count = 0;
    for (const uint8_t* record : {LevelRecord(GetGlobalLevel()), LevelRecord(level)})
        if (record != nullptr && (RsReadU32(record + kLevelFlags) & RS_LEVEL_HAS_COUNT))
            count += RsReadU32(record + kLevelCount);
    return count != 0 ? count : 8;
}

uint64_t RsResourceManager::GetLevelGraphicsValue(uint16_t level) {
    // The global record is used only when the level has no record at all. No flag is tested, so a
    // level record holding 0 still wins.
    const uint8_t* record = LevelRecord(level);
    if (record == nullptr)
        record = LevelRecord(GetGlobalLevel());
    if (record == nullptr)
        return 0;
    // The low word is stored first: words 1 and 2 give 0x0000000200000001.
    return uint64_t(RsReadU32(record + kLevelValue)) |
           (uint64_t(RsReadU32(record + kLevelValue + 4)) << 32);
}

int32_t RsResourceManager::GetLevelFloats(uint16_t level, float out[4]) {
    // The level's own floats win, and the global ones serve when the record or its flag is absent.
    // If neither has them, out is left untouched.
    for (const uint8_t* record : {LevelRecord(level), LevelRecord(GetGlobalLevel())}) {
        if (record != nullptr && (RsReadU32(record + kLevelFlags) & RS_LEVEL_HAS_FLOATS)) {
            std::memcpy(out, record + kLevelFloats, 4 * sizeof(float));
            return RS_OK;
        }
    }
    return RS_ERR_NOT_FOUND;
}
