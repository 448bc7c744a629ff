// The method handlers seen from a raw-socket client: state table, exact
// response texts, Transport, Range and RTP-Info.
#include "conn_fixture.h"

#include <algorithm>
#include <memory>
#include "stream_start.h"

#include <unistd.h>

#include <string>

namespace conntest {
namespace {

// Talks RTSP to the server through a raw socket and compares status codes, single headers and
// whole response texts. The server enforces the order DESCRIBE, SETUP, PLAY, so the tests walk a
// connection through these steps before the request they are about. Where an answer depends on
// server state, such as RTP start values or viewer counts, the test reads that state from the
// session in memory. TCP interleaving serves where the transport does not matter, as it needs no
// client ports.
const char* const kTcpTransport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";

class ConnHandlers : public ConnFixture {
protected:
    // Brings a fresh client to a state with the requests that lead there.
    void DriveTo(RawClient& c, const std::string& url, int state) {
        // A failed ASSERT leaves only this helper, not the calling test, whose own checks then run
        // in the wrong state.
        ASSERT_EQ(c.Request("OPTIONS", url).status, 200);
        // States are numbered in the order they are reached, so the comparisons add up:
        // STATE_READY sends OPTIONS, DESCRIBE and SETUP, and STATE_PAUSED sends all five requests.
        if (state >= STATE_DESCRIBED) {
            ASSERT_EQ(c.Request("DESCRIBE", url).status, 200);
        }
        if (state >= STATE_READY) {
            ASSERT_EQ(c.Request("SETUP", url + "/trackID=0", kTcpTransport).status, 200);
        }
        if (state >= STATE_PLAYING) {
            ASSERT_EQ(c.Request("PLAY", url).status, 200);
        }
        if (state >= STATE_PAUSED) {
            ASSERT_EQ(c.Request("PAUSE", url).status, 200);
        }
    }
};

TEST_F(ConnHandlers, EveryMethodInEveryState) {
    AddSession("live", {});
    const std::string url = Url("live");
    struct Case {
        const char* method;
        // The row {455, 200, 200, 455, 455} for SETUP reads: refused before DESCRIBE, accepted
        // after it and again when ready, so that more tracks can be added, and refused once
        // playing or paused.
        int status[5];  // in states 0 to 4
    } cases[] = {
        {"OPTIONS", {200, 200, 200, 200, 200}}, {"DESCRIBE", {200, 455, 455, 455, 455}},
        {"SETUP", {455, 200, 200, 455, 455}},   {"PLAY", {455, 455, 200, 200, 200}},
        {"PAUSE", {455, 455, 455, 200, 455}},   {"TEARDOWN", {200, 455, 455, 200, 200}},
    };
    for (const auto& c : cases) {
        for (int state = STATE_INIT; state <= STATE_PAUSED; ++state) {
            SCOPED_TRACE(std::string(c.method) + " in state " + std::to_string(state));
            // Every cell gets its own connection, because an accepted request may change the state
            // and an accepted TEARDOWN ends the connection.
            RawClient client(port);
            ASSERT_TRUE(client.connected());
            DriveTo(client, url, state);
            // SETUP addresses a single track, the other methods the whole session.
            const std::string uri = std::string(c.method) == "SETUP" ? url + "/trackID=0" : url;
            const Response r = client.Request(
                c.method, uri, std::string(c.method) == "SETUP" ? kTcpTransport : "");
            EXPECT_EQ(r.status, c.status[state]);
            // cseq is read after the request and is then the number that request carried.
            EXPECT_EQ(r.Header("CSeq"), std::to_string(client.cseq));
            EXPECT_EQ(r.Header("Server"), "Vexlaro");
            if (r.status == 200 && std::string(c.method) == "TEARDOWN") {
                EXPECT_TRUE(client.SeesClose());
            } else {
                // A refusal leaves the connection usable.
                EXPECT_EQ(client.Request("OPTIONS", url).status, 200);
            }
        }
    }
}

TEST_F(ConnHandlers, OptionsAndDescribeTexts) {
    AddSession("live", {});
    RawClient c(port);
    const Response options = c.Request("OPTIONS", Url("live"));
    // The whole text is compared, so a change in header order or spacing fails here even if the
    // answer means the same.
    EXPECT_EQ(options.raw,
              "RTSP/1.0 200 OK\r\nCSeq: 1\r\nServer: Vexlaro\r\n"
              "Public: DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN\r\nContent-Length: 0\r\n"
              "Cache-Control: no-cache\r\n\r\n");
    const Response describe = c.Request("DESCRIBE", Url("live"), "Accept: application/sdp\r\n");
    // raw stops at the blank line and body holds what follows, so the expected length is taken
    // from the bytes that really arrived.
    EXPECT_EQ(describe.raw,
              "RTSP/1.0 200 OK\r\nCSeq: 2\r\nServer: Vexlaro\r\nContent-Type: application/sdp\r\n"
              "Content-Length: " +
                  std::to_string(describe.body.size()) + "\r\nCache-Control: no-cache\r\n\r\n");
    // rfind with position 0 can only match at the very start, which makes this a starts-with test.
    EXPECT_EQ(describe.body.rfind("v=0\r\no=- ", 0), 0u) << describe.body;
    EXPECT_NE(describe.body.find(" IN IP4 127.0.0.1\r\n"), std::string::npos);
    // The control line carries the full track URL, the same form the SETUP requests in these tests
    // use.
    EXPECT_NE(describe.body.find("a=control:" + Url("live") + "/trackID=0\r\n\r\n"),
              std::string::npos);
}

// Players send GET_PARAMETER or SET_PARAMETER as a keep-alive; the refusal
// must not break the numbering of the requests that follow.
TEST_F(ConnHandlers, RefusedMethodKeepsTheSequence) {
    AddSession("live", {});
    RawClient c(port);
    // All four requests share one connection, so an answer that came out of step after a refusal
    // would show in the next CSeq.
    for (const char* keepAlive : {"GET_PARAMETER", "SET_PARAMETER"}) {
        SCOPED_TRACE(keepAlive);
        const Response refused = c.Request(keepAlive, Url("live"));
        EXPECT_EQ(refused.status, 501);
        EXPECT_EQ(refused.Header("CSeq"), std::to_string(c.cseq));
        const Response next = c.Request("OPTIONS", Url("live"));
        EXPECT_EQ(next.status, 200);
        EXPECT_EQ(next.Header("CSeq"), std::to_string(c.cseq));
    }
}

TEST_F(ConnHandlers, SetupRepliesAndPortSequence) {
    AddSession("live", {.streams = 2});
    const uint16_t first = FreeUdpPair();
    ASSERT_NE(first, 0);
    // Must come before the first UDP SETUP, whose server_port is then known in advance.
    SetNextRtpPort(first);
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
    const Response udp = c.Request("SETUP", Url("live") + "/trackID=0",
                                   "Transport: RTP/AVP;unicast;client_port=5000-5001\r\n");
    ASSERT_EQ(udp.status, 200);
    // The id differs from run to run, so it is taken from the answer, checked for form and then
    // put into the expected text.
    const std::string session = udp.Header("Session");
    EXPECT_FALSE(session.empty());
    // 64 random bits (RFC 2326 asks for at least eight random octets).
    EXPECT_EQ(session.size(), 16u) << session;
    EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos) << session;
    EXPECT_EQ(udp.raw,
              "RTSP/1.0 200 OK\r\nCSeq: 2\r\nServer: Vexlaro\r\nTransport: "
              "RTP/AVP/UDP;unicast;source=127.0.0.1;"
              "client_port=5000-5001;server_port=" +
                  std::to_string(first) + "-" + std::to_string(first + 1) +
                  "\r\nCache-Control: no-cache\r\nSession: " + session + "\r\n\r\n");
    // The next allocation takes the next even port (skipping one in use).
    const Response second = c.Request("SETUP", Url("live") + "/trackID=1",
                                      "Transport: RTP/AVP;unicast;client_port=5002-5003\r\n");
    ASSERT_EQ(second.status, 200);
    EXPECT_NE(second.Header("Transport").find(";server_port="), std::string::npos);
    // The last equals sign belongs to server_port, and stoi stops at the dash: "6002-6003" gives
    // 6002.
    const int secondPort =
        std::stoi(second.Header("Transport").substr(second.Header("Transport").rfind('=') + 1));
    // Another program may hold the next pair, so any later one will do as long as it moved in
    // steps of two. With first at 6000, 6002 and 6004 pass, but 6003 fails.
    EXPECT_GE(secondPort, first + 2);
    EXPECT_EQ(secondPort % 2, first % 2);
    // Further tracks set up on the same connection join the session the first SETUP opened.
    EXPECT_EQ(second.Header("Session"), session);

