// Object files: the segment chunks of an object chunk (0x1000).
//
// Layout read (little-endian). An object chunk starts with a u32 segment
// count; its sub-chunks follow. Chunk 0x1010 (a NUL-terminated name) starts
// the next segment, and the chunks after it belong to that segment:
//   0x1020 u32 flags                 0x1022 the segment's bounding box
//   0x1030 u32 n, n vertices of 18 bytes {f32 x, y, z; s16 normal x, y, z}
//   0x1040 u32 m, m faces of 203 bytes {u16 material, u16 second material,
//          u32 three vertex indexes, 21 (f32 u, f32 v) pairs, u32 three
//          colours 0x00BBGGRR, s16 normal x, y, z, u8}
//   0x4000 u32 c (at most 7) extra texture channels, 24 bytes a face each
//   0x1F00 pivot                     0x1F10 initial matrix
//   0x1F20 u32 k rotation keys of 122 bytes; 0x1F30 and 0x1F40 u32 k
//          position and scale keys of 102 bytes (each key s32 time, u16
//          flags, then its values)
//   0x1F50 s32 child, sibling and parent (segment indexes, -1 for none)
// and the ready-made buffer chunks of pr_objfile_buffer.cpp. Counts are
// checked against the bytes left, material numbers go through the file's
// material map, and vertex indexes and links are checked against the counts.
#include "engine/render/pr_core.h"
#include "engine/render/pr_objfile_local.h"

#include <cstring>

namespace {

enum : uint16_t {
    CHUNK_SEGMENT = 0x1010,
    CHUNK_FLAGS = 0x1020,
    CHUNK_BOX = 0x1022,
    CHUNK_VERTICES = 0x1030,
    CHUNK_FACES = 0x1040,
    CHUNK_CHANNELS = 0x4000,
    CHUNK_PIVOT = 0x1F00,
    CHUNK_MATRIX = 0x1F10,
    CHUNK_ROTATION_KEYS = 0x1F20,
    CHUNK_POSITION_KEYS = 0x1F30,
    CHUNK_SCALE_KEYS = 0x1F40,
    CHUNK_HIERARCHY = 0x1F50,
};

constexpr uint32_t VERTEX_RECORD = 18;
constexpr uint32_t FACE_RECORD = 203;
constexpr uint32_t ROTATION_KEY_RECORD = 122;
constexpr uint32_t VECTOR_KEY_RECORD = 102;
constexpr uint32_t CHANNEL_RECORD = 24;
constexpr uint32_t MAX_CHANNELS = 7;
constexpr uint32_t SMALLEST_SEGMENT = 7; // a name chunk with an empty name

void StartSegment() {
    PR_ObjectLoader& l = PR_Loader;
    if (l.nextSegment >= l.object->segmentCount || !PR_ReadName()) {
        PR_LoadFault();
        return;
    }
    PR_Segment& s = l.object->segments[l.nextSegment];
    s.name = PR_CopyText(l.name);
    if (s.name == nullptr) {
        PR_LoadFault();
        return;
    }
    s.index = l.nextSegment++;
    s.channelCount = 0;
    l.segment = &s;
}

void ReadVertices(PR_Segment& s) {
    uint32_t n = PR_ReadU32();
    if (s.vertices != nullptr || !PR_CountFits(n, VERTEX_RECORD)) {
        PR_LoadFault();
        return;
    }
    s.vertices = static_cast<PR_Vertex*>(PR_AllocArray(n, sizeof(PR_Vertex)));
    s.screenVertices = static_cast<PR_ScreenVertex*>(PR_AllocArray(n, sizeof(PR_ScreenVertex)));
    if (PR_Loader.failed)
        return;
    s.vertexCount = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
        PR_Vertex& v = s.vertices[i];
        for (float& c : v.position)
            c = PR_ReadFloat();
        for (int16_t& c : v.normal)
            c = int16_t(PR_ReadU16());
        v.screen = &s.screenVertices[i];
    }
}

