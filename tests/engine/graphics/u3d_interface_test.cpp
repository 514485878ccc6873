// The U3D screen base: its button state machine driven by the interface's
// mouse events, the state looks, the rollover and mouse-up sounds, menus
// and pop-up boxes, and screens that close or delete things from inside
// their own click handler.
#include "engine/graphics/u3d_interface.h"

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_camera_text.h"
#include "engine/graphics/u3d_button.h"
#include "engine/graphics/u3d_menu.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_audio_fake.h"
#include "engine/host/host_clock_fake.h"
#include "engine/host/host_mixer_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_application.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_sound.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_camera.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/gr_channels.h"
#include "tools/content/sound_record.h"
#include "tools/content/wave_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Type id 0 reads as "A", 1 as "B" and so on, so the tests number their items from 0 and then look
// for letters in the logs. A null item reads as "-".
std::string NameOf(const UiItem* item) {
    return item != nullptr ? std::string(1, char('A' + item->GetType())) : "-";
}

// ---- Game-shell fakes: the tutorial manager's two entry points ----

Log g_tutorial;
// The services table takes plain functions, which cannot reach a fixture, so both entry points
// write to one global log that SetUp empties before each test.
void TutorialItem(UiItem* item) {
    g_tutorial.push_back("item " + NameOf(item));
}
void TutorialClick(int32_t x, int32_t y) {
    g_tutorial.push_back("click " + std::to_string(x) + " " + std::to_string(y));
}

// ---- Sounds, as the resource manager would make them ----

std::map<uint32_t, std::vector<uint8_t>> g_sounds; // "SnFm" elements

// Builds an element in the layout CreateSound reads back: a SnSoundRecord, then the sound
// description. At a rate of 8000 a millisecond is 8 samples, so 5000 ms asks for 40000.
void AddSound(uint32_t id, uint32_t ms) {
    const std::vector<uint8_t> wave = TestWaveBuild(8000, 1, ms * 8, {});
    SnSoundRecord head{SN_SETTINGS_NONE, 0, 0, 0, sizeof(SnSoundRecord), 0};
    std::vector<uint8_t>& bytes = g_sounds[id];
    // Cutting the vector back to the head first makes a second call with the same id replace the
    // old element instead of growing it.
    bytes.resize(sizeof head);
    std::memcpy(bytes.data(), &head, sizeof head);
    const std::vector<uint8_t> description = TestSoundDescriptionBytes(wave);
    bytes.insert(bytes.end(), description.begin(), description.end());
    // The description is prepared in place, so this has to come after the last insert, which may
    // move the buffer.
    ASSERT_TRUE(
        R0SoundDescriptionPrepare(reinterpret_cast<R0SoundDescription*>(bytes.data() + sizeof head),
                                  uint32_t(bytes.size() - sizeof head)));
}
// The sound is handed a pointer into g_sounds, so its element must stay put while the sound lives.
// Adding other ids does not move it, as a std::map keeps its nodes in place. An unknown id answers
// -3008 and leaves *out alone.
int32_t CreateSound(uint32_t id, SnSound** out) {
    auto found = g_sounds.find(id);
    if (found == g_sounds.end())
        return -3008;
    // Each sound on a default channel of its own.
    *out = new SnSound(
        id, uint16_t(id % 8), SN_SETTINGS_NONE, 0,
        reinterpret_cast<const R0SoundDescription*>(found->second.data() + sizeof(SnSoundRecord)));
    return 0;
}
// Pairs with the new in CreateSound.
int32_t ReleaseSound(SnSound* sound) {
    delete sound;
    return 0;
}
int32_t NoSettings(uint32_t, SnSoundSettings*) {
    return -3008;
}
void NoPosition(ObPosition*, MpVector3D* position) {
    *position = MpVector3D(0, 0, 0);
}
void NoOrientation(ObPosition*, MpVector3D* forward, MpVector3D* up) {
    *forward = MpVector3D(1, 0, 0);
    *up = MpVector3D(0, 0, 1);
}
uint32_t NoFrameTime() {
    return 0;
}
bool MixerOff() {
    return true;
}
// Filled by position, so the functions must stand in the order of the struct's fields.
const SnSoundManagerServices kSoundServices = {CreateSound,   ReleaseSound, NoSettings, NoPosition,
                                               NoOrientation, NoFrameTime,  MixerOff};

// ---- Screens, menus and pop-up boxes that record what they are told ----

