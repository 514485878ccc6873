// Character types: the registry, loading from a library, release.
#include "engine/render/pr_char.h"

#include "engine/render/pr_buffer.h"
#include "engine/render/pr_char_library.h"
#include "engine/render/pr_core.h"
#include "engine/render/pr_file.h"
#include "engine/render/pr_math.h"
#include "engine/render/pr_objcache.h"
#include "engine/render/pr_objfile.h"
#include "engine/render/r0_memfile.h"
#include "engine/util/ut_debug.h"

#include <cmath>
#include <cstring>
#include <string>

// Keeps a fixed table of character types, found by name within the current heap and counted by
// reference. CHR_InitRegistry has to run first. CHR_LoadCharacterType counts up a type it finds;
// otherwise it opens the library image, reads the definition and fills layer after layer with
// motions, mesh, boxes, bone motions, bones and skin. Releasing counts down, and the last release
// frees the layers, passing shared animations on to a type that still uses them. An empty name
// marks a free record.
CHR_RegistryState CHR_Registry;

namespace {

// Largest rotation, position and scale key counts of the last bone motion
// file read.
int32_t g_lastKeyCounts[3];

bool ValidIndex(int32_t index) {
    return CHR_Registry.types != nullptr && index >= 0 && index < CHR_Registry.capacity;
}

void FreeTracks(PR_Object* object) {
    if (object == nullptr)
        return;
    for (int32_t i = 0; i < object->segmentCount; ++i) {
        PR_Segment& s = object->segments[i];
        for (void* p : {static_cast<void*>(s.rotationKeys), static_cast<void*>(s.positionKeys),
                        static_cast<void*>(s.scaleKeys)})
            if (p != nullptr)
                PR_MemFree(p);
        // Pointers, counts and capacities are cleared together, so a later pass finds no keys and
        // a second call frees nothing twice.
        s.rotationKeys = nullptr;
        s.positionKeys = nullptr;
        s.scaleKeys = nullptr;
        s.rotationKeyCount = s.positionKeyCount = s.scaleKeyCount = 0;
        s.keyCapacity[0] = s.keyCapacity[1] = s.keyCapacity[2] = 0;
    }
}

// Null stands for both an empty request and a failed allocation, so the key counts in LoadLayer
// are set from the pointer, not from the request alone.
template <class T> T* ZeroedArray(int32_t count) {
    if (count <= 0)
        return nullptr;
    auto* a = static_cast<T*>(PR_MemAlloc(uint32_t(sizeof(T)) * uint32_t(count)));
    if (a != nullptr)
        std::memset(static_cast<void*>(a), 0, sizeof(T) * size_t(count));
    return a;
}

void ApplyBoxes(const CHR_Layer& layer) {
    PR_Object* mesh = layer.mesh;
    if (mesh == nullptr)
        return;
    for (int32_t j = 0; j < mesh->segmentCount && j < CHR_MAX_BOXES; ++j) {
        const CHR_BoxOverride& b = layer.boxes[j];
        if (!b.used)
            continue;
        PR_BoundingBlock& box = mesh->segments[j].box;
        const float e[6] = {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ};
        std::memcpy(box.extents, e, sizeof e);
        const float x[2] = {b.minX, b.maxX}, y[2] = {b.minY, b.maxY}, z[2] = {b.minZ, b.maxZ};
        static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        // Each 0 or 1 picks the low or high edge of an axis: corner 2 is {1, 1, 0}, so (maxX,
        // maxY, minZ).
        for (int k = 0; k < 8; ++k)
            box.corners[k] = {x[corner[k][0]], y[corner[k][1]], z[corner[k][2]]};
        // The centre is not moved. The radius is the greatest distance along one axis from it to a
        // face, cut to a whole number: centre 0 with x from -10.5 to 20.7 and smaller y and z
        // gives 20.
        const PR_Vector3& c = box.centre;
        float r = 0.0f;
        for (float d :
             {c.x - b.minX, b.maxX - c.x, c.y - b.minY, b.maxY - c.y, c.z - b.minZ, b.maxZ - c.z})
            r = std::fmax(r, std::fabs(d));
        box.radius = std::trunc(r);
    }
}

// The steps depend on their order: the box overrides need the mesh, the key arrays of the bones
// need the counts from the bone motion file, and the bone matrices need the skin. With a source
// the layer borrows its animations, and gets none if the source has fewer layers.
void LoadLayer(CHR_Type& type, int32_t l, const char* library, const CHR_Type* source) {
    CHR_Layer& layer = type.layers[l];
    const CHR_Layer* sourceLayer =
        source != nullptr && l < source->layerCount ? &source->layers[l] : nullptr;
    // a. motions
    layer.ownsAnimations = source == nullptr ? 1 : 0;
    if (source != nullptr) {
        layer.motions = sourceLayer != nullptr ? sourceLayer->motions : nullptr;
    } else {
        layer.motions = ZeroedArray<CHR_MotionTable>(1);
        if (layer.motions != nullptr && layer.motionFile[0] != '\0') {
            if (R0MemFile* text = PR_FileLoad(layer.motionFile)) {
                CHR_ReadMotionDefinition(layer.motions, text, CHR_Registry.types[0].hitDistance);
                R0MemFileClose(text);
            }
        }
    }
    // b, c. mesh and box overrides
    if (layer.meshFile[0] != '\0')
        layer.mesh = PR_LoadObjectCachedMember(library, layer.meshFile);
    ApplyBoxes(layer);
    // d. bone motions
    if (source != nullptr) {
        if (layer.animationType != CHR_ANIM_ANB)
            PR_FatalError("Error: Only skinned animations may be shared!", " ");
        if (sourceLayer != nullptr) {
            layer.boneMotions = sourceLayer->boneMotions;
            layer.morph = sourceLayer->morph;
        }
    } else if (layer.animFile[0] != '\0') {
        // Also leaves the largest key counts in g_lastKeyCounts, which size the bone arrays below;
        // a layer without a file works with the counts of an earlier layer.
        layer.boneMotions = CHR_ReadBoneMotions(layer.animFile, g_lastKeyCounts);
    }
    // e. a mesh animated by its own keyframes keeps none
    if (layer.animationType == CHR_ANIM_ANM)
        FreeTracks(layer.mesh);
    // f. bones and skin
    if (layer.bonesFile[0] == '\0')
        return;
    if (layer.mesh != nullptr)
        for (int32_t j = 0; j < layer.mesh->segmentCount; ++j)
            PR_IdentityMatrix(&layer.mesh->segments[j].initial);
    layer.bones = PR_LoadObjectCachedMember(library, layer.bonesFile);
    if (layer.weightFile[0] != '\0')
        layer.skin = CHR_ReadWeights(layer.weightFile);
    if (type.flags & CHR_HARDWARE_SKINNING)
        CHR_ReadBoneMatrices(layer.skin);
    if (layer.bones == nullptr)
        return;
    // Keys loaded with the bones give way to zeroed arrays, each as long as the largest key count
    // of its kind in the motion file, so a bone has room for the longest track.
    FreeTracks(layer.bones);
    layer.bones->animationLength = -1;
    for (int32_t j = 0; j < layer.bones->segmentCount; ++j) {
        PR_Segment& s = layer.bones->segments[j];
        s.rotationKeys = ZeroedArray<PR_RotationKey>(g_lastKeyCounts[0]);
        s.rotationKeyCount = s.rotationKeys != nullptr ? g_lastKeyCounts[0] : 0;
        s.positionKeys = ZeroedArray<PR_VectorKey>(g_lastKeyCounts[1]);
        s.positionKeyCount = s.positionKeys != nullptr ? g_lastKeyCounts[1] : 0;
        s.scaleKeys = ZeroedArray<PR_VectorKey>(g_lastKeyCounts[2]);
        s.scaleKeyCount = s.scaleKeys != nullptr ? g_lastKeyCounts[2] : 0;
        s.keyCapacity[0] = s.rotationKeyCount;
        s.keyCapacity[1] = s.positionKeyCount;
        s.keyCapacity[2] = s.scaleKeyCount;
    }
}

// Another live type's layer that uses the same animations, to take them
// over when their owner goes; null when none.
CHR_Layer* Sharer(const CHR_Type& owner, const CHR_Layer& layer) {
    // Without this test, two layers that have no animations at all would match as sharers.
    if (layer.motions == nullptr && layer.boneMotions == nullptr)
        return nullptr;
    for (int32_t i = 0; i < CHR_Registry.capacity; ++i) {
        CHR_Type& t = CHR_Registry.types[i];
        if (&t == &owner || t.name[0] == '\0')
            continue;
        for (int32_t l = 0; l < t.layerCount; ++l)
            if (t.layers[l].motions == layer.motions &&
                t.layers[l].boneMotions == layer.boneMotions)
                return &t.layers[l];
    }
    return nullptr;
}

void FreeType(CHR_Type& type) {
    for (int32_t l = 0; l < type.layerCount && type.layers != nullptr; ++l) {
        CHR_Layer& layer = type.layers[l];
        if (layer.ownsAnimations) {
            // Shared animations outlive their source while a sharer remains.
            if (CHR_Layer* heir = Sharer(type, layer)) {
                // Just one heir takes over. If A owns and B and C share, releasing A makes one of
                // them the owner, releasing that one passes ownership to the other, and the last
                // release frees the animations.
                heir->ownsAnimations = 1;
            } else {
                CHR_FreeBoneMotions(layer.boneMotions);
                CHR_FreeMotionTable(layer.motions);
            }
        }
        layer.boneMotions = nullptr;
        layer.motions = nullptr;
        layer.morph = nullptr;
        if (layer.mesh != nullptr &&
            (layer.animationType == CHR_ANIM_ANM || layer.animationType == CHR_ANIM_ANB))
            for (int32_t j = 0; j < layer.mesh->segmentCount; ++j) {
                PR_Segment& s = layer.mesh->segments[j];
                s.rotationKeyCount = s.positionKeyCount = s.scaleKeyCount = 0;
            }
        PR_ReleaseObject(layer.mesh);
        PR_ReleaseObject(layer.bones);
        CHR_FreeSkin(layer.skin);
        layer.mesh = layer.bones = nullptr;
        layer.skin = nullptr;
    }
    if (type.layers != nullptr)
        PR_MemFree(type.layers);
    type.layers = nullptr;
    type.layerCount = 0;
    // From here on the record counts as free: name searches and Sharer pass over it.
    type.name[0] = '\0';
}

} // namespace

