// Edit controls: the native window while active, the engine's text while
// inactive, focus, keys and text changes as interface events.
#include "engine/graphics/ui_edit_control.h"

#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/r0_edit_box.h"
#include "engine/graphics/r0_screen_text.h"
#include "engine/graphics/ui_interface.h"
#include "engine/host/host_font.h"
#include "engine/host/host_window_fake.h"
#include "engine/render/pr_state.h"
#include "engine/util/ut_debug.h"
#include "engine/util/ut_string.h"
#include "tests/engine/scene/scene_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_traces;
// Copies the text into a string, so nothing depends on how long the caller's buffer lives.
void Trace(const char* text, void*) {
    g_traces.push_back(text);
}

// Actions are recorded for edit events only, while onEvent receives events of every kind. The
// action is stored before onEvent runs, because that function may delete the control that sent the
// event.
class Listener : public UiEventListener {
  public:
    void HandleEvent(UiEvent* event) override {
        if (event->kind == UI_EVENT_EDIT)
            actions.push_back(event->action);
        if (onEvent)
            onEvent(event);
    }
    void Update() override {}
    std::vector<uint16_t> actions;
    std::function<void(UiEvent*)> onEvent;
};

// Works on a copy so the passed text stays untouched. The characters are copied into the returned
// string before that copy is destroyed.
std::string Narrow(const UtString& text) {
    UtString copy(text);
    return UtStrGetChars(copy.Buffer());
}

class UiEditControlTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        R0TextReleaseMeasuring(); // its context goes with the reset
        HostWindowReset();
        ASSERT_EQ(HostWindowRegisterClass({"Render", nullptr, 0, 0, 0, 0}), 0);
        render_ = HostWindowCreate("Render", "main", HOST_WS_POPUP, 0, 0, 0, 640, 480, 0);
        // PR_State is global, so the previous window is kept here and put back in TearDown. The
        // render window also serves as the place the focus moves to when a control is to lose it.
        savedWindow_ = PR_State.window.window;
        PR_State.window.window = render_;
        UtDebugSetSink(Trace, nullptr);
        g_traces.clear();
        ui_ = new UiInterface();
        ui_->SetEventListener(&listener_);
    }
    void TearDown() override {
        // The interface goes first, while the listener, the trace sink and the fake windows its
        // controls may still use exist.
        delete ui_;
        UtDebugSetSink(nullptr, nullptr);
        PR_State.window.window = savedWindow_;
        R0TextReleaseMeasuring();
        HostWindowReset();
        SceneTest::TearDown();
    }
    // The last pair, 0 and 99, includes both ends and gives a window 100 wide. The tests leave the
    // control to the interface, except that one taken out with Remove is deleted by the test
    // itself.
    UiEditControl* Add(uint32_t textFlags = 0) {
        auto* edit = new UiEditControl(20, 30, 0, 19, 0, 99, textFlags);
        ui_->Add(edit);
        return edit;
    }
    // Matches a whole trace, including the line break at its end.
    bool Traced(const std::string& text) const {
        for (const std::string& t : g_traces)
            if (t == text)
                return true;
        return false;
    }

    HostWindow render_ = 0;
    uint64_t savedWindow_ = 0;
    UiInterface* ui_ = nullptr;
    Listener listener_;
};

