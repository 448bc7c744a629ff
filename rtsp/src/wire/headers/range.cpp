/*
 * Turns a Range value into one of three time types and back. ParseRange cuts the text into unit,
 * start and end, picks the reader for the unit and hands it to ReadEnds, which runs it on each end
 * that is present. The readers fill a local time and copy it out only once it is complete, so a
 * failure leaves ParseRange's `out` as it was and puts the reason in `why`. WriteRange goes the
 * other way through the Append functions and writes a normal form: npt=0:01:30- comes back as
 * npt=90-.
 */
#include "wire/headers/range.h"

#include <cstdio>

#include "wire/headers/text.h"

namespace wire::headers {
namespace {

constexpr uint32_t kNanosecondDigits = 9;

// True for an empty string too, which is what lets npt's "5." through.
bool AllDigits(std::string_view s) {
    return s.find_first_not_of("0123456789") == s.npos;
}

// The digits after a '.': any number (npt allows none), the first nine
// kept as nanoseconds.
bool ReadFraction(std::string_view digits, uint32_t& nanoseconds) {
    if (!AllDigits(digits)) {
        return false;
    }
    uint32_t value = 0;
    // Nine rounds whatever the length: missing digits count as zeros, so "5" gives 500000000, and
    // later digits are checked but not used. The largest result, 999999999, fits 32 bits.
    for (uint32_t i = 0; i < kNanosecondDigits; ++i) {
        value = value * 10 + (i < digits.size() ? uint32_t(digits[i] - '0') : 0);
    }
    nanoseconds = value;
    return true;
}

// A number of minWidth to maxWidth digits whose value is at most `max`.
bool ReadField(std::string_view s, size_t minWidth, size_t maxWidth, uint32_t max, uint32_t& out) {
    // ReadDecimal takes any number of leading zeros, so the width is tested here. `max` is 32 bits
    // wide, so the cast below loses nothing.
    uint64_t value = 0;
    if (s.size() < minWidth || s.size() > maxWidth || ReadDecimal(s, max, value) != Decimal::Ok) {
        return false;
    }
    out = uint32_t(value);
    return true;
}

// npt-sec or npt-hhmmss, or "now".
bool ReadNpt(std::string_view text, NptTime& out, std::string& why) {
    NptTime t;
    if (EqualsNoCase(text, "now")) {
        t.now = true;
        out = t;
        return true;
    }
    std::string_view whole;
    std::string_view fraction;
    if (CutAt(text, '.', whole, fraction) && !ReadFraction(fraction, t.nanoseconds)) {
        why = "npt: the fraction is not digits";
        return false;
    }
    std::string_view hours;
    std::string_view rest;
    if (!CutAt(whole, ':', hours, rest)) {
        uint64_t seconds = 0;
        switch (ReadDecimal(whole, kMaxNptSeconds, seconds)) {
            case Decimal::Ok:
                t.seconds = seconds;
                out = t;
                return true;
            case Decimal::TooLarge:
                why = "npt: a time beyond " + std::to_string(kMaxNptSeconds) + " s";
                return false;
            case Decimal::NotDigits:
                break;
        }
        why = "npt: not a time";
        return false;
    }
    std::string_view minutes;
    std::string_view seconds;
    uint32_t mm = 0;
    uint32_t ss = 0;
    uint64_t hh = 0;
    // A fourth field, as in 1:2:3:4, stays in `seconds` as "3:4" and is refused by ReadField.
    if (!CutAt(rest, ':', minutes, seconds) || !ReadField(minutes, 1, 2, 59, mm) ||
        !ReadField(seconds, 1, 2, 59, ss)) {
        why = "npt: not a time of the form h:mm:ss";
        return false;
    }
    // Bounding hours by 999999999999 / 3600 = 277777777 keeps the product below from overflowing.
    // The total still needs its own test: 277777777:59:59 is 1000000000799 seconds, above the
    // limit.
    const Decimal h = ReadDecimal(hours, kMaxNptSeconds / 3600, hh);
    if (h == Decimal::NotDigits) {
        why = "npt: not a time of the form h:mm:ss";
        return false;
    }
    const uint64_t total = hh * 3600 + mm * 60 + ss;
    if (h == Decimal::TooLarge || total > kMaxNptSeconds) {
        why = "npt: a time beyond " + std::to_string(kMaxNptSeconds) + " s";
        return false;
    }
    t.seconds = total;
    out = t;
    return true;
}

// hh:mm:ss[:ff][.sf], each field one or two digits and in range.
bool ReadSmpteFields(std::string_view text, SmpteType type, SmpteTime& t) {
    // `t` may be half filled on failure; ReadSmpte passes a local one and drops it.
    std::string_view clock;
    std::string_view subframes;
    if (CutAt(text, '.', clock, subframes) && !ReadField(subframes, 1, 2, 99, t.subframes)) {
        return false;
    }
    uint32_t* const fields[] = {&t.hours, &t.minutes, &t.seconds, &t.frames};
    // Upper limit of each field, in the order of `fields`; only the frame limit depends on the
    // type.
    const uint32_t max[] = {99, 59, 59, type == SmpteType::Smpte25 ? 24u : 29u};
    std::string_view field;
    size_t count = 0;
    bool more = true;
    while (more) {
        // CutAt takes its text by value, so `clock` can be both the input and the remainder.
        more = CutAt(clock, ':', field, clock);
        // The count test comes first: a fifth field would index past both arrays.
        if (count == 4 || !ReadField(field, 1, 2, max[count], *fields[count])) {
            return false;
        }
        ++count;
    }
    // Two fields such as 10:07 are too few; with three, frames keeps its 0.
    return count >= 3;
}

bool ReadSmpte(std::string_view text, SmpteType type, SmpteTime& out, std::string& why) {
    SmpteTime t;
    if (!ReadSmpteFields(text, type, t)) {
        why = "smpte: not a time code hh:mm:ss[:ff][.sf] in range";
        return false;
    }
    out = t;
    return true;
}

bool ReadClock(std::string_view text, ClockTime& out, std::string& why) {
    ClockTime t;
    // YYYYMMDD T HHMMSS [. fraction] Z
    const bool shaped = text.size() >= 16 && (text[8] == 'T' || text[8] == 't') &&
                        (text.back() == 'Z' || text.back() == 'z');
    std::string_view fraction;
    // The fixed part is 8 + 1 + 6 + 1 = 16 characters; a longer text has the extra ones between
    // the seconds and the Z. "19961108T142300.25Z" has 19, so the fraction is the 3 characters
    // from index 15, ".25".
    if (shaped && text.size() > 16) {
        fraction = text.substr(15, text.size() - 16);
    }
    // `shaped` is tested first because substr throws when its start lies past the end. ReadField
    // has no lower bound, hence the separate zero tests for month and day. A bare '.' is refused
    // here, though npt takes one.
    if (!shaped || !ReadField(text.substr(0, 4), 4, 4, 9999, t.year) ||
        !ReadField(text.substr(4, 2), 2, 2, 12, t.month) || t.month == 0 ||
        !ReadField(text.substr(6, 2), 2, 2, 31, t.day) || t.day == 0 ||
        !ReadField(text.substr(9, 2), 2, 2, 23, t.hour) ||
        !ReadField(text.substr(11, 2), 2, 2, 59, t.minute) ||
        !ReadField(text.substr(13, 2), 2, 2, 60, t.second) ||
        (!fraction.empty() && (fraction[0] != '.' || fraction.size() < 2 ||
                               !ReadFraction(fraction.substr(1), t.nanoseconds)))) {
        why = "clock: not a time of the form YYYYMMDDThhmmss[.fraction]Z";
        return false;
    }
    out = t;
    return true;
}

// Reads the text on each side of the '-' with `read`; an empty side is an
// open end.
template <typename Time, typename Read>
bool ReadEnds(std::string_view start, std::string_view end, std::optional<Time>& first,
              std::optional<Time>& last, Read read) {
    // One `t` serves both ends: the readers overwrite it whole, so nothing of the start carries
    // into the end.
    Time t;
    if (!start.empty()) {
        if (!read(start, t)) {
            return false;
        }
        first = t;
    }
    if (!end.empty()) {
        if (!read(end, t)) {
            return false;
        }
        last = t;
    }
    return true;
}

void AppendFraction(std::string& s, uint32_t nanoseconds) {
    if (nanoseconds == 0) {
        return;
    }
    char digits[16];
    // The zero padding keeps the place value: 50000000 prints as .050000000 and trims to .05. The
    // trim stops at a nonzero digit because zero returned above.
    std::snprintf(digits, sizeof digits, ".%09u", unsigned(nanoseconds));
    std::string_view text(digits);
    while (text.back() == '0') {
        text.remove_suffix(1);
    }
    s += text;
}

void AppendNpt(std::string& s, const std::optional<NptTime>& t) {
    if (!t.has_value()) {
        return;
    }
    if (t->now) {
        s += "now";
        return;
    }
    s += std::to_string(t->seconds);
    AppendFraction(s, t->nanoseconds);
}

void AppendSmpte(std::string& s, const std::optional<SmpteTime>& t) {
    if (!t.has_value()) {
        return;
    }
    char text[32];
    int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(t->hours),
                          unsigned(t->minutes), unsigned(t->seconds));
    // Zero frames are still written when subframes follow: 5 subframes give 10:07:00:00.05. `n` is
    // the offset of the terminator, where the next piece goes.
    if (t->frames != 0 || t->subframes != 0) {
        n += std::snprintf(text + n, sizeof text - size_t(n), ":%02u", unsigned(t->frames));
    }
    if (t->subframes != 0) {
        std::snprintf(text + n, sizeof text - size_t(n), ".%02u", unsigned(t->subframes));
    }
    s += text;
}

void AppendClock(std::string& s, const std::optional<ClockTime>& t) {
    if (!t.has_value()) {
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u", unsigned(t->year),
                  unsigned(t->month), unsigned(t->day), unsigned(t->hour), unsigned(t->minute),
                  unsigned(t->second));
    s += text;
    AppendFraction(s, t->nanoseconds);
    s += 'Z';
}

// ParseRange matches units against these same names, so what is written can be read back.
const char* SmpteName(SmpteType type) {
    switch (type) {
        case SmpteType::Smpte30Drop:
            return "smpte-30-drop";
        case SmpteType::Smpte25:
            return "smpte-25";
        case SmpteType::Smpte:
            break;
    }
    return "smpte";
}

}  // namespace

