// The RTSP-over-HTTP tunnel driven by raw sockets on 127.0.0.1: the GET
// reply, Base64 requests on the POST answered on the GET, POST
// replacement, refusals, and media through the tunnel.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conn_test_util.h"

using namespace conntest;

namespace {

// An HTTP status line: GStreamer refuses the tunnel on an RTSP one.
const char kGetReply[] =
    "HTTP/1.0 200 OK\r\nServer: Vexlaro\r\nCache-Control: no-cache\r\nConnection: close\r\n"
    "Content-Type: application/x-rtsp-tunnelled\r\n\r\n";

class HttpTunnel : public ::testing::Test {
protected:
    void SetUp() override {
        server = StartServer(rtspPort, nullptr, &httpPort);
        ASSERT_NE(server, -1);
        int32_t code = 0;
        session =
            RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
        ASSERT_NE(session, -1) << code;
        ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                         int32_t(kH264Config.size()), kH264Config.data(), 0),
                  0);
    }
    // Shuts down the server without destroying the session first, so a test may destroy the
    // session itself, as SessionDestroyEndsTunnelClients does, with no second destroy here.
    void TearDown() override { EXPECT_EQ(RTSPServerShutdown(server), 0); }

    // Built on httpPort, not rtspPort: the tunnelled requests name the port the viewer really
    // connected to.
    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(httpPort) + "/live"; }
    // Any extra headers must each end with their own CRLF, because the CRLF added last is the
    // empty line that ends the request. Without extra headers, CSeq 3 gives "CSeq: 3\r\n\r\n".
    std::string RtspRequest(const std::string& method, const std::string& uri, int cseq,
                            const std::string& headers = "") const {
        return method + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" +
               headers + "\r\n";
    }
    // A GET answered with the tunnel reply.
    void OpenGet(RawClient& get, const std::string& cookie, const char* version = "HTTP/1.0") {
        ASSERT_TRUE(get.connected());
        get.Send(HttpHead("GET", "/live", cookie, version));
        Response r = get.Read();
        // The whole reply is compared byte for byte, so a changed header, a new order or an added
        // body fails here and not just a wrong status.
        ASSERT_EQ(r.raw, kGetReply);
    }
    // Base64 of DESCRIBE and an interleaved SETUP of track 0 (CSeq 1, 2).
    std::string DescribeAndSetup() const {
        // The requests are encoded one by one and then joined, so '=' padding can stand in the
        // middle of the posted text whenever the first request's length is no multiple of three.
        // The server has to decode on past it.
        return Base64(RtspRequest("DESCRIBE", Url(), 1)) +
               Base64(RtspRequest("SETUP", Url() + "/trackID=0", 2,
                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    }
    // The session handle is the address of the session object; the cast lets tests read its client
    // count directly.
    RTSPSession* sessionPtr() const { return reinterpret_cast<RTSPSession*>(session); }

    intptr_t server = -1;
    intptr_t session = -1;
    uint16_t rtspPort = 0;
    uint16_t httpPort = 0;
};

// How the POST carries its Base64 text: in the POST's first write, in
// later writes cut inside a quantum, or with line breaks.
TEST_F(HttpTunnel, PostedRequestsAreAnsweredOnTheGet) {
    struct Case {
        const char* what;
        const char* version;
        bool bodyWithHead;
        size_t splitAt;  // 0: one write
        bool lineBreaks;
    } cases[] = {
        {"HTTP/1.0, body with the head", "HTTP/1.0", true, 0, false},
        {"HTTP/1.1 as ffmpeg and GStreamer send", "HTTP/1.1", false, 0, false},
        {"body split inside a quantum", "HTTP/1.0", false, 7, false},
        {"line breaks in the Base64", "HTTP/1.0", false, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cookie of its own for each case, cookie0 to cookie3, pairs the POST with this case's
        // GET and not with one left from the case before.
        const std::string cookie = "cookie" + std::to_string(n++);
        RawClient get(httpPort);
        OpenGet(get, cookie, c.version);
        // Two requests back to back show that decoding goes on after the first one and that the
        // replies keep the order of the requests.
        std::string body =
            Base64(RtspRequest("OPTIONS", Url(), 3)) + Base64(RtspRequest("OPTIONS", Url(), 4));
        if (c.lineBreaks) {
            for (size_t at = 10; at < body.size(); at += 11) body.insert(at, "\r\n");
        }
        RawClient post(httpPort);
        const std::string head = HttpHead("POST", "/live", cookie, c.version);
        if (c.bodyWithHead) {
            post.Send(head + body);
        } else {
            post.Send(head);
            // The pause lets the server take in the head by itself; without it TCP could deliver
            // head and body together and the case would repeat the first one.
            usleep(50 * 1000);
            if (c.splitAt) {
                // Seven characters are one full quantum and three characters of the next, so the
                // decoder must keep those three until the following write arrives.
                post.Send(body.substr(0, c.splitAt));
                usleep(50 * 1000);
                post.Send(body.substr(c.splitAt));
            } else {
                post.Send(body);
            }
        }
        // Replies are read from the GET connection although the requests went out on the POST, and
        // the CSeq values prove which request each one answers.
        for (int cseq : {3, 4}) {
            Response r = get.Read();
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.Header("CSeq"), std::to_string(cseq));
            EXPECT_NE(r.Header("Public").find("DESCRIBE"), std::string::npos);
        }
    }
}

TEST_F(HttpTunnel, RefusedFirstRequests) {
    struct Case {
        const char* what;
        std::string request;
        int status;  // 0: closed without an answer
    } cases[] = {
        {"GET without cookie", HttpHead("GET", "/live", ""), 0},
        {"GET for an unknown session", HttpHead("GET", "/nosuch", "c1"), 454},
        {"POST for an unknown session", HttpHead("POST", "/nosuch", "c1"), 454},
        {"POST without a GET of its cookie", HttpHead("POST", "/live", "unpaired"), 0},
        {"GET with another HTTP version", HttpHead("GET", "/live", "c2", "HTTP/2.0"), 0},
        {"neither GET nor POST", "PUT /live HTTP/1.0\r\nx-sessioncookie: c3\r\n\r\n", 0},
        {"RTSP request on the HTTP port",
         "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(httpPort);
        ASSERT_TRUE(client.connected());
        client.Send(c.request);
        // A refusal with a status still comes as a parsable reply with the Server header; for the
        // others the close below is the whole answer.
        if (c.status != 0) {
            Response r = client.Read();
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.Header("Server"), "Vexlaro");
        }
        EXPECT_TRUE(client.SeesClose());
    }
    // No refused request may leave a client behind in the session, whichever check turned it down.
    EXPECT_EQ(sessionPtr()->clientCount, 0);
}

// Each connection's first request is read on a thread of its own: silent
// connections, each of which may wait out the first request's limit (3 s),
// hold up no tunnel that speaks, and that limit still closes them.
TEST_F(HttpTunnel, SilentConnectionsDoNotBlockTheListener) {
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<RawClient>(httpPort));
        ASSERT_TRUE(silent.back()->connected());
    }
    RawClient get(httpPort);
    ASSERT_TRUE(get.connected());
    get.Send(HttpHead("GET", "/live", "after-silent"));
    EXPECT_EQ(get.Read().raw, kGetReply);
    for (auto& s : silent) EXPECT_TRUE(s->SeesClose(10000));
}

