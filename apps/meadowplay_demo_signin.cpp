#include "apps/meadowplay_demo_signin.h"

#include "apps/meadowplay_demo.h"
#include "engine/graphics/r0_texture.h"
#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/host/host_window.h"
#include "engine/host/host_window_fake.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/r0_system.h"
#include "engine/platform/rs_resource_manager.h"
#include "engine/scene/ob_base.h"
#include "engine/scene/ob_results.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_signin.h"
#include "game/shell/gs_signin_screen.h"
#include "learning/qv_user_database.h"
#include "learning/tr_tutrec.h"

#include <cstdint>
#include <string>

namespace {

// What the child does next.
enum class Step {
    FirstLogo,  // waits for the maker's logo, then clicks
    SecondLogo, // waits for the product's logo, then clicks
    Screen,     // waits for the sign-in screen
    Typed,      // the name is in the box: Enter is for the demo to press
    SignedIn,   // nothing more in this area
};

// Frames a logo is looked at before the click.
constexpr uint32_t kLookFrames = 10;

// Plain values only: the area's objects go with its heap.
struct Script {
    Step step = Step::SignedIn;
    uint32_t frame = 0;   // frames of the area
    uint32_t clickAt = 0; // the frame of the next press; 0: none planned
    bool pressed = false; // the button is down, the release follows
    bool clicked = false; // the release went to the program
} g_script;

std::string Native(const UtString& text) {
    UtString copy(text);
    return UtStrGetChars(copy.Buffer());
}

// A button message to the program's window, as the pointer's driver sends
// it; the pump reads it at the next frame's start.
void PostButton(uint32_t message) {
    HostWindowPostMessage(R0SystemGetState()->contentWindow, message, 0, 0);
}

// Plans a click a few frames on, or plays the planned one: the press in one
// frame, the release in the next. True in the frame the engine saw the
// release.
bool Click(const char* what) {
    Script& s = g_script;
    if (s.clicked && R0MouseGetButtonsReleased() != 0) {
        s.clicked = false;
        s.clickAt = 0;
        return true;
    }
    if (s.clicked)
        return false;
    if (s.clickAt == 0) {
        s.clickAt = s.frame + kLookFrames;
    } else if (!s.pressed && s.frame >= s.clickAt) {
        PostButton(R0_MSG_LBUTTONDOWN);
        s.pressed = true;
    } else if (s.pressed) {
        PostButton(R0_MSG_LBUTTONUP);
        s.pressed = false;
        s.clicked = true;
        MeadowplayDemoPrint("sign-in: a click on %s", what);
    }
    return false;
}

void PrintLogo(const char* picture) {
    const int32_t texture = R0TextureFind(picture);
    UiInterface* logos = SigninLogoInterface;
    MeadowplayDemoPrint(
        "sign-in: logo \"%s\" shown, %d icon on the %s screen, its picture %s%u x %u", picture,
        logos != nullptr ? int(logos->SizeOf()) : 0,
        logos != nullptr && logos->GetChannelID() == 0 ? "logos'" : "missing",
        texture != 0 ? "" : "not loaded, ", R0TextureGetWidth(texture),
        R0TextureGetHeight(texture));
}

std::string TextOf(UiItem* item) {
    UtString text;
    if (auto* row = dynamic_cast<UiText*>(item))
        row->GetText(&text);
    return Native(text);
}

const char* Usable(UiItem* item) {
    return item != nullptr && item->GetCursorInteractive() ? "usable" : "not usable";
}

// The rows the screen shows, the chosen one and its buttons.
void PrintScreen(SigninInterface* screen) {
    std::string rows;
    int32_t listed = 0;
    for (int32_t row = 0; row < screen->rowCount; ++row) {
        UiItem* item = screen->screen->GetItem(int32_t(SIGNIN_FIRST_ROW) + row);
        if (item == nullptr || !item->GetVisibility())
            continue;
        rows += (listed++ == 0 ? "\"" : ", \"") + TextOf(item) + "\"";
    }
    UtString name;
    if (screen->nameBox != nullptr)
        screen->nameBox->GetText(&name);
    MeadowplayDemoPrint("sign-in: the screen 0x%08X on channel %d lists %d %s%s%s, row %d chosen, "
                        "\"%s\" in the name box, OK %s, the turn arrows %s",
                        uint32_t(screen->screen->GetType()), int(screen->screen->GetChannelID()),
                        int(listed), listed == 1 ? "child" : "children", listed > 0 ? ": " : "",
                        rows.c_str(), int(screen->selected), Native(name).c_str(),
                        Usable(screen->secondButton), Usable(screen->turnLeft));
}

// The child clicks into the name box, empties it and types its name into
// the box's edit window, which reports each character to the screen.
void TypeName(SigninInterface* screen) {
    UiEditControl* box = screen->nameBox;
    if (box == nullptr) {
        MeadowplayDemoPrint("sign-in: the screen has no name box");
        return;
    }
    box->SetState(UI_EDIT_ACTIVE);
    box->SetText(UtString(""));
    const std::u16string typed(
        DEMO_SIGNIN_CHILD, DEMO_SIGNIN_CHILD + std::char_traits<char>::length(DEMO_SIGNIN_CHILD));
    const bool focused = HostWindowType(typed.c_str());
    UtString name;
    box->GetText(&name);
    MeadowplayDemoPrint("sign-in: \"%s\" typed into the name box%s, OK %s", Native(name).c_str(),
                        focused ? "" : " (it had no focus)", Usable(screen->secondButton));
}

int32_t Play(ObBase*, uint32_t) {
    Script& s = g_script;
    ++s.frame;
    switch (s.step) {
    case Step::FirstLogo:
        if (SigninLogoInterface == nullptr)
            break;
        if (s.clickAt == 0)
            PrintLogo(SIGNIN_FIRST_LOGO);
        if (Click("the maker's logo"))
            s.step = Step::SecondLogo;
        break;
    case Step::SecondLogo:
        // The release swapped the logos in its frame.
        if (s.clickAt == 0 && !s.clicked)
            PrintLogo(SIGNIN_SECOND_LOGO);
        if (Click("the product's logo"))
            s.step = Step::Screen;
        break;
    case Step::Screen:
        if (SigninScreen == nullptr)
            break;
        PrintScreen(SigninScreen);
        TypeName(SigninScreen);
        s.step = Step::Typed;
        break;
    default:
        break;
    }
    return OB_RESULT_STAY;
}

const ObjectBehaviour kPlay[] = {Play, nullptr};

bool IsListed(const UtString& name) {
    TUTREC* keeper = GetGlobalTUTREC();
    QVUserDatabase* users = keeper != nullptr ? keeper->GetDatabase() : nullptr;
    return users != nullptr && users->FindUserRow(name) >= 0;
}

} // namespace