bool ParseRange(std::string_view value, Range& out, std::string& why) {
    std::string_view spec;
    std::string_view parameters;
    // Everything from the first ';' on is dropped unread.
    CutAt(TrimSpace(value), ';', spec, parameters);
    if (spec.find(',') != spec.npos) {
        why = "more than one range";
        return false;
    }
    std::string_view unit;
    std::string_view times;
    if (!CutAt(spec, '=', unit, times)) {
        why = "no '=' after the unit";
        return false;
    }
    unit = TrimSpace(unit);
    std::string_view start;
    std::string_view end;
    // None of the time forms holds a '-', so the first one is the divider; "-10" gives an empty
    // start.
    if (!CutAt(times, '-', start, end)) {
        why = "no '-' between start and end";
        return false;
    }
    start = TrimSpace(start);
    end = TrimSpace(end);
    if (start.empty() && end.empty()) {
        why = "neither a start nor an end";
        return false;
    }
    if (EqualsNoCase(unit, "npt")) {
        NptRange r;
        auto read = [&why](std::string_view text, NptTime& t) { return ReadNpt(text, t, why); };
        if (!ReadEnds(start, end, r.start, r.end, read)) {
            return false;
        }
        out = r;
        return true;
    }
    // EqualsNoCase compares whole names, so "smpte" does not catch "smpte-25" and the order is
    // free. The type goes into `read` as well, as it sets the frame limit.
    for (const SmpteType type : {SmpteType::Smpte, SmpteType::Smpte30Drop, SmpteType::Smpte25}) {
        if (EqualsNoCase(unit, SmpteName(type))) {
            SmpteRange r;
            r.type = type;
            auto read = [&why, type](std::string_view text, SmpteTime& t) {
                return ReadSmpte(text, type, t, why);
            };
            if (!ReadEnds(start, end, r.start, r.end, read)) {
                return false;
            }
            out = r;
            return true;
        }
    }
    if (EqualsNoCase(unit, "clock")) {
        ClockRange r;
        auto read = [&why](std::string_view text, ClockTime& t) { return ReadClock(text, t, why); };
        if (!ReadEnds(start, end, r.start, r.end, read)) {
            return false;
        }
        out = r;
        return true;
    }
    why = "not a unit of npt, smpte, smpte-30-drop, smpte-25 or clock";
    return false;
}

std::string WriteRange(const Range& range) {
    std::string s;
    if (const auto* npt = std::get_if<NptRange>(&range)) {
        s = "npt=";
        AppendNpt(s, npt->start);
        s += '-';
        AppendNpt(s, npt->end);
    } else if (const auto* smpte = std::get_if<SmpteRange>(&range)) {
        s = SmpteName(smpte->type);
        s += '=';
        AppendSmpte(s, smpte->start);
        s += '-';
        AppendSmpte(s, smpte->end);
    } else if (const auto* clock = std::get_if<ClockRange>(&range)) {
        s = "clock=";
        AppendClock(s, clock->start);
        s += '-';
        AppendClock(s, clock->end);
    }
    return s;
}

}  // namespace wire::headers
