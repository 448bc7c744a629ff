// Keeping credentials out of everything the library prints. Request text
// goes through here before any printer sees it: the value of every
// Authorization and Proxy-Authorization header, and the user information
// of every URL ("rtsp://user:password@host/"), become "[redacted]".
#pragma once

#include <string>
#include <string_view>

namespace wire {

// Whether a header of this name (any case) carries a credential.
bool IsCredentialHeader(std::string_view name);

// `text` (a request, a response, any message head) with its credentials
// replaced; everything else as it was.
std::string RedactCredentials(std::string_view text);

}  // namespace wire
