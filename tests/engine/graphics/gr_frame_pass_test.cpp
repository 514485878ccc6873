// The graphics manager's frame pass on the headless screen: the order of
// its steps and the camera module's hooks, the split priority, the sorted
// buckets, the shadow pass, the interface walks with removals from inside
// them, failures, and drawables unlinked after their submission.
#include "engine/graphics/gr_call_observer.h"
#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/gr_graphics_manager_local.h"
#include "engine/graphics/r0_camera.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_interface.h"
#include "engine/host/host_clock_fake.h"
#include "engine/platform/r0_graphics_glue.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_object_res.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_light.h"
#include "engine/scene/ob_world.h"
#include "engine/scene/ob_world_sectors.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_call_log.h"
#include "tests/support/gr_channels.h"
#include "tests/support/headless_screen.h"
#include "tests/support/model_record_writer.h"
#include "tests/support/sector_record_writer.h"
#include "tests/support/shadow_map_pass.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders frames through the graphics manager on a headless screen and compares what ran, in
// order, with expected lists. Drawables, camera module hooks and the call observer append short
// strings to one global log, so a single vector shows how the steps interleave. The fixture starts
// the manager with a listed camera on channel 0; a test then submits drawables, renders, and calls
// NextFrame before it renders again. The log is cleared just before the pass under examination.
// Callbacks installed by a test change the manager's lists from inside its walks.
std::vector<std::string> g_log;
// Run by the observer when the interface step of that name comes.
std::function<void(const std::string&)> g_onStep;

// Type id 0 gives "A", 1 gives "B" and 4 gives "E". The cast is unchecked, so the pointer must
// really be a UiInterface.
std::string NameOf(const void* ui) {
    return std::string(1, char('A' + static_cast<const UiInterface*>(ui)->typeId));
}

// Turns four kinds of observed call into log entries. Other calls return before the push, so they
// neither reach the log nor trigger g_onStep.
void Observe(const GrCall& call) {
    const std::string what = call.what;
    std::string entry;
    if (what == "uilayout")
        entry = "layout " + NameOf(call.subject);
    else if (what == "uimouse")
        entry = "mouse " + NameOf(call.subject) + " " + std::to_string(call.args[0]);
    else if (what == "uidraw")
        entry = "draw " + NameOf(call.subject);
    else if (what == "text")
        entry = "text " + std::string(call.text);
    else
        return;
    // The entry already holds the interface's name as text, so the hook that follows may delete
    // the interface.
    g_log.push_back(entry);
    if (g_onStep)
        g_onStep(entry);
}

// Logs its draws; answers as told.
class Recorder : public ObDraw {
  public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    // Logs before it runs onRender, so whatever the callback causes is logged after this draw.
    int32_t Render(ObCamera*) override {
        g_log.push_back(name_);
        if (onRender)
            onRender();
        // A walk that loops would draw without end: stop it.
        return ++draws_ > 50 ? -1 : result;
    }
    // The "receive " prefix lets a test tell this draw from the ordinary draw of the same object.
    int32_t RenderShadowMap(ObCamera*) override {
        g_log.push_back("receive " + name_);
        return 0;
    }
    // Handed back by Render. A negative value such as -5 ends the pass, and
    // GrGraphicsManagerRender returns it.
    int32_t result = 0;
    // Runs inside the manager's draw walk, which lets a test destroy other drawables while the
    // walk is under way.
    std::function<void()> onRender;

  private:
    std::string name_;
    // Counts over the object's whole life, not per frame: the 51st draw answers -1 whatever result
    // says.
    int32_t draws_ = 0;
};

