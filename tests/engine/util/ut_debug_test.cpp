/*
 * Checks that debug text is formatted and passed to the installed sink with its user pointer,
 * while text printed before or after installation stays out.
 */
#include "engine/util/ut_debug.h"

#include <gtest/gtest.h>
#include <string>

namespace {
void Record(const char* text, void* user) {
    static_cast<std::string*>(user)->append(text);
}
} // namespace

TEST(UtDebugPrint, FormatsIntoTheInstalledSinkOnly) {
    UtDebugPrint("dropped %d\n", 1);
    std::string seen;
    UtDebugSink previous = UtDebugSetSink(Record, &seen);
    UtDebugPrint("ShutDown -- %s...\n", "Devices");
    UtDebugSetSink(previous, nullptr);
    UtDebugPrint("dropped again\n");
    EXPECT_EQ(seen, "ShutDown -- Devices...\n");
}
