// The exported connection limits: checked here, then handed to the
// connection code (runtime) and to the viewers' outgoing queues (io).
#include "runtime/limits.h"
#include "io/out_queue.h"
#include "rtspserver.h"
#include "runtime/lock.h"

#include <mutex>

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
    // Two callers at once leave one caller's limits in both places.
    static runtime::RankedMutex setting{runtime::LockRank::kLimitsSetter};
    std::lock_guard<runtime::RankedMutex> hold(setting);
    runtime::StoreLimits(*limits);
    // The viewers' outgoing queues read theirs on every frame.
    io::SetQueueLimits(limits->outQueueBytes, limits->stallTimeoutMs);
    return 0;
}

RTSP_API void RTSPGetConnectionStats(RTSPConnectionStats* stats) {
    if (stats == nullptr) return;
    *stats = runtime::Stats();
}

}  // extern "C"
