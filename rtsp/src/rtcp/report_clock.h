// The time pair of a sender report (RFC 3550 section 6.4.1): the wall clock
// as an NTP timestamp, and the same instant on the stream's RTP clock. A
// receiver places the stream's media on a timeline with it, and lines up
// the session's audio and video. Pure: the time is passed in.
#pragma once

#include <cstdint>

namespace rtcp {

struct StreamClock {
    int64_t ticksPerSecond = 0;  // the RTP clock rate (8000 for G.726)
    int64_t firstSendClock = 0;  // the stream's clock at its first send
    uint32_t offset = 0;         // the stream's random start
};

struct ReportTimes {
    uint32_t ntpSeconds = 0;
    uint32_t ntpFraction = 0;
    uint32_t rtpTimestamp = 0;
};

// At Unix time unixSeconds + usec: the NTP time, and the RTP time stamp
// now_ms * rate / 1000 - firstSendClock + offset (lower 32 bits), the
// clock the media time stamps follow when they count from the first send.
ReportTimes SenderReportTimes(const StreamClock& clock, uint32_t unixSeconds, uint32_t usec);

}  // namespace rtcp
