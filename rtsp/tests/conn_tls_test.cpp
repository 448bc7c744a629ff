// Servers with TLS listeners, driven over 127.0.0.1 by a TLS client:
// media interleaved through the connection, UDP refused (461) unless the
// listener allows it, a storm of handshakes with garbage and silent peers
// among them, a certificate reload while a viewer plays, a stalled viewer
// cut, the tunnel over TLS, and the refusals of the calls.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conn_fixture.h"
#include "tls_test_util.h"

namespace {

using conntest::RawClient;
using conntest::Response;
using tlstest::Certificate;
using tlstest::Client;
using tlstest::Frame;

const char* const kTcpTransport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";

// TLS listeners on a free port (two tries against a port taken meanwhile).
int32_t StartTls(intptr_t server, const Certificate& cert, uint32_t flags, uint16_t& tlsPort,
                 uint16_t* tlsHttpPort = nullptr) {
    RTSPTlsConfig config{};
    config.certificateFile = cert.cert().c_str();
    config.privateKeyFile = cert.key().c_str();
    config.flags = flags;
    int32_t code = RTSP_ERR_BIND;
    for (int attempt = 0; attempt < 5 && code == RTSP_ERR_BIND; ++attempt) {
        tlsPort = conntest::FreeTcpPort();
        if (tlsHttpPort != nullptr) *tlsHttpPort = conntest::FreeTcpPort();
        code = RTSPServerStartTls(server, tlsPort, tlsHttpPort ? *tlsHttpPort : 0, &config);
    }
    return code;
}

// An H.264 IDR picture of `size` bytes after its start code: more than
// one interleaved packet at the default TCP MTU.
std::vector<uint8_t> IdrFrame(size_t size) {
    std::vector<uint8_t> f(4 + size);
    f[3] = 1;
    f[4] = 0x65;
    for (size_t i = 5; i < f.size(); ++i) f[i] = uint8_t(i * 31);
    return f;
}

void SendFrames(RTSPSession* session, int count, size_t size = 20000, int gapMs = 0) {
    const std::vector<uint8_t> frame = IdrFrame(size);
    static uint64_t ts = 0;
    for (int i = 0; i < count; ++i) {
        ts += 3600;
        RTPSendH264Data(reinterpret_cast<intptr_t>(session), frame.data(), int32_t(frame.size()),
                        nullptr, 0, 0, ts, 0, 0, nullptr, 0, 1);
        if (gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

uint16_t SeqOf(const Frame& f) {
    return uint16_t(uint8_t(f.payload[2]) << 8 | uint8_t(f.payload[3]));
}

// RTP packets on channel 0, each in sequence after the one before.
void ExpectRtpInSequence(const std::vector<Frame>& frames, size_t atLeast) {
    ASSERT_GE(frames.size(), atLeast);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].channel, 0) << i;
        ASSERT_GE(frames[i].payload.size(), 12u) << i;
        EXPECT_EQ(uint8_t(frames[i].payload[0]) & 0xC0, 0x80) << i;
        if (i > 0) {
            EXPECT_EQ(uint16_t(SeqOf(frames[i - 1]) + 1), SeqOf(frames[i])) << i;
        }
    }
}

class TlsServer : public conntest::ConnFixture {
protected:
    void SetUp() override {
        ConnFixture::SetUp();
        cert = std::make_unique<Certificate>("first.test");
        ASSERT_EQ(StartTls(server, *cert, 0, tlsPort), 0);
        session = AddSession("live", {});
        ::RTSPTlsStats s{};
        RTSPGetTlsStats(&s);
        statsBefore = s;
    }
    void TearDown() override {
        ConnFixture::TearDown();
        RTSPConnectionLimits defaults{};
        RTSPSetConnectionLimits(&defaults);
    }

    std::string TlsUrl() const { return "rtsps://127.0.0.1:" + std::to_string(tlsPort) + "/live"; }

