// RTCP sessions of a client stream, with the client and session built in
// memory and the viewer played by sockets on 127.0.0.1.
#include "rtspserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Binds a UDP socket to the loopback address; port 0 lets the kernel choose. Returns -1 if the
// port is taken, which FreePortPair uses as its test. The caller closes the returned socket.
int BoundUdp(uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// An even port p with p+1 free as well, from the kernel's ephemeral range.
uint16_t FreePortPair() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int s = BoundUdp(0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        close(s);
        // Clears the low bit to get an even port: 40001 becomes 40000, and 40000 stays. RTP uses
        // the even port and RTCP the one above it.
        uint16_t p = ntohs(a.sin_port) & ~1u;
        int t = BoundUdp(uint16_t(p + 1));
        if (t >= 0) {
            // The probe is closed again because the test or the library has to bind the port
            // itself.
            close(t);
            return p;
        }
    }
    // Port 0 tells that no pair was found in 100 attempts.
    return 0;
}

// Gives one datagram from a UDP socket, or the bytes at hand from the interleaved stream. A
// timeout or an error yields an empty vector, so a missing packet fails the caller's size check
// instead of hanging the test.
Bytes Receive(int sock, int timeoutMs = 3000) {
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) {
        return {};
    }
    uint8_t buf[2048];
    ssize_t n = recv(sock, buf, sizeof buf, 0);
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

// Reads four bytes in network order. The caller must have checked that at + 3 lies inside the
// packet.
uint32_t Be32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

// Builds a receiver report in wire format with one 24-byte block per SSRC. The length field is the
// size in 32-bit words minus one: no block gives 1 (8 bytes), one gives 7 (32 bytes), two give 13
// (56 bytes). The count shares its byte with the version and has five bits, so at most 31 blocks
// fit.
Bytes ReceiverReport(uint32_t ssrc, std::vector<uint32_t> blockSsrcs) {
    const uint16_t words = uint16_t(1 + 6 * blockSsrcs.size());
    Bytes p = {uint8_t(0x80 | blockSsrcs.size()),
               201,
               uint8_t(words >> 8),
               uint8_t(words),
               uint8_t(ssrc >> 24),
               uint8_t(ssrc >> 16),
               uint8_t(ssrc >> 8),
               uint8_t(ssrc)};
    for (uint32_t s : blockSsrcs) {
        // After the SSRC come fraction lost 0x20, cumulative loss 5, highest sequence number
        // 0x00010007, jitter 9, last SR 10 and delay since last SR 11. The values differ so that a
        // test notices fields that were swapped.
        const Bytes block = {uint8_t(s >> 24),
                             uint8_t(s >> 16),
                             uint8_t(s >> 8),
                             uint8_t(s),
                             0x20,
                             0,
                             0,
                             5,
                             0,
                             1,
                             0,
                             7,
                             0,
                             0,
                             0,
                             9,
                             0,
                             0,
                             0,
                             10,
                             0,
                             0,
                             0,
                             11};
        p.insert(p.end(), block.begin(), block.end());
    }
    return p;
}

// One server, session, client and client stream; UDP or interleaved.
class RtcpFixture : public ::testing::Test {
protected:
    // Wires the objects by hand, with no RTSP exchange: session to server, client to session and
    // server, and stream and client to each other. The lock needs its own init because no session
    // is created through the library.
    void SetUp() override {
        std::strcpy(server.ipAddress, "127.0.0.1");
        std::strcpy(session.sessionName, "live");
        session.server = &server;
        ASSERT_EQ(MutexInit(&session.clientListLock), 0);
        session.rtcpEnable = 1;
        session.clientList = &client;
        // Allocated here and freed in TearDown through session.streamList; the other objects are
        // members of the fixture.
        auto* s = new RTSPStream{};
        s->streamCodec = CODEC_H264;
        s->codecType = CODEC_TYPE_VIDEO;
        std::strcpy(s->encodingName, "H264");
        s->clockRate = 90000;
        session.streamList = s;
        std::strcpy(client.ipAddress, "127.0.0.1");
        client.session = &session;
        client.server = &server;
        // Zero is a valid descriptor, so the zeroed client has to be marked as having no socket;
        // TearDown closes whatever is not negative. The same holds for rtpSock below.
        client.sock = -1;
        client.streams = &stream;
        stream.client = &client;
        stream.ssrc = 0x5eed1234;
        stream.trackNumber = 1;
        stream.rtpSock = -1;
    }
    // RTCP is stopped first because its session still works with the client, the stream and the
    // sockets released afterwards. The handle stays null in tests where no start succeeded, and
    // the stop is skipped.
    void TearDown() override {
        if (stream.rtcpStreamHandle != nullptr) {
            EXPECT_EQ(RTCPStop(stream.rtcpStreamHandle), 0);
        }
        delete session.streamList;
        MutexDestroy(&session.clientListLock);
        if (viewer >= 0) {
            close(viewer);
        }
        if (peer >= 0) {
            close(peer);
        }
        if (client.sock >= 0) {
            close(client.sock);
        }
    }

