// Sphere objects: radius, material and collision volume from the instance
// record, the own material made in place of a shared one, and the wire
// sphere drawn at the world position in the material's colour.
#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_debug_draw.h"
#include "engine/graphics/r0_graphics_device.h"
#include "engine/graphics/r0_material.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_form_type.h"
#include "engine/platform/rs_object_res.h"
#include "engine/scene/ob_sphere.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/headless_screen.h"
#include "tests/support/trace_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds sphere objects straight from class data and checks their collision volume, their material
// and the lines they draw. SphereRecord prepares the bytes, Make turns them into a sphere, and the
// fixture supplies a green shared material that a sphere refers to by entry index. The material
// tests move a sphere between that entry and one of its own and watch the global material table.
// The render test reads the global line list and debug colour.
constexpr uint32_t kSphereRecord = 0x40800003u; // the built-in sphere record

// The class data of a sphere record, the built-in record's values first.
struct SphereRecord {
    // The defaults must go in first, because InitDefaults writes to the same buffer and could
    // overwrite the two chosen fields. A material of -1 means no index.
    uint8_t data[92] = {};
    SphereRecord(float radius, int32_t material) {
        RsObjResIntGet(RS_OBJ_SPHERE)->InitDefaults(data);
        std::memcpy(data + OB_SPHERE_RADIUS_AT, &radius, 4);
        std::memcpy(data + OB_SPHERE_MATERIAL_AT, &material, 4);
    }
};

// TearDown undoes SetUp in reverse order, and the camera stops being the current one before it is
// destroyed.
class ObSphereTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
        shared = R0MaterialCreate("SHARED");
        ASSERT_NE(shared, nullptr);
        ASSERT_GE(shared->entryIndex, 0);
        const float green[4] = {0, 1, 0, 1};
        R0MaterialSetColor(shared, green);
        R0MaterialWriteEntry(shared);
    }
    void TearDown() override {
        R0CameraSetCurrent(nullptr);
        R0CameraDestroy(camera);
        R0MaterialDestroy(shared);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
        SceneTest::TearDown();
    }
    // From the class data alone: a record without resource references.
    static std::unique_ptr<ObSphere> Make(const SphereRecord& record) {
        // The callers pass a temporary record that is gone after the statement, so the sphere must
        // not depend on record.data once it is built.
        return std::make_unique<ObSphere>(kSphereRecord, nullptr, record.data, nullptr, nullptr);
    }
    static std::string EntryName(const ObSphere& sphere) {
        const PR_Material* entry = R0MaterialAt(sphere.GetMaterialInstance()->entryIndex);
        return entry != nullptr ? entry->name : "";
    }

    std::unique_ptr<HeadlessScreen> screen;
    R0Material* shared = nullptr;
    R0Camera* camera = nullptr;
};

TEST_F(ObSphereTest, WithoutReferencesTheSphereOwnsAVolumeOfItsRadius) {
    std::unique_ptr<ObSphere> sphere = Make(SphereRecord(2.5f, -1));
    EXPECT_EQ(sphere->GetClassMask(), 0x430u);
    EXPECT_EQ(sphere->GetClass(), OB_SPHERE);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 2.5f);
    EXPECT_FALSE(sphere->HasRecordBounds());
    const R0Bounds* volume = sphere->GetCollisionBounds();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->kind, R0_BOUNDS_SPHERE);
    EXPECT_FLOAT_EQ(volume->radius, 2.5f);

    // One SetRadius call has to reach both the object and its volume, including the volume's box:
    // max.x becomes 4 for a sphere about the origin.
    EXPECT_EQ(sphere->SetRadius(4), 0);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 4);
    EXPECT_FLOAT_EQ(sphere->GetCollisionBounds()->radius, 4);
    EXPECT_FLOAT_EQ(sphere->GetCollisionBounds()->max.x, 4);

    // No material index: an own material named after the object.
    ASSERT_NE(sphere->GetMaterialInstance(), nullptr);
    EXPECT_FALSE(sphere->UsesSharedMaterial());
    // The name ends in the low 32 bits of the object's address in hex, so at most 8 + 8 characters
    // and the terminator go into the 32 bytes.
    char expected[32];
    std::snprintf(expected, sizeof expected, "OBSPHERE%x",
                  unsigned(uint32_t(reinterpret_cast<uintptr_t>(sphere.get()))));
    EXPECT_EQ(EntryName(*sphere), expected);
}

TEST_F(ObSphereTest, ARecordWithReferencesKeepsItsOwnCollisionModel) {
    // One reference that names nothing: the collision model is the
    // record's (none here), and the sphere makes no volume of its own.
    uint8_t element[16] = {};
    // The number of references is a 16-bit value at byte 4 of the element; left at 0, the
    // reference below would go uncounted.
    const uint16_t one = 1;
    std::memcpy(element + 4, &one, 2);
    uint32_t reference[3] = {RsFourCC("PtFm"), 0x80012345u, 0};
    SphereRecord record(3, -1);
    ObSphere sphere(kSphereRecord, element, record.data, reference, nullptr);
    EXPECT_TRUE(sphere.HasRecordBounds());
    EXPECT_EQ(sphere.GetCollisionModel(), nullptr);
    EXPECT_EQ(sphere.SetRadius(5), 0);
    EXPECT_EQ(sphere.GetCollisionBounds(), nullptr);
}