    // DESCRIBE, SETUP over TCP, PLAY; the Session header line, empty
    // when a step failed.
    std::string Play(Client& c) {
        EXPECT_EQ(c.Request("DESCRIBE", TlsUrl(), "Accept: application/sdp\r\n").status, 200);
        const Response setup = c.Request("SETUP", TlsUrl() + "/trackID=0", kTcpTransport);
        EXPECT_EQ(setup.status, 200);
        const std::string sessionLine = "Session: " + setup.Header("Session") + "\r\n";
        const Response play = c.Request("PLAY", TlsUrl(), sessionLine);
        EXPECT_EQ(play.status, 200);
        return play.status == 200 ? sessionLine : "";
    }

    std::unique_ptr<Certificate> cert;
    uint16_t tlsPort = 0;
    RTSPSession* session = nullptr;
    RTSPTlsStats statsBefore{};
};

// A whole session over TLS, beside a plain viewer of the same session.
TEST_F(TlsServer, PlaysInterleavedOverTls) {
    Client c(tlsPort);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.PeerName(), "first.test");
    const Response options = c.Request("OPTIONS", TlsUrl());
    EXPECT_EQ(options.status, 200);
    EXPECT_EQ(options.Header("Server"), "Vexlaro");
    const std::string sessionLine = Play(c);
    ASSERT_FALSE(sessionLine.empty());
    RawClient plain(port);
    EXPECT_EQ(plain.Request("OPTIONS", Url("live")).status, 200);

    SendFrames(session, 10);
    // 20000 bytes of picture at 8192-byte packets: three each.
    ExpectRtpInSequence(c.ReadFrames(30), 30);
    RTSPTlsStats s{};
    RTSPGetTlsStats(&s);
    EXPECT_GE(s.handshakes, statsBefore.handshakes + 1);

    const Response teardown = c.Request("TEARDOWN", TlsUrl(), sessionLine);
    EXPECT_EQ(teardown.status, 200);
    EXPECT_TRUE(c.SeesClose());
}

// Media stays inside the TLS connection: a SETUP for UDP alone is 461, a
// header that also offers TCP is answered with TCP.
TEST_F(TlsServer, UdpSetupIsUnsupported) {
    Client c(tlsPort);
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(c.Request("DESCRIBE", TlsUrl()).status, 200);
    struct Case {
        const char* transport;
        int status;
        const char* replyStarts;
    };
    const Case cases[] = {
        {"RTP/AVP;unicast;client_port=5000-5001", 461, ""},
        {"RTP/AVP/UDP;unicast;client_port=5000-5001", 461, ""},
        {"RTP/AVP;multicast", 461, ""},
        {"RTP/AVP;unicast;client_port=5000-5001,RTP/AVP/TCP;unicast;interleaved=0-1", 200,
         "RTP/AVP/TCP;unicast"},
    };
    for (const Case& k : cases) {
        const Response r = c.Request("SETUP", TlsUrl() + "/trackID=0",
                                     std::string("Transport: ") + k.transport + "\r\n");
        EXPECT_EQ(r.status, k.status) << k.transport;
        EXPECT_EQ(r.Header("Transport").rfind(k.replyStarts, 0), 0u) << k.transport;
    }
    // The plain listener still serves UDP.
    RawClient plain(port);
    ASSERT_EQ(plain.Request("DESCRIBE", Url("live")).status, 200);
    EXPECT_EQ(plain
                  .Request("SETUP", Url("live") + "/trackID=0",
                           "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n")
                  .status,
              200);
}

// A listener started with RTSP_TLS_ALLOW_CLEAR_UDP lets UDP through.
TEST_F(TlsServer, ClearUdpWhenAllowed) {
    uint16_t otherPort = 0;
    const intptr_t other = conntest::StartServer(otherPort);
    ASSERT_NE(other, -1);
    uint16_t otherTls = 0;
    ASSERT_EQ(StartTls(other, *cert, RTSP_TLS_ALLOW_CLEAR_UDP, otherTls), 0);
    int32_t code = 0;
    const intptr_t s =
        RTSPSessionCreate(other, "udp", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
    ASSERT_NE(s, -1);
    ASSERT_EQ(RTSPAddStreamToSession(s, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(conntest::kH264Config.size()),
                                     conntest::kH264Config.data(), 0),
              0);
    {
        Client c(otherTls);
        ASSERT_TRUE(c.ok());
        const std::string url = "rtsps://127.0.0.1:" + std::to_string(otherTls) + "/udp";
        ASSERT_EQ(c.Request("DESCRIBE", url).status, 200);
        const Response r = c.Request("SETUP", url + "/trackID=0",
                                     "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n");
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.Header("Transport").find("client_port=5000-5001"), std::string::npos);
    }
    EXPECT_EQ(RTSPServerShutdown(other), 0);
}