    // UDP viewer: RTP on clientPort, RTCP on clientPort + 1.
    RTCPSession* StartUdp() {
        const uint16_t clientPorts = FreePortPair();
        const uint16_t serverPorts = FreePortPair();
        // The viewer's RTCP port is bound before RTCPStart, so a report sent at once already finds
        // its receiver.
        viewer = BoundUdp(uint16_t(clientPorts + 1));
        stream.clientPort = clientPorts;
        stream.serverPort = serverPorts;
        return RTCPStart(&client, &stream);
    }

    // A connected socket pair stands in for the viewer's TCP connection: the library writes to
    // client.sock and the test reads from peer. In this mode clientPort holds the RTP channel, so
    // 2 puts RTCP on channel 3.
    RTCPSession* StartInterleaved() {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        client.sock = pair[0];
        peer = pair[1];
        client.interleaved = 1;
        client.transport = 1;
        stream.clientPort = 2;
        return RTCPStart(&client, &stream);
    }

    // Sends to the server's RTCP port, one above serverPort, from a new socket whose port the
    // kernel picks, so the packet does not come from the viewer's own RTCP port.
    void SendToServer(const Bytes& packet) {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(stream.serverPort + 1));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(s, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        close(s);
    }

    // Reads packets until one arrives or the wait ends; -80 when none.
    int WaitForPacket(RTCPSession* h, uint8_t* out, int32_t& size, uint8_t& type) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // RTCPPacketRecv overwrites size, so the buffer's capacity is kept here and put back
        // before each retry. The polling is needed because the packet is queued by the receive
        // thread at a time the test cannot know.
        const int32_t room = size;
        int r;
        while ((r = RTCPPacketRecv(h, out, &size, &type)) == RTCP_ERR_NO_PACKET &&
               std::chrono::steady_clock::now() < end) {
            size = room;
            usleep(5000);
        }
        return r;
    }

    RTSPServer server{};
    RTSPSession session{};
    RTSPClient client{};
    RTSPClientStream stream{};
    int viewer = -1;
    int peer = -1;
};

TEST_F(RtcpFixture, PeriodicSenderReportsOverUdp) {
    RTCPSession* h = StartUdp();
    ASSERT_NE(h, nullptr);
    ASSERT_GE(h->rxSock, 0);
    ASSERT_EQ(RTCPSendSenderReportPeriodic(h, 100, 0), 0);
    // Counts three packets of 1000 bytes before the reports are read; one more follows each
    // report, so the counts can grow between reports.
    for (int i = 0; i < 3; ++i) {
        UpdateRTCPSenderStatistics(h, 1000);
    }
    uint32_t lastPackets = 0;
    uint64_t lastNtp = 0;
    for (int i = 0; i < 3; ++i) {
        const Bytes sr = Receive(viewer);
        // 28 bytes are the 8 bytes of header and SSRC and 20 of sender information, with no report
        // block. In words minus one that is the 6 checked below.
        ASSERT_EQ(sr.size(), 28u);
        EXPECT_EQ(sr[0], 0x80);
        EXPECT_EQ(sr[1], 200);
        EXPECT_EQ(sr[3], 6);
        EXPECT_EQ(Be32(sr, 4), 0x5eed1234u);
        // Joins NTP seconds and fraction into one 32.32 fixed-point number, so times can be
        // compared and subtracted. Five seconds are then 5 << 32, and 50 ms are (50 << 32) / 1000.
        const uint64_t ntp = (uint64_t(Be32(sr, 8)) << 32) | Be32(sr, 12);
        const uint64_t now = GetNtpTime();
        EXPECT_LE(ntp, now);
        EXPECT_GT(ntp, now - (uint64_t(5) << 32));
        if (i > 0) {
            // The reports are spaced by the period, not sent in a burst.
            EXPECT_GT(ntp - lastNtp, (uint64_t(50) << 32) / 1000);
        }
        EXPECT_GE(Be32(sr, 20), lastPackets);
        // Each update added 1000 bytes, so the octet count must be 1000 times the packet count of
        // the same report; the two may not be taken at different moments.
        EXPECT_EQ(Be32(sr, 24), Be32(sr, 20) * 1000);
        lastPackets = Be32(sr, 20);
        lastNtp = ntp;
        UpdateRTCPSenderStatistics(h, 1000);
    }
    EXPECT_GE(lastPackets, 3u);
    // Period 0 stops the periodic reports. A second stop finds no timer running and gets
    // RTCP_ERR_TIMER.
    EXPECT_EQ(RTCPSendSenderReportPeriodic(h, 0, 0), 0);
    EXPECT_EQ(RTCPSendSenderReportPeriodic(h, 0, 0), RTCP_ERR_TIMER);
}

