// The small pieces of access control that the request path relies on:
// the address key a peer is counted and its nonces bound under, and the
// user names that go into log lines.
#include <gtest/gtest.h>

#include <string>

#include "guard/gate.h"
#include "guard/peer.h"

namespace {

TEST(GuardPeerKey, OneKeyPerHost) {
    struct Case {
        const char* text;
        uint8_t length;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"127.0.0.1", 4, {127, 0, 0, 1}},
        {"10.1.2.3", 4, {10, 1, 2, 3}},
        // An IPv4 peer on an IPv6 socket is the same host.
        {"::ffff:10.1.2.3", 4, {10, 1, 2, 3}},
        {"::1", 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"fe80::1:2", 16, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}},
        {"", 0, {}},
        {"not an address", 0, {}},
        {"127.0.0.1:554", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auth::PeerAddress key = guard::PeerKey(c.text);
        EXPECT_EQ(key.length, c.length);
        EXPECT_EQ(std::vector<uint8_t>(key.View().begin(), key.View().end()), c.bytes);
    }
    EXPECT_EQ(guard::PeerKey("::ffff:127.0.0.1"), guard::PeerKey("127.0.0.1"));
    EXPECT_FALSE(guard::PeerKey("127.0.0.2") == guard::PeerKey("127.0.0.1"));
}

TEST(GuardLogName, OnlyPrintableAndShort) {
    EXPECT_EQ(guard::LoggableName("alice"), "alice");
    // A forged line break or escape cannot start a log line of its own.
    EXPECT_EQ(guard::LoggableName("a\nINFO: b\x1b[2J"), "a?INFO: b?[2J");
    EXPECT_EQ(guard::LoggableName(std::string(70, 'x')), std::string(64, 'x') + "...");
    EXPECT_EQ(guard::LoggableName(std::string("a\0b", 3)), "a?b");
}

TEST(GuardNeedsLogin, AllButOptionsUnlessProtected) {
    guard::Settings open;
    guard::Settings protectedOptions;
    protectedOptions.protectOptions = true;
    for (int32_t m = METHOD_GET; m < METHOD_INVALID; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(guard::NeedsLogin(open, m), m != METHOD_OPTIONS);
        EXPECT_TRUE(guard::NeedsLogin(protectedOptions, m));
    }
}

}  // namespace