// Logs each camera hook by name and runs optional callbacks from two of them, so a test can alter
// the interface lists at an exact point of the pass.
class Module : public ObCameraModule {
  public:
    void BeginFrame(ObCamera*) override { Log("BeginFrame"); }
    void EndFrame(ObCamera*) override { Log("EndFrame"); }
    void BeginInterfaces(ObCamera*) override {
        Log("BeginInterfaces");
        if (onBeginInterfaces)
            onBeginInterfaces();
    }
    void EndInterfaces(ObCamera*) override { Log("EndInterfaces"); }
    void BeforeInterface(ObCamera*, UiInterface* ui) override {
        Log("before " + NameOf(ui));
        // Overwritten at each call, so after a frame it tells what the hook saw for the last
        // interface drawn.
        processing = (ui->flags & UI_INTERFACE_PROCESSING) != 0;
        if (onBefore)
            onBefore(ui);
    }
    void AfterInterface(ObCamera*, UiInterface* ui) override { Log("after " + NameOf(ui)); }
    static void Log(const std::string& entry) { g_log.push_back(entry); }
    std::function<void()> onBeginInterfaces;
    std::function<void(UiInterface*)> onBefore;
    bool processing = false;
};

// Keeps the entries that start with one of the prefixes, in log order. It matches prefixes, not
// whole names: "near" keeps both near1 and near2.
std::vector<std::string> Only(const std::vector<std::string>& log,
                              std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        for (const char* prefix : prefixes)
            if (entry.rfind(prefix, 0) == 0) {
                out.push_back(entry);
                // An entry that matches two prefixes is still kept once.
                break;
            }
    return out;
}

using Log = std::vector<std::string>;

