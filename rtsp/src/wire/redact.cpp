#include "wire/redact.h"

#include "wire/headers/text.h"

namespace wire {

namespace {

constexpr std::string_view kRedacted = "[redacted]";

// One line (without its line break): a credential header keeps its name.
// True when the line was such a header.
bool RedactLine(std::string_view line, std::string& out) {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        IsCredentialHeader(headers::TrimSpace(line.substr(0, colon)))) {
        out.append(line.substr(0, colon + 1));
        out += ' ';
        out.append(kRedacted);
        return true;
    }
    // User information in URLs: "scheme://" up to an '@' that comes
    // before the end of the authority.
    size_t at = 0;
    for (;;) {
        const size_t scheme = line.find("://", at);
        if (scheme == std::string_view::npos) break;
        const size_t start = scheme + 3;
        const size_t end = line.find_first_of("/?# \t", start);
        const std::string_view authority = line.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t userEnd = authority.rfind('@');
        out.append(line.substr(at, start - at));
        if (userEnd != std::string_view::npos) {
            out.append(kRedacted);
            out.append(authority.substr(userEnd));
        } else {
            out.append(authority);
        }
        at = start + authority.size();
    }
    out.append(line.substr(at));
    return false;
}

}  // namespace

bool IsCredentialHeader(std::string_view name) {
    return headers::EqualsNoCase(name, "Authorization") ||
           headers::EqualsNoCase(name, "Proxy-Authorization");
}

std::string RedactCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // A line that begins with white space continues the header before it
    // (obsolete line folding): the rest of a credential is redacted too.
    bool inCredential = false;
    while (pos < text.size()) {
        // Lines end at LF, or at a NUL (a printer would stop there).
        size_t end = text.find_first_of(std::string_view("\n\0", 2), pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        const bool cr = line.ends_with('\r');
        if (cr) line.remove_suffix(1);
        if (inCredential && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            out += line.front();
            out.append(kRedacted);
        } else {
            inCredential = RedactLine(line, out);
        }
        if (cr) out += '\r';
        if (end < text.size()) out += text[end];
        pos = end + 1;
    }
    return out;
}

}  // namespace wire
