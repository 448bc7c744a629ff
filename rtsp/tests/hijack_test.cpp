// An application that defines functions with the names of the library's
// exported internals (hijack_impostors.c: MutexLock, SendPacket, ParseURI,
// the printers and others) keeps its own functions, and the library keeps
// calling its own: a whole viewer session (DESCRIBE with the H.264
// parameter sets, SETUP over UDP, PLAY, a frame, sender reports, TEARDOWN
// and its BYE) works and reaches none of the impostors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "conn_test_util.h"
#include "hijack_impostors.h"
#include "rtspserver.h"

namespace {

int BindUdp(uint16_t port) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// The next datagram within the time, or nothing.
std::vector<uint8_t> Receive(int sock, int timeoutMs) {
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return {};
    std::vector<uint8_t> datagram(2048);
    ssize_t n = recv(sock, datagram.data(), datagram.size(), 0);
    datagram.resize(n > 0 ? size_t(n) : 0);
    return datagram;
}

// Whether an RTCP packet of `type` (RFC 3550: 200 SR, 203 BYE) arrives
// within the time; packets of other types are passed over.
bool RtcpArrives(int sock, uint8_t type, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<uint8_t> packet = Receive(sock, 100);
        if (packet.size() >= 8 && (packet[0] >> 6) == 2 && packet[1] == type) return true;
    }
    return false;
}

TEST(HijackTest, TheApplicationCallsItsOwnFunctions) {
    ResetImpostors();
    EXPECT_EQ(MutexLock(nullptr), kImpostorResult);
    EXPECT_EQ(ParseURI("rtsp://host/live", 3, "/"), nullptr);
    EXPECT_EQ(ImpostorCalls(), 2);
    ResetImpostors();
}

TEST(HijackTest, TheLibraryCallsItsOwnFunctions) {
    ResetImpostors();
    uint16_t port = 0;
    const intptr_t server = conntest::StartServer(port);
    ASSERT_NE(server, -1) << "the library called the application's " << FirstImpostorCalled();
    int32_t code = 0;
    // RTCP with sender reports every 100 ms.
    const intptr_t session =
        RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 1, 100, &code, nullptr, nullptr, 0);
    ASSERT_NE(session, -1) << code;
    ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(conntest::kH264Config.size()),
                                     conntest::kH264Config.data(), 0),
              0);
    const uint16_t rtpPort = conntest::FreeUdpPair();
    const int rtp = BindUdp(rtpPort);
    const int rtcp = BindUdp(uint16_t(rtpPort + 1));
    ASSERT_GE(rtp, 0);
    ASSERT_GE(rtcp, 0);
    {
        conntest::RawClient client(port);
        ASSERT_TRUE(client.connected());
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
        EXPECT_EQ(client.Request("OPTIONS", url).status, 200);
        const conntest::Response describe =
            client.Request("DESCRIBE", url, "Accept: application/sdp\r\n");
        EXPECT_EQ(describe.status, 200);
        EXPECT_NE(describe.body.find("sprop-parameter-sets=Z0IAHg==,aM48gA=="), std::string::npos)
            << describe.body;
        const conntest::Response setup =
            client.Request("SETUP", url + "/trackID=0",
                           "Transport: RTP/AVP;unicast;client_port=" + std::to_string(rtpPort) +
                               "-" + std::to_string(rtpPort + 1) + "\r\n");
        ASSERT_EQ(setup.status, 200) << setup.raw;
        const std::string sessionHeader = "Session: " + setup.Header("Session") + "\r\n";
        EXPECT_EQ(client.Request("PLAY", url, sessionHeader).status, 200);

        // One IDR slice: one RTP packet with the marker set, payload type 96.
        const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x10};
        EXPECT_EQ(RTPSendH264Data(session, idr.data(), int32_t(idr.size()), nullptr, 0, 0, 90000, 0,
                                  0, nullptr, 0, 1),
                  0);
        const std::vector<uint8_t> packet = Receive(rtp, 3000);
        ASSERT_EQ(packet.size(), 12 + idr.size() - 4);
        EXPECT_EQ(packet[0], 0x80);
        EXPECT_EQ(packet[1], 0x80 | 96);
        EXPECT_TRUE(std::equal(idr.begin() + 4, idr.end(), packet.begin() + 12));
        EXPECT_TRUE(RtcpArrives(rtcp, 200, 3000)) << "no sender report";

        EXPECT_EQ(client.Request("TEARDOWN", url, sessionHeader).status, 200);
        EXPECT_TRUE(RtcpArrives(rtcp, 203, 3000)) << "no BYE";
    }
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
    EXPECT_EQ(RTSPServerShutdown(server), 0);
    close(rtp);
    close(rtcp);
    EXPECT_EQ(ImpostorCalls(), 0) << "the library called the application's "
                                  << FirstImpostorCalled();
}

}  // namespace
