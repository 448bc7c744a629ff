/*
 * Each test talks to a running server over raw control connections and checks the exact replies,
 * the callback events in the fixture's recorder, and whether the connection stays open. Callbacks
 * run on server threads, so tests wait for an event, usually the closing "event 64", before
 * comparing the whole list. Two fixtures install their own session callback before the base setup
 * runs. State inside the server, such as a session's client list, is read through WithFirstClient,
 * which holds the session's lock.
 */
#include <chrono>
// Connections: joining sessions, callbacks and their order, closing, and
// the framing of what arrives on the control connection.
#include "conn_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace conntest {
namespace {

// Ends with its own line break, so a request written by hand needs only one more "\r\n" after it
// to close the headers. Channel 1 of the pair carries RTCP.
const char* const kTcpTransport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";

// Set once the fixture has its server handle, and read by CreatingSessionCallback when a request
// comes in.
intptr_t gServerForCallback = -1;

// Creates the named session when a client asks for "made-on-demand".
void* CreatingSessionCallback(RTSPClient*, RTSPSession*, int event, void* arg) {
    // Only the address is used: a non-null return tells the server that a session was made. The
    // value is never read.
    static int created = 0;
    if (event != RTSP_EVENT_SESSION_REQUEST ||
        std::string(static_cast<const char*>(arg)) != "made-on-demand") {
        return nullptr;
    }
    int32_t code = 0;
    // The session and its stream are both made before the callback returns, because the same
    // DESCRIBE that triggered it must already be answered with 200.
    intptr_t h = RTSPSessionCreate(gServerForCallback, "made-on-demand", nullptr, 0, 0, 0, 0, 0,
                                   &code, nullptr, nullptr, 0);
    RTSPAddStreamToSession(h, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0, int32_t(kH264Config.size()),
                           kH264Config.data(), 0);
    return &created;
}

// Claims to have created every session it is asked for, creating none.
void* LyingSessionCallback(RTSPClient*, RTSPSession*, int event, void*) {
    static int yes = 1;
    // Every other event gets null, so the false claim is made for session requests alone.
    return event == RTSP_EVENT_SESSION_REQUEST ? &yes : nullptr;
}

class ConnSessions : public ConnFixture {};

TEST_F(ConnSessions, UnknownSessionKeepsTheConnection) {
    AddSession("live", {});
    RawClient c(port);
    const Response r = c.Request("OPTIONS", Url("unknown"));
    EXPECT_EQ(r.raw, "RTSP/1.0 454 Session Not Found\r\nCSeq: 1\r\nServer: Vexlaro\r\n\r\n");
    EXPECT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
    EXPECT_TRUE(recorder.WaitFor("event 1"));
}

class ConnCreatingCallback : public ConnFixture {
protected:
    // The callback is chosen before the base setup, so it is in place when the server starts. The
    // handle is copied afterwards, since it has no value until then.
    void SetUp() override {
        serverCallback = CreatingSessionCallback;
        ConnFixture::SetUp();
        gServerForCallback = server;
    }
};

TEST_F(ConnCreatingCallback, SessionMadeOnDemand) {
    RawClient c(port);
    EXPECT_EQ(c.Request("DESCRIBE", Url("made-on-demand")).status, 200);
    RawClient other(port);
    // The callback returns null for this name, so the lookup fails as it would without a callback.
    EXPECT_EQ(other.Request("DESCRIBE", Url("something-else")).status, 454);
}

class ConnLyingCallback : public ConnFixture {
protected:
    void SetUp() override {
        serverCallback = LyingSessionCallback;
        ConnFixture::SetUp();
    }
};

// A non-null return is not enough by itself: the session must really exist, or the client gets the
// same 454 as for an unknown name.
TEST_F(ConnLyingCallback, NothingCreatedStillGives454) {
    RawClient c(port);
    EXPECT_EQ(c.Request("DESCRIBE", Url("nothing")).status, 454);
}

TEST_F(ConnSessions, AdmissionRefusalClosesTheConnection) {
    AddSession("guarded", {.admission = true});
    // A flag shared by the whole test program, so it has to go back to true before the next client
    // is tried.
    gAdmit = false;
    RawClient c(port);
    const Response r = c.Request("OPTIONS", Url("guarded"));
    EXPECT_EQ(r.raw, "RTSP/1.0 453 Not Enough Bandwidth\r\nCSeq: 1\r\nServer: Vexlaro\r\n\r\n");
    EXPECT_TRUE(c.SeesClose());
    // A refused client gets the admission call and nothing more: no "event 1" for joining and no
    // closing events.
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"connection 1"}));
    gAdmit = true;
    RawClient d(port);
    // Only the first path part after the session name reaches the callback: "/clip/x" is recorded
    // as "clip".
    EXPECT_EQ(d.Request("OPTIONS", Url("guarded") + "/clip/x").status, 200);
    EXPECT_TRUE(recorder.WaitFor("event 1 clip"));
}

