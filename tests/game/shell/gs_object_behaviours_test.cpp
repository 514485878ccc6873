// Object behaviours: the saved vertex colours and the highlight's tint.
#include "game/shell/gs_keys_app.h"
#include "game/shell/gs_keys_level_base.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_object_behaviours.h"
#include "game/shell/gs_object_helpers_local.h"
#include "tests/engine/render/pr_object_builder.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/headless_screen.h"
#include "tests/support/location_sandbox.h"

#include "engine/graphics/r0_material.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_model_geometry.h"
#include "engine/graphics/r0_texture.h"
#include "engine/host/host_font_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/rs_record.h"
#include "engine/render/pr_buffer.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "learning/tr_tutrec.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace GsAppKeys;

namespace {

// Vertices of position, normal, packed colour and one coordinate pair.
struct ColourVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
};
constexpr uint32_t kStride = sizeof(ColourVertex);

// A model of one segment whose buffer holds vertices of the colours given
// (0xAARRGGBB), drawn by a drawable of the test.
class ColouredModel {
  public:
    explicit ColouredModel(const std::vector<uint32_t>& colours) : object_(1) {
        node_.stride = kStride;
        node_.vertexCount = int32_t(colours.size());
        node_.stream0 = MakeVertexBuffer(0, kStride, uint32_t(colours.size()), 0);
        auto* v = static_cast<ColourVertex*>(PR_LockVertexBuffer(node_.stream0));
        for (size_t k = 0; k < colours.size(); ++k)
            v[k] = {{float(k), 0, 0}, {0, 1, 0}, colours[k], {0.25f * float(k), 0.5f}};
        PR_UnlockVertexBuffer(node_.stream0);
        run_.material = 0;
        run_.nodes = &node_;
        record_.runCount = 1;
        record_.runs = &run_;
        object_.object.buffers = &record_;
        model_.object = &object_.object;
        draw.model = &model_;
    }
    ~ColouredModel() {
        draw.model = nullptr; // the model is the test's
        delete[] static_cast<float*>(
            draw.HasKey(dkVertexColorData) ? draw[dkVertexColorData].GetVoidPtr() : nullptr);
        PR_FreeVertexBuffer(node_.stream0);
    }
    // The heights of the vertices in the buffer now.
    std::vector<float> Heights() const {
        std::vector<float> out;
        const auto* v = static_cast<const ColourVertex*>(PR_LockVertexBuffer(node_.stream0));
        for (int32_t k = 0; k < node_.vertexCount; ++k)
            out.push_back(v[k].position[1]);
        PR_UnlockVertexBuffer(node_.stream0);
        return out;
    }
    // The coordinate pair of a vertex in the buffer now.
    std::pair<float, float> Coords(int32_t k) const {
        const auto* v = static_cast<const ColourVertex*>(PR_LockVertexBuffer(node_.stream0));
        const std::pair<float, float> out(v[k].uv[0], v[k].uv[1]);
        PR_UnlockVertexBuffer(node_.stream0);
        return out;
    }
    // The packed colours in the buffer now.
    std::vector<uint32_t> Colours() const {
        std::vector<uint32_t> out;
        const auto* v = static_cast<const ColourVertex*>(PR_LockVertexBuffer(node_.stream0));
        for (int32_t k = 0; k < node_.vertexCount; ++k)
            out.push_back(v[k].colour);
        PR_UnlockVertexBuffer(node_.stream0);
        return out;
    }

    ObDraw draw;

  private:
    TestObject object_;
    PR_BufferNode node_{};
    PR_MaterialRun run_{};
    PR_BufferRecord record_{};
    R0Model model_{};
};

class GsObjectBehavioursTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        screen_ = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen_->Started());
        ObjectBehavioursResetRunState();
        EvEventManager::Tick(0);
    }
    static void Step(uint32_t ms) {
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
    }
    void TearDown() override {
        GsLevelScopeClear(); // the walk-over list of the water
        screen_.reset();
        SceneTest::TearDown();
    }
    std::unique_ptr<HeadlessScreen> screen_;
};

} // namespace

