// Stored material images: the one layout table between the 1040-byte image
// and the native entry, material-list loading, and the "MlFm" records'
// byte-order handler.
#include "engine/graphics/r0_material.h"

#include "engine/graphics/r0_texture.h"
#include "engine/platform/r0_config.h"
#include "engine/platform/rs_record.h"
#include "engine/util/ut_endian.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// One field: where it sits in the image, where in the entry, its width.
struct ImageField {
    uint32_t image;
    size_t native;
    uint32_t size;
};

constexpr uint32_t kAddressing = 900; // U at 900 + 16 x stage, V 4 bytes later
constexpr uint32_t kAddressingStride = 16;

// The image's fields in ascending order. Every byte not listed is written
// as 0 and ignored when read. The shader names and the further colours sit
// in bytes 292 to 491, which the stored layout leaves to this program.
constexpr auto kLayout = [] {
    // 38 single fields plus an address pair for each of the 7 stages make 52. One put too many is
    // an index error at compile time; one too few leaves an entry of size 0, which LayoutIsSound
    // rejects.
    std::array<ImageField, 38 + 2 * R0_MATERIAL_STAGES> t{};
    size_t n = 0;
    auto put = [&](uint32_t image, size_t native, uint32_t size) {
        t[n++] = {image, native, size};
    };
    put(0, offsetof(PR_Material, name), R0_MATERIAL_NAME_SIZE);
    put(R0_MATERIAL_IMAGE_KIND, offsetof(PR_Material, kind), 4);
    for (uint32_t s = 0; s < R0_MATERIAL_STAGES; ++s)
        put(132 + 4 * s, offsetof(PR_Material, textures) + 4 * s, 4);
    put(212, offsetof(PR_Material, red), 4);
    put(216, offsetof(PR_Material, green), 4);
    put(220, offsetof(PR_Material, blue), 4);
    put(224, offsetof(PR_Material, alpha), 4);
    put(228, offsetof(PR_Material, stageCount), 1);
    put(252, offsetof(PR_Material, specularRed), 4);
    put(256, offsetof(PR_Material, specularGreen), 4);
    put(260, offsetof(PR_Material, specularBlue), 4);
    put(264, offsetof(PR_Material, specularAlpha), 4);
    put(284, offsetof(PR_Material, specularPower), 4);
    put(288, offsetof(PR_Material, twoSided), 1);
    put(292, offsetof(PR_Material, vertexShaderName), R0_MATERIAL_SHADER_NAME_SIZE);
    put(324, offsetof(PR_Material, pixelShaderName), R0_MATERIAL_SHADER_NAME_SIZE);
    for (uint32_t c = 0; c < 4; ++c)
        put(356 + 4 * c, offsetof(PR_Material, colours) + 4 * c, 4);
    put(372, offsetof(PR_Material, value), 4);
    put(492, offsetof(PR_Material, nextPassIndex), 4);
    put(568, offsetof(PR_Material, lighting), 4);
    put(572, offsetof(PR_Material, colourVertex), 1);
    put(576, offsetof(PR_Material, transparent), 1);
    put(588, offsetof(PR_Material, alphaReference), 4);
    put(600, offsetof(PR_Material, shadeMode), 4);
    // Stage 2, for example, has U at 932 and V at 936; the last stage ends at byte 1004.
    for (uint32_t s = 0; s < R0_MATERIAL_STAGES; ++s) {
        put(kAddressing + kAddressingStride * s, offsetof(PR_Material, addressU) + 4 * s, 4);
        put(kAddressing + kAddressingStride * s + 4, offsetof(PR_Material, addressV) + 4 * s, 4);
    }
    put(1028, offsetof(PR_Material, references), 2);
    put(1030, offsetof(PR_Material, context), 1);
    put(1031, offsetof(PR_Material, shadowSwitches), 1);
    put(R0_MATERIAL_IMAGE_KEY, offsetof(PR_Material, nameKey), 4);
    put(1036, offsetof(PR_Material, nextPassKey), 4);
    return t;
}();

