// The exported connection limits: checked here, then handed to the
// connection code (runtime) and to the viewers' outgoing queues (io).
#include "runtime/limits.h"
#include "io/out_queue.h"
#include "rtspserver.h"
#include "runtime/lock.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

// Release 1.0's struct ended after stallTimeoutMs.
constexpr size_t kReleasedLimitsSize = offsetof(RTSPConnectionLimits, stallTimeoutMs) + 4;
static_assert(kReleasedLimitsSize == 28, "the seven fields of release 1.0");

int32_t SetLimits(const RTSPConnectionLimits* given, size_t size) {
    if (given == nullptr || size < kReleasedLimitsSize || size > sizeof(RTSPConnectionLimits)) {
        RtpRtspErrorPrint("Invalid connection limits passed\n");
        return -1;
    }
    // The fields the caller's struct has; the others keep their defaults.
    RTSPConnectionLimits limits{};
    std::memcpy(&limits, given, size);
    // The keep-alive bounds are the kernel's (TCP_KEEPIDLE and
    // TCP_KEEPINTVL at most 32767 s, TCP_KEEPCNT at most 127).
    if (limits.requestTimeoutMs < 0 || limits.tunnelGetTimeoutMs < 0 || limits.keepAliveIdleS < 0 ||
        limits.keepAliveIdleS > 32767 || limits.keepAliveIntervalS < 0 ||
        limits.keepAliveIntervalS > 32767 || limits.keepAliveCount < 0 ||
        limits.keepAliveCount > 127 || limits.outQueueBytes < 0 || limits.stallTimeoutMs < 0 ||
        limits.maxConnections < 0) {
        RtpRtspErrorPrint("Invalid connection limits passed\n");
        return -1;
    }
    // Two callers at once leave one caller's limits in both places.
    static runtime::RankedMutex setting{runtime::LockRank::kLimitsSetter};
    std::lock_guard<runtime::RankedMutex> hold(setting);
    runtime::StoreLimits(limits);
    // The viewers' outgoing queues read theirs on every frame.
    io::SetQueueLimits(limits.outQueueBytes, limits.stallTimeoutMs);
    return 0;
}

}  // namespace

extern "C" {

// Programs built against release 1.0 reach this symbol with their
// seven-field struct; the header sends newer ones to the size-taking call.
RTSP_API int32_t(RTSPSetConnectionLimits)(const RTSPConnectionLimits* limits) {
    return SetLimits(limits, kReleasedLimitsSize);
}

RTSP_API int32_t RTSPSetConnectionLimitsEx(const RTSPConnectionLimits* limits, size_t size) {
    return SetLimits(limits, size);
}

RTSP_API void RTSPGetConnectionStats(RTSPConnectionStats* stats) {
    if (stats == nullptr) return;
    *stats = runtime::Stats();
}

}  // extern "C"