class TestScreen : public U3DInterface {
  public:
    // The log is borrowed and must outlive the screen. It lies outside the screen so that a test
    // can still read it after a handler has deleted the screen.
    explicit TestScreen(Log* sink) : log(sink) {}
    bool OnItemClicked(UiItem* item) override {
        // Written before the base runs, so "click" stands ahead of whatever the base goes on to
        // call, such as "unhandled" or a menu's "show".
        log->push_back("click " + NameOf(item));
        // A test's own handler replaces the base handling, so OnUnhandledClick is not reached from
        // here. The handler may delete this screen, so its answer is returned at once and no
        // member is read after it.
        if (onClick)
            return onClick(item);
        return U3DInterface::OnItemClicked(item);
    }
    bool OnItemEnter(UiItem* item) override {
        log->push_back("enter " + NameOf(item));
        return U3DInterface::OnItemEnter(item);
    }
    bool OnItemLeave(UiItem* item) override {
        log->push_back("leave " + NameOf(item));
        return U3DInterface::OnItemLeave(item);
    }
    bool OnItemHeld(UiItem* item) override {
        log->push_back("held " + NameOf(item));
        return U3DInterface::OnItemHeld(item);
    }
    bool OnUnhandledClick(UiItem* item) override {
        log->push_back("unhandled " + NameOf(item));
        return U3DInterface::OnUnhandledClick(item);
    }
    Log* log;
    std::function<bool(UiItem*)> onClick;
};

// A menu without rows or cells. It sets the base's trigger directly instead of going through Init,
// so a test has to hand it to the screen with AddMenu.
class TestMenu : public U3DMenu {
  public:
    TestMenu(Log* sink, const char* menuName, UiItem* trigger, int32_t* deaths)
        : log(sink), name(menuName), deleted(deaths) {
        triggerItem = trigger;
    }
    // The count belongs to the test, so it can still be read when the menu is gone.
    ~TestMenu() override { ++*deleted; }
    // Does not call the base: it logs the order of opening and closing and keeps the open flag,
    // with no row items made.
    void Show(bool on, int32_t, bool) override {
        log->push_back(std::string(on ? "show " : "hide ") + name);
        open = on ? 1 : 0;
    }
    // With takes at -2 no item of these tests matches, so the menu lets clicks pass until a test
    // sets a type id. With takes at 2 it keeps the clicks on item "C".
    bool OnClick(UiItem* item) override { return item != nullptr && item->GetType() == takes; }
    Log* log;
    std::string name;
    int32_t* deleted;
    int32_t takes = -2; // the type id of the clicks it takes
};

class TestPopup : public U3DPopupBoxBase {
  public:
    TestPopup(Log* sink, int32_t trigger, int32_t* deaths) : log(sink), deleted(deaths) {
        // A trigger of -1 matches none of the items, which the tests number from 0, so such a box
        // stays shut.
        triggerTypeId = trigger;
    }
    ~TestPopup() override { ++*deleted; }
    bool SetOpen(bool on, UiItem* item) override {
        // Logged before the base acts, so a refused call is logged as well. Opening or closing
        // without an item ends in "-".
        log->push_back(std::string(on ? "open box with " : "close box ") + NameOf(item));
        return U3DPopupBoxBase::SetOpen(on, item);
    }
    Log* log;
    int32_t* deleted;
};

// Tests keep this on the stack while the screen belongs to the fixture and lives longer, so each
// test takes it away with SetCursorObject(nullptr) before it returns.
class CursorRecorder : public U3DCursorObject {
  public:
    void MoveTo(int32_t x, int32_t y) override { moves.push_back({x, y}); }
    void SwitchOff() override { ++offs; }
    std::vector<std::pair<int32_t, int32_t>> moves;
    int32_t offs = 0;
};

// The mouse flags of a frame.
constexpr uint32_t kFree = 0, kHeld = 1, kRelease = 2;