TEST_F(GsObjectBehavioursTest, AHighlightedObjectIsTintedForItsDrawOnly) {
    // Bright and dark channels, and an alpha of its own on each vertex.
    const std::vector<uint32_t> colours = {0xFFFFFFFFu, 0x80FF4000u, 0x10203040u};
    ColouredModel model(colours);
    HighlightRenderModule module;

    SaveVertexColors(&model.draw);
    ASSERT_EQ(model.draw[dkVertexColorCount].GetU32Const(), 3u);
    ASSERT_NE(model.draw[dkVertexColorData].GetVoidPtr(), nullptr);

    // Several draws: tinted (0.6, 0.6, 0.55 with the vertex's alpha) during
    // each, its own colours back to the byte after each.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(module.PreRender(&model.draw));
        const std::vector<uint32_t> tinted = model.Colours();
        for (size_t k = 0; k < colours.size(); ++k)
            EXPECT_EQ(tinted[k], (colours[k] & 0xFF000000u) | 0x0099998Cu) << k;
        module.PostRender(&model.draw);
        EXPECT_EQ(model.Colours(), colours);
    }
}

TEST_F(GsObjectBehavioursTest, TheTintSavesTheColoursWhenTheyAreMissingOrStale) {
    const std::vector<uint32_t> colours = {0xFF102030u, 0x7F405060u};
    ColouredModel model(colours);
    HighlightRenderModule module;

    // Never saved: the first draw saves them.
    EXPECT_TRUE(module.PreRender(&model.draw));
    EXPECT_EQ(model.draw[dkVertexColorCount].GetU32Const(), 2u);
    module.PostRender(&model.draw);
    EXPECT_EQ(model.Colours(), colours);

    // A count that no longer fits the model: saved again before the tint.
    model.draw[dkVertexColorCount].SetU32(7);
    EXPECT_TRUE(module.PreRender(&model.draw));
    EXPECT_EQ(model.draw[dkVertexColorCount].GetU32Const(), 2u);
    module.PostRender(&model.draw);
    EXPECT_EQ(model.Colours(), colours);

    // Nothing to do for an object without a model or without saved colours.
    ObDraw bare;
    EXPECT_TRUE(module.PreRender(&bare));
    module.PostRender(&bare);
    SaveVertexColors(&bare);
    EXPECT_FALSE(bare.HasKey(dkVertexColorData));
    EXPECT_TRUE(module.PreRender(nullptr));
    module.PostRender(nullptr);
}

TEST_F(GsObjectBehavioursTest, WaterWavesStayWithinTheirBandBelowTheRestShape) {
    ColouredModel water(std::vector<uint32_t>(6, 0xFF3050A0u)); // a flat surface at 0
    WaterSurfaceInit(&water.draw, 0);
    EXPECT_EQ(water.draw[GsHelperKeys::WaterMarker].GetU32Const(), 1u);

    // Not drawn in the last frame: nothing moves.
    Step(200);
    WaterWaveProc(&water.draw, 0);
    EXPECT_EQ(water.Heights(), std::vector<float>(6, 0.0f));

    float lowest = 0.0f;
    bool rose = false;
    float previous = 0.0f;
    for (int frame = 0; frame < 600; ++frame) {
        Step(frame % 5 == 0 ? 70 : 16); // uneven frames
        water.draw.drawnChannels = 1;
        EXPECT_EQ(WaterWaveProc(&water.draw, 0), OB_RESULT_GO_ON);
        const std::vector<float> heights = water.Heights();
        for (float y : heights) {
            ASSERT_GE(y, -0.4f) << frame;
            ASSERT_LE(y, 0.0f) << frame;
        }
        EXPECT_EQ(*std::min_element(heights.begin(), heights.end()),
                  *std::max_element(heights.begin(), heights.end()));
        lowest = std::min(lowest, heights[0]);
        rose = rose || heights[0] > previous;
        previous = heights[0];
    }
    // It does wave: down and back up.
    EXPECT_LT(lowest, -0.1f);
    EXPECT_TRUE(rose);
    // A frame shorter than 0.2 ms leaves the surface as it is.
    const std::vector<float> before = water.Heights();
    EvEventManager::Tick(0);
    WaterWaveProc(&water.draw, 0);
    EXPECT_EQ(water.Heights(), before);
}