TEST_F(UiEditControlTest, ActiveControlTakesTheFocusAndReportsKeys) {
    UiEditControl* edit = Add();
    R0EditBox* box = edit->GetEditBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->window, 0u);
    EXPECT_EQ(box->flags, uint32_t(R0_EDIT_SHOWN | R0_EDIT_INACTIVE));
    EXPECT_EQ(edit->GetRenderType(), 4u);

    edit->SetState(UI_EDIT_ACTIVE);
    EXPECT_EQ(HostWindowGetFocus(), box->window);
    HostWindowInfo info;
    ASSERT_TRUE(HostWindowGetInfo(box->window, &info));
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(R0EditBoxGetState(box), R0_EDIT_ACTIVE);

    // Drops whatever activation reported, so the list below holds the key presses alone. Tab is
    // pressed as well but must add no action.
    listener_.actions.clear();
    HostWindowPressKey(HOST_VK_ESCAPE);
    HostWindowPressKey(HOST_VK_RETURN);
    HostWindowPressKey(HOST_VK_TAB);
    EXPECT_EQ(listener_.actions,
              (std::vector<uint16_t>{UI_EDIT_ACTION_ESCAPE, UI_EDIT_ACTION_ENTER}));
    EXPECT_TRUE(Traced("UiEditControlCallBack -- Enter pressed.\n"));
}

TEST_F(UiEditControlTest, LosingTheFocusSyncsTheTypedTextFirst) {
    UiEditControl* edit = Add();
    R0EditBox* box = edit->GetEditBox();
    edit->SetState(UI_EDIT_ACTIVE);
    std::string seenOnFocusLost;
    // The text is read inside the event because the order matters: a listener told of the lost
    // focus must already find the typed text in the box. Reading it after the call would not show
    // which came first.
    listener_.onEvent = [&](UiEvent* event) {
        if (event->action == UI_EDIT_ACTION_FOCUS_LOST)
            seenOnFocusLost = Narrow(*R0CameraTextGetText(box->text));
    };
    HostWindowType(u"Mia");
    // Moving the focus to the render window is what makes the control inactive; the test does not
    // call SetState for it.
    HostWindowSetFocus(render_);
    EXPECT_EQ(seenOnFocusLost, "Mia");
    EXPECT_EQ(edit->GetState(), UI_EDIT_INACTIVE);
    EXPECT_EQ(R0EditBoxGetState(box), R0_EDIT_HIDDEN);
    HostWindowInfo info;
    HostWindowGetInfo(box->window, &info);
    EXPECT_FALSE(info.visible);
    EXPECT_EQ(info.positionFlags & HOST_SWP_NOREDRAW, uint32_t(HOST_SWP_NOREDRAW));
    UtString text;
    edit->GetText(&text);
    EXPECT_EQ(Narrow(text), "Mia");
    // Typing reached the interface as text changes, the focus as its events.
    EXPECT_EQ(listener_.actions.back(), UI_EDIT_ACTION_FOCUS_LOST);
}

TEST_F(UiEditControlTest, BoxEventsBecomeInterfaceActions) {
    UiEditControl* edit = Add();
    R0EditBox* box = edit->GetEditBox();
    // These two checks show that the box reports to this function with this control, so calling it
    // directly below follows the same path as a real box event.
    ASSERT_EQ(R0EditBoxGetCallback(box), &UiEditControlCallBack);
    ASSERT_EQ(R0EditBoxGetUserData(box), edit);
    std::vector<UiEvent> events;
    // Keeps copies, so the fields can still be checked after the callback has returned.
    listener_.onEvent = [&](UiEvent* event) { events.push_back(*event); };
    // Of the three types only the text change becomes an event. Tab and the unknown type 99 are
    // dropped, hence the count of one.
    for (int32_t type : {int32_t(R0_EDIT_EVENT_TEXT_CHANGED), int32_t(R0_EDIT_EVENT_TAB), 99})
        UiEditControlCallBack(box, type, 0, edit);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, UI_EVENT_EDIT);
    EXPECT_EQ(events[0].action, UI_EDIT_ACTION_TEXT_CHANGED);
    EXPECT_EQ(events[0].ui, ui_);
    EXPECT_EQ(events[0].item, edit);
    EXPECT_TRUE(Traced("UiEditControlCallBack -- Text changed.\n"));
    // Focus received makes the control active, lost inactive.
    UiEditControlCallBack(box, R0_EDIT_EVENT_FOCUS_IN, 0, edit);
    EXPECT_EQ(edit->GetState(), UI_EDIT_ACTIVE);
    UiEditControlCallBack(box, R0_EDIT_EVENT_FOCUS_OUT, 0, edit);
    EXPECT_EQ(edit->GetState(), UI_EDIT_INACTIVE);
    EXPECT_EQ(listener_.actions.back(), UI_EDIT_ACTION_FOCUS_LOST);
    // A control in no interface sends nothing.
    ui_->Remove(edit);
    events.clear();
    UiEditControlCallBack(box, R0_EDIT_EVENT_ENTER, 0, edit);
    EXPECT_TRUE(events.empty());
    delete edit;
}