uint16_t MapMaterial(uint16_t number) {
    const PR_ObjectLoader& l = PR_Loader;
    if (l.mapCount == 0)
        return number;
    return number < PR_MATERIAL_MAP_SIZE ? uint16_t(l.materialMap[number]) : 0;
}

void ReadFaces(PR_Segment& s) {
    uint32_t m = PR_ReadU32();
    if (s.faces != nullptr || !PR_CountFits(m, FACE_RECORD)) {
        PR_LoadFault();
        return;
    }
    s.faces = static_cast<PR_Face*>(PR_AllocArray(m, sizeof(PR_Face)));
    if (PR_Loader.failed)
        return;
    s.faceCount = int32_t(m);
    for (uint32_t i = 0; i < m && !PR_Loader.failed; ++i) {
        PR_Face& f = s.faces[i];
        f.material = MapMaterial(PR_ReadU16());
        f.material2 = MapMaterial(PR_ReadU16());
        for (int k = 0; k < 3; ++k) {
            uint32_t index = PR_ReadU32();
            if (index >= uint32_t(s.vertexCount)) {
                PR_LoadFault();
                return;
            }
            f.vertexIndex[k] = int32_t(index);
            f.corners[k] = &s.vertices[index];
        }
        for (int k = 0; k < 21; ++k) {
            f.u[k] = PR_ReadFloat();
            f.v[k] = PR_ReadFloat();
        }
        for (uint32_t& c : f.colours)
            c = PR_ReadU32();
        for (int16_t& c : f.normal)
            c = int16_t(PR_ReadU16());
        PR_ReadBytes(&f.fileByte, 1);
    }
}

void ReadChannels(PR_Segment& s) {
    uint32_t c = PR_ReadU32();
    bool again = false;
    for (float* channel : s.channels)
        again = again || channel != nullptr;
    if (c > MAX_CHANNELS || again || !PR_CountFits(c, CHANNEL_RECORD * uint32_t(s.faceCount))) {
        PR_LoadFault();
        return;
    }
    s.channelCount = int32_t(c);
    for (uint32_t k = 0; k < c && !PR_Loader.failed; ++k) {
        s.channels[k] =
            static_cast<float*>(PR_AllocArray(uint32_t(s.faceCount) * 6, sizeof(float)));
        if (s.channels[k] != nullptr)
            PR_ReadBytes(s.channels[k], uint32_t(s.faceCount) * CHANNEL_RECORD);
    }
}

void NoteKeyTime(int32_t time) {
    if (time > PR_Loader.largestKeyTime)
        PR_Loader.largestKeyTime = time;
}

void ReadRotationKeys(PR_Segment& s) {
    uint32_t k = PR_ReadU32();
    if (s.rotationKeys != nullptr || !PR_CountFits(k, ROTATION_KEY_RECORD)) {
        PR_LoadFault();
        return;
    }
    s.rotationKeys = static_cast<PR_RotationKey*>(PR_AllocArray(k, sizeof(PR_RotationKey)));
    if (PR_Loader.failed)
        return;
    s.rotationKeyCount = int32_t(k);
    for (uint32_t i = 0; i < k; ++i) {
        PR_RotationKey& key = s.rotationKeys[i];
        key.time = PR_ReadS32();
        key.flags = PR_ReadU16();
        PR_ReadBytes(key.values, sizeof key.values);
        PR_ReadBytes(&key.rotation, sizeof key.rotation);
        PR_ReadBytes(key.block, sizeof key.block);
        PR_ReadBytes(&key.accumulated, sizeof key.accumulated);
        NoteKeyTime(key.time);
    }
}