// 200 connections at once: 50 that send garbage, 50 that send nothing or
// half a hello, and 100 real clients. The real ones are all served while
// the others still hold their connections; the others are closed within
// the request time limit; the counts say so; no thread is left over.
TEST_F(TlsServer, HandshakeStormIsBounded) {
    constexpr int kGarbage = 50, kSilent = 50, kClients = 100, kWorkers = 10;
    constexpr int32_t kLimitMs = 6000;
    RTSPConnectionLimits limits{};
    limits.requestTimeoutMs = kLimitMs;
    ASSERT_EQ(RTSPSetConnectionLimits(&limits), 0);
    const int threadsBefore = conntest::ThreadCount();
    const auto start = std::chrono::steady_clock::now();

    std::vector<int> bad;
    for (int i = 0; i < kGarbage + kSilent; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(tlsPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        if (i < kGarbage) {
            // Plain RTSP, or bytes that look like a record of no known type.
            const std::string junk =
                i % 2 == 0 ? "OPTIONS rtsps://127.0.0.1/live RTSP/1.0\r\n\r\n"
                           : std::string("\x63\x03\x03\x00\x10", 5) + std::string(16, char(i));
            send(s, junk.data(), junk.size(), MSG_NOSIGNAL);
        } else if (i % 2 == 0) {
            // The start of a ClientHello, never finished.
            send(s, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);
        }
        bad.push_back(s);
    }

    std::atomic<int> served{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < kClients / kWorkers; ++i) {
                Client c(tlsPort, 20000);
                if (c.ok() && c.Request("OPTIONS", TlsUrl()).status == 200) ++served;
            }
        });
    }
    for (auto& t : workers) t.join();
    const auto servedAfter = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(served.load(), kClients);

    // Which bad connections the server has closed by now, and by the end.
    auto closedByServer = [](int s, int waitMs) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1) return false;
        char buf[512];
        ssize_t n;
        while ((n = recv(s, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        }
        return n == 0 || (n < 0 && errno != EAGAIN);
    };
    if (servedAfter < std::chrono::milliseconds(kLimitMs - 1000)) {
        // The real clients did not wait for the silent ones' time limit.
        int open = 0;
        for (int i = kGarbage; i < kGarbage + kSilent; ++i)
            open += closedByServer(bad[size_t(i)], 0) ? 0 : 1;
        EXPECT_EQ(open, kSilent);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_TRUE(closedByServer(bad[i], kLimitMs + 5000)) << "connection " << i;
        close(bad[i]);
    }
    RTSPTlsStats s{};
    RTSPGetTlsStats(&s);
    EXPECT_GE(s.handshakes - statsBefore.handshakes, uint64_t(kClients));
    EXPECT_GE(s.handshakeFailures - statsBefore.handshakeFailures, uint64_t(kGarbage));
    EXPECT_GE(s.handshakeTimeouts - statsBefore.handshakeTimeouts, uint64_t(kSilent));

    // Every connection thread has ended.
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (conntest::ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < due) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LE(conntest::ThreadCount(), threadsBefore);
}

