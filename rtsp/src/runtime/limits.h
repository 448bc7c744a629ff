// The process-wide connection limits (RTSPSetConnectionLimits) with the
// library defaults filled in, and the counts of connections they closed.
#pragma once

#include "rtspserver.h"

#include <cstdint>

namespace runtime {

constexpr int32_t kDefaultRequestTimeoutMs = 10000;
constexpr int32_t kDefaultTunnelGetTimeoutMs = 30000;
constexpr int32_t kDefaultKeepAliveIdleS = 30;
constexpr int32_t kDefaultKeepAliveIntervalS = 10;
constexpr int32_t kDefaultKeepAliveCount = 3;
constexpr int32_t kDefaultMaxConnections = 1024;

// The limits now in force. The connection fields hold their defaults
// where the caller left 0; outQueueBytes and stallTimeoutMs are passed on
// as given (0: the delivery code's own default).
RTSPConnectionLimits CurrentLimits();

// Replaces the limits as given (checked by the caller).
void StoreLimits(const RTSPConnectionLimits& limits);

RTSPConnectionStats Stats();

void CountRequestTimeout();
void CountUnpairedGetDrop();

}  // namespace runtime