// A client may send its POST before its GET is complete (or answered): the
// GET, accepted first, is still handled first and the POST pairs with it.
TEST_F(HttpTunnel, PostAheadOfItsGetStillPairs) {
    RawClient get(httpPort);
    ASSERT_TRUE(get.connected());
    const std::string head = HttpHead("GET", "/live", "ahead");
    get.Send(head.substr(0, 12));
    RawClient post(httpPort);
    ASSERT_TRUE(post.connected());
    post.Send(HttpHead("POST", "/live", "ahead") + Base64(RtspRequest("OPTIONS", Url(), 1)));
    // The POST has long been read before the GET is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    get.Send(head.substr(12));
    EXPECT_EQ(get.Read().raw, kGetReply);
    const Response r = get.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "1");
}

TEST_F(HttpTunnel, NewPostReplacesTheOldAndPlayingGoesOn) {
    RawClient get(httpPort);
    OpenGet(get, "swap");
    RawClient first(httpPort);
    first.Send(HttpHead("POST", "/live", "swap") + DescribeAndSetup());
    ASSERT_EQ(get.Read().status, 200);
    Response setup = get.Read();
    ASSERT_EQ(setup.status, 200);
    // Cuts parameters such as ";timeout=60" off the session id, since the later requests send back
    // the bare id. Without a ';' find gives npos and substr keeps the whole value.
    const std::string sessionId =
        setup.Header("Session").substr(0, setup.Header("Session").find(';'));
    first.Send(Base64(RtspRequest("PLAY", Url(), 3, "Session: " + sessionId + "\r\n")));
    ASSERT_EQ(get.Read().status, 200);

    RawClient second(httpPort);
    second.Send(HttpHead("POST", "/live", "swap"));
    // Waiting for this close before sending on the second POST makes sure the replacement has
    // happened when OPTIONS arrives.
    EXPECT_TRUE(first.SeesClose()) << "the replaced POST connection is closed";
    second.Send(Base64(RtspRequest("OPTIONS", Url(), 4)));
    Response r = get.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "4");

    // Still playing: a frame reaches the GET connection as an interleaved packet.
    std::vector<uint8_t> nal = {0, 0, 0, 1, 0x65};
    // The bytes 0 to 99 contain a single zero, so no second start code appears and the buffer
    // stays one NAL unit of 101 bytes: the 0x65 byte and these 100.
    for (int i = 0; i < 100; ++i) nal.push_back(uint8_t(i));
    ASSERT_EQ(RTPSendH264Data(session, nal.data(), int32_t(nal.size()), nullptr, 0, 0, 3000, 0, 0,
                              nullptr, 0, 1),
              0);
    pollfd p{get.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    // Four bytes of interleaved framing, a 12-byte RTP header and the NAL unit without its start
    // code: 117 bytes. MSG_WAITALL gathers them even if TCP delivers them in pieces.
    uint8_t frame[4 + 12 + 101];
    ssize_t got = recv(get.fd(), frame, sizeof frame, MSG_WAITALL);
    ASSERT_EQ(got, ssize_t(sizeof frame));
    EXPECT_EQ(frame[0], '$');
    EXPECT_EQ(frame[1], 0);
    // The length field counts the RTP packet, 113 bytes, and leaves out the four framing bytes.
    // Channel 0 above is the first of the pair asked for in SETUP.
    EXPECT_EQ((frame[2] << 8 | frame[3]), 12 + 101);
    EXPECT_EQ(frame[4], 0x80);

    second.Send(Base64(RtspRequest("TEARDOWN", Url(), 5, "Session: " + sessionId + "\r\n")));
    EXPECT_EQ(get.Read().status, 200);
    EXPECT_TRUE(second.SeesClose());
    EXPECT_TRUE(get.SeesClose());
}

