// RTPSendH265Data end to end over loopback sockets: what viewers of both
// transports receive (checked by the independent depacketizer), where a
// viewer that joins mid-stream starts, and the refused calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtp_h265_depacketize.h"
#include "rtp_session_fixture.h"
#include "rtp_test_util.h"
#include "stream_start.h"

using namespace rtptest;

namespace {

using Bytes = std::vector<uint8_t>;

// NAL header bytes (type << 1, then LayerId 0 and TID 1).
constexpr uint8_t kVps = 32 << 1, kSps = 33 << 1, kPps = 34 << 1, kSei = 39 << 1;
constexpr uint8_t kTrailR = 1 << 1, kIdrWRadl = 19 << 1, kCra = 21 << 1;

// A NAL unit of `length` bytes behind its start code. Slices say whether
// they open their picture (first_slice_segment_in_pic_flag, the first bit
// after the NAL header).
Bytes Unit(uint8_t header0, int length, bool firstSegment = true) {
    Bytes nal = Nal265(length, header0, 0x01);
    nal[6] = firstSegment ? uint8_t(nal[6] | 0x80) : uint8_t(nal[6] & 0x7F);
    return nal;
}

int32_t Send(SessionFixture& f, const Bytes& nal, uint64_t ts, bool frameEnd) {
    return RTPSendH265Data(f.handle(), nal.data(), int32_t(nal.size()), nullptr, 0, 0, ts, 0, 0,
                           nullptr, 0, frameEnd ? 1 : 0);
}

std::vector<Bytes> TcpPackets(int fd) {
    std::vector<Bytes> packets;
    for (const Bytes& frame : SplitInterleaved(DrainStream(fd))) {
        packets.emplace_back(frame.begin() + 4, frame.end());
    }
    return packets;
}

Bytes WithoutStartCode(const Bytes& nal) {
    return Bytes(nal.begin() + 4, nal.end());
}

std::vector<int> ParameterSetsThenFragments(size_t fragments) {
    std::vector<int> types = {32, 33, 34};
    types.insert(types.end(), fragments, 49);
    return types;
}

TEST(RtpH265Send, SinglePacketsAndFragmentsOnBothTransports) {
    SessionFixture f;  // udpMtu 1450, tcpMtu 8192
    f.addStream(CODEC_H265, CODEC_TYPE_VIDEO, 90000);
    Viewer& udp = f.addUdpViewer("H265");
    Viewer& tcp = f.addTcpViewer("H265", 2);
    // One access unit whose IRAP slice needs fragments over UDP only, then
    // one whose slice needs them over both.
    struct Sent {
        Bytes nal;
        uint32_t ts;
        bool frameEnd;
    } sent[] = {
        {Unit(kVps, 24), 3600, false},      {Unit(kSps, 42), 3600, false},
        {Unit(kPps, 7), 3600, false},       {Unit(kIdrWRadl, 3000), 3600, true},
        {Unit(kTrailR, 20000), 7200, true},
    };
    for (const Sent& s : sent) ASSERT_EQ(Send(f, s.nal, s.ts, s.frameEnd), 0);
    const streamtest::Start st = streamtest::StartOf(f.session(), "H265");

    struct Expected {
        const char* transport;
        std::vector<Bytes> packets;
        std::vector<int> types;
        size_t mtu;
        uint32_t ssrc;
    } transports[] = {
        // 2998 and 19998 bytes behind the NAL header in fragments of 1435
        {"udp", DrainDatagrams(udp.peer), ParameterSetsThenFragments(3 + 14), 1450,
         udp.stream->ssrc},
        {"tcp", TcpPackets(tcp.peer), {32, 33, 34, 19, 49, 49, 49}, 8192, tcp.stream->ssrc},
    };
    for (const Expected& e : transports) {
        SCOPED_TRACE(e.transport);
        const H265Received got = DepacketizeH265(e.packets);
        EXPECT_EQ(got.error, "");
        ASSERT_EQ(got.nals.size(), std::size(sent));
        for (size_t i = 0; i < std::size(sent); ++i) {
            EXPECT_EQ(got.nals[i], WithoutStartCode(sent[i].nal)) << "NAL unit " << i;
        }
        EXPECT_EQ(got.packetTypes, e.types);
        // The marker ends each access unit; the time stamps are the caller's.
        const size_t firstOfSecond = e.packets.size() - (e.transport[0] == 'u' ? 14 : 3);
        for (size_t k = 0; k < e.packets.size(); ++k) {
            const Bytes& p = e.packets[k];
            SCOPED_TRACE(k);
            EXPECT_LE(p.size(), e.mtu);
            EXPECT_EQ(p[0], 0x80);
            EXPECT_EQ(p[1] & 0x7F, 96);
            EXPECT_EQ(SeqOf(p), st.Seq(uint32_t(k + 1)));
            EXPECT_EQ(SsrcOf(p), e.ssrc);
            EXPECT_EQ(TimestampOf(p), st.Ts(k < firstOfSecond ? 3600u : 7200u));
            const bool lastOfUnit = k + 1 == firstOfSecond || k + 1 == e.packets.size();
            EXPECT_EQ((p[1] & 0x80) != 0, lastOfUnit);
        }
    }
}

// Where a viewer that has been sent nothing yet starts, beside a viewer
// that is already watching and gets everything.
TEST(RtpH265Send, ViewersThatJoinStartAtARandomAccessPoint) {
    struct Case {
        const char* name;
        std::vector<Bytes> nals;
        size_t firstForNewViewers;
    } cases[] = {
        {"parameter_sets_before_an_idr",
         {Unit(kTrailR, 900), Unit(kSei, 20), Unit(kVps, 24), Unit(kSps, 42), Unit(kPps, 7),
          Unit(kIdrWRadl, 2000), Unit(kTrailR, 900)},
         2},
        {"cra_without_parameter_sets",
         {Unit(kTrailR, 900), Unit(kCra, 700), Unit(kCra, 600, false), Unit(kTrailR, 900)},
         1},
        {"not_at_a_later_slice_segment",
         {Unit(kIdrWRadl, 700, false), Unit(kTrailR, 900), Unit(kIdrWRadl, 800)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.addStream(CODEC_H265, CODEC_TYPE_VIDEO, 90000);
        Viewer& watching = f.addUdpViewer("H265");
        watching.stream->seqNo = 41;
        Viewer& newUdp = f.addUdpViewer("H265");
        Viewer& newTcp = f.addTcpViewer("H265", 0);
        for (size_t i = 0; i < c.nals.size(); ++i) {
            ASSERT_EQ(Send(f, c.nals[i], 3600 * (i + 1), true), 0);
        }
        const streamtest::Start st = streamtest::StartOf(f.session(), "H265");
        struct Seen {
            const char* viewer;
            std::vector<Bytes> packets;
            size_t first;
            uint16_t firstSeq;
        } seen[] = {
            {"watching", DrainDatagrams(watching.peer), 0, 42},
            {"new_udp", DrainDatagrams(newUdp.peer), c.firstForNewViewers, 1},
            {"new_tcp", TcpPackets(newTcp.peer), c.firstForNewViewers, 1},
        };
        for (const Seen& s : seen) {
            SCOPED_TRACE(s.viewer);
            const H265Received got = DepacketizeH265(s.packets);
            EXPECT_EQ(got.error, "");
            ASSERT_EQ(got.nals.size(), c.nals.size() - s.first);
            for (size_t i = s.first; i < c.nals.size(); ++i) {
                EXPECT_EQ(got.nals[i - s.first], WithoutStartCode(c.nals[i])) << "NAL unit " << i;
            }
            ASSERT_FALSE(s.packets.empty());
            EXPECT_EQ(SeqOf(s.packets.front()), st.Seq(s.firstSeq));
            EXPECT_EQ(TimestampOf(s.packets.front()), st.Ts(3600 * (s.first + 1)));
        }
    }
}

// A multicast group is shared, so its one copy is never held back; and
// H.264 viewers are served from the first NAL unit on, as before.
TEST(RtpH265Send, GroupsAndH264ViewersAreNotHeldBack) {
    SessionOptions o;
    o.multicastIp = "239.255.0.1";  // only the flag: the viewers' sockets lead to loopback
    SessionFixture group(o);
    group.addStream(CODEC_H265, CODEC_TYPE_VIDEO, 90000);
    Viewer& member = group.addUdpViewer("H265");
    ASSERT_EQ(Send(group, Unit(kTrailR, 300), 3600, true), 0);
    EXPECT_EQ(DrainDatagrams(member.peer).size(), 1u);

    SessionFixture f;
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    Viewer& h264 = f.addUdpViewer("H264");
    const Bytes slice = Nal(300, 0x41);  // not an IDR
    ASSERT_EQ(RTPSendH264Data(f.handle(), slice.data(), int32_t(slice.size()), nullptr, 0, 0, 3600,
                              0, 0, nullptr, 0, 1),
              0);
    const auto got = DrainDatagrams(h264.peer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(SeqOf(got[0]), streamtest::StartOf(f.session(), "H264").Seq(1));
}

TEST(RtpH265Send, RefusedCalls) {
    SessionFixture f;
    f.addStream(CODEC_H265, CODEC_TYPE_VIDEO, 90000);
    Viewer& v = f.addUdpViewer("H265");
    SessionFixture h264Only;
    h264Only.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    h264Only.addUdpViewer("H264");
    SessionFixture noClients;
    noClients.addStream(CODEC_H265, CODEC_TYPE_VIDEO, 90000);
    struct Case {
        const char* name;
        SessionFixture* session;
        Bytes buffer;
        int32_t rc;
        const char* printed;
    } cases[] = {
        {"h265_not_added", &h264Only, Unit(kIdrWRadl, 100), RTSP_ERR_INVALID_ARGUMENT,
         "!!!ERROR!!! : H265 is not added in this session\n"},
        {"start_code_only",
         &f,
         {0, 0, 0, 1},
         RTP_ERR_NAL_TOO_SHORT,
         "!!!ERROR!!! : Error sending data To UDP client \n"},
        {"half_a_nal_header",
         &f,
         {0, 0, 0, 1, kIdrWRadl},
         RTP_ERR_NAL_TOO_SHORT,
         "!!!ERROR!!! : Error sending data To UDP client \n"},
        {"aggregation_packet_type", &f, Unit(48 << 1, 100), RTSP_ERR_INVALID_ARGUMENT,
         "!!!ERROR!!! : H.265 NAL unit type 48 is the payload format's own\n"
         "!!!ERROR!!! : Error sending data To UDP client \n"},
        {"fragmentation_unit_type", &f, Unit(49 << 1, 100), RTSP_ERR_INVALID_ARGUMENT,
         "!!!ERROR!!! : H.265 NAL unit type 49 is the payload format's own\n"
         "!!!ERROR!!! : Error sending data To UDP client \n"},
        {"no_client", &noClients, Unit(kIdrWRadl, 100), RTP_ERR_NO_CLIENT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const int32_t rc = Send(*c.session, c.buffer, 0, true);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(printed, c.printed);
    }
    EXPECT_TRUE(DrainDatagrams(v.peer).empty());
    EXPECT_EQ(v.stream->seqNo, 0);
    // The first call that gets as far as the clients starts the stream's clock.
    EXPECT_NE(f.session()->streamList->firstSendClock, 0);
}

}  // namespace
