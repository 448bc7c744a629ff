// Server-side RTP ports: each allocation takes the current value of
// gblRtpPort and advances it by 2 (RTP on even, RTCP on the next port).
#pragma once

#include "rtspserver.h"

namespace rtspcore {

// Atomic, so that SETUPs on different connection threads never share a
// port; wraps modulo 65536 like the 16-bit counter.
inline uint16_t TakeRtpPort() {
    return __atomic_fetch_add(&gblRtpPort, 2, __ATOMIC_RELAXED);
}

}  // namespace rtspcore
