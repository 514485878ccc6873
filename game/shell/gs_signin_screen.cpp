/*
 * Turns clicks, typing and dialog answers on the sign-in screen into changes of the open child.
 * The list fills its rows from the record keeper's users; selecting a named row copies the name
 * into the name box, opens that child and rebuilds the preview. OK and Enter both end in SignIn,
 * which takes the name from the box and not from the row, so a typed name works as well. The
 * dialogs take the cursor from the list while open and give it back when confirmed or cancelled.
 */
#include "game/shell/gs_signin_screen.h"

#include "engine/graphics/ui_edit_control.h"
#include "engine/graphics/ui_interface.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/r0_input.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"
#include "engine/scene/ob_position.h"
#include "engine/util/ut_string.h"
#include "engine/util/ut_variant.h"
#include "game/avatar/av_outfit.h"
#include "game/shell/gs_buttons.h"
#include "game/shell/gs_change_level.h"
#include "game/shell/gs_game_hooks.h"
#include "game/shell/gs_globals.h"
#include "game/shell/gs_signin.h"
#include "learning/qv_user_database.h"
#include "learning/tr_tutrec.h"

#include <new>

namespace {

constexpr uint16_t kVoiceChannel = 1;

UtString Text(const char* text) {
    return UtString(text);
}

bool IsEmpty(const UtString& text) {
    return UtStrGetLength(text.Buffer()) == 0;
}

// Usable with its "Up" animation, or unusable with "Disabled".
void Enable(UiItem* item, bool on) {
    if (item == nullptr)
        return;
    item->SetCursorInteractive(on);
    if (on)
        PlayButtonUpAnim(item);
    else
        PlayButtonDisabledAnim(item);
}

bool ObjectTypeIs(UiItem* item, uint32_t type) {
    ObPosition* object = item != nullptr ? item->GetObject() : nullptr;
    return object != nullptr && object->GetType() == type;
}

void SetCursor(SigninInterface* screen, bool on) {
    if (screen != nullptr && screen->screen != nullptr)
        screen->screen->SetCursorInteractive(on);
}

// Calls the visitor with each user's name in the order of the user index,
// and its number, until it answers false.
template <typename Visit> void ForEachUser(Visit visit) {
    TUTREC* keeper = GetGlobalTUTREC();
    QVUserIterator* users = keeper != nullptr ? keeper->CreateUserIterator() : nullptr;
    if (users == nullptr)
        return;
    int32_t number = 0;
    // A visitor that stops the walk leaves the loop by break, so the keeper still gets its
    // iterator back.
    for (users->First(); !users->IsDone(); users->Next(), ++number) {
        UtString name;
        users->GetUserName(&name);
        if (!visit(number, name))
            break;
    }
    keeper->DestroyUserIterator(users);
}

} // namespace

SigninInterface::SigninInterface(uint32_t interfaceId)
    : UiListBox(interfaceId, SIGNIN_ROW_COUNT, SIGNIN_FIRST_ROW, SIGNIN_FIRST_ROW) {
    SetUpButtons(SIGNIN_EXIT_BUTTON, SIGNIN_OK_BUTTON, SIGNIN_SCROLL_UP, SIGNIN_SCROLL_DOWN,
                 SIGNIN_HOVER_HIGHLIGHT, SIGNIN_SELECTION_HIGHLIGHT, GS_LIST_NO_ITEM);

    // The last child signed in, scrolled to be the last row shown when it
    // lies beyond the first rows.
    int32_t row = 0;
    UtVariant last;
    TUTREC* keeper = GetGlobalTUTREC();
    if (keeper != nullptr &&
        keeper->GetUserValue(GsThisProduct, Text(SIGNIN_LAST_USER), last, -1, true) &&
        last.GetType() == UT_TYPE_STRING) {
        const UtString lastUser(last.GetUtString());
        // Example with five rows: a last user at number 7 gives firstShown 3 and row 4, so numbers
        // 3 to 7 show. A name that is not in the index leaves row 0.
        ForEachUser([&](int32_t number, const UtString& name) {
            if (!(name == lastUser))
                return true;
            if (number >= rowCount)
                firstShown = number - (rowCount - 1);
            row = number - firstShown;
            return false;
        });
    }

    // Fetched before FillRows, which already enables or disables the arrows.
    if (screen != nullptr) {
        turnLeft = screen->GetItem(SIGNIN_TURN_LEFT);
        turnRight = screen->GetItem(SIGNIN_TURN_RIGHT);
        nameBox = dynamic_cast<UiEditControl*>(screen->GetItem(SIGNIN_NAME_BOX));
    }
    if (nameBox != nullptr)
        nameBox->SetText(Text(""));

    if (FillRows() == 0) {
        Enable(turnLeft, false);
        Enable(turnRight, false);
    } else {
        SelectRow(row);
    }
}

