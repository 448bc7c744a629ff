// Small RTSP client pieces shared by the bench tools (rtsp-load, rtsp-soak):
// an rtsp:// URL, a header of a response, and an even/odd UDP port pair on
// loopback. Failures are returned; each tool decides whether they are fatal.
#pragma once

#include <sys/socket.h>

#include <string>

namespace benchrtsp {

struct Url {
    std::string host, path, text;  // host: an IPv6 one without its brackets
    int port = 554;
    bool tls = false;  // rtsps://
};

// rtsp://host[:port][/path], or rtsps:// (port 322 unless given), the host
// an IPv4 address or an IPv6 one in brackets; false for any other scheme.
bool ParseUrl(const std::string& u, Url* out);

// The socket address of a numeric IPv4 or IPv6 host and a port; false for
// anything else.
bool HostAddress(const std::string& host, int port, sockaddr_storage* out, socklen_t* length);

// The value of header `name` in `response` (leading blanks skipped), or "".
std::string Header(const std::string& response, const std::string& name);

// An even RTP port and the odd RTCP port above it, both bound on `host`
// (a loopback address) and non-blocking. Returns the RTP socket, or -1 when
// no pair was found.
int UdpPairSocket(int* rtcpOut, int* portOut, const std::string& host = "127.0.0.1");

}  // namespace benchrtsp
