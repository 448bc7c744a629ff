// The RTP send path end to end over loopback sockets: per-viewer sequence
// numbers and SSRC, delivery filters, interleaving, zero-copy and the
// argument checks of the exported send functions.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "rtp_session_fixture.h"
#include "rtp_test_util.h"
#include "stream_start.h"

using namespace rtptest;
using streamtest::StartOf;

namespace {

// Sends one PCMU buffer through the exported function. A null client passes 0 as the handle, which
// addresses all viewers; otherwise only that client is served.
int32_t SendPcmu(SessionFixture& f, const std::vector<uint8_t>& audio, uint64_t ts = 90000,
                 RTSPClient* only = nullptr) {
    return RTPSendG711UData(f.handle(), audio.data(), int32_t(audio.size()), nullptr, 0, 0, ts, 0,
                            0, nullptr, reinterpret_cast<intptr_t>(only));
}

TEST(RtpDelivery, TwoViewersGetTheSamePacketWithTheirOwnNumbers) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    Viewer& a = f.addUdpViewer("PCMU");
    Viewer& b = f.addUdpViewer("PCMU");
    std::vector<uint8_t> audio = Pattern(160);
    ASSERT_EQ(SendPcmu(f, audio), 0);
    // 1800 ticks at 90 kHz are 20 ms, or 160 samples at 8 kHz, so the second packet's stamp is
    // 8160 after the first one's 8000.
    ASSERT_EQ(SendPcmu(f, audio, 91800), 0);
    // Numbers on the wire count from the stream's random start, so tests compare through this
    // helper and not with fixed values. A viewer's first packet counts as 1, not 0.
    const streamtest::Start st = StartOf(f.session(), "PCMU");
    auto ga = DrainDatagrams(a.peer), gb = DrainDatagrams(b.peer);
    ASSERT_EQ(ga.size(), 2u);
    ASSERT_EQ(gb.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ga[i].size(), 172u);
        EXPECT_EQ(SeqOf(ga[i]), st.Seq(uint32_t(i + 1)));
        EXPECT_EQ(SeqOf(gb[i]), st.Seq(uint32_t(i + 1)));
        // Sequence numbers and time stamps agree between the two viewers, but each must see the
        // SSRC of its own stream record.
        EXPECT_EQ(SsrcOf(ga[i]), a.stream->ssrc);
        EXPECT_EQ(SsrcOf(gb[i]), b.stream->ssrc);
        EXPECT_EQ(ga[i][1], 0x80);  // marker, payload type 0
        EXPECT_EQ(TimestampOf(ga[i]), TimestampOf(gb[i]));
        EXPECT_TRUE(std::equal(audio.begin(), audio.end(), ga[i].begin() + 12));
    }
    EXPECT_EQ(TimestampOf(ga[0]), st.Ts(8000));
    EXPECT_EQ(TimestampOf(ga[1]), st.Ts(8160));
}

TEST(RtpDelivery, SequenceNumberWraps) {
    SessionFixture f;
    f.addStream(CODEC_PCMA, CODEC_TYPE_AUDIO, 8000, 1);
    Viewer& v = f.addUdpViewer("PCMA");
    // The counter where the wire's 16 bits, counted from the stream's
    // random start, are about to wrap.
    v.stream->seqNo = int32_t(uint16_t(65534 - StartOf(f.session(), "PCMA").seqBase));
    // At 1438 payload bytes per packet this splits into 1438, 1438 and 124, enough to cross the
    // wrap within one call.
    std::vector<uint8_t> audio = Pattern(3000);  // three packets
    ASSERT_EQ(RTPSendG711AData(f.handle(), audio.data(), 3000, nullptr, 0, 0, 0, 0, 0, nullptr, 0),
              0);
    auto got = DrainDatagrams(v.peer);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(SeqOf(got[0]), 65535);
    EXPECT_EQ(SeqOf(got[1]), 0);
    EXPECT_EQ(SeqOf(got[2]), 1);
    EXPECT_EQ(got[2].size(), 12u + 124u);
}