// Owns everything a frame needs. The manager refers to cameras, drawables and interfaces by plain
// pointer, so the order in TearDown matters as much as the one in SetUp.
class GrFramePassTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        TestShadowMapReset();
        screen = std::make_unique<HeadlessScreen>(true);
        ASSERT_TRUE(screen->Started());
        ASSERT_EQ(GrGraphicsManagerStartup(), 0);
        sprite = R0TextureCreate("sprite", 8, 8, 8, 0, 1);
        ASSERT_NE(sprite, 0);
        ModelRecordWriter writer(R0_MODEL_FLIPBOOK);
        // The frame names the texture by its key, so the sprite must exist before the record is
        // written.
        writer.Frame(R0TextureGetKey(sprite), 0, 0);
        // Kept in a member because the fading models are created from these bytes and may live
        // until TearDown.
        record = writer.Bytes();
        // Buckets 5 and 63 are sorted.
        ASSERT_EQ(GrGraphicsManagerInit(8, 1u << 5, 0x80000000u), 0);
        camera = MakeCamera();
        camera->SetCameraModule(&module);
        // The update inside gives the listed camera its channel; the check on the next line
        // depends on it.
        NextFrame();
        ASSERT_EQ(camera->channelIndex, 0);
        // The log and the hook are globals that outlive a test. They are cleared and the observer
        // is set last, so the setup's own calls leave no entries.
        g_log.clear();
        g_onStep = nullptr;
        GrSetCallObserver(Observe);
    }
    void TearDown() override {
        GrSetCallObserver(nullptr);
        // The hook may hold references to locals of the finished test body, so it goes before
        // anything is torn down.
        g_onStep = nullptr;
        objects.clear();
        // The camera list holds a plain pointer, so it is emptied before the camera itself is
        // destroyed.
        RsResourceManager::CallerSlot().cameras.Clear();
        // Deleting an interface also takes it out of its list, so this runs while the manager's
        // lists still exist.
        for (UiInterface* ui : interfaces)
            delete ui;
        interfaces.clear();
        camera.reset();
        GrGraphicsManagerReset();
        TestShadowMapReset();
        R0TextureRelease(sprite);
        R0GraphicsSubsystemsShutDown();
        screen.reset();
        SceneTest::TearDown();
    }
    // A switched-on camera, in the level's camera list when listed.
    std::unique_ptr<ObCamera> MakeCamera(bool listed = true) {
        uint8_t data[156] = {};
        RsObjResIntGet(RS_OBJ_CAMERA)->InitDefaults(data);
        auto made =
            std::make_unique<ObCamera>(RS_BUILTIN_CAMERA_ID, nullptr, data, nullptr, nullptr);
        made->SetOnOff(true);
        // A listed camera gets a channel at the next update. An unlisted one stays without a
        // channel unless the test sets it directly.
        if (listed)
            RsResourceManager::CallerSlot().cameras.Add(made.get());
        return made;
    }
    // The next frame's clock and camera assignment.
    static void NextFrame() {
        // Sixteen milliseconds, about one frame at 60 Hz. The clock moves first, so the tick and
        // the camera assignment after it belong to the new frame.
        HostClockAdvanceMicroseconds(16000);
        EvEventManager::Tick(0);
        GrGraphicsManagerUpdate();
    }
    // A drawable of the priority at z in front of the camera; a blending
    // one has a fading model.
    Recorder* Object(const std::string& name, uint16_t priority, bool blends = false,
                     float z = 10) {
        objects.push_back(std::make_unique<Recorder>(name));
        Recorder* object = objects.back().get();
        EXPECT_EQ(object->SetPriority(priority), 0);
        object->SetPosition(MpVector3D(0, 0, z), OB_SPACE_WORLD);
        // Only a blending object gets a model. The others have none and are drawn in the opaque
        // part of the pass.
        if (blends) {
            object->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
            R0ModelSetRenderMode(object->model, R0_MODEL_RENDER_FADE);
        }
        return object;
    }
    // An interface named by its type id (0 = A) at the front of channel 0.
    UiInterface* Interface(int32_t id) {
        auto* ui = new UiInterface();
        ui->typeId = id;
        interfaces.push_back(ui);
        // Each new interface goes in front of the earlier ones, so a test that wants A, B, C from
        // front to back creates C first.
        EXPECT_EQ(GrGraphicsManagerAddInterface(0, ui), 0);
        return ui;
    }
    // For an interface that something else has already deleted; without this, TearDown would
    // delete it a second time.
    void Forget(UiInterface* ui) { std::erase(interfaces, ui); }
    static void Submit(std::initializer_list<ObDraw*> list) {
        for (ObDraw* object : list)
            EXPECT_EQ(GrGraphicsManagerSubmit(object), 0);
    }
    // An ASSERT in a helper leaves only the helper, so a failed add is reported but the test body
    // carries on.
    static void SetShadowLight(ObLight* light) {
        light->flags |= GR_FLAG_CASTS_SHADOW;
        ASSERT_EQ(GrGraphicsManagerAddLight(light), 0);
    }

    std::unique_ptr<HeadlessScreen> screen;
    int32_t sprite = 0;
    std::vector<uint8_t> record;
    Module module;
    std::unique_ptr<ObCamera> camera;
    // Held by pointer so that a Recorder keeps its address as the vector grows, and so that a test
    // can destroy one and leave its slot empty.
    std::vector<std::unique_ptr<Recorder>> objects;
    // Owns these interfaces until TearDown deletes them; one deleted earlier has to be taken out
    // with Forget.
    std::vector<UiInterface*> interfaces;
};