// Runs at compile time over the whole table. The native bound relies on the shader pointers coming
// after every stored field in PR_Material, so a new stored field must be declared before
// vertexShader.
constexpr bool LayoutIsSound() {
    for (size_t i = 0; i < kLayout.size(); ++i) {
        const ImageField& f = kLayout[i];
        if (f.size == 0 || f.image + f.size > R0_MATERIAL_IMAGE_SIZE ||
            f.native + f.size > offsetof(PR_Material, vertexShader))
            return false;
        // Demands ascending order without overlap; gaps between fields are allowed.
        if (i > 0 && kLayout[i - 1].image + kLayout[i - 1].size > f.image)
            return false;
    }
    return true;
}
static_assert(LayoutIsSound(), "fields overlap, leave the image or reach the shader objects");
static_assert(kLayout.back().image == 1036 && kLayout.back().size == 4,
              "the next-pass key is the image's last word");
// Index 0 is the name, 1 the type word, 2 to 8 the textures and 9 the red component, so these
// positions show that no entry was slipped in between.
static_assert(kLayout[1].image == 128 && kLayout[2].image == 132 && kLayout[9].image == 212,
              "type word and textures");
static_assert(kAddressing + kAddressingStride * R0_MATERIAL_STAGES <= 1028,
              "addressing modes end before the reference count");
static_assert(offsetof(PR_Material, name) == 0 && sizeof(PR_Material::name) == 128);

uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Reduces a two-layer entry to one layer.
void ReduceLayers(PR_Material* entry) {
    // Keeps bits 8 to 15 and replaces the rest: 0x10201, two layers without depth writes, becomes
    // 0x204.
    entry->kind = (entry->kind & R0_MATERIAL_TYPE_FLAG_BITS) | R0_MATERIAL_UNLIT;
    entry->stageCount = 1;
    entry->textures[1] = 0;
    entry->nextPassIndex = -1;
    entry->nextPassKey = 0;
}

// An entry's image with the texture handles of its record's keys.
void ImageFromRecord(const uint8_t* record, PR_Material* entry) {
    // The image must be read first, because it fills the texture fields too; the loop then
    // replaces them with handles looked up from the seven keys ahead of the image.
    R0MaterialReadImage(record + 4 * R0_MATERIAL_STAGES, entry);
    for (uint32_t s = 0; s < R0_MATERIAL_STAGES; ++s)
        entry->textures[s] = R0TextureFindByKey(ReadU32(record + 4 * s));
    // The flag bits are masked out so that a layered entry with depth flags is still recognised.
    if (R0ConfigHas(R0_CONFIG_DISABLE_LAYER_TEXTURE) &&
        (entry->kind & ~R0_MATERIAL_TYPE_FLAG_BITS) == R0_MATERIAL_LAYERED)
        ReduceLayers(entry);
}

// Overwrites an entry from a record keeping what the table owns: the
// references, the context and the shader objects of unchanged names.
void Refresh(PR_Material* entry, const uint8_t* record) {
    // Starts zeroed because reading an image leaves the shader pointers untouched; they stay null
    // unless the names below match.
    PR_Material fresh{};
    ImageFromRecord(record, &fresh);
    fresh.references = entry->references;
    fresh.context = entry->context;
    fresh.nextPassIndex = -1;
    // A shader object belongs to its name. When the name changes, the pointer stays null rather
    // than keeping the old shader. strcmp can rely on terminators, since R0MaterialReadImage
    // forces them.
    if (std::strcmp(fresh.vertexShaderName, entry->vertexShaderName) == 0)
        fresh.vertexShader = entry->vertexShader;
    if (std::strcmp(fresh.pixelShaderName, entry->pixelShaderName) == 0)
        fresh.pixelShader = entry->pixelShader;
    *entry = fresh;
}

} // namespace

void R0MaterialWriteImage(const PR_Material* entry, void* image) {
    auto* bytes = static_cast<uint8_t*>(image);
    const auto* native = reinterpret_cast<const uint8_t*>(entry);
    // Clears the gaps between the fields, so equal entries give identical images and no stray
    // memory is stored.
    std::memset(bytes, 0, R0_MATERIAL_IMAGE_SIZE);
    for (const ImageField& f : kLayout)
        std::memcpy(bytes + f.image, native + f.native, f.size);
}

void R0MaterialReadImage(const void* image, PR_Material* entry) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    auto* native = reinterpret_cast<uint8_t*>(entry);
    for (const ImageField& f : kLayout)
        std::memcpy(native + f.native, bytes + f.image, f.size);
    // Stored names may lack their terminator.
    entry->name[R0_MATERIAL_NAME_SIZE - 1] = '\0';
    // A name that fills all 32 bytes loses its last character here.
    entry->vertexShaderName[R0_MATERIAL_SHADER_NAME_SIZE - 1] = '\0';
    entry->pixelShaderName[R0_MATERIAL_SHADER_NAME_SIZE - 1] = '\0';
}

