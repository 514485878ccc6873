// Interfaces and their items: render-list order, membership, layout, the
// mouse's leave, enter and over events, and bound objects.
#include "engine/graphics/ui_interface.h"

#include "engine/graphics/r0_bounds.h"
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/r0_render_item.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/r0_handle.h"
#include "engine/platform/r0_memory.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/cl_contact_info.h"
#include "engine/scene/cl_intersect.h"
#include "engine/scene/ob_camera.h"
#include "engine/scene/ob_draw.h"
#include "engine/scene/ob_ref.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/bounds_record_writer.h"
#include "tests/support/model_record_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Item data of an interface record: {flags, type id, priority, x, y}.
std::vector<uint8_t> ItemData(uint32_t flags, int32_t typeId, int32_t priority, int32_t x,
                              int32_t y) {
    // The five 32-bit words leave no padding, so the copy is exactly 20 bytes. The values keep the
    // order of the parameters, and a reordering here would feed a position into a priority without
    // any error.
    const int32_t words[5] = {int32_t(flags), typeId, priority, x, y};
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

// A cursor-interactive text item named by its type id, at (x, y) in native
// units, hit inside its clipping rectangle (inclusive pixels).
UiText* Text(int32_t id, int32_t x, int32_t y, int32_t width = 100, int32_t height = 50,
             int32_t priority = 0) {
    // The item is made with new and returned as a raw pointer. Tests hand it to an interface with
    // Add, and delete by hand an item that ends up in no interface.
    auto* text = new UiText(R0_CAMERA_TEXT_CLIP, priority);
    text->typeId = id;
    text->SetPosition(x, y);
    // The arguments are top, bottom, left, right, and the edges are inclusive, hence the minus
    // one: the default 100 by 50 gives 0 to 49 and 0 to 99, so the point (99, 49) is still inside
    // and (100, 49) is not.
    text->SetRect(0, height - 1, 0, width - 1);
    text->SetCursorInteractive(true);
    return text;
}

// Type id 0 becomes "A", 5 becomes "F", and a null item becomes "-". Ids from 0 to 25 give
// letters, so a test that compares names has to give its items ids in that range.
std::string NameOf(const UiItem* item) {
    return item != nullptr ? std::string(1, char('A' + item->GetType())) : "-";
}

// Records "enter A", "over A", "leave A"; a hook may act on each event.
class Recorder : public UiEventListener {
  public:
    // The entry is written before the hook runs. A hook can therefore read its own event as the
    // last log entry, and it may delete the item, since the name was taken while the item still
    // existed.
    void HandleEvent(UiEvent* event) override {
        // The action number is the index: 1 is enter, 2 is over and 3 is leave. An action of 4 or
        // more falls back to "?" and does not read past the array.
        static const char* const kActions[] = {"?", "enter", "over", "leave"};
        log.push_back(std::string(kActions[event->action < 4 ? event->action : 0]) + " " +
                      NameOf(event->item));
        if (onEvent)
            onEvent(event);
    }
    // Counts the updates an interface sends; one Layout is expected to send exactly one.
    void Update() override { ++updates; }
    std::vector<std::string> Take() {
        // Swapping empties the log, so each check sees just the events since the previous Take. A
        // test that forgets to take the events of its set-up finds them in its next comparison.
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    std::function<void(UiEvent*)> onEvent;
    int32_t updates = 0;
};

using Log = std::vector<std::string>;

// Gives each test a camera with a viewport of 800 by 600. Tests set an interface up with Prepare,
// add items, call Show, and then send mouse passes.
class UiInterfaceTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // camera without checking it again.
        ASSERT_NE(camera.renderCamera, nullptr);
        camera.SetViewport(0, 0, 800, 600, 1, 1000);
    }
    // Laid out and drawn once (which places items without objects), as the
    // frame pass does before the next frame's mouse.
    void Show(UiInterface& ui) {
        ui.Layout(&camera);
        ui.Draw(&camera);
    }
    // One interface on a screen of its native size.
    void Prepare(UiInterface& ui, Recorder& recorder) {
        // The native size equals the viewport, which gives a scale of one: mouse points and item
        // positions are then the same numbers. A test that wants another scale sets the resolution
        // again after this call.
        ui.SetNativeResolution(800, 600);
        ui.SetCursorInteractive(true);
        ui.SetEventListener(&recorder);
    }
    ObCamera camera;
};