TEST(RtpDelivery, Filters) {
    enum Who { kNone, kTarget, kAll };
    // Each row changes one condition of the target viewer or of the call, while a second UDP
    // viewer and a TCP viewer stay in the playing state. This tells a filter that skips one viewer
    // from one that stops the whole delivery.
    struct Case {
        const char* name;
        int targetState;
        bool thirdParty;
        bool onlyTarget;   // ClientHandle = the target
        bool unknownOnly;  // ClientHandle = an address that is no client
        bool targetGets, otherGets;
    } cases[] = {
        {"playing", STATE_PLAYING, false, false, false, true, true},
        {"ready_not_playing", STATE_READY, false, false, false, false, true},
        {"paused", STATE_PAUSED, false, false, false, false, true},
        {"third_party_addressed", STATE_PLAYING, true, false, false, true, true},
        {"client_handle_alone", STATE_PLAYING, false, true, false, true, false},
        {"unknown_client_handle", STATE_PLAYING, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
        Viewer& target = f.addUdpViewer("PCMU", c.targetState, c.thirdParty);
        Viewer& other = f.addUdpViewer("PCMU");
        Viewer& tcp = f.addTcpViewer("PCMU", 0, STATE_PLAYING);
        // Serves only as an address that is not in the session's client list. The call still
        // returns 0, because naming an unknown client means that nobody matches, not that the
        // arguments are bad.
        RTSPClient bogus{};
        RTSPClient* only = c.onlyTarget ? target.client : c.unknownOnly ? &bogus : nullptr;
        std::vector<uint8_t> audio = Pattern(160);
        ASSERT_EQ(SendPcmu(f, audio, 90000, only), 0);
        EXPECT_EQ(DrainDatagrams(target.peer).size(), c.targetGets ? 1u : 0u);
        EXPECT_EQ(DrainDatagrams(other.peer).size(), c.otherGets ? 1u : 0u);
        // the TCP viewer gets its own pass unless the call names another client
        EXPECT_EQ(SplitInterleaved(DrainStream(tcp.peer)).size(), only ? 0u : 1u);
        // a viewer that was not served keeps its counter
        EXPECT_EQ(target.stream->seqNo, c.targetGets ? 1 : 0);
    }
}

// Viewers are matched by the encoding they set up, so a session with several streams does not leak
// audio into a video viewer's socket.
TEST(RtpDelivery, OtherStreamsAreNotServed) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    Viewer& video = f.addUdpViewer("H264");
    Viewer& audio = f.addUdpViewer("PCMU");
    ASSERT_EQ(SendPcmu(f, Pattern(160)), 0);
    EXPECT_TRUE(DrainDatagrams(video.peer).empty());
    EXPECT_EQ(DrainDatagrams(audio.peer).size(), 1u);
}

TEST(RtpDelivery, MulticastSendsOneCopy) {
    SessionOptions o;
    o.multicastIp = "239.255.0.1";  // only the flag: the viewers' sockets lead to loopback
    SessionFixture f(o);
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    // Added first and not playing, so the single copy has to pass over it and go out through the
    // first playing viewer, not simply through the first in the list.
    Viewer& ready = f.addUdpViewer("PCMU", STATE_READY);
    Viewer& first = f.addUdpViewer("PCMU");
    Viewer& second = f.addUdpViewer("PCMU");
    Viewer& third = f.addUdpViewer("PCMU");
    ASSERT_EQ(SendPcmu(f, Pattern(160)), 0);
    EXPECT_TRUE(DrainDatagrams(ready.peer).empty());
    EXPECT_EQ(DrainDatagrams(first.peer).size(), 1u);
    EXPECT_TRUE(DrainDatagrams(second.peer).empty());
    EXPECT_TRUE(DrainDatagrams(third.peer).empty());
}

TEST(RtpDelivery, InterleavedFraming) {
    SessionFixture f;
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    Viewer& v = f.addTcpViewer("H264", 6);
    const streamtest::Start st = StartOf(f.session(), "H264");
    std::vector<uint8_t> nal = Nal(20000, 0x65);  // three FU-A fragments at tcpMtu 8192
    ASSERT_EQ(RTPSendH264Data(f.handle(), nal.data(), int32_t(nal.size()), nullptr, 0, 0, 3600, 0,
                              0, nullptr, 0, 1),
              0);
    auto frames = SplitInterleaved(DrainStream(v.peer));
    ASSERT_EQ(frames.size(), 3u);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& fr = frames[i];
        ASSERT_FALSE(fr.empty());
        EXPECT_EQ(fr[1], 6);
        EXPECT_LE(fr.size() - 4, 8192u);
        // Four bytes of interleaving precede the RTP packet: '$', the channel and a 16-bit length.
        // The size check above leaves them out, since tcpMtu limits the RTP packet alone.
        std::vector<uint8_t> rtp(fr.begin() + 4, fr.end());
        EXPECT_EQ(SeqOf(rtp), st.Seq(uint32_t(i + 1)));
        EXPECT_EQ(SsrcOf(rtp), v.stream->ssrc);
        EXPECT_EQ(TimestampOf(rtp), st.Ts(3600));
        EXPECT_EQ((rtp[1] & 0x80) != 0, i == 2);
        // Drops the 12-byte RTP header and the two FU-A bytes, leaving pure NAL content. The
        // comparison below starts at offset 5 for the same reason: the start code and the NAL
        // header byte do not travel as payload.
        joined.insert(joined.end(), rtp.begin() + 14, rtp.end());
    }
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), nal.begin() + 5, nal.end()));
}

