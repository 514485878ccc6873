/*
 * Checks three small process services: message boxes that are logged instead of shown, an exit
 * that can be caught, and the error mode.
 */
#include "engine/host/host_process_fake.h"
#include "tests/support/host_exit_catcher.h"

#include <gtest/gtest.h>

TEST(HostMessageBox, RecordsAnsiAndWideBoxesAsUtf8) {
    HostMessageBoxClearLog();
    EXPECT_EQ(HostMessageBoxA(7, "caf\xE9 \x80", "Game", HOST_MB_ICONERROR), HOST_IDOK);
    EXPECT_EQ(HostMessageBoxW(0, u"\u00fcber", u"", HOST_MB_OK), HOST_IDOK);
    ASSERT_EQ(HostMessageBoxLog().size(), 2u);
    // The byte 0x80 becomes the euro sign, as in code page 1252; Latin-1 would give a control
    // character.
    EXPECT_EQ(HostMessageBoxLog()[0].text, "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(HostMessageBoxLog()[0].owner, 7u);
    EXPECT_FALSE(HostMessageBoxLog()[0].wide);
    // The literal is split because b and e would otherwise be read as more hex digits.
    EXPECT_EQ(HostMessageBoxLog()[1].text, "\xC3\xBC"
                                           "ber");
    EXPECT_TRUE(HostMessageBoxLog()[1].wide);
    HostMessageBoxClearLog();
}

TEST(HostExitProcess, TestHookSeesTheCode) {
    EXPECT_EQ(CatchHostExit([] { HostExitProcess(1); }), 1);
    EXPECT_EQ(CatchHostExit([] {}), std::nullopt);
}

TEST(HostErrorMode, SetReturnsThePreviousMode) {
    uint32_t old = HostSetErrorMode(HOST_SEM_FAILCRITICALERRORS);
    EXPECT_EQ(HostGetErrorMode(), HOST_SEM_FAILCRITICALERRORS);
    EXPECT_EQ(HostSetErrorMode(old), HOST_SEM_FAILCRITICALERRORS);
}
