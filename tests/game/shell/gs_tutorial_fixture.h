// The tutorial tests' fixture: a screen of three buttons and a restart
// button in render channel 0, the voice lines, a child's record open, the
// area's tutorial manager, and tutorial tables written by the test.
#pragma once

#include "engine/graphics/gr_graphics_manager.h"
#include "engine/graphics/r0_model.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/rs_record.h"
#include "engine/scene/ob_anim.h"
#include "engine/util/ut_key.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_keys_tutorial.h"
#include "game/shell/gs_level_scope.h"
#include "game/shell/gs_tutorial_manager.h"
#include "learning/tr_tutrec.h"
#include "tests/engine/scene/scene_test_util.h"
#include "tests/support/anim_record_writer.h"
#include "tests/support/gr_channels.h"
#include "tests/support/gs_standin_log.h"
#include "tests/support/location_sandbox.h"
#include "tests/support/test_sounds.h"
#include "tests/support/tutorial_table_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tutorial_test {

using Row = TestTutorialRow;
using namespace GsTutorialKeys;

// The table rows and Click name the screen and its buttons by these ids. SetUp stores the same
// values, cast to int32_t, as the type ids of the interface and the items.
constexpr uint32_t kScreen = 0x1F00000;
constexpr uint32_t kButtonA = 0x2000001;
constexpr uint32_t kButtonB = 0x2000002;
constexpr uint32_t kButtonC = 0x2000003;
constexpr uint32_t kRestart = 0x2000009;
constexpr uint32_t kLineA = 0x11A00050;
constexpr uint32_t kLineB = 0x11A00051;
constexpr uint32_t kOtherLine = 0x11A00052;
constexpr uint32_t kSpeaker = 0x20C00031;
constexpr uint32_t kNone = TEST_TUTORIAL_NONE;

const char* const kFirst = "NS_Beach.NS_tsTutorial.TbTutBeach_tnBeachFirstTime";
const char* const kRevisit = "NS_Beach.NS_tsTutorial.TbTutBeach_tnBeachRevisit";
const char* const kOther = "NS_tsTutorial.TbTutMap_tnMapFirst";

// The same key serves to start a tutorial, to ask whether it is active and to find the child's
// mark, so a name must be spelled alike in all three.
inline UtKeyId Id(const char* name) {
    return UtDictKeyFromName(name);
}

class TutorialTest : public SceneTest {
  protected:
    // The order matters: the model preparer and the record bytes come before the first Button
    // call, which builds a model from them, and the child's record is open before the tutorial
    // manager is made.
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(box.Ready());
        ASSERT_TRUE(sounds.Ready());
        for (uint32_t line : {kLineA, kLineB, kOtherLine})
            sounds.AddSound(line, 400, 1);
        RsRecordSetPreparer(RS_RECORD_MODEL, R0ModelPrepare);
        ASSERT_EQ(GrGraphicsManagerInit(GR_DEFAULT_CHANNEL_CAPACITY, 0, 0), 0);
        screen = new UiInterface(16);
        screen->typeId = int32_t(kScreen);
        ASSERT_EQ(GrGraphicsManagerAddInterface(0, screen), 0);
        // The buttons build their models from this one buffer, so it has to be filled first. The
        // six names are the ones Shown can tell apart.
        record = FlipbookModelRecord({"Still", "Up", "Down", "Highlight", "Disabled", "Flash"});
        a = Button(kButtonA);
        b = Button(kButtonB);
        c = Button(kButtonC);
        restart = Button(kRestart);
        ASSERT_TRUE(CreateGlobalTUTREC());
        ASSERT_TRUE(Open("Ann"));
        GsStandinLogStart();
        CreateTutorialManager();
        ASSERT_NE(CurrentTutorialManager, nullptr);
        tutorials = CurrentTutorialManager;
    }
    // Deletes the current manager and not the member, because tests replace the manager. This
    // comes before GsLevelScopeClear, which forgets the pointer without deleting it and would
    // leave the manager behind.
    void TearDown() override {
        delete CurrentTutorialManager;
        GsLevelScopeClear();
        for (auto& item : items)
            item->object = nullptr; // the objects are the test's
        items.clear();
        anims.clear();
        delete screen;
        DestroyGlobalTUTREC();
        RsRecordSetPreparer(RS_RECORD_MODEL, nullptr);
        GsStandinLogStop();
        SceneTest::TearDown();
    }

    // A clickable button of the screen whose animated object has every
    // button animation.
    UiItem* Button(uint32_t id) {
        // Held through unique_ptr so that the raw pointers in the items and in the members a, b, c
        // and restart stay valid while the vectors grow.
        anims.push_back(std::make_unique<ObAnim>());
        ObAnim* anim = anims.back().get();
        anim->model = R0ModelCreate(reinterpret_cast<RsRecord*>(record.data()), nullptr);
        items.push_back(std::make_unique<UiItem>());
        UiItem* item = items.back().get();
        item->typeId = int32_t(id);
        item->object = anim;
        item->SetCursorInteractive(true);
        EXPECT_TRUE(screen->Add(item));
        return item;
    }
    // The animation the button shows: "Up", "Flash", ... or "" for none.
    static std::string Shown(UiItem* item) {
        // A key that is none of the six names also gives "", so an empty answer does not prove
        // that no animation is set.
        const int32_t key = GetButtonAnimKey(item);
        for (const char* name : {"Still", "Up", "Down", "Highlight", "Disabled", "Flash"})
            if (uint32_t(key) == UtDictKeyFromName(name))
                return name;
        return "";
    }

    // A failed ASSERT here leaves this function only. The calling test is marked as failed but
    // runs on without its tables.
    void Load(const TestTutorials& tables) { ASSERT_EQ(tables.Load(box.App()), 0); }
    // Asks the manager in the member, so a test that makes a new manager must store it in
    // tutorials before it calls Active or Click again.
    bool Active(const char* name) const { return tutorials->IsTutorialActive(Id(name)); }
    void Click(uint32_t ui, uint32_t element) { tutorials->OnClick(int32_t(ui), int32_t(element)); }

    // Opening a child replaces the one open before. An empty name leaves no child's record open.
    static bool Open(const char* name) {
        return GetGlobalTUTREC()->OpenUser(UtString(name), false, true, false);
    }
    // The child's "Tutorial" value of the name (none: empty).
    static UtVariant Mark(const char* name) {
        UtVariant value;
        GetGlobalTUTREC()->GetUserValueById(UtString("Tutorial"), Id(name), value, -1, false);
        return value;
    }
    // Checks the type before the number: a signed 1, a float or a text does not count as seen, as
    // in the manager's own test.
    static bool Seen(const char* name) {
        const UtVariant value = Mark(name);
        return value.GetType() == UT_TYPE_ULONG && value.GetU32Const() == 1;
    }

    // Members are destroyed in reverse order after TearDown, so the sandbox outlives the sounds
    // and the graphics scope.
    LocationSandbox box;
    TestSoundScope sounds;
    GrManagerScope graphics;
    UiInterface* screen = nullptr;
    std::vector<uint8_t> record;
    std::vector<std::unique_ptr<ObAnim>> anims;
    std::vector<std::unique_ptr<UiItem>> items;
    UiItem *a = nullptr, *b = nullptr, *c = nullptr, *restart = nullptr;
    TutorialManager* tutorials = nullptr;
};

} // namespace tutorial_test