TEST(RtpDelivery, RtpSendDataWritesPrefixAndViewerFields) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    Viewer& udp = f.addUdpViewer("PCMU");
    Viewer& tcp = f.addTcpViewer("PCMU", 2);
    // The four spare bytes in front leave room for the interleaving prefix. A TCP call passes all
    // 16 with the RTP header at offset 4, and a UDP call passes a 12-byte header at offset 0.
    uint8_t buf[4 + 12];
    std::vector<uint8_t> payload = Pattern(50);
    // The stamp is wider than the field, so only its low 32 bits, 0x02030405, reach the header.
    GenerateRTPCommonPacketHeader(buf + 4, 0x0102030405ull, 1, 0, 0);
    // The second-to-last argument selects the transport: 1 serves the TCP viewer, 0 the UDP
    // viewer, and 7 matches neither yet still returns 0.
    ASSERT_EQ(RTPSendData(buf, 16, "PCMU", f.session(), 0, payload.data(), 50, nullptr, 1, nullptr),
              0);
    GenerateRTPCommonPacketHeader(buf, 0x0102030405ull, 1, 0, 0);
    ASSERT_EQ(RTPSendData(buf, 12, "PCMU", f.session(), 0, payload.data(), 50, nullptr, 0, nullptr),
              0);
    ASSERT_EQ(RTPSendData(buf, 12, "PCMU", f.session(), 0, payload.data(), 50, nullptr, 7, nullptr),
              0);

    const streamtest::Start st = StartOf(f.session(), "PCMU");
    std::vector<uint8_t> stream = DrainStream(tcp.peer);
    ASSERT_EQ(stream.size(), 4u + 12 + 50);
    // The prefix carries the viewer's channel, 2, and the length of what follows: 12 + 50 = 62.
    EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 4),
              (std::vector<uint8_t>{'$', 2, 0, 62}));
    std::vector<uint8_t> rtp(stream.begin() + 4, stream.end());
    EXPECT_EQ(std::vector<uint8_t>(rtp.begin(), rtp.begin() + 2),
              (std::vector<uint8_t>{0x80, 0x80}));
    EXPECT_EQ(SeqOf(rtp), st.Seq(1));
    EXPECT_EQ(TimestampOf(rtp), st.Ts(0x02030405));
    // The caller's header keeps its own time stamp.
    EXPECT_EQ(TimestampOf(std::vector<uint8_t>(buf, buf + 12)), 0x02030405u);
    EXPECT_EQ(SsrcOf(rtp), tcp.stream->ssrc);
    auto dgrams = DrainDatagrams(udp.peer);
    ASSERT_EQ(dgrams.size(), 1u);  // transport 7 served nobody
    // Both viewers are at packet 1, since each one's counter moves only with its own pass.
    EXPECT_EQ(SeqOf(dgrams[0]), st.Seq(1));
    EXPECT_EQ(dgrams[0].size(), 62u);

    // With neither a stream nor a viewer in the session the call fails, unlike the unmatched
    // transport above.
    SessionFixture empty;
    EXPECT_EQ(
        RTPSendData(buf, 12, "PCMU", empty.session(), 0, payload.data(), 50, nullptr, 0, nullptr),
        -1);
}

