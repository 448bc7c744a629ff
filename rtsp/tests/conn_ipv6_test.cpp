// Viewers over IPv6 and dual-stack servers, on the loopback addresses:
// which family a server listens on, what a viewer of each family is told
// (description, Transport reply) and sent (RTP, RTCP), over UDP, TCP and
// the tunnel, and receivers the application adds by an IPv6 address.
// Skipped where the host has no ::1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "conn_test_util.h"

namespace conntest {
namespace {

// One IDR slice NAL unit behind its start code.
const std::vector<uint8_t> kSlice = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33, 0xff};

std::string UrlFor(const std::string& host, uint16_t port, const std::string& path) {
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "rtsp://" + h + ":" + std::to_string(port) + "/" + path;
}

// The text of a socket address, and its port.
std::string TextOf(const sockaddr_storage& a, uint16_t* port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        *port = ntohs(v6->sin6_port);
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        *port = ntohs(v4->sin_port);
    }
    return text;
}

// One datagram within the time, with its sender; -1 when none came.
ssize_t ReceiveFrom(int sock, uint8_t* buf, size_t size, std::string* from, uint16_t* fromPort,
                    int timeoutMs = 3000) {
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) {
        return -1;
    }
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    const ssize_t n = recvfrom(sock, buf, size, 0, reinterpret_cast<sockaddr*>(&a), &length);
    *from = TextOf(a, fromPort);
    return n;
}

// The number after `name=` up to the next '-' in a Transport value.
int PortIn(const std::string& transport, const std::string& name) {
    const size_t at = transport.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(transport.c_str() + at + name.size() + 1);
}

// A line of a description, from its type letter to its CRLF.
std::string LineOf(const std::string& sdp, const std::string& start) {
    const size_t at = sdp.find("\r\n" + start);
    if (at == std::string::npos) return std::string();
    const size_t end = sdp.find("\r\n", at + 2);
    return sdp.substr(at + 2, end - at - 2);
}

class Ipv6 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveIpv6Loopback()) {
            GTEST_SKIP() << "this host has no ::1: IPv6 tests skipped";
        }
        gRecorder = &recorder;
    }
    void TearDown() override {
        for (intptr_t server : servers) {
            EXPECT_EQ(RTSPServerShutdown(server), 0);
        }
        gRecorder = nullptr;
    }

    struct Served {
        intptr_t server = -1;
        uint16_t port = 0;
        uint16_t tunnelPort = 0;
        intptr_t session = -1;
    };

    // A server on `address` with the live H.264 session "live" (sender
    // reports every 100 ms).
    Served Serve(const char* address, bool tunnel = false) {
        Served s;
        s.server = StartServerAt(address, s.port, nullptr, tunnel ? &s.tunnelPort : nullptr);
        EXPECT_NE(s.server, -1) << address;
        if (s.server == -1) return s;
        servers.push_back(s.server);
        int32_t code = 0;
        s.session = RTSPSessionCreate(s.server, "live", nullptr, 0, 0, 0, 1, 100, &code, nullptr,
                                      RecordingEventCallback, 0);
        EXPECT_NE(s.session, -1) << code;
        EXPECT_EQ(RTSPAddStreamToSession(s.session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                         int32_t(kH264Config.size()), kH264Config.data(), 0),
                  0);
        return s;
    }

    // What the session's first client shows and gives in full.
    void ExpectClientAddress(intptr_t session, const char* field, const char* full) {
        auto* s = reinterpret_cast<RTSPSession*>(session);
        MutexLock(&s->clientListLock);
        RTSPClient* client = s->clientList;
        ASSERT_NE(client, nullptr);
        EXPECT_STREQ(client->ipAddress, field);
        char text[RTSP_ADDRESS_TEXT_SIZE];
        EXPECT_EQ(RTSPClientPeerAddress(client, text, sizeof text), 0);
        EXPECT_STREQ(text, full);
        MutexUnlock(&s->clientListLock);
    }

    int32_t SendSlice(intptr_t session, uint64_t time) {
        return RTPSendH264Data(session, kSlice.data(), int32_t(kSlice.size()), nullptr, 0, 0, time,
                               0, 0, nullptr, 0, 1);
    }

    Recorder recorder;
    std::vector<intptr_t> servers;
};