    RawClient t(port);
    ASSERT_EQ(t.Request("DESCRIBE", Url("live")).status, 200);
    // The request asks for channels 0-1, yet track 1 is answered with 2-3: the server assigns two
    // channels per track and the client must use those.
    const Response tcp = t.Request("SETUP", Url("live") + "/trackID=1", kTcpTransport);
    EXPECT_EQ(tcp.Header("Transport"),
              "RTP/AVP/TCP;unicast;source=127.0.0.1;interleaved=2-3;server_port=0-1");
}

TEST_F(ConnHandlers, SetupRefusals) {
    RTSPSession* session = AddSession("live", {});
    // The session's UDP and TCP viewer counts: a refused SETUP adds nothing.
    auto viewers = [session] {
        // Relaxed loads are enough, since only the numbers matter and no other data is read on the
        // strength of them.
        return __atomic_load_n(&session->udpClientCount, __ATOMIC_RELAXED) +
               __atomic_load_n(&session->tcpClientCount, __ATOMIC_RELAXED);
    };
    auto noViewers = [&] {
        // Waits up to 500 * 10 ms = 5 seconds, as a client's disconnect reaches the counts with a
        // delay.
        for (int i = 0; i < 500 && viewers() != 0; ++i) usleep(10000);
        return viewers() == 0;
    };
    struct Case {
        const char* name;
        std::string uri;
        std::string headers;
        // 400 answers a malformed or incomplete request, 461 well-formed specs that all name
        // profiles the server does not send. One broken spec spoils the whole value, even behind a
        // usable one.
        int status;
    } cases[] = {
        {"no trackID", Url("live"), kTcpTransport, 400},
        {"track beyond the streams", Url("live") + "/trackID=1", kTcpTransport, 400},
        {"negative track", Url("live") + "/trackID=-1", kTcpTransport, 400},
        {"no Transport", Url("live") + "/trackID=0", "", 400},
        {"UDP without a client port", Url("live") + "/trackID=0", "Transport: RTP/AVP;unicast\r\n",
         400},
        {"client port out of range", Url("live") + "/trackID=0",
         "Transport: RTP/AVP;unicast;client_port=5000-99999\r\n", 400},
        {"client port not a number", Url("live") + "/trackID=0",
         "Transport: RTP/AVP;unicast;client_port=a-b\r\n", 400},
        {"client port 0", Url("live") + "/trackID=0",
         "Transport: RTP/AVP;unicast;client_port=0-1\r\n", 400},
        {"malformed second spec", Url("live") + "/trackID=0",
         "Transport: RTP/AVP;unicast;client_port=5000-5001,RTP/AVP;ttl=x\r\n", 400},
        {"only profiles the server does not send", Url("live") + "/trackID=0",
         "Transport: RTP/SAVP;unicast;client_port=5000-5001,RAW/RAW/UDP;unicast\r\n", 461},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends with a successful SETUP, and its client is only closed when the round is
        // over. Without this wait that viewer could still be counted in the check for 0 below.
        ASSERT_TRUE(noViewers()) << "the previous case's viewer is still counted";
        RawClient client(port);
        ASSERT_EQ(client.Request("DESCRIBE", Url("live")).status, 200);
        EXPECT_EQ(client.Request("SETUP", c.uri, c.headers).status, c.status);
        EXPECT_EQ(viewers(), 0);
        // Still described: a correct SETUP goes through.
        EXPECT_EQ(client.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport).status, 200);
        // Shows that the counts do move on success, which gives the 0 after the refusal its
        // meaning.
        EXPECT_EQ(viewers(), 1);
    }
    // The same SETUP that succeeded above is refused here only because no DESCRIBE came before it.
    RawClient early(port);
    EXPECT_EQ(early.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport).status, 455);
}

