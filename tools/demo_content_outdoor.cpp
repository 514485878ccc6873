#include "tools/demo_content_outdoor.h"

#include "tools/content/archive_writer.h"
#include "tools/content/flat_record_writer.h"
#include "tools/content/wave_writer.h"

#include <utility>
#include <vector>

namespace {

constexpr uint32_t kLevelClass = 0;      // records kept in the level's slot
constexpr uint32_t kGlobalKeptClass = 1; // records kept by the engine manager
constexpr uint32_t kGlobalDiskClass = 2; // records left on disk until used
constexpr uint32_t kSampleRate = 8000;
constexpr uint32_t kLevelSoundId = 0x01A00000u; // the area's first "SnFm" record
constexpr uint32_t kSoundDescriptionSize = 28;
constexpr uint16_t kClassAnim = 3;
constexpr uint16_t kClassCamera = 4;
constexpr uint16_t kClassEmitter = 8;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The object element's head: its class and the count of records it names.
void ObjectHead(ArchiveBytes& object, uint16_t objectClass, uint16_t references) {
    object.U16(objectClass).U16(0).U16(references).U16(0).U32(0).U32(0);
}

// The plain object's fields (priority 4, no scripts, no data) with the
// given second word, then the positioned object's: at the origin, unturned,
// scale 1, no sector, no physics.
void PositionFields(ArchiveBytes& object, uint16_t secondWord) {
    object.U16(32).U16(secondWord).U32(0);
    for (int script = 0; script < 4; ++script)
        object.U32(kNone);
    object.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(1).F32(1);
    object.U32(kNone).U32(kNone).U16(0).U16(0);
}

// A camera record with the defaults; with a bounds record id, that record
// is its collision model.
ArchiveBytes CameraRecord(uint32_t boundsId = kNone) {
    ArchiveBytes camera;
    ObjectHead(camera, kClassCamera, boundsId != kNone ? 1 : 0);
    PositionFields(camera, 0);
    camera.U32(kNone).U32(0).U32(0).U32(0).U32(0);
    camera.F32(0).F32(0).F32(0).F32(0);
    camera.U8(1).U8(0).U8(0).U8(0); // switched on
    for (int i = 0; i < 10; ++i)
        camera.F32(0);
    if (boundsId != kNone)
        camera.FourCC("PtFm").U32(boundsId).U32(0);
    return camera;
}

// An effect emitter with the defaults: no particle definition, off.
ArchiveBytes EmitterRecord() {
    ArchiveBytes emitter;
    ObjectHead(emitter, kClassEmitter, 0);
    PositionFields(emitter, 4);
    emitter.U32(0);
    return emitter;
}

// An animated object with the defaults: no model, no tracks.
ArchiveBytes AnimRecord() {
    ArchiveBytes anim;
    ObjectHead(anim, kClassAnim, 0);
    PositionFields(anim, 4);
    anim.U32(1).U32(kNone);                         // drawn, no mask
    anim.U32(kNone).F32(0).U16(0).U16(0).F32(1.0f); // motion track
    anim.U32(kNone).F32(0).U16(0).U16(0).F32(1.0f); // texture track
    return anim;
}

// A bounds record (kind 3) holding one sphere at the origin, in the
// machine's order: {kind, size}, then the volume {box, centre, radius,
// second radius, finer geometry, first sub-volume, kind}.
ArchiveBytes SphereBounds(float radius) {
    constexpr uint32_t kVolumeSize = 60;
    constexpr uint8_t kSphere = 1;
    ArchiveBytes bounds(false);
    bounds.U8(3).U8(0).U8(0).U8(0).U32(kVolumeSize);
    bounds.F32(-radius).F32(-radius).F32(-radius).F32(radius).F32(radius).F32(radius);
    bounds.F32(0).F32(0).F32(0).F32(radius).F32(0);
    bounds.U32(0).U32(0).U32(0);
    bounds.U8(0).U8(kSphere).U8(0).U8(0);
    return bounds;
}

// The area's instance list: {object record id, class 0, flags, instance id,
// name key, parent, node, place} per member; the cameras under the game's
// fixed ids of their objects.
std::vector<uint8_t> CameraInstances() {
    const std::pair<uint32_t, uint32_t> cameras[] = {
        {DEMO_OVERVIEW_CAMERA_TYPE, 0x81100002u},
        {DEMO_FOLLOW_CAMERA_TYPE, 0x81100001u},
        {DEMO_TRACKING_CAMERA_TYPE, 0x81100000u},
        {DEMO_VIEWPOINT_CAMERA_TYPE, 0x81100003u},
    };
    constexpr uint32_t kMemberSize = 28;
    ArchiveBytes list;
    for (const auto& [type, id] : cameras) {
        list.FourCC("ObIn").U32(kMemberSize);
        list.U32(type).U16(0).U16(0).U32(id).U32(0);
        list.U32(0).U32(0).F32(0);
    }
    return list.Bytes();
}

// The tune: its sound record (no settings, default channel 0, priority 1,
// the description in the record) and its name.
ArchiveBytes Tune() {
    const std::vector<uint8_t> wave =
        TestWaveBuild(kSampleRate, 1, DEMO_OUTDOOR_TUNE_MS * kSampleRate / 1000, {}, 16, 550);
    ArchiveBytes sound;
    sound.U32(kNone).U16(0).U16(1).U32(0).U32(20).U32(0);
    sound.U32(0)
        .U32(kNone)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(uint32_t(wave.size()))
        .U32(kSoundDescriptionSize);
    sound.Raw(wave);
    return sound;
}

} // namespace

