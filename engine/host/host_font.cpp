#include "engine/host/host_font_fake.h"

#include "engine/host/host_allocator.h"

#include <map>
#include <mutex>

namespace {

// Fonts are made on the loader thread too; the table lives outside the heaps.
using FontTable = std::map<HostFont, HostFontInfo, std::less<HostFont>,
                           HostAllocator<std::pair<const HostFont, HostFontInfo>>>;

std::mutex g_mutex;
HostFont g_next = 0x5000;
bool g_refuse = false;

FontTable& Fonts() {
    static FontTable fonts;
    return fonts;
}

} // namespace

HostFont HostFontCreate(int32_t width, int32_t height, uint32_t style) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_refuse)
        return 0;
    try {
        const HostFont font = ++g_next;
        Fonts()[font] = HostFontInfo{width, height, style};
        return font;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool HostFontDelete(HostFont font) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Fonts().erase(font) != 0;
}

bool HostFontGetInfo(HostFont font, HostFontInfo* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto found = Fonts().find(font);
    if (found == Fonts().end())
        return false;
    *out = found->second;
    return true;
}

uint32_t HostFontLiveCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return uint32_t(Fonts().size());
}

void HostFontSetRefuse(bool refuse) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refuse = refuse;
}

void HostFontReset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Fonts().clear();
    g_refuse = false;
}
