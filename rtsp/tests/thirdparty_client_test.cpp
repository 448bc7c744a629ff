// Receivers added by the application: RTP reaches a plain UDP socket on
// 127.0.0.1, refusals carry their codes, and removal (explicit or by the
// session's destroy) releases the client and its socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "conn_fixture.h"
#include "stream_start.h"

using namespace conntest;

namespace {

// One received datagram with its sender's port in host byte order, so that a test can compare it
// directly with the stream's serverPort.
struct Datagram {
    std::vector<uint8_t> bytes;
    uint16_t fromPort = 0;
};

// A UDP receiver on 127.0.0.1 at a port the kernel chose.
class Receiver {
public:
    Receiver() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves sin_port at 0, which asks the kernel for a free port.
        // getsockname has to come after the bind to learn which one it gave.
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Receiver() { close(fd_); }
    int port() const { return port_; }
    // Datagrams until none arrives for timeoutMs.
    std::vector<Datagram> Receive(int timeoutMs = 500) {
        std::vector<Datagram> got;
        pollfd p{fd_, POLLIN, 0};
        // The wait starts anew after each datagram, so even a call that got what it expected goes
        // on listening for one quiet timeoutMs. That is how a surplus datagram shows up in the
        // count.
        while (poll(&p, 1, timeoutMs) == 1) {
            uint8_t buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            got.push_back({std::vector<uint8_t>(buf, buf + n), ntohs(from.sin_port)});
        }
        return got;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Big-endian bytes 2 and 3 of the RTP header: 0x12, 0x34 gives 0x1234. The caller checks the
// packet's length first.
uint16_t Seq(const std::vector<uint8_t>& rtp) {
    return uint16_t(rtp[2] << 8 | rtp[3]);
}
// Big-endian 32-bit field at byte `at`, which needs at + 3 to be inside the packet. Each byte is
// widened before its shift, because a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t Word(const std::vector<uint8_t>& rtp, size_t at) {
    return uint32_t(rtp[at]) << 24 | uint32_t(rtp[at + 1]) << 16 | uint32_t(rtp[at + 2]) << 8 |
           rtp[at + 3];
}

// One small NAL unit (fits one packet) behind a start code.
std::vector<uint8_t> SmallNal(uint8_t header) {
    std::vector<uint8_t> nal = {0, 0, 0, 1, header};
    // With the start code and header this makes 205 bytes. The values wrap at 256 (i = 86 gives
    // 258, stored as 2) and are zero only at i = 0, so no second start code appears inside.
    for (int i = 0; i < 200; ++i) nal.push_back(uint8_t(i * 3));
    return nal;
}

// Passes the library's result on unchanged: the tests expect 0 while a receiver is there and
// RTP_ERR_NO_CLIENT once the last one is gone.
int32_t SendNal(RTSPSession* s, const std::vector<uint8_t>& nal, uint64_t ts) {
    return RTPSendH264Data(reinterpret_cast<intptr_t>(s), nal.data(), int32_t(nal.size()), nullptr,
                           0, 0, ts, 0, 0, nullptr, 0, 1);
}

// Walks the list itself under its lock instead of trusting clientCount, so that tests can check
// the two against each other. The session must still exist.
int ClientsOf(RTSPSession* s) {
    MutexLock(&s->clientListLock);
    int n = 0;
    for (RTSPClient* c = s->clientList; c; c = c->next) ++n;
    MutexUnlock(&s->clientListLock);
    return n;
}

// Tries to bind the port on every local address, which fails while another socket holds it on any
// of them. The probe closes its own socket, so asking does not keep the port taken.
bool PortFree(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class ThirdPartyClient : public ConnFixture {};

TEST_F(ThirdPartyClient, ReceiverGetsTheStreamFromItsOwnPort) {
    RTSPSession* s = AddSession("tp", {});
    // Taken before the add, so that the later checks measure the change this one receiver makes.
    const int32_t udpBefore = s->udpClientCount;
    Receiver rx;
    int32_t code = 0;
    intptr_t h = AddThirdPartyClient(reinterpret_cast<intptr_t>(s), "127.0.0.1", rx.port(),
                                     CODEC_H264, &code);
    ASSERT_NE(h, -1) << code;
    // The handle is the client's address, so the test can look inside. The ASSERT above must come
    // first, since -1 is no address to read.
    auto* c = reinterpret_cast<RTSPClient*>(h);
    EXPECT_EQ(c->state, STATE_PLAYING);
    EXPECT_EQ(c->thread, pthread_t(0));
    ASSERT_NE(c->streams, nullptr);
    EXPECT_EQ(c->streams->next, nullptr);
    EXPECT_STREQ(c->streams->encodingName, s->streamList->encodingName);
    EXPECT_EQ(c->streams->clientPort, rx.port());
    EXPECT_EQ(c->streams->rtcpStreamHandle, nullptr);
    EXPECT_EQ(s->clientCount, 1);
    EXPECT_EQ(s->udpClientCount, udpBefore + 1);

    const std::vector<uint64_t> stamps = {90000, 93000, 96000};
    for (uint64_t ts : stamps) ASSERT_EQ(SendNal(s, SmallNal(0x65), ts), 0);
    std::vector<Datagram> got = rx.Receive();
    // Must stop the test on a mismatch: the loop below indexes stamps by the number of datagrams
    // received. Each NAL unit is small enough for one packet, hence equal counts.
    ASSERT_EQ(got.size(), stamps.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const auto& p = got[i].bytes;
        // 12 bytes is the fixed RTP header; the reads below go up to byte 11.
        ASSERT_GE(p.size(), 12u);
        // Version 2 with no padding, no extension and no contributing sources.
        EXPECT_EQ(p[0], 0x80);
        // The top bit is the marker, which is not part of the payload type.
        EXPECT_EQ(p[1] & 0x7f, s->streamList->payloadType);
        const streamtest::Start st = streamtest::StartOf(s, "H264");
        // Packets count from 1, so i = 0 expects seqBase + 1. The sum wraps at 16 bits: a base of
        // 65535 makes the first packet 0.
        EXPECT_EQ(Seq(p), st.Seq(uint32_t(i + 1)));
        EXPECT_EQ(Word(p, 4), st.Ts(stamps[i]));
        EXPECT_EQ(Word(p, 8), c->streams->ssrc);
        EXPECT_EQ(got[i].fromPort, c->streams->serverPort);
    }

    // The client ends here, so c is not read again and the checks below go through the session.
    EXPECT_EQ(DelThirdPartyClient(h), 0);
    EXPECT_EQ(ClientsOf(s), 0);
    EXPECT_EQ(s->clientCount, 0);
    EXPECT_EQ(s->udpClientCount, udpBefore);
    EXPECT_EQ(SendNal(s, SmallNal(0x65), 99000), RTP_ERR_NO_CLIENT) << "nobody left to send to";
    EXPECT_TRUE(rx.Receive(200).empty());
}

TEST_F(ThirdPartyClient, RefusalsStoreTheirCodeAndAddNothing) {
    RTSPSession* s = AddSession("tp", {});  // H.264 only
    const intptr_t sh = reinterpret_cast<intptr_t>(s);
    // A real address that belongs to no session, so the refusal has to come from looking the
    // handle up, not from its sign or from zero.
    int notASession = 0;
    struct Case {
        const char* what;
        intptr_t session;
        // The longest dotted IPv4 address has 15 characters; the "too long" case has 16.
        const char* ip;
        int32_t port;
        int32_t codec;
        int32_t code;
    } cases[] = {
        {"no address", sh, nullptr, 5004, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"address too long", sh, "127.000.000.0001", 5004, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"not an address", sh, "localhost", 5004, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"session 0", 0, "127.0.0.1", 5004, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"negative session", -4, "127.0.0.1", 5004, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"unknown session", reinterpret_cast<intptr_t>(&notASession), "127.0.0.1", 5004, CODEC_H264,
         RTSP_ERR_INVALID_ARGUMENT},
        {"port 0", sh, "127.0.0.1", 0, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"port above 65535", sh, "127.0.0.1", 65536, CODEC_H264, RTSP_ERR_INVALID_ARGUMENT},
        {"codec 99", sh, "127.0.0.1", 5004, 99, RTSP_ERR_INVALID_ARGUMENT},
        {"codec 301", sh, "127.0.0.1", 5004, 301, RTSP_ERR_INVALID_ARGUMENT},
        {"codec not in session", sh, "127.0.0.1", 5004, CODEC_PCMA, RTSP_ERR_UNLOCK},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a code left by the previous one cannot pass for this one's.
        int32_t code = 0;
        EXPECT_EQ(AddThirdPartyClient(c.session, c.ip, c.port, c.codec, &code), -1) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        // The code pointer is optional: the same refusal must come back without one.
        EXPECT_EQ(AddThirdPartyClient(c.session, c.ip, c.port, c.codec, nullptr), -1) << c.what;
    }
    EXPECT_EQ(ClientsOf(s), 0);
    EXPECT_EQ(s->clientCount, 0);
    EXPECT_EQ(s->udpClientCount, 0);
}

TEST_F(ThirdPartyClient, DeleteRefusesWhatIsNotALiveThirdPartyClient) {
    RTSPSession* s = AddSession("tp", {});
    Receiver rx;
    intptr_t h = AddThirdPartyClient(reinterpret_cast<intptr_t>(s), "127.0.0.1", rx.port(),
                                     CODEC_H264, nullptr);
    ASSERT_NE(h, -1);
    // Zero and negative handles are bad arguments; a positive one that matches no removable client
    // gets -1 instead.
    EXPECT_EQ(DelThirdPartyClient(0), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DelThirdPartyClient(-7), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DelThirdPartyClient(h), 0);
    EXPECT_EQ(DelThirdPartyClient(h), -1) << "second delete of the same handle";

    // A viewer with its own connection thread is not the application's to remove.
    RawClient viewer(port);
    ASSERT_TRUE(viewer.connected());
    ASSERT_EQ(viewer.Request("DESCRIBE", Url("tp"), "Accept: application/sdp\r\n").status, 200);
    intptr_t rtspClient = 0;
    // The receiver is already gone, so the first client in the list is the viewer. An empty list
    // would leave rtspClient at 0, which the ASSERT catches.
    WithFirstClient(s, [&](RTSPClient* c) { rtspClient = reinterpret_cast<intptr_t>(c); });
    ASSERT_NE(rtspClient, 0);
    EXPECT_EQ(DelThirdPartyClient(rtspClient), -1);
    EXPECT_EQ(viewer.Request("OPTIONS", Url("tp")).status, 200) << "the viewer still works";
}

// Removed first, or left for the session's destroy: either way the
// destroy succeeds and the client's RTP port is released.
TEST_F(ThirdPartyClient, SessionDestroyWithAndWithoutRemovalFirst) {
    for (bool removeFirst : {true, false}) {
        RTSPSession* s = AddSession(removeFirst ? "removed" : "left", {});
        Receiver rx;
        intptr_t h = AddThirdPartyClient(reinterpret_cast<intptr_t>(s), "127.0.0.1", rx.port(),
                                         CODEC_H264, nullptr);
        ASSERT_NE(h, -1);
        // Read while the client is alive, since its streams cannot be asked after the removal.
        const int rtpPort = reinterpret_cast<RTSPClient*>(h)->streams->serverPort;
        // Shows that the probe does see the port as taken, without which the PortFree check after
        // the destroy would prove nothing.
        EXPECT_FALSE(PortFree(rtpPort));
        if (removeFirst) {
            EXPECT_EQ(DelThirdPartyClient(h), 0);
        }
        EXPECT_EQ(RTSPSessionDestroy(reinterpret_cast<intptr_t>(s)), 0) << removeFirst;
        EXPECT_TRUE(PortFree(rtpPort)) << removeFirst;
        EXPECT_EQ(DelThirdPartyClient(h), -1) << "gone with its session";
    }
}

// Receivers of one session are added and removed while viewers of another
// come and go on their own threads: finding a receiver by its handle must
// not read the other session's list as it changes (ThreadSanitizer's
// build runs this too).
TEST_F(ThirdPartyClient, RemovalWhileAnotherSessionsViewersComeAndGo) {
    // Listed ahead of the receivers' session, so a walk of the lists meets it first.
    AddSession("busy", {});
    RTSPSession* s = AddSession("tp", {});
    std::atomic<bool> done{false};
    std::thread viewers([&] {
        for (int i = 0; i < 200; ++i) {
            RawClient viewer(port);
            if (viewer.connected()) viewer.Request("OPTIONS", Url("busy"));
        }
        done = true;
    });
    Receiver rx;
    // Runs for as long as the viewers do; the cap bounds the loop if they are slow.
    for (int i = 0; i < 20000 && !done; ++i) {
        const intptr_t h = AddThirdPartyClient(reinterpret_cast<intptr_t>(s), "127.0.0.1",
                                               rx.port(), CODEC_H264, nullptr);
        EXPECT_NE(h, -1);
        // Leaves the loop instead of the test: returning with the viewers thread unjoined would
        // terminate the program.
        if (h == -1) break;
        EXPECT_EQ(DelThirdPartyClient(h), 0);
    }
    viewers.join();
    EXPECT_EQ(ClientsOf(s), 0);
}

// The application removes receivers on one thread while it destroys their
// session on another: each receiver is ended once, by one of the two.
TEST_F(ThirdPartyClient, RemovalRacingTheSessionDestroy) {
    Receiver rx;
    // Repeated because the interleaving of the two threads differs from round to round.
    for (int round = 0; round < 20; ++round) {
        RTSPSession* s = AddSession("raced", {});
        std::vector<intptr_t> handles;
        for (int i = 0; i < 8; ++i) {
            const intptr_t h = AddThirdPartyClient(reinterpret_cast<intptr_t>(s), "127.0.0.1",
                                                   rx.port(), CODEC_H264, nullptr);
            ASSERT_NE(h, -1);
            handles.push_back(h);
        }
        std::thread remover([&] {
            for (intptr_t h : handles) {
                const int32_t result = DelThirdPartyClient(h);
                // 0 when this thread ended the receiver, -1 when the destroy got to it first.
                EXPECT_TRUE(result == 0 || result == -1) << result;
            }
        });
        EXPECT_EQ(RTSPSessionDestroy(reinterpret_cast<intptr_t>(s)), 0) << "round " << round;
        remover.join();
        // Asked only after the join, when both threads are finished: whichever of them ended a
        // receiver, its handle must now be refused.
        for (intptr_t h : handles) EXPECT_EQ(DelThirdPartyClient(h), -1) << "round " << round;
    }
}

}  // namespace
