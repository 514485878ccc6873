/*
 * Checks the fake host settings and OS version from the caller's side: a call returns 0 on success
 * and -1 on failure, and a setting write that succeeds adds one entry to the log. The state lives
 * in the fake, not in a fixture, so both tests reset it before they finish.
 */
#include "engine/host/host_os_fake.h"
#include "engine/host/host_settings_fake.h"

#include <gtest/gtest.h>

TEST(HostSettings, ValuesChangesAndInjectedFailures) {
    HostSettingsReset();
    int32_t value = -5;
    ASSERT_EQ(HostSettingsGet(HOST_SETTING_SCREENSAVE_ACTIVE, &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(HostSettingsGet(HOST_SETTING_SCREENSAVER_RUNNING, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(HostSettingsSet(HOST_SETTING_LOWPOWER_ACTIVE, 0), 0);
    ASSERT_EQ(HostSettingsLog().size(), 1u);
    EXPECT_EQ(HostSettingsLog()[0].setting, HOST_SETTING_LOWPOWER_ACTIVE);

    HostSettingsSetFailure(HOST_SETTING_POWEROFF_ACTIVE, true, true);
    // A failed read must leave the caller's variable alone, so 42 has to survive the call.
    value = 42;
    EXPECT_EQ(HostSettingsGet(HOST_SETTING_POWEROFF_ACTIVE, &value), -1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(HostSettingsSet(HOST_SETTING_POWEROFF_ACTIVE, 0), -1);
    EXPECT_EQ(HostSettingsLog().size(), 1u);
    EXPECT_EQ(HostSettingsGet(HOST_SETTING_COUNT, &value), -1);
    HostSettingsReset();
    EXPECT_TRUE(HostSettingsLog().empty());
}

TEST(HostOs, ReportsTheNtFamilyUnlessTold) {
    HostOsVersion v{};
    ASSERT_EQ(HostOsGetVersion(&v), 0);
    EXPECT_EQ(v.platform, HOST_OS_PLATFORM_NT);
    HostOsVersion nine{HOST_OS_PLATFORM_WIN9X, 4, 10};
    HostOsSetVersion(&nine);
    ASSERT_EQ(HostOsGetVersion(&v), 0);
    EXPECT_EQ(v.minor, 10u);
    HostOsSetVersion(nullptr);
    // Null makes the query itself fail; the NT answer comes back only after HostOsReset.
    EXPECT_EQ(HostOsGetVersion(&v), -1);
    HostOsReset();
    ASSERT_EQ(HostOsGetVersion(&v), 0);
    EXPECT_EQ(v.platform, HOST_OS_PLATFORM_NT);
}