void CHR_FreeMotionTable(CHR_MotionTable* table) {
    if (table == nullptr)
        return;
    for (CHR_Motion& m : table->motions)
        if (m.events != nullptr)
            PR_MemFree(m.events);
    PR_MemFree(table);
}

void CHR_InitRegistry(int32_t capacity) {
    // Call this with heap 0 current: only then does the shutdown release the old arrays before new
    // ones replace the pointers.
    CHR_ShutdownRegistry();
    CHR_RegistryState& r = CHR_Registry;
    r.animationSwitch = 1;
    r.animationFrames = 5;
    if (capacity <= 0)
        return;
    r.types = static_cast<CHR_Type*>(
        PR_MemAllocOnHeapZero(uint32_t(sizeof(CHR_Type)) * uint32_t(capacity)));
    r.references = static_cast<int32_t*>(
        PR_MemAllocOnHeapZero(uint32_t(sizeof(int32_t)) * uint32_t(capacity)));
    if (r.types == nullptr || r.references == nullptr) {
        CHR_ShutdownRegistry();
        return;
    }
    // Set last, so ValidIndex and the loops over the records find nothing until both arrays exist.
    r.capacity = capacity;
}

int32_t CHR_FindCharacterType(const char* name) {
    const CHR_RegistryState& r = CHR_Registry;
    if (name == nullptr || r.types == nullptr)
        return CHR_NO_TYPE;
    uint8_t heap = PR_CurrentHeap();
    for (int32_t i = 0; i < r.capacity; ++i) {
        const CHR_Type& t = r.types[i];
        // The heap is part of the key: one name loaded on two heaps gives two types with their own
        // counts.
        if (t.name[0] != '\0' && t.heap == heap && PR_CompareNoCase(t.name, name) == 0)
            return i;
    }
    return CHR_NO_TYPE;
}