// Shows the order rule of the list and that the last item in it is the front one. Higher
// priorities come first, and a new item goes before those of its own priority: A with 5 gives "A",
// B with 7 gives "BA", C with 5 gives "BCA".
TEST_F(UiInterfaceTest, EqualPrioritiesLieBehindAndASetPriorityReversesEachRun) {
    UiInterface ui(8);
    UiText* a = Text(0, 0, 0, 100, 50, 5);
    UiText* b = Text(1, 0, 0, 100, 50, 7);
    UiText* c = Text(2, 0, 0, 100, 50, 5);
    for (UiItem* item : {a, b, c})
        ASSERT_TRUE(ui.Add(item));
    const auto order = [&] {
        std::string out;
        for (int32_t i = 0; i < ui.SizeOf(); ++i)
            out += NameOf(ui.GetItemAt(i));
        return out;
    };
    EXPECT_EQ(order(), "BCA"); // the later 5 is drawn before (behind) the earlier
    // An index outside the list, on either side, gives null, and so does an unknown type id in
    // GetItem.
    EXPECT_EQ(ui.GetItemAt(-1), nullptr);
    EXPECT_EQ(ui.GetItemAt(3), nullptr);
    EXPECT_EQ(ui.GetItem(2), c);
    EXPECT_EQ(ui.GetItem(9), nullptr);

    // The front one (the earlier 5) takes the mouse over all three.
    Recorder recorder;
    Prepare(ui, recorder);
    Show(ui);
    EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, 10, 10, 0), UI_MOUSE_TAKEN);
    EXPECT_EQ(recorder.Take(), (Log{"enter A", "over A"}));

    // Setting a priority reorders the list even when the value is the one the item already has.
    // The two items of priority 5 change places, from C, A to A, C.
    a->SetPriority(5);
    EXPECT_EQ(order(), "BAC");
    // B alone has priority 7 and stays first, yet the call turns the run of 5s round once more. A
    // priority set on one item can therefore change which of some other items is in front.
    b->SetPriority(7);
    EXPECT_EQ(order(), "BCA");
    // Adding an item already there changes nothing.
    EXPECT_TRUE(ui.Add(c));
    EXPECT_EQ(order(), "BCA");
}