class U3DInterfaceTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_NE(camera.renderCamera, nullptr);
        camera.SetViewport(0, 0, 800, 600, 1, 1000);
        EvEventManager::Tick(0); // the frames' times count from here
        g_tutorial.clear();
        R0ApplicationServices services{};
        services.TutorialManagerOnUiItemEvent = TutorialItem;
        services.TutorialManagerOnClick = TutorialClick;
        EngineSetApplicationServices(&services);
        // The last argument is the capacity of the interface, here 16 items.
        ASSERT_EQ(screen.Open(-1, -1, 16), 0);
        ui = screen.GetInterface();
        ASSERT_NE(ui, nullptr);
    }
    void TearDown() override {
        // The screen closes first, while the application services and the scene it was opened in
        // are still there.
        screen.Close(true);
        EngineSetApplicationServices(nullptr);
        SceneTest::TearDown();
    }
    // A text item named by its type id, 100 x 50 pixels at (x, 0).
    UiText* AddText(int32_t id, int32_t x) {
        auto* text = new UiText(R0_CAMERA_TEXT_CLIP, 0);
        text->typeId = id;
        text->SetPosition(x, 0);
        // The bounds are inclusive and the vertical pair comes first: 0 to 49 is 50 rows and 0 to
        // 99 is 100 columns. An item at x 200 is therefore hit by the mouse at 210 and missed at
        // 500.
        text->SetRect(0, 49, 0, 99);
        text->SetCursorInteractive(true);
        EXPECT_TRUE(ui->Add(text));
        return text;
    }
    // One frame of `ms` milliseconds with the mouse at (x, 10).
    void Mouse(int32_t x, uint32_t buttons, uint32_t ms = 16) {
        // The clock moves before Tick, which turns the advance into the frame time that the
        // rollover countdown runs on. The product is made in 64 bits so that a long frame can't
        // overflow.
        HostClockAdvanceMicroseconds(uint64_t(ms) * 1000);
        EvEventManager::Tick(0);
        ui->Layout(&camera);
        ui->Draw(&camera);
        // The mouse goes to whatever ui points at, not to the screen, so a test that opens another
        // interface must point ui at it first.
        ui->ProcessMouse(UI_MOUSE_FREE, x, 10, buttons);
    }
    Log Take() {
        Log out;
        // Swapping empties the log, so each check sees just the events since the last Take.
        out.swap(log);
        return out;
    }
    // A vector lets one EXPECT_EQ compare all four parts. Exact comparison holds because the
    // colours used are made of 0 and 1.
    static std::vector<float> ColorOf(UiText* text) {
        float rgba[4];
        text->GetTextColor(rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    ObCamera camera;
    Log log;
    // Declared after log, whose address it keeps, so that it is destroyed before it.
    TestScreen screen{&log};
    UiInterface* ui = nullptr;
};

const std::vector<float> kBlack = {0, 0, 0, 1}, kBlue = {0, 0, 1, 1}, kRed = {1, 0, 0, 1},
                         kYellow = {1, 1, 0, 1}, kGreen = {0, 1, 0, 1};

} // namespace

