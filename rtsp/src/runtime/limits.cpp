#include "runtime/limits.h"

#include "delivery/out_queue.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace runtime {
namespace {

std::mutex gLimitsLock;
RTSPConnectionLimits gLimits{};  // as the caller gave them
std::atomic<uint64_t> gRequestTimeouts{0};
std::atomic<uint64_t> gUnpairedGetDrops{0};

int32_t OrDefault(int32_t value, int32_t fallback) {
    return value > 0 ? value : fallback;
}

}  // namespace

RTSPConnectionLimits CurrentLimits() {
    RTSPConnectionLimits l;
    {
        std::lock_guard<std::mutex> hold(gLimitsLock);
        l = gLimits;
    }
    l.requestTimeoutMs = OrDefault(l.requestTimeoutMs, kDefaultRequestTimeoutMs);
    l.tunnelGetTimeoutMs = OrDefault(l.tunnelGetTimeoutMs, kDefaultTunnelGetTimeoutMs);
    l.keepAliveIdleS = OrDefault(l.keepAliveIdleS, kDefaultKeepAliveIdleS);
    l.keepAliveIntervalS = OrDefault(l.keepAliveIntervalS, kDefaultKeepAliveIntervalS);
    l.keepAliveCount = OrDefault(l.keepAliveCount, kDefaultKeepAliveCount);
    return l;
}

void CountRequestTimeout() {
    gRequestTimeouts.fetch_add(1, std::memory_order_relaxed);
}
void CountUnpairedGetDrop() {
    gUnpairedGetDrops.fetch_add(1, std::memory_order_relaxed);
}

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace runtime

extern "C" {

RTSP_API int32_t RTSPSetConnectionLimits(const RTSPConnectionLimits* limits) {
    // The keep-alive bounds are the kernel's (TCP_KEEPIDLE and
    // TCP_KEEPINTVL at most 32767 s, TCP_KEEPCNT at most 127).
    if (limits == nullptr || limits->requestTimeoutMs < 0 || limits->tunnelGetTimeoutMs < 0 ||
        limits->keepAliveIdleS < 0 || limits->keepAliveIdleS > 32767 ||
        limits->keepAliveIntervalS < 0 || limits->keepAliveIntervalS > 32767 ||
        limits->keepAliveCount < 0 || limits->keepAliveCount > 127 || limits->outQueueBytes < 0 ||
        limits->stallTimeoutMs < 0) {
        RtpRtspErrorPrint("Invalid connection limits passed\n");
        return -1;
    }
    std::lock_guard<std::mutex> hold(runtime::gLimitsLock);
    runtime::gLimits = *limits;
    // The viewers' outgoing queues read theirs on every frame.
    delivery::SetQueueLimits(limits->outQueueBytes, limits->stallTimeoutMs);
    return 0;
}

RTSP_API void RTSPGetConnectionStats(RTSPConnectionStats* stats) {
    if (stats == nullptr) return;
    stats->requestTimeouts = runtime::gRequestTimeouts.load(std::memory_order_relaxed);
    stats->unpairedGetDrops = runtime::gUnpairedGetDrops.load(std::memory_order_relaxed);
}

}  // extern "C"
