// Many clients connect, describe, set up, play and drop while the
// application destroys and recreates their session. Bounded in time and
// count; run under ThreadSanitizer and AddressSanitizer by the CI builds.
#include "conn_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace conntest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 6;
constexpr int kMaxRoundsPerClient = 150;
constexpr auto kRunTime = std::chrono::milliseconds(2500);

std::atomic<int> gEvents{0};
// Viewers are admitted only once the recreated session has its streams:
// the stream list is read by the handlers without the lock that guards
// its appends, so streams are added before a session is offered.
std::atomic<bool> gReady{false};

void* CountingEventCallback(RTSPClient*, RTSPSession*, int, void* arg) {
    gEvents.fetch_add(1, std::memory_order_relaxed);
    return arg;  // seeks are accepted
}

int AdmitWhenReady(int open, RTSPSession*) {
    return open == 1 ? (gReady.load(std::memory_order_acquire) ? 1 : 0) : 0;
}

intptr_t CreateSession(intptr_t server) {
    int32_t code = 0;
    intptr_t h = RTSPSessionCreate(server, "live", nullptr, 0, 0, 0, 1, 20, &code, AdmitWhenReady,
                                   CountingEventCallback, 0);
    if (h != -1) {
        for (int i = 0; i < 2; ++i) {
            RTSPAddStreamToSession(h, CODEC_H264, CODEC_TYPE_VIDEO, 90000, 0,
                                   int32_t(kH264Config.size()), kH264Config.data(), 0);
        }
    }
    return h;
}

// One viewer's life; any refusal or closed connection just ends it early.
bool OneViewer(uint16_t port, int round, int id) {
    RawClient c(port);
    if (!c.connected()) {
        return false;
    }
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    if (c.Request("OPTIONS", url).status != 200 || c.Request("DESCRIBE", url).status != 200) {
        return false;
    }
    const bool tcp = (round + id) % 2 == 0;
    const std::string transport =
        tcp ? "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
            : "Transport: RTP/AVP;unicast;client_port=" + std::to_string(20000 + 2 * id) + "-" +
                  std::to_string(20001 + 2 * id) + "\r\n";
    if (c.Request("SETUP", url + "/trackID=" + std::to_string(round % 2), transport).status !=
            200 ||
        c.Request("PLAY", url).status != 200) {
        return false;
    }
    if (tcp) {
        c.Send(std::string("$\x01\x00\x08\x80\xc9\x00\x01\x00\x00\x00\x07", 12));
    }
    if (round % 3 == 0) {
        c.Request("TEARDOWN", url);
    }
    return true;
}

TEST(ConnStress, ViewersComeAndGoWhileTheSessionIsRecreated) {
    // A first thread started and joined, so that helper threads a runtime
    // starts with the first thread (ThreadSanitizer has one) are counted.
    std::thread([] {}).join();
    const int baseline = ThreadCount();
    uint16_t port = 0;
    intptr_t server = StartServer(port);
    ASSERT_NE(server, -1);
    ASSERT_NE(CreateSession(server), -1);
    gReady.store(true, std::memory_order_release);

    const auto end = Clock::now() + kRunTime;
    std::atomic<int> played{0};
    std::vector<std::thread> viewers;
    for (int id = 0; id < kClients; ++id) {
        viewers.emplace_back([&, id] {
            for (int round = 0; round < kMaxRoundsPerClient && Clock::now() < end; ++round) {
                if (OneViewer(port, round, id)) {
                    played.fetch_add(1);
                }
            }
        });
    }
    int recreated = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        RTSPSession* session = FindRTSPSession(reinterpret_cast<RTSPServer*>(server), "live");
        ASSERT_NE(session, nullptr);
        gReady.store(false, std::memory_order_release);
        ASSERT_EQ(RTSPSessionDestroy(reinterpret_cast<intptr_t>(session)), 0);
        ASSERT_NE(CreateSession(server), -1);
        gReady.store(true, std::memory_order_release);
        ++recreated;
    }
    for (auto& t : viewers) {
        t.join();
    }
    EXPECT_EQ(RTSPServerShutdown(server), 0);
    EXPECT_GT(played.load(), 0);
    EXPECT_GT(recreated, 0);
    EXPECT_GT(gEvents.load(), 0);
    // Threads that detached on their own may take a moment to be gone.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > baseline && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ThreadCount(), baseline);
}

}  // namespace
}  // namespace conntest
