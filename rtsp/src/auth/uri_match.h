// Which request URIs a Digest answer's `uri` field may stand for.
//
// The response is computed over the `uri` the client sent (RFC 7616
// section 3.4.6), so the server must check that this string names what
// the request asks for, or a captured answer could be replayed against
// another resource. Real players do not sign the request line verbatim:
//   - ffmpeg signs the URL it opened (the DESCRIBE URL) on every later
//     request, SETUP of a track URL included;
//   - GStreamer signs each request's own URL, but its PLAY goes to the
//     aggregate URL with the trailing slash of Content-Base;
//   - others send only the path.
// The rule, applied in this order:
//   1. `uri` equals the request URI byte for byte; or
//   2. both name the same resource: the same path (with any query) once
//      scheme, host and port are dropped and one trailing "/" on either
//      is ignored; or
//   3. `uri` names the session's base URL (same comparison as 2) and the
//      request URI is the base itself or a track below it (base path,
//      "/", at least one more character).
// Host and port are not compared: a player behind NAT or a name the
// server does not know for itself signs the host it dialled, and the
// path is what selects the stream. "*" (OPTIONS *) matches only itself.
#pragma once

#include <string_view>

namespace auth {

// `baseUrl` is the stream's base URL (as DESCRIBE answered it), or empty
// when the request has none (before the stream is known).
bool UriMatches(std::string_view digestUri, std::string_view requestUri, std::string_view baseUrl);

// The path (with query) of an absolute or path-only URI, less one
// trailing "/": "rtsp://h:554/live/" and "/live" both give "/live", and
// "rtsp://h" gives "". Exposed for the tests.
std::string_view ResourcePath(std::string_view uri);

}  // namespace auth
