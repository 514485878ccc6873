/*
 * Plays the interconnect library inside the process, with one registration at a time held in
 * file-level state. The game calls the entry functions it finds through the library registry,
 * while tests inspect and drive the same state directly. Deliveries run the registered callback at
 * once; posts are only kept, in order, for tests to read.
 */
#include "engine/host/host_linkage_fake.h"

#include "engine/host/host_child_fake.h"
#include "engine/host/host_result.h"

namespace {
bool g_registered = false;
int32_t g_id = -1;
uint64_t g_window = 0;
HostLinkageCallback g_callback = nullptr;
// C-library memory: the program registers and posts with a level heap current.
HostString g_data;
HostVector<HostLinkagePost> g_posts;
bool g_failRegister = false;
int32_t g_failResult = -1;

HostString Text(const char* text, int32_t length) {
    return text != nullptr && length > 0 ? HostString(text, size_t(length)) : HostString();
}

int32_t Register(int32_t id, uint64_t window, HostLinkageCallback callback, const char* data,
                 int32_t length) {
    // Consumed before the arguments are checked, so even a call with a null callback uses up the
    // injected failure. An existing registration stays as it was.
    if (g_failRegister) {
        g_failRegister = false;
        return g_failResult;
    }
    // The same id may register again and replaces everything. With id 5 registered, 5 answers 1
    // and 6 is refused until 5 unregisters.
    if (callback == nullptr || (g_registered && g_id != id))
        return HOST_FAILED;
    int32_t result = g_registered ? 1 : 0;
    g_registered = true;
    g_id = id;
    g_window = window;
    g_callback = callback;
    g_data = Text(data, length);
    return result;
}

int32_t Unregister(int32_t id) {
    if (!g_registered || g_id != id)
        return HOST_FAILED;
    // The window and data are left in place, so tests can still read them afterwards.
    g_registered = false;
    g_id = -1;
    g_callback = nullptr;
    return 0;
}

int32_t Post(int32_t toLauncher, int32_t message, const char* text, int32_t length) {
    if (!g_registered)
        return HOST_FAILED;
    g_posts.push_back({toLauncher, message, Text(text, length)});
    return 0;
}

int32_t Process(uint64_t, uint32_t, uint64_t, int64_t) {
    return 1;
}

// The unregister entry must stay last: HostLinkageInstall leaves it out by registering only the
// first three.
const HostLibraryEntry kEntries[] = {
    {HOST_LINKAGE_REGISTER, reinterpret_cast<HostSymbol>(&Register)},
    {HOST_LINKAGE_POST, reinterpret_cast<HostSymbol>(&Post)},
    {HOST_LINKAGE_PROCESS, reinterpret_cast<HostSymbol>(&Process)},
    {HOST_LINKAGE_UNREGISTER, reinterpret_cast<HostSymbol>(&Unregister)},
};
} // namespace

std::string HostLinkageInstall(const std::string& folder, bool withUnregister) {
    HostLinkageReset();
    std::string path = folder + "/R0Linkage.dll";
    HostLibraryRegister(path, kEntries, withUnregister ? 4 : 3);
    return path;
}

bool HostLinkageIsRegistered() {
    return g_registered;
}
int32_t HostLinkageRegisteredId() {
    return g_id;
}
uint64_t HostLinkageRegisteredWindow() {
    return g_window;
}
const HostString& HostLinkageRegisteredData() {
    return g_data;
}

int32_t HostLinkageDeliver(int32_t type, int32_t message, const std::string& content) {
    if (!g_registered || g_callback == nullptr)
        return HOST_FAILED;
    return g_callback(type, message, content.c_str(), int32_t(content.size()));
}

const HostVector<HostLinkagePost>& HostLinkagePosts() {
    return g_posts;
}

void HostLinkageFailNextRegister(int32_t result) {
    g_failRegister = true;
    g_failResult = result;
}

void HostLinkageReset() {
    g_registered = false;
    g_id = -1;
    g_window = 0;
    g_callback = nullptr;
    g_data.clear();
    g_posts.clear();
    g_failRegister = false;
}