TEST_F(ObSphereTest, ColourOnASharedMaterialMakesAnOwnOneAndLeavesTheSharedEntry) {
    std::unique_ptr<ObSphere> sphere = Make(SphereRecord(1, shared->entryIndex));
    ASSERT_TRUE(sphere->UsesSharedMaterial());
    EXPECT_EQ(sphere->GetMaterialInstance()->entryIndex, shared->entryIndex);
    EXPECT_FLOAT_EQ(sphere->GetMaterialInstance()->colour[1], 1);

    const float red[4] = {1, 0, 0, 0.5f};
    EXPECT_EQ(sphere->SetColor(red), 0);
    EXPECT_FALSE(sphere->UsesSharedMaterial());
    const R0Material* own = sphere->GetMaterialInstance();
    EXPECT_NE(own->entryIndex, shared->entryIndex);
    EXPECT_FLOAT_EQ(own->colour[0], 1);
    // Instance colours run from 0 to 1 and table entries from 0 to 255, so red 1 is stored as 255.
    EXPECT_FLOAT_EQ(R0MaterialAt(own->entryIndex)->red, 255);
    const PR_Material* sharedEntry = R0MaterialAt(shared->entryIndex);
    ASSERT_NE(sharedEntry, nullptr);
    EXPECT_FLOAT_EQ(sharedEntry->red, 0);
    EXPECT_FLOAT_EQ(sharedEntry->green, 255);

    // A second change stays in the same own material.
    const int32_t ownEntry = own->entryIndex;
    EXPECT_EQ(sphere->SetMaterialTexture(0x12345), 0);
    EXPECT_EQ(sphere->GetMaterialInstance()->entryIndex, ownEntry);
    // Only the low 16 bits of the texture id are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(sphere->GetMaterialInstance()->texture, 0x2345);

    // Back to the shared entry: the own entry is given back.
    EXPECT_EQ(sphere->SetMaterialIndex(shared->entryIndex), 0);
    EXPECT_TRUE(sphere->UsesSharedMaterial());
    EXPECT_EQ(R0MaterialAt(ownEntry), nullptr);
    sphere.reset();
    EXPECT_NE(R0MaterialAt(shared->entryIndex), nullptr); // never the sphere's to free
}

TEST_F(ObSphereTest, MaterialCallsRefuseTheNoneValue) {
    std::unique_ptr<ObSphere> sphere = Make(SphereRecord(1, shared->entryIndex));
    // The three calls run in order on the same sphere while the array is filled, before the first
    // check, so the checks below see their combined effect.
    const struct {
        const char* call;
        int32_t result;
    } cases[] = {
        {"texture -1", sphere->SetMaterialTexture(-1)},
        {"index -1", sphere->SetMaterialIndex(-1)},
        {"index of no entry", sphere->SetMaterialIndex(9999)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, -3008) << c.call;
    // Nothing changed: still the shared material.
    EXPECT_TRUE(sphere->UsesSharedMaterial());
    EXPECT_EQ(sphere->GetMaterialInstance()->entryIndex, shared->entryIndex);

    // An index that names no entry at creation: an own material instead.
    std::unique_ptr<ObSphere> other = Make(SphereRecord(1, 9999));
    ASSERT_NE(other->GetMaterialInstance(), nullptr);
    EXPECT_FALSE(other->UsesSharedMaterial());
}

TEST_F(ObSphereTest, RenderDrawsTheWireSphereAtTheWorldPositionInTheMaterialColour) {
    std::unique_ptr<ObSphere> sphere = Make(SphereRecord(2, shared->entryIndex));
    sphere->SetPositionXYZ(10, 20, 30, OB_SPACE_WORLD);
    // Counting from zero lets the total below belong to this sphere alone; the refused call that
    // follows must add nothing to it either.
    R0LineList.count = 0;
    EXPECT_EQ(sphere->Render(nullptr), -1); // no current render camera

    camera = R0CameraCreate();
    ASSERT_EQ(R0CameraSetCurrent(camera), 0);
    EXPECT_EQ(sphere->Render(nullptr), 0);
    // Two vertices per line: 120 + 112 + 32 = 264 lines, so 528 vertices.
    ASSERT_EQ(R0LineList.count, 2 * (8 * 15 + 7 * 16 + 2 * 16));
    float low = 1e9f, high = -1e9f;
    for (int32_t i = 0; i < R0LineList.count; ++i) {
        float y;
        // A vertex takes 16 bytes with y at byte 4; memcpy reads the float without relying on the
        // buffer's type or alignment.
        std::memcpy(&y, R0LineList.vertices + i * 16 + 4, 4);
        low = std::min(low, y);
        high = std::max(high, y);
    }
    // Centre y 20 and radius 2 give 18 to 22, which a sphere drawn at the origin or with another
    // radius would miss.
    EXPECT_NEAR(low, 18, 1e-4);
    EXPECT_NEAR(high, 22, 1e-4);
    float colour[4];
    R0DebugGetColor(colour);
    EXPECT_FLOAT_EQ(colour[0], 0);
    EXPECT_FLOAT_EQ(colour[1], 1);

    // Capturing starts only now, so the single line expected comes from the shadow map call.
    TraceCapture trace;
    const int32_t before = R0LineList.count;
    EXPECT_EQ(sphere->RenderShadowMap(nullptr), 0);
    EXPECT_EQ(R0LineList.count, before);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_NE(trace.Lines()[0].find("not implemented"), std::string::npos);
    // The debug colour is global state and would otherwise stay green for whatever draws next.
    const float white[4] = {1, 1, 1, 1};
    R0DebugSetColor(white);
}

} // namespace
