#include "runtime/limits.h"

#include <atomic>
#include <mutex>

#include "runtime/lock.h"

namespace runtime {
namespace {

RankedMutex gLimitsLock{LockRank::kLimits};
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
        std::lock_guard<RankedMutex> hold(gLimitsLock);
        l = gLimits;
    }
    l.requestTimeoutMs = OrDefault(l.requestTimeoutMs, kDefaultRequestTimeoutMs);
    l.tunnelGetTimeoutMs = OrDefault(l.tunnelGetTimeoutMs, kDefaultTunnelGetTimeoutMs);
    l.keepAliveIdleS = OrDefault(l.keepAliveIdleS, kDefaultKeepAliveIdleS);
    l.keepAliveIntervalS = OrDefault(l.keepAliveIntervalS, kDefaultKeepAliveIntervalS);
    l.keepAliveCount = OrDefault(l.keepAliveCount, kDefaultKeepAliveCount);
    l.maxConnections = OrDefault(l.maxConnections, kDefaultMaxConnections);
    return l;
}

void CountRequestTimeout() {
    gRequestTimeouts.fetch_add(1, std::memory_order_relaxed);
}
void CountUnpairedGetDrop() {
    gUnpairedGetDrops.fetch_add(1, std::memory_order_relaxed);
}

void StoreLimits(const RTSPConnectionLimits& limits) {
    std::lock_guard<RankedMutex> hold(gLimitsLock);
    gLimits = limits;
}

RTSPConnectionStats Stats() {
    RTSPConnectionStats stats{};
    stats.requestTimeouts = gRequestTimeouts.load(std::memory_order_relaxed);
    stats.unpairedGetDrops = gUnpairedGetDrops.load(std::memory_order_relaxed);
    return stats;
}

}  // namespace runtime