int32_t CHR_LoadCharacterType(const char* libraryName, const void* image, uint32_t size) {
    if (libraryName == nullptr)
        return CHR_NO_TYPE;
    // The name ends at the first dot, so HERO.LIB and HERO.DAT both mean the type HERO.
    std::string typeName(libraryName, std::strcspn(libraryName, "."));
    int32_t found = CHR_FindCharacterType(typeName.c_str());
    if (found >= 0) {
        ++CHR_Registry.references[found];
        return found;
    }
    R0MemFile* stream = R0MemFileOpen(const_cast<void*>(image), size);
    if (stream == nullptr)
        return CHR_NO_TYPE;
    CHR_SetLibraryStream(stream);
    int32_t index = R0CHR_LoadCharacterTypeFromLibrary(libraryName);
    // Cleared before the stream is closed, so the library code is not left with a closed stream.
    CHR_SetLibraryStream(nullptr);
    R0MemFileClose(stream);
    return index;
}

int32_t R0CHR_LoadCharacterTypeFromLibrary(const char* libraryName) {
    if (libraryName == nullptr || CHR_Registry.types == nullptr)
        return CHR_NO_TYPE;
    const size_t dot = std::strcspn(libraryName, ".");
    const std::string typeName(libraryName, dot);
    if (typeName.empty() || typeName.size() >= size_t(CHR_NAME))
        return CHR_NO_TYPE; // an empty name would mark its record free
    const std::string definition = typeName + ".SCR";
    // Each return from here on has to call PR_FileDone to end the selection.
    PR_FileSelect(libraryName);
    R0MemFile* text = PR_FileLoad(definition.c_str());
    if (text == nullptr) {
        PR_FileDone();
        return CHR_NO_TYPE;
    }
    int32_t index = CHR_ReadTypeDefinition(typeName.c_str(), text);
    R0MemFileClose(text);
    CHR_Type& type = CHR_Registry.types[index];
    const CHR_Type* source = nullptr;
    if (type.flags & CHR_SHARE_ANIMATIONS) {
        // The source has to be loaded already, and on the current heap, as the search looks no
        // further.
        int32_t s = CHR_FindCharacterType(type.shareSource);
        if (s < 0)
            PR_FatalError("Cannot find shared animation source",
                          "R0CHR_LoadCharacterTypeFromLibrary");
        source = &CHR_Registry.types[s];
    }
    // Otherwise a type without its own bone motion file would size its key arrays by the previous
    // type's counts.
    g_lastKeyCounts[0] = g_lastKeyCounts[1] = g_lastKeyCounts[2] = 0;
    for (int32_t l = 0; l < type.layerCount; ++l)
        LoadLayer(type, l, libraryName, source);
    type.runtime[0] = 0;
    type.runtime[1] = 0;
    type.runtime[2] = -1;
    // CHR_FindCharacterType matches the type only while this heap is current, and
    // CHR_FreeAllCharacterTypes uses it to pick what to drop.
    type.heap = PR_CurrentHeap();
    CHR_Registry.references[index] = 1;
    PR_FileDone();
    return index;
}

