/*
 * Answers version queries from a stored version and a readable flag, both of which tests can
 * change. One mutex covers the pair, so a query sees a change whole or not at all.
 */
#include "engine/host/host_os_fake.h"
#include "engine/host/host_result.h"

#include <mutex>

namespace {
const HostOsVersion kDefault = {HOST_OS_PLATFORM_NT, 5, 1};
std::mutex g_mutex;
HostOsVersion g_version = kDefault;
bool g_readable = true;
} // namespace

int32_t HostOsGetVersion(HostOsVersion* out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_readable || out == nullptr)
        return HOST_FAILED;
    *out = g_version;
    return 0;
}

void HostOsSetVersion(const HostOsVersion* version) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Null keeps the stored version and only makes queries fail.
    g_readable = version != nullptr;
    if (version != nullptr)
        g_version = *version;
}

void HostOsReset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_version = kDefault;
    g_readable = true;
}
