// Dialog boxes: a screen of two buttons, listened to and shown in render
// channel 0 while the dialog lives, and the in-world exit dialog built on it.
//
// A dialog (and a list box, game/shell/gs_list_box.h) may delete itself
// inside its own event handling: its buttons' default is Close, which
// deletes the object. A handler that goes on after a call that may have
// closed the object holds a DialogLifeToken and stops at once when the
// token says the object is gone; a dialog deletes itself only as the last
// step of its handling.
#pragma once

#include "engine/graphics/ui_interface.h"

#include <cstdint>

class UiItem;

// Cleared by its owner's destructor, so that a handler learns that a call
// it made deleted the owner. Tokens nest (a handler reached again from
// inside its own call); each lives on the stack of one handler.
class DialogLifeToken {
  public:
    explicit DialogLifeToken(DialogLifeToken** head) : m_head(head), m_outer(*head) {
        *head = this;
    }
    ~DialogLifeToken() {
        if (m_alive)
            *m_head = m_outer;
    }
    DialogLifeToken(const DialogLifeToken&) = delete;
    DialogLifeToken& operator=(const DialogLifeToken&) = delete;

    bool Alive() const { return m_alive; }
    // The owner's destructor: every token of the chain learns it is gone.
    static void EndAll(DialogLifeToken* head) {
        for (DialogLifeToken* token = head; token != nullptr; token = token->m_outer)
            token->m_alive = false;
    }

  private:
    bool m_alive = true;
    DialogLifeToken** m_head;
    DialogLifeToken* m_outer;
};

// Render channel of the dialogs' and lists' screens.
constexpr int32_t GS_DIALOG_CHANNEL = 0;
// Room for items made in code besides the resource's own.
constexpr uint32_t GS_DIALOG_EXTRA_ITEMS = 32;

// A modal box with two buttons. Made on the heap; deleted by Close (its
// buttons' default), by its owner or by a subclass's handling.
class UiDialogBox : public UiEventListener {
  public:
    // The screen of the interface resource (null when the resource is
    // missing, and then nothing shows), listened to and in render channel 0;
    // the two buttons are its items of those ids (null when missing).
    UiDialogBox(uint32_t interfaceId, uint32_t firstButtonId, uint32_t secondButtonId);
    // Removes the screen from its channel and deletes it.
    ~UiDialogBox() override;
    UiDialogBox(const UiDialogBox&) = delete;
    UiDialogBox& operator=(const UiDialogBox&) = delete;

    // Item events only: the 3D buttons' handling, then a completed click on
    // the first button calls OnFirstButton, on the second OnSecondButton.
    void HandleEvent(UiEvent* event) override;
    void Update() override {}
    // Both default to Close.
    virtual void OnFirstButton();
    virtual void OnSecondButton();
    // Deletes the dialog.
    void Close();

    UiInterface* screen = nullptr;
    UiItem* firstButton = nullptr;
    UiItem* secondButton = nullptr;

  protected:
    DialogLifeToken* lifeTokens = nullptr;
};

// The in-world exit dialog, opened by the heads-up exit button: quit ends
// the program at the next frame, stay gives the world back, the credits item
// leaves for the credits area.
class MainExitDB : public UiDialogBox {
  public:
    // Hides the heads-up screen; in the map mode the map stops taking
    // clicks, else the avatar is frozen; plays the dialog's sound.
    MainExitDB();
    // The base handling, then a release on the credits item changes to the
    // credits area and deletes the dialog.
    void HandleEvent(UiEvent* event) override;
    // Quit: the voice channel stops and the in-world interface asks to end
    // the program.
    void OnFirstButton() override;
    // Stay: the voice channel stops, the map or the avatar gets its input
    // back, the heads-up screen shows and the dialog closes.
    void OnSecondButton() override;
};

constexpr uint32_t MAIN_EXIT_INTERFACE = 0x81F00005;
constexpr uint32_t MAIN_EXIT_QUIT_BUTTON = 0x82000002;
constexpr uint32_t MAIN_EXIT_STAY_BUTTON = 0x82000001;
constexpr uint32_t MAIN_EXIT_OPEN_SOUND = 0x21A0008A;
// The object type of the credits item.
constexpr uint32_t MAIN_EXIT_CREDITS_TYPE = 0x20C000C4;