int32_t R0MaterialLoadList(RsRecord* record, uint32_t mode) {
    if (record == nullptr || mode < 1 || mode > 3)
        return R0_MATERIAL_ERR_RECORD;
    const uint8_t* data = static_cast<const uint8_t*>(RsRecordGetData(record));
    if (record->size < R0_MATERIAL_LIST_HEADER)
        return R0_MATERIAL_ERR_RECORD;
    const uint32_t count = ReadU32(data);
    // Computed in 64 bits so that a huge count cannot wrap and pass. Three entries, for example,
    // need 4 + 3 x 1068 = 3208 bytes.
    if (R0_MATERIAL_LIST_HEADER + uint64_t(count) * R0_MATERIAL_LIST_RECORD > record->size)
        return R0_MATERIAL_ERR_RECORD;
    // All checks come before this point, so a malformed record neither gets marked as prepared nor
    // costs mode 1 its existing table.
    RsRecordPrepare(record);
    if (mode == 1) {
        R0MaterialTableRelease();
        // With the count as step, a table released on heap 0 comes back with one slot for each
        // entry, and loading need not grow it.
        R0MaterialTableInit(count > 0 ? int32_t(count) : R0_MATERIAL_TABLE_STEP);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entryRecord = data + R0_MATERIAL_LIST_HEADER + i * R0_MATERIAL_LIST_RECORD;
        // The key sits 1060 bytes into the list record: 28 bytes of texture keys, then offset 1032
        // in the image. It is read directly so that entries already present need no decoding.
        const uint32_t key = ReadU32(entryRecord + 4 * R0_MATERIAL_STAGES + R0_MATERIAL_IMAGE_KEY);
        const int32_t found = R0MaterialFind(key);
        // A key of 0 is never found, and R0MaterialAddEntry then refuses it, so such a record is
        // passed over.
        if (found < 0) {
            PR_Material entry{};
            ImageFromRecord(entryRecord, &entry);
            uint8_t image[R0_MATERIAL_IMAGE_SIZE];
            // R0MaterialAddEntry accepts only images, so the entry is written back to one, now
            // carrying texture handles and any layer reduction.
            R0MaterialWriteImage(&entry, image);
            R0MaterialAddEntry(image);
        } else if (mode == 3) {
            // Also reached when a key occurs twice in one list: the later record overwrites the
            // earlier. In modes 1 and 2 the first one stays.
            Refresh(R0MaterialAt(found), entryRecord);
        }
    }
    return 0;
}

int32_t R0MlFmRecordConvert(void* record, uint32_t length, const UtEndian* converter) {
    if (record == nullptr || converter == nullptr || length < R0_MLFM_HEADER)
        return R0_MATERIAL_ERR_RECORD;
    auto* bytes = static_cast<uint8_t*>(record);
    uint32_t count = ReadU32(bytes + 8);
    // Converts a local copy of the count, so a record that turns out too short is returned without
    // a byte changed.
    converter->SwapU32(&count);
    if (R0_MLFM_HEADER + uint64_t(count) * R0_MLFM_ENTRY > length)
        return R0_MATERIAL_ERR_RECORD;
    for (uint32_t offset = 0; offset < 12; offset += 4)
        RsSwapU32(bytes + offset, converter);
    // The entry word is left as stored here; R0MlFmRecordEntries tests the count first and does
    // not depend on it.
    if (count == 0)
        return 0;
    // The entry word is replaced, not converted: whatever was stored there is lost.
    RsWriteU32(bytes + 12, R0_MLFM_HEADER);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are packed 52 bytes apart, so entry 1 starts at byte 68 and its floats at 72.
        uint8_t* entry = bytes + R0_MLFM_HEADER + R0_MLFM_ENTRY * i;
        RsSwapU32(entry, converter);
        for (uint32_t f = 0; f < 12; ++f)
            RsSwapF32(entry + 4 + 4 * f, converter);
    }
    return 0;
}

const uint8_t* R0MlFmRecordEntries(const void* record) {
    if (record == nullptr)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(record);
    // The offset test also turns away a record whose entry word was never set by
    // R0MlFmRecordConvert, unless it happens to hold 16 already.
    if (ReadU32(bytes + 8) == 0 || ReadU32(bytes + 12) != R0_MLFM_HEADER)
        return nullptr;
    return bytes + R0_MLFM_HEADER;
}