TEST_F(ConnSessions, ClosingWhilePlayingSendsByeThenCallbacksInOrder) {
    AddSession("live", {.admission = true, .rtcp = 1, .srInterval = 60000});
    // RTP goes to the first port of the pair and RTCP to the next one, so only the second is bound
    // here. Binding before SETUP means the BYE waits in the socket even if it is sent before the
    // poll.
    const uint16_t clientPorts = FreeUdpPair();
    SetNextRtpPort(FreeUdpPair());
    int rtcp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(clientPorts + 1));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rtcp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    {
        // The client closes its socket at the end of this block without a TEARDOWN; that is the
        // departure being tested.
        RawClient c(port);
        ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
        ASSERT_EQ(
            c.Request("SETUP", Url("live") + "/trackID=0",
                      "Transport: RTP/AVP;unicast;client_port=" + std::to_string(clientPorts) +
                          "-" + std::to_string(clientPorts + 1) + "\r\n")
                .status,
            200);
        ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    }
    ASSERT_TRUE(recorder.WaitFor("event 64"));
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"connection 1", "event 1", "event 4",
                                                           "event 2", "connection 0", "event 64"}));
    pollfd p{rtcp, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    uint8_t bye[64];
    // 4 bytes of header, 4 of SSRC, 1 length byte and 22 of text make 31, padded to 32 because
    // RTCP counts in 4-byte words. The long report interval keeps a periodic sender report from
    // arriving first.
    ASSERT_EQ(recv(rtcp, bye, sizeof bye, 0), 32);
    EXPECT_EQ(bye[1], 203);
    EXPECT_EQ(bye[8], 22);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bye) + 9, 22), "Closing the connection");
    close(rtcp);
}

TEST_F(ConnSessions, TeardownWhilePlayingClosesTheConnection) {
    AddSession("live", {});
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport).status, 200);
    ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    EXPECT_EQ(c.Request("TEARDOWN", Url("live")).status, 200);
    EXPECT_TRUE(c.SeesClose());
    ASSERT_TRUE(recorder.WaitFor("event 64"));
    // Compared with a plain close, "event 16" comes between playing and leaving. The "connection"
    // entries are absent because this session has no admission callback.
    EXPECT_EQ(recorder.Events(),
              (std::vector<std::string>{"event 1", "event 4", "event 16", "event 2", "event 64"}));
}

TEST_F(ConnSessions, PipelinedAndSplitRequests) {
    AddSession("live", {});
    RawClient c(port);
    // Three requests in one write: the server must keep what follows the first blank line and
    // answer in order.
    c.Send("OPTIONS " + Url("live") + " RTSP/1.0\r\nCSeq: 1\r\n\r\nDESCRIBE " + Url("live") +
           " RTSP/1.0\r\nCSeq: 2\r\n\r\nOPTIONS " + Url("live") + " RTSP/1.0\r\nCSeq: 3\r\n\r\n");
    for (int cseq = 1; cseq <= 3; ++cseq) {
        const Response r = c.Read();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("CSeq"), std::to_string(cseq));
    }
    // Requests written with Send carry their own numbers, so the client's counter is brought into
    // step by hand.
    c.cseq = 3;
    const std::string setup =
        "SETUP " + Url("live") + "/trackID=0 RTSP/1.0\r\nCSeq: 4\r\n" + kTcpTransport + "\r\n";
    // Pieces of 7 bytes cut through header names and values. The pause makes it likely that the
    // server reads them separately and has to join them.
    for (size_t at = 0; at < setup.size(); at += 7) {
        c.Send(setup.substr(at, 7));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const Response r = c.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "4");
}

TEST_F(ConnSessions, InterleavedRtcpBetweenRequests) {
    RTSPSession* session = AddSession("live", {.rtcp = 1, .srInterval = 60000});
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport).status, 200);
    ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    // A receiver report on channel 1 glued to the next request, as ffmpeg
    // and GStreamer send them in TCP mode.
    const std::string rr(
        "$\x01\x00\x20\x81\xc9\x00\x07\x00\x00\x00\x2a"
        "\x00\x00\x00\x01\x10\x00\x00\x03\x00\x00\x01\x00\x00\x00\x00\x04\x00\x00\x00\x05"
        "\x00\x00\x00\x06",
        36);
    // The report's length is given explicitly as 36, since its zero bytes would otherwise end the
    // string early. CSeq is 4 because DESCRIBE, SETUP and PLAY used 1 to 3.
    c.Send(rr + "OPTIONS " + Url("live") + " RTSP/1.0\r\nCSeq: 4\r\n\r\n");
    c.cseq = 4;
    const Response r = c.Read();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("CSeq"), "4");
    RTCPSession* rtcp = nullptr;
    // The pointer is used after the lock is released; this holds because the client stays
    // connected until the test ends.
    WithFirstClient(session, [&](RTSPClient* client) { rtcp = client->streams->rtcpStreamHandle; });
    ASSERT_NE(rtcp, nullptr);
    uint8_t out[64];
    int32_t size = sizeof out;
    uint8_t type = 0;
    // No wait is needed: the report came before OPTIONS in the stream, and OPTIONS has been
    // answered. `size` goes in as the buffer's capacity and comes back as 32, the 36 bytes sent
    // less the 4 of interleaved framing.
    ASSERT_EQ(RTCPPacketRecv(rtcp, out, &size, &type), 0);
    EXPECT_EQ(type, 201);
    EXPECT_EQ(size, 32);
    RTCPReportBlock block{};
    ASSERT_EQ(RTCPGetNextReportBlock(rtcp, &block), 0);
    EXPECT_EQ(block.ssrc, 1u);
    EXPECT_EQ(block.cumulativeLost, 3u);
}

