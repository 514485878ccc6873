/*
 * Runs a screen that opens over a parent screen, blocks the parent's clicks while it is up and can
 * slide in and out sideways. SetOpen starts either direction; without a slide the close finishes
 * at once in FinishClose, with one it finishes in Update when the offset reaches its end. The sign
 * of velocity tells the direction of a running slide, and zero means none. Setup goes through
 * Close, which clears the slide and capacity settings, so those are set after it.
 */
#include "engine/graphics/u3d_menu.h"
#include "engine/graphics/ui_item.h"
#include "engine/platform/ev_event_manager.h"
#include "engine/platform/sn_sound_manager.h"
#include "engine/scene/ob_anim.h"

#include <cmath>

namespace {
constexpr uint16_t kAllChannels = 0xFFFF;

void SetInteractive(U3DInterface* screen, bool on) {
    UiInterface* ui = screen != nullptr ? screen->GetInterface() : nullptr;
    if (ui != nullptr)
        ui->SetCursorInteractive(on);
}
} // namespace

void U3DPopupBoxBase::Update() {
    if (sliding != 0 && velocity != 0) {
        // slideSpeed is in offset units per second: at 400 a frame of 16 ms moves the box by 6.4.
        // A slide in runs from slideStart, for example -200, up to 0.
        offset += velocity * float(EvEventManager::GetMillisecondsDiff()) * 0.001f;
        if (velocity < 0 && offset < slideStart) {
            velocity = 0;
            offset = slideStart;
            OnSlideDone(false);
            // FinishClose has closed the screen by now, so the offset and the base update are
            // skipped for this frame.
            return;
        }
        if (velocity > 0 && offset >= 0) {
            velocity = 0;
            offset = 0;
            OnSlideDone(true);
        }
        if (ui != nullptr)
            ui->SetOffset(int32_t(std::lround(offset)), 0);
    }
    U3DInterface::Update();
}

void U3DPopupBoxBase::Close(bool closeBox) {
    if (openingOwn) {
        // The screen's Open closes what it had before it opens.
        U3DInterface::Close(true);
        return;
    }
    // A box still shown (open, or sliding out) gives the parent its clicks
    // and the sounds back whatever the flag.
    const bool shown = ui != nullptr && (boxOpen != 0 || velocity < 0);
    // With sliding off, SetOpen(false) below reaches FinishClose at once instead of starting a
    // slide that the end of this method would cut off.
    sliding = 0;
    if (boxOpen != 0 && closeBox)
        SetOpen(false, nullptr);
    else if (shown)
        FinishClose();
    // FinishClose needs parent and opener, so they are dropped only after it.
    parent = nullptr;
    opener = nullptr;
    boxOpen = 0;
    U3DInterface::Close(true);
    velocity = 0;
    capacity = 0;
    offset = 0;
}

void U3DPopupBoxBase::Reset() {
    openSound = U3D_NO_SOUND;
    U3DInterface::Reset();
}

bool U3DPopupBoxBase::IsInChannel() {
    return boxOpen != 0;
}

bool U3DPopupBoxBase::OnUnhandledClick(UiItem* item) {
    if (U3DInterface::OnUnhandledClick(item))
        return true;
    if (item == nullptr || boxOpen == 0 || dynamic_cast<ObAnim*>(item->GetObject()) == nullptr)
        return false;
    const int32_t type = item->GetType();
    // Type -1 matches nothing, so a close id passed as -1 is unused. The click still counts as
    // unhandled after it closes the box.
    if (type != -1 && (type == closeTypeId1 || type == closeTypeId2))
        SetOpen(false, nullptr);
    return false;
}

void U3DPopupBoxBase::Setup(int32_t interfaceResourceId, U3DInterface* owner, bool pauseSounds,
                            int32_t triggerId, int32_t closeId1, int32_t closeId2) {
    Close(true);
    interfaceId = interfaceResourceId;
    parent = owner;
    pauseWhileOpen = pauseSounds ? 1 : 0;
    triggerTypeId = triggerId;
    closeTypeId1 = closeId1;
    closeTypeId2 = closeId2;
    if (parent != nullptr) {
        parent->RemovePopupBox(this); // listed once
        parent->AddPopupBox(this);
    }
    boxOpen = 0;
    velocity = 0;
}

bool U3DPopupBoxBase::SetOpen(bool on, UiItem* item) {
    if ((boxOpen != 0) == on)
        return false;
    if (on) {
        if (pauseWhileOpen != 0)
            PauseSounds();
        SetInteractive(parent, false);
        // Keeps the parent and the slide settings through Open: the nested Close sees the flag and
        // leaves these fields alone.
        openingOwn = true;
        const int32_t result = Open(interfaceId, 0, capacity);
        openingOwn = false;
        if (result != 0) {
            // A failed open undoes the block and the pause, and boxOpen stays 0, so it can be
            // tried again.
            SetInteractive(parent, true);
            if (pauseWhileOpen != 0)
                ResumeSounds();
            return false;
        }
        if (openSound != U3D_NO_SOUND)
            SnSoundManager::PlayDefault(openSound, nullptr);
        opener = item;
        if (opener != nullptr && parent != nullptr)
            parent->SetItemState(opener, U3D_STATE_DISABLED, false);
        if (sliding != 0)
            StartSlide(true);
    } else if (sliding != 0) {
        StartSlide(false); // closed when the slide ends
    } else {
        FinishClose();
    }
    // During a slide out this is already 0 while the screen is still shown; Close tells that case
    // by the negative velocity.
    boxOpen = on ? 1 : 0;
    return true;
}

void U3DPopupBoxBase::FinishClose() {
    SetInteractive(parent, true);
    if (pauseWhileOpen != 0)
        ResumeSounds();
    if (parent != nullptr)
        parent->ClearCursorItems();
    U3DInterface::Close(true);
    if (opener != nullptr && parent != nullptr)
        parent->SetItemState(opener, U3D_STATE_UP, false);
    opener = nullptr;
}

void U3DPopupBoxBase::SetOpenSound(uint32_t soundId) {
    openSound = soundId;
}

void U3DPopupBoxBase::SetPauseSounds(bool on) {
    pauseWhileOpen = on ? 1 : 0;
}

void U3DPopupBoxBase::PauseSounds() {
    SnSoundManager::Pause(kAllChannels);
}

void U3DPopupBoxBase::ResumeSounds() {
    SnSoundManager::Resume(kAllChannels);
}

void U3DPopupBoxBase::SetCapacity(int32_t value) {
    capacity = value;
}

U3DInterface* U3DPopupBoxBase::GetParent() {
    return parent;
}

void U3DPopupBoxBase::SetSlide(bool on, float startOffset, float speed) {
    sliding = on ? 1 : 0;
    slideStart = startOffset;
    slideSpeed = speed;
}

void U3DPopupBoxBase::OnSlideDone(bool in) {
    if (in)
        SetInteractive(this, true); // the parent stays blocked
    else
        FinishClose();
}

void U3DPopupBoxBase::StartSlide(bool in) {
    SetInteractive(parent, false);
    SetInteractive(this, false);
    if (in) {
        if (ui != nullptr)
            ui->SetVisibility(true);
        velocity = slideSpeed;
        offset = slideStart;
        if (ui != nullptr)
            ui->SetOffset(int32_t(std::lround(offset)), 0);
    } else {
        velocity = -slideSpeed;
        offset = 0;
    }
}