TEST_F(UiInterfaceTest, MovingTheMouseGivesLeaveEnterAndOverInOnePass) {
    UiInterface ui;
    Recorder recorder;
    Prepare(ui, recorder);
    ui.Add(Text(0, 0, 0));
    ui.Add(Text(1, 200, 0));
    Show(ui);
    // One mouse pass with the code that goes in, the code that must come out and the events
    // expected in between.
    struct Step {
        int32_t code, x, y, result;
        Log events;
    };
    // The steps share one interface, so each starts from the item the step before left under the
    // mouse, and their order matters. A covers x 0 to 99 and B covers x 200 to 299. Staying on A
    // gives a lone "over A"; going to B sends the leave before the enter; a second pass over empty
    // ground sends nothing, because B was let go in the first.
    const Step steps[] = {
        {UI_MOUSE_FREE, 10, 10, UI_MOUSE_TAKEN, {"enter A", "over A"}},
        {UI_MOUSE_FREE, 99, 49, UI_MOUSE_TAKEN, {"over A"}},
        {UI_MOUSE_FREE, 210, 10, UI_MOUSE_TAKEN, {"leave A", "enter B", "over B"}},
        {UI_MOUSE_FREE, 500, 500, UI_MOUSE_FREE, {"leave B"}},
        {UI_MOUSE_FREE, 500, 500, UI_MOUSE_FREE, {}},
        {UI_MOUSE_FREE, 210, 10, UI_MOUSE_TAKEN, {"enter B", "over B"}},
        // Taken in front: only the leave.
        {UI_MOUSE_TAKEN, 210, 10, UI_MOUSE_TAKEN, {"leave B"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        EXPECT_EQ(ui.ProcessMouse(step.code, step.x, step.y, 1), step.result);
        EXPECT_EQ(recorder.Take(), step.events);
    }
}

TEST_F(UiInterfaceTest, AnInterfaceInFrontThatTakesTheMouseMakesTheOneBehindLetGo) {
    UiInterface front, back;
    Recorder frontEvents, backEvents;
    Prepare(front, frontEvents);
    Prepare(back, backEvents);
    front.Add(Text(5, 0, 0));
    back.Add(Text(1, 0, 0));
    Show(front);
    Show(back);
    // Passes the mouse from front to back: the front interface's result is the code the back one
    // receives. Once the front has taken the mouse, the back one gets UI_MOUSE_TAKEN and only lets
    // go of what it held.
    const auto pass = [&] {
        back.ProcessMouse(front.ProcessMouse(UI_MOUSE_FREE, 20, 20, 0), 20, 20, 0);
    };
    // With its cursor switch off the front lets the mouse through, although its item lies under
    // the point.
    front.SetCursorInteractive(false);
    pass();
    EXPECT_EQ(backEvents.Take(), (Log{"enter B", "over B"}));
    front.SetCursorInteractive(true);
    pass();
    EXPECT_EQ(frontEvents.Take(), (Log{"enter F", "over F"}));
    EXPECT_EQ(backEvents.Take(), (Log{"leave B"}));
    // Switched off, the front forgets its item without a leave.
    front.SetCursorInteractive(false);
    pass();
    EXPECT_EQ(frontEvents.Take(), Log{});
    // The back interface let go of B in the pass before, so it now sends a new enter and not just
    // an over.
    EXPECT_EQ(backEvents.Take(), (Log{"enter B", "over B"}));
}

// Sorts out which switches count for a hit. An item's visibility does not matter, its cursor
// switch does, and an item without an object has nothing to be hit.
TEST_F(UiInterfaceTest, WhatIsHitAndWhatIsNot) {
    UiInterface ui;
    Recorder recorder;
    Prepare(ui, recorder);
    UiText* hidden = Text(0, 0, 0);
    hidden->SetVisibility(false);
    UiText* deaf = Text(1, 200, 0);
    deaf->SetCursorInteractive(false);
    UiItem* plain = new UiItem(0); // no object: no render kind
    plain->typeId = 2;
    plain->SetCursorInteractive(true);
    ui.Add(hidden);
    ui.Add(deaf);
    ui.Add(plain);
    Show(ui);
    // The hidden text A takes the mouse like a visible one.
    EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, 10, 10, 0), UI_MOUSE_TAKEN);
    EXPECT_EQ(recorder.Take(), (Log{"enter A", "over A"}));
    // The four points are (210, 300), (420, 10), (0, 300) and (210, 10). The last one lies on the
    // text whose cursor switch is off, which spans x 200 to 299, and is still free.
    for (int32_t x : {210, 0}) {
        // The plain item lies under every point: it is never hit.
        EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, x, 300, 0), UI_MOUSE_FREE);
        EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, x + 210, 10, 0), UI_MOUSE_FREE);
    }
    // Four free passes give a single leave: the first one lets go of A, and the others have
    // nothing left to leave.
    EXPECT_EQ(recorder.Take(), (Log{"leave A"}));
    // A hidden interface still processes the mouse.
    ui.SetVisibility(false);
    EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, 10, 10, 0), UI_MOUSE_TAKEN);
}

TEST_F(UiInterfaceTest, ATextIsHitInItsGivenRectangleScaledByTheInterface) {
    UiInterface ui;
    Recorder recorder;
    Prepare(ui, recorder);
    // Replaces the 800 by 600 that Prepare set, giving 800 / 400 and 600 / 300, a scale of two on
    // both axes. Position and rectangle are both scaled, so the position (50, 40) lies at (100,
    // 80) on the screen.
    ui.SetNativeResolution(400, 300); // twice as large on the screen
    UiText* text = Text(0, 50, 40);
    text->SetRect(10, 19, 10, 29);
    ui.Add(text);
    Show(ui);
    EXPECT_FLOAT_EQ(ui.GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(ui.GetScaleY(), 2.0f);
    // On the screen: left 100 + 20, right 100 + 58, top 80 + 20, bottom 80 + 38.
    struct Point {
        int32_t x, y;
        bool hit;
    };
    // The first two points are opposite corners and count as inside. The other four lie one pixel
    // beyond the left, right, top and bottom edge, so an edge that moves by one pixel fails the
    // test.
    const Point points[] = {{120, 100, true},  {158, 118, true}, {119, 110, false},
                            {159, 110, false}, {130, 99, false}, {130, 119, false}};
    // The same six points must give the same answers for each alignment: the flags do not move the
    // hit rectangle.
    for (uint32_t alignment : {0u, R0_CAMERA_TEXT_RIGHT | R0_CAMERA_TEXT_BOTTOM,
                               R0_CAMERA_TEXT_CENTRE | R0_CAMERA_TEXT_VCENTRE}) {
        text->SetAlignmentFlags(alignment);
        // Laid out and drawn again after the change, so that the hits are tested against the state
        // the new flags lead to.
        Show(ui);
        for (const Point& p : points) {
            SCOPED_TRACE(testing::Message() << alignment << " " << p.x << "," << p.y);
            EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, p.x, p.y, 0),
                      p.hit ? UI_MOUSE_TAKEN : UI_MOUSE_FREE);
        }
    }
}