TEST_F(U3DInterfaceTest, OpeningGivesABlankListeningInterfaceWithTheDefaults) {
    int32_t width = 0, height = 0;
    ui->GetNativeResolution(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(ui->GetEventListener(), &screen);
    EXPECT_TRUE(ui->GetCursorInteractive());
    EXPECT_TRUE(ui->GetVisibility());
    EXPECT_EQ(ui->Capacity(), 16);
    EXPECT_FALSE(screen.IsInChannel());
    EXPECT_EQ(screen.GetRolloverChannel(), 0xFFFF);
    EXPECT_EQ(screen.SetInChannel(false), -1); // in none: the channel id

    // Opening again closes the open interface first.
    EXPECT_EQ(screen.Open(-1, -1, 4), 0);
    EXPECT_NE(screen.GetInterface(), nullptr);
    EXPECT_EQ(screen.GetInterface()->Capacity(), 4);
    // The old interface was closed by the second Open, so the fixture's pointer has to be fetched
    // again.
    ui = screen.GetInterface();
    // TearDown closes the screen once more, so closing a screen that is already closed has to be
    // allowed.
    screen.Close(true);
    EXPECT_FALSE(screen.IsOpen());
}

TEST_F(U3DInterfaceTest, PressingOnOneItemAndReleasingOnAnotherClicksTheSecond) {
    UiText* a = AddText(0, 0);
    UiText* b = AddText(1, 200);
    struct Step {
        int32_t x;
        uint32_t buttons;
        Log events;
        int32_t stateA, stateB;
    };
    // The states are raw numbers: 4097 is up, 4098 down and 4099 highlight, while 0 is an item on
    // which no state has been set yet. Each row is one frame and builds on the one before.
    const Step steps[] = {
        {10, kFree, {"enter A"}, 4099, 0},
        {10, kHeld, {}, 4098, 0},
        // Entered with the button down: pressed and held in the same pass.
        {210, kHeld, {"leave A", "held B"}, 4097, 4098},
        {210, kRelease, {"click B", "unhandled B"}, 4097, 4099},
        {500, kFree, {"leave B"}, 4097, 4097},
    };
    for (const Step& step : steps) {
        // The sum tells the steps apart: 10, 11, 211, 212 and 500.
        SCOPED_TRACE(step.x + step.buttons);
        Mouse(step.x, step.buttons);
        EXPECT_EQ(Take(), step.events);
        EXPECT_EQ(screen.GetItemState(a), step.stateA);
        EXPECT_EQ(screen.GetItemState(b), step.stateB);
    }
    // The press position is that of the frame that pressed B, not of the first press on A at 10,
    // and it stays after the release.
    EXPECT_EQ(screen.GetPressX(), 210);
    EXPECT_EQ(screen.GetPressY(), 10);
    EXPECT_EQ(screen.GetPressedItem(), nullptr);
    EXPECT_EQ(screen.GetCursorItem(), nullptr);
    // The looks followed: up black, down blue, highlight red.
    EXPECT_EQ(ColorOf(a), kBlack);
    // From empty ground with the button down, one frame both enters and presses B, so it is blue
    // at once.
    Mouse(210, kHeld);
    EXPECT_EQ(ColorOf(b), kBlue);
    Mouse(210, kRelease);
    EXPECT_EQ(ColorOf(b), kRed);
    EXPECT_EQ(g_tutorial.back(), "item B");
}

TEST_F(U3DInterfaceTest, HoldingCallsHeldOncePerFrameFromTheSecondFrame) {
    AddText(0, 0);
    Mouse(10, kFree);
    // Drops "enter A", so that the check below sees the held calls alone.
    Take();
    for (int32_t frame = 0; frame < 4; ++frame)
        Mouse(10, kHeld);
    // The first of the four frames only presses the item, which leaves three. An item entered with
    // the button already down is held in its first frame instead, as the test above shows.
    EXPECT_EQ(Take(), (Log{"held A", "held A", "held A"}));
}

TEST_F(U3DInterfaceTest, ADisabledItemRaisesNoCallbackAndNoTutorialCall) {
    UiText* a = AddText(0, 0);
    // Forcing the state leaves the item interactive, unlike DisableItem below. The mouse still
    // finds it, so the silence must come from the state itself.
    screen.SetItemState(a, U3D_STATE_DISABLED, true); // still hit by the mouse
    EXPECT_EQ(ColorOf(a), kYellow);
    for (uint32_t buttons : {kFree, kHeld, kRelease, kFree})
        Mouse(10, buttons);
    Mouse(500, kFree);
    EXPECT_EQ(Take(), Log{});
    EXPECT_EQ(g_tutorial, Log{});
    EXPECT_EQ(screen.GetItemState(a), U3D_STATE_DISABLED);

    // Disabled the usual way it is no longer hit; enabled it takes part again.
    screen.DisableItem(a);
    EXPECT_FALSE(a->GetCursorInteractive());
    screen.EnableItem(a);
    EXPECT_TRUE(a->GetCursorInteractive());
    // Enabling goes to up and does not bring back an earlier state.
    EXPECT_EQ(screen.GetItemState(a), U3D_STATE_UP);
    Mouse(10, kFree);
    EXPECT_EQ(Take(), (Log{"enter A"}));
    // The tutorial log was still empty after the disabled frames, so both entries come from the
    // calls since then.
    EXPECT_EQ(g_tutorial, (Log{"item A", "item A"}));
}

TEST_F(U3DInterfaceTest, SetItemStateLeavesANonInteractiveItemAloneUnlessForced) {
    UiText* a = AddText(0, 0);
    a->SetCursorInteractive(false);
    // The 0 is the answer for an item left alone, and the state read next is still the untouched
    // 0.
    EXPECT_EQ(screen.SetItemState(a, U3D_STATE_DOWN, false), 0);
    EXPECT_EQ(a->GetState(), 0);
    EXPECT_EQ(screen.SetItemState(a, U3D_STATE_DOWN, true), U3D_STATE_DOWN);
    EXPECT_EQ(ColorOf(a), kBlue);
    // Unchanged: the state is the answer, interactive or not.
    EXPECT_EQ(screen.SetItemState(a, U3D_STATE_DOWN, false), U3D_STATE_DOWN);
    // An item with nothing to show its state stores it and answers 0.
    UiItem* plain = new UiItem(0);
    plain->SetCursorInteractive(true);
    ASSERT_TRUE(ui->Add(plain));
    // Here 0 does not mean refused, as it did for the non-interactive item above: the state was
    // stored. A caller has to read the state back to tell the two apart.
    EXPECT_EQ(screen.SetItemState(plain, U3D_STATE_HIGHLIGHT, false), 0);
    EXPECT_EQ(screen.GetItemState(plain), U3D_STATE_HIGHLIGHT);
}

TEST_F(U3DInterfaceTest, TheSelectedColourGivesWayToTheHighlightOnly) {
    UiText* a = AddText(0, 0);
    struct Case {
        int32_t state;
        std::vector<float> selected, plain;
    };
    const Case cases[] = {
        {U3D_STATE_UP, kGreen, kBlack},
        {U3D_STATE_DOWN, kGreen, kBlue},
        {U3D_STATE_HIGHLIGHT, kRed, kRed},
        {U3D_STATE_DISABLED, kGreen, kYellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        screen.SetItemState(a, c.state, true);
        screen.SetItemSelected(a, true);
        EXPECT_TRUE(screen.IsItemSelected(a));
        // GetItemState leaves the selected bit out, so the answer is the same with and without
        // selection.
        EXPECT_EQ(screen.GetItemState(a), c.state);
        EXPECT_EQ(ColorOf(a), c.selected);
        // Taking the selection away brings the state's own colour back without another
        // SetItemState.
        screen.SetItemSelected(a, false);
        EXPECT_FALSE(screen.IsItemSelected(a));
        EXPECT_EQ(ColorOf(a), c.plain);
    }
    // A change of the low state keeps the selected bit.
    screen.SetItemSelected(a, true);
    screen.SetItemState(a, U3D_STATE_UP, false);
    // GetState gives the raw value, with the selected bit 0x10000 above the low state.
    EXPECT_EQ(a->GetState(), 0x10000 | U3D_STATE_UP);
    // Colours given replace the defaults; null leaves one.
    const float white[4] = {1, 1, 1, 1};
    // The item is still selected, so the last colour, the one for selected items, is what shows in
    // the down state below.
    screen.SetStateColors(nullptr, nullptr, nullptr, nullptr, white);
    screen.SetItemState(a, U3D_STATE_DOWN, true);
    EXPECT_EQ(ColorOf(a), (std::vector<float>{1, 1, 1, 1}));
}

namespace {

// An animated object whose animations are a list of names; records its start.
class NamedAnim : public ObAnim {
  public:
    NamedAnim(const char* const* list, int32_t count) : names(list), nameCount(count) {}
    // The position in the list is the animation's id, so one name has different ids in the two
    // lists of the test below. A missing name answers -5 and leaves *out alone.
    int32_t FindAnimID(const UtString& name, int32_t* out) override {
        UtString copy(name);
        const char* text = UtStrGetChars(copy.Buffer());
        for (int32_t i = 0; i < nameCount; ++i) {
            if (std::strcmp(names[i], text) == 0) {
                *out = i;
                return 0;
            }
        }
        return -5;
    }
    int32_t StartAnim(int32_t id, float fraction, uint16_t loops, float scale) override {
        started = id;
        startFraction = fraction;
        startLoops = loops;
        startScale = scale;
        return 0;
    }
    const char* const* names;
    int32_t nameCount;
    // Start values that no expected call would pass, so an animation that was never started can't
    // be taken for one started with zeros.
    int32_t started = -1;
    float startFraction = -1, startScale = -1;
    uint16_t startLoops = 99;
};

} // namespace

TEST_F(U3DInterfaceTest, StateAnimationsByNameWithDownForAMissingSelected) {
    // The two lists are in different orders, so the right number can only come from looking the
    // name up. "Down" is 1 in the first and 2 in the second.
    static const char* const withSelected[] = {"Up", "Down", "Highlight", "Disabled", "Selected"};
    static const char* const withoutSelected[] = {"Disabled", "Highlight", "Down", "Up"};
    struct Case {
        const char* const* names;
        int32_t count;
        int32_t state;
        int32_t anim; // -1: none started
    };
    // A selected up item plays "Selected", number 4, or "Down", number 2, where that name is
    // missing. A selected highlight still plays "Highlight". State 0 plays "Up", and the unknown
    // 0x1234 starts nothing.
    const Case cases[] = {
        {withSelected, 5, 0, 0},
        {withSelected, 5, U3D_STATE_UP, 0},
        {withSelected, 5, U3D_STATE_DISABLED, 3},
        {withSelected, 5, 0x10000 | U3D_STATE_UP, 4},
        {withSelected, 5, 0x10000 | U3D_STATE_HIGHLIGHT, 2},
        {withoutSelected, 4, 0x10000 | U3D_STATE_UP, 2},
        {withoutSelected, 4, 0x10000 | U3D_STATE_DISABLED, 2},
        {withoutSelected, 4, 0x1234, -1},
        {withoutSelected, 3, U3D_STATE_UP, -1}, // no "Up" among the names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        NamedAnim anim(c.names, c.count);
        screen.ApplyStateAnim(&anim, c.state);
        EXPECT_EQ(anim.started, c.anim);
        // With nothing started the recorded arguments still hold their start values, so there is
        // nothing to compare.
        if (c.anim != -1) {
            EXPECT_FLOAT_EQ(anim.startFraction, 0.0f);
            EXPECT_EQ(anim.startLoops, 0);
            EXPECT_FLOAT_EQ(anim.startScale, 1.0f);
        }
    }
}

TEST_F(U3DInterfaceTest, SoundIdsLiveInTheItemsObjectUnderTheirKeys) {
    UiText* a = AddText(0, 0);
    EXPECT_EQ(screen.GetItemRolloverSound(a), U3D_NO_SOUND); // no object
    // Without an object there is nowhere to keep the id, so the call is dropped: even after the
    // object is set below, the 5 does not turn up.
    screen.SetItemRolloverSound(a, 5);
    EXPECT_EQ(screen.GetItemRolloverSound(a), U3D_NO_SOUND);
    a->SetObject(new ObPosition);
    EXPECT_EQ(screen.GetItemRolloverSound(a), U3D_NO_SOUND); // no entry
    screen.SetItemRolloverSound(a, 5);
    screen.SetItemMouseUpSound(a, 6);
    EXPECT_EQ(screen.GetItemRolloverSound(a), 5u);
    EXPECT_EQ(screen.GetItemMouseUpSound(a), 6u);
    // Reading the dictionary directly pins the key names themselves, not just that setter and
    // getter agree.
    EXPECT_EQ((*a->GetObject())[UtDictKeyFromName("dkRolloverID")].GetU32Const(), 5u);
    EXPECT_EQ((*a->GetObject())[UtDictKeyFromName("dkMouseUpSoundID")].GetU32Const(), 6u);
    // Another key, and a value of another type that reads as 0.
    screen.SetMouseUpSoundKey(UtDictKeyFromName("other"));
    EXPECT_EQ(screen.GetItemMouseUpSound(a), U3D_NO_SOUND);
    (*a->GetObject())[UtDictKeyFromName("other")].SetS32(-9);
    EXPECT_EQ(screen.GetItemMouseUpSound(a), 0u);
}

class U3DSoundTest : public U3DInterfaceTest {
  protected:
    void SetUp() override {
        // Sounds left from an earlier test go first, since they may point into g_sounds, which is
        // cleared a few lines down.
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
        g_sounds.clear();
        ASSERT_EQ(R0SoundSystemInit(0), 0);
        SnSoundManagerSetServices(&kSoundServices);
        // Eight channels, matching the id % 8 in CreateSound and the loops over channels 0 to 7 in
        // the tests.
        ASSERT_EQ(SnSoundManager::Init(8), 0);
        SnSoundManager::SetupLevel();
        U3DInterfaceTest::SetUp();
        // By id % 8 these three have the default channels 7, 0 and 1, so none pushes another out
        // by default.
        AddSound(7, 5000);
        AddSound(8, 5000);
        AddSound(9, 5000);
    }
    void TearDown() override {
        // The screen closes while the sound manager still runs, as leaving an item or closing may
        // stop a sound. The rest is undone in the reverse order of SetUp.
        U3DInterfaceTest::TearDown();
        SnSoundManager::Shutdown();
        SnSoundManagerSetServices(nullptr);
        R0SoundSystemUninit();
        HostAudioReset();
        HostMixerReset();
    }
    UiText* AddSounding(int32_t id, int32_t x, uint32_t rollover) {
        UiText* text = AddText(id, x);
        // The object has to be there before the id is set, or the id would be dropped.
        text->SetObject(new ObPosition);
        screen.SetItemRolloverSound(text, rollover);
        return text;
    }
    uint32_t Playing() {
        const uint16_t channel = screen.GetRolloverChannel();
        // Answers 0 for no channel as well as for a channel that has gone quiet, so the no-channel
        // value is not passed to IsPlaying.
        return channel != U3D_NO_CHANNEL && SnSoundManager::IsPlaying(channel)
                   ? SnSoundManager::GetSoundID(channel)
                   : 0;
    }
};

TEST_F(U3DSoundTest, TheRolloverSoundPlaysOnceAfterTheDelayAndStopsOnLeaving) {
    AddSounding(0, 0, 7);
    AddSounding(1, 200, 8);
    Mouse(10, kFree, 400); // enter: the countdown starts, then this frame counts
    // The delay is 1000 ms and the entering frame already takes its 400 off. The next frame leaves
    // 1 ms, and the one after that starts the sound.
    EXPECT_EQ(screen.GetRolloverCountdown(), 600);
    Mouse(10, kFree, 599);
    EXPECT_EQ(Playing(), 0u);
    Mouse(10, kFree, 1);
    EXPECT_EQ(Playing(), 7u);
    const uint16_t channel = screen.GetRolloverChannel();
    Mouse(10, kFree, 5000);
    EXPECT_EQ(screen.GetRolloverChannel(), channel); // not started again
    EXPECT_EQ(screen.GetRolloverCountdown(), 0);

    // Start again and leave: the sound stops.
    SnSoundManager::Stop(channel);
    Mouse(500, kFree);
    // One frame as long as the whole delay enters the item and starts its sound.
    Mouse(10, kFree, 1000);
    EXPECT_EQ(Playing(), 7u);
    // Moves straight onto the other item, whose own delay has only begun, so no rollover channel
    // is in use.
    Mouse(210, kFree);
    EXPECT_FALSE(SnSoundManager::IsPlaying(channel));
    EXPECT_EQ(screen.GetRolloverChannel(), U3D_NO_CHANNEL);
}

TEST_F(U3DSoundTest, LeavingStopsOnlyTheItemsOwnSoundAndDisabledSoundsStayQuiet) {
    AddSounding(0, 0, 7);
    AddSounding(1, 200, 8);
    Mouse(10, kFree, 1000);
    const uint16_t channel = screen.GetRolloverChannel();
    ASSERT_EQ(Playing(), 7u);
    // Another sound took the channel: leaving leaves it playing.
    uint16_t taken = channel;
    ASSERT_EQ(SnSoundManager::PlaySound(9, &taken, SN_SETTINGS_NONE, 9, true, nullptr), 0);
    // The channel now holds sound 9 and the item's sound is 7, so leaving must compare the ids and
    // not just stop the channel.
    Mouse(500, kFree);
    EXPECT_TRUE(SnSoundManager::IsPlaying(channel));
    EXPECT_EQ(SnSoundManager::GetSoundID(channel), 9u);
    SnSoundManager::Stop(channel);

    screen.SetRolloverSoundsEnabled(false);
    Mouse(210, kFree, 2000);
    // Each of the two frames is longer than the 1000 ms delay, so a running countdown would have
    // ended by now.
    Mouse(210, kFree, 2000);
    EXPECT_NE(Playing(), 8u);
    EXPECT_EQ(screen.GetRolloverCountdown(), 1000); // only enabled sounds count down
}

TEST_F(U3DSoundTest, AClickPlaysTheMouseUpSoundAndCutsTheRollover) {
    UiText* a = AddSounding(0, 0, 7);
    screen.SetItemMouseUpSound(a, 8);
    CursorRecorder cursor;
    screen.SetCursorObject(&cursor);
    Mouse(10, kFree, 1000);
    ASSERT_EQ(Playing(), 7u);
    const uint16_t rollover = screen.GetRolloverChannel();
    Mouse(10, kHeld);
    Mouse(10, kRelease);
    // No "held A", since the single held frame only pressed the item.
    EXPECT_EQ(Take(), (Log{"enter A", "click A", "unhandled A"}));
    EXPECT_FALSE(SnSoundManager::IsPlaying(rollover));
    bool mouseUp = false;
    // Searches all the channels, as the test does not rely on which one the mouse-up sound gets.
    for (uint16_t channel = 0; channel < 8; ++channel)
        mouseUp = mouseUp || SnSoundManager::GetSoundID(channel) == 8u;
    EXPECT_TRUE(mouseUp);
    EXPECT_EQ(cursor.offs, 1);
    screen.SetCursorObject(nullptr);
}

TEST_F(U3DInterfaceTest, UpdateMovesTheCursorObjectAndTellsTheTutorialOfAClick) {
    GrManagerScope graphics;
    GrTestSetChannelCamera(0, &camera);
    CursorRecorder cursor;
    screen.SetCursorObject(&cursor);
    ASSERT_EQ(GrGraphicsManagerSetChannelMouse(0, 5, 5, kHeld), 0);
    screen.Update();
    // Holding the button is no click for the tutorial; the release in the next update is.
    EXPECT_EQ(g_tutorial, Log{});
    ASSERT_EQ(GrGraphicsManagerSetChannelMouse(0, 5, 5, kRelease), 0);
    screen.Update();
    EXPECT_EQ(g_tutorial, (Log{"click -1 -1"}));
    ASSERT_EQ(cursor.moves.size(), 2u);
    // The cursor object follows R0MouseGetX and R0MouseGetY, not the 5, 5 set on the channel, and
    // it moves on each update whether or not there is a click.
    EXPECT_EQ(cursor.moves[1], std::make_pair(R0MouseGetX(), R0MouseGetY()));
    screen.SetCursorObject(nullptr);
    GrTestSetChannelCamera(0, nullptr);
}

TEST_F(U3DInterfaceTest, ClickingAMenuTriggerOpensItAndClosesTheActiveOne) {
    UiText* first = AddText(0, 0);
    UiText* second = AddText(1, 200);
    AddText(2, 400);
    int32_t deaths = 0;
    auto* one = new TestMenu(&log, "one", first, &deaths);
    auto* two = new TestMenu(&log, "two", second, &deaths);
    screen.AddMenu(one);
    screen.AddMenu(two);
    // A whole click, ending at 700, to the right of all three items, so that the leave is logged
    // too.
    const auto click = [&](int32_t x) {
        Mouse(x, kFree);
        Mouse(x, kHeld);
        Mouse(x, kRelease);
        Mouse(700, kFree);
    };
    click(10);
    EXPECT_EQ(screen.GetActiveMenu(), one);
    EXPECT_EQ(screen.GetItemState(first), U3D_STATE_DOWN);
    // While its menu is open the trigger can't be hit, so it can't be clicked a second time.
    EXPECT_FALSE(first->GetCursorInteractive());
    Take();
    click(210);
    // The old menu is hidden before the new one is shown, and both happen after the click has come
    // through as unhandled.
    EXPECT_EQ(Take(),
              (Log{"enter B", "click B", "unhandled B", "hide one", "show two", "leave B"}));
    EXPECT_EQ(screen.GetActiveMenu(), two);
    EXPECT_TRUE(first->GetCursorInteractive());
    EXPECT_EQ(screen.GetItemState(first), U3D_STATE_UP);
    EXPECT_EQ(screen.GetItemState(second), U3D_STATE_DOWN); // kept while its menu is open

    // An open menu takes the clicks it wants before the screen's fallback.
    two->takes = 2;
    click(410);
    // No "unhandled C": the menu's OnClick answered true, which ends the search.
    EXPECT_EQ(Take(), (Log{"enter C", "click C", "leave C"}));
    EXPECT_TRUE(screen.RemoveMenu(two));
    EXPECT_FALSE(screen.RemoveMenu(two));
    EXPECT_EQ(screen.GetActiveMenu(), nullptr);
    // RemoveMenu gives the menu back to the caller, so the test deletes it. The other one is
    // deleted by Close(true), which makes two deaths.
    delete two;
    screen.Close(true);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(Take(), (Log{"hide one"}));
}

TEST_F(U3DInterfaceTest, AClickOnAPopupTriggerOpensTheBoxAndClosingDeletesIt) {
    AddText(0, 0);
    AddText(1, 200);
    int32_t deaths = 0;
    auto* box = new TestPopup(&log, 1, &deaths);
    auto* none = new TestPopup(&log, -1, &deaths);
    // The box that matches nothing is added first, so the screen has to pass over it to reach the
    // right one.
    EXPECT_TRUE(screen.AddPopupBox(none));
    EXPECT_TRUE(screen.AddPopupBox(box));
    for (int32_t x : {10, 210}) {
        Mouse(x, kFree);
        // A release with no held frame before it still counts as a click.
        Mouse(x, kRelease);
    }
    EXPECT_EQ(Take(), (Log{"enter A", "click A", "unhandled A", "leave A", "enter B", "click B",
                           "unhandled B", "open box with B"}));
    EXPECT_TRUE(screen.RemovePopupBox(none));
    delete none;
    screen.Close(true);
    EXPECT_EQ(deaths, 2);
}

TEST_F(U3DInterfaceTest, AClickHandlerMayCloseTheScreenOrDeleteTheItemOrTheScreen) {
    enum Action { kClose, kDeleteItem, kDeleteScreen };
    for (Action action : {kClose, kDeleteItem, kDeleteScreen}) {
        SCOPED_TRACE(action);
        g_tutorial.clear();
        Log events;
        auto* owned = new TestScreen(&events);
        ASSERT_EQ(owned->Open(-1, -1, 4), 0);
        UiInterface* shown = owned->GetInterface();
        // AddText and Mouse work through ui, so it points at this screen's interface for the
        // length of the loop.
        ui = shown;
        UiText* a = AddText(0, 0);
        int32_t deaths = 0;
        owned->AddMenu(new TestMenu(&events, "m", nullptr, &deaths));
        owned->onClick = [&](UiItem* item) {
            if (action == kClose)
                owned->Close(true);
            else if (action == kDeleteItem)
                delete item;
            else
                delete owned;
            // Reads nothing captured, because deleting the screen has also destroyed onClick and
            // the captures with it.
            return false;
        };
        Mouse(10, kFree);
        // Entering the item told the tutorial about it, so the log is emptied again before the
        // click.
        g_tutorial.clear();
        Mouse(10, kRelease);
        // Told of no item that is gone or of a screen that let go of it.
        EXPECT_EQ(g_tutorial, Log{});
        if (action == kClose) {
            EXPECT_FALSE(owned->IsOpen());
            EXPECT_EQ(owned->GetPressedItem(), nullptr);
            EXPECT_EQ(deaths, 1);
        }
        if (action == kDeleteItem) {
            // Deleting an item takes it out of its interface.
            EXPECT_EQ(shown->SizeOf(), 0);
            EXPECT_EQ(events.back(), "click A");
            EXPECT_TRUE(owned->IsOpen());
        }
        // The interface the frame pass would delete after the step.
        const bool pending = (shown->flags & UI_INTERFACE_DELETE_PENDING) != 0;
        EXPECT_EQ(pending, action != kDeleteItem);
        if (action != kDeleteScreen)
            delete owned;
        if (pending)
            delete shown;
        (void)a;
    }
    ui = screen.GetInterface();
}

TEST_F(U3DSoundTest, AButtonPlaysItsClickSoundOnlyWhenItGoesDown) {
    // Whether any channel plays the sound; the playing one is stopped.
    const auto playedAndStopped = [](uint32_t sound) {
        bool played = false;
        for (uint16_t channel = 0; channel < 8; ++channel) {
            if (SnSoundManager::IsPlaying(channel) &&
                SnSoundManager::GetSoundID(channel) == sound) {
                played = true;
                SnSoundManager::Stop(channel);
            }
        }
        return played;
    };
    U3DButton button;
    button.SetState(U3D_STATE_DOWN); // no click sound yet
    button.SetState(U3D_STATE_UP);
    EXPECT_FALSE(playedAndStopped(9));
    button.SetClickSound(9);
    const struct {
        int32_t state;
        bool plays;
    } steps[] = {
        {U3D_STATE_HIGHLIGHT, false}, {U3D_STATE_DOWN, true},
        {U3D_STATE_DOWN, false},                                         // unchanged
        {U3D_STATE_UP, false},        {0x10000 | U3D_STATE_DOWN, false}, // selected
        {U3D_STATE_DOWN, true},
    };
    for (const auto& step : steps) {
        button.SetState(step.state);
        EXPECT_EQ(playedAndStopped(9), step.plays) << std::hex << step.state;
    }
}