// Each spec of the Transport value is read whole, and the first one the
// server can serve is answered, in the client's order.
TEST_F(ConnHandlers, SetupAnswersTheFirstTransportItCanServe) {
    AddSession("live", {});
    // The answer names a pair beginning at the client's first port, so 5000 alone, 5000-5001 and
    // 5000-5003 all give this text.
    const std::string udp = "RTP/AVP/UDP;unicast;source=127.0.0.1;client_port=5000-5001";
    const std::string tcp = "RTP/AVP/TCP;unicast;source=127.0.0.1;interleaved=0-1";
    const struct {
        const char* name;
        const char* transport;
        // Refers to one of the two strings above, so these must outlive the table.
        const std::string& reply;  // up to ";server_port="
    } cases[] = {
        {"QuickTime x-dynamic-rate after the port",
         "RTP/AVP;unicast;client_port=5000-5001;x-dynamic-rate=1", udp},
        {"GStreamer mode", "RTP/AVP;unicast;client_port=5000-5001;mode=\"PLAY\"", udp},
        {"TCP offered before UDP",
         "RTP/AVP/TCP;unicast;interleaved=0-1,RTP/AVP;unicast;client_port=5000-5001", tcp},
        {"UDP offered before TCP",
         "RTP/AVP;unicast;client_port=5000-5001,RTP/AVP/TCP;unicast;interleaved=0-1", udp},
        {"lower-case TCP", "rtp/avp/tcp;unicast;interleaved=0-1", tcp},
        {"lower-case TCP without channels", "rtp/avp/tcp;unicast", tcp},
        {"TCP named only in another parameter", "RTP/AVP;unicast;client_port=5000-5001;x-note=TCP",
         udp},
        {"a single client port", "RTP/AVP;unicast;client_port=5000", udp},
        {"a wider port range starts at its first", "RTP/AVP;unicast;client_port=5000-5003", udp},
        {"another profile skipped",
         "RTP/SAVP;unicast;client_port=6000-6001,RTP/AVP;unicast;client_port=5000-5001", udp},
        {"a spec without a port skipped", "RTP/AVP;unicast,RTP/AVP;unicast;client_port=5000-5001",
         udp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port);
        ASSERT_EQ(client.Request("DESCRIBE", Url("live")).status, 200);
        const Response setup = client.Request("SETUP", Url("live") + "/trackID=0",
                                              std::string("Transport: ") + c.transport + "\r\n");
        ASSERT_EQ(setup.status, 200) << setup.raw;
        // Compares the start of the value only, because the server ports after it vary between
        // cases.
        EXPECT_EQ(setup.Header("Transport").rfind(c.reply + ";server_port=", 0), 0u)
            << setup.Header("Transport");
    }
}