// A destroy meets tunnel clients with and without a reader thread.
TEST_F(HttpTunnel, SessionDestroyEndsTunnelClients) {
    RawClient lone(httpPort);
    OpenGet(lone, "lone");
    RawClient get(httpPort);
    OpenGet(get, "paired");
    RawClient post(httpPort);
    // The OPTIONS reply proves that the POST has joined its GET before the session is destroyed;
    // otherwise the destroy could run ahead of the pairing.
    post.Send(HttpHead("POST", "/live", "paired") + Base64(RtspRequest("OPTIONS", Url(), 1)));
    ASSERT_EQ(get.Read().status, 200);
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
    EXPECT_TRUE(lone.SeesClose());
    EXPECT_TRUE(get.SeesClose());
    EXPECT_TRUE(post.SeesClose());
}

TEST(Base64Decode, Texts) {
    struct Case {
        const char* text;
        int32_t maxLen;
        // A std::string, because "//8A" decodes to ff ff 00 and the zero byte needs an explicit
        // length to be compared.
        std::string bytes;
    } cases[] = {
        {"T1BUSU9OUyAqIFJUU1AvMS4wDQo=", 64, "OPTIONS * RTSP/1.0\r\n"},
        {"T1BUSU9O\r\nUyAqIFJU\nU1AvMS4wDQo=", 64, "OPTIONS * RTSP/1.0\r\n"},
        {"T1BUSU9OUw", 64, "OPTIONS"},
        {"T1BUSU9OUw==", 3, "OPT"},
        {"QQ==QUI=", 64, "AAB"},
        {"//8A", 64, std::string("\xff\xff\x00", 3)},
        {"*!?-", 64, ""},
        {"", 64, ""},
        {"QUJD", 0, ""},
    };
    for (const Case& c : cases) {
        uint8_t out[64] = {};
        int32_t n = Base64DecodeBinaryToBuffer(out, c.maxLen, c.text);
        // Builds the string from the returned count, so the check covers both the length and the
        // bytes. "QQ==QUI=" gives "A" and then "AB": padding ends a quantum, not the text.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.bytes) << c.text;
    }
}

}  // namespace