// Which family a server listens on: an IPv4 address IPv4 alone, as always;
// an IPv6 literal IPv6 alone; "" both.
TEST_F(Ipv6, ServersListenOnTheFamilyTheirAddressNames) {
    const struct {
        const char* address;
        bool overIpv4;
        bool overIpv6;
    } cases[] = {
        {"0.0.0.0", true, false},
        {"127.0.0.1", true, false},
        {"::", false, true},
        {"::1", false, true},
        {"", true, true},
        {"::ffff:127.0.0.1", true, false},
        {"0000:0000:0000:0000:0000:0000:0000:0001", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const Served s = Serve(c.address, true);
        ASSERT_NE(s.server, -1);
        for (const uint16_t port : {s.port, s.tunnelPort}) {
            EXPECT_EQ(RawClient("127.0.0.1", port).connected(), c.overIpv4);
            EXPECT_EQ(RawClient("::1", port).connected(), c.overIpv6);
        }
    }
}

// What a UDP viewer of each family is told and sent: the description's
// origin and connection lines, the Transport reply's source, RTP from the
// server port and sender reports from the one above, to the address its
// control connection came from.
TEST_F(Ipv6, UdpViewersAreServedInTheFamilyOfTheirConnection) {
    const struct {
        const char* name;
        const char* server;
        const char* viewer;
        const char* origin;      // o= after the session id and version
        const char* connection;  // c=
        const char* source;      // Transport source=
        const char* field;       // RTSPClient.ipAddress
    } cases[] = {
        // As always.
        {"IPv4 server", "127.0.0.1", "127.0.0.1", "IN IP4 127.0.0.1", "IN IP4 0.0.0.0", "127.0.0.1",
         "127.0.0.1"},
        {"IPv4 wildcard", "0.0.0.0", "127.0.0.1", "IN IP4 0.0.0.0", "IN IP4 0.0.0.0", "0.0.0.0",
         "127.0.0.1"},
        {"IPv6 server", "::1", "::1", "IN IP6 ::1", "IN IP6 ::", "::1", "::1"},
        {"IPv6 wildcard: the address connected to", "::", "::1", "IN IP6 ::1", "IN IP6 ::", "::1",
         "::1"},
        {"long IPv6 literal", "0000:0000:0000:0000:0000:0000:0000:0001", "::1", "IN IP6 ::1",
         "IN IP6 ::", "::1", "::1"},
        {"both families, IPv6 viewer", "", "::1", "IN IP6 ::1", "IN IP6 ::", "::1", "::1"},
        // A mapped peer is IPv4, and is told what a 0.0.0.0 server tells.
        {"both families, IPv4 viewer", "", "127.0.0.1", "IN IP4 0.0.0.0", "IN IP4 0.0.0.0",
         "0.0.0.0", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Served s = Serve(c.server);
        ASSERT_NE(s.server, -1);
        RawClient viewer(c.viewer, s.port);
        ASSERT_TRUE(viewer.connected());
        const std::string url = UrlFor(c.viewer, s.port, "live");

        const Response describe = viewer.Request("DESCRIBE", url);
        ASSERT_EQ(describe.status, 200);
        const std::string origin = LineOf(describe.body, "o=");
        EXPECT_EQ(origin.substr(origin.size() - std::strlen(c.origin)), c.origin) << origin;
        EXPECT_EQ(LineOf(describe.body, "c="), std::string("c=") + c.connection);
        EXPECT_EQ(LineOf(describe.body, "a=control:"), "a=control:" + url + "/trackID=0");

        int rtp = -1;
        int rtcp = -1;
        uint16_t clientPort = 0;
        for (int attempt = 0; attempt < 20 && rtcp < 0; ++attempt) {
            if (rtp >= 0) close(rtp);
            clientPort = FreeUdpPair();
            rtp = BoundUdpSocket(c.viewer, clientPort);
            rtcp = BoundUdpSocket(c.viewer, uint16_t(clientPort + 1));
        }
        ASSERT_GE(rtcp, 0);
        SetNextRtpPort(FreeUdpPair());
        const std::string ports = std::to_string(clientPort) + "-" + std::to_string(clientPort + 1);
        const Response setup =
            viewer.Request("SETUP", url + "/trackID=0",
                           "Transport: RTP/AVP;unicast;client_port=" + ports + "\r\n");
        ASSERT_EQ(setup.status, 200) << setup.raw;
        const std::string transport = setup.Header("Transport");
        const int serverPort = PortIn(transport, "server_port");
        EXPECT_EQ(transport, "RTP/AVP/UDP;unicast;source=" + std::string(c.source) +
                                 ";client_port=" + ports + ";server_port=" +
                                 std::to_string(serverPort) + "-" + std::to_string(serverPort + 1));
        ASSERT_EQ(viewer.Request("PLAY", url).status, 200);
        ExpectClientAddress(s.session, c.field, c.viewer);

        ASSERT_EQ(SendSlice(s.session, 3600), 0);
        uint8_t packet[1500];
        std::string from;
        uint16_t fromPort = 0;
        ASSERT_EQ(ReceiveFrom(rtp, packet, sizeof packet, &from, &fromPort),
                  ssize_t(12 + kSlice.size() - 4));
        EXPECT_EQ(from, c.viewer);
        EXPECT_EQ(fromPort, serverPort);
        EXPECT_EQ(packet[12], 0x65);
        // A sender report (RFC 3550 section 6.4.1: packet type 200), from
        // the RTCP session's own sending socket.
        ASSERT_GT(ReceiveFrom(rtcp, packet, sizeof packet, &from, &fromPort), 8);
        EXPECT_EQ(packet[1], 200);
        EXPECT_EQ(from, c.viewer);
        close(rtp);
        close(rtcp);
    }
}

// Interleaved over an IPv6 connection: the reply names the server's IPv6
// address and the media comes on the connection.
TEST_F(Ipv6, TcpViewerOverIpv6) {
    const Served s = Serve("::1");
    ASSERT_NE(s.server, -1);
    RawClient viewer("::1", s.port);
    const std::string url = UrlFor("::1", s.port, "live");
    ASSERT_EQ(viewer.Request("DESCRIBE", url).status, 200);
    const Response setup = viewer.Request("SETUP", url + "/trackID=0",
                                          "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    ASSERT_EQ(setup.status, 200);
    EXPECT_EQ(setup.Header("Transport"),
              "RTP/AVP/TCP;unicast;source=::1;interleaved=0-1;server_port=0-1");
    ASSERT_EQ(viewer.Request("PLAY", url).status, 200);
    ASSERT_EQ(SendSlice(s.session, 3600), 0);
    pollfd p{viewer.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    uint8_t frame[64];
    ASSERT_GE(recv(viewer.fd(), frame, sizeof frame, 0), 4);
    EXPECT_EQ(frame[0], '$');
    EXPECT_EQ(frame[1], 0);
}

// The tunnel's GET and POST over IPv6; the description the tunnel gives is
// an IPv6 viewer's.
TEST_F(Ipv6, TunnelOverIpv6) {
    const Served s = Serve("::1", true);
    ASSERT_NE(s.server, -1);
    RawClient get("::1", s.tunnelPort);
    ASSERT_TRUE(get.connected());
    get.Send(HttpHead("GET", "/live", "ipv6-cookie"));
    ASSERT_EQ(get.Read().raw.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    RawClient post("::1", s.tunnelPort);
    ASSERT_TRUE(post.connected());
    const std::string url = UrlFor("::1", s.tunnelPort, "live");
    post.Send(HttpHead("POST", "/live", "ipv6-cookie") +
              Base64("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n"));
    const Response describe = get.Read();
    ASSERT_EQ(describe.status, 200);
    EXPECT_EQ(LineOf(describe.body, "c="), "c=IN IP6 ::");
    EXPECT_EQ(LineOf(describe.body, "a=control:"), "a=control:" + url + "/trackID=0");
    ExpectClientAddress(s.session, "::1", "::1");
}

// Receivers the application adds by address: where their packets go, and
// what their record and RTSPClientPeerAddress show.
TEST_F(Ipv6, ReceiversByIpv6Address) {
    const Served s = Serve("127.0.0.1");
    ASSERT_NE(s.server, -1);
    const struct {
        const char* given;
        const char* host;  // where the packets arrive
        const char* field;
    } cases[] = {
        {"::1", "::1", "::1"},
        {"0:0:0:0:0:0:0:1", "::1", "0:0:0:0:0:0:0:1"},
        {"0000:0000:0000:0000:0000:0000:0000:0001", "::1", "::1"},
        {"::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        int receiver = -1;
        uint16_t port = 0;
        for (int attempt = 0; attempt < 20 && receiver < 0; ++attempt) {
            port = FreeUdpPair();
            receiver = BoundUdpSocket(c.host, port);
        }
        ASSERT_GE(receiver, 0);
        int32_t code = 0;
        const intptr_t client = AddThirdPartyClient(s.session, c.given, port, CODEC_H264, &code);
        ASSERT_NE(client, -1) << code;
        EXPECT_STREQ(reinterpret_cast<RTSPClient*>(client)->ipAddress, c.field);
        char text[RTSP_ADDRESS_TEXT_SIZE];
        ASSERT_EQ(RTSPClientPeerAddress(reinterpret_cast<RTSPClient*>(client), text, sizeof text),
                  0);
        EXPECT_STREQ(text, c.host);
        ASSERT_EQ(SendSlice(s.session, 3600), 0);
        uint8_t packet[1500];
        std::string from;
        uint16_t fromPort = 0;
        EXPECT_EQ(ReceiveFrom(receiver, packet, sizeof packet, &from, &fromPort),
                  ssize_t(12 + kSlice.size() - 4));
        EXPECT_EQ(DelThirdPartyClient(client), 0);
        close(receiver);
    }
    // Texts that name no address the RTP core could send to.
    for (const char* bad : {"[::1]", "::1%no-such-if0", "localhost", "127.1", "[::1]:5004",
                            "2001:db8:85a3:8d3:1319:8a2e:370:7348:1", ""}) {
        SCOPED_TRACE(bad);
        int32_t code = 0;
        EXPECT_EQ(AddThirdPartyClient(s.session, bad, 5004, CODEC_H264, &code), -1);
        EXPECT_EQ(code, RTSP_ERR_INVALID_ARGUMENT);
    }
}

}  // namespace
}  // namespace conntest
