// The Session header (RFC 2326 section 12.37): the session identifier the
// server handed out in SETUP, and how long the session lives without a
// request.
//
//   Session    = "Session" ":" session-id [ ";" "timeout" "=" delta-seconds ]
//   session-id = 1*( ALPHA | DIGIT | safe )
//   safe       = "$" | "-" | "_" | "." | "+"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wire::headers {

constexpr uint32_t kMaxSessionTimeout = 0x7fffffff;

struct Session {
    std::string id;
    std::optional<uint32_t> timeout;  // seconds
    bool operator==(const Session&) const = default;
};

// False with the reason in `why` for an empty id, a character outside the
// id's set, or a timeout that is missing, not a number, too large or
// given twice. Other parameters are skipped.
bool ParseSession(std::string_view value, Session& out, std::string& why);

// "id" or "id;timeout=n".
std::string WriteSession(const Session& session);

}  // namespace wire::headers