TEST_F(ConnSessions, OversizedRequestIsAnswered400AndTheConnectionGoesOn) {
    AddSession("live", {});
    RawClient c(port);
    c.Send("OPTIONS " + Url("live") +
           " RTSP/1.0\r\nCSeq: 1\r\nX-Filler: " + std::string(10000, 'x') + "\r\n\r\n");
    // The rest of the filler must be discarded too. If it were parsed as another request, its
    // error reply would be read as the answer to the OPTIONS below.
    EXPECT_EQ(c.Read().status, 400);
    EXPECT_EQ(c.Request("OPTIONS", Url("live")).status, 200);
}

TEST_F(ConnSessions, SessionDestroyAndShutdownEndEveryConnection) {
    // Connections of earlier tests that ended on their own may still be
    // finishing: wait for the main and accept threads alone.
    for (int i = 0; i < 500 && ThreadCount() > 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The baseline is taken before any client of this test connects, so it counts none of their
    // threads.
    const int before = ThreadCount();
    RTSPSession* session = AddSession("live", {});
    RawClient joined(port);
    ASSERT_EQ(joined.Request("OPTIONS", Url("live")).status, 200);
    RawClient idle(port);
    ASSERT_TRUE(idle.connected());
    RawClient unjoined(port);
    EXPECT_EQ(unjoined.Request("OPTIONS", Url("nowhere")).status, 454);
    // Ends only the joined client. The idle one and the one answered 454 belong to no session, so
    // it takes the server's shutdown to close them.
    EXPECT_EQ(RTSPSessionDestroy(reinterpret_cast<intptr_t>(session)), 0);
    EXPECT_TRUE(joined.SeesClose());
    ASSERT_TRUE(recorder.WaitFor("event 64"));
    EXPECT_EQ(RTSPServerShutdown(server), 0);
    server = StartServer(port);  // for TearDown
    EXPECT_TRUE(idle.SeesClose());
    EXPECT_TRUE(unjoined.SeesClose());
    // Connection threads are gone once the shutdown returned; the new
    // server's accept thread stands in for the old one's.
    EXPECT_EQ(ThreadCount(), before);
}

TEST_F(ConnSessions, HandleOfAClientThatLeftIsRefused) {
    RTSPSession* session = AddSession("live", {});
    intptr_t handle = 0;
    {
        RawClient c(port);
        ASSERT_EQ(c.Request("OPTIONS", Url("live")).status, 200);
        // The lookups walk the lists without a lock; asking under the
        // session's lock keeps the connection thread from unlinking meanwhile.
        int32_t known = -1;
        WithFirstClient(session, [&](RTSPClient* client) {
            // Kept as a number so that it can be tried again after the client has gone. It stays 0
            // if the list was empty, which the check below catches.
            handle = reinterpret_cast<intptr_t>(client);
            known = ValidateServersideClientHandle(handle);
        });
        ASSERT_NE(handle, 0);
        EXPECT_EQ(known, 0);
    }
    ASSERT_TRUE(recorder.WaitFor("event 64"));
    // Wait until the client is seen unlisted under the lock.
    bool listed = true;
    // "event 64" can arrive while the record is still linked, so the list itself is polled, for
    // about 5 seconds at most. An empty list passes null to the function.
    for (int i = 0; listed && i < 500; ++i) {
        WithFirstClient(session, [&](RTSPClient* client) { listed = client != nullptr; });
        if (listed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_FALSE(listed);
    // The record is gone: the handle is neither listed nor an admitted
    // connection, and nothing reads through it.
    int32_t stale = 0;
    WithFirstClient(session, [&](RTSPClient*) { stale = ValidateServersideClientHandle(handle); });
    EXPECT_EQ(stale, -1);
    // The pointer now refers to a released record, so it may serve only as a value to compare, and
    // the call must report failure.
    EXPECT_EQ(RTSPConnectionDestroy(reinterpret_cast<RTSPClient*>(handle)), -1);
}

}  // namespace
}  // namespace conntest