SigninInterface::~SigninInterface() {
    RemovePreview();
}

ObPosition* SigninInterface::PreviewModel() const {
    return preview != nullptr ? preview->GetObject() : nullptr;
}

void SigninInterface::HandleEvent(UiEvent* event) {
    if (event == nullptr)
        return;
    // The base handling may call a button method, and signing in cleans up the area and may take
    // this object with it; after that no member may be touched.
    DialogLifeToken alive(&lifeTokens);
    UiListBox::HandleEvent(event);
    if (!alive.Alive())
        return;
    UiItem* const clicked = event->kind == UI_EVENT_ITEM ? lastClicked : nullptr;
    UiItem* const item = event->item;

    if (preview != nullptr && event->kind == UI_EVENT_ITEM && item != nullptr) {
        if (ObjectTypeIs(item, SIGNIN_ARROW_LEFT_TYPE) ||
            ObjectTypeIs(item, SIGNIN_ARROW_RIGHT_TYPE)) {
            if (event->action == UI_EVENT_LEAVE) {
                SnSoundManager::Stop(SIGNIN_TURN_CHANNEL);
            } else if ((event->buttons & 0x1) != 0) {
                if (!SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL)) {
                    uint16_t channel = SIGNIN_TURN_CHANNEL;
                    SnSoundManager::PlaySound(SIGNIN_TURN_SOUND, &channel, SN_SETTINGS_OF_SOUND,
                                              SN_PRIORITY_OF_SOUND, true, nullptr);
                }
            } else if ((event->buttons & 0x2) != 0 &&
                       SnSoundManager::IsPlaying(SIGNIN_TURN_CHANNEL)) {
                SnSoundManager::Stop(SIGNIN_TURN_CHANNEL);
            }
        }
        // Turning goes by elapsed time, so its speed does not depend on the frame rate: 0.1 s
        // gives 0.052 radians, or 3 degrees. The held state is polled, so a press that began
        // earlier keeps turning the model as events arrive.
        if ((item == turnLeft || item == turnRight) && (R0MouseGetButtonsHeld() & 0x1) != 0) {
            if (ObPosition* model = PreviewModel()) {
                const float angle = EvEventManager::GetSecondsDiff() * SIGNIN_TURN_RATE;
                model->RotateAroundY(item == turnRight ? angle : -angle);
            }
        }
    }

    if (nameBox == nullptr)
        return;
    if (clicked != nullptr) {
        if (clicked != nameBox && nameBox->GetState() == UI_EDIT_ACTIVE)
            nameBox->SetState(UI_EDIT_INACTIVE);
        return;
    }
    if (event->kind != UI_EVENT_EDIT || item != nameBox)
        return;
    // Enter obeys the same rule as the OK button, so an empty box signs nobody in. SignIn stays
    // the last step because this object may not outlive it.
    if (event->action == UI_EDIT_ACTION_TEXT_CHANGED)
        UpdateOkButton();
    else if (event->action == UI_EDIT_ACTION_ENTER && secondButton != nullptr &&
             secondButton->GetCursorInteractive())
        SignIn();
}

// Example with eight users, firstShown 2 and five rows: users 2 to 6 fill the rows, user 7 raises
// the count to 6 and ends the walk, and 6 tells UpdateTurnButtons that more follow. Rows beyond
// the last user are not touched, so a list that shrinks has to be cleared first, as
// SigninTrashDB::Confirm does.
int32_t SigninInterface::FillRows() {
    int32_t count = 0;
    ForEachUser([&](int32_t number, const UtString& name) {
        if (number < firstShown)
            return true;
        if (count < rowCount) {
            if (auto* text = dynamic_cast<UiText*>(TextItem(count))) {
                text->SetText(name);
                text->SetVisibility(true);
                text->SetCursorInteractive(true);
            }
        }
        ++count;
        return count <= rowCount;
    });
    UpdateTurnButtons(count);
    return count;
}

