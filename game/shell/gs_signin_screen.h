// The sign-in screen: the list of the children the record keeper knows, five
// rows at a time, with the chosen child's name in the name box and the
// child's avatar turning on its stand; and its two confirmation dialogs.
//
// Choosing a row opens that child's record and shows the child's avatar;
// typing a name into the name box enables OK, which signs the child in
// (SigninEnterGame, gs_signin.h). The exit button asks for confirmation and
// ends the program; a hidden item of that dialog leads to the credits.
#pragma once

#include "game/shell/gs_dialog_box.h"
#include "game/shell/gs_list_box.h"

#include <cstdint>

class UiEditControl;
class UiItem;
struct UiEvent;

// The screen's interface and items.
constexpr uint32_t SIGNIN_INTERFACE = 0x1F00000;
constexpr int32_t SIGNIN_ROW_COUNT = 5;
constexpr uint32_t SIGNIN_FIRST_ROW = 0x210000C; // row items and row texts alike
constexpr int32_t SIGNIN_EXIT_BUTTON = 0x2000004;
constexpr int32_t SIGNIN_OK_BUTTON = 0x2000005;
constexpr int32_t SIGNIN_SCROLL_UP = 0x2000003;
constexpr int32_t SIGNIN_SCROLL_DOWN = 0x2000000;
constexpr int32_t SIGNIN_HOVER_HIGHLIGHT = 0x200000A;
constexpr int32_t SIGNIN_SELECTION_HIGHLIGHT = 0x200000B;
constexpr int32_t SIGNIN_TURN_LEFT = 0x2000001;
constexpr int32_t SIGNIN_TURN_RIGHT = 0x2000002;
constexpr int32_t SIGNIN_NAME_BOX = 0x2200009;
// The object types of the turn arrows' objects.
constexpr uint32_t SIGNIN_ARROW_LEFT_TYPE = 0xC00002;
constexpr uint32_t SIGNIN_ARROW_RIGHT_TYPE = 0xC00003;
constexpr uint32_t SIGNIN_TURN_SOUND = 0x11A0000B;
constexpr uint16_t SIGNIN_TURN_CHANNEL = 3;
constexpr float SIGNIN_TURN_RATE = 0.5235984f; // radians a second: 30 degrees
// The preview of the chosen child's avatar.
constexpr int32_t SIGNIN_PREVIEW_PRIORITY = 50;
constexpr int32_t SIGNIN_PREVIEW_X = 520;
constexpr int32_t SIGNIN_PREVIEW_Y = 465;
constexpr float SIGNIN_PREVIEW_SCALE = 0.6f;
constexpr const char* SIGNIN_AVATAR_RECORD = "MyAvatar";

// The dialogs.
constexpr uint32_t SIGNIN_EXIT_DIALOG = 0x81F00005;
constexpr uint32_t SIGNIN_EXIT_QUIT = 0x82000002;
constexpr uint32_t SIGNIN_EXIT_STAY = 0x82000001;
constexpr uint32_t SIGNIN_EXIT_SOUND = 0x21A0008A;
constexpr uint32_t SIGNIN_CREDITS_ITEM_TYPE = 0x20C000C4;
constexpr uint32_t SIGNIN_TRASH_DIALOG = 0x81F00006;
constexpr uint32_t SIGNIN_TRASH_DELETE = 0x82000001;
constexpr uint32_t SIGNIN_TRASH_KEEP = 0x82000000;
constexpr uint32_t SIGNIN_TRASH_SOUND = 0x11A00000;

class SigninInterface : public UiListBox {
  public:
    // Builds the list on the screen's interface, preselects the global
    // user's "LastUser" (scrolling so that it is the last row shown when it
    // lies beyond the first five), empties the name box and fills the rows;
    // with no child at all the turn arrows are disabled, otherwise the
    // preselected row is selected.
    // (The interface resource is the screen's own unless another is given.)
    explicit SigninInterface(uint32_t interfaceId = SIGNIN_INTERFACE);
    // The preview goes with the screen.
    ~SigninInterface() override;

    // The list's handling first; then, while a preview shows, the turn
    // arrows' sound and turning; then the name box's focus, text changes
    // and Enter.
    void HandleEvent(UiEvent* event) override;
    void OnFirstButton() override { Exit(); }
    void OnSecondButton() override { SignIn(); }
    void OnThirdButton() override { Delete(); }
    // The names from the first listed user on into the rows; the number of
    // users counted, one beyond the rows at most (0 to 6).
    int32_t FillRows() override;
    // Selects the row and puts its name into the name box: a named row opens
    // that child, marks it chosen and shows its avatar; a blank row or -1
    // removes the preview.
    void SelectRow(int32_t row) override;

    // Opens the exit confirmation.
    void Exit();
    // Signs in the child named in the name box.
    void SignIn();
    // Opens the delete confirmation of the selected child.
    void Delete();
    // The open child's avatar on the stand, keeping the turning preview's
    // animation offset.
    void ShowAvatarPreview();
    // OK is usable exactly while the name box holds text.
    void UpdateOkButton();
    // The scroll arrows after a fill of `count` users, and the turn arrows:
    // usable when a user is listed.
    void UpdateTurnButtons(int32_t count);

    // The preview's avatar model, or null.
    ObPosition* PreviewModel() const;

    UiItem* preview = nullptr;
    UiEditControl* nameBox = nullptr;
    UiItem* turnLeft = nullptr;
    UiItem* turnRight = nullptr;

  private:
    void RemovePreview();
};

// The exit confirmation: quit sets the quit flag, stay closes it; its
// credits item goes to the credits area.
class SigninExitDB : public UiDialogBox {
  public:
    explicit SigninExitDB(SigninInterface* parent);
    void HandleEvent(UiEvent* event) override;
    void OnFirstButton() override { Confirm(); }
    void OnSecondButton() override { Cancel(); }
    void Confirm();
    void Cancel();
    void GoToCredits();

  private:
    SigninInterface* m_parent;
};

// The delete confirmation: deletes the selected child and selects the entry
// at its place, or the one before when it was the last.
class SigninTrashDB : public UiDialogBox {
  public:
    explicit SigninTrashDB(SigninInterface* parent);
    void OnFirstButton() override { Confirm(); }
    void OnSecondButton() override { Cancel(); }
    void Confirm();
    void Cancel();

  private:
    SigninInterface* m_parent;
};
