// The connection limits over 127.0.0.1, set short so that each test runs
// in about a second: requests that do not arrive in time close their
// connection as a leaving client, requests that do are answered, tunnel
// GETs no POST pairs with are dropped, and keep-alive is set on every
// accepted socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conn_test_util.h"

using namespace conntest;

namespace {

const char kGetReply[] =
    "HTTP/1.0 200 OK\r\nServer: Vexlaro\r\nCache-Control: no-cache\r\nConnection: close\r\n"
    "Content-Type: application/x-rtsp-tunnelled\r\n\r\n";

int IntOption(int sock, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    EXPECT_EQ(getsockopt(sock, level, name, &value, &len), 0) << "option " << name;
    return value;
}

// Limits with the named fields set and every other one left at 0.
using L = RTSPConnectionLimits;
RTSPConnectionLimits Limits(std::initializer_list<std::pair<int32_t L::*, int32_t>> fields) {
    RTSPConnectionLimits l{};
    for (const auto& [field, value] : fields) l.*field = value;
    return l;
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class ConnLimits : public ::testing::Test {
protected:
    void SetUp() override {
        gRecorder = &recorder;
        gAdmit = true;
        gSeekAllowed = true;
        server = StartServer(rtspPort, nullptr, &httpPort);
        ASSERT_NE(server, -1);
        int32_t code = 0;
        const intptr_t h =
            RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &code,
                              RecordingConnectionCallback, RecordingEventCallback, 0);
        ASSERT_NE(h, -1) << code;
        session = reinterpret_cast<RTSPSession*>(h);
        ASSERT_EQ(RTSPAddStreamToSession(h, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                         int32_t(kH264Config.size()), kH264Config.data(), 0),
                  0);
    }
    void TearDown() override {
        EXPECT_EQ(RTSPServerShutdown(server), 0);
        gRecorder = nullptr;
        const RTSPConnectionLimits defaults{};
        RTSPSetConnectionLimits(&defaults);
    }

    void SetLimits(const RTSPConnectionLimits& limits) {
        ASSERT_EQ(RTSPSetConnectionLimits(&limits), 0);
    }
    static RTSPConnectionStats Stats() {
        RTSPConnectionStats s{};
        RTSPGetConnectionStats(&s);
        return s;
    }
    int32_t ClientCount() {
        MutexLock(&session->clientListLock);
        const int32_t n = session->clientCount;
        MutexUnlock(&session->clientListLock);
        return n;
    }
    bool WaitForClientCount(int32_t n, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (ClientCount() == n) return true;
            Pause(10);
        }
        return ClientCount() == n;
    }
    // Every socket of the session's clients (control, tunnel GET and POST).
    std::vector<int> ClientSockets() {
        std::vector<int> socks;
        MutexLock(&session->clientListLock);
        for (RTSPClient* c = session->clientList; c != nullptr; c = c->next) {
            for (int s : {c->sock, c->httpPostSock}) {
                if (s != -1) socks.push_back(s);
            }
        }
        MutexUnlock(&session->clientListLock);
        return socks;
    }

    std::string RtspUrl() const { return "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/live"; }
    static std::string Options(const std::string& url, int cseq) {
        return "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
    }
    void OpenGet(RawClient& get, const std::string& cookie) {
        ASSERT_TRUE(get.connected());
        get.Send(HttpHead("GET", "/live", cookie));
        ASSERT_EQ(get.Read().raw, kGetReply);
    }

    Recorder recorder;
    intptr_t server = -1;
    RTSPSession* session = nullptr;
    uint16_t rtspPort = 0;
    uint16_t httpPort = 0;
};

