/*
 * Installs a hook that throws the exit code out of the body, catches it here and puts the previous
 * hook back after a normal return or an exit.
 */
#include "tests/support/host_exit_catcher.h"

#include "engine/host/host_process_fake.h"

namespace {
struct HostExitThrown {
    int32_t code;
};
void ThrowingExitHook(int32_t code) {
    throw HostExitThrown{code};
}
} // namespace

std::optional<int32_t> CatchHostExit(const std::function<void()>& body) {
    HostExitHook old = HostSetExitHook(ThrowingExitHook);
    std::optional<int32_t> code;
    try {
        body();
    } catch (const HostExitThrown& exit) {
        code = exit.code;
    }
    HostSetExitHook(old);
    return code;
}
