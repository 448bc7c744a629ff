// Sender statistics of a stream's RTCP sender reports.
#pragma once

#include <cstdint>

#include "rtspserver.h"

namespace rtcp {

// Counts packets and payload octets sent, all at once: the fan-out adds a
// whole frame per viewer rather than paying the registry look-up per packet.
void CountSent(RTCPSession* session, uint32_t packets, uint32_t octets);

}  // namespace rtcp
