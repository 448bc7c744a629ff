// Pure time conversions shared by the clock functions and RTCP, kept apart
// from the clock so that tests can pin exact values.
#pragma once

#include <cstdint>

namespace runtime {

// Seconds between 1900-01-01 (NTP era 0) and 1970-01-01 (RFC 5905 section 6).
constexpr uint32_t kNtpUnixOffset = 2208988800u;

// Upper half: seconds since 1900 modulo 2^32.
constexpr uint32_t NtpSeconds(uint32_t unixSeconds) {
    return unixSeconds + kNtpUnixOffset;
}

// Lower half: usec * 2^32 / 10^6, written as usec * 2^26 / 5^6 so the
// product stays exact in 64 bits; truncated toward zero.
constexpr uint32_t NtpFraction(uint32_t usec) {
    return static_cast<uint32_t>(static_cast<uint64_t>(usec) * 67108864u / 15625u);
}

constexpr uint64_t NtpTimestamp(uint32_t unixSeconds, uint32_t usec) {
    return (static_cast<uint64_t>(NtpSeconds(unixSeconds)) << 32) | NtpFraction(usec);
}

constexpr uint64_t MillisecondsSinceEpoch(uint32_t unixSeconds, uint32_t usec) {
    return static_cast<uint64_t>(static_cast<int64_t>(unixSeconds) * 1000) + usec / 1000;
}

}  // namespace runtime
