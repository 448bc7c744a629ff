// A leaving client is taken off its session before anything of it is freed:
// the fan-out, which walks the session's clients and their streams under
// the client list lock, never meets a stream or client that is gone. The
// case that once let it: an RTCP session the application started on a
// session without RTCP is stopped without the lock held, while the
// client's other streams had already been freed. Run under
// AddressSanitizer, a read of a freed stream stops the test.
#include "conn_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace conntest {
namespace {

// The application starts RTCP itself, on the client's second stream, when
// the client plays.
void* StartRtcpOnPlay(RTSPClient* client, RTSPSession*, int event, void*) {
    static int ok = 1;
    if (event == RTSP_EVENT_PLAY && client->streams != nullptr &&
        client->streams->next != nullptr) {
        RTCPStart(client, client->streams->next);
    }
    return &ok;
}

class ConnTeardown : public ConnFixture {};

TEST_F(ConnTeardown, LeavingClientsNeverReachTheFanOutAfterTheirStreamsAreFreed) {
    int32_t code = 0;
    const intptr_t session = RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &code,
                                               nullptr, StartRtcpOnPlay, 0);
    ASSERT_NE(session, -1);
    ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(kH264Config.size()), kH264Config.data(), 0),
              0);
    ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_PCMU, CODEC_TYPE_AUDIO, 8000, 1, 0, nullptr, 0),
              0);

    std::atomic<bool> stop{false};
    std::vector<uint8_t> nal(1200, 0x41);
    nal[0] = nal[1] = nal[2] = 0;
    nal[3] = 1;
    std::thread sender([&] {
        for (uint32_t i = 0; !stop && i < 2000000; ++i) {
            RTPSendH264Data(session, nal.data(), int32_t(nal.size()), nullptr, 0, 0, i * 3600, 0, 0,
                            nullptr, 0, 1);
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int rounds = 0;
    for (; rounds < 60 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        RawClient c(port);
        ASSERT_EQ(c.Request("DESCRIBE", Url("live")).status, 200);
        for (int track = 0; track < 2; ++track) {
            const uint16_t ports = FreeUdpPair();
            const Response r =
                c.Request("SETUP", Url("live") + "/trackID=" + std::to_string(track),
                          "Transport: RTP/AVP;unicast;client_port=" + std::to_string(ports) + "-" +
                              std::to_string(ports + 1) + "\r\n");
            ASSERT_EQ(r.status, 200);
        }
        ASSERT_EQ(c.Request("PLAY", Url("live")).status, 200);
        // The client leaves as soon as it plays; the sender keeps sending.
    }
    // Every client has been destroyed before the session is shut down.
    for (int i = 0; i < 500; ++i) {
        bool empty = false;
        WithFirstClient(reinterpret_cast<RTSPSession*>(session),
                        [&](RTSPClient* first) { empty = first == nullptr; });
        if (empty) break;
        MSecDelay(10);
    }
    stop = true;
    sender.join();
    EXPECT_GT(rounds, 10);
}

}  // namespace
}  // namespace conntest