// A tunnelled viewer whose GET connection takes nothing is disconnected
// after the stall time: both of its connections end and it leaves the
// session, while the send calls go on.
TEST_F(HttpTunnel, StalledTunnelViewerIsDisconnected) {
    ASSERT_EQ(SetViewerQueueLimits(64 * 1024, 1000), 0);
    RawClient get(httpPort, 4096);
    OpenGet(get, "stall");
    RawClient post(httpPort);
    post.Send(HttpHead("POST", "/live", "stall") + DescribeAndSetup());
    ASSERT_EQ(get.Read().status, 200);
    ASSERT_EQ(get.Read().status, 200);
    post.Send(Base64(RtspRequest("PLAY", Url(), 3)));
    ASSERT_EQ(get.Read().status, 200);
    // The filler has no zero bytes, so the start code written below is the only one and each send
    // carries one large frame.
    std::vector<uint8_t> nal(20000, 0x5A);
    nal[3] = 1;
    nal[4] = 0x65;
    nal[0] = nal[1] = nal[2] = 0;
    bool closed = false;
    for (int i = 0; i < 300 && !closed; ++i) {
        ASSERT_EQ(RTPSendH264Data(session, nal.data(), int32_t(nal.size()), nullptr, 0, 0,
                                  uint64_t(i) * 3600, 0, 0, nullptr, 0, 1),
                  0);
        // The first 100 frames, about 2 MB, go out without waiting to fill the connection that
        // nobody reads. After that each turn waits a little for the close, which gives the stall
        // time room to pass while sending goes on.
        closed = post.SeesClose(i < 100 ? 0 : 100);
    }
    SetViewerQueueLimits(0, 0);
    EXPECT_TRUE(closed) << "the POST connection of the stalled viewer is closed";
    // Read under the list lock: the library writes the count under it.
    auto clients = [&] {
        MutexLock(&sessionPtr()->clientListLock);
        const int32_t n = sessionPtr()->clientCount;
        MutexUnlock(&sessionPtr()->clientListLock);
        return n;
    };
    // The sockets may close before the client has left the session's list, so the count is polled
    // for up to 5 s.
    for (int i = 0; i < 100 && clients() != 0; ++i) usleep(50 * 1000);
    EXPECT_EQ(clients(), 0);
}