TEST(RtpDelivery, ZeroCopyFromFile) {
    SessionFixture f;
    f.addStream(CODEC_MP2T, CODEC_TYPE_MP2T, 90000);
    Viewer& udp = f.addUdpViewer("MP2T");
    Viewer& tcp = f.addTcpViewer("MP2T", 0);
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The media begins 100 bytes into the file, so a sender that ignored the distance between data
    // and mapping base would deliver the wrong bytes and fail the comparison.
    std::vector<uint8_t> content = Pattern(100 + 14 * 188, 3);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
    // The stream buffer must reach the file before the descriptor and the mapping are used, or
    // both could see a shorter file.
    fflush(file);
    int fd = fileno(file);
    void* map = mmap(nullptr, content.size(), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    const uint8_t* base = static_cast<const uint8_t*>(map);
    ASSERT_EQ(
        RTPSendMP2TData(f.handle(), base + 100, 14 * 188, nullptr, 0, 0, 9000, 0, fd, base, 0), 0);
    auto dgrams = DrainDatagrams(udp.peer);
    // Transport packets are not cut: seven make 1316 bytes and fit the 1438 available, eight would
    // make 1504. The fourteen therefore need two datagrams.
    ASSERT_EQ(dgrams.size(), 2u);
    auto frames = SplitInterleaved(DrainStream(tcp.peer));
    ASSERT_EQ(frames.size(), 1u);  // tcpMtu 8192 holds all 14 transport packets
    std::vector<uint8_t> udpJoined;
    for (auto& d : dgrams) udpJoined.insert(udpJoined.end(), d.begin() + 12, d.end());
    std::vector<uint8_t> expected(content.begin() + 100, content.end());
    EXPECT_EQ(udpJoined, expected);
    // Skips the 4-byte interleaving prefix and the 12-byte RTP header.
    EXPECT_EQ(std::vector<uint8_t>(frames[0].begin() + 16, frames[0].end()), expected);
    EXPECT_EQ(SeqOf(dgrams[1]), StartOf(f.session(), "MP2T").Seq(2));
    munmap(map, content.size());
    fclose(file);
}

TEST(RtpDelivery, FullViewerKeepsItsPacketWholeAndOthersAreServed) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    Viewer& stuck = f.addTcpViewer("PCMU", 0);
    Viewer& fine = f.addTcpViewer("PCMU", 0);
    // Fill the stuck viewer's connection until it takes nothing more.
    std::vector<uint8_t> filler(4096, 0);
    size_t filled = 0;
    for (int rounds = 0; rounds < 10000; ++rounds) {
        // Writes to the server's end of the connection directly, without waiting, so the loop ends
        // when the socket buffers are full. A short write is possible, hence the byte count and
        // not a number of rounds.
        ssize_t n = send(stuck.client->sock, filler.data(), filler.size(), MSG_DONTWAIT);
        if (n <= 0) break;
        filled += size_t(n);
    }
    ASSERT_EQ(SendPcmu(f, Pattern(160)), 0);
    // The packet counts as sent although it could not leave yet, and the call above reports
    // success, so one slow viewer does not turn into an error for the rest.
    EXPECT_EQ(stuck.stream->seqNo, 1);
    auto frames = SplitInterleaved(DrainStream(fine.peer));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 4u + 172);
    // The packet waited for the stuck viewer and follows the filler whole
    // once the viewer reads.
    std::vector<uint8_t> backlog;
    // The waiting packet can only move once reading frees space, so the data comes in portions. Up
    // to 50 polls of 100 ms bound the wait, and 176 is the packet with its 4-byte prefix.
    for (int polls = 0; polls < 50 && backlog.size() < filled + 176; ++polls) {
        pollfd p{stuck.peer, POLLIN, 0};
        if (poll(&p, 1, 100) == 1) {
            std::vector<uint8_t> more = DrainStream(stuck.peer);
            backlog.insert(backlog.end(), more.begin(), more.end());
        }
    }
    // Exact equality rules out a lost, cut or repeated packet, and SplitInterleaved then has to
    // find one whole frame right behind the filler.
    ASSERT_EQ(backlog.size(), filled + 176);
    auto late =
        SplitInterleaved(std::vector<uint8_t>(backlog.begin() + long(filled), backlog.end()));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(SeqOf(std::vector<uint8_t>(late[0].begin() + 4, late[0].end())),
              StartOf(f.session(), "PCMU").Seq(1));
}