// Every npt form gives the same whole seconds; clock and smpte ranges name
// no position in the session's play time and are served like a Range
// without numbers, as they always were.
TEST_F(ConnHandlers, PlayReadsEachRangeForm) {
    RTSPSession* stored = AddSession("stored", {.fileEndTime = 100});
    const streamtest::Start st = streamtest::StartOfTrack(stored, 0);
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("stored")).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("stored") + "/trackID=0", kTcpTransport).status, 200);
    // Fractions are cut, not rounded: 5.9 becomes 5 and 30.5 becomes 30. An open end is filled
    // with the session's 100 seconds. 00:01:50 is 110 seconds and -120 ends at 120, both past that
    // end, hence 457.
    const struct {
        const char* range;
        int status;
        int start;          // -1: no Range in the reply
        const char* reply;  // the reply's Range
    } cases[] = {
        {"npt=5.9-10.2", 200, 5, "npt=5-10"},
        {"npt=00:01:00-", 200, 60, "npt=60-100"},
        {"npt=0:00:30.5-0:01:00", 200, 30, "npt=30-60"},
        {"npt=7-9;time=19970123T143720Z", 200, 7, "npt=7-9"},
        {"npt=now-", 200, -1, ""},
        {"npt=-10", 200, -1, ""},
        {"clock=19961108T142300Z-", 200, -1, ""},
        {"smpte=00:00:10-", 200, -1, ""},
        {"npt=-120", 457, -1, ""},
        {"npt=00:01:50-", 457, -1, ""},
        {"npt=abc-", 457, -1, ""},
        {"npt=5-10,npt=20-30", 457, -1, ""},
    };
    // One connection serves all rows: PLAY is accepted again while playing, and a refused range
    // must not disturb the rows after it.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.range);
        const Response play =
            c.Request("PLAY", Url("stored"), std::string("Range: ") + k.range + "\r\n");
        ASSERT_EQ(play.status, k.status) << play.raw;
        EXPECT_EQ(play.Header("Range"), k.reply);
        if (k.start >= 0) {
            // rtptime lies the start second times the 90000 Hz clock after the track's first
            // timestamp, so npt=5.9 gives 5 * 90000 = 450000 ticks. No media is sent here, so seq
            // stays the same for every row.
            EXPECT_EQ(play.Header("RTP-Info"),
                      "url=" + Url("stored") +
                          "/trackID=0;rtptime=" + std::to_string(st.Ts(uint64_t(k.start) * 90000)) +
                          ";seq=" + std::to_string(st.Seq(1)));
            // The starts 5, 60, 30 and 7 all differ, so an event from one row cannot pass for
            // another's.
            EXPECT_TRUE(recorder.WaitFor("event 4 at " + std::to_string(k.start)));
        } else {
            EXPECT_EQ(play.Header("RTP-Info"), "");
        }
    }
}