TEST_F(RtcpFixture, ByeAndReportBlocksFromReceivedReports) {
    RTCPSession* h = StartUdp();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(RTCPSendByePacket(h, "Closing the connection"), 0);
    // The BYE names one source, and its reason is preceded by its length, 22. Header, SSRC, length
    // byte and text make 31 bytes; one zero pads them to 32, which is 8 words and so a length
    // field of 7.
    Bytes expect = {0x81, 203, 0, 7, 0x5e, 0xed, 0x12, 0x34, 22};
    for (const char* c = "Closing the connection"; *c != '\0'; ++c) {
        expect.push_back(uint8_t(*c));
    }
    expect.push_back(0);
    EXPECT_EQ(Receive(viewer), expect);

    // The viewer's RR reaches the receive thread and the queue.
    SendToServer(ReceiverReport(0xabcd0001, {0x5eed1234}));
    uint8_t out[64];
    int32_t size = sizeof out;
    uint8_t type = 0;
    ASSERT_EQ(WaitForPacket(h, out, size, type), 0);
    EXPECT_EQ(type, 201);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(h->lastReportBlock.ssrc, 0x5eed1234u);
    EXPECT_EQ(h->lastReportBlock.cumulativeLost, 5u);
    EXPECT_EQ(h->lastReportBlock.fractionLost, 0x20u);
    // The field starts at zero in the fixture, so a nonzero value shows that a received report
    // counts as a sign of life from the client.
    EXPECT_NE(client.lastRequestTime, 0);

    // From now on every SR carries that block, then the application's.
    RTCPReportBlock mine{};
    mine.ssrc = 0x77;
    mine.fractionLost = 1;
    // The loss count fills the low 24 bits of a word whose top byte is the fraction lost: 1 and
    // 0x010203 go out as 0x01010203, as checked below.
    mine.cumulativeLost = 0x010203;
    ASSERT_EQ(RTCPSendSenderReport(h, 1, &mine), 0);
    const Bytes sr = Receive(viewer);
    // 28 bytes plus two blocks of 24 make 76, or 19 words, hence the length field of 18. The
    // blocks start at offsets 28 and 52, the received one first.
    ASSERT_EQ(sr.size(), 76u);
    EXPECT_EQ(sr[0], 0x82);
    EXPECT_EQ(sr[3], 18);
    EXPECT_EQ(Be32(sr, 28), 0x5eed1234u);
    EXPECT_EQ(Be32(sr, 52), 0x77u);
    EXPECT_EQ(Be32(sr, 56), 0x01010203u);

    // The block count has five bits in the header, so 32 cannot be expressed. A count above zero
    // also needs an array to read from.
    EXPECT_EQ(RTCPSendSenderReport(h, 32, &mine), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPSendSenderReport(h, 2, nullptr), RTSP_ERR_INVALID_ARGUMENT);
}

TEST_F(RtcpFixture, InterleavedClientGetsDollarFrames) {
    RTCPSession* h = StartInterleaved();
    ASSERT_NE(h, nullptr);
    // An interleaved client gets no UDP socket for RTCP; its reports share the RTSP connection.
    EXPECT_EQ(h->rxSock, -1);
    ASSERT_EQ(RTCPSendSenderReport(h, 0, nullptr), 0);
    const Bytes frame = Receive(peer);
    // The 28-byte report behind four framing bytes: '$', the channel and a 16-bit length that
    // leaves the framing out. The packet type therefore stands at index 5, not 1.
    ASSERT_EQ(frame.size(), 32u);
    EXPECT_EQ(frame[0], '$');
    EXPECT_EQ(frame[1], 3);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[3], 28);
    EXPECT_EQ(frame[5], 200);
}

