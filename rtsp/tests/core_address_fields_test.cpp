// What the records' 16-byte address fields hold for the addresses an
// application gives (servers, multicast groups), which texts are refused,
// and the full addresses behind shortened fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conn_test_util.h"
#include "rtspserver.h"

using namespace conntest;

namespace {

// The field of a server started on each text, and whether a second start
// with the same text finds it. Texts that name an IPv6 address need ::1.
TEST(AddressFields, ServerAddressField) {
    const struct {
        const char* given;
        const char* field;
        bool ipv6;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", false},
        {"0.0.0.0", "0.0.0.0", false},
        {"127.1", "127.1", false},  // as inet_aton reads it, as always
        {"", "", true},
        {"::1", "::1", true},
        {"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1", true},
        // Longer: shortest form, or the IPv4 address of a mapped one.
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1", true},
        {"::ffff:127.0.0.1", "127.0.0.1", false},
    };
    const bool haveIpv6 = HaveIpv6Loopback();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        if (c.ipv6 && !haveIpv6) continue;
        uint16_t port = 0;
        const intptr_t server = StartServerAt(c.given, port);
        ASSERT_NE(server, -1);
        EXPECT_STREQ(reinterpret_cast<RTSPServer*>(server)->ipAddress, c.field);
        int32_t code = 0;
        EXPECT_EQ(RTSPServerStart(c.given, port, 0, nullptr, &code), server);
        EXPECT_EQ(RTSPServerShutdown(server), 0);
    }
}

TEST(AddressFields, ServerAddressesRefused) {
    const struct {
        const char* given;
        int32_t code;
    } cases[] = {
        {nullptr, RTSP_ERR_INVALID_ARGUMENT},
        {"not an address, too long", RTSP_ERR_INVALID_ARGUMENT},
        {"[0000:0000:0000:0000:0000:0000:0000:0001]", RTSP_ERR_INVALID_ARGUMENT},
        {"no such host", RTSP_ERR_BIND},  // up to 15 characters: as always
        {"192.0.2.1", RTSP_ERR_BIND},     // not an address of this host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given != nullptr ? c.given : "null");
        int32_t code = 0;
        EXPECT_EQ(RTSPServerStart(c.given, FreeTcpPort(), 0, nullptr, &code), -1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(gblRtspServer, nullptr);
    }
}

// A multicast group: the session's field, the full group, and refusals.
TEST(AddressFields, MulticastGroupField) {
    uint16_t port = 0;
    const intptr_t server = StartServer(port);
    ASSERT_NE(server, -1);
    const struct {
        const char* given;
        const char* field;  // null: refused
        const char* full;
    } cases[] = {
        {"239.255.12.1", "239.255.12.1", "239.255.12.1"},
        {"ff15::efc0:1", "ff15::efc0:1", "ff15::efc0:1"},
        {"FF15:0:0:0:0:0:EFC0:1", "ff15::efc0:1", "ff15::efc0:1"},
        {"ff15:1234:5678:9abc:def0:1234:5678:9abc", "ff15:1234:56...",
         "ff15:1234:5678:9abc:def0:1234:5678:9abc"},
        {"::ffff:239.255.12.1", "239.255.12.1", "239.255.12.1"},
        {"not-an-address!", "not-an-address!", "not-an-address!"},  // 15: taken as always
        {"not an address at all", nullptr, nullptr},
        {"ff15:1234:5678:9abc:def0:1234:5678:9abc:1", nullptr, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        int32_t code = 0;
        const std::string name = "s" + std::to_string(n++);
        const intptr_t session = RTSPSessionCreate(server, name.c_str(), c.given, 0, 0, 0, 0, 0,
                                                   &code, nullptr, nullptr, 0);
        if (c.field == nullptr) {
            EXPECT_EQ(session, -1);
            EXPECT_EQ(code, RTSP_ERR_INVALID_ARGUMENT);
            continue;
        }
        ASSERT_NE(session, -1);
        const auto* record = reinterpret_cast<RTSPSession*>(session);
        EXPECT_STREQ(record->multicastIp, c.field);
        EXPECT_EQ(record->isMulticast, 1);
        char full[RTSP_ADDRESS_TEXT_SIZE];
        EXPECT_EQ(RTSPSessionMulticastGroup(session, full, sizeof full), 0);
        EXPECT_STREQ(full, c.full);
        // A buffer one byte short of the text and its NUL.
        std::memset(full, 'x', sizeof full);
        EXPECT_EQ(RTSPSessionMulticastGroup(session, full, std::strlen(c.full)),
                  RTSP_ERR_INVALID_ARGUMENT);
        EXPECT_STREQ(full, "");
    }
    int32_t code = 0;
    const intptr_t unicast =
        RTSPSessionCreate(server, "unicast", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
    ASSERT_NE(unicast, -1);
    char full[RTSP_ADDRESS_TEXT_SIZE] = "x";
    EXPECT_EQ(RTSPSessionMulticastGroup(unicast, full, sizeof full), 0);
    EXPECT_STREQ(full, "");
    EXPECT_EQ(RTSPSessionMulticastGroup(unicast, nullptr, 10), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTSPSessionMulticastGroup(12345, full, sizeof full), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTSPServerShutdown(server), 0);
}

TEST(AddressFields, PeerAddressOfUnknownClients) {
    char text[RTSP_ADDRESS_TEXT_SIZE];
    EXPECT_EQ(RTSPClientPeerAddress(nullptr, text, sizeof text), RTSP_ERR_INVALID_ARGUMENT);
    RTSPClient stranger{};
    std::strcpy(stranger.ipAddress, "127.0.0.1");
    EXPECT_EQ(RTSPClientPeerAddress(&stranger, text, sizeof text), RTSP_ERR_INVALID_ARGUMENT);
}

}  // namespace