bool DemoContentWriteOutdoor(const std::string& folder, std::string* failedFile) {
    // Level 0's: the camera records (elements 0xAF to 0xB2), the follow
    // camera's bounds and the avatar's emitters.
    std::vector<ArchiveElement> objects(0xB3);
    objects[DEMO_FOLLOW_CAMERA_TYPE & 0xFFFF] = CameraRecord(DEMO_FOLLOW_CAMERA_BOUNDS_ID);
    for (uint32_t type :
         {DEMO_TRACKING_CAMERA_TYPE, DEMO_OVERVIEW_CAMERA_TYPE, DEMO_VIEWPOINT_CAMERA_TYPE})
        objects[type & 0xFFFF] = CameraRecord();
    for (uint32_t type : {DEMO_WALK_MARKER_TYPE, DEMO_DUST_EMITTER_TYPE})
        objects[type & 0xFFFF] = EmitterRecord();
    ArchiveWriter global;
    global.BeginCat();
    global.FormRecord("ObFm", ArchiveVersion(2, 0), kGlobalDiskClass, 0, objects);
    global.FormRecord("PtFm", ArchiveVersion(10, 0), kGlobalKeptClass, 0,
                      {SphereBounds(DEMO_FOLLOW_CAMERA_RADIUS)});
    global.EndChunk();

    ArchiveWriter area;
    area.BeginCat();
    area.FormRecord("SnFm", ArchiveVersion(2, 0), kLevelClass, 0, {Tune()});
    area.RawRecord("IdFm", ArchiveVersion(0, 0), kLevelClass,
                   ArchiveNameTable({{FlatKey("Tune"), kLevelSoundId}}));
    area.FormRecord("ObFm", ArchiveVersion(2, 0), kLevelClass, 0, {AnimRecord()});
    area.RawRecord("InFm", ArchiveVersion(1, 0), kLevelClass, CameraInstances());
    area.EndChunk();

    const std::pair<const ArchiveWriter*, const char*> files[] = {
        {&global, DEMO_OUTDOOR_GLOBAL_ARCHIVE},
        {&area, DEMO_OUTDOOR_ARCHIVE},
    };
    for (const auto& [archive, name] : files) {
        if (!archive->Save(folder + "/" + name)) {
            if (failedFile != nullptr)
                *failedFile = name;
            return false;
        }
    }
    return true;
}