TEST_F(GrFramePassTest, EveryStepRunsInItsOrderAroundTheModulesHooks) {
    GrGraphicsManagerSetShadowsEnabled(1);
    GrGraphicsManagerSetShadowMapSize(16);
    ObLight light;
    SetShadowLight(&light);
    Interface(1); // B, behind
    Interface(0); // A, in front
    Recorder* opaque = Object("opaque", 0);
    Recorder* caster = Object("caster", 0);
    caster->SetCastsShadow(true);
    Recorder* ground = Object("ground", 1);
    ground->SetReceivesShadow(true);
    Recorder* glass = Object("glass", 5, true);
    Recorder* top = Object("top", 63, true);
    Recorder* overlay = Object("overlay", 0);
    overlay->SetOverlay(true);
    // With the split at 62, glass at priority 5 draws before the shadow receivers and top at 63
    // draws after them.
    ASSERT_EQ(GrGraphicsManagerSetSplitPriority(0, 62), 0);
    ASSERT_EQ(GrGraphicsManagerSetChannelMouse(0, 5, 6, 1), 0);

    // The first frame only sets the shadow light: its caster pass has no
    // light direction yet, so no shadows are drawn.
    for (int frame = 0; frame < 2; ++frame) {
        // Submitted anew in each round because a submission serves one frame only.
        Submit({opaque, caster, ground, glass, top, overlay});
        // The answer is -7001 even though the text is drawn later, so this value does not mean
        // that the text was lost.
        EXPECT_EQ(camera->DrawText(UtString("hi"), 3, 4), -7001);
        // Cleared in each round, so after the loop the log holds the second frame alone.
        g_log.clear();
        ASSERT_EQ(GrGraphicsManagerRender(), 0);
        EXPECT_EQ(GrGraphicsManagerGetFrameCount(), uint32_t(frame + 1));
        NextFrame();
    }
    // Interfaces are laid out front to back, A then B, but drawn back to front, B then A, so the
    // front one ends on top. The caster appears twice: in the caster pass before BeginFrame, and
    // as an ordinary draw. The overlay has priority 0 like opaque, yet comes after the interfaces
    // and texts.
    EXPECT_EQ(g_log, (Log{"caster", // the caster pass
                          "BeginFrame",    "layout A",       "mouse A 11002", "layout B",
                          "mouse B 11002", "opaque",         "caster",        "ground",
                          "glass",         "receive ground", "top",           "BeginInterfaces",
                          "before B",      "draw B",         "after B",       "before A",
                          "draw A",        "after A",        "EndInterfaces", "text hi",
                          "overlay",       "EndFrame"}));
    EXPECT_TRUE(module.processing); // marked while its hook runs

    // With the default split every blend object draws before the receivers.
    ASSERT_EQ(GrGraphicsManagerSetSplitPriority(0, 64), 0);
    Submit({caster, ground, glass, top});
    g_log.clear();
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    EXPECT_EQ(Only(g_log, {"glass", "top", "receive"}), (Log{"glass", "top", "receive ground"}));
}

TEST_F(GrFramePassTest, ShadowsWithoutAShadowLightDrawNoReceivers) {
    GrGraphicsManagerSetShadowsEnabled(1);
    GrGraphicsManagerSetShadowMapSize(16);
    ObLight light; // no shadow flag
    ASSERT_EQ(GrGraphicsManagerAddLight(&light), 0);
    Recorder* caster = Object("caster", 0);
    caster->SetCastsShadow(true);
    Recorder* ground = Object("ground", 0);
    ground->SetReceivesShadow(true);
    // The first frame would draw no receivers even with a shadow light, so only the second one
    // proves the point.
    for (int frame = 0; frame < 2; ++frame) {
        Submit({caster, ground});
        g_log.clear();
        ASSERT_EQ(GrGraphicsManagerRender(), 0);
        // A single caster entry shows that the caster pass did not run either.
        EXPECT_EQ(Only(g_log, {"caster", "ground", "receive"}), (Log{"caster", "ground"}));
        NextFrame();
    }
}

TEST_F(GrFramePassTest, AShadowMapThatCannotBeMadeIsTriedAgainNextFrame) {
    GrGraphicsManagerSetShadowsEnabled(1);
    GrGraphicsManagerSetShadowMapSize(4); // leaves no texel inside the border
    ObLight light;
    SetShadowLight(&light);
    Recorder* caster = Object("caster", 0);
    caster->SetCastsShadow(true);
    Recorder* ground = Object("ground", 0);
    ground->SetReceivesShadow(true);
    const auto frame = [&] {
        Submit({caster, ground});
        g_log.clear();
        // A shadow map that cannot be made is no error for the frame: the objects are still drawn
        // and the answer is 0.
        EXPECT_EQ(GrGraphicsManagerRender(), 0);
        NextFrame();
        return Only(g_log, {"caster", "ground", "receive"});
    };
    EXPECT_EQ(frame(), (Log{"caster", "ground"}));
    EXPECT_EQ(GrMainContext()->shadowMapReady, 0);
    EXPECT_EQ(GrGraphicsManagerSetShadowMapSize(16), 0); // not made: the size may change
    EXPECT_EQ(frame(), (Log{"caster", "ground"}));       // made; this frame sets the light
    EXPECT_EQ(GrGraphicsManagerSetShadowMapSize(32), -7002);
    // The first caster entry comes from the caster pass and the second from the ordinary draw, so
    // shadows now work in full.
    EXPECT_EQ(frame(), (Log{"caster", "caster", "ground", "receive ground"}));
}

