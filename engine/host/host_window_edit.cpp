// The system's edit windows and the movable local buffers their wide text
// lives in.
#include "engine/host/host_window_fake.h"
#include "engine/host/host_window_local.h"

#include "engine/host/host_text.h"

#include <cstring>

namespace {
// HostLocalLock hands out a pointer into bytes, so that pointer holds only until the vector is
// resized or the entry is erased. The lock count prevents neither.
struct Local {
    HostVector<uint8_t> bytes;
    int32_t locks = 0;
};

// The text here is what every read and typed character works on, and the buffer of a wide window
// is a copy of it. Bytes a caller writes into the buffer reach the text only through
// HOST_EM_SETHANDLE; HOST_EM_GETHANDLE overwrites them from the text.
struct Edit {
    HostU16String text;
    bool wide = false;
    HostLocal buffer = 0; // a wide window's text, once handed out or set
    uint64_t font = 0;
    // The parent's answer to the last HOST_WM_CTLCOLOREDIT, 0 until a paint has asked for it.
    uint64_t lastBrush = 0;
};

struct State {
    HostMap<HostLocal, Local> locals;
    // Raised before each use, so the first handle is 0x7001 and 0 stays free to mean none.
    HostLocal lastLocal = 0x7000;
    HostMap<HostWindow, Edit> edits;
};
State g;

// Null for a window that was not attached or is already detached. Look it up again after sending a
// message, since the receiver may destroy the window.
Edit* EditOf(HostWindow window) {
    auto it = g.edits.find(window);
    return it != g.edits.end() ? &it->second : nullptr;
}

Local* LocalOf(HostLocal local) {
    auto it = g.locals.find(local);
    return it != g.locals.end() ? &it->second : nullptr;
}

uint32_t StyleOf(HostWindow window) {
    HostWindowInfo info;
    return HostWindowGetInfo(window, &info) ? info.style : 0;
}

char16_t Upper(char16_t c) {
    // Covers a to z and the Latin-1 letters whose capital lies 0x20 lower: 0xE9 becomes 0xC9. 0xF7
    // is the division sign, and 0xFF has its capital outside Latin-1, so both stay as they are.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    return c;
}

// The text of a wide window's buffer, up to its first 0.
HostU16String ReadBuffer(HostLocal local) {
    HostU16String text;
    const Local* l = LocalOf(local);
    if (l == nullptr)
        return text;
    // The size bounds the scan when no terminator is present, and an odd last byte is dropped: 5
    // bytes give at most 2 units.
    const size_t units = l->bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        char16_t c;
        std::memcpy(&c, l->bytes.data() + i * 2, 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

// Writes the text into the window's buffer (made or grown as needed).
void WriteBuffer(Edit& edit) {
    // Room for the terminator too: "ab" needs (2 + 1) * 2 = 6 bytes.
    const size_t bytes = (edit.text.size() + 1) * 2;
    Local* l = LocalOf(edit.buffer);
    if (l == nullptr) {
        edit.buffer = HostLocalAlloc(HOST_LMEM_MOVEABLE | HOST_LMEM_ZEROINIT, bytes);
        l = LocalOf(edit.buffer);
        if (l == nullptr)
            return;
    }
    // The buffer grows but never shrinks, so its size may exceed what the text needs.
    if (l->bytes.size() < bytes)
        l->bytes.resize(bytes);
    // Clearing the whole buffer supplies the terminator and removes the tail of a longer earlier
    // text.
    std::memset(l->bytes.data(), 0, l->bytes.size());
    std::memcpy(l->bytes.data(), edit.text.data(), edit.text.size() * 2);
}

// The text comes by value, so a caller may pass the window's own text. A buffer is refreshed only
// if one exists; the first HOST_EM_GETHANDLE makes it.
void Store(HostWindow window, Edit& edit, HostU16String text) {
    edit.text = std::move(text);
    if (edit.wide && edit.buffer != 0)
        WriteBuffer(edit);
    (void)window;
}

HostU16String FromAnsi(const char* text) {
    HostU16String wide;
    if (text == nullptr)
        return wide;
    const uint32_t bytes = uint32_t(std::strlen(text));
    // The first call only measures, so the string can be sized before the second one fills it.
    const uint32_t units = HostTextToWide(HOST_CP_ANSI, text, bytes, nullptr, 0);
    wide.resize(units);
    if (units != 0)
        HostTextToWide(HOST_CP_ANSI, text, bytes, wide.data(), units);
    return wide;
}

// Copies the text into a buffer of `size` characters (terminated); the
// count copied.
int64_t CopyOut(const HostU16String& text, bool wide, uint64_t size, int64_t buffer) {
    // Leaves before size - 1 is formed, which would wrap round for a size of 0. Not even a
    // terminator is written then.
    if (buffer == 0 || size == 0)
        return 0;
    if (wide) {
        char16_t* out = reinterpret_cast<char16_t*>(intptr_t(buffer));
        // One place is kept for the terminator: "hello" with a size of 4 copies "hel" and returns
        // 3.
        const size_t count = std::min<size_t>(text.size(), size - 1);
        std::memcpy(out, text.data(), count * 2);
        out[count] = 0;
        return int64_t(count);
    }
    char* out = reinterpret_cast<char*>(intptr_t(buffer));
    const uint32_t count =
        HostTextFromWide(HOST_CP_ANSI, text.data(), uint32_t(text.size()), out, uint32_t(size - 1));
    out[count] = 0;
    return count;
}

// A typed character: refused, stored as the styles say, or a backspace.
bool Type(Edit& edit, uint32_t style, char16_t c) {
    // Must come before the control character test below, as backspace (0x08) is itself under 0x20.
    if (c == HOST_VK_BACK) {
        if (edit.text.empty())
            return false;
        edit.text.pop_back();
        return true;
    }
    if (c < 0x20)
        return false;
    if ((style & HOST_ES_NUMBER) && (c < u'0' || c > u'9'))
        return false;
    if (style & HOST_ES_UPPERCASE)
        c = Upper(c);
    else if (style & HOST_ES_LOWERCASE)
        c = HostTextLowerWide(c);
    edit.text.push_back(c);
    return true;
}
} // namespace

int64_t HostEditClassProc(HostWindow window, uint32_t message, uint64_t wParam, int64_t lParam) {
    Edit* edit = EditOf(window);
    if (edit == nullptr)
        return HostWindowDefaultProc(window, message, wParam, lParam);
    switch (message) {
    case HOST_WM_SETTEXT:
        Store(window, *edit,
              edit->wide
                  ? HostU16String(lParam != 0 ? reinterpret_cast<const char16_t*>(intptr_t(lParam))
                                              : u"")
                  : FromAnsi(reinterpret_cast<const char*>(intptr_t(lParam))));
        return 1;
    case HOST_WM_GETTEXT:
        return CopyOut(edit->text, edit->wide, wParam, lParam);
    case HOST_WM_GETTEXTLENGTH:
        return int64_t(edit->text.size());
    case HOST_WM_SETFONT:
        edit->font = wParam;
        if (lParam != 0)
            HostWindowUpdate(window);
        return 0;
    case HOST_WM_GETFONT:
        return int64_t(edit->font);
    case HOST_EM_GETHANDLE:
        if (!edit->wide)
            return 0;
        WriteBuffer(*edit);
        return int64_t(edit->buffer);
    case HOST_EM_SETHANDLE:
        // An unknown handle leaves both the text and the present buffer untouched.
        if (!edit->wide || LocalOf(wParam) == nullptr)
            return 0;
        edit->buffer = wParam;
        edit->text = ReadBuffer(wParam);
        return 0;
    case HOST_WM_CHAR: {
        if (!Type(*edit, StyleOf(window), char16_t(wParam)))
            return 0;
        Store(window, *edit, edit->text);
        HostWindowInfo info;
        // The id is cut to 16 bits so that a negative one cannot spill into the notification code:
        // id 5 gives 0x03000005, id -1 gives 0x0300FFFF. The parent may destroy the window while
        // handling this, so edit is not used afterwards.
        if (HostWindowGetInfo(window, &info) && info.parent != 0)
            HostWindowSend(info.parent, HOST_WM_COMMAND,
                           uint64_t(HOST_EN_CHANGE) << 16 | (uint32_t(info.id) & 0xFFFF),
                           int64_t(window));
        return 0;
    }
    case HOST_WM_PAINT: {
        HostWindowValidate(window);
        const HostDc dc = HostWindowGetDc(window);
        // Sent rather than handled here, so a procedure set through HostWindowSetProc sees the
        // erase first.
        HostWindowSend(window, HOST_WM_ERASEBKGND, dc, 0);
        HostWindowInfo info;
        if (HostWindowGetInfo(window, &info) && info.parent != 0) {
            const uint64_t brush =
                uint64_t(HostWindowSend(info.parent, HOST_WM_CTLCOLOREDIT, dc, int64_t(window)));
            // Looked up afresh because the erase or the parent's handler may have destroyed the
            // window.
            if (Edit* still = EditOf(window))
                still->lastBrush = brush;
        }
        return 0;
    }
    case HOST_WM_ERASEBKGND:
        return 1;
    default:
        return HostWindowDefaultProc(window, message, wParam, lParam);
    }
}

// Compares the procedure, not the name, so a class registered under another name with the copied
// procedure counts as well.
bool HostEditClassProcOf(const char* className) {
    const HostWindowClass* windowClass = HostWindowFindClass(className);
    return windowClass != nullptr && windowClass->proc == HostEditClassProc;
}

// Gives the window fresh, empty edit state, replacing any it had. Until this runs,
// HostEditClassProc passes its messages to the default procedure.
void HostEditAttach(HostWindow window, bool wide) {
    Edit edit;
    edit.wide = wide;
    g.edits[window] = std::move(edit);
}

void HostEditDetach(HostWindow window) {
    auto it = g.edits.find(window);
    if (it == g.edits.end())
        return;
    // Frees the buffer the window holds now; one replaced earlier stays with the caller. A buffer
    // of 0 matches no entry.
    g.locals.erase(it->second.buffer);
    g.edits.erase(it);
}

// Also restarts the handle numbering, so a handle kept from before may later name a new buffer.
void HostEditReset() {
    g = State{};
}

std::u16string HostEditGetText(HostWindow window) {
    const Edit* edit = EditOf(window);
    return edit != nullptr ? std::u16string(edit->text.begin(), edit->text.end())
                           : std::u16string();
}

std::u16string HostEditGetShownText(HostWindow window) {
    std::u16string text = HostEditGetText(window);
    // One star per UTF-16 unit, so the length still shows; the stored text is not changed.
    if (StyleOf(window) & HOST_ES_PASSWORD)
        text.assign(text.size(), u'*');
    return text;
}

uint64_t HostEditGetFont(HostWindow window) {
    const Edit* edit = EditOf(window);
    return edit != nullptr ? edit->font : 0;
}

uint64_t HostEditGetLastBrush(HostWindow window) {
    const Edit* edit = EditOf(window);
    return edit != nullptr ? edit->lastBrush : 0;
}

HostLocal HostLocalAlloc(uint32_t flags, size_t bytes) {
    try {
        const HostLocal local = ++g.lastLocal;
        Local& l = g.locals[local];
        l.bytes.assign(bytes, 0); // always zeroed: the flag only says it was asked
        (void)flags;
        return local;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void* HostLocalLock(HostLocal local) {
    Local* l = LocalOf(local);
    if (l == nullptr)
        return nullptr;
    ++l->locks;
    return l->bytes.data();
}

bool HostLocalUnlock(HostLocal local) {
    Local* l = LocalOf(local);
    // Refusing an unlock without a matching lock keeps the count from going below zero.
    if (l == nullptr || l->locks == 0)
        return false;
    --l->locks;
    return true;
}

size_t HostLocalSize(HostLocal local) {
    const Local* l = LocalOf(local);
    return l != nullptr ? l->bytes.size() : 0;
}

bool HostLocalFree(HostLocal local) {
    // A window using this buffer must forget the handle first. It keeps its text, and its next
    // HOST_EM_GETHANDLE makes a new buffer from it.
    for (auto& [window, edit] : g.edits)
        if (edit.buffer == local)
            edit.buffer = 0;
    return g.locals.erase(local) != 0;
}

// Includes buffers still held by edit windows, not just those allocated by callers.
size_t HostLocalLiveCount() {
    return g.locals.size();
}
