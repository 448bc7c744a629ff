// Multicast delivery to a real group. Runs inside a network namespace that
// its wrapper creates (only lo up, a multicast route on lo), so nothing is
// sent to a group outside it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rtp_session_fixture.h"
#include "rtp_test_util.h"
#include "stream_start.h"

using namespace rtptest;

namespace {

constexpr const char* kGroup = "239.255.42.7";

int GroupReceiver(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, kGroup, &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ip_mreq m{};
    inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
    m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)), 0);
    return fd;
}

// Points a viewer's RTP socket at the group, as SETUP does in a multicast
// session.
void AimAtGroup(Viewer& v, uint16_t port) {
    in_addr lo{htonl(INADDR_LOOPBACK)};
    setsockopt(v.stream->rtpSock, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof(lo));
    sockaddr_in g{};
    g.sin_family = AF_INET;
    g.sin_port = htons(port);
    inet_pton(AF_INET, kGroup, &g.sin_addr);
    ASSERT_EQ(connect(v.stream->rtpSock, reinterpret_cast<sockaddr*>(&g), sizeof(g)), 0);
}

TEST(RtpMulticast, GroupGetsOneCopyPerPacket) {
    SessionOptions o;
    o.multicastIp = kGroup;
    SessionFixture f(o);
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    const uint16_t port = 5000;  // the fixture's stream port; the namespace is ours alone
    int group = GroupReceiver(port);
    for (int i = 0; i < 3; ++i) AimAtGroup(f.addUdpViewer("H264"), port);
    std::vector<uint8_t> nal = Nal(3000, 0x65);
    ASSERT_EQ(RTPSendH264Data(f.handle(), nal.data(), int32_t(nal.size()), nullptr, 0, 0, 1800, 0,
                              0, nullptr, 0, 1),
              0);
    usleep(50000);
    auto got = DrainDatagrams(group);
    ASSERT_EQ(got.size(), 3u);  // three FU-A fragments, once each
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(SeqOf(got[i]), streamtest::StartOf(f.session(), "H264").Seq(uint32_t(i + 1)));
        EXPECT_EQ(SsrcOf(got[i]), f.viewers().front().stream->ssrc);  // the first viewer's numbers
    }
    close(group);
}

}  // namespace