TEST_F(GrFramePassTest, TextsNeedTheCamerasChannelAndAreDrawnOnce) {
    std::unique_ptr<ObCamera> other = MakeCamera(false); // holds no channel
    EXPECT_EQ(GrGraphicsManagerQueueText(other.get(), UtString("lost"), other->textStyle, 0, 0),
              -7001);
    // The first colour is red and the second blue, so if the two were swapped, the checks on
    // first[0] and second[2] below would both read 0.
    GrTextStyle style = {{1, 0, 0, 1}, {0, 0, 1, 1}, 2};
    EXPECT_EQ(GrGraphicsManagerQueueText(camera.get(), UtString("kept"), style, 7, 8), -7001);
    GrCallLogStart(); // the text's colours and font
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    // Two texts were offered with the same answer, but only one is drawn: the one whose camera
    // holds a channel.
    ASSERT_EQ(GrCallLogCount("text"), 1);
    // Refers into the call log, so it is read before the log is started again. It also relies on
    // the text being the last call logged.
    const GrLoggedCall& text = GrCallLog().back();
    EXPECT_EQ(text.text, "kept");
    EXPECT_EQ(text.first[0], 1.0f);
    EXPECT_EQ(text.second[2], 1.0f);
    EXPECT_EQ(text.x, 7);
    EXPECT_EQ(text.y, 8);
    NextFrame();
    GrCallLogStart();
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    EXPECT_EQ(GrCallLogCount("text"), 0); // the texts went with the frame
}

TEST_F(GrFramePassTest, AnObjectOfferedToADrawnChannelWaitsForTheNextFrame) {
    Recorder* late = Object("late", 0);
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    Submit({late}); // the same frame, after the channel was drawn
    NextFrame();
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    // The late offer is not carried over: the following frame draws nothing until the object is
    // submitted again.
    EXPECT_EQ(Only(g_log, {"late"}), Log{});
    NextFrame();
    Submit({late, late}); // twice in a frame: drawn once
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    EXPECT_EQ(Only(g_log, {"late"}), Log{"late"});
}

TEST_F(GrFramePassTest, SortedBucketsDrawFarthestFirstAndKeepTiesInOrder) {
    Recorder* near1 = Object("near1", 5, true, 10);
    Recorder* far = Object("far", 5, true, 30);
    Recorder* near2 = Object("near2", 5, true, 10);
    Recorder* middle = Object("middle", 5, true, 20);
    // Bucket 6 is not sorted: submission order.
    Recorder* first = Object("first", 6, true, 10);
    // Were bucket 6 sorted, this one at z 30 would come before first at z 10.
    Recorder* second = Object("second", 6, true, 30);
    Submit({near1, far, near2, middle, first, second});
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    // Bucket 5 comes out by distance as 30, 20, 10, 10. The two at 10 tie and keep their
    // submission order, near1 before near2.
    EXPECT_EQ(Only(g_log, {"near", "far", "middle", "first", "second"}),
              (Log{"far", "middle", "near1", "near2", "first", "second"}));
}