TEST_F(UiInterfaceTest, LayoutScalesToTheViewportAndANativeSizeOfZeroKeepsScaleOne) {
    struct Case {
        int32_t width, height;
        float scaleX, scaleY;
    };
    // Each axis has its own scale, the viewport size divided by the native size: 800 / 1600 is 0.5
    // while 600 / 300 is 2. A native size of zero gives one, where a plain division would have no
    // usable result.
    const Case cases[] = {{400, 300, 2.0f, 2.0f}, {1600, 300, 0.5f, 2.0f}, {0, 0, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        // A new interface and recorder for each case, so the update count starts at zero and no
        // scale is left over from the case before.
        UiInterface ui;
        Recorder recorder;
        ui.SetEventListener(&recorder);
        ui.SetNativeResolution(c.width, c.height);
        EXPECT_EQ(ui.Layout(&camera), 0);
        EXPECT_EQ(recorder.updates, 1);
        EXPECT_FLOAT_EQ(ui.GetScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(ui.GetScaleY(), c.scaleY);
        int32_t top = 0, bottom = 0, left = 0, right = 0;
        ui.GetViewport(&top, &bottom, &left, &right);
        // The edges are inclusive: 800 by 600 pixels end at 799 and 599.
        EXPECT_EQ(std::vector<int32_t>({top, bottom, left, right}),
                  std::vector<int32_t>({0, 599, 0, 799}));
        // Without a camera the viewport and scales stay.
        ui.Layout(nullptr);
        EXPECT_FLOAT_EQ(ui.GetScaleX(), c.scaleX);
        // The remembered camera does change: a layout without one sets it to null, while the scale
        // from the last real layout remains.
        EXPECT_EQ(ui.GetLayoutCamera(), nullptr);
    }
}

TEST_F(UiInterfaceTest, RemoveAndDeleteFromAListenerWaitsForTheEndOfTheStep) {
    // On the heap, because RemoveAndDelete destroys the interface itself; a local one would be
    // destroyed a second time at the end of the scope.
    auto* ui = new UiInterface();
    Recorder recorder;
    Prepare(*ui, recorder);
    ui->Add(Text(0, 0, 0));
    ui->Add(Text(1, 200, 0));
    Show(*ui);
    // The handle lets the test ask whether the interface still exists without touching a pointer
    // that may be dead.
    const uint32_t handle = R0HandleCreateUiInterface(ui);
    // Runs for both events of the step, so the request comes twice while the interface is still
    // working through its mouse pass. It is then recorded as a flag, and the interface stays
    // alive.
    recorder.onEvent = [&](UiEvent* event) { event->ui->RemoveAndDelete(); };
    EXPECT_EQ(ui->ProcessMouse(UI_MOUSE_FREE, 10, 10, 0), UI_MOUSE_TAKEN);
    // Every event of the step still came.
    EXPECT_EQ(recorder.Take(), (Log{"enter A", "over A"}));
    // A fatal check, because the lines after it read the interface's flags through the pointer.
    ASSERT_EQ(R0HandleResolveUiInterface(handle), ui);
    EXPECT_NE(ui->flags & UI_INTERFACE_DELETE_PENDING, 0u);
    EXPECT_EQ(ui->flags & UI_INTERFACE_PROCESSING, 0u);
    // No step is running now, so the call deletes at once, and the handle no longer resolves.
    ui->RemoveAndDelete(); // as the frame pass does after the step
    EXPECT_EQ(R0HandleResolveUiInterface(handle), nullptr);
}

// Without interference the second pass would send "leave A", "enter B", "over B". B is already
// chosen as the hit when the leave goes out, so a handler can take it away before its own events
// are sent; those events must then be dropped.
TEST_F(UiInterfaceTest, AHandlerRemovingOrDeletingTheHitGetsNoFurtherEventForIt) {
    struct Case {
        const char* during; // the event whose handler acts
        bool remove;        // remove, else delete
        Log events;
    };
    const Case cases[] = {
        {"leave A", true, {"leave A"}},
        {"leave A", false, {"leave A"}},
        {"enter B", true, {"leave A", "enter B"}},
        {"enter B", false, {"leave A", "enter B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.during) + (c.remove ? " remove" : " delete"));
        UiInterface ui;
        Recorder recorder;
        Prepare(ui, recorder);
        UiText* a = Text(0, 0, 0);
        UiText* b = Text(1, 200, 0);
        ui.Add(a);
        ui.Add(b);
        Show(ui);
        ui.ProcessMouse(UI_MOUSE_FREE, 10, 10, 0);
        // Throws away "enter A" and "over A" from the pass that put the mouse on A.
        recorder.Take();
        bool acted = false;
        recorder.onEvent = [&](UiEvent* event) {
            // The recorder has already logged the current event, so the last entry names it. The
            // flag keeps the hook from acting twice, which in the delete cases would free B again.
            if (acted || recorder.log.back() != c.during)
                return;
            acted = true;
            if (c.remove)
                ui.Remove(b);
            else
                delete b;
        };
        // The pass still reports the mouse as taken, since B was hit when the pass began, even
        // though it is gone at the end.
        EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, 210, 10, 0), UI_MOUSE_TAKEN);
        EXPECT_EQ(recorder.Take(), c.events);
        // Nothing of it is kept for the next pass.
        EXPECT_EQ(ui.GetLastCursorItem(), nullptr);
        EXPECT_EQ(ui.ProcessMouse(UI_MOUSE_FREE, 500, 500, 0), UI_MOUSE_FREE);
        EXPECT_EQ(recorder.Take(), Log{});
        // Remove leaves the item alive and in no interface, so the test has to delete it; in the
        // other cases the hook already did.
        if (c.remove)
            delete b;
    }
}

TEST_F(UiInterfaceTest, ItemsFromRecordsCheckPixelAlphaAndItemsMadeInCodeDoNot) {
    struct Case {
        uint32_t recordFlags, flags;
    };
    // The two low bits of the record are kept and 0x4 is added to them. For 0xFF that is 0x3 plus
    // 0x4, so 0x7: the higher bits of a record do not reach the item.
    const Case cases[] = {{0x0, 0x4}, {0x1, 0x5}, {0x2, 0x6}, {0x3, 0x7}, {0xFF, 0x7}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = ItemData(c.recordFlags, 12, 3, -4, 5);
        UiItem item(data.data());
        EXPECT_EQ(item.flags, c.flags) << c.recordFlags;
        EXPECT_EQ(item.GetType(), 12);
        EXPECT_EQ(item.GetPriority(), 3);
        int32_t x = 0, y = 0;
        item.GetPosition(&x, &y);
        EXPECT_EQ(x, -4);
        EXPECT_EQ(y, 5);
    }
    UiItem plain(4);
    UiText text;
    // Items made in code start with the visible flag alone and with type id -1.
    for (UiItem* item : {static_cast<UiItem*>(&plain), static_cast<UiItem*>(&text)}) {
        EXPECT_EQ(item->flags, UI_ITEM_VISIBLE);
        EXPECT_EQ(item->GetType(), -1);
    }
    EXPECT_EQ(plain.GetPriority(), 4);
}

// Follows one item through three interfaces, the last with room for a single item. An item is in
// at most one interface at a time, and it has a render item just while it is in one.
TEST_F(UiInterfaceTest, MembershipMovesBetweenInterfacesAndAFullListRefuses) {
    UiInterface first, second, small(1);
    UiText* item = Text(0, 0, 0);
    ASSERT_TRUE(first.Add(item));
    ASSERT_NE(item->GetRenderItem(), nullptr);
    // The links run both ways: the render item names the UI item as its owner, and its object is
    // the text record of that item.
    EXPECT_EQ(R0RenderItemGetOwner(item->GetRenderItem()), item);
    EXPECT_EQ(item->GetRenderItem()->kind, R0_RENDER_ITEM_TEXT);
    EXPECT_EQ(item->GetRenderItem()->object, item->GetTextRecord());
    // Add takes the item out of its former interface by itself; no Remove is needed first.
    ASSERT_TRUE(second.Add(item));
    EXPECT_EQ(first.SizeOf(), 0);
    EXPECT_EQ(item->GetInterface(), &second);
    // Another interface's item stays where it is.
    EXPECT_EQ(first.Remove(item), 1);
    EXPECT_EQ(item->GetInterface(), &second);
    EXPECT_EQ(second.SizeOf(), 1);

    UiText* other = Text(1, 0, 0);
    ASSERT_TRUE(small.Add(other));
    // The item leaves its old interface before the full one refuses it. A caller that ignores the
    // result loses the item from both and must delete it or add it elsewhere.
    EXPECT_FALSE(small.Add(item)); // full: the item is then in no interface
    EXPECT_EQ(item->GetInterface(), nullptr);
    EXPECT_EQ(item->GetRenderItem(), nullptr);
    EXPECT_EQ(second.SizeOf(), 0);
    EXPECT_EQ(small.Remove(other), 0);
    EXPECT_EQ(other->GetInterface(), nullptr);
    EXPECT_EQ(small.Remove(other), 1);
    ASSERT_TRUE(small.Add(item));
    delete item; // leaves its interface
    EXPECT_EQ(small.SizeOf(), 0);
    delete other;

    // Depth, scale and the switches are the render item's.
    UiItem free(0);
    // Outside an interface there is no render item to hold a depth, so the call fails with -1.
    EXPECT_EQ(free.SetDepth(5.0f), -1);
    UiText* placed = Text(2, 0, 0);
    first.Add(placed);
    // A depth this close to zero is refused with the same -1.
    EXPECT_EQ(placed->SetDepth(0.000001f), -1);
    EXPECT_EQ(placed->SetDepth(4.0f), 0);
    EXPECT_FLOAT_EQ(placed->GetDepth(), 4.0f);
    placed->SetVisibility(false);
    EXPECT_FALSE(R0RenderItemIsVisible(placed->GetRenderItem()));
    placed->SetScale(MpVector3D(2, 3, 4));
    MpVector3D scale;
    placed->GetScale(&scale);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
}

TEST_F(UiInterfaceTest, ABoundDrawableTakesTheCamerasChannelAndItsFacing) {
    UiInterface ui;
    ui.SetNativeResolution(800, 600);
    auto* item = new UiItem(0);
    auto* drawable = new ObDraw;
    // Binding before Add is allowed, but the drawable does not point back to the item yet. Add
    // makes that link and puts the drawable in the interface's object queue.
    item->SetObject(drawable);
    EXPECT_EQ(drawable->GetUiItem(), nullptr); // an item outside any interface
    ASSERT_TRUE(ui.Add(item));
    EXPECT_EQ(item->GetObject(), drawable);
    EXPECT_EQ(drawable->GetUiItem(), item);
    EXPECT_EQ(drawable->GetUiInterface(), &ui);
    EXPECT_TRUE(ui.GetObjectQueue()->Holds(drawable));
    item->SetPosition(100, 50);

    struct Case {
        int32_t channel;
        uint32_t mask;
        bool faceCamera;
    };
    // A channel past 31 has no bit: the mask stays.
    const Case cases[] = {{3, 1u << 3, true}, {0, 1u, false}, {40, 1u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        camera.channelIndex = c.channel;
        drawable->SetFaceCamera(c.faceCamera);
        Frame();
        EXPECT_EQ(ui.Layout(&camera), 0);
        EXPECT_EQ(drawable->GetChannelMask(), c.mask);
        EXPECT_EQ((item->GetRenderItem()->flags & R0_RENDER_ITEM_CAMERA_FACING) != 0, c.faceCamera);
        // The scale is one here, so the screen position equals the item's own position.
        EXPECT_EQ(item->GetRenderItem()->screenX, 100);
        EXPECT_EQ(item->GetRenderItem()->screenY, 50);
    }
    camera.channelIndex = -1;

    // Moved in the frame it was laid out: placed at once.
    item->SetPosition(300, 200);
    EXPECT_EQ(item->GetRenderItem()->screenX, 300);
    EXPECT_EQ(item->GetRenderItem()->screenY, 200);

    // Another object unbinds the first; deleting the item kills its object.
    auto* replaced = new ObDraw;
    // The reference turns null when its object is killed, which is how the test sees the end of an
    // object without touching freed memory.
    ObRef kept(drawable);
    item->SetObject(replaced);
    EXPECT_EQ(drawable->GetUiInterface(), nullptr);
    EXPECT_FALSE(ui.GetObjectQueue()->Holds(drawable));
    EXPECT_TRUE(ui.GetObjectQueue()->Holds(replaced));
    // The item has let go of this drawable, so deleting the item later would not reach it and the
    // test kills it itself.
    drawable->Kill();
    EXPECT_EQ(kept.Get(), nullptr);
    kept.Set(replaced);
    delete item;
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_EQ(ui.GetObjectQueue()->GetCount(), 0u);
}

// A sphere of radius 1 at (0, 0, z) as a prepared bounds record.
std::vector<uint8_t> Sphere(float z) {
    // With radius 1, the sphere at z = 5 spans z from 4 to 6 and the one at z = 10 spans 9 to 11.
    BoundsShape sphere;
    sphere.centre[2] = z;
    sphere.radius = sphere.secondRadius = 1;
    sphere.kind = R0_BOUNDS_SPHERE;
    return BoundsRecordWriter(sphere).Bytes();
}

TEST_F(UiInterfaceTest, ARayTestThroughTheObjectsChildrenKeepsTheNearestContact) {
    RsRecordSetPreparer(RS_RECORD_BOUNDS, R0BoundsPrepare);
    RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
    // The record bytes live outside the inner block, so they outlast the drawables that are given
    // pointers into them.
    std::vector<uint8_t> far = Sphere(10), near = Sphere(5);
    std::vector<uint8_t> model = ModelRecordWriter(R0_MODEL_TEXTURE).Bytes();
    // Heap 1 is current while the two bounds records are prepared. It is reset at the end, after
    // the inner block has destroyed the interface and its objects.
    R0MemSetCurrentHeap(1);
    ASSERT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(far.data())), 0);
    ASSERT_EQ(R0BoundsPrepareRecord(reinterpret_cast<RsRecord*>(near.data())), 0);
    R0MemSetCurrentHeap(0);
    {
        UiInterface ui;
        auto* item = new UiItem(0);
        auto* parent = new ObDraw;
        // The model makes the bound object's render item one of the model kind, which is checked
        // below.
        parent->model = R0ModelCreate(reinterpret_cast<RsRecord*>(model.data()), nullptr);
        ASSERT_NE(parent->model, nullptr);
        // The parent gets the far sphere and the child the near one, so a test that stopped at the
        // parent would report the wrong contact.
        parent->SetCollisionModel(far.data());
        auto* child = new ObDraw;
        child->SetCollisionModel(near.data());
        ASSERT_GE(parent->AddChild(child), 0);
        item->SetObject(parent);
        ASSERT_TRUE(ui.Add(item));
        EXPECT_EQ(item->GetRenderType(), R0_RENDER_ITEM_MODEL);
        item->SetCursorInteractive(true);

        // Both rays run along z from 0 to 20. The first passes through the centres of both
        // spheres; the second is 5 to the side and misses them, as their radius is 1. The mouse
        // point stays (0, 0), so the ray alone decides.
        ClRay along, beside;
        const MpVector3D origin(0, 0, 0), end(0, 0, 20), aside(5, 0, 0), asideEnd(5, 0, 20);
        ClRayInit(&along, &origin, &end);
        ClRayInit(&beside, &aside, &asideEnd);
        // Without contact infos the first object hit ends the test.
        EXPECT_TRUE(item->HitTest(0, 0, &along));
        EXPECT_FALSE(item->HitTest(0, 0, &beside));
        // With both, every object is tested and the nearest contact kept.
        item->SetContactInfos(new ClContactInfo(4), new ClContactInfo(4));
        EXPECT_TRUE(item->HitTest(0, 0, &along));
        MpVector3D point;
        item->GetContactInfo()->GetContactPoint(&point, 0);
        // The child's sphere is entered at 5 - 1 = 4; the parent's would give 10 - 1 = 9.
        EXPECT_NEAR(point.z, 4.0f, 1e-3f); // where the ray enters the child's sphere
        EXPECT_FALSE(item->HitTest(0, 0, &beside));
        item->SetCursorInteractive(false);
        EXPECT_FALSE(item->HitTest(0, 0, &along));
        // Deleting the item kills its object with the child.
        ObRef gone(child);
        delete item;
        EXPECT_EQ(gone.Get(), nullptr);
    }
    R0MemHeapReset(1);
}

} // namespace
