/*
 * Follows a linkage library from installation to unregistering: the fake installs it under a path,
 * the test loads it and looks up its entry points by name. Messages go two ways, from
 * HostLinkageDeliver to the registered callback and from post into a list the test reads.
 */
#include "engine/host/host_child_fake.h"
#include "engine/host/host_linkage_fake.h"

#include <gtest/gtest.h>

namespace {
std::string g_seen;
// Takes exactly length bytes, so content needs no terminator. The returned 7 has to come back out
// of HostLinkageDeliver.
int32_t Remember(int32_t type, int32_t message, const char* content, int32_t length) {
    g_seen = std::to_string(type) + ":" + std::to_string(message) + ":" +
             std::string(content, size_t(length));
    return 7;
}

struct HostLinkageTest : ::testing::Test {
    void SetUp() override {
        HostLibraryReset();
        HostLinkageReset();
    }
    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F(HostLinkageTest, RegisterDeliverPostAndUnregister) {
    std::string path = HostLinkageInstall("/opt/game");
    EXPECT_EQ(path, "/opt/game/R0Linkage.dll");
    HostLibrary lib = HostLibraryLoad(path.c_str());
    ASSERT_NE(lib, 0u);
    auto reg = HostSymbolAs<HostLinkageRegisterProc>(HostLibrarySymbol(lib, HOST_LINKAGE_REGISTER));
    auto unreg =
        HostSymbolAs<HostLinkageUnregisterProc>(HostLibrarySymbol(lib, HOST_LINKAGE_UNREGISTER));
    auto post = HostSymbolAs<HostLinkagePostProc>(HostLibrarySymbol(lib, HOST_LINKAGE_POST));
    auto process =
        HostSymbolAs<HostLinkageProcessProc>(HostLibrarySymbol(lib, HOST_LINKAGE_PROCESS));
    ASSERT_TRUE(reg && unreg && post && process);

    EXPECT_EQ(post(1, 5, "x", 1), -1);
    EXPECT_EQ(HostLinkageDeliver(1, 2, ""), -1);
    // A null callback is refused and leaves nothing registered, so the next call can succeed.
    EXPECT_EQ(reg(0, 9, nullptr, "p", 1), -1);
    EXPECT_EQ(reg(0, 9, Remember, "<plist/>", 8), 0);
    EXPECT_EQ(reg(3, 9, Remember, "", 0), -1);
    EXPECT_EQ(HostLinkageRegisteredData(), "<plist/>");
    EXPECT_EQ(HostLinkageDeliver(1, 1005, "go"), 7);
    EXPECT_EQ(g_seen, "1:1005:go");
    // The length 9 is the eight letters plus the terminating zero, which the list keeps.
    EXPECT_EQ(post(1, 1000, "shutdown", 9), 0);
    ASSERT_EQ(HostLinkagePosts().size(), 1u);
    EXPECT_EQ(HostLinkagePosts()[0].text, std::string("shutdown\0", 9));
    EXPECT_EQ(process(9, 0x400, 0, 0), 1);
    EXPECT_EQ(unreg(3), -1);
    EXPECT_EQ(unreg(0), 0);
    EXPECT_FALSE(HostLinkageIsRegistered());

    HostLinkageInstall("/opt/game", false);
    EXPECT_EQ(HostLibrarySymbol(lib, HOST_LINKAGE_UNREGISTER), nullptr);
}
