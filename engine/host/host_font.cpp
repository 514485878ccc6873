/*
 * Keeps the handle tables for fonts and brushes and the per-context text state that measuring and
 * drawing look up. The functions that change this state take the one mutex of the state returned
 * by Shared(), and TextStateOf relies on its caller already holding it. Creation hands out
 * increasing numbers as handles and reports failure as 0. Selecting a font or a background mode
 * goes through TextStateOf, which checks the context with the window service and makes its entry
 * on first use. The test-side setters write the same state, so a switch takes effect with the next
 * call that reads it.
 */
#include "engine/host/host_font_local.h"

#include "engine/host/host_text.h"
#include "engine/host/host_window_fake.h"

#include <cstring>
#include <new>

namespace host_font {

// Built on the first call and not destroyed here, so it remains usable while other static objects
// are being torn down.
State& Shared() {
    static State* state = HostNewObject<State>();
    return *state;
}

// The window service is asked for the text colour purely as a probe: an invalid colour means that
// it does not know the context.
bool DcIsLive(HostDc dc) {
    return dc != 0 && HostDcGetTextColor(dc) != HOST_CLR_INVALID;
}

DcText* TextStateOf(State& state, HostDc dc) {
    if (!DcIsLive(dc))
        return nullptr;
    // Liveness was tested first, so an entry left behind by a context that has gone is not
    // returned.
    auto found = state.dcs.find(dc);
    if (found != state.dcs.end())
        return &found->second;
    // Contexts come and go with their surfaces: forget those that went.
    for (auto it = state.dcs.begin(); it != state.dcs.end();)
        it = DcIsLive(it->first) ? std::next(it) : state.dcs.erase(it);
    // The new entry starts with the stock font and the opaque mode.
    return &state.dcs[dc];
}

} // namespace host_font

using namespace host_font;

namespace {

// Handles count up from the stock font, so the first one is 0x4001. Numbers are not reused, so a
// deleted handle cannot come to name a newer font.
HostFont Create(const HostFontSpec& spec, HostString face, bool wide) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.refuse)
        return 0;
    try {
        const HostFont font = ++state.lastFont;
        state.fonts[font] = HostFontInfo{spec, std::move(face), wide};
        return font;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace

HostFont HostFontCreateA(const HostFontSpec& spec, const char* face) {
    if (face == nullptr)
        return 0;
    const std::string utf8 = HostTextUtf8FromAnsi(face);
    return Create(spec, HostString(utf8.data(), utf8.size()), false);
}

HostFont HostFontCreateW(const HostFontSpec& spec, const char16_t* face) {
    if (face == nullptr)
        return 0;
    const std::string utf8 = HostTextUtf8FromWide(face);
    return Create(spec, HostString(utf8.data(), utf8.size()), true);
}

bool HostFontDelete(HostFont font) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Contexts that have the font selected keep its number; Draw no longer finds it there and uses
    // the default spec.
    return state.fonts.erase(font) != 0;
}

HostFont HostDcSelectFont(HostDc dc, HostFont font) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The stock font has no entry in the table, so it is let through by its number.
    if (font != HOST_STOCK_FONT && state.fonts.count(font) == 0)
        return 0;
    DcText* text = TextStateOf(state, dc);
    if (text == nullptr)
        return 0;
    const HostFont previous = text->font;
    text->font = font;
    return previous;
}

int32_t HostDcSetBackgroundMode(HostDc dc, int32_t mode) {
    if (mode != HOST_BK_TRANSPARENT && mode != HOST_BK_OPAQUE)
        return 0;
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    DcText* text = TextStateOf(state, dc);
    if (text == nullptr)
        return 0;
    const int32_t previous = text->backgroundMode;
    text->backgroundMode = mode;
    return previous;
}

HostBrush HostBrushCreateSolid(uint32_t color) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.refuse)
        return 0;
    try {
        const HostBrush brush = ++state.lastBrush;
        // Keeps only the three colour bytes: 0xFF112233 is stored as 0x112233.
        state.brushes[brush] = color & 0xFFFFFF;
        return brush;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool HostBrushDelete(HostBrush brush) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.brushes.erase(brush) != 0;
}

void HostFontSetTraceSink(HostFontTraceSink sink) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = sink;
}

// ---- Test side ----

bool HostFontGetInfo(HostFont font, HostFontInfo* out) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.fonts.find(font);
    if (found == state.fonts.end() || out == nullptr)
        return false;
    *out = found->second;
    return true;
}

uint32_t HostFontLiveCount() {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    return uint32_t(state.fonts.size());
}

void HostFontSetRefuse(bool refuse) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.refuse = refuse;
}

void HostFontSetFixedMetrics(bool fixed) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fixed = fixed;
}

bool HostFontUsesFixedMetrics() {
    State& state = Shared();
    HostString notice;
    HostFontTraceSink sink = nullptr;
    bool fixed = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        fixed = UsesFixedMetrics(state, &notice);
        sink = state.sink;
    }
    // The sink runs after the lock is released: the mutex is not recursive, so a sink that calls
    // back into this service would otherwise deadlock.
    if (sink != nullptr && !notice.empty())
        sink(notice.c_str());
    return fixed;
}

void HostFontSetFolder(const char* folder) {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder != nullptr ? folder : "";
    // Without this, faces already read from the old folder would go on being used.
    ReleaseFaces();
}

const HostVector<HostTextCall>& HostTextLog() {
    return Shared().log;
}

void HostTextLogClear() {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.log.clear();
}

// The handle counters are left alone, so handles from before the reset do not match fonts or
// brushes made after it.
void HostFontReset() {
    State& state = Shared();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.fonts.clear();
    state.brushes.clear();
    state.dcs.clear();
    state.log.clear();
    state.refuse = false;
    state.fixed = false;
    state.folder.clear();
    state.sink = nullptr;
    ReleaseFaces();
}