TEST_F(GsObjectBehavioursTest, AStarCounterKeepsTheCountAndShowsItOnItsDisplay) {
    LocationSandbox box;
    ASSERT_TRUE(box.Ready());
    ASSERT_TRUE(CreateGlobalTUTREC());
    ASSERT_TRUE(GetGlobalTUTREC()->OpenUser(UtString("Ann"), false, true, false));
    ASSERT_EQ(R0GraphicsSubsystemsInit(), 0);
    {
        // A display whose "StarNumberTex" slot shows the texture it was
        // loaded with.
        const int32_t loaded = R0TextureCreate("starsLoaded", 64, 32, 2, 0, 1);
        ASSERT_NE(loaded, 0);
        R0Material* entry = R0MaterialCreate("STARNUMBERTEX");
        ASSERT_NE(entry, nullptr);
        std::vector<R0Material> materials(2, *entry);
        materials[0].entryIndex = -1;
        materials[1].texture = loaded;
        R0MaterialList list{2, materials.data(), uint8_t(R0MemGetCurrentHeap())};
        std::vector<uint8_t> record = FlipbookModelRecord({"Still"});
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        auto display = std::make_unique<ObDraw>();
        display->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        ASSERT_NE(display->model, nullptr);
        display->model->materials = &list;
        display->instanceId = RsResourceManager::NewInstanceId();
        ASSERT_EQ(RsResourceManager::RegisterObject(display.get()), 0);
        const UtString green("Green");
        auto stored = [&] {
            UtVariant value;
            return GetGlobalTUTREC()->GetUserValue(UtString("Stars"), green, value, -1, false)
                       ? int64_t(value.GetU32Const())
                       : -1;
        };

        // A child without stars sees "0", drawn centred in black on a
        // texture of the counter's own; nothing is stored.
        HostTextLogClear();
        UpdateStarCounter(display->GetID(), green, 0);
        EXPECT_EQ(stored(), -1);
        ASSERT_FALSE(HostTextLog().empty());
        EXPECT_EQ(std::string(HostTextLog().back().text.c_str()), "0");
        EXPECT_EQ(HostTextLog().back().format & 0xF, 0x5u); // the host's centred both ways
        EXPECT_EQ(HostTextLog().back().textColor & 0xFFFFFFu, 0u);
        const int32_t own = display->GetTexture(1, 0);
        EXPECT_NE(own, loaded);
        EXPECT_EQ(display->GetSharedTexture(1, 0), loaded);
        EXPECT_EQ(R0TextureGetWidth(own), 64u);
        EXPECT_EQ(R0TextureGetHeight(own), 32u);

        // A delta of 2 stores 2 and draws again on the same texture.
        UpdateStarCounter(display->GetID(), green, 2);
        EXPECT_EQ(stored(), 2);
        EXPECT_EQ(std::string(HostTextLog().back().text.c_str()), "2");
        EXPECT_EQ(display->GetTexture(1, 0), own);
        // Without a display only the count changes; it never goes below 0.
        const size_t drawn = HostTextLog().size();
        UpdateStarCounter(-1, green, -5);
        EXPECT_EQ(stored(), 0);
        UpdateStarCounter(12345, green, 1);
        EXPECT_EQ(stored(), 1);
        EXPECT_EQ(HostTextLog().size(), drawn);

        display->model->materials = nullptr;
        RsResourceManager::UnregisterObject(display.get());
        R0MaterialDestroy(entry);
        R0TextureRelease(own);
        R0TextureRelease(loaded);
    }
    R0GraphicsSubsystemsShutDown();
    DestroyGlobalTUTREC();
}

TEST_F(GsObjectBehavioursTest, AScrollingTextureMovesItsCoordinatesWhileItIsDrawn) {
    ColouredModel model(std::vector<uint32_t>(3, 0xFFFFFFFFu));
    ScrollingTextureInit(&model.draw, 0);
    EXPECT_EQ(model.draw[GsLevelBaseKeys::dkUVScrollSpeed].GetF32Const(), 0.5f);

    // Not drawn and not an item's: nothing moves.
    Step(400);
    TextureScrollProc(&model.draw, 0);
    EXPECT_EQ(model.Coords(2), std::make_pair(0.5f, 0.5f));

    // Drawn: v goes down by seconds x 0.5; u only with its own speed.
    model.draw.drawnChannels = 1;
    Step(400);
    EXPECT_EQ(TextureScrollProc(&model.draw, 0), OB_RESULT_GO_ON);
    EXPECT_NEAR(model.Coords(2).first, 0.5f, 1e-5f);
    EXPECT_NEAR(model.Coords(2).second, 0.3f, 1e-5f);
    model.draw[GsLevelBaseKeys::dkUScrollSpeed].SetF32(1.0f);
    Step(100);
    TextureScrollProc(&model.draw, 0);
    EXPECT_NEAR(model.Coords(2).first, 0.4f, 1e-5f);
    EXPECT_NEAR(model.Coords(2).second, 0.25f, 1e-5f);
    EXPECT_NEAR(model.Coords(0).first, -0.1f, 1e-5f);
}