// A viewer keeps playing through a reload; connections made after it
// get the new certificate; a reload that fails changes nothing.
TEST_F(TlsServer, ReloadWhileAViewerPlays) {
    Client first(tlsPort);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.PeerName(), "first.test");
    ASSERT_FALSE(Play(first).empty());
    SendFrames(session, 2);
    ExpectRtpInSequence(first.ReadFrames(6), 6);

    Certificate second("second.test");
    ASSERT_EQ(RTSPServerReloadTls(server, second.cert().c_str(), second.key().c_str()), 0);
    Client after(tlsPort);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.PeerName(), "second.test");
    EXPECT_EQ(after.Request("OPTIONS", TlsUrl()).status, 200);

    // A certificate with another's key, and a file that is not there.
    EXPECT_EQ(RTSPServerReloadTls(server, cert->cert().c_str(), second.key().c_str()),
              RTSP_ERR_TLS);
    EXPECT_EQ(
        RTSPServerReloadTls(server, (second.dir() + "/none.pem").c_str(), second.key().c_str()),
        RTSP_ERR_TLS);
    Client later(tlsPort);
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.PeerName(), "second.test");

    // The first viewer's connection goes on with its certificate.
    SendFrames(session, 4);
    const std::vector<Frame> frames = first.ReadFrames(12);
    ExpectRtpInSequence(frames, 12);
    EXPECT_EQ(first.PeerName(), "first.test");
}

// A viewer that reads nothing is cut by the stall time, as a plain one
// is; the one beside it that reads goes on.
TEST_F(TlsServer, StalledViewerIsCut) {
    ASSERT_EQ(conntest::SetViewerQueueLimits(64 * 1024, 500), 0);
    Client stalled(tlsPort, 5000, 0, 4096);
    Client reader(tlsPort);
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(reader.ok());
    ASSERT_FALSE(Play(stalled).empty());
    ASSERT_FALSE(Play(reader).empty());
    ASSERT_TRUE(recorder.WaitFor("event 4"));

    std::atomic<bool> stop{false};
    std::atomic<size_t> received{0};
    std::thread read([&] {
        while (!stop) received += reader.ReadFrames(1, 100).size();
    });
    // Frames every 10 ms until the stalled viewer leaves (20 s at most).
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool left = false;
    while (!left && std::chrono::steady_clock::now() < due) {
        SendFrames(session, 5, 20000, 10);
        left = recorder.WaitFor("event 2", 0);
    }
    const size_t beforeMore = received.load();
    SendFrames(session, 20, 20000, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    read.join();
    EXPECT_TRUE(left);
    EXPECT_TRUE(stalled.SeesClose());
    EXPECT_GT(received.load(), beforeMore) << "the reading viewer stopped receiving";
    int leaving = 0;
    for (const auto& e : recorder.Events()) leaving += e == "event 2" ? 1 : 0;
    EXPECT_EQ(leaving, 1);
}

// The tunnel on a TLS port: GET and POST both TLS, the answers and the
// media on the GET connection.
TEST(TlsTunnel, GetAndPostOverTls) {
    conntest::Recorder recorder;
    conntest::gRecorder = &recorder;
    uint16_t port = 0;
    const intptr_t server = conntest::StartServer(port);
    ASSERT_NE(server, -1);
    Certificate cert("tunnel.test");
    uint16_t tlsPort = 0, tlsHttpPort = 0;
    ASSERT_EQ(StartTls(server, cert, 0, tlsPort, &tlsHttpPort), 0);
    int32_t code = 0;
    const intptr_t s = RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &code, nullptr,
                                         conntest::RecordingEventCallback, 0);
    ASSERT_NE(s, -1);
    ASSERT_EQ(RTSPAddStreamToSession(s, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(conntest::kH264Config.size()),
                                     conntest::kH264Config.data(), 0),
              0);
    {
        Client get(tlsHttpPort);
        ASSERT_TRUE(get.ok());
        ASSERT_TRUE(get.Send(conntest::HttpHead("GET", "/live", "tlscookie", "HTTP/1.1")));
        const Response reply = get.Read();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Header("Content-Type"), "application/x-rtsp-tunnelled");

        Client post(tlsHttpPort);
        ASSERT_TRUE(post.ok());
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(tlsHttpPort) + "/live";
        int cseq = 0;
        auto request = [&](const std::string& method, const std::string& uri,
                           const std::string& headers) {
            return conntest::Base64(method + " " + uri + " RTSP/1.0\r\nCSeq: " +
                                    std::to_string(++cseq) + "\r\n" + headers + "\r\n");
        };
        ASSERT_TRUE(post.Send(conntest::HttpHead("POST", "/live", "tlscookie", "HTTP/1.1") +
                              request("DESCRIBE", url, "")));
        EXPECT_EQ(get.Read().status, 200);
        ASSERT_TRUE(post.Send(request("SETUP", url + "/trackID=0", kTcpTransport)));
        const Response setup = get.Read();
        ASSERT_EQ(setup.status, 200);
        ASSERT_TRUE(
            post.Send(request("PLAY", url, "Session: " + setup.Header("Session") + "\r\n")));
        ASSERT_EQ(get.Read().status, 200);
        SendFrames(reinterpret_cast<RTSPSession*>(s), 4);
        ExpectRtpInSequence(get.ReadFrames(12), 12);
    }
    EXPECT_EQ(RTSPServerShutdown(server), 0);
    conntest::gRecorder = nullptr;
}