TEST_F(UiEditControlTest, SameBackgroundKeepsTheBrush) {
    UiEditControl* edit = Add();
    const float blue[3] = {0, 0, 1};
    edit->SetBackgroundColor(blue);
    const HostBrush brush = edit->GetEditBox()->brush;
    // Blue sits in the high byte of the brush colour: a blue of 1 becomes 255, shifted up by 16
    // bits, which is 0xFF0000.
    EXPECT_EQ(edit->GetEditBox()->brushColor, 0xFF0000u);
    // Setting the same colour again must keep the existing brush handle; only a different colour
    // replaces it.
    edit->SetBackgroundColor(blue);
    EXPECT_EQ(edit->GetEditBox()->brush, brush);
    const float red[3] = {1, 0, 0};
    edit->SetBackgroundColor(red);
    EXPECT_NE(edit->GetEditBox()->brush, brush);
}

TEST_F(UiEditControlTest, TextFlagsChooseWindowStyles) {
    struct Case {
        uint32_t textFlags;
        uint32_t styles;
        bool wide;
    };
    const Case cases[] = {
        {R0_EDIT_TEXT_PASSWORD, HOST_ES_PASSWORD | HOST_ES_MULTILINE, false},
        {1, HOST_ES_RIGHT | HOST_ES_MULTILINE, false},
        {2, HOST_ES_CENTER, false},
        {R0_EDIT_TEXT_NUMBER | R0_EDIT_TEXT_UPPERCASE, HOST_ES_NUMBER | HOST_ES_UPPERCASE, false},
        {R0_EDIT_TEXT_VSCROLL | R0_EDIT_TEXT_AUTOVSCROLL, HOST_WS_VSCROLL | HOST_ES_AUTOVSCROLL,
         false},
        {R0_EDIT_TEXT_16BIT, HOST_ES_MULTILINE, true},
    };
    // The controls gather in the interface until TearDown. Style bits beyond those named in a case
    // do not fail it, since the window's style is masked with the expected bits first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textFlags);
        UiEditControl* edit = Add(c.textFlags);
        HostWindowInfo info;
        ASSERT_TRUE(HostWindowGetInfo(edit->GetEditBox()->window, &info));
        EXPECT_EQ(info.style & c.styles, c.styles);
        EXPECT_EQ(info.wide, c.wide);
        EXPECT_EQ(info.className, c.wide ? R0_EDIT_WIDE_CLASS : HOST_EDIT_CLASS);
        EXPECT_EQ(info.windowRect.right - info.windowRect.left, 100);
    }
}

TEST_F(UiEditControlTest, UnsupportedStateOnlyTraces) {
    UiEditControl* edit = Add();
    edit->SetState(1);
    // A refused state leaves the old one in place, in the control as well as in its box.
    EXPECT_EQ(edit->GetState(), UI_EDIT_INACTIVE);
    EXPECT_TRUE(Traced("WARNING: UiEditControl::SetState -- State type 1 unsupported!!\n"));
    EXPECT_EQ(R0EditBoxGetState(edit->GetEditBox()), R0_EDIT_INACTIVE);
    EXPECT_EQ(edit->GetClipping(), 1);
    EXPECT_TRUE(Traced("WARNING: UiEditControl::GetClipping -- Unsupported... Always true!!\n"));
}