void SigninInterface::UpdateTurnButtons(int32_t count) {
    RefreshScrollButtons(count > rowCount);
    Enable(turnLeft, count > 0);
    Enable(turnRight, count > 0);
}

void SigninInterface::SelectRow(int32_t row) {
    UiListBox::SelectRow(row);
    UtString name;
    GetSelectedText(name);
    if (nameBox != nullptr)
        nameBox->SetText(name);
    if (IsEmpty(name)) {
        RemovePreview();
    } else if (TUTREC* keeper = GetGlobalTUTREC()) {
        // The child has to be open before the other two calls, which write to and read from the
        // open record.
        keeper->OpenUser(name, false, true, false);
        SigninMarkChosen();
        ShowAvatarPreview();
    }
    // OK follows the name box, also for a blank row.
    UpdateOkButton();
}

void SigninInterface::RemovePreview() {
    if (preview == nullptr)
        return;
    // The member is cleared first, so PreviewModel gives null from here on. The item leaves the
    // screen before it is deleted, and the model is fetched while the item still exists.
    UiItem* item = preview;
    preview = nullptr;
    item->SetVisibility(false);
    ObPosition* model = item->GetObject();
    if (model != nullptr)
        model->TakeBehaviourList(nullptr);
    if (screen != nullptr)
        screen->Remove(item);
    if (model != nullptr)
        ReleaseAvatarParts(model);
    delete item;
}

void SigninInterface::ShowAvatarPreview() {
    // Read before RemovePreview releases the old model; carrying it over lets the new avatar go on
    // from the same point of the animation. A failed read or a first preview starts at 0.
    float offset = 0.0f;
    if (preview != nullptr) {
        if (auto* anim = dynamic_cast<ObAnim*>(PreviewModel())) {
            if (anim->GetAnimOffset(&offset) < 0)
                offset = 0.0f;
        }
        RemovePreview();
    }
    if (screen == nullptr)
        return;
    UiItem* item = new (std::nothrow) UiItem(SIGNIN_PREVIEW_PRIORITY);
    if (item == nullptr)
        return;
    item->SetVisibility(false);
    item->SetPosition(SIGNIN_PREVIEW_X, SIGNIN_PREVIEW_Y);
    if (ObAnim* model = CreateAvatarFromRecord(Text(SIGNIN_AVATAR_RECORD))) {
        item->SetObject(model);
        model->SetScaleUniform(SIGNIN_PREVIEW_SCALE);
        model->SetAnimOffset(offset);
    }
    // A refused item still belongs to this method, so its avatar parts and then the item are
    // released here, and `preview` stays null.
    if (!screen->Add(item)) {
        if (ObPosition* model = item->GetObject())
            ReleaseAvatarParts(model);
        delete item;
        return;
    }
    preview = item;
    preview->SetVisibility(true);
}

void SigninInterface::UpdateOkButton() {
    UtString text;
    if (nameBox != nullptr)
        nameBox->GetText(&text);
    Enable(secondButton, !IsEmpty(text));
}

void SigninInterface::SignIn() {
    if (nameBox == nullptr)
        return;
    // Hidden for the attempt and shown again only if no child was opened. In the other cases no
    // member is touched after the call, as the area may already be gone.
    nameBox->SetVisibility(false);
    UtString name;
    nameBox->GetText(&name);
    if (SigninEnterGame(name, PreviewModel(), screen) == SIGNIN_NOT_OPENED)
        nameBox->SetVisibility(true);
}

void SigninInterface::Exit() {
    new (std::nothrow) SigninExitDB(this);
}

void SigninInterface::Delete() {
    if (selected >= 0)
        new (std::nothrow) SigninTrashDB(this);
}