void ReadVectorKeys(PR_VectorKey*& keys, int32_t& count) {
    uint32_t k = PR_ReadU32();
    if (keys != nullptr || !PR_CountFits(k, VECTOR_KEY_RECORD)) {
        PR_LoadFault();
        return;
    }
    keys = static_cast<PR_VectorKey*>(PR_AllocArray(k, sizeof(PR_VectorKey)));
    if (PR_Loader.failed)
        return;
    count = int32_t(k);
    for (uint32_t i = 0; i < k; ++i) {
        PR_VectorKey& key = keys[i];
        key.time = PR_ReadS32();
        key.flags = PR_ReadU16();
        PR_ReadBytes(key.values, sizeof key.values);
        PR_ReadBytes(&key.value, sizeof key.value);
        PR_ReadBytes(key.block, sizeof key.block);
        NoteKeyTime(key.time);
    }
}

PR_Segment* Link(int32_t index) {
    const PR_Object* object = PR_Loader.object;
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= object->segmentCount) {
        PR_LoadFault();
        return nullptr;
    }
    return &object->segments[index];
}

void HandleSegmentChunk(uint16_t id, uint64_t) {
    PR_ObjectLoader& l = PR_Loader;
    if (id == CHUNK_SEGMENT) {
        StartSegment();
        return;
    }
    PR_Segment* s = l.segment;
    switch (id) {
    case CHUNK_FLAGS:
    case CHUNK_BOX:
    case CHUNK_VERTICES:
    case CHUNK_FACES:
    case CHUNK_CHANNELS:
    case CHUNK_PIVOT:
    case CHUNK_MATRIX:
    case CHUNK_ROTATION_KEYS:
    case CHUNK_POSITION_KEYS:
    case CHUNK_SCALE_KEYS:
    case CHUNK_HIERARCHY:
        if (s == nullptr) { // segment data before the first segment
            PR_LoadFault();
            return;
        }
        break;
    default:
        PR_ReadSegmentBufferChunk(id);
        return;
    }
    switch (id) {
    case CHUNK_FLAGS:
        s->flags = PR_ReadU32();
        break;
    case CHUNK_BOX:
        PR_ReadBytes(&s->box, sizeof s->box);
        break;
    case CHUNK_VERTICES:
        ReadVertices(*s);
        break;
    case CHUNK_FACES:
        ReadFaces(*s);
        break;
    case CHUNK_CHANNELS:
        ReadChannels(*s);
        break;
    case CHUNK_PIVOT:
        PR_ReadBytes(&s->pivot, sizeof s->pivot);
        break;
    case CHUNK_MATRIX:
        PR_ReadBytes(&s->initial, sizeof s->initial);
        break;
    case CHUNK_ROTATION_KEYS:
        ReadRotationKeys(*s);
        break;
    case CHUNK_POSITION_KEYS:
        ReadVectorKeys(s->positionKeys, s->positionKeyCount);
        break;
    case CHUNK_SCALE_KEYS:
        ReadVectorKeys(s->scaleKeys, s->scaleKeyCount);
        break;
    case CHUNK_HIERARCHY: {
        int32_t child = PR_ReadS32();
        int32_t sibling = PR_ReadS32();
        int32_t parent = PR_ReadS32();
        if (l.failed)
            return;
        s->child = Link(child);
        s->sibling = Link(sibling);
        s->parent = Link(parent);
        break;
    }
    default:
        break;
    }
}

} // namespace

void PR_ReadObjectChunk(uint64_t end) {
    PR_ObjectLoader& l = PR_Loader;
    uint32_t count = PR_ReadU32();
    if (l.failed || count == 0)
        return;
    if (l.object->segments != nullptr || !PR_CountFits(count, SMALLEST_SEGMENT)) {
        PR_LoadFault();
        return;
    }
    l.object->segments = static_cast<PR_Segment*>(PR_AllocArray(count, sizeof(PR_Segment)));
    if (l.failed)
        return;
    l.object->segmentCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i)
        l.object->segments[i].index = int32_t(i);
    l.segment = nullptr;
    l.nextSegment = 0;
    PR_ChunkLoop(end, HandleSegmentChunk);
}