// Calls that are refused change nothing: after them the same server
// still starts its listeners.
TEST(TlsCalls, RefusalsLeaveNothingOpen) {
    uint16_t port = 0;
    const intptr_t server = conntest::StartServer(port);
    ASSERT_NE(server, -1);
    Certificate cert("calls.test"), other("other.test");
    const std::string missing = cert.dir() + "/none.pem";
    const uint16_t free = conntest::FreeTcpPort();
    struct Case {
        const char* name;
        intptr_t handle;
        int32_t tlsPort, tlsHttpPort;
        const char* certFile;
        const char* keyFile;
        uint32_t flags;
        bool noConfig;
        int32_t expected;
    };
    const Case cases[] = {
        {"unknown handle", 12345, free, 0, cert.cert().c_str(), cert.key().c_str(), 0, false,
         RTSP_ERR_INVALID_ARGUMENT},
        {"port 0", server, 0, 0, cert.cert().c_str(), cert.key().c_str(), 0, false,
         RTSP_ERR_INVALID_ARGUMENT},
        {"port above 65535", server, 70000, 0, cert.cert().c_str(), cert.key().c_str(), 0, false,
         RTSP_ERR_INVALID_ARGUMENT},
        {"negative tunnel port", server, free, -1, cert.cert().c_str(), cert.key().c_str(), 0,
         false, RTSP_ERR_INVALID_ARGUMENT},
        {"no config", server, free, 0, nullptr, nullptr, 0, true, RTSP_ERR_INVALID_ARGUMENT},
        {"no certificate file name", server, free, 0, nullptr, cert.key().c_str(), 0, false,
         RTSP_ERR_INVALID_ARGUMENT},
        {"unknown flag", server, free, 0, cert.cert().c_str(), cert.key().c_str(), 4, false,
         RTSP_ERR_INVALID_ARGUMENT},
        {"missing certificate", server, free, 0, missing.c_str(), cert.key().c_str(), 0, false,
         RTSP_ERR_TLS},
        {"another certificate's key", server, free, 0, cert.cert().c_str(), other.key().c_str(), 0,
         false, RTSP_ERR_TLS},
        {"port of the plain listener", server, port, 0, cert.cert().c_str(), cert.key().c_str(), 0,
         false, RTSP_ERR_BIND},
        {"tunnel port taken", server, free, port, cert.cert().c_str(), cert.key().c_str(), 0, false,
         RTSP_ERR_HTTP_START},
    };
    for (const Case& k : cases) {
        RTSPTlsConfig config{k.certFile, k.keyFile, k.flags};
        EXPECT_EQ(
            RTSPServerStartTls(k.handle, k.tlsPort, k.tlsHttpPort, k.noConfig ? nullptr : &config),
            k.expected)
            << k.name;
    }
    EXPECT_EQ(RTSPServerReloadTls(server, cert.cert().c_str(), cert.key().c_str()),
              RTSP_ERR_INVALID_ARGUMENT)
        << "no TLS started yet";
    uint16_t tlsPort = 0;
    ASSERT_EQ(StartTls(server, cert, 0, tlsPort), 0);
    Client c(tlsPort);
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(StartTls(server, cert, 0, tlsPort), RTSP_ERR_INVALID_ARGUMENT) << "started twice";
    EXPECT_EQ(RTSPServerReloadTls(server, nullptr, cert.key().c_str()), RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTSPServerReloadTls(12345, cert.cert().c_str(), cert.key().c_str()),
              RTSP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(RTSPServerShutdown(server), 0);
}

}  // namespace
