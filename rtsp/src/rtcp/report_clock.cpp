/*
 * Turns one wall-clock reading into a sender report's NTP and RTP times.
 */
#include "rtcp/report_clock.h"

#include "runtime/time_convert.h"

namespace rtcp {

ReportTimes SenderReportTimes(const StreamClock& clock, uint32_t unixSeconds, uint32_t usec) {
    ReportTimes t;
    t.ntpSeconds = runtime::NtpSeconds(unixSeconds);
    t.ntpFraction = runtime::NtpFraction(usec);
    const int64_t nowMs = int64_t(unixSeconds) * 1000 + usec / 1000;
    // Multiplying first keeps the part of a second: 1500 ms at 8000 ticks gives 12000.
    const int64_t ticks = nowMs * clock.ticksPerSecond / 1000 - clock.firstSendClock;
    t.rtpTimestamp = uint32_t(uint64_t(ticks)) + clock.offset;
    return t;
}

}  // namespace rtcp