// Each case leaves the connection with nothing, or with part of a unit,
// after what it sent whole; the server must close it, count it, and (for
// a joined client) go through the leaving callbacks.
TEST_F(ConnLimits, UnitsNotCompleteInTimeCloseTheConnection) {
    SetLimits(Limits({{&L::requestTimeoutMs, 400}}));
    const std::string url = RtspUrl();
    const std::string halfOptions = "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 2\r\n";
    struct Case {
        const char* what;
        std::string whole;  // complete request sent first (answered), may be empty
        std::string part;   // then this, in the same write
        bool joined;
    } cases[] = {
        {"silent new connection", "", "", false},
        {"first request cut short", "", halfOptions, false},
        {"first request: the header block never ends", "", "OPTIONS " + url + " RTSP/1.0\r\n",
         false},
        {"request cut short after one answered", Options(url, 1), halfOptions, true},
        {"interleaved frame cut short", Options(url, 1), std::string("$\x01\x00\x34\x80\xc9", 6),
         true},
        {"body shorter than its Content-Length", Options(url, 1),
         "SET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: 2\r\nContent-Length: 20\r\n\r\nab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder events;
        gRecorder = &events;
        const uint64_t before = Stats().requestTimeouts;
        RawClient client(rtspPort);
        ASSERT_TRUE(client.connected());
        if (!c.whole.empty() || !c.part.empty()) client.Send(c.whole + c.part);
        if (!c.whole.empty()) {
            EXPECT_EQ(client.Read().status, 200);
        }
        EXPECT_TRUE(client.SeesClose(5000));
        EXPECT_EQ(Stats().requestTimeouts, before + 1);
        if (c.joined) {
            EXPECT_TRUE(events.WaitFor("event 2"));
            EXPECT_TRUE(events.WaitFor("connection 0"));
        }
        EXPECT_TRUE(WaitForClientCount(0, 5000));
        gRecorder = &recorder;
    }
}

// No false positives: a request dripped in pieces that ends in time is
// answered, a '$' frame in two writes is taken, and a connection idle
// between complete requests for longer than the limit stays open.
TEST_F(ConnLimits, UnitsCompleteInTimeAreAnswered) {
    SetLimits(Limits({{&L::requestTimeoutMs, 1500}}));
    const uint64_t before = Stats().requestTimeouts;
    const std::string request = Options(RtspUrl(), 1);
    RawClient client(rtspPort);
    ASSERT_TRUE(client.connected());
    for (size_t at = 0; at < request.size(); at += request.size() / 3 + 1) {
        client.Send(request.substr(at, request.size() / 3 + 1));
        Pause(100);
    }
    EXPECT_EQ(client.Read().status, 200);

    Pause(2000);  // idle for longer than the limit
    client.Send(std::string("$\x01\x00\x04\x80", 5));
    Pause(100);
    client.Send(std::string("\xc9\x00\x01", 3));
    client.Send(Options(RtspUrl(), 2));
    const Response r = client.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "2");
    EXPECT_EQ(Stats().requestTimeouts, before);
    EXPECT_EQ(ClientCount(), 1);
}

TEST_F(ConnLimits, UnpairedGetIsDroppedAfterItsLimit) {
    SetLimits(Limits({{&L::tunnelGetTimeoutMs, 300}}));
    const uint64_t before = Stats().unpairedGetDrops;
    RawClient get(httpPort);
    OpenGet(get, "lonely");
    EXPECT_TRUE(get.SeesClose(5000));
    EXPECT_EQ(Stats().unpairedGetDrops, before + 1);
    EXPECT_TRUE(recorder.WaitFor("event 2"));
    EXPECT_TRUE(recorder.WaitFor("connection 0"));
    EXPECT_TRUE(WaitForClientCount(0, 5000));
    // A POST that comes too late finds nothing to pair with.
    RawClient post(httpPort);
    post.Send(HttpHead("POST", "/live", "lonely"));
    EXPECT_TRUE(post.SeesClose(5000));
}

// The limit is far away: only the dropped connection can unlist it.
TEST_F(ConnLimits, GetWhoseConnectionDropsIsUnlistedAtOnce) {
    SetLimits(Limits({{&L::tunnelGetTimeoutMs, 60000}}));
    const uint64_t before = Stats().unpairedGetDrops;
    {
        RawClient get(httpPort);
        OpenGet(get, "gone");
        ASSERT_TRUE(WaitForClientCount(1, 5000));
    }
    EXPECT_TRUE(WaitForClientCount(0, 5000));
    EXPECT_TRUE(recorder.WaitFor("event 2"));
    EXPECT_EQ(Stats().unpairedGetDrops, before);
}

