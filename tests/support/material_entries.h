// Material-table entries for tests: an image named and keyed as the
// material lists store them, added in the context of a given heap.
#pragma once

#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_key.h"

#include <cstring>
#include <vector>

// An entry named name (keyed by the name's key id), the rest as given.
inline PR_Material TestMaterialEntry(const char* name) {
    PR_Material entry{};
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.nameKey = UtDictKeyFromName(entry.name);
    entry.nextPassIndex = -1;
    return entry;
}

inline std::vector<uint8_t> TestMaterialImage(const PR_Material& entry) {
    std::vector<uint8_t> image(R0_MATERIAL_IMAGE_SIZE);
    R0MaterialWriteImage(&entry, image.data());
    return image;
}

// Adds the entry as a thread on that heap would (its context is the heap).
inline int32_t AddTestMaterial(const PR_Material& entry, R0HeapIndex context = 0) {
    const std::vector<uint8_t> image = TestMaterialImage(entry);
    const R0HeapIndex heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(context);
    const int32_t index = R0MaterialAddEntry(image.data());
    R0MemSetCurrentHeap(heap);
    return index;
}

inline int32_t AddTestMaterial(const char* name, R0HeapIndex context = 0) {
    return AddTestMaterial(TestMaterialEntry(name), context);
}

// A kind-5 record {kind, 0, 0, 0, size} holding count records of seven
// texture keys and an entry image.
struct TestMaterialList {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(12, 0);

    TestMaterialList& Add(const PR_Material& entry, std::vector<uint32_t> textureKeys = {}) {
        textureKeys.resize(R0_MATERIAL_STAGES, 0);
        for (uint32_t key : textureKeys)
            Put(key);
        const std::vector<uint8_t> image = TestMaterialImage(entry);
        bytes.insert(bytes.end(), image.begin(), image.end());
        const uint32_t count = RsReadU32(bytes.data() + 8) + 1;
        RsWriteU32(bytes.data() + 8, count);
        return *this;
    }
    void Put(uint32_t value) {
        bytes.resize(bytes.size() + 4);
        RsWriteU32(bytes.data() + bytes.size() - 4, value);
    }
    RsRecord* Record() {
        RsRecord header{RS_RECORD_MATERIAL_LIST, 0, 0, 0, uint32_t(bytes.size() - 8)};
        std::memcpy(bytes.data(), &header, sizeof header);
        return reinterpret_cast<RsRecord*>(bytes.data());
    }
};
