// The lexical pieces the header parsers share (RFC 2326 section 15, which
// takes them from RFC 2616 section 2.2): linear white space, tokens, quoted
// strings, lists, and bounded decimal numbers. All work on string views of
// explicit length, so a NUL inside a value is just another byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace wire::headers {

// `s` without the spaces and tabs around it.
std::string_view TrimSpace(std::string_view s);

// ASCII letters compared without regard to case; other bytes exactly.
bool EqualsNoCase(std::string_view a, std::string_view b);

// RFC 2616 token: one or more CHARs that are neither controls nor
// separators ("()<>@,;:\"/[]?={}", space, tab).
bool IsToken(std::string_view s);

// Cuts `s` at every `separator` that is not inside a quoted string. A
// quoted string runs from one '"' to the next (RFC 2326 has no escapes in
// it). False when the last quote is not closed.
bool SplitOutsideQuotes(std::string_view s, char separator, std::vector<std::string_view>& parts);

// The text before and after the first `separator`; `after` is empty and
// the result false when there is none.
bool CutAt(std::string_view s, char separator, std::string_view& before, std::string_view& after);

// Reads `s` as one or more decimal digits whose value is at most `max`,
// checked without overflow, so any number of digits is safe.
enum class Decimal { Ok, NotDigits, TooLarge };
Decimal ReadDecimal(std::string_view s, uint64_t max, uint64_t& out);

}  // namespace wire::headers