void DemoSigninStart() {
    g_script = Script();
    g_script.step = Step::FirstLogo;
    ObBase* child = RsResourceManager::CreateBaseObject();
    if (child == nullptr) {
        MeadowplayDemoPrint("sign-in: the child's object could not be made");
        g_script.step = Step::SignedIn;
        return;
    }
    child->SetBehaviourList(kPlay);
    EvEventManager::ActivateObject(child);
}

bool DemoSigninReady() {
    SigninInterface* screen = SigninScreen;
    return g_script.step == Step::Typed && screen != nullptr && screen->secondButton != nullptr &&
           screen->secondButton->GetCursorInteractive();
}

bool DemoSigninPressEnter() {
    if (!DemoSigninReady()) {
        MeadowplayDemoPrint("sign-in: the name box is not ready for Enter");
        return false;
    }
    g_script.step = Step::SignedIn;
    const UtString name(DEMO_SIGNIN_CHILD);
    const bool known = IsListed(name);
    MeadowplayDemoPrint("sign-in: Enter pressed in the name box");
    HostWindowPressKey(HOST_VK_RETURN);

    TUTREC* keeper = GetGlobalTUTREC();
    UtStrFixed<256> signedIn, record;
    UtVariant intro, last;
    if (keeper != nullptr) {
        keeper->GetUserName(&signedIn);
        keeper->GetUserRecordName(&record);
        keeper->GetUserValue(GsThisProduct, UtString(SIGNIN_PLAYED_INTRO), intro, -1, false);
        keeper->GetUserValue(GsThisProduct, UtString(SIGNIN_LAST_USER), last, -1, true);
    }
    if (UtStrGetLength(signedIn.Buffer()) == 0) {
        MeadowplayDemoPrint("sign-in: nobody signed in");
        return true;
    }
    MeadowplayDemoPrint(
        "sign-in: \"%s\" signed in, %s in %s, PlayedIntroVideo %u, LastUser \"%s\", "
        "%s",
        UtStrGetChars(signedIn.Buffer()), known ? "a known child" : "a new child",
        UtStrGetChars(record.Buffer()), intro.GetU32(), Native(last.GetUtString()).c_str(),
        SigninIntroVideo != nullptr ? "the intro video plays" : "no intro video: straight on");
    return true;
}
