// Viewers that vanish while frames keep coming: every connection the
// server held for them must be closed and every thread it started for them
// must end, within a bound, while the application goes on sending.
//
// The viewers leave while the test holds the session's client list, so the
// next frame's send, queued on the list before their connection threads,
// still finds every one of them listed, their connections reset. A send
// path that retries such sends with pauses keeps the list for seconds per
// viewer and frame; an encoder that has fallen behind then holds it from
// one frame to the next, and the connection threads that must take their
// viewers off it wait for good, with their sockets.
#include "conn_test_util.h"

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace conntest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kViewers = 30;
constexpr auto kFramePause = std::chrono::milliseconds(2);
constexpr auto kMaxFeedTime = std::chrono::seconds(60);
constexpr auto kReleaseBound = std::chrono::seconds(10);

int FdCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ++n;
            }
        }
        closedir(d);
    }
    return n - 1;  // the directory stream's own descriptor
}

int BoundUdp() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

uint16_t LocalPort(int s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

struct Viewer {
    std::unique_ptr<RawClient> control;
    int media = -1;  // UDP viewers: the socket the RTP arrives on
};

struct Feeder {
    std::atomic<bool> stop{false};
    std::thread thread;
    void Stop() {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
    ~Feeder() { Stop(); }
};

struct Case {
    const char* name;
    bool tcp;
    bool teardown;  // leaves with TEARDOWN, else just closes
};

class ConnRelease : public ::testing::TestWithParam<Case> {};

TEST_P(ConnRelease, LeavingViewersReleaseConnectionsAndThreadsWhileFramesAreSent) {
    const Case& c = GetParam();
    // A first thread started and joined, so that helper threads a runtime
    // starts with the first thread (ThreadSanitizer has one) are counted.
    std::thread([] {}).join();
    uint16_t port = 0;
    intptr_t server = StartServer(port);
    ASSERT_NE(server, -1);
    int32_t code = 0;
    intptr_t session =
        RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 0, 0, &code, nullptr, nullptr, 0);
    ASSERT_NE(session, -1);
    ASSERT_EQ(RTSPAddStreamToSession(session, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                     int32_t(kH264Config.size()), kH264Config.data(), 0),
              0);
    // Frames of some 15 packets each, one after the other, from before the
    // first viewer until the end (also when a check below gives up early).
    Feeder feeder;
    feeder.thread = std::thread([&] {
        std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65};
        frame.resize(20000, 0x5a);
        const auto end = Clock::now() + kMaxFeedTime;
        for (uint64_t n = 0; !feeder.stop && Clock::now() < end; ++n) {
            RTPSendH264Data(session, frame.data(), int32_t(frame.size()), nullptr, 0, 0, n * 3600,
                            0, 0, nullptr, 0, 1);
            std::this_thread::sleep_for(kFramePause);
        }
    });
    const int fdsBefore = FdCount();
    const int threadsBefore = ThreadCount();

    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    std::vector<Viewer> viewers(kViewers);
    for (Viewer& v : viewers) {
        v.control = std::make_unique<RawClient>(port);
        ASSERT_TRUE(v.control->connected());
        ASSERT_EQ(v.control->Request("DESCRIBE", url).status, 200);
        std::string transport = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
        if (!c.tcp) {
            v.media = BoundUdp();
            ASSERT_GE(v.media, 0);
            const uint16_t p = LocalPort(v.media);
            transport = "Transport: RTP/AVP;unicast;client_port=" + std::to_string(p) + "-" +
                        std::to_string(p + 1) + "\r\n";
        }
        const Response setup = v.control->Request("SETUP", url + "/trackID=0", transport);
        ASSERT_EQ(setup.status, 200);
        const std::string id = setup.Header("Session").substr(0, setup.Header("Session").find(';'));
        ASSERT_EQ(v.control->Request("PLAY", url, "Session: " + id + "\r\n").status, 200);
    }

    for (const Viewer& v : viewers) {
        EXPECT_TRUE(Readable(c.tcp ? v.control->fd() : v.media, 5000)) << "viewer got no media";
    }
    RTSPSession* s = reinterpret_cast<RTSPSession*>(session);
    ASSERT_EQ(MutexLock(&s->clientListLock), 0);
    // Long enough for the next frame to be waiting for the list.
    std::this_thread::sleep_for(kFramePause * 10);

    // Everybody goes at once; the TCP viewers with unread media pending,
    // so their connections are reset and the next sends to them fail.
    for (Viewer& v : viewers) {
        if (c.teardown) {
            v.control->Send("TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 99\r\n\r\n");
        }
        if (v.media >= 0) {
            close(v.media);
        }
        v.control.reset();
    }
    // ... and for the connection threads to see their peers gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(MutexUnlock(&s->clientListLock), 0);
    const auto deadline = Clock::now() + kReleaseBound;
    while ((FdCount() > fdsBefore || ThreadCount() > threadsBefore) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int fdsAfter = FdCount();
    const int threadsAfter = ThreadCount();
    feeder.Stop();
    EXPECT_EQ(fdsAfter, fdsBefore) << "descriptors still held for viewers that left";
    EXPECT_EQ(threadsAfter, threadsBefore) << "connection threads still running";
    EXPECT_EQ(RTSPSessionDestroy(session), 0);
    EXPECT_EQ(RTSPServerShutdown(server), 0);
}

INSTANTIATE_TEST_SUITE_P(Viewers, ConnRelease,
                         ::testing::Values(Case{"udp_close", false, false},
                                           Case{"udp_teardown", false, true},
                                           Case{"tcp_close", true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace conntest