TEST_F(ConnLimits, PairedGetOutlivesTheGetLimit) {
    SetLimits(Limits({{&L::tunnelGetTimeoutMs, 300}}));
    const uint64_t before = Stats().unpairedGetDrops;
    RawClient get(httpPort);
    OpenGet(get, "paired");
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(httpPort) + "/live";
    RawClient post(httpPort);
    post.Send(HttpHead("POST", "/live", "paired") + Base64(Options(url, 1)));
    EXPECT_EQ(get.Read().status, 200);
    Pause(700);
    post.Send(Base64(Options(url, 2)));
    const Response r = get.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "2");
    EXPECT_EQ(Stats().unpairedGetDrops, before);
}

// A request cut off inside the POST's Base64 ends the tunnel client.
TEST_F(ConnLimits, PostedRequestNotCompleteInTimeEndsTheTunnel) {
    SetLimits(Limits({{&L::requestTimeoutMs, 400}}));
    const uint64_t before = Stats().requestTimeouts;
    RawClient get(httpPort);
    OpenGet(get, "cut");
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(httpPort) + "/live";
    RawClient post(httpPort);
    post.Send(HttpHead("POST", "/live", "cut") + Base64(Options(url, 1)) +
              Base64("OPTIONS " + url + " RTSP/1.0\r\n"));
    EXPECT_EQ(get.Read().status, 200);
    EXPECT_TRUE(get.SeesClose(5000));
    EXPECT_TRUE(post.SeesClose(5000));
    EXPECT_EQ(Stats().requestTimeouts, before + 1);
    EXPECT_TRUE(recorder.WaitFor("event 2"));
    EXPECT_TRUE(WaitForClientCount(0, 5000));
}

// The options are read back on the server's side of an RTSP connection
// and of a tunnel's GET and POST connections.
TEST_F(ConnLimits, KeepAliveIsSetOnAcceptedConnections) {
    struct Case {
        const char* what;
        RTSPConnectionLimits limits;
        int idle, interval, count;
    } cases[] = {
        {"defaults", {}, 30, 10, 3},
        {"set",
         Limits({{&L::keepAliveIdleS, 7}, {&L::keepAliveIntervalS, 3}, {&L::keepAliveCount, 4}}), 7,
         3, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLimits(c.limits);
        {
            RawClient rtsp(rtspPort);
            ASSERT_TRUE(rtsp.connected());
            EXPECT_EQ(rtsp.Request("OPTIONS", RtspUrl()).status, 200);
            const std::string cookie = "keepalive" + std::to_string(n++);
            RawClient get(httpPort);
            OpenGet(get, cookie);
            RawClient post(httpPort);
            const std::string url = "rtsp://127.0.0.1:" + std::to_string(httpPort) + "/live";
            post.Send(HttpHead("POST", "/live", cookie) + Base64(Options(url, 1)));
            EXPECT_EQ(get.Read().status, 200);

            const std::vector<int> socks = ClientSockets();
            EXPECT_EQ(socks.size(), 3u);
            for (int s : socks) {
                EXPECT_EQ(IntOption(s, SOL_SOCKET, SO_KEEPALIVE), 1);
                EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPIDLE), c.idle);
                EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPINTVL), c.interval);
                EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPCNT), c.count);
            }
        }  // the clients leave as they disconnect
        EXPECT_TRUE(WaitForClientCount(0, 5000));
    }
}

TEST_F(ConnLimits, RefusedLimitsChangeNothing) {
    SetLimits(Limits({{&L::keepAliveIdleS, 7}}));
    EXPECT_EQ(RTSPSetConnectionLimits(nullptr), -1);
    const RTSPConnectionLimits negative[] = {
        Limits({{&L::requestTimeoutMs, -1}, {&L::keepAliveIdleS, 9}}),
        Limits({{&L::tunnelGetTimeoutMs, -5}, {&L::keepAliveIdleS, 9}}),
        Limits({{&L::keepAliveIdleS, 9}, {&L::keepAliveCount, -1}}),
        Limits({{&L::keepAliveIdleS, 9}, {&L::stallTimeoutMs, -1}}),
        Limits({{&L::keepAliveIdleS, 32768}}),
        Limits({{&L::keepAliveIdleS, 9}, {&L::keepAliveCount, 128}}),
    };
    for (const RTSPConnectionLimits& l : negative) {
        EXPECT_EQ(RTSPSetConnectionLimits(&l), -1);
    }
    RawClient rtsp(rtspPort);
    EXPECT_EQ(rtsp.Request("OPTIONS", RtspUrl()).status, 200);
    const std::vector<int> socks = ClientSockets();
    ASSERT_EQ(socks.size(), 1u);
    EXPECT_EQ(IntOption(socks[0], IPPROTO_TCP, TCP_KEEPIDLE), 7);
}