SigninExitDB::SigninExitDB(SigninInterface* parent)
    : UiDialogBox(SIGNIN_EXIT_DIALOG, SIGNIN_EXIT_QUIT, SIGNIN_EXIT_STAY), m_parent(parent) {
    SetCursor(m_parent, false);
    SnSoundManager::PlayDefault(SIGNIN_EXIT_SOUND, nullptr);
}

void SigninExitDB::HandleEvent(UiEvent* event) {
    if (event == nullptr)
        return;
    DialogLifeToken alive(&lifeTokens);
    UiDialogBox::HandleEvent(event);
    if (!alive.Alive())
        return;
    if (event->kind == UI_EVENT_ITEM && (event->buttons & 0x2) != 0 &&
        ObjectTypeIs(event->item, SIGNIN_CREDITS_ITEM_TYPE))
        GoToCredits();
}

void SigninExitDB::Confirm() {
    SetCursor(m_parent, true);
    SnSoundManager::Stop(kVoiceChannel);
    // The dialog stays open but gives up the cursor, so the answer is not given twice;
    // SigninQuitProc picks up the flag.
    if (screen != nullptr)
        screen->SetCursorInteractive(false);
    SigninQuit = true;
}

void SigninExitDB::Cancel() {
    SetCursor(m_parent, true);
    SnSoundManager::Stop(kVoiceChannel);
    Close();
}

void SigninExitDB::GoToCredits() {
    // The marker is set before the change is asked for, and `delete this` comes last because no
    // member may be used after it.
    GsSetArrivalMarkerName(GS_MARKER_CREDITS_AVATAR);
    ChangeLevel(GS_LEVEL_CREDITS);
    delete this;
}

SigninTrashDB::SigninTrashDB(SigninInterface* parent)
    : UiDialogBox(SIGNIN_TRASH_DIALOG, SIGNIN_TRASH_DELETE, SIGNIN_TRASH_KEEP), m_parent(parent) {
    SetCursor(m_parent, false);
    SnSoundManager::PlayDefault(SIGNIN_TRASH_SOUND, nullptr);
}

void SigninTrashDB::Confirm() {
    SetCursor(m_parent, true);
    SigninInterface* list = m_parent;
    TUTREC* keeper = GetGlobalTUTREC();
    if (list == nullptr || list->selected < 0 || keeper == nullptr) {
        Close();
        return;
    }
    // `selected` counts from the start of the user list, while SelectRow takes a row, hence the
    // subtractions of firstShown below.
    const int32_t position = list->selected;
    UtString name;
    list->GetSelectedText(name);
    list->ClearRowsFromSelection();
    keeper->OpenUser(Text(""), false, true, false);
    if (!IsEmpty(name))
        keeper->DeleteUser(name, false);
    // Example: of seven children the last, number 6, is deleted with firstShown 2. Four names
    // remain listed, 6 - 2 is not below 4, so target is 5 and row 3 is selected.
    int32_t count = list->FillRows();
    // The entry now at the deleted child's place, or the one before it when
    // the deleted child was the last; none when no child is left.
    int32_t target = position - list->firstShown < count ? position : position - 1;
    // The deleted child may have been the only one listed: with firstShown 3 and child 3 deleted
    // as the last, target 2 lies above the rows, so the list scrolls to it and is filled again.
    if (target >= 0 && target < list->firstShown) {
        list->firstShown = target;
        count = list->FillRows();
    }
    // With no child left, -1 goes to SelectRow, which empties the name box and removes the
    // preview.
    list->SelectRow(target >= 0 && count > 0 ? target - list->firstShown : -1);
    Close();
}

void SigninTrashDB::Cancel() {
    SetCursor(m_parent, true);
    Close();
}

SigninInterface* SigninCreateInterface() {
    SigninInterface* made = new (std::nothrow) SigninInterface();
    if (made != nullptr && made->screen == nullptr) {
        delete made;
        made = nullptr;
    }
    return made;
}

// gs_signin.h only declares the class, so code that includes just that header reaches the members
// through these functions.
UiInterface* SigninScreenInterface(SigninInterface* screen) {
    return screen != nullptr ? screen->screen : nullptr;
}

ObBase* SigninScreenPreviewModel(SigninInterface* screen) {
    return screen != nullptr ? screen->PreviewModel() : nullptr;
}