TEST_F(ConnHandlers, PlayRangeAndRtpInfo) {
    RTSPSession* stored = AddSession("stored", {.streams = 2, .fileEndTime = 100});
    // Each track has start values of its own, so both are needed to build the expected RTP-Info.
    const streamtest::Start first = streamtest::StartOfTrack(stored, 0);
    const streamtest::Start second = streamtest::StartOfTrack(stored, 1);
    AddSession("live", {});
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("stored")).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("stored") + "/trackID=0", kTcpTransport).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("stored") + "/trackID=1", kTcpTransport).status, 200);
    // With an end at 100 these are a start past the end, an end before the start, and an end one
    // second too far. The PLAY that follows shows that the refusals left the session ready.
    for (const char* bad : {"npt=120-", "npt=50-20", "npt=0-101"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(c.Request("PLAY", Url("stored"), std::string("Range: ") + bad + "\r\n").status,
                  457);
    }
    const Response play = c.Request("PLAY", Url("stored"), "Range: npt=5-\r\n");
    ASSERT_EQ(play.status, 200);
    const std::string session = play.Header("Session");
    // "npt=5-" comes back as 5-100, and RTP-Info lists both tracks in order, each 5 * 90000 =
    // 450000 ticks after its own start.
    EXPECT_EQ(
        play.raw,
        "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(c.cseq) +
            "\r\nServer: Vexlaro\r\nContent-Length: 0\r\nCache-Control: no-cache\r\nSession: " +
            session + "\r\nRange: npt=5-100\r\nRTP-Info: url=" + Url("stored") +
            "/trackID=0;rtptime=" + std::to_string(first.Ts(450000)) +
            ";seq=" + std::to_string(first.Seq(1)) + ",url=" + Url("stored") +
            "/trackID=1;rtptime=" + std::to_string(second.Ts(450000)) +
            ";seq=" + std::to_string(second.Seq(1)) + "\r\n\r\n");
    EXPECT_TRUE(recorder.WaitFor("event 4 at 5"));

    // A seek while playing that the application refuses: 501, still playing.
    gSeekAllowed = false;
    EXPECT_EQ(c.Request("PLAY", Url("stored"), "Range: npt=30-40\r\n").status, 501);
    // PAUSE succeeds only while playing, so this 200 proves that the refused seek did not stop
    // playback.
    EXPECT_EQ(c.Request("PAUSE", Url("stored")).status, 200);
    gSeekAllowed = true;
    const Response seek = c.Request("PLAY", Url("stored"), "Range: npt=30-40\r\n");
    EXPECT_EQ(seek.Header("Range"), "npt=30-40");

    RawClient l(port);
    ASSERT_EQ(l.Request("DESCRIBE", Url("live")).status, 200);
    ASSERT_EQ(l.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport).status, 200);
    // A live session has no earlier or later position to go to, so only a start at 0 is accepted,
    // and it is echoed without its fraction and with an open end.
    EXPECT_EQ(l.Request("PLAY", Url("live"), "Range: npt=10-\r\n").status, 457);
    const Response live = l.Request("PLAY", Url("live"), "Range: npt=0.000-\r\n");
    EXPECT_EQ(live.status, 200);
    EXPECT_EQ(live.Header("Range"), "npt=0-");
}

