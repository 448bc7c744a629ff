// The queue of received RTCP packets of one RTCP session.
#pragma once

#include "rtspserver.h"

namespace rtcp {

// Most packets kept: the head plus this many behind it.
constexpr int kMaxQueuedBehindHead = 32;

// Frees every queued packet; the caller holds the session's lock.
void FreeAll(RTCPSession* session);

}  // namespace rtcp
