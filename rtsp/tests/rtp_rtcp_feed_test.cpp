// What the RTP send path hands to RTCP: sender statistics per packet, and
// interleaved RTCP that a tunnelled viewer sends back on its connection.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>

#include "rtp_session_fixture.h"
#include "rtp_test_util.h"

using namespace rtptest;

namespace {

TEST(RtpRtcpFeed, SenderStatisticsCountPacketsAndPayloadOctets) {
    SessionFixture f;
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    Viewer& counted = f.addTcpViewer("H264", 0);
    Viewer& other = f.addTcpViewer("H264", 0);
    RTCPSession* rtcp = RTCPStart(counted.client, counted.stream);
    ASSERT_NE(rtcp, nullptr);
    counted.stream->rtcpStreamHandle = rtcp;
    std::vector<uint8_t> big = Nal(20000, 0x65), small = Nal(300, 0x41);
    ASSERT_EQ(RTPSendH264Data(f.handle(), big.data(), int32_t(big.size()), nullptr, 0, 0, 0, 0, 0,
                              nullptr, 0, 0),
              0);
    ASSERT_EQ(RTPSendH264Data(f.handle(), small.data(), int32_t(small.size()), nullptr, 0, 0, 0, 0,
                              0, nullptr, reinterpret_cast<intptr_t>(other.client), 1),
              0);
    // three FU-A fragments carry the 19999 bytes after the NAL header; the
    // small unit went to the other viewer only
    EXPECT_EQ(rtcp->senderStats->packetCount, 3u);
    EXPECT_EQ(rtcp->senderStats->octetCount, 19999u);
    EXPECT_EQ(SplitInterleaved(DrainStream(counted.peer)).size(), 3u);
    EXPECT_EQ(RTCPStop(rtcp), 0);  // also takes the handle off the stream
}

TEST(RtpRtcpFeed, TunnelledViewerRtcpSplitAcrossTwoPolls) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    Viewer& v = f.addTcpViewer("PCMU", 4);
    v.client->sessionCookie = strdup("tunnel-cookie");
    RTCPSession* rtcp = RTCPStart(v.client, v.stream);
    ASSERT_NE(rtcp, nullptr);
    v.stream->rtcpStreamHandle = rtcp;
    std::vector<uint8_t> audio = Pattern(160);
    auto sendOne = [&] {
        return RTPSendG711UData(f.handle(), audio.data(), 160, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    };

    // Receiver report (RFC 3550 6.4.2) with one block, on the RTCP channel 5.
    std::vector<uint8_t> rr = {0x81, 0xC9, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> block = {0x55, 0x66, 0x77, 0x88, 0x01, 0x00, 0x00, 0x02, 0, 0, 0x10, 0x00,
                                  0,    0,    0,    9,    0,    0,    0,    0,    0, 0, 0,    0};
    rr.insert(rr.end(), block.begin(), block.end());
    std::vector<uint8_t> rest = {5, 0, uint8_t(rr.size())};
    rest.insert(rest.end(), rr.begin(), rr.end());

    ASSERT_EQ(send(v.peer, "$", 1, 0), 1);
    ASSERT_EQ(sendOne(), 0);
    EXPECT_EQ(f.session()->rtcpDollarPending, 1);
    ASSERT_EQ(send(v.peer, rest.data(), rest.size(), 0), ssize_t(rest.size()));
    ASSERT_EQ(sendOne(), 0);
    EXPECT_EQ(f.session()->rtcpDollarPending, 0);
    ASSERT_EQ(sendOne(), 0);  // nothing more waiting: nothing more queued

    uint8_t packet[512];
    int32_t size = sizeof(packet);
    uint8_t type = 0;
    ASSERT_EQ(RTCPPacketRecv(rtcp, packet, &size, &type), 0);
    EXPECT_EQ(type, 201);
    size = sizeof(packet);
    EXPECT_NE(RTCPPacketRecv(rtcp, packet, &size, &type), 0);  // handed over once
    EXPECT_EQ(SplitInterleaved(DrainStream(v.peer)).size(), 3u);
    EXPECT_EQ(RTCPStop(rtcp), 0);
}

}  // namespace