TEST_F(GrFramePassTest, InterfacesLeaveAndJoinTheWalksSafely) {
    UiInterface* c = Interface(2);
    UiInterface* b = Interface(1);
    UiInterface* a = Interface(0); // front to back: A B C
    UiInterface* e = nullptr;
    g_onStep = [&](const std::string& step) {
        // The layout walk stands at A and would go to B next. It has to notice the removal and go
        // on to C.
        if (step == "layout A") {
            EXPECT_EQ(GrGraphicsManagerRemoveInterface(b), 0); // the walk's next one
        }
        if (step == "layout C")
            c->RemoveAndDelete(); // while it is being laid out
    };
    // Runs after the layout walk and before the drawing one. E therefore gets a layout but no
    // mouse step, and as the new front interface it is drawn last.
    module.onBeginInterfaces = [&] {
        auto* made = new UiInterface();
        made->typeId = 4;
        interfaces.push_back(made);
        e = made;
        EXPECT_EQ(GrGraphicsManagerAddInterface(0, made), 0); // laid out at once
    };
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    Forget(c); // deleted by the pass
    // C has a layout entry and nothing more: once it asks to be deleted, its mouse step and its
    // draw are skipped.
    EXPECT_EQ(Only(g_log, {"layout", "mouse", "draw", "before", "after"}),
              (Log{"layout A", "mouse A 11002", "layout C", "layout E", "before A", "draw A",
                   "after A", "before E", "draw E", "after E"}));
    EXPECT_EQ(GrGraphicsManagerGetFirstInterface(0), e);
    // Removed but not deleted, so B stays in the fixture's vector and is freed in TearDown.
    EXPECT_EQ(b->channelId, -1);

    // Removing the interface the backward walk goes to next, from its hook.
    g_onStep = nullptr;
    // Left in place, it would add another interface in this frame too.
    module.onBeginInterfaces = nullptr;
    // The draw walk goes from the back, A and then E, so removing E from A's hook takes away the
    // very next step.
    module.onBefore = [&](UiInterface* ui) {
        if (ui == a)
            GrGraphicsManagerRemoveInterface(e);
    };
    NextFrame();
    g_log.clear();
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    EXPECT_EQ(Only(g_log, {"draw", "before"}), (Log{"before A", "draw A"}));
}

TEST_F(GrFramePassTest, AFailedDrawEndsThePassAndTheNextFrameDrawsEachObjectOnce) {
    Recorder* a = Object("a", 0);
    Recorder* b = Object("b", 0);
    Recorder* c = Object("c", 1);
    b->result = -5;
    Submit({a, b, c});
    EXPECT_EQ(GrGraphicsManagerRender(), -5);
    // A pass that fails is not counted as a frame.
    EXPECT_EQ(GrGraphicsManagerGetFrameCount(), 0u);
    EXPECT_EQ(Only(g_log, {"a", "b", "c"}), (Log{"a", "b"}));
    b->result = 0;
    NextFrame();
    g_log.clear();
    // Submitted in reverse to expose leftovers: had the failed frame's entries survived, an object
    // would show up twice or in the old order. Bucket 0 now gives b, a and bucket 1 gives c.
    Submit({c, b, a});
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    EXPECT_EQ(Only(g_log, {"a", "b", "c"}), (Log{"b", "a", "c"}));
    EXPECT_EQ(GrGraphicsManagerGetFrameCount(), 1u);
}

TEST_F(GrFramePassTest, ADrawableDestroyedAfterItsSubmissionIsNotDrawn) {
    Recorder* a = Object("a", 0);
    Recorder* b = Object("b", 0);
    Recorder* c = Object("c", 0);
    Recorder* d = Object("d", 0);
    d->SetCastsShadow(true);
    Submit({a, b, c, d});
    // Empties the slot instead of erasing it, so the vector keeps its size and the other objects
    // stay where they are.
    auto destroy = [this](Recorder* object) {
        for (auto& owned : objects)
            if (owned.get() == object)
                owned.reset();
    };
    // This one goes between submission and render, so the manager must have dropped it before the
    // walk begins.
    destroy(b);
    // From inside the walk: the next object goes.
    a->onRender = [&] { destroy(c); };
    ASSERT_EQ(GrGraphicsManagerRender(), 0);
    // d was submitted after both destroyed objects, so its entry shows that the walk went on past
    // them.
    EXPECT_EQ(Only(g_log, {"a", "b", "c", "d"}), (Log{"a", "d"}));
}