TEST(RtpSendFunctions, RefusedCalls) {
    SessionFixture f;
    f.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    f.addUdpViewer("PCMU");
    // This session has a viewer but no stream, and the next has a stream but no viewer, so that
    // each of the two error codes is reached separately.
    SessionFixture noStreams;
    noStreams.addUdpViewer("PCMU");
    SessionFixture noClients;
    noClients.addStream(CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1);
    std::vector<uint8_t> audio = Pattern(160);
    // Longer than the largest extension size in the table, so that the oversized rows fail by
    // their size and not by reading past the buffer.
    std::vector<uint8_t> ext(1500, 1);
    // The extension limits follow from a UDP MTU of 1450. 1438 is the MTU less 12. 1437 passes
    // that check, but with the 4-byte extension header nothing is left for payload. 1200 leaves
    // 1450 - 16 - 1200 = 234 bytes, enough for the 160 of audio.
    struct Case {
        const char* name;
        intptr_t session;
        const uint8_t* data;
        int32_t length;
        const uint8_t* ext;
        int32_t extSize;
        uint16_t extType;
        int32_t rc;
    } cases[] = {
        {"unknown_session", 12345, audio.data(), 160, nullptr, 0, 0, RTSP_ERR_INVALID_ARGUMENT},
        {"null_buffer", f.handle(), nullptr, 160, nullptr, 0, 0, RTSP_ERR_INVALID_ARGUMENT},
        {"zero_length", f.handle(), audio.data(), 0, nullptr, 0, 0, RTSP_ERR_INVALID_ARGUMENT},
        {"extension_size_without_data", f.handle(), audio.data(), 160, nullptr, 4, 1,
         RTSP_ERR_INVALID_ARGUMENT},
        {"extension_type_zero", f.handle(), audio.data(), 160, ext.data(), 4, 0,
         RTSP_ERR_INVALID_ARGUMENT},
        {"extension_empty", f.handle(), audio.data(), 160, ext.data(), 0, 1,
         RTSP_ERR_INVALID_ARGUMENT},
        {"extension_udp_mtu_minus_12", f.handle(), audio.data(), 160, ext.data(), 1438, 1,
         RTSP_ERR_INVALID_ARGUMENT},
        // one byte less is accepted by the checks, but leaves no payload room
        {"extension_without_payload_room", f.handle(), audio.data(), 160, ext.data(), 1437, 1,
         RTSP_ERR_INVALID_ARGUMENT},
        {"extension_fits", f.handle(), audio.data(), 160, ext.data(), 1200, 1, 0},
        {"no_stream", noStreams.handle(), audio.data(), 160, nullptr, 0, 0, RTP_ERR_NO_STREAM},
        {"no_client", noClients.handle(), audio.data(), 160, nullptr, 0, 0, RTP_ERR_NO_CLIENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RTPSendG711UData(c.session, c.data, c.length, c.ext, c.extSize, c.extType, 0, 0,
                                   0, nullptr, 0),
                  c.rc);
    }
    // codec not added
    EXPECT_EQ(RTPSendAACData(f.handle(), audio.data(), 160, nullptr, 0, 0, 0, 0, 0, nullptr, 0),
              RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTPSendH264Data(f.handle(), audio.data(), 160, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 1),
              RTSP_ERR_INVALID_ARGUMENT);
}