// The connection cap is a limit like the others: beyond it a server closes
// new connections as they are accepted; 0 restores the default of 1024.
TEST_F(ConnLimits, ConnectionCapFollowsTheLimits) {
    SetLimits(Limits({{&L::maxConnections, 3}}));
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(rtspPort));
        EXPECT_EQ(held.back()->Request("OPTIONS", RtspUrl()).status, 200) << "connection " << i;
    }
    RawClient refused(rtspPort);
    EXPECT_TRUE(refused.SeesClose());
    held.clear();
    EXPECT_TRUE(WaitForClientCount(0, 5000));
    SetLimits(Limits({}));
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<RawClient>(rtspPort));
        EXPECT_EQ(held.back()->Request("OPTIONS", RtspUrl()).status, 200) << "connection " << i;
    }
}

// Each tunnel holds a thread and sockets as an RTSP connection does, so it
// takes a place under the same cap: beyond it a GET is closed unanswered,
// and its place comes back when the tunnel ends.
TEST_F(ConnLimits, TunnelsCountAgainstTheConnectionCap) {
    SetLimits(Limits({{&L::maxConnections, 2}}));
    RawClient rtsp(rtspPort);
    ASSERT_EQ(rtsp.Request("OPTIONS", RtspUrl()).status, 200);
    auto tunnel = std::make_unique<RawClient>(httpPort);
    OpenGet(*tunnel, "first");
    RawClient secondGet(httpPort);
    secondGet.Send(HttpHead("GET", "/live", "second"));
    EXPECT_EQ(secondGet.Read().status, 0) << "a GET beyond the cap was answered";
    RawClient secondRtsp(rtspPort);
    EXPECT_TRUE(secondRtsp.SeesClose()) << "an RTSP connection beyond the cap was kept";
    tunnel.reset();
    ASSERT_TRUE(WaitForClientCount(1, 5000));  // the RTSP connection is left
    // The tunnel's thread gives its place back just after it leaves the
    // session: a new GET is answered once it has.
    std::string reply;
    for (int tries = 0; tries < 50 && reply != kGetReply; ++tries) {
        RawClient get(httpPort);
        get.Send(HttpHead("GET", "/live", "third" + std::to_string(tries)));
        reply = get.Read().raw;
        if (reply != kGetReply) Pause(100);
    }
    EXPECT_EQ(reply, kGetReply);
}

// A program built against release 1.0 calls RTSPSetConnectionLimits with
// the seven-field struct: nothing after it is read (here the bytes after
// it ask for a cap of 1, which must not take effect). The size-taking call
// refuses a size it cannot read.
TEST_F(ConnLimits, ReleaseOneCallersAreReadAsTheyWereBuilt) {
    RTSPConnectionLimits limits = Limits({{&L::keepAliveIdleS, 11}});
    limits.maxConnections = 1;
    ASSERT_EQ((RTSPSetConnectionLimits)(&limits), 0);
    RawClient first(rtspPort), second(rtspPort);
    EXPECT_EQ(first.Request("OPTIONS", RtspUrl()).status, 200);
    EXPECT_EQ(second.Request("OPTIONS", RtspUrl()).status, 200);
    const std::vector<int> socks = ClientSockets();
    ASSERT_FALSE(socks.empty());
    EXPECT_EQ(IntOption(socks[0], IPPROTO_TCP, TCP_KEEPIDLE), 11);
    EXPECT_EQ(RTSPSetConnectionLimitsEx(&limits, 27), -1);
    EXPECT_EQ(RTSPSetConnectionLimitsEx(&limits, sizeof limits + 4), -1);
    EXPECT_EQ(RTSPSetConnectionLimitsEx(nullptr, sizeof limits), -1);
}

}  // namespace