TEST_F(RtcpFixture, QueueKeepsTheNewest33) {
    RTCPSession* h = StartInterleaved();
    ASSERT_NE(h, nullptr);
    // One packet more than the queue holds. The oldest gives way, so SSRC 1 is lost and 2 to 34
    // come out in order.
    for (uint32_t i = 1; i <= 34; ++i) {
        const Bytes rr = ReceiverReport(i, {});
        ASSERT_EQ(AddNewPacket(h, rr.data(), int32_t(rr.size())), 0);
    }
    std::vector<uint32_t> seen;
    uint8_t out[64];
    uint8_t type = 0;
    int32_t size = sizeof out;
    while (RTCPPacketRecv(h, out, &size, &type) == 0) {
        uint32_t ssrc;
        // Copied without swapping bytes: RTCPPacketRecv hands out the packet's fields in host
        // order, unlike the wire format put in.
        std::memcpy(&ssrc, out + 4, 4);
        seen.push_back(ssrc);
        size = sizeof out;
    }
    ASSERT_EQ(seen.size(), 33u);
    EXPECT_EQ(seen.front(), 2u);
    EXPECT_EQ(seen.back(), 34u);
    // An emptied queue takes 33 again, not 34.
    for (uint32_t i = 1; i <= 40; ++i) {
        const Bytes rr = ReceiverReport(i, {});
        ASSERT_EQ(AddNewPacket(h, rr.data(), int32_t(rr.size())), 0);
    }
    int count = 0;
    size = sizeof out;
    while (RTCPPacketRecv(h, out, &size, &type) == 0) {
        ++count;
        size = sizeof out;
    }
    EXPECT_EQ(count, 33);
}

TEST_F(RtcpFixture, ReadingPacketsAndReportBlocks) {
    RTCPSession* h = StartInterleaved();
    ASSERT_NE(h, nullptr);
    uint8_t out[128];
    RTCPReportBlock block{};
    int32_t size = sizeof out;
    uint8_t type = 0;
    EXPECT_EQ(RTCPPacketRecv(h, out, &size, &type), RTCP_ERR_NO_PACKET);
    EXPECT_EQ(RTCPGetNextReportBlock(h, &block), RTCP_ERR_NO_PACKET);

    const Bytes rr = ReceiverReport(0x42, {0x1001, 0x1002});
    ASSERT_EQ(AddNewPacket(h, rr.data(), int32_t(rr.size())), 0);
    const Bytes bye = {0x81, 203, 0, 3, 0, 0, 0, 0x42, 5, 'g', 'o', 'n', 'e', '!', 0, 0};
    ASSERT_EQ(AddNewPacket(h, bye.data(), int32_t(bye.size())), 0);

    EXPECT_EQ(RTCPGetNextReportBlock(h, &block), RTCP_ERR_NO_REPORT_BLOCK);  // not read yet
    // Too small for the 56-byte report. The call puts the needed size into size and leaves the
    // packet queued, so the next call with enough room still gets it.
    size = 20;
    EXPECT_EQ(RTCPPacketRecv(h, out, &size, &type), RTCP_ERR_SMALL_BUFFER);
    EXPECT_EQ(size, 56);
    size = sizeof out;
    ASSERT_EQ(RTCPPacketRecv(h, out, &size, &type), 0);
    EXPECT_EQ(type, 201);
    EXPECT_EQ(size, 56);
    RTCPHeaderWord header;
    std::memcpy(&header, out, 4);
    EXPECT_EQ(header.version, 2);
    EXPECT_EQ(header.count, 2);
    EXPECT_EQ(header.packetType, 201);
    EXPECT_EQ(header.length, 13);
    // Walks the blocks of the packet read last. After the final block the call keeps returning
    // that one, so 0x1002 is expected twice.
    for (uint32_t expect : {0x1001u, 0x1002u, 0x1002u}) {
        ASSERT_EQ(RTCPGetNextReportBlock(h, &block), 0);
        EXPECT_EQ(block.ssrc, expect);
        EXPECT_EQ(block.cumulativeLost, 5u);
        EXPECT_EQ(block.highestSeqNo, 0x10007u);
        EXPECT_EQ(block.dlsr, 11u);
    }

    // The BYE: header, SSRC, pointer to the reason copied behind it.
    size = sizeof out;
    ASSERT_EQ(RTCPPacketRecv(h, out, &size, &type), 0);
    EXPECT_EQ(type, 203);
    RTCPByePacket got;
    std::memcpy(&got, out, sizeof got);
    EXPECT_EQ(got.ssrc, 0x42u);
    EXPECT_EQ(got.header.packetType, 203);
    // The size is still the 16 bytes of the wire packet, although the struct and the reason behind
    // it are laid out differently in the buffer.
    EXPECT_EQ(size, 16);
    // The reason points into the caller's own buffer, so it is valid as long as that buffer is and
    // must not be freed.
    EXPECT_EQ(got.reason, reinterpret_cast<char*>(out) + sizeof(RTCPByePacket));
    EXPECT_STREQ(reinterpret_cast<char*>(out) + sizeof(RTCPByePacket), "gone!");
    // The BYE is now the packet read last and has no report blocks; those of the earlier report
    // are no longer reachable.
    EXPECT_EQ(RTCPGetNextReportBlock(h, &block), RTCP_ERR_NO_REPORT_BLOCK);
    size = sizeof out;
    EXPECT_EQ(RTCPPacketRecv(h, out, &size, &type), RTCP_ERR_NO_PACKET);
}

