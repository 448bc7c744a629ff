/*
 * Small scanners over string views that the header readers are built from. The views they return
 * point into the text passed in, so that text must outlive them; no characters are copied.
 * ReadDecimal leaves its output alone when it fails, while SplitOutsideQuotes and CutAt fill
 * theirs either way.
 */
#include "wire/headers/text.h"

#include <cstring>

namespace wire::headers {

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

namespace {

// Unlike std::tolower, independent of the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsToken(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        // A NUL would match strchr's terminator, so it is refused first.
        if (u <= 32 || u >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool SplitOutsideQuotes(std::string_view s, char separator, std::vector<std::string_view>& parts) {
    parts.clear();
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == separator && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even when empty: "a;" gives "a" and "", and an empty text gives one
    // empty piece.
    parts.push_back(s.substr(start));
    return !quoted;
}

bool CutAt(std::string_view s, char separator, std::string_view& before, std::string_view& after) {
    const size_t at = s.find(separator);
    if (at == std::string_view::npos) {
        before = s;
        after = {};
        return false;
    }
    before = s.substr(0, at);
    after = s.substr(at + 1);
    return true;
}

Decimal ReadDecimal(std::string_view s, uint64_t max, uint64_t& out) {
    if (s.empty()) {
        return Decimal::NotDigits;
    }
    // Checked in full first, so "999x" is NotDigits whatever the limit.
    for (const char c : s) {
        if (c < '0' || c > '9') {
            return Decimal::NotDigits;
        }
    }
    uint64_t value = 0;
    for (const char c : s) {
        const unsigned digit = unsigned(c - '0');
        // Tests value * 10 + digit > max, rearranged so nothing overflows; digit > max comes first
        // to keep max - digit from wrapping. With max 255, after 25 a 5 passes (250 / 10 = 25) and
        // a 6 does not (249 / 10 = 24).
        if (digit > max || value > (max - digit) / 10) {
            return Decimal::TooLarge;
        }
        value = value * 10 + digit;
    }
    out = value;
    return Decimal::Ok;
}

}  // namespace wire::headers
