/*
 * Reads a Session value into an id and an optional timeout, and writes it back. ParseSession cuts
 * the value at ';', checks the first piece as the id and then looks through the rest for a
 * timeout, building a local Session that reaches `out` only when all of it has passed.
 */
#include "wire/headers/session.h"

#include <vector>

#include "wire/headers/text.h"

namespace wire::headers {
namespace {

bool IsSessionId(std::string_view id) {
    return !id.empty() && id.find_first_not_of(
                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                              "$-_.+") == id.npos;
}

}  // namespace

bool ParseSession(std::string_view value, Session& out, std::string& why) {
    std::vector<std::string_view> items;
    if (!SplitOutsideQuotes(value, ';', items)) {
        why = "a quoted string is not closed";
        return false;
    }
    Session s;
    // SplitOutsideQuotes yields at least one piece, even for an empty value, so items[0] exists.
    const std::string_view id = TrimSpace(items[0]);
    if (!IsSessionId(id)) {
        why = id.empty() ? "no session id"
                         : "the session id holds other characters than "
                           "letters, digits and $-_.+";
        return false;
    }
    s.id = id;
    for (size_t i = 1; i < items.size(); ++i) {
        std::string_view name;
        std::string_view number;
        const bool hasValue = CutAt(TrimSpace(items[i]), '=', name, number);
        // Tested before hasValue, so an unknown parameter or an empty piece passes with or without
        // a value.
        if (!EqualsNoCase(TrimSpace(name), "timeout")) {
            continue;
        }
        uint64_t seconds = 0;
        if (s.timeout.has_value()) {
            why = "timeout: given twice";
            return false;
        }
        if (!hasValue) {
            why = "timeout: has no value";
            return false;
        }
        // kMaxSessionTimeout is below 2^32, so the cast keeps the number; an empty value, as in
        // "timeout=", is NotDigits.
        switch (ReadDecimal(TrimSpace(number), kMaxSessionTimeout, seconds)) {
            case Decimal::Ok:
                s.timeout = uint32_t(seconds);
                break;
            case Decimal::TooLarge:
                why = "timeout: above " + std::to_string(kMaxSessionTimeout);
                return false;
            case Decimal::NotDigits:
                why = "timeout: not a number";
                return false;
        }
    }
    out = std::move(s);
    return true;
}

std::string WriteSession(const Session& session) {
    std::string s = session.id;
    if (session.timeout.has_value()) {
        s += ";timeout=";
        s += std::to_string(*session.timeout);
    }
    return s;
}

}  // namespace wire::headers