TEST_F(ConnHandlers, RtcpStartsWithTheFirstPlayOnly) {
    RTSPSession* session = AddSession("live", {.rtcp = 1, .srInterval = 1000});
    const uint16_t clientPorts = FreeUdpPair();
    SetNextRtpPort(FreeUdpPair());
    RawClient c(port);
    ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
    ASSERT_EQ(c.Request("SETUP", Url("live") + "/trackID=0",
                        "Transport: RTP/AVP;unicast;client_port=" + std::to_string(clientPorts) +
                            "-" + std::to_string(clientPorts + 1) + "\r\n")
                  .status,
              200);
    RTCPSession* none = nullptr;
    // The pointer is copied out under the lock and compared afterwards. After SETUP alone there
    // must be no RTCP session yet.
    WithFirstClient(session, [&](RTSPClient* client) { none = client->streams->rtcpStreamHandle; });
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    RTCPSession* first = nullptr;
    WithFirstClient(session,
                    [&](RTSPClient* client) { first = client->streams->rtcpStreamHandle; });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ValidateRTCPStreamHandle(first), 0);
    // Neither a second PLAY nor a resume after PAUSE may create another RTCP session, so the
    // pointer must still equal first at the end.
    ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    ASSERT_EQ(c.Request("PAUSE", Url("live")).status, 200);
    ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
    WithFirstClient(
        session, [&](RTSPClient* client) { EXPECT_EQ(client->streams->rtcpStreamHandle, first); });
}

// Session ids and SSRCs come from the secure random source: two viewers of
// one stream never share them, and a request that names another session
// than its own is refused.
TEST_F(ConnHandlers, SessionIdsAndSsrcsAreOwnAndChecked) {
    RTSPSession* live = AddSession("live", {});
    std::vector<std::string> ids;
    std::vector<uint32_t> ssrcs;
    // Keeps all eight connections open until the SSRCs are read; a client closed earlier could be
    // missing from the session's list.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>(port));
        RawClient& c = *clients.back();
        ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
        const Response setup = c.Request("SETUP", Url("live") + "/trackID=0", kTcpTransport);
        ASSERT_EQ(setup.status, 200);
        ids.push_back(setup.Header("Session"));
        // Someone else's id, then a malformed one: 454, and the state stays.
        const std::string other = i == 0 ? std::string(16, '0') : ids.front();
        EXPECT_EQ(c.Request("PLAY", Url("live"), "Session: " + other + "\r\n").status, 454);
        EXPECT_EQ(c.Request("PLAY", Url("live"), "Session: a b\r\n").status, 454);
        // Only the client's own id is accepted, and success here shows that the two refusals left
        // the state ready.
        EXPECT_EQ(c.Request("PLAY", Url("live"), "Session: " + ids.back() + "\r\n").status, 200);
    }
    WithFirstClient(live, [&](RTSPClient* first) {
        // Every client set up a single track, so the first stream's SSRC is the only one to
        // collect. The list is walked under the lock.
        for (RTSPClient* c = first; c != nullptr; c = c->next) ssrcs.push_back(c->streams->ssrc);
    });
    ASSERT_EQ(ssrcs.size(), 8u);
    std::sort(ids.begin(), ids.end());
    std::sort(ssrcs.begin(), ssrcs.end());
    // Sorting puts equal values side by side, so finding no equal neighbours means that there are
    // no duplicates at all.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(std::adjacent_find(ssrcs.begin(), ssrcs.end()), ssrcs.end());
}

}  // namespace
}  // namespace conntest