TEST_F(RtcpFixture, MalformedPacketsAreRefusedAndNotQueued) {
    RTCPSession* h = StartInterleaved();
    ASSERT_NE(h, nullptr);
    // The third entry announces two blocks, but its length of 7 means 32 bytes, room for one. The
    // fourth claims 13, that is 56 bytes, and holds 8.
    const Bytes bad[] = {
        {0x81, 202, 0, 1, 0, 0, 0, 0},  // SDES
        {0x40, 201, 0, 1, 0, 0, 0, 0},  // version 1
        {0x82, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
         0,    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // 2 blocks in room for 1
        {0x81, 201, 0, 13, 0, 0, 0, 1},                         // length beyond the data
    };
    for (const Bytes& b : bad) {
        EXPECT_EQ(AddNewPacket(h, b.data(), int32_t(b.size())), -1);
    }
    uint8_t out[64];
    int32_t size = sizeof out;
    uint8_t type = 0;
    EXPECT_EQ(RTCPPacketRecv(h, out, &size, &type), RTCP_ERR_NO_PACKET);
}

TEST_F(RtcpFixture, UnknownHandlesAndRefusedStarts) {
    // The address of a live object that is no RTCP session: a null check does not catch it, so the
    // calls have to recognise the handles they gave out.
    RTCPSession* bogus = reinterpret_cast<RTCPSession*>(&stream);
    uint8_t out[16];
    int32_t size = sizeof out;
    uint8_t type = 0;
    RTCPReportBlock block{};
    EXPECT_EQ(ValidateRTCPStreamHandle(bogus), -1);
    EXPECT_EQ(RTCPStop(bogus), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPStop(nullptr), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPSendByePacket(bogus, nullptr), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPSendSenderReport(bogus, 0, nullptr), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPSendSenderReportPeriodic(bogus, 100, 0), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPPacketRecv(bogus, out, &size, &type), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTCPGetNextReportBlock(bogus, &block), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(AddNewPacket(bogus, out, 8), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(SRPeriodicSend(bogus), RTSP_ERR_INVALID_ARGUMENT);

    // This stream is not linked to the client, unlike the fixture's own. The starts below fail for
    // a missing client and for a multicast session.
    RTSPClientStream other{};
    EXPECT_EQ(RTCPStart(&client, &other), nullptr);
    EXPECT_EQ(RTCPStart(nullptr, &stream), nullptr);
    session.isMulticast = 1;
    EXPECT_EQ(RTCPStart(&client, &stream), nullptr);
    // A refused start must leave the handle null, since TearDown takes any other value for a
    // running session and stops it.
    EXPECT_EQ(stream.rtcpStreamHandle, nullptr);
}

TEST(RtcpTime, NtpConversion) {
    uint32_t sec = 0;
    uint32_t frac = 0;
    // Half a second is 0.5 * 2^32 = 2147483648 as a fraction, and Unix time 0 lies 2208988800 s
    // after the start of NTP time.
    GetNtpTs(&sec, &frac, 0, 500000);
    EXPECT_EQ(sec, 2208988800u);
    EXPECT_EQ(frac, 2147483648u);
    // 2085978496 + 2208988800 is exactly 2^32, so the seconds come out as 0. The fraction is
    // 999999 * 2^32 / 10^6 with the remainder cut off.
    GetNtpTs(&sec, &frac, 2085978496u, 999999);
    EXPECT_EQ(sec, 0u);  // wraps modulo 2^32 in 2036
    EXPECT_EQ(frac, 4294963001u);
}

}  // namespace
