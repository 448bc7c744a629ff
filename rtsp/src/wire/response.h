// The one formatter of a response head, shared by every path that answers
// a request: the method handlers, the refusals of a joining connection and
// the tunnel's reply to its GET.
#pragma once

#include <cstddef>
#include <string>

#include "rtspserver.h"

namespace wire {

// Status line in `protocol` ("RTSP/1.0", or "HTTP/1.0" for the tunnel's
// GET), the headers in the order added and the blank line that ends the
// head (RFC 2326 section 7).
std::string FormatResponseHead(const ResponseMsg* response, const char* protocol);

// Sends everything; a short send on a stream socket is continued. Goes
// through the connection's TLS when it has one.
bool SendAll(int sock, const char* data, size_t size);

// The head alone, without any body.
bool SendResponseHead(int sock, const ResponseMsg* response, const char* protocol);

}  // namespace wire
