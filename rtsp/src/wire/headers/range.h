// The Range header (RFC 2326 section 12.29) in its three units: normal
// play time (section 3.6), SMPTE relative time codes (3.5) and absolute
// UTC time (3.7).
//
//   Range            = "Range" ":" 1#ranges-specifier [ ";" "time" "=" utc-time ]
//   ranges-specifier = npt-range | utc-range | smpte-range
//   npt-range    = "npt" "=" ( npt-time "-" [ npt-time ] ) | ( "-" npt-time )
//   npt-time     = "now" | npt-sec | npt-hhmmss
//   npt-sec      = 1*DIGIT [ "." *DIGIT ]
//   npt-hhmmss   = npt-hh ":" npt-mm ":" npt-ss [ "." *DIGIT ]   ; mm, ss 0-59
//   smpte-range  = smpte-type "=" smpte-time "-" [ smpte-time ]
//   smpte-type   = "smpte" | "smpte-30-drop" | "smpte-25"
//   smpte-time   = 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT [ ":" 1*2DIGIT ] [ "." 1*2DIGIT ]
//   utc-range    = "clock" "=" utc-time "-" [ utc-time ]
//   utc-time     = utc-date "T" utc-time "Z"   ; YYYYMMDD T HHMMSS[.fraction] Z
//
// Like RFC 7826, every unit may leave its start open, not only npt. One
// range is read; the ";time=" parameter (when to start) is not used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wire::headers {

// Larger positions (over 31 000 years) are refused rather than overflow.
constexpr uint64_t kMaxNptSeconds = 999'999'999'999;

// "now", or a position from the start of the presentation. Digits of the
// fraction past the ninth are read and dropped.
struct NptTime {
    bool now = false;
    uint64_t seconds = 0;
    uint32_t nanoseconds = 0;
    bool operator==(const NptTime&) const = default;
};

struct NptRange {
    std::optional<NptTime> start;  // absent: open start ("npt=-10")
    std::optional<NptTime> end;    // absent: open end ("npt=5-")
    bool operator==(const NptRange&) const = default;
};

enum class SmpteType { Smpte, Smpte30Drop, Smpte25 };

// Hours:minutes:seconds:frames.subframes; frames below 30 (25 for
// smpte-25), subframes 0-99. Frames and subframes left out read as 0.
struct SmpteTime {
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    uint32_t frames = 0;
    uint32_t subframes = 0;
    bool operator==(const SmpteTime&) const = default;
};

struct SmpteRange {
    SmpteType type = SmpteType::Smpte;
    std::optional<SmpteTime> start;
    std::optional<SmpteTime> end;
    bool operator==(const SmpteRange&) const = default;
};

// A UTC date and time; the fraction of a second as in NptTime.
struct ClockTime {
    uint32_t year = 0;
    uint32_t month = 1;
    uint32_t day = 1;
    uint32_t hour = 0;
    uint32_t minute = 0;
    uint32_t second = 0;  // 60 for a leap second
    uint32_t nanoseconds = 0;
    bool operator==(const ClockTime&) const = default;
};

struct ClockRange {
    std::optional<ClockTime> start;
    std::optional<ClockTime> end;
    bool operator==(const ClockRange&) const = default;
};

// The unit is which of the three it holds. At least one end is present.
using Range = std::variant<NptRange, SmpteRange, ClockRange>;

// False with the reason in `why` for an unknown unit, a malformed time, a
// range with neither end, or a list of several ranges.
bool ParseRange(std::string_view value, Range& out, std::string& why);

// "npt=5-", "npt=5-10", "npt=1.5-", "npt=now-", "npt=-10",
// "smpte-25=10:07:00-10:07:33:05.01", "clock=19961108T142300Z-".
std::string WriteRange(const Range& range);

}  // namespace wire::headers