TEST_F(UiEditControlTest, LongTextIsCutForTheWindow) {
    UiEditControl* edit = Add();
    const std::string longText(600, 'x');
    edit->SetText(UtString(longText.c_str()));
    // Of 600 characters 511 arrive, which is what fits into 512 with a terminating zero.
    EXPECT_EQ(HostEditGetText(edit->GetEditBox()->window).size(), 511u);
}

TEST_F(UiEditControlTest, WideTextTravelsThroughTheWindowBuffer) {
    UiEditControl* edit = Add(R0_EDIT_TEXT_16BIT);
    edit->SetText(UtString("Zo\xEB"));
    // The byte 0xEB becomes the single wide character U+00EB, so the three characters stay three
    // on the way to the window.
    EXPECT_EQ(HostEditGetText(edit->GetEditBox()->window), u"Zo\u00EB");
    edit->SetState(UI_EDIT_ACTIVE);
    // The control is still active when its text is read, so GetText has to return what was typed
    // without waiting for the focus to be lost.
    HostWindowType(u"!");
    UtString text;
    edit->GetText(&text);
    EXPECT_EQ(Narrow(text), "Zo\xEB!");
}

TEST_F(UiEditControlTest, WithoutWindowTheEngineDrawsTheText) {
    // Must come before Add, because the box has already tried to create its window by the time Add
    // returns.
    HostWindowFailWindows(1);
    UiEditControl* edit = Add();
    R0EditBox* box = edit->GetEditBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->window, 0u);
    EXPECT_EQ(box->flags, uint32_t(R0_EDIT_SHOWN | R0_EDIT_NO_WINDOW | R0_EDIT_INACTIVE));
    // Without a window there is nothing to take the focus, so the box refuses to become active.
    R0EditBoxSetState(box, R0_EDIT_ACTIVE);
    EXPECT_EQ(R0EditBoxGetState(box), R0_EDIT_INACTIVE);
    edit->SetText(UtString("kept"));
    UtString text;
    edit->GetText(&text);
    EXPECT_EQ(Narrow(text), "kept");
}

TEST_F(UiEditControlTest, ListenerMayDeleteTheControlFromEnter) {
    UiEditControl* edit = Add();
    edit->SetState(UI_EDIT_ACTIVE);
    // Saved now because the box disappears together with the control, and the handle is needed
    // afterwards to check that the window went as well.
    const HostWindow window = edit->GetEditBox()->window;
    // The control is deleted while its own key press is still being handled, so the callback must
    // not touch it once the listener returns. Clearing the pointer also proves that the event
    // arrived.
    listener_.onEvent = [&](UiEvent* event) {
        if (event->action == UI_EDIT_ACTION_ENTER) {
            delete edit;
            edit = nullptr;
        }
    };
    HostWindowPressKey(HOST_VK_RETURN);
    EXPECT_EQ(edit, nullptr);
    EXPECT_FALSE(HostWindowExists(window));
    // The deleted control has left the interface, so deleting the interface in TearDown does not
    // meet it again.
    EXPECT_EQ(ui_->SizeOf(), 0);
}

TEST_F(UiEditControlTest, LevelEndDestroysTheBoxAndKeepsTheControl) {
    UiEditControl* edit = Add();
    const HostWindow window = edit->GetEditBox()->window;
    // Destroys the box directly, behind the control's back. The control must then report no box
    // and a render type of 0, where a control with a box reports 4, and its other calls must cope
    // with the missing box.
    R0EditItemDestroy(edit->GetEditBox());
    EXPECT_FALSE(HostWindowExists(window));
    EXPECT_EQ(edit->GetEditBox(), nullptr);
    EXPECT_EQ(edit->GetRenderType(), 0u);
    edit->SetState(UI_EDIT_ACTIVE); // nothing to show
    UtString text;
    edit->GetText(&text);
    EXPECT_EQ(Narrow(text), "");
}

} // namespace