TEST(RtpSendFunctions, CodecResultsAndTimestamps) {
    SessionFixture f;
    f.addStream(CODEC_H264, CODEC_TYPE_VIDEO, 90000);
    f.addStream(CODEC_MP4V, CODEC_TYPE_VIDEO, 90000);
    f.addStream(CODEC_G726, CODEC_TYPE_AUDIO, 24000, 1);
    f.addStream(CODEC_AAC, CODEC_TYPE_AUDIO, 44100, 2);
    f.addStream(CODEC_L16, CODEC_TYPE_AUDIO, 48000, 2);
    Viewer& h264 = f.addUdpViewer("H264");
    Viewer& mp4 = f.addUdpViewer("MP4V-ES");
    Viewer& mp4tcp = f.addTcpViewer("MP4V-ES", 2);
    Viewer& g726 = f.addUdpViewer("G726-24");
    Viewer& aac = f.addUdpViewer("mpeg4-generic");
    Viewer& l16 = f.addUdpViewer("L16");
    // A start code with no NAL unit behind it, which has an error code of its own.
    std::vector<uint8_t> four = {0, 0, 0, 1};
    EXPECT_EQ(RTPSendH264Data(f.handle(), four.data(), 4, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 1),
              RTP_ERR_NAL_TOO_SHORT);
    std::vector<uint8_t> frame = Pattern(2000);
    // MPEG-4 video takes its time in NTP form, seconds in the high word and a fraction in the low
    // one, unlike the other calls here. This value is 1.5 seconds, or 135000 ticks at 90 kHz.
    uint64_t ntp = (1ull << 32) | (1ull << 31);
    EXPECT_EQ(RTPSendMPEG4VData(f.handle(), frame.data(), 2000, nullptr, 0, 0, ntp, 0, 0, nullptr),
              0);
    EXPECT_EQ(
        RTPSendG726Data(f.handle(), frame.data(), 120, nullptr, 0, 0, 90000, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(RTPSendAACData(f.handle(), frame.data(), 300, nullptr, 0, 0, 90000, 0, 0, nullptr, 0),
              0);
    // 180 × 48000 / 90000 = 96, the stamp expected below.
    EXPECT_EQ(RTPSendPCMData(f.handle(), frame.data(), 192, nullptr, 0, 0, 180, 0, 0, nullptr, 0),
              0);
    EXPECT_TRUE(DrainDatagrams(h264.peer).empty());
    auto m = DrainDatagrams(mp4.peer);
    // 2000 bytes split into 1438 and 562, and both packets carry the stamp of the one frame.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(TimestampOf(m[0]), StartOf(f.session(), "MP4V-ES").Ts(135000));
    EXPECT_EQ(TimestampOf(m[1]), StartOf(f.session(), "MP4V-ES").Ts(135000));
    auto mt = SplitInterleaved(DrainStream(mp4tcp.peer));
    ASSERT_EQ(mt.size(), 1u);  // the TCP viewer gets the frame too, in one packet at tcpMtu 8192
    EXPECT_EQ(mt[0].size(), 4u + 12 + 2000);
    auto g = DrainDatagrams(g726.peer);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(TimestampOf(g[0]), StartOf(f.session(), "G726-24").Ts(8000));
    EXPECT_EQ(g[0][1], 0x80 | 100);
    auto a = DrainDatagrams(aac.peer);
    ASSERT_EQ(a.size(), 1u);
    // 90000 at 90 kHz is one second: 44100 ticks.
    EXPECT_EQ(TimestampOf(a[0]), StartOf(f.session(), "mpeg4-generic").Ts(44100));
    auto l = DrainDatagrams(l16.peer);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(TimestampOf(l[0]), StartOf(f.session(), "L16").Ts(96));
    EXPECT_EQ(l[0][1], 0x80 | 10);
    // A successful send records the stream's first send time. H.264 is left out because its only
    // call was refused.
    for (RTSPStream* st = f.session()->streamList; st; st = st->next) {
        if (strcmp(st->encodingName, "H264") != 0) {
            EXPECT_NE(st->firstSendClock, 0) << st->encodingName;
        }
    }
}

TEST(RtpSessionLimits, MtuAboveSixteenBitsRefusedAtCreation) {
    SessionFixture f;  // provides a listed server record
    struct Case {
        // 65535 is the largest value accepted, as the RTP-over-TCP length field has 16 bits. Zero
        // is accepted for both, and each limit is tried alone so that one check cannot hide the
        // other.
        int udpMtu, tcpMtu;
        bool accepted;
    } cases[] = {{65535, 65535, true}, {65536, 0, false}, {0, 65536, false}, {0, 0, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.udpMtu << "/" << c.tcpMtu);
        int32_t err = 0;
        // Each case gets its own session name, so a creation cannot fail because of a name used
        // before.
        std::string name = "mtu-limit-" + std::to_string(n++);
        intptr_t h =
            RTSPSessionCreate(reinterpret_cast<intptr_t>(f.server()), name.c_str(), nullptr, 0,
                              c.udpMtu, c.tcpMtu, 0, 0, &err, nullptr, nullptr, 0);
        EXPECT_EQ(h != -1, c.accepted);
        if (h != -1) {
            EXPECT_EQ(RTSPSessionDestroy(h), 0);
        } else {
            EXPECT_EQ(err, RTSP_ERR_INVALID_ARGUMENT);
        }
    }
}

TEST(RtpSendFunctions, RefusalsLeaveNothingSent) {
    SessionOptions o;
    // 100 - 12 = 88 bytes of room, less than one 188-byte transport packet, which may not be cut.
    o.tcpMtu = 100;  // room for audio, not for whole transport packets
    SessionFixture f(o);
    f.addStream(CODEC_MP2T, CODEC_TYPE_MP2T, 90000);
    Viewer& udp = f.addUdpViewer("MP2T");
    f.addTcpViewer("MP2T", 0);
    std::vector<uint8_t> ts = Pattern(7 * 188);
    EXPECT_EQ(RTPSendMP2TData(f.handle(), ts.data(), 7 * 188, nullptr, 0, 0, 0, 0, 0, nullptr, 0),
              RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(DrainDatagrams(udp.peer).empty());  // the UDP pass did not go first
    // The unchanged counter shows that the refusal came before any viewer was touched. If the UDP
    // pass had run first, the caller would get an error for data that some viewers had already
    // received, and a retry would send it twice.
    EXPECT_EQ(udp.stream->seqNo, 0);
}

}  // namespace