int32_t CHR_IsLastReference(int32_t index) {
    return ValidIndex(index) && CHR_Registry.references[index] == 1 ? 1 : 0;
}

int32_t CHR_ReleaseCharacterType(int32_t index) {
    if (!ValidIndex(index) || CHR_Registry.types[index].name[0] == '\0' ||
        CHR_Registry.references[index] <= 0)
        return 0; // a free record stays as it is
    // A result of 1 means the type lives on, 0 that it is gone or was not there. From a count of 2
    // the first release returns 1, the second frees the type and returns 0.
    if (--CHR_Registry.references[index] > 0)
        return 1;
    FreeType(CHR_Registry.types[index]);
    return 0;
}

void CHR_FreeAllCharacterTypes() {
    CHR_RegistryState& r = CHR_Registry;
    uint8_t heap = PR_CurrentHeap();
    for (int32_t i = 0; i < r.capacity && r.types != nullptr; ++i) {
        // Heap 0 takes every type, another heap only its own.
        if (r.types[i].name[0] == '\0' || (heap != 0 && r.types[i].heap != heap))
            continue;
        // Makes the next call free the type however many references remain.
        r.references[i] = 1;
        CHR_ReleaseCharacterType(i);
    }
    if (heap == 0 && r.types != nullptr) {
        // The table goes only on heap 0. The reference array stays for CHR_ShutdownRegistry to
        // free, since the loop above still writes to it.
        PR_MemFreeOnHeapZero(r.types);
        r.types = nullptr;
        r.capacity = 0;
    }
    PR_FreeScratch();
}

void CHR_ShutdownRegistry() {
    CHR_FreeAllCharacterTypes();
    if (PR_CurrentHeap() == 0 && CHR_Registry.references != nullptr) {
        PR_MemFreeOnHeapZero(CHR_Registry.references);
        CHR_Registry.references = nullptr;
    }
}