TEST_F(GrFramePassTest, DestroyingTheContextTakesTheChannelCamerasRenderCameras) {
    R0Camera* before = camera->renderCamera;
    ASSERT_NE(before, nullptr);
    GrGraphicsManagerDestroyContext();
    // The context destroys the render camera of a camera that holds a channel and clears this
    // pointer, which keeps the camera's own destruction from freeing it again.
    EXPECT_EQ(camera->renderCamera, nullptr);
    EXPECT_EQ(camera->channelIndex, -1);
    EXPECT_EQ(camera->channelMask, 0u);
    // The current render camera falls back to the default one, so it does not point at the
    // destroyed one.
    EXPECT_EQ(R0CameraGetCurrent(), GrDefaultRenderCamera());
    EXPECT_EQ(GrGraphicsManagerRender(), 0); // not initialised: nothing
    camera.reset();                          // destroys nothing twice
    EXPECT_EQ(GrGraphicsManagerGetChannelCount(), 0);
}

// The world a sector object kills in its update.
ObWorld* g_doomedWorld = nullptr;
// Runs from the sector object's update, that is, while a channel's sector pass is walking the
// world being killed.
int32_t KillTheWorld(ObBase*, uint32_t) {
    if (g_doomedWorld != nullptr)
        g_doomedWorld->Kill();
    // Cleared so that the kill happens once, and so that the test can tell that the behaviour ran.
    g_doomedWorld = nullptr;
    return OB_RESULT_STAY;
}
// A behaviour list ends with a null entry.
const ObjectBehaviour kKillTheWorld[] = {KillTheWorld, nullptr};

TEST_F(GrFramePassTest, AWorldDestroyedInOneChannelsSectorPassIsNotDrawnByTheNext) {
    // A strip of three sectors in front of both cameras; its tree is
    // prepared on level heap 1, reset at the end.
    SectorRecord tree = SectorTreeRecord(SectorStripLayout(3));
    RsRecord* record = reinterpret_cast<RsRecord*>(tree.bytes.data());
    RsRecordSetPreparer(RS_RECORD_SECTORS, ObWorldSectorsPrepare);
    const uint32_t heap = R0MemGetCurrentHeap();
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(RsRecordPrepare(record), 0);
    // Put back right after preparing, so that only the prepared tree goes on heap 1.
    R0MemSetCurrentHeap(heap);
    RsRecordSetPreparer(RS_RECORD_SECTORS, nullptr);

    // Neither queued nor registered: its kill destroys it at once.
    auto* world = new ObWorld();
    world->AttachSectors(ObWorldSectorsFromResource(record));
    world->SetVisibility(true);
    RsResourceManager::CallerSlot().world = world;
    auto* killer = new ObPosition();
    // Places the killer in one of the strip's sectors, so that it is updated by the sector pass of
    // a camera that sees it.
    killer->sectorIndex = 1;
    ASSERT_EQ(world->AddChild(killer), 1000);
    killer->SetBehaviourList(kKillTheWorld);
    g_doomedWorld = world;

    std::unique_ptr<ObCamera> second = MakeCamera(false);
    // The second camera is not in the level's list, so the update would not give it a channel; it
    // is put on channel 1 by hand.
    GrTestSetChannelCamera(1, second.get());
    ASSERT_EQ(second->channelIndex, 1);
    // Both cameras look at the same strip, so the second channel would draw the world too if it
    // were still there.
    for (ObCamera* c : {camera.get(), second.get()})
        c->SetPosition(MpVector3D(1.5f, 0, -10), OB_SPACE_WORLD);
    NextFrame();
    ASSERT_EQ(GrGraphicsManagerRender(), 0); // clean under ASan
    EXPECT_EQ(g_doomedWorld, nullptr);       // the first channel's pass ran the kill
    EXPECT_EQ(RsResourceManager::GetWorldObject(), nullptr);
    NextFrame();
    EXPECT_EQ(GrGraphicsManagerRender(), 0);
    // The second camera is a local and ends with this test, so channel 1 must let go of it first.
    GrTestSetChannelCamera(1, nullptr);
    R0MemHeapReset(1);
}

} // namespace
