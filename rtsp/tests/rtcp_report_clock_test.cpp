// The time pair of a sender report: NTP time and RTP time stamp of one
// instant, exact for each clock the library's streams run on.
#include "rtcp/report_clock.h"

#include <gtest/gtest.h>

namespace {

// The stream's first send was at Unix time 1700000000.000 s; the report
// is made 10.5 s later, at 1700000010.500000 s: NTP seconds
// 1700000010 + 2208988800, NTP fraction 0.5 * 2^32.
constexpr uint32_t kNowSeconds = 1700000010;
constexpr uint32_t kNowUsec = 500000;
constexpr int64_t kFirstSendMs = 1700000000000;
constexpr uint32_t kNtpSeconds = 3908988810u;
constexpr uint32_t kNtpHalf = 0x80000000u;

struct Case {
    const char* name;
    int64_t ticksPerSecond;
    uint32_t offset;
    uint32_t expectedRtp;  // 10.5 s of the clock, plus the offset
};

const Case kCases[] = {
    {"video_90khz", 90000, 0, 945000},
    {"pcmu_8khz", 8000, 0, 84000},
    {"l16_16khz", 16000, 0, 168000},
    {"aac_44k1", 44100, 0, 463050},
    {"l16_48khz", 48000, 0, 504000},
    // G.726's stream field holds its bit rate; its clock is 8 kHz.
    {"g726_8khz_clock", 8000, 0, 84000},
    {"random_start_added", 90000, 0x10000000u, 0x10000000u + 945000},
    {"random_start_wraps", 8000, 0xFFFFFFFFu - 83999u, 0},
};

class SenderReportTimes : public testing::TestWithParam<Case> {};

TEST_P(SenderReportTimes, NtpAndRtpNameTheSameInstant) {
    const Case& c = GetParam();
    rtcp::StreamClock clock;
    clock.ticksPerSecond = c.ticksPerSecond;
    clock.firstSendClock = kFirstSendMs * c.ticksPerSecond / 1000;
    clock.offset = c.offset;
    const rtcp::ReportTimes t = rtcp::SenderReportTimes(clock, kNowSeconds, kNowUsec);
    EXPECT_EQ(t.ntpSeconds, kNtpSeconds);
    EXPECT_EQ(t.ntpFraction, kNtpHalf);
    EXPECT_EQ(t.rtpTimestamp, c.expectedRtp);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SenderReportTimes, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SenderReportTimesEdges, MillisecondsOfTheClockAndTheNtpFraction) {
    rtcp::StreamClock clock;
    clock.ticksPerSecond = 90000;
    clock.firstSendClock = kFirstSendMs * 90;
    // 999 us is still the first millisecond on the RTP side; the NTP
    // fraction keeps the microseconds (999 * 2^32 / 10^6, truncated).
    const rtcp::ReportTimes t = rtcp::SenderReportTimes(clock, 1700000000, 999);
    EXPECT_EQ(t.rtpTimestamp, 0u);
    EXPECT_EQ(t.ntpFraction, 4290672u);
    // Unix time 0.5 s: NTP era 0 starts 2208988800 s earlier.
    const rtcp::ReportTimes epoch = rtcp::SenderReportTimes({}, 0, 500000);
    EXPECT_EQ(epoch.ntpSeconds, 2208988800u);
    EXPECT_EQ(epoch.ntpFraction, kNtpHalf);
}

}  // namespace
